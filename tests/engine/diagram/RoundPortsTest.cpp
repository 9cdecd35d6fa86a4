#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/diagram/edges/RoundPorts.h"
#include "engine/diagram/scene/NodeShape.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;

// How far round the rim of `shape` in `o` from `a` to `b`, the short way:
// summed over small steps of the angle from the centre.
double alongRim(const NodeShape &shape, const Rect &o, Point a, Point b) {
  const Point mid{o.midX(), o.midY()};
  const double from = std::atan2(a.y - mid.y, a.x - mid.x);
  double turn = std::remainder(std::atan2(b.y - mid.y, b.x - mid.x) - from, 2 * M_PI);
  const auto at = [&](double t) { return shape.boundary(o, {mid.x + 1e3 * std::cos(t), mid.y + 1e3 * std::sin(t)}); };
  double length = 0;
  Point last = at(from);
  constexpr int steps = 2000;
  for (int k = 1; k <= steps; ++k) {
    const Point p = at(from + turn * k / steps);
    length += std::hypot(p.x - last.x, p.y - last.y);
    last = p;
  }
  return length;
}

Point onRimAt(const NodeShape &shape, const Rect &o, double angle) {
  return shape.boundary(o, {o.midX() + 1e3 * std::cos(angle), o.midY() + 1e3 * std::sin(angle)});
}

// Ends spread along a rim stand `apart` along it wherever on the rim they
// are (far from the centre an angle covers more rim), in the order they
// came; pinned ends spread among themselves and the others stand beside
// the stretch they span, never inside it.
TEST(RoundPorts, SpreadAlongRimMeasuresAlongTheRim) {
  struct Case {
    const char *name;
    NodeShape shape;
    Rect o;
    std::vector<double> angles;
    std::vector<bool> pinned;
  };
  const Case cases[] = {
      {"circle", NodeShape::circle, {{0, 0}, {100, 100}}, {0.0, 0.02, 0.04}, {}},
      {"wide stadium, far end", NodeShape::stadium, {{0, 0}, {300, 40}}, {-0.01, 0.0, 0.01, 0.02}, {}},
      {"diamond, a vertex", NodeShape::rhombus, {{0, 0}, {120, 80}}, {1.5, 1.55, 1.6, 1.65}, {}},
      {"circle, loops pinned round another end", NodeShape::circle, {{0, 0}, {80, 80}}, {-0.05, 0.0, 0.05},
       {true, false, true}},
      {"hexagon, loops pinned beside two ends", NodeShape::hexagon, {{0, 0}, {140, 50}}, {1.4, 1.5, 1.6, 1.7, 1.8},
       {false, true, false, true, false}},
  };
  constexpr double apart = 14;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Point mid{c.o.midX(), c.o.midY()};
    std::vector<Point> ends, toward;
    for (double a : c.angles) {
      ends.push_back(onRimAt(c.shape, c.o, a));
      toward.push_back({mid.x + 2e3 * std::cos(a), mid.y + 2e3 * std::sin(a)});
    }
    const std::vector<Point> out = RoundPorts::spreadAlongRim(ends, toward, c.pinned, mid, apart,
                                                              [&](Point q) { return c.shape.boundary(c.o, q); });
    ASSERT_EQ(out.size(), ends.size());
    for (const Point p : out) {
      const Point on = c.shape.boundary(c.o, p);
      EXPECT_LE(std::hypot(on.x - p.x, on.y - p.y), 0.01) << "off the rim";
    }
    // Round the rim from the first case angle's side: each next end
    // `apart` along from the one before; in the order given unless
    // pinned ends moved others out of their stretch.
    const double base = c.angles.front() - 1;
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto turned = [&](size_t i) {
      const double a = std::atan2(out[i].y - mid.y, out[i].x - mid.x) - base;
      return a - 2 * M_PI * std::floor(a / (2 * M_PI));
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return turned(a) < turned(b); });
    for (size_t k = 0; k + 1 < order.size(); ++k) {
      // Every case starts crowded into one run: no farther apart either.
      const double along = alongRim(c.shape, c.o, out[order[k]], out[order[k + 1]]);
      EXPECT_GE(along, apart - 0.5) << k;
      EXPECT_LE(along, apart + 0.5) << k;
      if (c.pinned.empty()) EXPECT_EQ(order[k], k) << "out of order";
    }
    // The pinned ends span no other end.
    const auto pinned = [&](size_t k) { return !c.pinned.empty() && c.pinned[order[k]]; };
    for (size_t i = 0; i < order.size(); ++i)
      for (size_t j = i + 1; j < order.size(); ++j)
        for (size_t k = i + 1; k < j; ++k)
          EXPECT_FALSE(pinned(i) && pinned(j) && !pinned(k)) << order[k] << " between pinned ends";
  }
}

}  // namespace
}  // namespace lumard
