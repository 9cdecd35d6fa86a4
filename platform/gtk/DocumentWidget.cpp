/*
 * Shows a view-layer window inside a GTK widget and passes traffic both ways. The GObject
 * functions forward allocation, drawing, properties and input to a Peer, which turns them into
 * calls and events on the window; the window answers through the same Peer, its WindowPeer. The
 * Peer is attached after the GObject is built, so the forwarding functions accept a null one. The
 * scroll position lives both in the scroll view and in the vertical adjustment, and syncing_ keeps
 * one update from echoing into the other. Child widgets are unparented in dispose, and the Peer is
 * deleted in finalize.
 */
#include "platform/gtk/DocumentWidget.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/Signposter.h"
#include "platform/ui/ScrollView.h"

namespace lumard::gtk {

namespace {

using ui::Event;
using ui::EventType;
using ui::KeyCode;
using ui::Point;

// Declared early because the C struct below, which has to sit outside the namespace, keeps a
// pointer to it.
class Peer;

}  // namespace
}  // namespace lumard::gtk

// GObject boilerplate (C style) ---------------------------------------------

struct LumardDocumentWidget {
  GtkWidget parent;
  // Owned by the widget: null from init until documentWidgetNew sets it, then deleted in finalize.
  lumard::gtk::Peer* peer;
};

struct LumardDocumentWidgetClass {
  GtkWidgetClass parent_class;
};

enum { PROP_0, PROP_HADJUSTMENT, PROP_VADJUSTMENT, PROP_HSCROLL_POLICY, PROP_VSCROLL_POLICY };

// As a GtkScrollable the widget gets the scrolled window's adjustments directly, without a
// viewport in between. The interface needs no init function here, since class_init overrides its
// four properties.
G_DEFINE_TYPE_WITH_CODE(LumardDocumentWidget, lumard_document_widget, GTK_TYPE_WIDGET,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

#define LUMARD_DOCUMENT_WIDGET(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), lumard_document_widget_get_type(), LumardDocumentWidget))

namespace lumard::gtk {
namespace {

ui::Modifiers modifiersOf(GdkModifierType state) {
  ui::Modifiers m;
  m.shift = state & GDK_SHIFT_MASK;
  m.control = state & GDK_CONTROL_MASK;
  m.alt = state & GDK_ALT_MASK;
  m.super = state & GDK_SUPER_MASK;
  return m;
}

// Named keys and their keypad twins come first. What is left counts as a character if it has a
// Unicode value: the A key gives character, while Shift alone gives none, which key() declines.
KeyCode keyCodeOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_space: case GDK_KEY_KP_Space: return KeyCode::space;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return KeyCode::pageUp;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return KeyCode::pageDown;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return KeyCode::up;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return KeyCode::down;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return KeyCode::left;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return KeyCode::right;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return KeyCode::home;
    case GDK_KEY_End: case GDK_KEY_KP_End: return KeyCode::end;
    case GDK_KEY_Escape: return KeyCode::escape;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return KeyCode::enter;
    // GTK reports Shift+Tab as ISO_Left_Tab; the shift itself still arrives in the modifiers.
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return KeyCode::tab;
    case GDK_KEY_BackSpace: return KeyCode::backspace;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return KeyCode::deleteForward;
    default: return gdk_keyval_to_unicode(keyval) ? KeyCode::character : KeyCode::none;
  }
}

// "<Control>c" for a key equivalent, shown beside the menu item.
std::string acceleratorOf(const ui::KeyEquivalent& key) {
  // Only a single ASCII key is spelled out. For anything else the result is empty and showMenu
  // leaves the accelerator off.
  if (key.key.size() != 1 || key.key[0] >= 0x80) return {};
  std::string out;
  if (key.modifiers.control) out += "<Control>";
  if (key.modifiers.shift) out += "<Shift>";
  if (key.modifiers.alt) out += "<Alt>";
  if (key.modifiers.super) out += "<Super>";
  out += char(key.key[0]);
  return out;
}

const char* cursorName(ui::Cursor cursor) {
  switch (cursor) {
    case ui::Cursor::iBeam: return "text";
    case ui::Cursor::pointingHand: return "pointer";
    case ui::Cursor::arrow: break;
  }
  return "default";
}

const log::Signposter& paintPosts() {
  static const log::Signposter posts("org.lumard.preview", "startup");
  return posts;
}

// Joins one widget to one window. It shares ownership of the window but holds the widget as a
// plain pointer, because the widget owns the Peer.
class Peer : public ui::WindowPeer {
 public:
  Peer(GtkWidget* widget, std::shared_ptr<ui::Window> window)
      : widget_(widget), window_(std::move(window)) {
    window_->setPeer(this);
  }
  ~Peer() override {
    if (paintedHandler_) g_signal_handler_disconnect(paintClock_, paintedHandler_);
    // The window may outlive the widget, so it must not keep a pointer to a deleted peer.
    window_->setPeer(nullptr);
    setAdjustment(hadj_, nullptr);
    setAdjustment(vadj_, nullptr);
  }

  const std::shared_ptr<ui::Window>& window() const { return window_; }
  GtkAdjustment* hadjustment() const { return hadj_; }
  GtkAdjustment* vadjustment() const { return vadj_; }

  ui::ScrollView* scrollView() const {
    return dynamic_cast<ui::ScrollView*>(window_->contentView().get());
  }

  void setAdjustment(GtkAdjustment*& slot, GtkAdjustment* adjustment) {
    if (slot == adjustment) return;
    if (slot) {
      // Handlers are found by their data pointer, so this must be the same `this` that
      // setVadjustment connects with.
      g_signal_handlers_disconnect_by_data(slot, this);
      g_object_unref(slot);
    }
    // Sinking takes over a new adjustment's floating reference, or adds a reference to one already
    // owned; either way the slot holds one, given back by the unref above.
    slot = adjustment ? GTK_ADJUSTMENT(g_object_ref_sink(adjustment)) : nullptr;
    configureAdjustments();
  }
  void setHadjustment(GtkAdjustment* a) { setAdjustment(hadj_, a); }
  // Only the vertical adjustment is listened to: the horizontal one gets a page as wide as its
  // whole range, so it has nowhere to move.
  void setVadjustment(GtkAdjustment* a) {
    setAdjustment(vadj_, a);
    if (vadj_)
      g_signal_connect(vadj_, "value-changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer self) {
                         static_cast<Peer*>(self)->adjustmentMoved(a);
                       }),
                       this);
  }

  // The scroll view's state into the adjustments.
  void configureAdjustments() {
    if (syncing_) return;
    // Configuring an adjustment can emit value-changed at once, which would come back through
    // adjustmentMoved as a scroll request. The same flag, set in adjustmentMoved, makes a
    // scrollDidChange during scrollTo leave the adjustments alone.
    syncing_ = true;
    const ui::Size size = window_->size();
    if (hadj_) gtk_adjustment_configure(hadj_, 0, 0, size.width, size.width * 0.1, size.width * 0.9, size.width);
    if (vadj_) {
      double upper = size.height, value = 0, page = size.height;
      if (auto* scroll = scrollView()) {
        value = scroll->scrollOffset().y;
        // An adjustment's value stops at upper minus page. With a page of 800 and a maxScrollY of
        // 1200, upper is 2000 and the value ends at 1200, the scroll view's own limit. Without a
        // scroll view upper equals page and nothing scrolls.
        upper = std::max(page, scroll->maxScrollY() + page);
      }
      // A page step keeps 48 of the old page in view, so 800 steps by 752; a page of 60 would step
      // by 12 and is raised to 40.
      gtk_adjustment_configure(vadj_, value, 0, upper, 40, std::max(page - 48, 40.0), page);
    }
    syncing_ = false;
  }

  void adjustmentMoved(GtkAdjustment* adjustment) {
    if (syncing_) return;
    if (auto* scroll = scrollView()) {
      syncing_ = true;
      scroll->scrollTo({0, gtk_adjustment_get_value(adjustment)});
      syncing_ = false;
    }
  }

  // The window's size comes first, since the adjustments are worked out from it. GTK expects a
  // widget with a popover child to present it during allocation. allocateButtons goes last because
  // it places the proxies by the rectangles syncButtons has just stored.
  void allocate(int width, int height) {
    window_->setSize({double(width), double(height)});
    configureAdjustments();
    if (popover_) gtk_popover_present(GTK_POPOVER(popover_));
    refreshAccessibility();
    syncButtons();
    allocateButtons();
  }

  // Buttons among the views are drawn and clicked through the view layer;
  // each also gets an undrawn, untargetable GtkButton at its place, so
  // assistive technology sees a button with its label that it can press.
  void syncButtons() {
    std::vector<ui::View*> buttons;
    std::vector<ui::View*> stack;
    if (window_->contentView()) stack.push_back(window_->contentView().get());
    while (!stack.empty()) {
      ui::View* v = stack.back();
      stack.pop_back();
      // Skips the whole subtree: children of a hidden view are never pushed.
      if (v->isHidden()) continue;
      if (v->isAccessibilityElement() && v->accessibilityRole() == ui::AccessibilityRole::button)
        buttons.push_back(v);
      for (const auto& child : v->subviews()) stack.push_back(child.get());
    }
    bool moved = false;
    // Proxies of views that went away or were hidden.
    for (auto it = proxies_.begin(); it != proxies_.end();) {
      auto view = it->view.lock();
      if (!view || std::find(buttons.begin(), buttons.end(), view.get()) == buttons.end()) {
        // The parent held the button's reference, so unparenting also releases the button and,
        // with its closure, the weak pointer made in newProxy.
        gtk_widget_unparent(it->widget);
        it = proxies_.erase(it);
        moved = true;
      } else {
        ++it;
      }
    }
    for (ui::View* v : buttons) {
      auto found = std::find_if(proxies_.begin(), proxies_.end(),
                                [&](const Proxy& p) { return p.view.lock().get() == v; });
      if (found == proxies_.end()) {
        // The zero rectangle and empty label make the comparisons below fill in the real values on
        // this same pass.
        proxies_.push_back({v->weak_from_this(), newProxy(v), {}, ""});
        found = proxies_.end() - 1;
        moved = true;
      }
      ui::Rect r = v->convertToWindow(v->visibleRect());
      // Rounded to whole pixels: an x of 10.6 and a width of 20.2 become 10 and 21. An empty
      // visible rectangle stays empty, and allocateButtons then hides the proxy.
      GdkRectangle rect{int(std::floor(r.minX())), int(std::floor(r.minY())), int(std::ceil(r.width())),
                        int(std::ceil(r.height()))};
      if (rect.x != found->rect.x || rect.y != found->rect.y || rect.width != found->rect.width ||
          rect.height != found->rect.height) {
        found->rect = rect;
        moved = true;
      }
      std::string label = v->accessibilityLabel();
      if (label != found->label) {
        found->label = label;
        gtk_accessible_update_property(GTK_ACCESSIBLE(found->widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       label.c_str(), -1);
      }
    }
    // Only on a change: this method runs in each drawn frame, and asking without need would keep
    // allocating. The widget's own size is unaffected, so no resize is queued.
    if (moved) gtk_widget_queue_allocate(widget_);
  }

  GtkWidget* newProxy(ui::View* view) {
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_can_target(button, FALSE);
    // Keyboard focus stays on the document widget, whose key controller feeds the window.
    gtk_widget_set_focusable(button, FALSE);
    gtk_widget_set_parent(button, widget_);
    // The closure owns this heap copy and deletes it when the signal connection goes. Being weak,
    // it does not keep the view alive, and a press after the view is gone does nothing.
    auto* weak = new std::weak_ptr<ui::View>(view->weak_from_this());
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                            if (auto v = static_cast<std::weak_ptr<ui::View>*>(data)->lock())
                              v->accessibilityPerformPress();
                          }),
                          weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ui::View>*>(data); },
                          GConnectFlags(0));
    return button;
  }

  void allocateButtons() {
    for (const Proxy& p : proxies_) {
      const bool shown = p.rect.width > 0 && p.rect.height > 0;
      gtk_widget_set_child_visible(p.widget, shown);
      if (!shown) continue;
      int minWidth = 0, minHeight = 0;
      // GTK complains about a child given less than its minimum, so the box grows to it: a view 12
      // wide whose button needs 30 gets 30. The excess is not seen, as snapshot() does not draw
      // the proxies.
      gtk_widget_measure(p.widget, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, nullptr, nullptr, nullptr);
      gtk_widget_measure(p.widget, GTK_ORIENTATION_VERTICAL, -1, &minHeight, nullptr, nullptr, nullptr);
      GtkAllocation box{p.rect.x, p.rect.y, std::max(p.rect.width, minWidth), std::max(p.rect.height, minHeight)};
      gtk_widget_size_allocate(p.widget, &box, -1);
    }
  }

  void snapshot(GtkSnapshot* snapshot) {
    const int w = gtk_widget_get_width(widget_), h = gtk_widget_get_height(widget_);
    if (w <= 0 || h <= 0) return;
    if (!drawn_ && onFirstDraw) painting_.emplace(paintPosts().beginInterval("window.paint"));
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
    {
      // The inner block ends the Context before cairo_destroy gives up the reference to the cairo
      // context it draws on.
      graphics::Context context(cr);
      window_->display(context, {0, 0, double(w), double(h)});
    }
    cairo_destroy(cr);
    // Scrolling redraws without allocating, so button positions are checked here as well as in
    // allocate().
    syncButtons();
    if (!drawn_) {
      // Set even when no callback is waiting, so one registered after the first frame is not
      // called.
      drawn_ = true;
      if (onFirstDraw) afterThisFrame();
    }
  }

  // The frame just recorded is on screen once the frame clock's paint
  // phase ends: only then is the first draw reported.
  void afterThisFrame() {
    paintClock_ = gtk_widget_get_frame_clock(widget_);
    // Without a frame clock there is no paint phase to wait for, so the draw is reported straight
    // away.
    if (!paintClock_) {
      firstFramePainted();
      return;
    }
    paintedHandler_ = g_signal_connect_swapped(paintClock_, "after-paint", G_CALLBACK(+[](Peer* self) {
                                                 // One report is enough, so the handler removes
                                                 // itself; the zero id tells the destructor there is
                                                 // nothing left to disconnect.
                                                 g_signal_handler_disconnect(self->paintClock_, self->paintedHandler_);
                                                 self->paintedHandler_ = 0;
                                                 self->firstFramePainted();
                                               }),
                                               this);
  }

  void firstFramePainted() {
    // The interval ends before the callback runs, so the callback's own time is not measured.
    painting_.reset();
    auto done = std::move(onFirstDraw);
    if (done) done();
  }

  // Input ---------------------------------------------------------------

  void pressed(GtkGestureClick* gesture, int presses, double x, double y) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    gtk_widget_grab_focus(widget_);
    // A secondary press sends just this event. button_down_ stays unset, so no drag or release
    // follows from it.
    if (button == GDK_BUTTON_SECONDARY) {
      window_->sendEvent(Event::mouse(EventType::rightMouseDown, {x, y}, presses, modifiersOf(state)));
      return;
    }
    if (button != GDK_BUTTON_PRIMARY) return;
    button_down_ = true;
    // The drag gesture carries no press count, so it is kept here for the drags and the release: a
    // double click reports 2 on its mouseUp as well.
    click_count_ = presses;
    window_->sendEvent(Event::mouse(EventType::mouseDown, {x, y}, presses, modifiersOf(state)));
  }

  void dragged(GtkGestureDrag* gesture, double dx, double dy, bool ended) {
    // Called for both drag-update and drag-end, but it counts only after pressed() has seen the
    // primary button.
    if (!button_down_) return;
    double sx = 0, sy = 0;
    gtk_gesture_drag_get_start_point(gesture, &sx, &sy);
    GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    // GTK gives offsets from the start point: a start of (100, 40) with an offset of (5, -3) is
    // the point (105, 37).
    const Point p{sx + dx, sy + dy};
    // Must come before the zero-length test below: a plain click ends with no offset, and this is
    // the only place its mouseUp is sent.
    if (ended) {
      button_down_ = false;
      window_->sendEvent(Event::mouse(EventType::mouseUp, p, click_count_, modifiersOf(state)));
      return;
    }
    // Every press also starts a drag of length zero: not a drag.
    if (dx == 0 && dy == 0) return;
    window_->sendEvent(Event::mouse(EventType::mouseDragged, p, click_count_, modifiersOf(state)));
  }

  void moved(double x, double y) {
    // Kept up to date during a press too, for pointerLocation(); the mouseMoved event is held back
    // then because dragged() reports the motion.
    pointer_ = Point{x, y};
    if (!button_down_) window_->sendEvent(Event::mouse(EventType::mouseMoved, {x, y}, 0));
  }

  void left() {
    pointer_.reset();
    window_->sendEvent(Event::mouse(EventType::mouseExited, {-1, -1}, 0));
  }

  bool key(guint keyval, GdkModifierType state) {
    KeyCode code = keyCodeOf(keyval);
    // False lets GTK pass the key on to other handlers, as does a window that did not take the
    // event.
    if (code == KeyCode::none) return false;
    std::u16string characters;
    if (gunichar c = gdk_keyval_to_unicode(keyval)) {
      if (c >= 0x10000) {
        // Beyond U+FFFF a character needs a surrogate pair. 0xD7C0 is 0xD800 less 0x40, the part
        // 0x10000 adds to the shifted value: U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 |
        // 0x200 = 0xDE00.
        characters.push_back(char16_t(0xD7C0 + (c >> 10)));
        characters.push_back(char16_t(0xDC00 | (c & 0x3FF)));
      } else {
        characters.push_back(char16_t(c));
      }
    }
    return window_->sendEvent(Event::keyDown(code, modifiersOf(state), characters));
  }

  // WindowPeer ------------------------------------------------------------

  void setNeedsDisplay(const ui::Rect&) override { gtk_widget_queue_draw(widget_); }

  void cursorDidChange(ui::Cursor cursor) override {
    gtk_widget_set_cursor_from_name(widget_, cursorName(cursor));
  }

  void scrollDidChange(ui::ScrollView& scroll) override {
    // A scroll view nested deeper redraws the widget but must not move the scrolled window's bar.
    if (&scroll == scrollView()) configureAdjustments();
    gtk_widget_queue_draw(widget_);
    double height = scroll.documentView() ? scroll.documentView()->frame().height() : 0;
    // A new height is taken as a sign of changed content, so the accessible texts are read again;
    // plain scrolling skips that.
    if (height != document_height_) {
      document_height_ = height;
      refreshAccessibility();
    }
  }

  void accessibilityDidChange(ui::View&) override { refreshAccessibility(); }

  void showMenu(std::shared_ptr<ui::Menu> menu, Point at) override {
    // Kept in a member because the actions fire after this method has returned.
    menu_ = std::move(menu);
    GMenu* model = g_menu_new();
    GSimpleActionGroup* actions = g_simple_action_group_new();
    for (size_t i = 0; i < menu_->size(); ++i) {
      const std::string name = "item" + std::to_string(i);
      GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
      g_simple_action_set_enabled(action, menu_->item(i).isEnabled());
      // The action carries its item's index, so one handler serves the whole menu: item 2 is the
      // action "context.item2" and calls performItem(2).
      g_object_set_data(G_OBJECT(action), "lumard-index", GSIZE_TO_POINTER(i));
      g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer self) {
                         auto* peer = static_cast<Peer*>(self);
                         size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(a), "lumard-index"));
                         // The local shared pointer keeps the menu alive while the item runs, even
                         // if that opens another menu and replaces menu_.
                         if (auto m = peer->menu_) m->performItem(index);
                       }),
                       this);
      g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
      g_object_unref(action);
      const std::string detailed = "context." + name;
      GMenuItem* entry = g_menu_item_new(menu_->item(i).title.c_str(), detailed.c_str());
      std::string accel = acceleratorOf(menu_->item(i).keyEquivalent);
      if (!accel.empty()) g_menu_item_set_attribute(entry, "accel", "s", accel.c_str());
      g_menu_append_item(model, entry);
      g_object_unref(entry);
    }
    // Replaces the group of an earlier menu under the same prefix, so its actions cannot answer
    // for the new items.
    gtk_widget_insert_action_group(widget_, "context", G_ACTION_GROUP(actions));
    g_object_unref(actions);
    // One popover is reused for later menus, with its model swapped. It is a child of the widget,
    // so unparentChildren has to remove it.
    if (!popover_) {
      popover_ = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
      gtk_widget_set_parent(popover_, widget_);
      gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
      gtk_widget_set_halign(popover_, GTK_ALIGN_START);
    } else {
      gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover_), G_MENU_MODEL(model));
    }
    g_object_unref(model);
    GdkRectangle rect{int(std::floor(at.x)), int(std::floor(at.y)), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &rect);
    gtk_popover_popup(GTK_POPOVER(popover_));
  }

  std::optional<Point> pointerLocation() const override { return pointer_; }

  void refreshAccessibility() {
    ui::View* view = nullptr;
    if (auto* scroll = scrollView()) view = scroll->documentView();
    if (!view) view = window_->contentView().get();
    if (!view) return;
    std::string label = view->accessibilityLabel();
    std::string description = view->accessibilityDescription();
    // Runs on each allocation, so unchanged texts are not announced to assistive technology again.
    if (label == label_ && description == description_) return;
    label_ = label;
    description_ = description;
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget_), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description_.c_str(), -1);
  }

  // GTK wants a widget's children gone before it is finalized, so dispose calls this. Dispose can
  // run more than once; the cleared pointer and list make a repeat do nothing.
  void unparentChildren() {
    if (popover_) gtk_widget_unparent(popover_);
    popover_ = nullptr;
    for (Proxy& p : proxies_) gtk_widget_unparent(p.widget);
    proxies_.clear();
  }

  // The tooltip of the view under the point, or of the nearest ancestor
  // that has one.
  bool tooltip(double x, double y, GtkTooltip* tip) {
    for (ui::View* v = window_->hitTest({x, y}); v; v = v->superview()) {
      std::string text = v->toolTip();
      if (text.empty()) continue;
      gtk_tooltip_set_text(tip, text.c_str());
      return true;
    }
    return false;
  }

  std::function<void()> onFirstDraw;

 private:
  GtkWidget* widget_;
  std::shared_ptr<ui::Window> window_;
  GtkAdjustment* hadj_ = nullptr;
  GtkAdjustment* vadj_ = nullptr;
  bool syncing_ = false;
  bool button_down_ = false;
  bool drawn_ = false;
  GdkFrameClock* paintClock_ = nullptr;
  // From the first frame's drawing to its painting, for the start-up
  // benchmark.
  std::optional<log::Signposter::Interval> painting_;
  gulong paintedHandler_ = 0;
  int click_count_ = 1;
  std::optional<Point> pointer_;
  struct Proxy {
    std::weak_ptr<ui::View> view;
    GtkWidget* widget;
    GdkRectangle rect;
    std::string label;
  };
  std::vector<Proxy> proxies_;
  std::shared_ptr<ui::Menu> menu_;
  GtkWidget* popover_ = nullptr;
  // Differs from an empty label, so the first refresh is sent even for a view without one.
  std::string label_ = "\x01";
  std::string description_;
  // No real height matches this, so the first scrollDidChange refreshes the accessible texts.
  double document_height_ = -1;
};

Peer* peerOf(gpointer widget) { return LUMARD_DOCUMENT_WIDGET(widget)->peer; }

}  // namespace
}  // namespace lumard::gtk

using lumard::gtk::Peer;
using lumard::gtk::peerOf;

static void lumard_document_widget_init(LumardDocumentWidget* self) {
  self->peer = nullptr;
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_focusable(widget, TRUE);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);

  GtkGesture* click = gtk_gesture_click_new();
  // Zero means any button; pressed() sorts primary from secondary. The drag gesture below takes
  // the primary one alone.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  // The handlers look the peer up when an event arrives, since none exists yet while init runs.
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int n, double x, double y, gpointer w) {
                     if (auto* p = peerOf(w)) p->pressed(g, n, x, y);
                   }),
                   self);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));

  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* g, double dx, double dy, gpointer w) {
                     if (auto* p = peerOf(w)) p->dragged(g, dx, dy, false);
                   }),
                   self);
  g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag* g, double dx, double dy, gpointer w) {
                     if (auto* p = peerOf(w)) p->dragged(g, dx, dy, true);
                   }),
                   self);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));

  GtkEventController* motion = gtk_event_controller_motion_new();
  // Entering counts as a move, so the pointer's place is known before it moves inside.
  g_signal_connect(motion, "enter", G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, gpointer w) {
                     if (auto* p = peerOf(w)) p->moved(x, y);
                   }),
                   self);
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, gpointer w) {
                     if (auto* p = peerOf(w)) p->moved(x, y);
                   }),
                   self);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer w) {
                     if (auto* p = peerOf(w)) p->left();
                   }),
                   self);
  gtk_widget_add_controller(widget, motion);

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer w) {
                     auto* p = peerOf(w);
                     return gboolean(p && p->key(keyval, state));
                   }),
                   self);
  gtk_widget_add_controller(widget, keys);

  gtk_widget_set_has_tooltip(widget, TRUE);
  g_signal_connect(widget, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget* w, int x, int y, gboolean, GtkTooltip* tip, gpointer) {
                     auto* p = peerOf(w);
                     return gboolean(p && p->tooltip(x, y, tip));
                   }),
                   nullptr);
}

static void lumard_document_widget_dispose(GObject* object) {
  // The Peer itself stays until finalize, because calls can still reach the widget between the
  // two.
  if (Peer* peer = peerOf(object)) peer->unparentChildren();
  G_OBJECT_CLASS(lumard_document_widget_parent_class)->dispose(object);
}

static void lumard_document_widget_finalize(GObject* object) {
  auto* self = LUMARD_DOCUMENT_WIDGET(object);
  delete self->peer;
  self->peer = nullptr;
  G_OBJECT_CLASS(lumard_document_widget_parent_class)->finalize(object);
}

static void lumard_document_widget_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  Peer* peer = peerOf(object);
  switch (id) {
    case PROP_HADJUSTMENT: g_value_set_object(value, peer ? peer->hadjustment() : nullptr); break;
    case PROP_VADJUSTMENT: g_value_set_object(value, peer ? peer->vadjustment() : nullptr); break;
    case PROP_HSCROLL_POLICY:
    // The policy is fixed: reads give this value, and set_property accepts writes but ignores
    // them.
    case PROP_VSCROLL_POLICY: g_value_set_enum(value, GTK_SCROLL_MINIMUM); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void lumard_document_widget_set_property(GObject* object, guint id, const GValue* value,
                                                GParamSpec* spec) {
  Peer* peer = peerOf(object);
  switch (id) {
    case PROP_HADJUSTMENT:
      // The adjustments are construct properties, so GObject also sets them inside g_object_new,
      // when there is no peer; those first values are dropped. The scrolled window sets its own
      // later, once the peer is attached.
      if (peer) peer->setHadjustment(GTK_ADJUSTMENT(g_value_get_object(value)));
      break;
    case PROP_VADJUSTMENT:
      if (peer) peer->setVadjustment(GTK_ADJUSTMENT(g_value_get_object(value)));
      break;
    case PROP_HSCROLL_POLICY:
    case PROP_VSCROLL_POLICY: break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void lumard_document_widget_size_allocate(GtkWidget* widget, int width, int height, int) {
  if (Peer* peer = peerOf(widget)) peer->allocate(width, height);
}

static void lumard_document_widget_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  if (Peer* peer = peerOf(widget)) peer->snapshot(snapshot);
}

// Asks for almost nothing in either direction, whatever the document's size: the widget fills the
// space it is given, and the scroll view moves the content within it. A baseline of -1 means none.
static void lumard_document_widget_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                           int* minimum_baseline, int* natural_baseline) {
  *minimum = 1;
  *natural = 1;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void lumard_document_widget_class_init(LumardDocumentWidgetClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = lumard_document_widget_dispose;
  object_class->finalize = lumard_document_widget_finalize;
  object_class->get_property = lumard_document_widget_get_property;
  object_class->set_property = lumard_document_widget_set_property;
  g_object_class_override_property(object_class, PROP_HADJUSTMENT, "hadjustment");
  g_object_class_override_property(object_class, PROP_VADJUSTMENT, "vadjustment");
  g_object_class_override_property(object_class, PROP_HSCROLL_POLICY, "hscroll-policy");
  g_object_class_override_property(object_class, PROP_VSCROLL_POLICY, "vscroll-policy");

  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->size_allocate = lumard_document_widget_size_allocate;
  widget_class->snapshot = lumard_document_widget_snapshot;
  widget_class->measure = lumard_document_widget_measure;
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_DOCUMENT);
}

namespace lumard::gtk {

GtkWidget* documentWidgetNew(std::shared_ptr<ui::Window> window) {
  auto* self = LUMARD_DOCUMENT_WIDGET(g_object_new(lumard_document_widget_get_type(), nullptr));
  // Must happen before the widget goes into a scrolled window, or the adjustments set there would
  // be lost.
  self->peer = new Peer(GTK_WIDGET(self), std::move(window));
  self->peer->refreshAccessibility();
  return GTK_WIDGET(self);
}

std::shared_ptr<ui::Window> documentWidgetWindow(GtkWidget* widget) {
  Peer* peer = peerOf(widget);
  return peer ? peer->window() : nullptr;
}

void documentWidgetOnFirstDraw(GtkWidget* widget, std::function<void()> done) {
  if (Peer* peer = peerOf(widget)) peer->onFirstDraw = std::move(done);
}

}  // namespace lumard::gtk
