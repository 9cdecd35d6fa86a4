// YAML: keys, list dashes, document markers, quoted and plain values,
// anchors and aliases, comments.
#include <array>
#include <string>

#include "engine/highlight/Scanner.h"
#include "platform/unicode/CNumber.h"

namespace lumard {

using namespace chars;

namespace {

bool isLiteral(std::u16string_view value) {
  static constexpr std::array<std::u16string_view, 8> literals{u"true", u"false", u"yes", u"no",
                                                                u"on",   u"off",   u"null", u"~"};
  if (value.size() > 5) return false;
  std::u16string lower(value);
  for (char16_t &c : lower)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  for (std::u16string_view literal : literals)
    if (lower == literal) return true;
  return false;
}

// The whole value reads as a floating-point number by the C library's rules
// (decimal, hexadecimal, "inf", "nan"), with no leading white space.
bool readsAsNumber(std::u16string_view value) {
  if (value.empty()) return false;
  std::string ascii;
  ascii.reserve(value.size());
  for (char16_t c : value) {
    if (c == 0 || c >= 128) return false;  // the C locale reads ASCII only
    ascii.push_back(char(c));
  }
  return unicode::readCNumber(ascii).has_value();
}

}  // namespace

void Scanner::yamlPlainScalar() {
  const size_t start = pos;
  while (pos < text.size() && !isNewline(text[pos]) && !(text[pos] == u'#' && pos > start && isBlank(text[pos - 1])))
    ++pos;
  size_t end = pos;
  while (end > start && isBlank(text[end - 1])) --end;
  const std::u16string_view value = text.substr(start, end - start);
  if (isLiteral(value) || readsAsNumber(value)) markRange(start, end, TextRole::number);
}

void Scanner::yaml() {
  bool lineStart = true;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    const size_t start = pos;
    const char16_t next = at(pos + 1);
    if (isBlank(c)) {
      ++pos;
    } else if (isNewline(c)) {
      ++pos;
      lineStart = true;
    } else if (c == u'#' && (pos == 0 || isBlank(text[pos - 1]) || isNewline(text[pos - 1]))) {
      skipToLineEnd();
      mark(start, TextRole::comment);
    } else if (lineStart && (startsWith(u"---") || startsWith(u"..."))) {
      pos += 3;
      mark(start, TextRole::keyword);
    } else if (lineStart && c == u'-' && (isBlank(next) || isNewline(next))) {
      ++pos;  // a list dash: what follows may be a key
    } else if (c == u'"' || c == u'\'') {
      string(c == u'"' ? u"\"" : u"'", false, c == u'"');
      if (lineStart && nextNonSpace() == u':') retag(TextRole::variable);  // a quoted key
      lineStart = false;
    } else if (c == u'&' || c == u'*') {
      ++pos;
      identifier();
      mark(start, TextRole::type);
      lineStart = false;
    } else if (!lineStart || !isNameChar(c)) {
      yamlPlainScalar();
      lineStart = false;
    } else {
      lineStart = false;
      size_t end = pos;
      for (; end < text.size(); ++end) {
        const char16_t k = text[end];
        if (isNewline(k) || k == u'#') break;
        if (k == u':' && (end + 1 == text.size() || isBlank(text[end + 1]) || isNewline(text[end + 1]))) {
          pos = end + 1;
          markRange(start, end, TextRole::variable);
          break;
        }
      }
      if (pos == start) yamlPlainScalar();  // no key on this line
    }
  }
}

}  // namespace lumard
