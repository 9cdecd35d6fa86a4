// Whether a straight segment meets a box: the one test that routing steps
// at every level (the layered engine, the diagram kinds' edge routines) use
// to keep a line off a node. Header only, so that a part built on its own
// needs nothing more than the geometry it already has.
#pragma once

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/graphics/Geometry.h"

namespace lumard::graphics {

// Liang-Barsky: the part of the segment inside each pair of sides, narrowed
// side by side, as the fractions [t0, t1] of the way from p to q; none
// when it lies outside. Touching the border counts.
inline std::optional<std::pair<double, double>> segmentPart(Point p, Point q, const Rect &r) {
  double t0 = 0, t1 = 1;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double sides[4][2] = {{-dx, p.x - r.minX()}, {dx, r.maxX() - p.x}, {-dy, p.y - r.minY()}, {dy, r.maxY() - p.y}};
  for (const auto &[towards, room] : sides) {
    if (towards == 0) {
      if (room < 0) return std::nullopt;
      continue;
    }
    const double t = room / towards;
    if (towards < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

inline bool segmentMeets(Point p, Point q, const Rect &r) { return segmentPart(p, q, r).has_value(); }

// Whether the segment meets the ellipse box `r` holds: scaled to a unit
// circle, whether its nearest point to the centre lies within.
inline bool segmentMeetsOval(Point p, Point q, const Rect &r) {
  const double rx = r.width() / 2, ry = r.height() / 2;
  if (rx <= 0 || ry <= 0) return segmentMeets(p, q, r);
  const Point a{(p.x - r.midX()) / rx, (p.y - r.midY()) / ry}, b{(q.x - r.midX()) / rx, (q.y - r.midY()) / ry};
  const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
  const double t = length > 0 ? std::clamp(-(a.x * dx + a.y * dy) / length, 0.0, 1.0) : 0;
  const double x = a.x + t * dx, y = a.y + t * dy;
  return x * x + y * y <= 1;
}

}  // namespace lumard::graphics
