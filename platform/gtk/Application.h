// Puts view-layer windows on screen with GTK 4: the main queue runs on the
// GTK main loop, the general pasteboard is the display's clipboard, and the
// window's content shows through a document widget in a scrolled window.
// Light or dark follows GTK's preference unless the options fix it.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Appearance.h"
#include "platform/ui/PreviewHost.h"
#include "platform/ui/Window.h"

namespace lumard::gtk {

struct WindowOptions {
  std::string title = "Lumard";
  std::optional<ui::Appearance> appearance;  // none: GTK's preference
  bool decorated = true;
  // Closes the window after this many seconds (0: never), so a test that
  // loses its driver still ends.
  double closeAfterSeconds = 0;
  // Called once, after the first frame that drew the document was painted.
  std::function<void()> onFirstDraw;
};

// Opens the default display; false when there is none. Also makes the
// clipboard the general pasteboard. The main queue runs on GTK's loop from
// the moment a window is shown (runWindow, runPreview).
bool initialize();

// Light or dark as GTK (or the desktop's colour scheme) prefers.
ui::Appearance preferredAppearance();

// Shows `window` until the user closes it; returns 0.
int runWindow(std::shared_ptr<ui::Window> window, const WindowOptions& options = {});

// The preview host on screen: shows `window` once `prepared` (from
// PreviewHost::prepare, still running while GTK builds its part of the
// window) gave its controller. Returns 0 after the window closed, 1 when
// the request failed (no window is shown; `onFailure` gets the error) or
// there is no display.
int runPreview(std::shared_ptr<ui::Window> window, std::future<std::shared_ptr<ui::PreviewingController>> prepared,
               const WindowOptions& options = {}, std::function<void(std::exception_ptr)> onFailure = {});

}  // namespace lumard::gtk
