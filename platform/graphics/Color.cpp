/*
 * Bounds colour components to 0...1 and compares colours by their luminance.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>

namespace lumard::graphics {

namespace {
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
}  // namespace

Color Color::clamped() const { return {unit(red), unit(green), unit(blue), unit(alpha)}; }

double Color::luminance() const { return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue); }

double Color::contrast(const Color &a, const Color &b) {
  // The order of the two does not matter: white and black give 1.05 / 0.05 = 21 either way, equal
  // colours 1.
  const double la = a.luminance(), lb = b.luminance();
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace lumard::graphics
