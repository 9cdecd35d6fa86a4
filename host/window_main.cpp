// lumard-preview-window.so: the window half of lumard-preview, which loads
// it for every run that is not a snapshot. Kept apart so that snapshots
// never load the toolkit's libraries; loaded into the program rather than
// run as a program of its own, so a window run loads and starts the
// program's own libraries once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/PreviewProgram.h"
#include "platform/gtk/Application.h"

using namespace lumard;

extern "C" int lumard_preview_window_main(const PreviewCommandLine &options, WindowStart &start) {
  if (!gtk::initialize()) {
    // A file that cannot be shown says so instead.
    if (preparedWell(start))
      std::fprintf(stderr, "Preview failed: no display to open a window on (use --snapshot OUT.png)\n");
    return 1;
  }
  gtk::WindowOptions window;
  window.title = std::filesystem::path(options.file).filename().string() + " — Lumard";
  window.appearance = options.appearance;
  // For the start-up benchmark, LUMARD_EXIT_AFTER_FIRST_DRAW leaves at once
  // after that frame.
  const bool leave = std::getenv("LUMARD_EXIT_AFTER_FIRST_DRAW");
  window.onFirstDraw = [firstFrame = start.firstFrame, leave] {
    firstFrame->end();
    if (!leave) return;
    std::fflush(stderr);
    ::_exit(0);
  };
  // A failed request was logged by the controller ("Preview failed: …").
  return gtk::runPreview(start.window, std::move(start.prepared), window);
}
