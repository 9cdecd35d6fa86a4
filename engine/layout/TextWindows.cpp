/*
 * Lets a piece of a long text be typeset alone, by finding paragraph starts and handing a piece
 * cut from mid-paragraph the direction of its whole paragraph.
 */
#include "engine/layout/TextWindows.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace lumard {

bool startsParagraph(const std::u16string &text, long at) {
  if (at <= 0) return true;
  const char16_t before = text[size_t(at - 1)];
  return before == u'\n' || before == u'\u2029';
}

bool paragraphReadsRightToLeft(const std::u16string &text, long start) {
  std::u16string_view window(text);
  window = window.substr(size_t(start), size_t(textWindowLength));
  window = window.substr(0, std::min(window.find_first_of(u"\n\u2029"), window.size()));
  return text::Typesetter::readsRightToLeft(window);
}

std::unique_ptr<const text::Typesetter> typesetWindow(const text::AttributedString &text, text::TextRange window,
                                                      long paragraphStart) {
  std::optional<bool> continued;
  // A window starting inside its paragraph may hold only words of the other direction, so it is
  // told the paragraph's; one at the start passes none.
  if (window.location > paragraphStart) continued = paragraphReadsRightToLeft(text.text(), paragraphStart);
  return std::make_unique<const text::Typesetter>(text, window, continued);
}

}  // namespace lumard
