// What the page view does with its page text: copying the selection,
// selecting all, and the text it gives assistive technologies.
#include "engine/text/PageAccessibility.h"
#include "engine/text/PageText.h"
#include "engine/view/PageView.h"

namespace lumard {

// Builds the page text on first use for a flow and then shares it with find, which fills the same
// cache. The result is null only without a layout.
std::shared_ptr<const PageText> PageView::text() const {
  if (!layout_) return nullptr;
  if (!pageText_ || pageTextFlow_ != layout_->flow) {
    pageText_ = std::make_shared<const PageText>(layout_->flow);
    pageTextFlow_ = layout_->flow;
  }
  return pageText_;
}

void PageView::copy() { writeSelection(*ui::Pasteboard::general()); }

bool PageView::writeSelection(ui::Pasteboard &pasteboard) {
  // Tested before the pasteboard is cleared, so a copy with nothing selected leaves its contents
  // alone.
  if (!selection() || selection()->isEmpty() || !layout_) return false;
  const auto pageText = text();
  pasteboard.clearContents();
  pasteboard.setString(ui::Pasteboard::plainTextType, pageText->plainText(*selection()));
  // Both forms are set after a single clear, so the receiver can take plain text or Markdown.
  pasteboard.setString(ui::Pasteboard::markdownType, pageText->markdown(*selection()));
  return true;
}

void PageView::selectAll() {
  if (!layout_ || layout_->flow->blocks().empty()) return;
  const auto pageText = text();
  const long last = long(pageText->blocks.size()) - 1;
  // With three blocks, the last holding 14 code units, the selection runs from {0, 0} to {2, 14}.
  setSelection(TextSelection{{0, 0}, {last, long(pageText->blocks.back().size())}});
}

std::u16string PageView::accessibleText() const {
  const auto pageText = text();
  return pageText ? pageaccessibility::pageText(*pageText) : std::u16string();
}

std::u16string PageView::accessibilityValue() const { return accessibleText(); }

// Counts UTF-16 code units, so a character outside the basic plane counts as two.
size_t PageView::accessibilityNumberOfCharacters() const { return accessibleText().size(); }

std::u16string PageView::accessibilitySelectedText() const {
  if (!selection() || selection()->isEmpty() || !layout_) return {};
  return text()->plainText(*selection());
}

}  // namespace lumard
