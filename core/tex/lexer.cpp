/*
 * Converts between UTF-8 and code points and steps the lexer over `%` comments. Decoding looks at
 * the first character alone and answers 0xFFFD for malformed bytes.
 */
#include "tex/lexer.h"

#include <algorithm>

namespace lumard::tex {

uint32_t firstScalarDecoded(std::string_view text) {
  if (text.empty()) return 0;
  auto b = reinterpret_cast<const unsigned char *>(text.data());
  uint32_t n = utf8Length(b[0]);
  if (n == 1) return b[0] < 0x80 ? b[0] : 0xFFFD;
  if (text.size() < n) return 0xFFFD;
  // The mask keeps the lead byte's payload. For E2 80 B2, n is 3: 2, then 0x80, then 0x2032.
  uint32_t v = b[0] & (0x7F >> n);
  for (uint32_t i = 1; i < n; ++i) {
    if ((b[i] & 0xC0) != 0x80) return 0xFFFD;
    v = (v << 6) | (b[i] & 0x3F);
  }
  // Indexed by length: a value below the entry would have fitted a shorter sequence.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
  return v;
}

uint32_t encodeUtf8(uint32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

void Lexer::skipComments() {
  while (at_ < src_.size() && src_[at_] == '%') {
    size_t nl = src_.find('\n', at_);
    // The newline goes with the comment, so no space token is left.
    at_ = nl == std::string_view::npos ? src_.size() : nl + 1;
    while (at_ < src_.size() && (src_[at_] == ' ' || src_[at_] == '\t')) ++at_;
  }
}

}  // namespace lumard::tex
