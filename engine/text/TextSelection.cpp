/*
 * Narrows a selection that may span several blocks to the part inside one of them.
 */
#include "engine/text/TextSelection.h"

#include <algorithm>

namespace lumard {

std::optional<text::TextRange> TextSelection::range(long inBlock, long length) const {
  if (isEmpty()) return std::nullopt;
  const TextPosition s = start();
  const TextPosition e = end();
  if (inBlock < s.block || inBlock > e.block) return std::nullopt;
  const long from = inBlock == s.block ? std::clamp(s.offset, 0L, length) : 0;
  // For (2, 5) to (4, 3), block 3 yields its whole length and block 4 {0, 3}.
  const long to = inBlock == e.block ? std::clamp(e.offset, 0L, length) : length;
  if (to <= from) return std::nullopt;
  return text::TextRange{from, to - from};
}

}  // namespace lumard
