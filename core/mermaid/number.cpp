#include "mermaid/number.h"

#include <charconv>
#include <cstddef>

namespace lumard::mermaid {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal magnitude of a syntactically valid number, roughly: where its
// first significant digit stands relative to the units, exponent included.
// Only its sign matters: it tells an underflow from an overflow.
long magnitude(std::string_view digits, long exponent) {
  long place = 0;
  bool seenPoint = false, significant = false;
  for (char c : digits) {
    if (c == '.') {
      seenPoint = true;
    } else if (!significant && c == '0') {
      if (seenPoint) --place;
    } else {
      significant = true;
      if (!seenPoint) ++place;
    }
  }
  return place + exponent;
}

}  // namespace

std::optional<float> readNumber(std::string_view text) {
  // from_chars takes no "+", and takes "inf", "nan" and more: the syntax is
  // checked here first.
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t mantissaStart = i;
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (digits == 0) return std::nullopt;
  const std::string_view mantissa = text.substr(mantissaStart, i - mantissaStart);
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
    for (; i < text.size() && isDigit(text[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (minus) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  float value = 0;
  const char *first = text.data() + mantissaStart;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as zero; too large is no number at all (it would turn
    // every share of a total into NaN).
    if (magnitude(mantissa, exponent) > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace lumard::mermaid
