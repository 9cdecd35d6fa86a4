#include "engine/diagram/charts/ChartNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/unicode/CNumber.h"

namespace lumard::ChartLayouts {

std::string format(double value) {
  if (std::isnan(value)) return "nan";  // never "-nan"
  if (std::fabs(value) < 1e15 && value == std::round(value)) return std::to_string(int64_t(value));
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
  return std::string(buffer, end);
}

std::vector<double> ticks(double low, double high, int count) {
  if (!(low < high) || std::isinf(low) || std::isinf(high)) return {low};
  const double raw = (high - low) / std::max(count, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double ratio = raw / magnitude;
  const double factor = ratio >= 7.07 ? 10 : ratio >= 3.16 ? 5 : ratio >= 1.41 ? 2 : 1;
  const double step = magnitude * factor;
  // A range too wide or too narrow for doubles has no round steps.
  if (!(step > 0) || !std::isfinite(step)) return {low};
  const double tolerance = step * 1e-9;
  // A bound within a relative 1e-9 of a step is that step: -0.3 / 0.1 is
  // -2.9999999999999996, whose ceiling would lose the tick at -0.3.
  const double q = low / step, near = std::round(q);
  const double first = step * (std::fabs(q - near) <= 1e-9 * std::max(1.0, std::fabs(q)) ? near : std::ceil(q));
  std::vector<double> out;
  for (double v = first; v <= high + tolerance && out.size() < 50; v += step)
    out.push_back(std::fabs(v) < tolerance ? 0 : v);
  return out;
}

std::vector<std::string> values(std::string_view packed) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t cut = packed.find('\x1F', from);
    out.emplace_back(packed.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
    if (cut == std::string_view::npos) return out;
    from = cut + 1;
  }
}

std::optional<double> number(std::string_view text) {
  // strtod also reads hexadecimal, "inf" and "nan": only decimal forms pass.
  if (text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  const std::optional<double> v = unicode::readCNumber(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

double exactValue(const DiagramSource &source, const LumardDiagramElement &e) {
  if (e.style.len == 0) return e.value;
  return number(source.text(e.style)).value_or(e.value);
}

std::optional<long long> integer(std::string_view text) {
  // from_chars takes no "+": it is dropped here, once.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (plus && text.starts_with('-')) return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace lumard::ChartLayouts
