// Runs a previewing controller on one file: makes the controller, puts its
// view in a window of the controller's preferred size, sends it one preview
// request on the main queue and reports the outcome exactly once. Headless
// here (for tests and snapshots); a toolkit backend shows the same window on
// screen.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Appearance.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace lumard::ui {

struct PreviewResult {
  std::shared_ptr<PreviewingController> controller;
  std::shared_ptr<Window> window;
  std::exception_ptr error;  // null on success

  bool ok() const { return !error; }
  // The error's what(), or "" on success.
  std::string errorDescription() const;
};

class PreviewHost {
 public:
  using Factory = std::function<std::shared_ptr<PreviewingController>()>;

  explicit PreviewHost(Factory factory) : factory_(std::move(factory)) {}

  // Makes the controller, loads its view and places it in `window`, sized to
  // the preferred content size when it has one (0 × 0 keeps the window's).
  // Showing the window is the caller's (it tells the controller).
  std::shared_ptr<PreviewingController> attach(Window& window) const;

  // Posts the preview request on the main queue; `completion` runs there
  // once, after the request returned or threw.
  static void request(std::shared_ptr<PreviewingController> controller, std::string path,
                      std::function<void(std::exception_ptr)> completion);

  // Attaches a controller to `window` and prepares the preview of `path` on
  // a worker thread (on the awaiting thread where none can start), so a
  // toolkit can start meanwhile. Until the result is awaited only the worker
  // touches the window and its views: give the window no peer before that.
  // The result is the controller (null when none was made), or the
  // request's error.
  std::future<std::shared_ptr<PreviewingController>> prepare(std::shared_ptr<Window> window,
                                                             std::string path) const;

  // A headless window (`appearance`, and `width` in place of the preferred
  // width when given), attached and sent the request; returns once the
  // completion ran. Run from the main thread.
  PreviewResult runHeadless(const std::string& path, Appearance appearance = Appearance::light,
                            std::optional<double> width = std::nullopt) const;

 private:
  Factory factory_;
};

}  // namespace lumard::ui
