// TOML and INI: table headers, keys, strings of both quotes and lengths,
// numbers, booleans and comments.
#include "engine/highlight/Scanner.h"

namespace lumard {

using namespace chars;

void Scanner::toml() {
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
    const char16_t next = at(pos + 1);
    if ((c == u';' && atLineStart) || c == u'#') {
      skipToLineEnd();  // ";" opens a comment only first on a line, as in INI files
      mark(start, TextRole::comment);
    } else if (atLineStart && c == u'[') {
      size_t end = pos + 1;
      while (end < text.size() && text[end] != u']' && !isNewline(text[end])) ++end;
      if (end < text.size() && text[end] == u']') {
        ++end;
        if (at(end) == u']') ++end;
      }
      pos = end;
      mark(start, TextRole::type);
    } else if (c == u'"' || c == u'\'') {
      std::u16string_view delimiter = c == u'"' ? u"\"" : u"'";
      if (startsWith(u"\"\"\""))
        delimiter = u"\"\"\"";
      else if (startsWith(u"'''"))
        delimiter = u"'''";
      string(delimiter, delimiter.size() == 3, delimiter.front() == u'"');
    } else if (atLineStart && isNameChar(c)) {
      size_t end = pos;
      while (end < text.size() && text[end] != u'=' && !isNewline(text[end])) ++end;
      pos = end;  // the "=" is passed over by the next step
      while (end > start && isBlank(text[end - 1])) --end;
      markRange(start, end, TextRole::variable);
    } else if (startsNumber() || ((c == u'-' || c == u'+') && isDigit(next))) {
      number();
    } else if (isNameStart(c)) {
      const std::u16string_view word = identifier();
      if (word == u"true" || word == u"false") mark(start, TextRole::number);
    } else {
      ++pos;
    }
  }
}

}  // namespace lumard
