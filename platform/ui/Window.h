// The root of a view tree: holds the content view (and its controller),
// routes events to views, tracks the pointer, keeps the first responder,
// collects areas to redraw and draws the tree into a context.
//
// Without a toolkit the window is headless: tests and snapshots send it
// events and render it into images. A toolkit backend attaches a peer that
// shows the window on screen and hears about redraws, cursor changes,
// scrolling and menus. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace lumard::ui {

class ScrollView;
class ViewController;

// What a toolkit backend hears from a window it shows.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void setNeedsDisplay(const Rect& windowRect) = 0;
  virtual void cursorDidChange(Cursor cursor) = 0;
  // A scroll view's offset, document size or viewport changed.
  virtual void scrollDidChange(ScrollView& scrollView) = 0;
  virtual void accessibilityDidChange(View& view) = 0;
  // Shows a context menu at a point in the window.
  virtual void showMenu(std::shared_ptr<Menu> menu, Point windowLocation) = 0;
  // The pointer's position in the window, when the toolkit knows it.
  virtual std::optional<Point> pointerLocation() const = 0;
};

class Window {
 public:
  explicit Window(Size size = {800, 1000});
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  Size size() const { return size_; }
  // Resizes the content view to fill the window and runs a layout pass.
  void setSize(Size size);
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

  // The content view fills the window.
  void setContentView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& contentView() const { return content_; }
  // Makes the controller's view the content view and keeps the controller.
  void setContentViewController(std::shared_ptr<ViewController> controller);
  const std::shared_ptr<ViewController>& contentViewController() const { return controller_; }
  // Puts the window on screen (for the headless one: marks it shown) and
  // tells the controller its view appeared.
  void show();
  bool isVisible() const { return visible_; }

  Appearance appearance() const { return appearance_; }
  // Every view's effective appearance follows; the whole window redraws.
  void setAppearance(Appearance appearance);

  // Runs a layout pass over views marked as needing one.
  void layoutIfNeeded();

  // Events, in window coordinates. Mouse downs go to the view under the
  // point (and up its superviews until one handles them); drags and the up
  // to the view that took the down; keys to the first responder and up;
  // moves to views that track the pointer. True when a view handled it.
  bool sendEvent(Event event);
  // Headless shorthands.
  void click(Point p, int clickCount = 1, Modifiers modifiers = {});
  void drag(Point from, Point to, int steps = 1, Modifiers modifiers = {});
  void moveMouse(Point p);
  bool pressKey(KeyCode key, Modifiers modifiers = {});
  bool typeCharacters(std::u16string characters, Modifiers modifiers = {});

  View* firstResponder() const;
  // False when the view does not accept it (or is not in this window).
  bool makeFirstResponder(View* view);
  // The deepest visible view at a window point, or null.
  View* hitTest(Point p) const;

  Cursor cursor() const { return cursor_; }
  void setCursor(Cursor cursor);
  // The last known pointer position (the backend's, else the last event's).
  std::optional<Point> pointerLocation() const;
  // The menu of the last right click (also handed to the peer).
  const std::shared_ptr<Menu>& contextMenu() const { return context_menu_; }

  // Drawing. Dirty areas collect in window coordinates until displayed.
  void setNeedsDisplay(const Rect& windowRect);
  Rect dirtyRect() const { return dirty_; }
  // Draws every visible view meeting `windowRect` into `context` (whose user
  // space is the window's, y down), then clears the dirty area.
  void display(graphics::Context& context, const Rect& windowRect);
  // The whole window drawn into a new bitmap at `scale` pixels per point.
  graphics::Image renderImage(double scale = 1);
  // Filled behind all views.
  void setBackgroundColor(graphics::Color color);
  graphics::Color backgroundColor() const { return background_; }

  // The toolkit side; null when headless. Not owned.
  void setPeer(WindowPeer* peer) { peer_ = peer; }
  WindowPeer* peer() const { return peer_; }

  // Notices from views (used by View and ScrollView).
  void viewWillLeave(View* view);
  void scrollDidChange(ScrollView& scrollView);
  void accessibilityDidChange(View& view);
  void startAutoscroll(View* view);

 private:
  void deliverMouseDown(Event& event);
  void deliverDragOrUp(Event& event);
  void deliverMoved(Event& event);
  void deliverExited(Event& event);
  bool deliverUp(View* view, Event& event, bool (View::*handler)(const Event&));
  void updateCursor(View* hit, Point p);
  void autoscrollTick();
  void stopAutoscroll();
  void drawView(View& view, graphics::Context& context, const Rect& windowRect);

  Size size_;
  std::string title_;
  std::shared_ptr<View> content_;
  std::shared_ptr<ViewController> controller_;
  bool visible_ = false;
  Appearance appearance_ = Appearance::light;
  graphics::Color background_ = graphics::Color::white(1);
  std::weak_ptr<View> first_responder_;
  std::weak_ptr<View> mouse_target_;  // took the mouse down
  std::vector<std::weak_ptr<View>> pointer_inside_;
  std::shared_ptr<Menu> context_menu_;
  Cursor cursor_ = Cursor::arrow;
  bool moving_ = false;
  std::optional<Point> pointer_;
  bool button_down_ = false;
  Event last_drag_;
  std::optional<dispatch::MainQueue::TaskId> autoscroll_task_;
  Rect dirty_;
  WindowPeer* peer_ = nullptr;
};

}  // namespace lumard::ui
