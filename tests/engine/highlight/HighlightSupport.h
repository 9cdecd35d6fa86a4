// Spans written as the text they cover and their role, so a case reads as
// the code it colours.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/highlight/SyntaxHighlighter.h"
#include "platform/unicode/Utf.h"

namespace lumard::test {

using Marked = std::vector<std::pair<std::string, TextRole>>;

inline Marked marked(std::u16string_view code, const std::vector<SyntaxSpan> &spans) {
  Marked out;
  for (const SyntaxSpan &s : spans)
    out.emplace_back(unicode::encodeUtf8(code.substr(size_t(s.range.location), size_t(s.range.length))), s.role);
  return out;
}

inline Marked highlight(std::string_view code, std::string_view info) {
  const std::u16string text = unicode::decodeUtf8(code);
  return marked(text, SyntaxHighlighter::spans(text, unicode::decodeUtf8(info)));
}

// Ranges non-empty, inside the text, ascending and apart.
inline bool wellFormed(const std::vector<SyntaxSpan> &spans, size_t length) {
  long end = 0;
  for (const SyntaxSpan &s : spans) {
    if (s.range.length <= 0 || s.range.location < end || size_t(s.range.end()) > length) return false;
    if (rawValue(s.role) < 4 || rawValue(s.role) > 10) return false;
    end = s.range.end();
  }
  return true;
}

}  // namespace lumard::test

namespace lumard {
inline std::ostream &operator<<(std::ostream &os, TextRole role) {
  static const char *names[] = {"text", "muted", "link", "code", "keyword", "string",
                                "comment", "number", "type", "function", "variable"};
  const int raw = rawValue(role);
  return os << (raw >= 0 && raw <= 10 ? names[raw] : "?");
}
}  // namespace lumard
