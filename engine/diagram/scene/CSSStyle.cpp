#include "engine/diagram/scene/CSSStyle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>

#include "platform/unicode/CNumber.h"

namespace lumard {

using graphics::Color;

namespace {

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits at any of `separators`, dropping empty pieces.
std::vector<std::string_view> split(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find_first_of(separators, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) pieces.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// The whole text as a finite decimal number in the C locale; "inf", "nan"
// and values out of range do not read.
std::optional<double> number(std::string_view text) {
  if (text.size() > 64) return std::nullopt;
  const std::optional<double> value = unicode::readCNumber(text);
  if (!value || !std::isfinite(*value) || errno == ERANGE) return std::nullopt;
  return value;
}

// The whole text as a decimal integer with an optional sign.
std::optional<long long> integer(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    value = value * 10 + (text[k] - '0');
  }
  return text[0] == '-' ? -value : value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Color> hexColor(std::string_view digits) {
  // Every character must be a hex digit ("#12345g" and "#0x1234" name none).
  for (char c : digits)
    if (hexDigit(c) < 0) return std::nullopt;
  auto pair = [&](size_t i) { return (hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1])) / 255.0; };
  switch (digits.size()) {
    case 3:
      return Color::rgb(hexDigit(digits[0]) / 15.0, hexDigit(digits[1]) / 15.0, hexDigit(digits[2]) / 15.0);
    case 6: return Color::rgb(pair(0), pair(2), pair(4));
    case 8: return Color::rgb(pair(0), pair(2), pair(4), pair(6));
    default: return std::nullopt;
  }
}

std::optional<Color> rgbColor(std::string_view text) {
  size_t open = text.find('(');
  std::string_view inside = open == std::string_view::npos ? std::string_view{} : text.substr(open + 1);
  inside = inside.substr(0, inside.find(')'));
  std::vector<double> numbers;
  for (std::string_view piece : split(inside, ","))
    if (auto n = number(trim(piece))) numbers.push_back(*n);
  if (numbers.size() < 3) return std::nullopt;
  const double alpha = numbers.size() > 3 ? numbers[3] : 1;
  return Color::rgb(numbers[0] / 255, numbers[1] / 255, numbers[2] / 255, alpha).clamped();
}

std::optional<DiagramPaint> paint(std::string_view value) {
  if (auto c = CSSStyle::color(value)) return DiagramPaint::custom(*c);
  return std::nullopt;
}

std::string withoutAll(std::string_view text, std::string_view needle) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t found = text.find(needle, at);
    out.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) return out;
    at = found + needle.size();
  }
}

}  // namespace

std::optional<Color> CSSStyle::color(std::string_view text) {
  const std::string t = lower(trim(text));
  if (t == "transparent" || t == "none") return Color::rgb(0, 0, 0, 0);
  if (!t.empty() && t[0] == '#') return hexColor(std::string_view(t).substr(1));
  if (t.starts_with("rgb")) return rgbColor(t);
  const auto &names = cssNames();
  auto found = names.find(t);
  if (found == names.end()) return std::nullopt;
  return Color::hex(found->second);
}

CSSStyle::CSSStyle(std::string_view text) {
  for (std::string_view piece : split(text, ",;")) {
    // The first colon with text before it splits property from value.
    const size_t start = piece.find_first_not_of(':');
    if (start == std::string_view::npos) continue;
    const size_t colon = piece.find(':', start);
    if (colon == std::string_view::npos || colon + 1 >= piece.size()) continue;
    const std::string property = lower(trim(piece.substr(start, colon - start)));
    const std::string_view rest = piece.substr(colon + 1);  // keeps any later colons
    if (property.empty()) continue;
    const std::string value(trim(withoutAll(trim(rest), "!important")));

    if (property == "fill" || property == "background" || property == "background-color") {
      fill = paint(value);
    } else if (property == "stroke" || property == "border-color") {
      stroke = paint(value);
    } else if (property == "color") {
      textColor = paint(value);
    } else if (property == "stroke-width") {
      std::optional<double> width = number(withoutAll(value, "px"));
      strokeWidth = width ? std::optional(std::clamp(*width, 0.0, 100.0)) : std::nullopt;
    } else if (property == "stroke-dasharray") {
      std::vector<double> lengths;
      for (std::string_view p : split(value, " ,"))
        if (auto n = number(p); n && *n >= 0) lengths.push_back(*n);
      dash = std::move(lengths);
    } else if (property == "font-weight") {
      auto weight = integer(value);
      bold = value == "bold" || (weight && *weight > 599);
    }
  }
}

void CSSStyle::merge(const CSSStyle &other) {
  if (other.fill) fill = other.fill;
  if (other.stroke) stroke = other.stroke;
  if (other.strokeWidth) strokeWidth = other.strokeWidth;
  if (other.textColor) textColor = other.textColor;
  if (other.dash) dash = other.dash;
  bold = bold || other.bold;
}

}  // namespace lumard
