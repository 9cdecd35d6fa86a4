/*
 * Keeps the view tree: geometry, parent and window links, and the marks for drawing and layout. A
 * size change resizes the autoresizing subviews, marks the view for layout and then tells the
 * superview, while drawing marks travel to the window in window coordinates. Coordinate
 * conversions walk the superview chain, adding or subtracting frame and bounds origins, so the
 * links must be in place when an area is marked. Parents own their children; the pointers back to
 * superview, window and controller are plain and are reset when the link ends.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace lumard::ui {

namespace {
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// Non-finite numbers would make every later comparison and clip fail.
Rect sanitized(const Rect& r) {
  return Rect(finiteOr0(r.origin.x), finiteOr0(r.origin.y), finiteOr0(r.size.width), finiteOr0(r.size.height))
      .standardized();
}
}  // namespace

View::View() = default;

View::View(Rect frame) : frame_(sanitized(frame)) {}

View::~View() {
  // Children are shared and may outlive this view, so their back pointers must not be left
  // dangling.
  for (auto& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(Rect frame) {
  frame = sanitized(frame);
  if (frame == frame_) return;
  const Rect old = frame_;
  // The old area is marked in the superview before the frame moves, so what was behind the view
  // gets redrawn.
  if (superview_) superview_->setNeedsDisplayInRect(old);
  frame_ = frame;
  // A pure move skips this. It runs before the superview is told, so the subviews already have
  // their new sizes when subviewFrameDidChange is called.
  if (old.size != frame.size) frameDidChange(old.size);
  setNeedsDisplay();
  if (superview_) superview_->subviewFrameDidChange(*this);
}

void View::frameDidChange(Size oldSize) {
  resizeSubviews(oldSize);
  markForLayoutPass();
}

void View::markForLayoutPass() {
  needs_layout_ = true;
}

// Adds the superview's growth to each following side rather than scaling it: going from 300 to 360
// wide turns a 280 wide child into 340. setFrameSize carries the change on to the child's own
// subviews.
void View::resizeSubviews(Size oldSize) {
  const double dw = frame_.size.width - oldSize.width;
  const double dh = frame_.size.height - oldSize.height;
  for (auto& child : subviews_) {
    unsigned mask = child->autoresizing_;
    if (!(mask & (autoresizeWidth | autoresizeHeight))) continue;
    Size s = child->frame_.size;
    if (mask & autoresizeWidth) s.width = std::max(0.0, s.width + dw);
    if (mask & autoresizeHeight) s.height = std::max(0.0, s.height + dh);
    child->setFrameSize(s);
  }
}

void View::setBoundsOrigin(Point origin) {
  origin = {finiteOr0(origin.x), finiteOr0(origin.y)};
  if (origin == bounds_origin_) return;
  bounds_origin_ = origin;
  setNeedsDisplay();
}

Rect View::visibleRect() const {
  if (hidden_) return {};
  Rect visible = bounds();
  // Walk up, clipping to each ancestor's bounds in this view's coordinates.
  const View* child = this;
  // For a document at frame y 0 in a scroll view 300 high with offset 100, the clip comes out as
  // 100 to 400 in document coordinates.
  Point shift{0, 0};  // child's coordinate minus ancestor's coordinate
  for (const View* up = superview_; up; child = up, up = up->superview_) {
    if (up->hidden_) return {};
    shift.x += child->bounds_origin_.x - child->frame_.origin.x;
    shift.y += child->bounds_origin_.y - child->frame_.origin.y;
    Rect clip = up->bounds().offsetBy(shift.x, shift.y);
    visible = visible.intersection(clip);
    if (visible.isEmpty()) return {};
  }
  return visible;
}

void View::addSubview(std::shared_ptr<View> view) {
  if (!view || view.get() == this) return;
  // Leaves the old parent first, so a view has one superview at a time. Adding a view again to the
  // same parent moves it to the end, which is the top.
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
  view->setWindow(window_);
  view->setNeedsDisplay();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Must come while the superview and window links still stand, since the area is mapped through
  // them.
  setNeedsDisplay();
  auto self = shared_from_this();  // keep alive until done
  setWindow(nullptr);
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::shared_ptr<View>& v) { return v.get() == this; }),
             list.end());
  superview_ = nullptr;
}

void View::setWindow(Window* window) {
  if (window_ == window) return;
  // The window hears first, with the subtree still linked, so it can drop a first responder or
  // mouse target anywhere below this view.
  if (window_) window_->viewWillLeave(this);
  window_ = window;
  for (auto& child : subviews_) child->setWindow(window);
}

ScrollView* View::enclosingScrollView() const {
  for (View* up = superview_; up; up = up->superview_)
    if (auto* scroll = dynamic_cast<ScrollView*>(up)) return scroll;
  return nullptr;
}

bool View::isDescendant(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  // Marks reach the window only while the view is not hidden, so hiding marks before the flag
  // changes and showing marks after.
  if (hidden) setNeedsDisplay();
  hidden_ = hidden;
  if (!hidden) setNeedsDisplay();
}

std::vector<const View*> View::ancestry() const {
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview_) chain.push_back(v);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

Point View::convertFromWindow(Point p) const {
  for (const View* v : ancestry()) {
    // Each level adds its bounds origin and takes off its frame origin: with frame y 40 and bounds
    // origin 100, window y 50 becomes 110.
    p.x += v->bounds_origin_.x - v->frame_.origin.x;
    p.y += v->bounds_origin_.y - v->frame_.origin.y;
  }
  return p;
}

Point View::convertToWindow(Point p) const {
  for (const View* v = this; v; v = v->superview_) {
    p.x += v->frame_.origin.x - v->bounds_origin_.x;
    p.y += v->frame_.origin.y - v->bounds_origin_.y;
  }
  return p;
}

Rect View::convertToWindow(const Rect& r) const {
  Rect s = r.standardized();
  return {convertToWindow(s.origin), s.size};
}

Point View::convertFromView(Point p, const View* other) const {
  // A null `other` means that the point is already in window coordinates.
  if (!other) return convertFromWindow(p);
  return convertFromWindow(other->convertToWindow(p));
}

void View::setNeedsDisplay() { setNeedsDisplayInRect(bounds()); }

void View::setNeedsDisplayInRect(const Rect& rect) {
  Rect r = rect.intersection(bounds());
  if (r.isEmpty()) return;
  // Set even for a hidden view or one without a window; just the notice to the window is held
  // back.
  needs_display_ = true;
  if (window_ && !hidden_) window_->setNeedsDisplay(convertToWindow(r));
}

void View::draw(graphics::Context&, const Rect&) {}

void View::layoutSubtreeIfNeeded() {
  // Iterative, parents before children, so a layout may resize its subviews
  // and have them laid out in the same pass.
  std::vector<View*> stack{this};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    if (v->needs_layout_) {
      // Cleared before layout runs, so a view that marks itself again during its layout stays
      // marked for the next pass.
      v->needs_layout_ = false;
      v->layout();
      if (v->controller_) v->controller_->viewDidLayout();
    }
    // Read after layout, so subviews added there are visited too. Pushing in reverse makes the
    // first subview come off the stack first.
    for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it) stack.push_back(it->get());
  }
}

bool View::becomeFirstResponder() { return window_ && window_->makeFirstResponder(this); }

bool View::isFirstResponder() const { return window_ && window_->firstResponder() == this; }

bool View::autoscroll(const Event& event) {
  ScrollView* scroll = enclosingScrollView();
  if (!scroll || !window_) return false;
  const Point p = scroll->convertFromWindow(event.windowLocation);
  const Rect viewport = scroll->bounds();
  double dy = 0;
  // The step is the distance outside the viewport: with bounds 100 to 400 and the pointer at 430,
  // dy is 30 and the offset goes from 100 to 130.
  if (p.y < viewport.minY()) dy = p.y - viewport.minY();
  else if (p.y > viewport.maxY()) dy = p.y - viewport.maxY();
  if (dy == 0) return false;
  const double before = scroll->scrollOffset().y;
  scroll->scrollTo({0, before + dy});
  window_->startAutoscroll(this);
  // scrollTo clamps, so at the end of the document the offset stays put and the answer is false,
  // though the timer has been started.
  return scroll->scrollOffset().y != before;
}

void View::addCursorRect(const Rect& rect, Cursor cursor) { cursor_rects_.emplace_back(rect, cursor); }

std::optional<Cursor> View::cursorAt(Point p) const {
  // Searched from the back, so of overlapping rects the one added last wins.
  for (auto it = cursor_rects_.rbegin(); it != cursor_rects_.rend(); ++it)
    if (it->first.contains(p)) return it->second;
  return std::nullopt;
}

void View::setCursor(Cursor cursor) {
  if (window_) window_->setCursor(cursor);
}

std::optional<Point> View::pointerLocation() const {
  if (!window_) return std::nullopt;
  auto p = window_->pointerLocation();
  if (!p) return std::nullopt;
  return convertFromWindow(*p);
}

Appearance View::effectiveAppearance() const { return window_ ? window_->appearance() : Appearance::light; }

void View::setAccessibilityElement(bool element) {
  accessibility_element_ = element;
  accessibilityDidChange();
}

void View::setAccessibilityRole(AccessibilityRole role) {
  role_ = role;
  accessibilityDidChange();
}

void View::setAccessibilityLabel(std::string label) {
  if (label == label_) return;
  label_ = std::move(label);
  accessibilityDidChange();
}

void View::setAccessibilityDescription(std::string description) {
  if (description == description_) return;
  description_ = std::move(description);
  accessibilityDidChange();
}

void View::setAccessibilityValue(std::u16string value) {
  value_ = std::move(value);
  accessibilityDidChange();
}

void View::accessibilityDidChange() {
  if (window_) window_->accessibilityDidChange(*this);
}

}  // namespace lumard::ui
