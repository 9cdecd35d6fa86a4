// HTML, XML and their kin: comments, entities, tags with their attributes.
#include "engine/highlight/Scanner.h"

namespace lumard {

using namespace chars;

// Each pass moves pos by at least one unit, and text outside comments, entities and tags gets no
// span. The comment test comes first because "<!" would also pass as the start of a tag.
void Scanner::markup() {
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    const char16_t next = at(pos + 1);
    if (startsWith(u"<!--")) {
      // Searched from the comment's own start, so "<!-->" is whole.
      const size_t close = text.find(u"-->", start);
      pos = close == std::u16string_view::npos ? text.size() : close + 3;
      mark(start, TextRole::comment);
    } else if (c == u'&') {
      // At most eleven name characters or "#" are looked at before the ";", so "&amp;" becomes one
      // number span of five units.
      size_t end = pos + 1;
      while (end < text.size() && end - pos <= 11 && (isNameChar(text[end]) || text[end] == u'#')) ++end;
      if (at(end) == u';') {
        pos = end + 1;
        mark(start, TextRole::number);
      } else {
        // With no ";" the units looked at stay uncoloured; end is at least pos + 1, so the scan
        // still advances.
        pos = end;
      }
    } else if (c == u'<' && (isNameStart(next) || next == u'!' || next == u'/' || next == u'?')) {
      // The "<" in "a < b" does not get here, since a blank follows it.
      ++pos;
      if (next == u'/' || next == u'!' || next == u'?') ++pos;
      while (pos < text.size() && (isNameChar(text[pos]) || text[pos] == u'-' || text[pos] == u'.' || text[pos] == u':'))
        ++pos;
      mark(start, TextRole::keyword);
      tagInterior();
    } else {
      ++pos;
    }
  }
}

void Scanner::tagInterior() {
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    if (c == u'"' || c == u'\'') {
      // The quoted value is taken whole, so a ">" inside it does not end the tag. An unclosed
      // quote runs to the end of the text.
      const size_t close = text.find(c, pos + 1);
      pos = close == std::u16string_view::npos ? text.size() : close + 1;
      mark(start, TextRole::string);
    } else if ((c == u'/' || c == u'?') && at(pos + 1) == u'>') {
      pos += 2;
      mark(start, TextRole::keyword);
      return;
    } else if (c == u'>') {
      ++pos;
      mark(start, TextRole::keyword);
      return;
    } else if (isAsciiLetter(c) || c == u':' || c == u'@' || c == u'_' || c >= 128) {
      while (pos < text.size() && (isNameChar(text[pos]) || text[pos] == u'-' || text[pos] == u':' ||
                                   text[pos] == u'.' || text[pos] == u'@'))
        ++pos;
      mark(start, TextRole::variable);
    } else {
      ++pos;
    }
  }
}

}  // namespace lumard
