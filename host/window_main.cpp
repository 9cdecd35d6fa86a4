// lumard-preview-window: the window half of lumard-preview, which hands it
// every run that is not a snapshot. Kept apart so that snapshots never load
// the toolkit's libraries.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/PreviewProgram.h"
#include "platform/gtk/Application.h"
#include "platform/memory/LargePages.h"

namespace {

using namespace lumard;

int window(const PreviewCommandLine &options) {
  // From the start of main to the first frame that shows the page.
  auto firstFrame = std::make_shared<log::Signposter::Interval>(startupPosts().beginInterval("window.first-frame"));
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
  return gtk::runPreview(previewHost(), options.file, window);
}
}  // namespace

int main(int argc, char **argv) {
  // The first frame's window-sized surfaces are fresh memory as much as a
  // snapshot's image is.
  memory::preferLargePages();
  const auto options = PreviewCommandLine::parse(argc, argv);
  if (!options || options->snapshot) return PreviewCommandLine::usage();
  return window(*options);
}
