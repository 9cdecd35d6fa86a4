// lumard-preview: previews one Markdown, Mermaid or LaTeX file in a window,
// or writes the page as a PNG image without a display.
//
//   lumard-preview [--dark|--light] FILE
//   lumard-preview --snapshot OUT.png [--width W] [--first-screen] [--dark|--light] FILE
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/draw/PageSnapshot.h"
#include "host/PreviewViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/log/Signposter.h"
#include "platform/ui/PreviewHost.h"
#ifdef LUMARD_WITH_GTK
#include "platform/gtk/Application.h"
#endif

namespace {

using namespace lumard;

struct Options {
  std::string file;
  std::optional<std::string> snapshot;
  std::optional<double> width;
  std::optional<ui::Appearance> appearance;
  bool firstScreen = false;
};

int usage() {
  std::fprintf(stderr,
               "usage: lumard-preview [--dark|--light] FILE\n"
               "       lumard-preview --snapshot OUT.png [--width W] [--first-screen] [--dark|--light] FILE\n");
  return 2;
}

std::optional<Options> parse(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--snapshot" && i + 1 < argc) {
      options.snapshot = argv[++i];
    } else if (arg == "--width" && i + 1 < argc) {
      char *end = nullptr;
      const double w = std::strtod(argv[++i], &end);
      if (!end || *end || !std::isfinite(w) || w < 40 || w > 30000) return std::nullopt;
      options.width = w;
    } else if (arg == "--dark") {
      options.appearance = ui::Appearance::dark;
    } else if (arg == "--light") {
      options.appearance = ui::Appearance::light;
    } else if (arg == "--first-screen") {
      options.firstScreen = true;
    } else if (arg == "--" && i + 1 < argc && options.file.empty()) {
      options.file = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      options.file = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.file.empty()) return std::nullopt;
  return options;
}

std::optional<std::filesystem::path> resourcesFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return PreviewViewController::resourcesFolderOf(program, LUMARD_SOURCE_DIR);
}

ui::PreviewHost host() {
  return ui::PreviewHost([] { return std::make_shared<PreviewViewController>(resourcesFolder()); });
}

constexpr double snapshotScale = 2;

// The phases of a run, for the start-up benchmark (LUMARD_SIGNPOSTS).
const log::Signposter &posts() {
  static const log::Signposter posts("org.lumard.preview", "startup");
  return posts;
}

// Writes next to the target and renames, so a failed write never leaves a
// truncated image in place of an existing one.
bool writeAtomically(const graphics::Image &image, const std::string &path) {
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  if (image.writePng(temporary) && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

int snapshot(const Options &options) {
  const ui::PreviewResult result =
      host().runHeadless(options.file, options.appearance.value_or(ui::Appearance::light), options.width);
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
        [&] { return page->layoutFailed() || (page->layout() && page->layout()->isComplete); },
        std::chrono::minutes(5));
    if (!laidOut || page->layoutFailed()) {
      std::fprintf(stderr, "Preview failed: the page could not be laid out whole\n");
      return 1;
    }
  }
  const auto layout = page->layout();
  double height =
      options.firstScreen ? controller->scroll()->contentSize().height : std::max(layout->totalHeight, 1.0);
  // One image holds 32,767 pixels a side: a taller page is cut, not shrunk
  // to a sliver.
  const double tallest = std::floor(32767 / snapshotScale);
  if (height > tallest) {
    std::fprintf(stderr, "lumard-preview: the page is %.0f points tall; the image shows its top %.0f\n", height,
                 tallest);
    height = tallest;
  }
  auto drawing = posts().beginInterval("snapshot.draw");
  const auto image = PageSnapshot::render(*layout, page->colors(), page->linkBareURLs(),
                                          graphics::Size{layout->viewWidth, height}, snapshotScale);
  drawing.end();
  if (!image) {
    std::fprintf(stderr, "Preview failed: the page makes no image\n");
    return 1;
  }
  auto encoding = posts().beginInterval("snapshot.encode");
  if (!writeAtomically(*image, *options.snapshot)) {
    std::fprintf(stderr, "Preview failed: cannot write %s\n", options.snapshot->c_str());
    return 1;
  }
  return 0;
}

#ifdef LUMARD_WITH_GTK
int window(const Options &options) {
  // From the start of main to the first frame that shows the page.
  auto firstFrame = std::make_shared<log::Signposter::Interval>(posts().beginInterval("window.first-frame"));
  if (!gtk::initialize()) {
    std::fprintf(stderr, "Preview failed: no display to open a window on (use --snapshot OUT.png)\n");
    return 1;
  }
  gtk::WindowOptions window;
  window.title = std::filesystem::path(options.file).filename().string() + " — Lumard";
  window.appearance = options.appearance;
  // For the start-up benchmark, LUMARD_EXIT_AFTER_FIRST_DRAW leaves at once
  // after that frame.
  const bool leave = std::getenv("LUMARD_EXIT_AFTER_FIRST_DRAW");
  window.onFirstDraw = [firstFrame, leave] {
    firstFrame->end();
    if (!leave) return;
    std::fflush(stderr);
    ::_exit(0);
  };
  // A failed request was logged by the controller ("Preview failed: …").
  return gtk::runPreview(host(), options.file, window);
}
#endif

}  // namespace

int main(int argc, char **argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage();
  if (options->snapshot) {
    auto run = posts().beginInterval("main");
    return snapshot(*options);
  }
#ifdef LUMARD_WITH_GTK
  return window(*options);
#else
  std::fprintf(stderr, "Preview failed: this build has no window support; use --snapshot OUT.png\n");
  return 1;
#endif
}
