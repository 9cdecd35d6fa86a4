#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>

namespace lumard::graphics {

namespace {
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

Color Color::clamped() const { return {unit(red), unit(green), unit(blue), unit(alpha)}; }

}  // namespace lumard::graphics
