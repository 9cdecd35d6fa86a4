/*
 * Drives a controller from factory to finished preview, by two routes that share attach.
 * runHeadless posts the request on the main queue and pumps that queue until the completion has
 * run; prepare does the attaching and the request inside one future instead. Failures travel as
 * exceptions: captured into an exception_ptr by request, or stored in the future by prepare.
 */
#include "platform/ui/PreviewHost.h"

#include <chrono>
#include <stdexcept>

#include "platform/dispatch/MainQueue.h"

namespace lumard::ui {

std::string PreviewResult::errorDescription() const {
  if (!error) return {};
  try {
    // An exception_ptr cannot be inspected directly, so it is rethrown here to reach its message.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::shared_ptr<PreviewingController> PreviewHost::attach(Window& window) const {
  std::shared_ptr<PreviewingController> controller = factory_ ? factory_() : nullptr;
  if (!controller) return nullptr;
  controller->view();  // loadView sets the preferred size
  Size preferred = controller->preferredContentSize();
  // Both sides must be positive: a preferred 600 × 0 leaves the window's size alone.
  if (preferred.width > 0 && preferred.height > 0) window.setSize(preferred);
  window.setContentViewController(controller);
  return controller;
}

void PreviewHost::request(std::shared_ptr<PreviewingController> controller, std::string path,
                          std::function<void(std::exception_ptr)> completion) {
  dispatch::MainQueue::shared().post([controller = std::move(controller), path = std::move(path),
                                      completion = std::move(completion)] {
    std::exception_ptr error;
    try {
      controller->preparePreviewOfFile(path);
    } catch (...) {
      error = std::current_exception();
    }
    // Called outside the try block, so an exception thrown by the completion itself is not caught
    // and reported as a preview error.
    if (completion) completion(error);
  });
}

std::future<std::shared_ptr<PreviewingController>> PreviewHost::prepare(std::shared_ptr<Window> window,
                                                                        std::string path) const {
  return std::async(std::launch::async | std::launch::deferred,
                    [host = *this, window = std::move(window), path = std::move(path)] {
                      std::shared_ptr<PreviewingController> controller = host.attach(*window);
                      if (controller) controller->preparePreviewOfFile(path);
                      return controller;
                    });
}

PreviewResult PreviewHost::runHeadless(const std::string& path, Appearance appearance,
                                       std::optional<double> width) const {
  PreviewResult result;
  result.window = std::make_shared<Window>();
  result.window->setAppearance(appearance);
  result.controller = attach(*result.window);
  if (!result.controller) {
    result.error = std::make_exception_ptr(std::runtime_error("no preview controller"));
    return result;
  }
  // Replaces only the width: 500 over a preferred 600 × 400 gives 500 × 400.
  if (width && *width > 0) result.window->setSize({*width, result.window->size().height});
  result.window->show();
  bool done = false;
  // The callback writes to this function's locals by reference, so it has to run before the
  // function returns.
  request(result.controller, path, [&](std::exception_ptr error) {
    result.error = error;
    done = true;
  });
  // The request is the next task on the main queue; it does not wait on
  // anything, so this returns as soon as it ran.
  dispatch::MainQueue::shared().runUntil([&] { return done; }, std::chrono::hours(1));
  result.window->layoutIfNeeded();
  return result;
}

}  // namespace lumard::ui
