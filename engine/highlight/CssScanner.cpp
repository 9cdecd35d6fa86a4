// CSS and its dialects: selectors, properties, values with units, colours,
// functions, at-rules, strings and comments.
#include "engine/highlight/Scanner.h"

namespace lumard {

using namespace chars;

// Walks back from `index` to the nearest ":", ";", "{" or newline, and only a ":" met first makes
// it a value. In "color: red", "red" meets the ":", while "color" meets a line end or the start of
// the text and is none.
bool Scanner::isValue(size_t index) const {
  for (size_t i = index; i > 0; --i) {
    const char16_t c = text[i - 1];
    if (c == u':') return true;
    if (c == u';' || c == u'{' || isNewline(c)) return false;
  }
  return false;
}

void Scanner::css() {
  // Braces open so far; at 0, a name is taken as part of a selector.
  size_t depth = 0;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    const char16_t next = at(pos + 1);
    const char16_t before = pos > 0 ? text[pos - 1] : 0;
    if (startsWith(u"/*")) {
      // Searched from the comment's own start.
      const size_t close = text.find(u"*/", start);
      // An unclosed comment runs to the end of the text.
      pos = close == std::u16string_view::npos ? text.size() : close + 2;
      mark(start, TextRole::comment);
    } else if (startsWith(u"//") && (pos == 0 || isBlank(before) || isNewline(before))) {
      skipToLineEnd();  // not after a colon, as inside an address
      mark(start, TextRole::comment);
    } else if (c == u'"' || c == u'\'') {
      string(c == u'"' ? u"\"" : u"'", false, true);
    } else if (c == u'#' && depth > 0 && isNameChar(next)) {
      ++pos;
      while (pos < text.size() && isNameChar(text[pos])) ++pos;
      mark(start, TextRole::number);  // a colour
    } else if (c == u'@' && (isAsciiLetter(next) || next == u'_' || next >= 128)) {
      ++pos;
      while (pos < text.size() && (isNameChar(text[pos]) || text[pos] == u'-')) ++pos;
      mark(start, TextRole::keyword);
    } else if (c == u'{') {
      ++depth;
      ++pos;
    } else if (c == u'}') {
      // The count is unsigned, so a stray "}" must not take it below 0.
      if (depth > 0) --depth;
      ++pos;
    } else if (startsNumber() || (c == u'-' && isDigit(next) && (pos == 0 || !isNameChar(before)))) {
      // Taken without a test, as it may be a "-", so "-1.5em" becomes one span.
      ++pos;
      while (pos < text.size() && (isNameChar(text[pos]) || text[pos] == u'.' || text[pos] == u'%')) ++pos;
      mark(start, TextRole::number);  // with its unit
    } else if (isAsciiLetter(c) || c >= 128 || c == u'#' || c == u'$' || c == u'-' || c == u'.' || c == u'_') {
      ++pos;
      while (pos < text.size() && (isNameChar(text[pos]) || text[pos] == u'-')) ++pos;
      const char16_t following = nextNonSpace();
      // The order decides: a name before "{" is a nested selector before it can be anything else.
      // A plain value such as "red" before ";" fits no case and stays uncoloured.
      if (depth == 0 || following == u'{')
        mark(start, TextRole::type);  // a selector
      else if (following == u':' && !isValue(start))
        mark(start, TextRole::variable);  // a property
      else if (at(pos) == u'(')
        mark(start, TextRole::function);
      else if (c == u'$')
        mark(start, TextRole::variable);
    } else {
      ++pos;
    }
  }
}

}  // namespace lumard
