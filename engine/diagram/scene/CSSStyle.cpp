#include "engine/diagram/scene/CSSStyle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <numbers>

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

// One argument of a colour function: a number with its unit, if any.
struct Argument {
  double value = 0;
  std::string_view unit;  // "", "%", "deg", "rad", "grad" or "turn"
};

// The arguments of a functional colour, `rgb(…)` or `hsl(…)`: the text after
// the first "(" up to the first ")" (or the end), in the legacy form with
// commas as in the modern one with spaces and a "/" before the alpha.
// Pieces that are no number are skipped.
std::vector<Argument> arguments(std::string_view text) {
  const size_t open = text.find('(');
  std::string_view inside = open == std::string_view::npos ? std::string_view{} : text.substr(open + 1);
  inside = inside.substr(0, inside.find(')'));
  std::vector<Argument> out;
  for (std::string_view piece : split(inside, ", \t/")) {
    for (std::string_view unit : {"%", "deg", "grad", "rad", "turn", ""}) {
      if (!piece.ends_with(unit)) continue;
      if (auto n = number(piece.substr(0, piece.size() - unit.size()))) out.push_back({*n, unit});
      break;
    }
  }
  return out;
}

// A colour channel of `rgb()`: 0...255, or a percentage.
double channel(const Argument &a) { return a.unit == "%" ? a.value / 100 : a.value / 255; }

// An alpha: 0...1, or a percentage; 1 when absent.
double alphaOf(const std::vector<Argument> &args) {
  if (args.size() < 4) return 1;
  return args[3].unit == "%" ? args[3].value / 100 : args[3].value;
}

std::optional<Color> rgbColor(std::string_view text) {
  const std::vector<Argument> args = arguments(text);
  if (args.size() < 3) return std::nullopt;
  return Color::rgb(channel(args[0]), channel(args[1]), channel(args[2]), alphaOf(args)).clamped();
}

// Hue in degrees, saturation and lightness in per cent (the "%" may be left
// out), as CSS converts them.
std::optional<Color> hslColor(std::string_view text) {
  const std::vector<Argument> args = arguments(text);
  if (args.size() < 3) return std::nullopt;
  double hue = args[0].value;
  if (args[0].unit == "rad") hue *= 180 / std::numbers::pi;
  else if (args[0].unit == "grad") hue *= 0.9;
  else if (args[0].unit == "turn") hue *= 360;
  hue = std::fmod(std::fmod(hue, 360) + 360, 360);
  const double s = std::clamp(args[1].value / 100, 0.0, 1.0), l = std::clamp(args[2].value / 100, 0.0, 1.0);
  auto f = [&](double n) {
    const double k = std::fmod(n + hue / 30, 12);
    const double a = s * std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  return Color::rgb(f(0), f(8), f(4), alphaOf(args)).clamped();
}

// Declarations are separated by "," as by ";", except within the
// parentheses of a value such as `rgb(255, 0, 0)`; a "(" never closed
// protects nothing.
std::vector<std::string_view> declarations(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0, depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    else if (c == ';' || (c == ',' && depth == 0)) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
      depth = 0;
    }
  }
  if (depth > 0) {
    // Unclosed: the piece from the last separator on splits at commas.
    for (std::string_view p : split(text.substr(start), ",")) pieces.push_back(p);
  } else if (start < text.size()) {
    pieces.push_back(text.substr(start));
  }
  return pieces;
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
  if (t.starts_with("hsl")) return hslColor(t);
  const auto &names = cssNames();
  auto found = names.find(t);
  if (found == names.end()) return std::nullopt;
  return Color::hex(found->second);
}

CSSStyle::CSSStyle(std::string_view text) {
  for (std::string_view piece : declarations(text)) {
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
