/*
 * Writes a selection out as plain text, one piece per block that contributes something. plainText
 * clamps the selection to the blocks at hand, fetches each block through the callback and picks
 * its form: display formula, whole diagram, or a part of the string passed to withTeX. Pieces are
 * collected first and joined at the end, so skipped blocks leave no stray blank lines.
 */
#include "engine/text/PageCopy.h"

#include <algorithm>

namespace lumard::pagecopy {
namespace {

std::u16string_view slice(std::u16string_view text, long from, long to) {
  const long length = long(text.size());
  from = std::clamp(from, 0L, length);
  // The lower bound is the clamped from, so a reversed pair such as 3 to 1 gives an empty view and
  // the subtraction below cannot go negative.
  to = std::clamp(to, from, length);
  return text.substr(size_t(from), size_t(to - from));
}

std::u16string displayMath(std::u16string_view tex) {
  std::u16string out = u"$$\n";
  out += tex;
  out += u"\n$$";
  return out;
}

}  // namespace

std::u16string withTeX(std::u16string_view text, text::TextRange range, const std::vector<PageTextFormula> *formulas) {
  const long end = range.end();
  if (!formulas || formulas->empty()) return std::u16string(slice(text, range.location, end));
  std::u16string out;
  long cursor = range.location;
  for (const PageTextFormula &formula : *formulas) {
    const text::TextRange r = formula.range;
    // Formulas without characters and those that only touch an edge of the range are left out.
    if (r.length <= 0 || r.location >= end || r.end() <= range.location) continue;
    if (cursor < r.location) out += slice(text, cursor, r.location);
    out += u'$';
    out += formula.tex;
    out += u'$';
    // A formula cut by the range is still written whole. For "a xx b" with the TeX x^2 over units
    // 2 and 3, the range from 3 to 6 gives "$x^2$ b".
    cursor = std::max(cursor, r.end());
  }
  if (cursor < end) out += slice(text, cursor, end);
  return out;
}

std::u16string mermaidFence(std::u16string_view source) {
  size_t longest = 0;
  for (size_t i = 0; i < source.size();) {
    // Each pass takes either a whole run or one other unit, so the loop always advances.
    size_t run = 0;
    while (i < source.size() && source[i] == u'`') ++run, ++i;
    longest = std::max(longest, run);
    if (run == 0) ++i;
  }
  // A longest run of 1 gives the minimum of 3 backquotes, a run of 3 gives 4.
  const std::u16string fence(std::max<size_t>(3, longest + 1), u'`');
  std::u16string out = fence;
  out += u"mermaid\n";
  out += source;
  out += u'\n';
  out += fence;
  return out;
}

std::u16string plainText(const TextSelection &selection, long count, const std::function<Block(long)> &blockAt) {
  if (count <= 0 || selection.isEmpty()) return {};
  const TextPosition start = selection.start();
  const TextPosition end = selection.end();
  if (start.block >= count || end.block < 0) return {};
  // When the start lies before block 0 or the end past the last block, no index equals it below,
  // so its offset is ignored and the blocks at that side are taken whole.
  const long first = std::max(start.block, 0L);
  const long last = std::min(end.block, count - 1);

  std::vector<std::u16string> pieces;
  for (long i = first; i <= last; ++i) {
    const Block block = blockAt(i);
    const long length = long(block.text.size());
    const bool endsHere = i == end.block;
    // Ending at or past the block's end covers it: for display formulas and
    // label-less diagrams (empty strings) any end inside them does.
    const bool covered = !endsHere || end.offset >= length;

    if (block.formulas && !block.formulas->empty() && block.formulas->front().display) {
      if (covered) pieces.push_back(displayMath(block.formulas->front().tex));
      continue;
    }
    if (block.diagramSource) {
      // The whole source, even when the selection starts inside the block.
      if (covered) pieces.push_back(mermaidFence(*block.diagramSource));
      continue;
    }
    const long from = i == start.block ? std::clamp(start.offset, 0L, length) : 0;
    const long to = endsHere ? std::clamp(end.offset, 0L, length) : length;
    if (from >= to) continue;
    std::u16string piece = withTeX(block.text, {from, to - from}, block.formulas);
    std::replace(piece.begin(), piece.end(), u'\u2028', u'\n');
    // The marker belongs to the start of the block, so a selection that begins further in leaves
    // it out.
    if (from == 0 && block.marker) piece = std::u16string(*block.marker) + u' ' + piece;
    pieces.push_back(std::move(piece));
  }

  std::u16string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += u"\n\n";
    out += pieces[i];
  }
  return out;
}

}  // namespace lumard::pagecopy
