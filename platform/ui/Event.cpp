/*
 * Builds input events and maps key events to commands. The factories start from a default Event
 * and fill in only the fields their kind uses; mouse and scroll events begin with location equal
 * to windowLocation, until delivery replaces it with the view's own point. interpretKey reads such
 * an event without changing anything.
 */
#include "platform/ui/Event.h"

namespace lumard::ui {

Event Event::mouse(EventType type, Point windowLocation, int clickCount, Modifiers modifiers) {
  Event e;
  e.type = type;
  e.windowLocation = windowLocation;
  e.location = windowLocation;
  e.clickCount = clickCount;
  e.modifiers = modifiers;
  return e;
}

Event Event::keyDown(KeyCode key, Modifiers modifiers, std::u16string characters) {
  Event e;
  e.type = EventType::keyDown;
  e.key = key;
  e.modifiers = modifiers;
  // A space given only by its key code still carries its text, so both keyDown forms yield the
  // same event for it.
  if (characters.empty() && key == KeyCode::space) characters.push_back(u' ');
  e.characters = std::move(characters);
  return e;
}

Event Event::keyDown(std::u16string characters, Modifiers modifiers) {
  // The key is chosen before the text is moved away; empty text also counts as `character`.
  KeyCode key = characters == u" " ? KeyCode::space : KeyCode::character;
  return keyDown(key, modifiers, std::move(characters));
}

Event Event::scrollWheel(Point windowLocation, double deltaY, double deltaX) {
  Event e;
  e.type = EventType::scrollWheel;
  e.windowLocation = windowLocation;
  e.location = windowLocation;
  e.deltaX = deltaX;
  e.deltaY = deltaY;
  return e;
}

std::optional<Command> interpretKey(const Event& event) {
  if (event.type != EventType::keyDown) return std::nullopt;
  const bool primary = event.modifiers.primary();
  switch (event.key) {
    case KeyCode::escape: return Command::cancelOperation;
    case KeyCode::up: return Command::moveUp;
    case KeyCode::down: return Command::moveDown;
    case KeyCode::left: return Command::moveLeft;
    case KeyCode::right: return Command::moveRight;
    case KeyCode::pageUp: return Command::scrollPageUp;
    case KeyCode::pageDown: return Command::scrollPageDown;
    case KeyCode::home:
      return primary ? Command::moveToBeginningOfDocument : Command::scrollToBeginningOfDocument;
    case KeyCode::end:
      return primary ? Command::moveToEndOfDocument : Command::scrollToEndOfDocument;
    case KeyCode::character:
      // Alt rules the shortcut out, but Shift does not, hence the capitals: Control+Shift+C
      // copies, Control+Alt+C gives no command.
      if (primary && !event.modifiers.alt && event.characters.size() == 1) {
        char16_t c = event.characters[0];
        if (c == u'c' || c == u'C') return Command::copy;
        if (c == u'a' || c == u'A') return Command::selectAll;
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace lumard::ui
