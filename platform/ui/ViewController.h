// Manages one view: makes it on first use (loadView), knows the size it
// prefers to be shown at, and hears when its view was laid out or came on
// screen.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace lumard::ui {

class ViewController {
 public:
  ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;
  virtual ~ViewController();

  // Loads the view on first use.
  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  Size preferredContentSize() const { return preferred_; }
  void setPreferredContentSize(Size size) { preferred_ = size; }

  // Makes the view; the default makes a plain one. Overrides call setView.
  virtual void loadView();
  // After each layout pass of the view.
  virtual void viewDidLayout() {}
  // Each time the view comes on screen.
  virtual void viewDidAppear() {}

 private:
  std::shared_ptr<View> view_;
  Size preferred_;
};

// A controller that previews one file.
class PreviewingController : public ViewController {
 public:
  // Shows the file at `path`, on the main thread. Failures throw; the
  // exception's what() is the description to show.
  virtual void preparePreviewOfFile(const std::string& path) = 0;
};

}  // namespace lumard::ui
