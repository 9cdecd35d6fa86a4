#include "engine/layout/TypesetterBreaks.h"

#include <algorithm>

#include "platform/text/Typesetter.h"

namespace lumard {

std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                              double hangingIndent) {
  std::vector<text::TextRange> lines;
  const long length = text.length();
  if (length == 0) return lines;
  const text::Typesetter typesetter(text);
  const std::u16string &units = text.text();
  bool continuation = false;
  long start = 0;
  while (start < length) {
    long n = typesetter.suggestLineBreak(start, available - (continuation ? hangingIndent : 0));
    // A suggestion of nothing would loop, and one unit could split a
    // surrogate pair or a cluster: take the whole cluster instead.
    if (n <= 0) n = text.composedCharacterRange(start).end() - start;
    n = std::clamp(n, 1L, length - start);
    lines.push_back({start, n});
    const char16_t last = units[size_t(start + n - 1)];
    continuation = hangingIndent > 0 && last != u'\n' && last != u'\u2028';
    start += n;
  }
  return lines;
}

}  // namespace lumard
