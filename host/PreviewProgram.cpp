/*
 * Reads the command line into options and builds the hosts that prepare previews for windows,
 * snapshots and thumbnails. The three hosts come from one helper and differ in how much of the
 * page they lay out, whether other files are read and how deep they go. For a window, startWindow
 * begins the preparation and preparedWell then collects its outcome, so the first must run before
 * the second.
 */
#include "host/PreviewProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "host/PreviewViewController.h"

namespace lumard {

int PreviewCommandLine::usage() {
  std::fprintf(stderr,
               "usage: lumard-preview [--dark|--light] FILE\n"
               "       lumard-preview --snapshot OUT.png [--width W] [--first-screen] [--dark|--light] FILE\n"
               "       lumard-preview --thumbnail SIZE FILE OUT.png\n");
  // Returned so that a caller can use it directly as the exit status.
  return 2;
}

std::optional<PreviewCommandLine> PreviewCommandLine::parse(int argc, char **argv) {
  PreviewCommandLine options;
  // A thumbnailer's fixed form: exactly SIZE, IN and OUT, in that order.
  if (argc >= 2 && std::string(argv[1]) == "--thumbnail") {
    if (argc != 5) return std::nullopt;
    char *end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    // "64x" is refused for its leftover letter and an empty size because it reads as 0. A number
    // too large for long is capped by strtol and fails the upper limit, so the cast to int always
    // fits.
    if (!end || *end || size < 16 || size > 2048 || !*argv[3] || !*argv[4]) return std::nullopt;
    options.thumbnailSize = int(size);
    options.file = argv[3];
    options.snapshot = argv[4];
    return options;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, with no value after it, the option falls through to the final branch
    // and is refused.
    if (arg == "--snapshot" && i + 1 < argc) {
      options.snapshot = argv[++i];
    } else if (arg == "--width" && i + 1 < argc) {
      char *end = nullptr;
      const double w = std::strtod(argv[++i], &end);
      // strtod also accepts "nan" and "inf". The range tests alone would let the first through, as
      // comparisons with it are false.
      if (!end || *end || !std::isfinite(w) || w < 40 || w > 30000) return std::nullopt;
      options.width = w;
    } else if (arg == "--dark") {
      options.appearance = ui::Appearance::dark;
    } else if (arg == "--light") {
      options.appearance = ui::Appearance::light;
    } else if (arg == "--first-screen") {
      options.firstScreen = true;
    } else if (arg == "--" && i + 1 < argc && options.file.empty()) {
      // Lets a file name begin with a dash, as in "-- -draft.md". Arguments after the name are
      // still read as options.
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

namespace {

std::optional<std::filesystem::path> resourcesFolder() {
  std::error_code error;
  // Resources are found from the running program's own path, so the working folder does not
  // matter.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return PreviewViewController::resourcesFolderOf(program);
}

ui::PreviewHost hostLayingOut(PageView::Extent extent,
                              MarkdownDocument::OtherFiles others = MarkdownDocument::OtherFiles::fromFolder,
                              double depth = std::numeric_limits<double>::infinity()) {
  // The settings are captured by value because the host calls this after the function has
  // returned. Each call makes a new controller.
  return ui::PreviewHost([extent, others, depth] {
    return std::make_shared<PreviewViewController>(resourcesFolder(), extent, others, depth);
  });
}

}  // namespace

ui::PreviewHost previewHost() { return hostLayingOut(PageView::Extent::firstScreenThenWhole); }

ui::PreviewHost snapshotHost(bool firstScreen, double depth) {
  return hostLayingOut(firstScreen ? PageView::Extent::firstScreen : PageView::Extent::whole,
                       MarkdownDocument::OtherFiles::fromFolder, depth);
}

ui::PreviewHost thumbnailHost() {
  // Unlike a snapshot, a thumbnail passes OtherFiles::none and always stops at the first screen.
  return hostLayingOut(PageView::Extent::firstScreen, MarkdownDocument::OtherFiles::none);
}

WindowStart startWindow(const PreviewCommandLine &options) {
  WindowStart start{std::make_shared<ui::Window>(), {},
                    std::make_shared<log::Signposter::Interval>(startupPosts().beginInterval("window.first-frame"))};
  // Light applies when neither option was given. It is set before prepare gets the window.
  start.window->setAppearance(options.appearance.value_or(ui::Appearance::light));
  start.prepared = previewHost().prepare(start.window, options.file);
  return start;
}

bool preparedWell(WindowStart &start) {
  // An exception from the preparation and a null result both count as failure.
  try {
    return start.prepared.get() != nullptr;
  } catch (...) {
    return false;
  }
}

const log::Signposter &startupPosts() {
  static const log::Signposter posts("org.lumard.preview", "startup");
  return posts;
}

}  // namespace lumard
