// A vertically scrolling viewport on one document view. The scroll view is
// its own clip: its bounds origin is the scroll offset, so the document view
// (frame origin 0, 0) shows the part from the offset down. Scrollers float
// over the content, so the content size is the frame size.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace lumard::ui {

class ScrollView : public View {
 public:
  static constexpr double animationSeconds = 0.25;

  ScrollView();
  explicit ScrollView(Rect frame);
  ~ScrollView() override;

  // Replaces the document view (null removes it) and scrolls to the top.
  void setDocumentView(std::shared_ptr<View> view);
  View* documentView() const { return document_.get(); }
  const std::shared_ptr<View>& documentViewPointer() const { return document_; }

  Size contentSize() const { return frame().size; }
  Point scrollOffset() const { return bounds().origin; }
  // The largest offset: the document's height beyond the viewport, or 0.
  double maxScrollY() const;
  // The viewport in document coordinates.
  Rect documentVisibleRect() const;

  // Scrolls so that the document's point `offset.y` is at the top, clamped
  // to 0...maxScrollY (x stays 0). Animated scrolls ease over 0.25 s on the
  // main queue; any later scroll replaces a running animation.
  void scrollTo(Point offset, bool animated = false);
  bool isAnimatingScroll() const { return animation_.has_value(); }
  // Called after every change of the offset.
  void setOnScroll(std::function<void()> onScroll) { on_scroll_ = std::move(onScroll); }

  // Filled behind the document; none draws nothing.
  void setBackgroundColor(std::optional<graphics::Color> color);
  std::optional<graphics::Color> backgroundColor() const { return background_; }

  bool scrollWheel(const Event& event) override;
  void draw(graphics::Context& context, const Rect& dirty) override;

 protected:
  void subviewFrameDidChange(View& view) override;
  void frameDidChange(Size oldSize) override;

 private:
  struct Animation {
    double from = 0;
    double to = 0;
    dispatch::Clock::time_point start;
    dispatch::MainQueue::TaskId task = 0;
  };
  void setOffset(double y);
  void stopAnimation();
  void animationTick();
  double clampY(double y) const;
  void notify(bool offsetChanged);

  std::shared_ptr<View> document_;
  std::optional<Animation> animation_;
  std::function<void()> on_scroll_;
  std::optional<graphics::Color> background_;
};

}  // namespace lumard::ui
