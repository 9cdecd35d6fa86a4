// The mouse: selection by clicks and drags, links and disclosures acted on
// at release, the pointer shape and the copy button's hover.
#include "engine/view/CodeCopyButton.h"
#include "engine/view/PageView.h"
#include "platform/ui/DoubleClick.h"
#include "platform/unicode/Utf.h"

namespace lumard {

// Changes only the selection in a copy of the decorations, so find matches stay drawn.
void PageView::setSelection(std::optional<TextSelection> selection) {
  PageDecorations changed = decorations_;
  changed.selection = selection;
  setDecorations(std::move(changed));
}

bool PageView::mouseDown(const ui::Event &event) {
  becomeFirstResponder();
  const auto pos = position(event.location);
  if (!pos) return true;
  didDrag_ = false;
  // A triple click selects the whole block. If the block has no render, the selection is empty at
  // its start.
  if (event.clickCount == 3) {
    const auto render = layout_->render(size_t(pos->block));
    setSelection(TextSelection{{pos->block, 0}, {pos->block, render ? render->text.length() : 0}});
  } else if (event.clickCount == 2) {
    const auto render = layout_->render(size_t(pos->block));
    if (render && render->text.length() > 0) {
      const std::u16string &chars = render->text.text();
      // The offset may lie just past the last character, so it is pulled back: offset 4 in a text
      // of four looks at index 3.
      const auto word = ui::doubleClickRange(chars, size_t(std::min(long(chars.size()) - 1, pos->offset)));
      setSelection(TextSelection{{pos->block, long(word.first)}, {pos->block, long(word.last)}});
    }
  } else if (event.modifiers.shift && selection()) {
    // Shift keeps the old anchor and moves only the other end.
    setSelection(TextSelection{selection()->anchor, *pos});
  } else {
    setSelection(TextSelection{*pos, *pos});
  }
  // Taken from the selection just made, so a drag after a double click extends from the word's
  // start, and one after a Shift click from the old anchor.
  dragOrigin_ = selection() ? std::optional(selection()->anchor) : std::nullopt;
  return true;
}

bool PageView::mouseDragged(const ui::Event &event) {
  if (!dragOrigin_) return true;
  autoscroll(event);
  // The event's own location predates the scroll.
  const auto pos = position(convertFromWindow(event.windowLocation));
  if (!pos) return true;
  didDrag_ = true;
  setSelection(TextSelection{*dragOrigin_, *pos});
  return true;
}

bool PageView::mouseUp(const ui::Event &event) {
  // A plain click that made no selection follows what it landed on.
  if (event.clickCount == 1 && !didDrag_ && (!selection() || selection()->isEmpty())) {
    // Links are tried before disclosures, so a link inside a disclosure's block is followed and
    // does not toggle it.
    if (const auto destination = linkDestination(event.location)) {
      // Searching backwards from position 0 tests only the start. "#notes" scrolls to "notes"
      // within the page and never reaches onOpenLink, even when its text would not pass as a URL.
      if (destination->rfind('#', 0) == 0) {
        scrollToAnchor(unicode::decodeUtf8(std::string_view(*destination).substr(1)));
      } else if (auto url = link(event.location); url && onOpenLink) {
        onOpenLink(*url);
      }
    } else if (const auto node = disclosure(event.location); node && onToggleDetails) {
      onToggleDetails(*node);
    }
  }
  dragOrigin_.reset();
  return true;
}

void PageView::mouseMoved(const ui::Event &event) {
  const ui::Point p = event.location;
  updateCopyButton(p);
  if (linkDestination(p) || disclosure(p)) {
    setCursor(ui::Cursor::pointingHand);
  } else if (const auto hit = lineHit(p);
             hit && p.x >= layout_->contentX + layout_->flow->blocks()[hit->block].indent) {
    setCursor(ui::Cursor::iBeam);
  } else {
    setCursor(ui::Cursor::arrow);
  }
}

void PageView::mouseExited(const ui::Event &event) {
  // Moving onto the button is not leaving the page.
  if (!copyButton_->isHidden() && copyButton_->frame().contains(event.location)) return;
  hideCopyButton();
}

}  // namespace lumard
