// A rectangular piece of a window that draws itself, takes events and
// answers accessibility queries. Views are flipped (y grows downwards), owned
// by their superview through shared pointers (so work can hold them weakly),
// and used on the main thread, except draw, which a view may allow on any
// thread as long as it reads only its own thread-safe state.
//
// Coordinates: a view's frame is in its superview's coordinates; its bounds
// have the frame's size and an origin that is the view's own coordinate at
// its top-left corner (a scroll view moves its bounds origin to scroll).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"

namespace lumard::ui {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

class ScrollView;
class ViewController;
class Window;

enum class AccessibilityRole { none, group, textArea, button, image };

// How a view follows its superview's size changes.
enum Autoresizing : unsigned {
  autoresizeNone = 0,
  autoresizeWidth = 1u << 1,  // the width grows and shrinks with the superview's
  autoresizeHeight = 1u << 4,
};

// Which pointer notices a view wants while the pointer is over its visible
// part (whether or not subviews cover it).
enum PointerTracking : unsigned {
  trackNone = 0,
  trackEnteredAndExited = 1u << 0,
  trackMoved = 1u << 1,
};

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(Rect frame);
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  virtual ~View();

  // Geometry.
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  void setFrameSize(Size size) { setFrame({frame_.origin, size}); }
  void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
  Rect bounds() const { return {bounds_origin_, frame_.size}; }
  void setBoundsOrigin(Point origin);
  unsigned autoresizing() const { return autoresizing_; }
  void setAutoresizing(unsigned mask) { autoresizing_ = mask; }
  // The part of the bounds not clipped away by an ancestor (a scroll view's
  // viewport, the window); empty when hidden.
  Rect visibleRect() const;

  // Hierarchy.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void removeFromSuperview();
  Window* window() const { return window_; }
  // The nearest ancestor scroll view, or null.
  ScrollView* enclosingScrollView() const;
  bool isDescendant(const View* ancestor) const;
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  // The controller whose view this is, or null.
  ViewController* viewController() const { return controller_; }

  Point convertFromWindow(Point p) const;
  Point convertToWindow(Point p) const;
  Rect convertToWindow(const Rect& r) const;
  Point convertFromView(Point p, const View* other) const;

  // Display. Marks (part of) the bounds for drawing; the window draws marked
  // areas on its next display.
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& rect);
  bool needsDisplay() const { return needs_display_; }
  // In bounds coordinates, clipped to the bounds and to `dirty`.
  virtual void draw(graphics::Context& context, const Rect& dirty);

  // Layout: a size change marks the view; a layout pass runs `layout` on
  // marked views, then tells their controller (viewDidLayout).
  void setNeedsLayout() { needs_layout_ = true; }
  bool needsLayout() const { return needs_layout_; }
  void layoutSubtreeIfNeeded();
  virtual void layout() {}

  // Events: answer true when handled; unhandled events go to the superview.
  // Dragged and up go to the view that handled the mouse down.
  virtual bool mouseDown(const Event&) { return false; }
  virtual bool mouseDragged(const Event&) { return false; }
  virtual bool mouseUp(const Event&) { return false; }
  virtual bool rightMouseDown(const Event&) { return false; }
  virtual void mouseMoved(const Event&) {}
  virtual void mouseEntered(const Event&) {}
  virtual void mouseExited(const Event&) {}
  virtual bool keyDown(const Event&) { return false; }
  virtual bool scrollWheel(const Event&) { return false; }
  // The context menu for a right click, or null to ask the superview.
  virtual std::shared_ptr<Menu> menuForEvent(const Event&) { return nullptr; }
  virtual bool acceptsFirstResponder() const { return false; }
  // Whether a click in an inactive window also acts (toolkits that know).
  virtual bool acceptsFirstMouse() const { return false; }
  bool becomeFirstResponder();
  bool isFirstResponder() const;
  unsigned pointerTracking() const { return tracking_; }
  void setPointerTracking(unsigned options) { tracking_ = options; }
  // While dragging: when the event lies outside the enclosing scroll view's
  // viewport, scrolls towards it and keeps doing so on a timer (the window
  // repeats the drag) until the pointer is back inside or released. True
  // when it scrolled. The event's `location` predates the scroll: convert
  // its `windowLocation` afresh afterwards.
  bool autoscroll(const Event& event);

  // Pointer shape: cursor rects win over the shape set with setCursor.
  void addCursorRect(const Rect& rect, Cursor cursor);
  void clearCursorRects() { cursor_rects_.clear(); }
  virtual std::optional<Cursor> cursorAt(Point p) const;
  // Sets the window's pointer shape now (until the pointer moves on).
  void setCursor(Cursor cursor);
  // The current pointer position in this view's coordinates, when known.
  std::optional<Point> pointerLocation() const;

  Appearance effectiveAppearance() const;

  // Accessibility. The getters are virtual so views can compute their
  // answers; the setters store what the defaults return.
  virtual bool isAccessibilityElement() const { return accessibility_element_; }
  void setAccessibilityElement(bool element);
  virtual AccessibilityRole accessibilityRole() const { return role_; }
  void setAccessibilityRole(AccessibilityRole role);
  virtual std::string accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label);
  virtual std::string accessibilityDescription() const { return description_; }
  void setAccessibilityDescription(std::string description);
  virtual std::u16string accessibilityValue() const { return value_; }
  void setAccessibilityValue(std::u16string value);
  virtual std::u16string accessibilitySelectedText() const { return {}; }
  virtual size_t accessibilityNumberOfCharacters() const { return accessibilityValue().size(); }
  virtual bool accessibilityPerformPress() { return false; }
  std::string toolTip() const { return tool_tip_; }
  void setToolTip(std::string tip) { tool_tip_ = std::move(tip); }
  // Tells the window that an accessibility answer changed.
  void accessibilityDidChange();

 protected:
  // Called after a subview's frame changed (scroll views re-clamp).
  virtual void subviewFrameDidChange(View&) {}
  virtual void frameDidChange(Size oldSize);

 private:
  friend class Window;
  friend class ViewController;
  void setWindow(Window* window);
  void resizeSubviews(Size oldSize);
  // The point's view chain from the window down, for coordinate mapping.
  std::vector<const View*> ancestry() const;
  void markForLayoutPass();

  Rect frame_;
  Point bounds_origin_;
  unsigned autoresizing_ = autoresizeNone;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  bool hidden_ = false;
  bool needs_display_ = false;
  bool needs_layout_ = false;
  unsigned tracking_ = trackNone;
  std::vector<std::pair<Rect, Cursor>> cursor_rects_;

  bool accessibility_element_ = false;
  AccessibilityRole role_ = AccessibilityRole::none;
  std::string label_;
  std::string description_;
  std::u16string value_;
  std::string tool_tip_;
};

}  // namespace lumard::ui
