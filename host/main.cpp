// lumard-preview: previews one Markdown, Mermaid or LaTeX file in a window,
// or writes the page as a PNG image without a display. Window runs are
// handed to the window module, lumard-preview-window.so.
//
//   lumard-preview [--dark|--light] FILE
//   lumard-preview --snapshot OUT.png [--width W] [--first-screen] [--dark|--light] FILE
//   lumard-preview --thumbnail SIZE FILE OUT.png
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/document/MarkdownDocument.h"
#include "engine/draw/PageSnapshot.h"
#include "host/OutputFile.h"
#include "host/PreviewProgram.h"
#include "host/PreviewViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/memory/LargePages.h"

namespace {

using namespace lumard;

constexpr double snapshotScale = 2;
// One image holds 32,767 pixels a side: a taller page is cut, not shrunk
// to a sliver.
constexpr double tallestSnapshot = 16383;
static_assert(tallestSnapshot * snapshotScale <= 32767);

// A thumbnail shows the top of a page this wide, in a page's portrait
// shape: narrow enough that lines still read as lines when small.
constexpr double thumbnailPageWidth = 600;
constexpr double thumbnailAspect = 1.3;
// File managers thumbnail untrusted files: a run that takes longer than
// this ends, leaving no image.
constexpr int thumbnailSeconds = 5;

// The image's file, refused with the reason when it cannot be made.
std::optional<OutputFile> outputFor(const std::string &path) {
  std::string error;
  std::optional<OutputFile> out = OutputFile::create(path, error);
  if (!out) std::fprintf(stderr, "Preview failed: cannot write %s: %s\n", path.c_str(), error.c_str());
  return out;
}

int cannotWrite(const std::string &path) {
  std::fprintf(stderr, "Preview failed: cannot write %s\n", path.c_str());
  return 1;
}

// The result is the caller's: the page and its threads are left to the
// process exit. A first screen never lays out the page below it; a whole
// page is laid out once, without a first screen beside it.
int snapshot(const PreviewCommandLine &options, ui::PreviewResult &result) {
  std::optional<OutputFile> out = outputFor(*options.snapshot);
  if (!out) return 1;
  result = snapshotHost(options.firstScreen, tallestSnapshot)
               .runHeadless(options.file, options.appearance.value_or(ui::Appearance::light), options.width);
  if (!result.controller) {
    std::fprintf(stderr, "Preview failed: %s\n", result.errorDescription().c_str());
    return 1;
  }
  if (!result.ok()) return 1;  // the controller logged "Preview failed: …"
  auto controller = std::static_pointer_cast<PreviewViewController>(result.controller);
  const auto &page = controller->page();
  if (!options.firstScreen) {
    // The rest of the page is laid out on the view's queue.
    const bool laidOut = dispatch::MainQueue::shared().runUntil(
        [&] { return page->layoutFailed() || (page->layout() && page->layoutSettled()); },
        std::chrono::minutes(5));
    if (!laidOut || page->layoutFailed()) {
      std::fprintf(stderr, "Preview failed: the page could not be laid out whole\n");
      return 1;
    }
  }
  const auto layout = page->layout();
  double height =
      options.firstScreen ? controller->scroll()->contentSize().height : std::max(layout->totalHeight, 1.0);
  // Below the cut the page was estimated, not laid out.
  if (height > tallestSnapshot) {
    std::fprintf(stderr, "lumard-preview: the page is %s%.0f points tall; the image shows its top %.0f\n",
                 layout->isComplete ? "" : "about ", height, tallestSnapshot);
    height = tallestSnapshot;
  }
  // Drawn and encoded a band at a time: a tall page's bitmap is never held
  // whole.
  auto drawing = startupPosts().beginInterval("snapshot.draw");
  const graphics::Size size{layout->viewWidth, height};
  const auto drawn =
      PageSnapshot::writePng(*layout, page->colors(), page->linkBareURLs(), size, snapshotScale, out->stream());
  drawing.end();
  using PageSnapshot::WriteResult;
  if (drawn == WriteResult::outOfMemory) {
    const auto pixels = PageSnapshot::pixelSize(size, snapshotScale);
    std::fprintf(stderr, "Preview failed: not enough memory to draw the %d x %d pixel image\n", pixels->width,
                 pixels->height);
    return 1;
  }
  if (drawn != WriteResult::written || !out->commit()) return cannotWrite(*options.snapshot);
  return 0;
}

// Ends the process once the thumbnail's time is up, removing a half-written
// image; the watch thread dies with the process when the run ends first.
void watchThumbnailTime(const std::string &temporary) {
  std::thread([temporary] {
    std::this_thread::sleep_for(std::chrono::seconds(thumbnailSeconds));
    ::unlink(temporary.c_str());
    const char message[] = "Preview failed: the thumbnail took too long\n";
    [[maybe_unused]] const auto written = ::write(2, message, sizeof message - 1);
    ::_exit(1);
  }).detach();
}

// The area a thumbnail shows: the top of the first screen; of a diagram
// file, its diagram with the page's margin around it.
graphics::Size thumbnailArea(const PageLayout &layout, const std::string &file) {
  double height = layout.viewWidth * thumbnailAspect;
  if (MarkdownDocument::isDiagramFile(file) && !layout.laid.empty())
    height = std::min(height, layout.tops[0] + layout.laid[0].height + PageLayoutStyle::paddingTop);
  return {layout.viewWidth, std::max(height, 1.0)};
}

int thumbnail(const PreviewCommandLine &options, ui::PreviewResult &result) {
  std::optional<OutputFile> out = outputFor(*options.snapshot);
  if (!out) return 1;
  watchThumbnailTime(out->temporaryPath());
  // File managers thumbnail files from anywhere: only the file is read.
  result = thumbnailHost().runHeadless(options.file, ui::Appearance::light, thumbnailPageWidth);
  if (!result.controller) {
    std::fprintf(stderr, "Preview failed: %s\n", result.errorDescription().c_str());
    return 1;
  }
  if (!result.ok()) return 1;  // the controller logged "Preview failed: …"
  const auto &page = std::static_pointer_cast<PreviewViewController>(result.controller)->page();
  const auto layout = page->layout();
  const graphics::Size area = thumbnailArea(*layout, options.file);
  const double scale = *options.thumbnailSize / std::max(area.width, area.height);
  const auto image = PageSnapshot::render(*layout, page->colors(), page->linkBareURLs(), area, scale);
  if (!image) {
    std::fprintf(stderr, "Preview failed: the page makes no image\n");
    return 1;
  }
  const std::vector<uint8_t> bytes = image->encodePng();
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out->stream()) != bytes.size() || !out->commit())
    return cannotWrite(*options.snapshot);
  return 0;
}

// The window module: beside the program in a build tree, in
// "libexec/lumard" of the install prefix once installed.
std::filesystem::path windowModuleOf(const std::filesystem::path &program) {
  const std::filesystem::path beside = program.parent_path() / windowModuleName;
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  return program.parent_path().parent_path() / LUMARD_INSTALL_MODULES / windowModuleName;
}

// Window runs go to the window module beside this program, loaded only
// now, so a snapshot never pays for loading the toolkit; the page is being
// prepared meanwhile. The module's path comes from this program's own,
// never from the command line or the environment.
int window(const PreviewCommandLine &options) {
  WindowStart start = startWindow(options);
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string module = windowModuleOf(program).string();
    auto loading = startupPosts().beginInterval("window.load");
    void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<WindowEntry>(::dlsym(handle, windowEntryName)) : nullptr;
    loading.end();
    if (entry) return entry(options, start);
    // The file's own failure is the one to tell.
    if (!preparedWell(start)) return 1;
    // There but unusable: a toolkit library missing, say.
    if (std::filesystem::exists(module, error)) {
      const char *reason = ::dlerror();
      std::fprintf(stderr, "Preview failed: the window module does not load: %s\n", reason ? reason : "no entry point");
      return 1;
    }
  }
  if (!preparedWell(start)) return 1;
  std::fprintf(stderr, "Preview failed: this build has no window support; use --snapshot OUT.png\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  memory::preferLargePages();
  const auto options = PreviewCommandLine::parse(argc, argv);
  if (!options) return PreviewCommandLine::usage();
  if (options->snapshot) {
    auto run = startupPosts().beginInterval("main");
    ui::PreviewResult result;
    const int status = options->thumbnailSize ? thumbnail(*options, result) : snapshot(*options, result);
    run.end();
    // The image is written and closed: leave without tearing down what the
    // exit frees anyway (the page, its caches, the layout threads).
    std::fflush(nullptr);
    ::_exit(status);
  }
  return window(*options);
}
