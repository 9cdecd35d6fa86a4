/*
 * Feeds synthetic events into a Window and checks which views receive them, in which coordinates
 * and in what order. Recorder logs the names of calls and keeps copies of the events, and its
 * handles flag decides whether a mouse down or key stops there or goes on to the superview.
 * RecordingPeer stands in for the system side and collects notices the window sends out. Other
 * small views set cursors, build a context menu or autoscroll during a drag. The autoscroll test
 * also runs the shared main queue, because the repeated drags come from a timer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace lumard::ui;
using namespace std::chrono_literals;

namespace {

// Records what reaches it; handles mouse and keys when told to.
class Recorder : public View {
 public:
  explicit Recorder(Rect frame, bool handles = true) : View(frame), handles(handles) {}
  bool mouseDown(const Event& e) override { return note("down", e); }
  bool mouseDragged(const Event& e) override { return note("drag", e); }
  bool mouseUp(const Event& e) override { return note("up", e); }
  void mouseMoved(const Event& e) override { note("moved", e); }
  void mouseEntered(const Event& e) override { note("entered", e); }
  void mouseExited(const Event& e) override { note("exited", e); }
  bool keyDown(const Event& e) override {
    log.push_back("key");
    keys.push_back(e);
    return handles;
  }
  bool acceptsFirstResponder() const override { return true; }

  // The returned flag is what the window sees from the mouse down, drag and up handlers; the
  // tracking callbacks return void and drop it.
  bool note(const char* what, const Event& e) {
    log.push_back(what);
    events.push_back(e);
    return handles;
  }
  bool handles;
  std::vector<std::string> log;
  std::vector<Event> events;
  std::vector<Event> keys;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(Events, MouseDownDragAndUpGoToTheViewThatTookTheDown) {
  Window window({300, 300});
  auto root = std::make_shared<Recorder>(Rect{}, false);
  window.setContentView(root);
  auto target = std::make_shared<Recorder>(Rect{100, 100, 50, 50});
  root->addSubview(target);

  window.sendEvent(Event::mouse(EventType::mouseDown, {110, 120}, 2, {.shift = true}));
  // Locations stay relative to the target even outside it: {10, 10} less the target's origin {100,
  // 100} gives {-90, -90}.
  window.sendEvent(Event::mouse(EventType::mouseDragged, {10, 10}));  // outside: still the target
  window.sendEvent(Event::mouse(EventType::mouseUp, {200, 200}, 2));
  EXPECT_EQ(target->log, (Log{"down", "drag", "up"}));
  EXPECT_TRUE(root->log.empty());
  EXPECT_EQ(target->events[0].location, (Point{10, 20}));
  EXPECT_EQ(target->events[0].clickCount, 2);
  EXPECT_TRUE(target->events[0].modifiers.shift);
  EXPECT_EQ(target->events[1].location, (Point{-90, -90}));
  EXPECT_EQ(target->events[2].windowLocation, (Point{200, 200}));
}

TEST(Events, UnhandledMouseDownsGoUpTheSuperviews) {
  Window window({300, 300});
  auto root = std::make_shared<Recorder>(Rect{});
  window.setContentView(root);
  auto passive = std::make_shared<Recorder>(Rect{0, 0, 100, 100}, false);
  root->addSubview(passive);
  window.click({5, 5});
  EXPECT_EQ(passive->log, (Log{"down"}));
  // The up goes to the root alone, because it took the down that the passive view had declined.
  EXPECT_EQ(root->log, (Log{"down", "up"}));
  EXPECT_EQ(root->events[0].location, (Point{5, 5}));
}

TEST(Events, KeysGoToTheFirstResponderThenUp) {
  Window window({300, 300});
  auto root = std::make_shared<Recorder>(Rect{});
  window.setContentView(root);
  auto leaf = std::make_shared<Recorder>(Rect{0, 0, 10, 10}, false);
  root->addSubview(leaf);
  EXPECT_TRUE(leaf->becomeFirstResponder());
  EXPECT_TRUE(leaf->isFirstResponder());
  EXPECT_TRUE(window.pressKey(KeyCode::escape));
  EXPECT_EQ(leaf->log, (Log{"key"}));
  EXPECT_EQ(root->log, (Log{"key"}));  // the leaf passed it on
  EXPECT_TRUE(window.typeCharacters(u" ", {.shift = true}));
  EXPECT_EQ(leaf->keys.back().key, KeyCode::space);
  EXPECT_EQ(leaf->keys.back().characters, u" ");
  EXPECT_TRUE(leaf->keys.back().modifiers.shift);
  // Taking the first responder out of the tree has to clear it, or later keys would go to a view
  // that is no longer in the window.
  leaf->removeFromSuperview();
  EXPECT_EQ(window.firstResponder(), nullptr);

  auto plain = std::make_shared<View>(Rect{0, 0, 5, 5});
  root->addSubview(plain);
  EXPECT_FALSE(window.makeFirstResponder(plain.get()));  // does not accept it
}

TEST(Events, StandardKeyBindings) {
  struct Case {
    Event event;
    std::optional<Command> command;
  };
  const Modifiers ctrl{.control = true};
  // Home and End scroll on their own but move to the document's ends with control. Letters need
  // control, and an upper-case C typed with shift still means copy. Input without a binding, such
  // as a mouse event, gives nullopt.
  const Case cases[] = {
      {Event::keyDown(KeyCode::escape), Command::cancelOperation},
      {Event::keyDown(KeyCode::pageDown), Command::scrollPageDown},
      {Event::keyDown(KeyCode::pageUp), Command::scrollPageUp},
      {Event::keyDown(KeyCode::down), Command::moveDown},
      {Event::keyDown(KeyCode::up), Command::moveUp},
      {Event::keyDown(KeyCode::home), Command::scrollToBeginningOfDocument},
      {Event::keyDown(KeyCode::end), Command::scrollToEndOfDocument},
      {Event::keyDown(KeyCode::home, ctrl), Command::moveToBeginningOfDocument},
      {Event::keyDown(KeyCode::end, ctrl), Command::moveToEndOfDocument},
      {Event::keyDown(u"c", ctrl), Command::copy},
      {Event::keyDown(u"C", {.shift = true, .control = true}), Command::copy},
      {Event::keyDown(u"a", ctrl), Command::selectAll},
      {Event::keyDown(u"c"), std::nullopt},
      {Event::keyDown(u" "), std::nullopt},  // space is the view's own
      {Event::keyDown(KeyCode::tab), std::nullopt},
      {Event::mouse(EventType::mouseDown, {0, 0}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interpretKey(c.event), c.command)
        << "key " << int(c.event.key) << " characters " << c.event.characters.size();
  }
}

TEST(Events, TrackingViewsHearEntriesMovesAndExitsOverTheirVisiblePart) {
  Window window({300, 300});
  auto root = std::make_shared<View>();
  window.setContentView(root);
  auto page = std::make_shared<Recorder>(Rect{0, 0, 200, 200});
  page->setPointerTracking(trackMoved | trackEnteredAndExited);
  root->addSubview(page);
  // Sits inside the page at x 150 to 170 and y 10 to 30, and asks for no moves. A pointer at {155,
  // 15} is therefore an entry for the button and a plain move for the page, which has not been
  // left.
  auto button = std::make_shared<Recorder>(Rect{150, 10, 20, 20});
  button->setPointerTracking(trackEnteredAndExited);
  page->addSubview(button);

  window.moveMouse({50, 50});
  window.moveMouse({155, 15});  // onto the button: the page still hears moves
  window.moveMouse({250, 250});
  EXPECT_EQ(page->log, (Log{"entered", "moved", "moved", "exited"}));
  EXPECT_EQ(button->log, (Log{"entered", "exited"}));
  EXPECT_EQ(page->events[2].location, (Point{155, 15}));

  page->log.clear();
  window.moveMouse({50, 50});
  window.sendEvent(Event::mouse(EventType::mouseExited, {-1, -1}));  // left the window
  EXPECT_EQ(page->log, (Log{"entered", "moved", "exited"}));
}

namespace {
class ShapeSetter : public View {
 public:
  using View::View;
  void mouseMoved(const Event& e) override { setCursor(e.location.x < 50 ? Cursor::iBeam : Cursor::arrow); }
};

class RecordingPeer : public WindowPeer {
 public:
  void setNeedsDisplay(const Rect&) override {}
  void cursorDidChange(Cursor c) override { cursors.push_back(c); }
  void scrollDidChange(ScrollView&) override { ++scrolls; }
  void accessibilityDidChange(View&) override { ++accessibility; }
  void showMenu(std::shared_ptr<Menu> m, Point) override { menus.push_back(m); }
  std::optional<Point> pointerLocation() const override { return std::nullopt; }
  std::vector<Cursor> cursors;
  std::vector<std::shared_ptr<Menu>> menus;
  int scrolls = 0;
  int accessibility = 0;
};
}  // namespace

TEST(Events, CursorFollowsTheViewsAndCursorRectsWin) {
  Window window({300, 300});
  RecordingPeer peer;
  window.setPeer(&peer);
  auto page = std::make_shared<ShapeSetter>(Rect{0, 0, 300, 300});
  page->setPointerTracking(trackMoved);
  // Covers y 200 to 300. At {10, 250} the page's own mouseMoved asks for the I-beam, since 10 is
  // below 50, but the rect's pointing hand wins.
  page->addCursorRect({0, 200, 300, 100}, Cursor::pointingHand);
  window.setContentView(page);
  window.moveMouse({10, 10});
  EXPECT_EQ(window.cursor(), Cursor::iBeam);
  // Still below 50, so the I-beam is set again and must not produce a second notice.
  window.moveMouse({20, 10});
  window.moveMouse({100, 10});
  EXPECT_EQ(window.cursor(), Cursor::arrow);
  window.moveMouse({10, 250});
  EXPECT_EQ(window.cursor(), Cursor::pointingHand);
  // One notice per actual change.
  EXPECT_EQ(peer.cursors, (std::vector<Cursor>{Cursor::iBeam, Cursor::arrow, Cursor::pointingHand}));
  EXPECT_EQ(page->pointerLocation(), (Point{10, 250}));
}

namespace {
class MenuView : public View {
 public:
  using View::View;
  std::shared_ptr<Menu> menuForEvent(const Event& e) override {
    clickedAt = e.location;
    auto menu = std::make_shared<Menu>();
    // Reads hasSelection each time an item is checked, so a menu that already exists follows later
    // changes. It captures the view by pointer, so the view must outlive the menu.
    auto validate = [this](const MenuItem& item) { return item.action == "copy" ? hasSelection : true; };
    menu->add({"Copy", "copy", [this] { ++copies; }, validate, {}});
    menu->add({"Select All", "selectAll", [this] { hasSelection = true; }, validate, {}});
    return menu;
  }
  bool hasSelection = false;
  int copies = 0;
  Point clickedAt;
};
}  // namespace

TEST(Events, RightClickAsksForAContextMenuAndItemsValidate) {
  Window window({300, 300});
  RecordingPeer peer;
  window.setPeer(&peer);
  auto root = std::make_shared<MenuView>();
  window.setContentView(root);
  auto child = std::make_shared<View>(Rect{10, 10, 50, 50});  // no menu: asks the superview
  root->addSubview(child);
  // Lands on the child, whose own coordinates would be {10, 20}. The root is asked next and gets
  // the point in its own space, {20, 30}.
  EXPECT_TRUE(window.sendEvent(Event::mouse(EventType::rightMouseDown, {20, 30})));
  ASSERT_TRUE(window.contextMenu());
  ASSERT_EQ(peer.menus.size(), 1u);
  EXPECT_EQ(root->clickedAt, (Point{20, 30}));
  const Menu& menu = *window.contextMenu();
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu.item(0).title, "Copy");
  EXPECT_FALSE(menu.item(0).isEnabled());
  EXPECT_TRUE(menu.item(1).isEnabled());
  EXPECT_FALSE(menu.performItem(0));  // disabled: not performed
  EXPECT_EQ(root->copies, 0);
  EXPECT_TRUE(menu.performItem(1));
  EXPECT_TRUE(menu.itemWithAction("copy")->isEnabled());  // validated afresh
  EXPECT_TRUE(menu.performItem(0));
  EXPECT_EQ(root->copies, 1);
  EXPECT_FALSE(menu.performItem(7));
  EXPECT_EQ(menu.itemWithAction("paste"), nullptr);
}

namespace {
// Extends a "selection" while dragging and autoscrolls, as a text view does.
class Dragger : public View {
 public:
  using View::View;
  bool mouseDown(const Event& e) override {
    lastY = e.location.y;
    return true;
  }
  // Autoscroll comes first because it moves the document under a still pointer. The event's
  // location was worked out before the scroll, so the window position is converted again: at
  // window y 130 with a new offset of 30, lastY becomes 160, not 130.
  bool mouseDragged(const Event& e) override {
    autoscroll(e);
    lastY = convertFromWindow(e.windowLocation).y;  // after the scroll
    ++drags;
    return true;
  }
  bool mouseUp(const Event&) override { return true; }
  double lastY = 0;
  int drags = 0;
};
}  // namespace

TEST(Events, DraggingBelowTheViewportAutoscrollsUntilReleased) {
  auto& queue = lumard::dispatch::MainQueue::shared();
  // The main queue is shared by the process, so work left by earlier tests is run off before
  // timers are watched.
  queue.runUntilIdle();
  Window window({200, 100});
  auto scroll = std::make_shared<ScrollView>();
  window.setContentView(scroll);
  auto doc = std::make_shared<Dragger>(Rect{0, 0, 200, 2000});
  scroll->setDocumentView(doc);

  window.sendEvent(Event::mouse(EventType::mouseDown, {50, 50}));
  window.sendEvent(Event::mouse(EventType::mouseDragged, {50, 130}));  // 30 below the viewport
  EXPECT_EQ(scroll->scrollOffset().y, 30);
  EXPECT_EQ(doc->lastY, 160);
  // The held drag repeats on a timer and keeps scrolling and extending.
  queue.runUntil([&] { return doc->drags >= 4; }, 2s);
  // By now at least four drags have run, the first sent by hand and the rest by the timer. At 30
  // points each that gives 4 * 30 = 120; more may have run, so the offset is checked as a minimum
  // and lastY against whatever offset was reached.
  EXPECT_GE(scroll->scrollOffset().y, 120);
  EXPECT_EQ(doc->lastY, scroll->scrollOffset().y + 130);
  window.sendEvent(Event::mouse(EventType::mouseUp, {50, 130}));
  const double stopped = scroll->scrollOffset().y;
  // Gives a timer left running time to fire, so an unchanged offset shows that the release stopped
  // it.
  queue.runFor(150ms);
  EXPECT_EQ(scroll->scrollOffset().y, stopped);

  // Back inside the viewport: no scrolling, no timer.
  window.sendEvent(Event::mouse(EventType::mouseDown, {50, 50}));
  window.sendEvent(Event::mouse(EventType::mouseDragged, {50, 60}));
  // Taken after the drag sent by hand, so a further count could come from the timer alone.
  int drags = doc->drags;
  queue.runFor(120ms);
  EXPECT_EQ(doc->drags, drags);
  EXPECT_EQ(scroll->scrollOffset().y, stopped);
  window.sendEvent(Event::mouse(EventType::mouseUp, {50, 60}));
}

TEST(Events, PeerHearsScrollingAndAccessibilityChanges) {
  Window window({200, 100});
  RecordingPeer peer;
  window.setPeer(&peer);
  auto scroll = std::make_shared<ScrollView>();
  window.setContentView(scroll);
  auto doc = std::make_shared<View>(Rect{0, 0, 200, 2000});
  scroll->setDocumentView(doc);
  // Setting up the document may already have sent notices, so the count is taken relative to this
  // point: one for the scroll and one for the document's new height.
  int before = peer.scrolls;
  scroll->scrollTo({0, 100});
  doc->setFrameSize({200, 3000});
  EXPECT_EQ(peer.scrolls, before + 2);
  doc->setAccessibilityLabel("Document");
  EXPECT_EQ(peer.accessibility, 1);
  // Locals are destroyed in reverse order, so the peer goes before the window; detaching it first
  // leaves the window no pointer to it.
  window.setPeer(nullptr);
}
