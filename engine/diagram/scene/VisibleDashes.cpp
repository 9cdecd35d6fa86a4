#include "engine/diagram/scene/VisibleDashes.h"

#include <algorithm>
#include <cmath>

namespace lumard {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;

namespace {

// The part [t0, t1] of the segment a + t (b - a) inside `r`; none outside.
std::optional<std::pair<double, double>> within(Point a, Point b, const Rect &r) {
  double t0 = 0, t1 = 1;
  const auto cut = [&](double from, double d, double lo, double hi) {
    if (d == 0) return from >= lo && from <= hi;
    double ta = (lo - from) / d, tb = (hi - from) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 <= t1;
  };
  if (!cut(a.x, b.x - a.x, r.minX(), r.maxX()) || !cut(a.y, b.y - a.y, r.minY(), r.maxY())) return std::nullopt;
  return std::pair{t0, t1};
}

}  // namespace

std::optional<std::vector<DashedPiece>> visibleDashes(const graphics::Path &path, const Rect &visible, double phase) {
  std::vector<DashedPiece> pieces;
  Point start{}, at{};
  double along = 0;  // from the subpath's start
  bool open = false;  // the last piece ends where the next segment starts
  const auto segment = [&](Point to) {
    const double length = std::hypot(to.x - at.x, to.y - at.y);
    const auto part = within(at, to, visible);
    if (part) {
      const auto [t0, t1] = *part;
      const auto point = [&](double t) { return Point{at.x + (to.x - at.x) * t, at.y + (to.y - at.y) * t}; };
      if (!open || t0 > 0) {
        pieces.push_back({{}, phase + along + t0 * length});
        pieces.back().path.moveTo(point(t0));
      }
      pieces.back().path.lineTo(point(t1));
      open = t1 >= 1;
    } else {
      open = false;
    }
    along += length;
    at = to;
  };
  for (const graphics::PathElement &e : path.elements()) {
    switch (e.kind) {
      case PathElementKind::moveTo:
        start = at = e.points[0];
        along = 0;
        open = false;
        break;
      case PathElementKind::lineTo: segment(e.points[0]); break;
      case PathElementKind::closeSubpath:
        // The stroke joins its last dash to its first there: cut, they
        // would end square.
        if (visible.contains(start)) return std::nullopt;
        segment(start);
        open = false;
        along = 0;
        break;
      default: return std::nullopt;
    }
  }
  return pieces;
}

}  // namespace lumard
