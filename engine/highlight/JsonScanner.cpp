// JSON and its commented kin: keys, strings, numbers and literals.
#include "engine/highlight/Scanner.h"

namespace lumard {

using namespace chars;

void Scanner::json() {
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    if (c == u'"') {
      string(u"\"", false, true);
      if (nextNonSpace() == u':') retag(TextRole::variable);  // an object key
    } else if (startsWith(u"//")) {
      skipToLineEnd();
      mark(start, TextRole::comment);
    } else if (isDigit(c) || (c == u'-' && isDigit(at(pos + 1)))) {
      number();
    } else if (isNameStart(c)) {
      const std::u16string_view word = identifier();
      if (word == u"true" || word == u"false" || word == u"null") mark(start, TextRole::number);
    } else {
      ++pos;
    }
  }
}

}  // namespace lumard
