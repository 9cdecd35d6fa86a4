/*
 * Moves a shared position through the text and turns the stretch passed over into a coloured span.
 * A caller saves pos as its start, lets a routine advance pos, then calls mark, which appends what
 * lies between the two. Strings and numbers mark themselves, while identifier and skipToLineEnd
 * leave the marking to the caller. The two lookahead queries leave pos where it is.
 */
#include "engine/highlight/Scanner.h"

#include <algorithm>

namespace lumard {

using namespace chars;

void Scanner::mark(size_t start, TextRole role) {
  if (pos <= start) return;
  spans.push_back({{long(start), long(pos - start)}, role});
}

void Scanner::skipToLineEnd() {
  size_t newline = text.find(u'\n', pos);
  pos = newline == std::u16string_view::npos ? text.size() : newline;
}

void Scanner::string(std::u16string_view delimiter, bool multiline, bool escapes) {
  const size_t start = pos;
  pos = std::min(pos + delimiter.size(), text.size());
  const char16_t first = delimiter.empty() ? 0 : delimiter.front();
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (escapes && c == u'\\') {
      // The backslash and the unit after it are passed together, so an escaped delimiter does not
      // close the string.
      pos = std::min(pos + 2, text.size());
    } else if (c == first && startsWith(delimiter)) {
      pos += delimiter.size();
      break;
    } else if (c == u'\n' && !multiline) {
      // The newline stays outside the span, for the caller to see as a line end.
      break;
    } else {
      ++pos;
    }
  }
  mark(start, TextRole::string);
}

void Scanner::number() {
  const size_t start = pos;
  const bool hex = text.substr(start).starts_with(u"0x");
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (isNameChar(c)) {
      // Letters are taken too, which covers hex digits, exponents and suffixes. A sign goes on
      // only after an "e" outside hex: "1e-5" is one number, but "0x1e+2" stops before the "+".
      ++pos;
    } else if ((c == u'+' || c == u'-') &&
               (pos == start || (!hex && (text[pos - 1] == u'e' || text[pos - 1] == u'E')))) {
      ++pos;
    } else if (c == u'.' && isDigit(at(pos + 1))) {
      ++pos;
    } else {
      break;
    }
  }
  mark(start, TextRole::number);
}

std::u16string_view Scanner::identifier(bool dollar) {
  const size_t start = pos;
  while (pos < text.size() && (isNameChar(text[pos]) || (dollar && text[pos] == u'$'))) ++pos;
  return text.substr(start, pos - start);
}

bool Scanner::startsNumber() const {
  if (pos >= text.size()) return false;
  if (pos > 0 && isNameChar(text[pos - 1])) return false;
  const char16_t c = text[pos];
  if (isDigit(c)) return true;
  // The second dot of "..5" starts no number.
  return c == u'.' && isDigit(at(pos + 1)) && (pos == 0 || text[pos - 1] != u'.');
}

char16_t Scanner::nextNonSpace() const {
  size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  return at(i);
}

}  // namespace lumard
