// The table-driven routine: any language described by a Grammar record.
#include <algorithm>
#include <array>

#include "engine/highlight/Scanner.h"
#include "platform/unicode/CaseMapping.h"

namespace lumard {

using namespace chars;

namespace {

// The role of a word by the grammar's sets, looked up in their order.
std::optional<TextRole> wordRole(const Grammar &g, std::u16string_view word) {
  if (g.keywords.contains(word)) return TextRole::keyword;
  if (g.constants.contains(word)) return TextRole::number;
  if (g.types.contains(word)) return TextRole::type;
  if (g.builtins.contains(word)) return TextRole::function;
  return std::nullopt;
}

// The role of a word in a case-insensitive grammar. ASCII words are
// lower-cased into a small buffer (no word longer than it is in any set);
// other words take the full Unicode mapping, which may reach ASCII
// (the Kelvin sign lower-cases to "k").
std::optional<TextRole> foldedWordRole(const Grammar &g, std::u16string_view word) {
  std::array<char16_t, 32> buffer;
  bool ascii = true;
  for (char16_t c : word) ascii = ascii && c < 128;
  if (!ascii) return wordRole(g, unicode::toLower(word));
  if (word.size() > buffer.size()) return std::nullopt;
  for (size_t i = 0; i < word.size(); ++i) {
    const char16_t c = word[i];
    buffer[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
  }
  return wordRole(g, {buffer.data(), word.size()});
}

// The end of a character literal whose "'" is at `open`, or 0 when none
// closes within one character or one escape (a lifetime, a stray quote).
size_t charLiteralEnd(std::u16string_view text, size_t open) {
  size_t i = open + 1;
  if (i >= text.size() || text[i] == u'\'' || isNewline(text[i])) return 0;
  if (text[i] == u'\\') {
    // An escape: the escaped unit, then up to "\u{10FFFF}"'s worth of digits.
    const size_t limit = std::min(text.size(), i + 11);
    for (i += 2; i < limit && !isNewline(text[i]); ++i)
      if (text[i] == u'\'') return i + 1;
    return 0;
  }
  const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] < 0xE000;
  i += pair ? 2 : 1;
  return i < text.size() && text[i] == u'\'' ? i + 1 : 0;
}

}  // namespace

void Scanner::code(const Grammar &g) {
  bool lineStart = true;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (isBlank(c)) {
      ++pos;
      continue;
    }
    if (isNewline(c)) {
      ++pos;
      lineStart = true;
      continue;
    }
    const bool atLineStart = lineStart;
    lineStart = false;
    const size_t start = pos;

    if (c == u'#' && g.preprocessor && atLineStart) {
      skipToLineEnd();
      mark(start, TextRole::keyword);
      continue;
    }
    bool done = false;
    for (const auto &[open, close] : g.blockComments) {
      if (!startsWith(open)) continue;
      const size_t end = text.find(close, pos + open.size());
      pos = end == std::u16string_view::npos ? text.size() : end + close.size();
      mark(start, TextRole::comment);
      done = true;
      break;
    }
    if (done) continue;
    for (const std::u16string &prefix : g.lineComments) {
      if (!startsWith(prefix)) continue;
      skipToLineEnd();
      mark(start, TextRole::comment);
      done = true;
      break;
    }
    if (done) continue;
    for (const std::u16string &delimiter : g.strings) {
      if (!startsWith(delimiter)) continue;
      string(delimiter, g.isMultiline(delimiter), true);
      done = true;
      break;
    }
    if (done) continue;
    if (c == u'\'' && g.charLiterals) {
      if (const size_t end = charLiteralEnd(text, pos)) {
        pos = end;
        mark(start, TextRole::string);
        continue;
      }
    }

    if (startsNumber()) {
      number();
      continue;
    }
    const char16_t next = at(pos + 1);
    if (c == u'@' && g.atNames && isNameStart(next)) {
      ++pos;
      identifier();
      mark(start, TextRole::function);
      continue;
    }
    if (g.sigilVariables.find(c) != std::u16string::npos && isNameStart(next)) {
      ++pos;
      identifier();
      mark(start, TextRole::variable);
      continue;
    }
    if (c == u':' && g.symbols && isNameStart(next) &&
        (pos == 0 || (!isNameChar(text[pos - 1]) && text[pos - 1] != u':'))) {
      ++pos;
      identifier();
      mark(start, TextRole::number);
      continue;
    }
    if (isNameStart(c) || (c == u'$' && g.dollarNames)) {
      const std::u16string_view word = identifier(g.dollarNames);
      std::optional<TextRole> role = g.caseInsensitive ? foldedWordRole(g, word) : wordRole(g, word);
      if (!role && nextNonSpace() == u'(') role = TextRole::function;
      if (!role && g.capitalizedTypes && word.front() >= u'A' && word.front() <= u'Z') role = TextRole::type;
      if (role) mark(start, *role);
      continue;
    }
    ++pos;
  }
}

}  // namespace lumard
