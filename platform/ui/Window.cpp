/*
 * Routes events, drawing and layout between a peer and a tree of views. sendEvent finds the view
 * under the pointer, or the first responder for keys, and offers the event up the superview chain
 * until one handles it; drags and releases go to the view that took the press. Views report dirty
 * areas, scrolling and accessibility changes here, and these are passed on to the peer when there
 * is one. Event targets are held weakly and checked against this window before use, since handlers
 * may remove views. display lays out before it draws, so drawing sees current geometry.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace lumard::ui {

namespace {
// How often a drag held outside the viewport scrolls again.
constexpr auto kAutoscrollInterval = std::chrono::milliseconds(50);

// Checks the ancestors as well, since a view's own flag does not show that a parent is hidden.
bool visibleInTree(const View* v) {
  for (; v; v = v->superview())
    if (v->isHidden()) return false;
  return true;
}
}  // namespace

Window::Window(Size size) : size_(size) {}

Window::~Window() {
  // The queued autoscroll task captures `this`, so it is cancelled first. The content view may be
  // shared and live on, so its tree then loses its pointer to this window.
  stopAutoscroll();
  if (content_) content_->setWindow(nullptr);
}

void Window::setSize(Size size) {
  if (size == size_) return;
  size_ = size;
  if (content_) content_->setFrame({0, 0, size.width, size.height});
  setNeedsDisplay({0, 0, size.width, size.height});
  layoutIfNeeded();
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (view == content_) return;
  if (content_) content_->setWindow(nullptr);
  content_ = std::move(view);
  if (content_) {
    // Must precede setWindow: removing a view from its superview also sets its window to null.
    content_->removeFromSuperview();
    content_->setWindow(this);
    content_->setFrame({0, 0, size_.width, size_.height});
    // setFrame does nothing when the frame is already this size, so layout is requested
    // explicitly.
    content_->setNeedsLayout();
  }
  setNeedsDisplay({0, 0, size_.width, size_.height});
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
  controller_ = std::move(controller);
  setContentView(controller_ ? controller_->view() : nullptr);
}

void Window::show() {
  // Layout is finished before the controller hears that its view appeared.
  layoutIfNeeded();
  visible_ = true;
  if (controller_) controller_->viewDidAppear();
}

void Window::setAppearance(Appearance appearance) {
  if (appearance == appearance_) return;
  appearance_ = appearance;
  setNeedsDisplay({0, 0, size_.width, size_.height});
}

void Window::layoutIfNeeded() {
  if (content_) content_->layoutSubtreeIfNeeded();
}

// Events ------------------------------------------------------------------

bool Window::sendEvent(Event event) {
  if (event.isMouse()) pointer_ = event.windowLocation;
  switch (event.type) {
    case EventType::mouseDown: {
      button_down_ = true;
      View* hit = hitTest(event.windowLocation);
      for (View* v = hit; v; v = v->superview()) {
        // The location is converted afresh for each view on the way up, since every view has its
        // own coordinates.
        event.location = v->convertFromWindow(event.windowLocation);
        if (v->mouseDown(event)) {
          mouse_target_ = v->weak_from_this();
          return true;
        }
      }
      mouse_target_.reset();
      return false;
    }
    case EventType::mouseDragged:
    case EventType::mouseUp: {
      if (event.type == EventType::mouseUp) {
        button_down_ = false;
        stopAutoscroll();
      } else {
        // Kept so the autoscroll timer can send the same drag again while the pointer rests.
        last_drag_ = event;
      }
      // The lock keeps the target alive through its handler, even if that handler removes it from
      // the tree.
      auto target = mouse_target_.lock();
      // The target is forgotten before mouseUp runs, so the release ends the press even when the
      // view has left the window and the event is dropped.
      if (event.type == EventType::mouseUp) mouse_target_.reset();
      if (!target || target->window() != this) return false;
      event.location = target->convertFromWindow(event.windowLocation);
      return event.type == EventType::mouseUp ? target->mouseUp(event) : target->mouseDragged(event);
    }
    case EventType::rightMouseDown: {
      View* hit = hitTest(event.windowLocation);
      for (View* v = hit; v; v = v->superview()) {
        event.location = v->convertFromWindow(event.windowLocation);
        if (v->rightMouseDown(event)) return true;
        if (auto menu = v->menuForEvent(event)) {
          // Stored even without a peer to show it.
          context_menu_ = menu;
          if (peer_) peer_->showMenu(menu, event.windowLocation);
          return true;
        }
      }
      return false;
    }
    case EventType::mouseMoved:
    case EventType::mouseEntered:
      deliverMoved(event);
      return true;
    case EventType::mouseExited:
      deliverExited(event);
      return true;
    case EventType::keyDown: {
      View* start = firstResponder();
      if (!start) start = content_.get();
      for (View* v = start; v; v = v->superview()) {
        if (v->window() != this) break;
        if (v->keyDown(event)) return true;
      }
      return false;
    }
    case EventType::scrollWheel: {
      for (View* v = hitTest(event.windowLocation); v; v = v->superview()) {
        event.location = v->convertFromWindow(event.windowLocation);
        if (v->scrollWheel(event)) return true;
      }
      return false;
    }
  }
  return false;
}

// Compares the tracking views now under the pointer with those from the last move and sends exits,
// entries and moves in that order. Being covered by a subview does not matter; what counts is the
// visible part.
void Window::deliverMoved(Event& event) {
  const Point p = event.windowLocation;
  // Every tracking view the pointer is over, parents first.
  std::vector<std::shared_ptr<View>> inside;
  std::vector<View*> stack;
  if (content_) stack.push_back(content_.get());
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    if (v->isHidden()) continue;
    if (v->pointerTracking() != trackNone) {
      Rect visible = v->convertToWindow(v->visibleRect());
      // Held by shared pointers, because the handlers below may take views out of the tree.
      if (!visible.isEmpty() && visible.contains(p)) inside.push_back(v->shared_from_this());
    }
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(it->get());
  }
  // Exits first, then entries, then moves.
  std::vector<std::weak_ptr<View>> was = std::move(pointer_inside_);
  pointer_inside_.clear();
  for (auto& weak : was) {
    auto v = weak.lock();
    if (!v || v->window() != this) continue;
    bool still = std::any_of(inside.begin(), inside.end(), [&](auto& s) { return s == v; });
    // A view that was hidden in the meantime gets no exit notice, but it still drops out of the
    // inside list.
    if (!still && (v->pointerTracking() & trackEnteredAndExited) && visibleInTree(v.get())) {
      Event e = event;
      e.type = EventType::mouseExited;
      e.location = v->convertFromWindow(p);
      v->mouseExited(e);
    }
  }
  for (auto& v : inside) {
    bool before = std::any_of(was.begin(), was.end(), [&](auto& w) { return w.lock() == v; });
    pointer_inside_.push_back(v);
    if (!before && (v->pointerTracking() & trackEnteredAndExited)) {
      Event e = event;
      e.type = EventType::mouseEntered;
      e.location = v->convertFromWindow(p);
      v->mouseEntered(e);
    }
  }
  // Views set the shape as they hear the move; one notice at the end.
  Cursor before = cursor_;
  // Each move starts again from the arrow. Parents hear the move first, so a shape set by a deeper
  // view replaces theirs, and `moving_` keeps setCursor from telling the peer about the steps
  // between.
  cursor_ = Cursor::arrow;
  moving_ = true;
  for (auto& v : inside) {
    if (!(v->pointerTracking() & trackMoved) || v->window() != this) continue;
    Event e = event;
    e.type = EventType::mouseMoved;
    e.location = v->convertFromWindow(p);
    v->mouseMoved(e);
  }
  // Runs after the mouseMoved handlers, so a shape found through cursorAt overrides what they set.
  updateCursor(hitTest(p), p);
  moving_ = false;
  // The peer hears once, and not at all if the shape ends up as it began.
  if (cursor_ != before && peer_) peer_->cursorDidChange(cursor_);
}

void Window::deliverExited(Event& event) {
  pointer_.reset();
  std::vector<std::weak_ptr<View>> was = std::move(pointer_inside_);
  pointer_inside_.clear();
  // Walked backwards, so children hear the exit before their parents.
  for (auto it = was.rbegin(); it != was.rend(); ++it) {
    auto v = it->lock();
    if (!v || v->window() != this || !(v->pointerTracking() & trackEnteredAndExited)) continue;
    Event e = event;
    e.location = v->convertFromWindow(event.windowLocation);
    v->mouseExited(e);
  }
}

// The nearest view with an answer wins; without any answer the shape stays as it is.
void Window::updateCursor(View* hit, Point p) {
  for (View* v = hit; v; v = v->superview()) {
    if (auto c = v->cursorAt(v->convertFromWindow(p))) {
      cursor_ = *c;
      return;
    }
  }
}

void Window::click(Point p, int clickCount, Modifiers modifiers) {
  sendEvent(Event::mouse(EventType::mouseDown, p, clickCount, modifiers));
  sendEvent(Event::mouse(EventType::mouseUp, p, clickCount, modifiers));
}

void Window::drag(Point from, Point to, int steps, Modifiers modifiers) {
  sendEvent(Event::mouse(EventType::mouseDown, from, 1, modifiers));
  // At least one step, which also keeps the division valid. Four steps from 0 to 100 give drags at
  // 25, 50, 75 and 100.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps;
    Point p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    sendEvent(Event::mouse(EventType::mouseDragged, p, 1, modifiers));
  }
  sendEvent(Event::mouse(EventType::mouseUp, to, 1, modifiers));
}

void Window::moveMouse(Point p) { sendEvent(Event::mouse(EventType::mouseMoved, p, 0)); }

bool Window::pressKey(KeyCode key, Modifiers modifiers) {
  return sendEvent(Event::keyDown(key, modifiers));
}

bool Window::typeCharacters(std::u16string characters, Modifiers modifiers) {
  return sendEvent(Event::keyDown(std::move(characters), modifiers));
}

View* Window::firstResponder() const {
  auto v = first_responder_.lock();
  // A responder that has moved to another window counts as none.
  return v && v->window() == this ? v.get() : nullptr;
}

bool Window::makeFirstResponder(View* view) {
  if (!view) {
    first_responder_.reset();
    return true;
  }
  if (view->window() != this || !view->acceptsFirstResponder()) return false;
  first_responder_ = view->weak_from_this();
  return true;
}

View* Window::hitTest(Point p) const {
  if (!content_ || content_->isHidden() || !content_->frame().contains(p)) return nullptr;
  View* found = content_.get();
  // Descend: the last (topmost) subview containing the point wins.
  for (;;) {
    Point local = found->convertFromWindow(p);
    View* next = nullptr;
    const auto& subs = found->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      // The point must also lie in the parent's bounds, so a part of a subview sticking out of its
      // parent cannot be hit.
      if (!(*it)->isHidden() && (*it)->frame().contains(local) &&
          found->bounds().contains(local)) {
        next = it->get();
        break;
      }
    }
    if (!next) return found;
    found = next;
  }
}

void Window::setCursor(Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (peer_ && !moving_) peer_->cursorDidChange(cursor);
}

std::optional<Point> Window::pointerLocation() const {
  // The peer's position is preferred; the one from the last mouse event is the fallback.
  if (peer_)
    if (auto p = peer_->pointerLocation()) return p;
  return pointer_;
}

void Window::viewWillLeave(View* view) {
  // Called before the view's window pointer changes. The descendant test covers the whole
  // departing subtree, the view itself included.
  if (auto first = first_responder_.lock(); first && first->isDescendant(view)) first_responder_.reset();
  if (auto target = mouse_target_.lock(); target && target->isDescendant(view)) {
    mouse_target_.reset();
    stopAutoscroll();
  }
}

void Window::scrollDidChange(ScrollView& scrollView) {
  if (peer_) peer_->scrollDidChange(scrollView);
}

void Window::accessibilityDidChange(View& view) {
  if (peer_) peer_->accessibilityDidChange(view);
}

// Autoscroll: while the button is held outside the viewport, the last drag
// is sent again on a timer so the view keeps scrolling and extending.
void Window::startAutoscroll(View*) {
  // One task at a time, and none once the button is up.
  if (autoscroll_task_ || !button_down_) return;
  autoscroll_task_ = dispatch::MainQueue::shared().postAfter(kAutoscrollInterval, [this] {
    // Cleared before the tick: the drag sent there may call startAutoscroll, which would return
    // early if a task still seemed pending, and scrolling would stop after one step.
    autoscroll_task_.reset();
    autoscrollTick();
  });
}

void Window::autoscrollTick() {
  if (!button_down_ || mouse_target_.expired()) return;
  sendEvent(last_drag_);  // the view's autoscroll call re-arms the timer
}

void Window::stopAutoscroll() {
  if (autoscroll_task_) dispatch::MainQueue::shared().cancel(*autoscroll_task_);
  autoscroll_task_.reset();
}

// Drawing -------------------------------------------------------------------

void Window::setNeedsDisplay(const Rect& windowRect) {
  Rect r = windowRect.intersection({0, 0, size_.width, size_.height});
  if (r.isEmpty()) return;
  // One bounding rectangle stands for all dirty areas, so two small marks in opposite corners
  // cover nearly the whole window. The peer gets just the new part.
  dirty_ = dirty_.isEmpty() ? r : dirty_.unionWith(r);
  if (peer_) peer_->setNeedsDisplay(r);
}

void Window::setBackgroundColor(graphics::Color color) {
  background_ = color;
  setNeedsDisplay({0, 0, size_.width, size_.height});
}

void Window::display(graphics::Context& context, const Rect& windowRect) {
  layoutIfNeeded();
  Rect area = windowRect.intersection({0, 0, size_.width, size_.height});
  if (!area.isEmpty()) {
    context.save();
    context.clip(area);
    context.setFillColor(background_);
    context.fillRect(area);
    if (content_) drawView(*content_, context, area);
    context.restore();
  }
  dirty_ = {};
}

void Window::drawView(View& root, graphics::Context& context, const Rect& windowRect) {
  // Depth first, parents under children, without recursion.
  std::vector<View*> stack{&root};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    // Skips the whole subtree, since the children are never pushed.
    if (v->isHidden()) continue;
    Rect visible = v->visibleRect();
    Rect inWindow = v->convertToWindow(visible).intersection(windowRect);
    if (!inWindow.isEmpty()) {
      const Point origin = v->convertToWindow(Point{0, 0});
      // Turns the window area into the view's coordinates: a document scrolled by 100 at the
      // window's top has its origin at -100, so window rows 0 to 50 become 100 to 150.
      Rect dirty = inWindow.offsetBy(-origin.x, -origin.y);
      context.save();
      context.translate(origin.x, origin.y);
      context.clip(dirty);
      v->draw(context, dirty);
      context.restore();
      v->needs_display_ = false;
    }
    // Pushed in reverse so that earlier siblings are drawn first and later ones land on top.
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(it->get());
  }
}

graphics::Image Window::renderImage(double scale) {
  // Zero, negative, NaN and infinite scales all fall back to 1.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  // Rounded up so a fractional edge keeps its pixel: 100.5 wide at scale 2 gives 201, and an empty
  // window still gives one pixel.
  int w = std::max(1, int(std::ceil(size_.width * scale)));
  int h = std::max(1, int(std::ceil(size_.height * scale)));
  auto bitmap = graphics::BitmapContext::create(w, h, /*flipped=*/true);
  if (!bitmap) return {};
  bitmap->scale(scale, scale);
  display(*bitmap, {0, 0, size_.width, size_.height});
  return bitmap->makeImage();
}

}  // namespace lumard::ui
