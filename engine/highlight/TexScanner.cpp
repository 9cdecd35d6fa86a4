// TeX and LaTeX: comments, control sequences, alignment marks, numbers and
// the names of environments after \begin and \end.
#include "engine/highlight/Scanner.h"

namespace lumard {

using namespace chars;

void Scanner::tex() {
  bool afterBeginOrEnd = false;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    if (c == u' ' || isNewline(c)) {
      ++pos;
    } else if (c == u'%') {
      skipToLineEnd();
      mark(start, TextRole::comment);
    } else if (c == u'&') {
      ++pos;
      mark(start, TextRole::keyword);
    } else if (isDigit(c)) {
      while (pos < text.size() && (isDigit(text[pos]) || text[pos] == u'.')) ++pos;
      mark(start, TextRole::number);
    } else if (c == u'\\') {
      if (pos + 1 >= text.size()) {
        ++pos;
      } else if (isAsciiLetter(text[pos + 1])) {
        ++pos;
        while (pos < text.size() && (isAsciiLetter(text[pos]) || text[pos] == u'@')) ++pos;
        const std::u16string_view name = text.substr(start + 1, pos - start - 1);
        afterBeginOrEnd = name == u"begin" || name == u"end";
      } else {
        pos += 2;  // a control symbol
      }
      mark(start, TextRole::keyword);
    } else if (c == u'{' && afterBeginOrEnd) {
      size_t end = pos + 1;
      while (end < text.size() && text[end] != u'}' && !isNewline(text[end])) ++end;
      pos = end;  // the "}" is passed over by the next step
      mark(start + 1, TextRole::type);
      afterBeginOrEnd = false;
    } else {
      ++pos;
      afterBeginOrEnd = false;
    }
  }
}

}  // namespace lumard
