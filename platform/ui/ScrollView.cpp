/*
 * Scrolls one document view by moving this view's own bounds origin. Wheel events and callers
 * enter through scrollTo, which clamps the target and either jumps there or starts an animation
 * driven by delayed tasks on the main queue. Both ways end in setOffset, which moves the origin
 * and calls notify to run the callback and then inform the window. When the document or the
 * viewport changes size, the offset is clamped again so it stays within the document.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/Window.h"

namespace lumard::ui {

namespace {
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

// Two parabolas meeting at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }
}  // namespace

ScrollView::ScrollView() = default;

ScrollView::ScrollView(Rect frame) : View(frame) {}

// The queued tick holds a bare `this`, so it must be cancelled before the object goes away.
ScrollView::~ScrollView() { stopAnimation(); }

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
  if (view == document_) return;
  stopAnimation();
  if (document_) document_->removeFromSuperview();
  document_ = std::move(view);
  if (document_) addSubview(document_);
  setBoundsOrigin({0, 0});
  notify(true);
}

double ScrollView::maxScrollY() const {
  if (!document_) return 0;
  // A document 1000 high in a viewport 300 high can scroll by 700; one 200 high gives -100, hence
  // 0.
  double max = document_->frame().maxY() - contentSize().height;
  return std::isfinite(max) && max > 0 ? max : 0;
}

Rect ScrollView::documentVisibleRect() const {
  if (!document_) return bounds();
  return {document_->convertFromView(bounds().origin, this), contentSize()};
}

double ScrollView::clampY(double y) const {
  if (!std::isfinite(y)) y = 0;
  return std::clamp(y, 0.0, maxScrollY());
}

void ScrollView::scrollTo(Point offset, bool animated) {
  stopAnimation();
  const double to = clampY(offset.y);
  const double from = scrollOffset().y;
  if (!animated || to == from) {
    setOffset(to);
    return;
  }
  animation_ = Animation{from, to, dispatch::Clock::now(), 0};
  animation_->task = dispatch::MainQueue::shared().postAfter(kFrameInterval, [this] { animationTick(); });
}

void ScrollView::animationTick() {
  if (!animation_) return;
  using Seconds = std::chrono::duration<double>;
  double t = Seconds(dispatch::Clock::now() - animation_->start).count() / animationSeconds;
  if (t >= 1) {
    // The document may have become shorter since the animation began, so the target is clamped
    // again.
    double to = clampY(animation_->to);
    // Cleared before the last setOffset, so a scroll callback sees no running animation and can
    // start a new one.
    animation_.reset();
    setOffset(to);
    return;
  }
  setOffset(clampY(animation_->from + (animation_->to - animation_->from) * easeInOut(t)));
  animation_->task = dispatch::MainQueue::shared().postAfter(kFrameInterval, [this] { animationTick(); });
}

void ScrollView::stopAnimation() {
  if (animation_) dispatch::MainQueue::shared().cancel(animation_->task);
  animation_.reset();
}

void ScrollView::setOffset(double y) {
  if (y == scrollOffset().y && scrollOffset().x == 0) return;
  setBoundsOrigin({0, y});
  notify(true);
}

void ScrollView::notify(bool offsetChanged) {
  if (offsetChanged && on_scroll_) on_scroll_();
  if (window()) window()->scrollDidChange(*this);
}

void ScrollView::setBackgroundColor(std::optional<graphics::Color> color) {
  background_ = color;
  setNeedsDisplay();
}

bool ScrollView::scrollWheel(const Event& event) {
  if (event.deltaY == 0) return false;
  // During an animation the delta adds to its target, not to the current offset: a target of 200
  // and a delta of 30 lead to 230, so fast wheel turns add up.
  double base = animation_ ? animation_->to : scrollOffset().y;
  scrollTo({0, base + event.deltaY});
  return true;
}

void ScrollView::draw(graphics::Context& context, const Rect& dirty) {
  if (!background_) return;
  context.setFillColor(*background_);
  context.fillRect(dirty);
}

void ScrollView::subviewFrameDidChange(View& view) {
  if (&view != document_.get()) return;
  // A shorter document may leave the offset past its end.
  double clamped = clampY(scrollOffset().y);
  if (clamped != scrollOffset().y) {
    stopAnimation();
    setOffset(clamped);
  } else {
    // The offset stands but the scroll range may have changed, so the window is told while the
    // scroll callback is not run.
    notify(false);
  }
}

void ScrollView::frameDidChange(Size oldSize) {
  View::frameDidChange(oldSize);
  // A width-sizable document fills the viewport's width exactly, however
  // wide it was when it was put in.
  if (document_ && (document_->autoresizing() & autoresizeWidth))
    document_->setFrameSize({contentSize().width, document_->frame().height()});
  double clamped = clampY(scrollOffset().y);
  if (clamped != scrollOffset().y) setOffset(clamped);
  else notify(false);
}

}  // namespace lumard::ui
