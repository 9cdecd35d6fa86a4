// The table-driven routine: any language described by a Grammar record.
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
    if (isNameStart(c)) {
      const std::u16string_view word = identifier();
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
