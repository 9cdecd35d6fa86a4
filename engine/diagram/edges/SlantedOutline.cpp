/*
 * Casts a line from a box's side square onto a polygon, and finds how much of that side such lines
 * can use. sideReach() probes the side through landSquare(), which starts each line at onBoxSide()
 * and tests it against the polygon's edges; slantedSides() only classifies a shape. No state is
 * kept between calls.
 */
#include "engine/diagram/edges/SlantedOutline.h"

#include <algorithm>
#include <cmath>

namespace lumard::FlowchartLayout {

using graphics::Point;
using graphics::Rect;

bool slantedSides(const NodeShape &shape, const Rect &o) {
  if (shape.kind == NodeShape::stadium) return false;
  const std::vector<Point> polygon = shape.polygon(o);
  bool slanted = false, flat = false;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    const bool alongX = std::abs(a.y - b.y) <= 0.5, alongY = std::abs(a.x - b.x) <= 0.5;
    slanted |= !alongX && !alongY;
    // A level or upright edge counts only when it lies on the box's own side, within half a unit;
    // one inside the box does not.
    flat |= (alongX && (std::abs(a.y - o.minY()) <= 0.5 || std::abs(a.y - o.maxY()) <= 0.5)) ||
            (alongY && (std::abs(a.x - o.minX()) <= 0.5 || std::abs(a.x - o.maxX()) <= 0.5));
  }
  return slanted && flat;
}

Point onBoxSide(const Rect &o, int side, double at) {
  switch (side) {
    case 0: return {o.minX(), at};
    case 1: return {o.maxX(), at};
    case 2: return {at, o.minY()};
    default: return {at, o.maxY()};
  }
}

std::optional<Landing> landSquare(const std::vector<Point> &polygon, const Rect &o, int side, double at) {
  // Indexed by `side`, which must be 0 to 3. Unit vectors make `t` below a plain distance.
  const Point inward[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const Point from = onBoxSide(o, side, at), d = inward[side];
  std::optional<Landing> best;
  double bestT = INFINITY;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    const Point e{b.x - a.x, b.y - a.y}, w{a.x - from.x, a.y - from.y};
    const double cross = d.x * e.y - d.y * e.x, length = std::hypot(e.x, e.y);
    if (std::abs(cross) < 1e-9 || length < 1e-9) continue;  // along the line: met at its ends' sides
    const double t = (w.x * e.y - w.y * e.x) / cross, u = (w.x * d.y - w.y * d.x) / cross;
    if (u < -1e-9 || u > 1 + 1e-9 || t < -1e-6) continue;
    // For an edge running (-20, 40), a line from the left gives 40 / 44.7 = 0.89, one from the top
    // 20 / 44.7 = 0.45.
    const double steep = std::abs(cross) / length;
    // At a corner, the side met more squarely is the one the head faces.
    if (t < bestT - 1e-6 || (t < bestT + 1e-6 && best && steep > best->steep)) {
      best = Landing{{from.x + t * d.x, from.y + t * d.y}, steep};
      // Keeps the smaller distance on a tie, so successive near-ties cannot creep outward.
      bestT = std::min(bestT, t);
    }
  }
  return best;
}

std::pair<double, double> sideReach(const std::vector<Point> &polygon, const Rect &o, int side) {
  const double low = side < 2 ? o.minY() : o.minX(), high = side < 2 ? o.maxY() : o.maxX();
  const auto good = [&](double at) {
    const std::optional<Landing> l = landSquare(polygon, o, side, at);
    return l && l->steep >= std::sqrt(0.5) - 1e-6;
  };
  // Sampled within the side (a line along the box's own side grazes the
  // outline's far corner), the longest run of good samples taken, then
  // each end of it found closely between the samples either side of it.
  constexpr int samples = 64, halvings = 20;
  const double step = (high - low) / samples;
  const auto sample = [&](int k) { return low + (k + 0.5) * step; };
  int bestFirst = -1, bestLast = -1;
  for (int k = 0, first = -1; k < samples; ++k) {
    if (!good(sample(k))) {
      first = -1;
      continue;
    }
    if (first < 0) first = k;
    // The first test lets a run of one sample in: its length difference 0 does not exceed the
    // initial 0. Equal runs keep the earlier.
    if (bestFirst < 0 || k - first > bestLast - bestFirst) bestFirst = first, bestLast = k;
  }
  if (bestFirst < 0) return {low, high};
  // Bisection: `in` stays good and `out` bad, so the returned place is one that passed.
  const auto edge = [&](double in, double out) {
    for (int h = 0; h < halvings; ++h) {
      const double mid = (in + out) / 2;
      (good(mid) ? in : out) = mid;
    }
    return in;
  };
  // A run touching the first or last sample has no bad neighbour to search toward, so it takes the
  // side's own end.
  return {bestFirst == 0 ? low : edge(sample(bestFirst), sample(bestFirst - 1)),
          bestLast == samples - 1 ? high : edge(sample(bestLast), sample(bestLast + 1))};
}



}  // namespace lumard::FlowchartLayout
