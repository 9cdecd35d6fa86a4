#include "mermaid/number.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>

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

// Both precisions read the same syntax; whether a value is in range is
// always judged as a float, so the double reading refuses what the float
// one refuses.
template <typename T>
std::optional<T> readDecimal(std::string_view text) {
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

  T value = 0;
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
  if constexpr (!std::is_same_v<T, float>) {
    // What a float cannot hold is refused, and what it reads as zero is zero.
    const std::optional<float> single = readDecimal<float>(text);
    if (!single || *single == 0) return single;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<float> readNumber(std::string_view text) { return readDecimal<float>(text); }
std::optional<double> readExactNumber(std::string_view text) { return readDecimal<double>(text); }

ExactText exactText(double exact, float stored) {
  ExactText out;
  if (double(stored) != exact)
    out.size = size_t(std::to_chars(out.bytes, out.bytes + sizeof out.bytes, exact).ptr - out.bytes);
  return out;
}

}  // namespace lumard::mermaid

namespace lumard::mermaid {

namespace {

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text without the "_" that stand between two digits (hex digits in a
// hex float); none when an "_" stands anywhere else.
std::optional<std::string> withoutDigitSeparators(std::string_view text, bool hex) {
  const auto digit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out.push_back(text[i]);
      continue;
    }
    if (out.empty() || i + 1 >= text.size() || !digit(out.back()) || !digit(text[i + 1])) return std::nullopt;
  }
  return out;
}

// Hex digits with an optional point, then an optional binary exponent.
template <typename T>
std::optional<T> readHexFloat(std::string_view digits, bool negative) {
  size_t i = 0, count = 0;
  while (i < digits.size() && isHexDigit(digits[i])) ++i, ++count;
  if (i < digits.size() && digits[i] == '.')
    for (++i; i < digits.size() && isHexDigit(digits[i]); ++i) ++count;
  if (count == 0) return std::nullopt;
  if (i < digits.size() && (digits[i] == 'p' || digits[i] == 'P')) {
    ++i;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
    if (i >= digits.size() || !isDigit(digits[i])) return std::nullopt;
    while (i < digits.size() && isDigit(digits[i])) ++i;
  }
  if (i != digits.size()) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
  // Out of range either way is refused: a hex float that small or large is
  // no flow anyone wrote on purpose.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  if constexpr (!std::is_same_v<T, float>) {
    const std::optional<float> single = readHexFloat<float>(digits, negative);
    if (!single || *single == 0) return single;
  }
  return negative ? -value : value;
}

template <typename T>
std::optional<T> readFigure(std::string_view text) {
  const std::string_view unsigned_ = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
  const bool hex = unsigned_.size() > 2 && unsigned_[0] == '0' && (unsigned_[1] == 'x' || unsigned_[1] == 'X');
  const std::optional<std::string> plain = withoutDigitSeparators(text, hex);
  if (!plain) return std::nullopt;
  const std::string_view s = *plain;
  const bool negative = !s.empty() && s.front() == '-';
  const std::string_view body = !s.empty() && (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
  if (hex) return readHexFloat<T>(body.substr(2), negative);
  const std::optional<T> value = readDecimal<T>(s);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> readFigureNumber(std::string_view text) { return readFigure<float>(text); }
std::optional<double> readExactFigureNumber(std::string_view text) { return readFigure<double>(text); }

std::optional<uint32_t> readBitNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    const std::string_view zeros = text.substr(1);
    if (zeros.empty() || zeros.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    return 0;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_' && i > 0 && i + 1 < text.size() && isDigit(text[i - 1]) && isDigit(text[i + 1])) continue;
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(value);
}

}  // namespace lumard::mermaid
