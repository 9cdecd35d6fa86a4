/*
 * Makes the view on first request and keeps its controller pointer in step, clearing that pointer
 * only while it still names this controller, because another may have taken the view over.
 */
#include "platform/ui/ViewController.h"

namespace lumard::ui {

ViewController::~ViewController() {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>());
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
}

void ViewController::loadView() { setView(std::make_shared<View>()); }

}  // namespace lumard::ui
