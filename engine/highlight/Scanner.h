// One forward pass over the UTF-16 code units of a code block, appending a
// range with a text role for every token recognised. One scanner per call;
// the text is scanned in place. `code` scans the seventeen table-driven
// languages; the other routines are written by hand, one per language family
// (each in its own file).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/highlight/Grammar.h"
#include "engine/style/TextRole.h"
#include "platform/text/TextRange.h"

namespace lumard {

// A coloured range, in UTF-16 code units of the scanned text.
struct SyntaxSpan {
  text::TextRange range;
  TextRole role = TextRole::text;
  bool operator==(const SyntaxSpan &) const = default;
};

namespace chars {
// Every code unit of 128 or more counts as a letter, each half of a
// surrogate pair included.
constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
constexpr bool isNameChar(char16_t c) { return isAsciiLetter(c) || isDigit(c) || c == u'_' || c >= 128; }
constexpr bool isNameStart(char16_t c) { return isNameChar(c) && !isDigit(c); }
constexpr bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
constexpr bool isNewline(char16_t c) { return c == u'\n'; }
}  // namespace chars

struct Scanner {
  // Room for a span every 32 code units, a typical density, so a large
  // text is not copied over and over as its spans grow.
  explicit Scanner(std::u16string_view text) : text(text) { spans.reserve(text.size() / 32 + 4); }

  const std::u16string_view text;
  size_t pos = 0;
  std::vector<SyntaxSpan> spans;

  // Shared routines.
  // Appends [start, pos) with the role unless it is empty.
  void mark(size_t start, TextRole role);
  // Moves to the next newline (not past it) or the end.
  void skipToLineEnd();
  // A string opened by `delimiter` at pos, up to the same delimiter, the
  // line end (unless multiline) or the end of the text: string.
  void string(std::u16string_view delimiter, bool multiline, bool escapes);
  // A number from pos (a leading sign included): number.
  void number();
  // Moves over name characters (and `dollar` signs when set); gives the
  // word passed.
  std::u16string_view identifier(bool dollar = false);
  bool startsNumber() const;
  // The first code unit at or after pos that is not a blank; 0 at the end.
  char16_t nextNonSpace() const;

  // Scanning routines, each from pos to the end of the text.
  void code(const Grammar &grammar);
  void shell();
  void markup();
  void json();
  void yaml();
  void toml();
  void css();
  void diff();
  void tex();

  // The code unit at i, or 0 outside the text.
  char16_t at(size_t i) const { return i < text.size() ? text[i] : 0; }
  bool startsWith(std::u16string_view prefix) const { return text.substr(pos).starts_with(prefix); }
  bool atEnd() const { return pos >= text.size(); }

 private:
  // The attributes of a markup tag up to its ">" (keyword) or the end.
  void tagInterior();
  // A YAML plain value from pos: number when it reads as one.
  void yamlPlainScalar();
  // Whether the CSS word at index stands after a ":" in its declaration.
  bool isValue(size_t index) const;
  // Appends [start, end) with the role unless it is empty.
  void markRange(size_t start, size_t end, TextRole role) {
    if (end > start) spans.push_back({{long(start), long(end - start)}, role});
  }
  // Changes the role of the range appended last.
  void retag(TextRole role) {
    if (!spans.empty()) spans.back().role = role;
  }
};

}  // namespace lumard
