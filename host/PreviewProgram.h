// What the preview program and its window program share: the command line,
// the host that makes controllers, and the start-up signposts.
#pragma once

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

  // None for a command line that does not parse; `usage` says why.
  static std::optional<PreviewCommandLine> parse(int argc, char **argv);
  // Prints the usage to standard error; returns the exit status for it.
  static int usage();
};

// A host whose controllers find the program's resources folder.
ui::PreviewHost previewHost();

// The phases of a run, for the start-up benchmark (LUMARD_SIGNPOSTS).
const log::Signposter &startupPosts();

// The window module beside the program, and its entry point: it runs the
// whole window run from the program's own command line and returns the
// exit status.
inline constexpr const char *windowModuleName = "lumard-preview-window.so";
inline constexpr const char *windowEntryName = "lumard_preview_window_main";
using WindowEntry = int (*)(int argc, char **argv);

}  // namespace lumard
