// What the page view does with its page text: copying the selection,
// selecting all, and the text it gives assistive technologies.
#include "engine/PageText.h"
#include "engine/PageView.h"

namespace lumard {

// Builds the page text on first use and keeps it for later calls; without a layout the result is
// null, which callers must rule out before they dereference it.
std::shared_ptr<const PageText> PageView::text() const {
  if (!layout_) return nullptr;
  // The flow is compared, not the layout, so a new layout over the same flow keeps the text
  // already built.
  if (!pageText_ || pageTextFlow_ != layout_->flow) {
    pageText_ = std::make_shared<const PageText>(layout_->flow);
    pageTextFlow_ = layout_->flow;
  }
  return pageText_;
}

void PageView::copy() { writeSelection(*ui::Pasteboard::general()); }

bool PageView::writeSelection(ui::Pasteboard &pasteboard) {
  // Leaves before clearContents, so a copy with nothing selected keeps what the pasteboard held.
  if (!selection() || selection()->isEmpty() || !layout_) return false;
  const auto pageText = text();
  pasteboard.clearContents();
  pasteboard.setString(ui::Pasteboard::plainTextType, pageText->plainText(*selection()));
  pasteboard.setString(ui::Pasteboard::markdownType, pageText->markdown(*selection()));
  return true;
}

void PageView::selectAll() {
  if (!layout_ || layout_->flow->blocks().empty()) return;
  const auto pageText = text();
  // Selection ends are a block index and an offset in that block: three blocks, the last 12 units
  // long, give {0, 0} to {2, 12}.
  const long last = long(pageText->blocks.size()) - 1;
  setSelection(TextSelection{{0, 0}, {last, long(pageText->blocks.back().size())}});
}

std::u16string PageView::accessibleText() const {
  const auto pageText = text();
  if (!pageText) return {};
  const auto &blocks = pageText->flow->blocks();
  std::u16string value;
  for (size_t i = 0; i < pageText->blocks.size(); ++i) {
    if (i > 0) value += u"\n\n";
    const long index = long(i);
    const auto formulas = pageText->formulas.find(index);
    const bool hasFormulas = formulas != pageText->formulas.end() && !formulas->second.empty();
    // A display formula stands for its whole block, so the block's own text and marker are
    // skipped.
    if (hasFormulas && formulas->second.front().display) {
      value += u"math: " + formulas->second.front().tex;
      continue;
    }
    if (auto diagram = pageText->diagramDescriptions.find(index); diagram != pageText->diagramDescriptions.end()) {
      value += u"diagram: " + diagram->second;
      continue;
    }
    const std::u16string &s = pageText->blocks[i];
    std::u16string piece;
    // The cursor marks how far the block's text has been consumed. With "Let x be" and a formula
    // at 4 of length 1, "Let " is copied, "math: " and the TeX follow, the cursor moves to 5 and "
    // be" is added last.
    size_t cursor = 0;
    if (hasFormulas) {
      for (const PageTextFormula &formula : formulas->second) {
        // Clamping to 0 and the text's length keeps the append in bounds for a range that lies
        // partly outside the block.
        const size_t from = std::min(size_t(std::max(formula.range.location, 0L)), s.size());
        if (cursor < from) piece.append(s, cursor, from - cursor);
        piece += u"math: " + formula.tex;
        // Taking the larger value stops an overlapping formula from moving the cursor back and
        // repeating text.
        cursor = std::max(cursor, std::min(from + size_t(std::max(formula.range.length, 0L)), s.size()));
      }
    }
    if (cursor < s.size()) piece.append(s, cursor, s.size() - cursor);
    for (char16_t &c : piece)
      if (c == u'\u2028') c = u'\n';
    // The marker goes on after the formulas are spliced in, because their ranges count from the
    // start of the unmarked text.
    if (i < blocks.size() && blocks[i].marker) piece = *blocks[i].marker + u" " + piece;
    value += piece;
  }
  return value;
}

std::u16string PageView::accessibilityValue() const { return accessibleText(); }

// Counts UTF-16 units, so a character outside the basic plane counts as two.
size_t PageView::accessibilityNumberOfCharacters() const { return accessibleText().size(); }

std::u16string PageView::accessibilitySelectedText() const {
  if (!selection() || selection()->isEmpty() || !layout_) return {};
  return text()->plainText(*selection());
}

}  // namespace lumard
