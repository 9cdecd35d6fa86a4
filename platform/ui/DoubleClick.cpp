#include "platform/ui/DoubleClick.h"

#include <algorithm>

namespace lumard::ui {

unicode::TextSpan doubleClickRange(std::u16string_view text, std::size_t index) {
  if (text.empty()) return {0, 0};
  index = std::min(index, text.size() - 1);
  unicode::BreakIterator words(unicode::BoundaryKind::word, text);
  std::size_t end = words.following(index);
  // From the end back, so an index inside a surrogate pair still finds
  // the start of its piece.
  std::size_t start = words.preceding(end);
  return {start, end};
}

}  // namespace lumard::ui
