// What the preview program and its window program share: the command line,
// the host that makes controllers, and the start-up signposts.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/log/Signposter.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/PreviewHost.h"

namespace lumard {

struct PreviewCommandLine {
  std::string file;
  std::optional<std::string> snapshot;
  std::optional<double> width;
  std::optional<ui::Appearance> appearance;
  bool firstScreen = false;
  // --thumbnail SIZE IN OUT: `snapshot` holds OUT, `file` IN.
  std::optional<int> thumbnailSize;

  // None for a command line that does not parse; `usage` says why.
  static std::optional<PreviewCommandLine> parse(int argc, char **argv);
  // Prints the usage to standard error; returns the exit status for it.
  static int usage();
};

// A host whose controllers find the program's resources folder.
ui::PreviewHost previewHost();
// The same for an image without a window: its page lays out only the first
// screen, or else only the whole page (no first screen held beside it),
// exact down to `depth`, where the image is cut.
ui::PreviewHost snapshotHost(bool firstScreen, double depth);
// A first-screen host whose controllers read only the file they preview (a
// LaTeX file's includes show as missing): what a thumbnail reads.
ui::PreviewHost thumbnailHost();

// The phases of a run, for the start-up benchmark (LUMARD_SIGNPOSTS).
const log::Signposter &startupPosts();

// What the program hands the window module: the window whose page has been
// prepared on a worker thread since before the module loaded.
struct WindowStart {
  std::shared_ptr<ui::Window> window;
  std::future<std::shared_ptr<ui::PreviewingController>> prepared;
  // From the start of the window run to the first frame that shows the page.
  std::shared_ptr<log::Signposter::Interval> firstFrame;
};

// Starts preparing the page of `options.file` for a window (in the forced
// appearance, else light until the toolkit tells).
WindowStart startWindow(const PreviewCommandLine &options);

// Whether the preparation succeeded; waits for it. A failed one has said
// why ("Preview failed: …").
bool preparedWell(WindowStart &start);

// The window module beside the program (a build tree) or in
// "libexec/lumard" of its install prefix, and its entry point: it shows the
// window and returns the exit status.
inline constexpr const char *windowModuleName = "lumard-preview-window.so";
inline constexpr const char *windowEntryName = "lumard_preview_window_main";
using WindowEntry = int (*)(const PreviewCommandLine &options, WindowStart &start);

}  // namespace lumard
