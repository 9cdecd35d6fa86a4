// The keyboard and the context menu: page, line and end scrolls, Escape,
// and the Copy and Select All commands.
#include <cmath>

#include "engine/view/PageView.h"
#include "platform/ui/ScrollView.h"

namespace lumard {

namespace {

// Of a page scroll, this much of the old viewport stays in view...
constexpr double pageOverlap = 48;
// ...but a page scroll moves at least this far.
constexpr double minimumPageScroll = 40;
// A line step is three lines of body text; this without a layout.
constexpr double lineSteps = 3;
// The same as three lines at a font size of 15.
constexpr double defaultLineScroll = 45;

}  // namespace

// Copy needs a selection that is not empty, and Select All needs a layout. Other actions are left
// enabled.
bool PageView::validateMenuItem(const std::string &action) const {
  if (action == "copy") return selection() && !selection()->isEmpty();
  if (action == "selectAll") return layout_ != nullptr;
  return true;
}

std::shared_ptr<ui::Menu> PageView::menuForEvent(const ui::Event &) {
  auto menu = std::make_shared<ui::Menu>();
  auto weak = weakSelf();
  // The menu can outlive the view, so its items hold only a weak reference. Once the view is gone
  // they are disabled and do nothing.
  auto validate = [weak](const ui::MenuItem &item) {
    auto self = weak.lock();
    return self && self->validateMenuItem(item.action);
  };
  menu->add({"Copy", "copy", [weak] { if (auto self = weak.lock()) self->copy(); }, validate, {}});
  menu->add({"Select All", "selectAll", [weak] { if (auto self = weak.lock()) self->selectAll(); }, validate, {}});
  return menu;
}

bool PageView::keyDown(const ui::Event &event) {
  // Space is handled before the general key commands, and Shift reverses its direction.
  if (event.characters == u" ") {
    if (event.modifiers.shift) scrollPageUp();
    else scrollPageDown();
    return true;
  }
  const auto command = ui::interpretKey(event);
  if (!command) return false;
  switch (*command) {
    case ui::Command::copy: copy(); return true;
    case ui::Command::selectAll: selectAll(); return true;
    // Passes on whether a selection was cleared, so Escape with nothing selected counts as
    // unhandled.
    case ui::Command::cancelOperation: return cancelOperation();
    case ui::Command::moveUp: scrollLineUp(); return true;
    case ui::Command::moveDown: scrollLineDown(); return true;
    case ui::Command::scrollPageUp: scrollPageUp(); return true;
    case ui::Command::scrollPageDown: scrollPageDown(); return true;
    case ui::Command::scrollToBeginningOfDocument:
    case ui::Command::moveToBeginningOfDocument: scrollToBeginningOfDocument(); return true;
    case ui::Command::scrollToEndOfDocument:
    case ui::Command::moveToEndOfDocument: scrollToEndOfDocument(); return true;
    // There is no sideways movement here, so both keys are reported as unhandled.
    case ui::Command::moveLeft:
    case ui::Command::moveRight: return false;
  }
  return false;
}

// Moves from the current offset without animation. Outside a scroll view it does nothing.
void PageView::scrollBy(double dy) {
  const ui::ScrollView *scroll = enclosingScrollView();
  if (!scroll) return;
  scrollTo(scroll->scrollOffset().y + dy, false);
}

namespace {

// A viewport 600 high scrolls by 552, and one 60 high by 40 instead of 12. A height that is
// infinite or not a number also gives 40, so scrollTo never gets such a distance from here.
double pageAmount(double viewportHeight) {
  const double amount = std::max(viewportHeight - pageOverlap, minimumPageScroll);
  return std::isfinite(amount) ? amount : minimumPageScroll;
}

}  // namespace

void PageView::scrollPageDown() {
  if (const auto content = scrollContentSize()) scrollBy(pageAmount(content->height));
}

void PageView::scrollPageUp() {
  if (const auto content = scrollContentSize()) scrollBy(-pageAmount(content->height));
}

void PageView::scrollLineDown() { scrollBy(layout_ ? lineSteps * layout_->flow->style.fontSize : defaultLineScroll); }

void PageView::scrollLineUp() { scrollBy(-(layout_ ? lineSteps * layout_->flow->style.fontSize : defaultLineScroll)); }

void PageView::scrollToBeginningOfDocument() {
  if (enclosingScrollView()) scrollTo(0, false);
}

void PageView::scrollToEndOfDocument() {
  // Asks for the page's full height, not the height less the viewport. Any limit to the last
  // screenful is left to scrollTo.
  if (enclosingScrollView()) scrollTo(frame().size.height, false);
}

// A plain click leaves an empty selection, which counts as nothing to cancel.
bool PageView::cancelOperation() {
  if (!selection() || selection()->isEmpty()) return false;
  setSelection(std::nullopt);
  return true;
}

}  // namespace lumard
