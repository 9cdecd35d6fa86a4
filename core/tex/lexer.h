// Cuts TeX source into control sequences, characters, spaces and the end.
#pragma once

#include <algorithm>

#include "tex/token.h"

namespace lumard::tex {

// Holds a view and a cursor, so the source must outlive the lexer and its tokens, whose text
// points into it; a space's text is a literal instead.
class Lexer {
 public:
  Lexer() = default;
  explicit Lexer(std::string_view src) : src_(src) {}
  // Every token reports `pos` instead of its own offset (macro bodies).
  Lexer(std::string_view src, uint32_t fixedPos) : src_(src), fixed_(fixedPos), hasFixed_(true) {}

  // Inline: the expander reads every token of a formula through it.
  [[gnu::always_inline]] inline Token next();

  std::string_view source() const { return src_; }
  size_t offset() const { return at_; }
  void seek(size_t offset) { at_ = offset; }
  bool hasFixedPos() const { return hasFixed_; }

 private:
  uint32_t posOf(size_t offset) const { return hasFixed_ ? fixed_ : uint32_t(offset); }
  void skipComments();
  static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }
  // Combining diacritical marks U+0300..U+036F: CC xx, or CD 80..AF.
  static bool isCombining(const char *p) {
    // Reads two bytes, so the caller first checks that two remain.
    auto b0 = static_cast<unsigned char>(p[0]), b1 = static_cast<unsigned char>(p[1]);
    return b0 == 0xCC || (b0 == 0xCD && b1 <= 0xAF);
  }

  std::string_view src_;
  size_t at_ = 0;
  uint32_t fixed_ = 0;
  bool hasFixed_ = false;
};

Token Lexer::next() {
  // Tested only where a token starts: in `\%` the backslash branch takes the percent sign as part
  // of the control sequence.
  if (at_ < src_.size() && src_[at_] == '%') skipComments();
  Token t;
  const size_t n = src_.size();
  const char *s = src_.data();
  if (at_ >= n) {
    t.text = s + n;
    t.pos = posOf(n);
    return t;
  }
  const size_t start = at_;
  t.text = s + start;
  t.pos = posOf(start);
  const char c = s[start];
  if (isWhite(c)) {
    while (at_ < n && isWhite(s[at_])) ++at_;
    // A run of blanks and newlines is one token that reads as a single space, whatever bytes it
    // held.
    t.text = " ";
    t.len = 1;
    t.kind = kSpace;
    return t;
  }
  if (c == '\\') {
    t.kind = kControl;
    ++at_;
    if (at_ < n && isLetter(s[at_])) {
      while (at_ < n && isLetter(s[at_])) ++at_;
      // The length is taken before the blanks are skipped: `\pi  x` gives a token of length 3,
      // then `x`, with no space between them.
      t.len = uint32_t(at_ - start);
      while (at_ < n && isWhite(s[at_])) ++at_;
    } else if (at_ < n) {
      size_t len = utf8Length(static_cast<unsigned char>(s[at_]));
      // The clamp keeps a character cut off by the end of the source inside it.
      at_ = std::min(n, at_ + len);
      t.len = uint32_t(at_ - start);
    } else {
      t.len = 1;
    }
    return t;
  }
  t.kind = kChar;
  at_ = std::min(n, at_ + utf8Length(static_cast<unsigned char>(c)));
  while (at_ + 2 <= n && isCombining(s + at_)) at_ += 2;
  // Combining marks join their base: `e` followed by CC 81 is one token of length 3.
  t.len = uint32_t(at_ - start);
  return t;
}

}  // namespace lumard::tex
