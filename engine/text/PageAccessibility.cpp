/*
 * Builds the text to be read aloud by running blockText over the page's blocks in order and
 * joining the results. pageText looks up each block's formulas and diagram description by block
 * index in the page text, and its marker in the flow. The block holds only pointers into those two
 * objects, so nothing but the returned string outlives the call.
 */
#include "engine/text/PageAccessibility.h"

#include <algorithm>

#include "engine/text/PageText.h"

namespace lumard::pageaccessibility {

std::u16string blockText(const Block &block) {
  const bool hasFormulas = block.formulas && !block.formulas->empty();
  // This return and the next come before the marker is added, so a display formula or a diagram is
  // read without one.
  if (hasFormulas && block.formulas->front().display) return u"math: " + block.formulas->front().tex;
  if (block.diagramDescription) return u"diagram: " + *block.diagramDescription;
  const std::u16string_view s = block.text;
  std::u16string piece;
  size_t cursor = 0;
  if (hasFormulas) {
    for (const PageTextFormula &formula : *block.formulas) {
      // Ranges come from the flow; keep them inside the string.
      const size_t from = std::min(size_t(std::max(formula.range.location, 0L)), s.size());
      // In a string of 10 units, a range at 8 of length 5 becomes 8 to 10.
      const size_t to = std::min(from + size_t(std::max(formula.range.length, 0L)), s.size());
      if (cursor < from) piece.append(s.substr(cursor, from - cursor));
      piece += u"math: " + formula.tex;
      // The cursor never moves back, so overlapping ranges cannot repeat text already read.
      cursor = std::max(cursor, to);
    }
  }
  if (cursor < s.size()) piece.append(s.substr(cursor));
  std::replace(piece.begin(), piece.end(), u'\u2028', u'\n');
  if (block.marker) piece = *block.marker + u" " + piece;
  return piece;
}

std::u16string pageText(const PageText &text) {
  const auto &flowBlocks = text.flow->blocks();
  std::u16string value;
  for (size_t i = 0; i < text.blocks.size(); ++i) {
    if (i > 0) value += u"\n\n";
    Block block{text.blocks[i]};
    if (auto found = text.formulas.find(long(i)); found != text.formulas.end()) block.formulas = &found->second;
    if (auto found = text.diagramDescriptions.find(long(i)); found != text.diagramDescriptions.end()) {
      block.diagramDescription = &found->second;
    }
    // The marker comes from the flow's own list, which is matched by index and may be shorter.
    if (i < flowBlocks.size() && flowBlocks[i].marker) block.marker = &*flowBlocks[i].marker;
    value += blockText(block);
  }
  return value;
}

}  // namespace lumard::pageaccessibility
