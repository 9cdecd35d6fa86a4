#include "engine/diagram/scene/RoundedCorner.h"

#include <algorithm>
#include <cmath>

namespace lumard {

graphics::Point onRoundedCorner(const graphics::Rect &r, graphics::Point p, double radius) {
  const double kx = std::clamp(p.x, r.minX() + radius, r.maxX() - radius);
  const double ky = std::clamp(p.y, r.minY() + radius, r.maxY() - radius);
  if (kx == p.x || ky == p.y) return p;
  // The line c + t d meets the arc's circle round (kx, ky) at its far side.
  const graphics::Point c{r.midX(), r.midY()}, d{p.x - c.x, p.y - c.y}, m{c.x - kx, c.y - ky};
  const double a = d.x * d.x + d.y * d.y, b = 2 * (m.x * d.x + m.y * d.y), k = m.x * m.x + m.y * m.y - radius * radius;
  const double disc = b * b - 4 * a * k;
  if (a <= 0 || disc < 0) return p;
  const double t = (-b + std::sqrt(disc)) / (2 * a);
  return {c.x + t * d.x, c.y + t * d.y};
}

}  // namespace lumard
