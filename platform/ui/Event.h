// Input events as a view receives them, and the standard key bindings that
// turn keys into commands. Points are in the receiving view's coordinates
// (y down); the window fills `location` in just before delivery.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace lumard::ui {

using graphics::Point;

// Modifier keys held during an event. `primary` is the key that goes with
// menu shortcuts (Control on Linux).
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;

  bool primary() const { return control; }
  bool none() const { return !shift && !control && !alt && !super; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class EventType {
  mouseDown,
  mouseDragged,
  mouseUp,
  mouseMoved,
  mouseEntered,
  mouseExited,
  rightMouseDown,
  keyDown,
  scrollWheel,
};

// Keys the views act on by name; every other key is `character`, with its
// text in `characters`.
enum class KeyCode {
  none,
  character,
  space,
  pageUp,
  pageDown,
  up,
  down,
  left,
  right,
  home,
  end,
  escape,
  enter,
  tab,
  backspace,
  deleteForward,
};

struct Event {
  EventType type = EventType::mouseMoved;
  Point windowLocation;  // in the window, y down
  Point location;        // in the receiving view
  int clickCount = 0;    // mouse down and up: 1 single, 2 double, 3 triple...
  Modifiers modifiers;
  KeyCode key = KeyCode::none;
  // The key's text without modifiers applied (" " for space, "c" for the C
  // key with Control held); empty for keys without text.
  std::u16string characters;
  double deltaX = 0;  // scroll wheel, in points; positive scrolls down
  double deltaY = 0;

  static Event mouse(EventType type, Point windowLocation, int clickCount = 1,
                     Modifiers modifiers = {});
  static Event keyDown(KeyCode key, Modifiers modifiers = {}, std::u16string characters = {});
  // A key with text: " " becomes KeyCode::space, anything else `character`.
  static Event keyDown(std::u16string characters, Modifiers modifiers = {});
  static Event scrollWheel(Point windowLocation, double deltaY, double deltaX = 0);

  bool isMouse() const { return type != EventType::keyDown && type != EventType::scrollWheel; }
};

// Commands that keys stand for, named after what they do.
enum class Command {
  copy,
  selectAll,
  cancelOperation,
  moveUp,
  moveDown,
  moveLeft,
  moveRight,
  scrollPageUp,
  scrollPageDown,
  scrollToBeginningOfDocument,
  scrollToEndOfDocument,
  moveToBeginningOfDocument,
  moveToEndOfDocument,
};

// The standard key bindings: Escape cancels; arrows move; Page Up/Down
// scroll a page; Home/End scroll to the ends (with the primary modifier they
// move there); primary-C copies and primary-A selects all. Space is left to
// the view. None for keys without a binding.
std::optional<Command> interpretKey(const Event& event);

}  // namespace lumard::ui
