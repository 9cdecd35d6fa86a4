#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/scene/ShapeExit.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

TEST(NodeShape, Names) {
  EXPECT_EQ(NodeShape::named("Database"), NodeShape::cylinder);
  EXPECT_EQ(NodeShape::named("DATABASE"), NodeShape::cylinder);
  EXPECT_EQ(NodeShape::named("USECASE"), NodeShape::ellipse);
  EXPECT_EQ(NodeShape::named("circle "), NodeShape::rect);
  EXPECT_EQ(NodeShape::named(""), NodeShape::rect);
  EXPECT_EQ(NodeShape::named("brace-r"), NodeShape::braceRight);
  EXPECT_EQ(NodeShape::named("paper-tape"), NodeShape::flag);
  EXPECT_EQ(NodeShape::named("asymmetric"), NodeShape::rect);  // reached only by brackets
}

TEST(NodeShape, SizesAroundALabel) {
  const Size label{40, 16};
  struct Case {
    NodeShape::Kind kind;
    Size size;
  } cases[] = {
      {NodeShape::rect, {70, 36}},        {NodeShape::stadium, {88, 36}},       {NodeShape::rhombus, {106, 106}},
      {NodeShape::circle, {70, 70}},      {NodeShape::doubleCircle, {80, 80}},  {NodeShape::hexagon, {88, 36}},
      {NodeShape::cylinder, {70, 36 + 70 / 3.9}}, {NodeShape::triangle, {112, 84}}, {NodeShape::bolt, {70, 60}},
      {NodeShape::fork, {70, 10}},        {NodeShape::ellipse, {84, 43.2}},     {NodeShape::smallCircle, {14, 14}},
  };
  for (const Case &c : cases) {
    const Size s = NodeShape(c.kind).size(label);
    EXPECT_NEAR(s.width, c.size.width, 1e-9) << c.kind;
    EXPECT_NEAR(s.height, c.size.height, 1e-9) << c.kind;
  }
  EXPECT_EQ(NodeShape(NodeShape::fork).size({500, 300}).width, 70);
}

TEST(NodeShape, Boundaries) {
  auto same = [](Point a, Point b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; };
  const Rect square{{0, 0}, {100, 100}}, wide{{0, 0}, {100, 50}};
  EXPECT_TRUE(same(NodeShape(NodeShape::rhombus).boundary(square, {200, 50}), {100, 50}));
  EXPECT_TRUE(same(NodeShape(NodeShape::rhombus).boundary(square, {50, 50}), {50, 50}));
  EXPECT_TRUE(same(NodeShape(NodeShape::circle).boundary(wide, {50, -100}), {50, 0}));
  EXPECT_TRUE(same(NodeShape(NodeShape::rect).boundary(wide, {100, 50}), {100, 50}));
  // `odd` attaches at its notch, x0 + H/2, which is also where it is drawn.
  EXPECT_TRUE(same(NodeShape(NodeShape::odd).boundary(wide, {-100, 25}), {25, 25}));
  // The hourglass's diagonals cross at the centre: that is no way out.
  const Point out = NodeShape(NodeShape::hourglass).boundary(square, {60, -100});
  EXPECT_TRUE(same(out, {50 + 50.0 * 10 / 150, 0})) << out.x << ", " << out.y;
}

TEST(NodeShape, ExitsFromBesideTheMiddleAndRoundEnds) {
  const Rect square{{0, 0}, {100, 100}}, wide{{0, 0}, {100, 50}}, tall{{0, 0}, {60, 100}};
  // A 100 wide cylinder's caps are half ellipses this deep; 30 from the
  // middle (3/5 of the half width) a cap's curve is 4/5 of it from its rim.
  const double cap = 50 / 4.5, curve = cap * (1 - 0.8);
  struct Case {
    NodeShape::Kind kind;
    Rect r;
    Point from, toward, exit;
  } cases[] = {
      {NodeShape::rect, square, {50, 40}, {200, 40}, {100, 40}},
      {NodeShape::circle, square, {50, 60}, {50, 200}, {50, 100}},
      {NodeShape::circle, square, {60, 50}, {60, 200}, {60, 50 + std::sqrt(2400.0)}},
      {NodeShape::rhombus, square, {50, 40}, {200, 40}, {90, 40}},
      // A stadium's round end: on its curve, not at the box's corner.
      {NodeShape::stadium, wide, {25, 25}, {-75, -75}, {25 - 25 / std::sqrt(2.0), 25 - 25 / std::sqrt(2.0)}},
      {NodeShape::stadium, wide, {50, 10}, {-50, 10}, {25 - std::sqrt(400.0), 10}},
      // One taller than wide is drawn as an ellipse: ends on its foot and
      // its flank, not on the circle its width would round.
      {NodeShape::stadium, tall, {30, 50}, {30, 200}, {30, 100}},
      {NodeShape::stadium, tall, {30, 50}, {200, 50}, {60, 50}},
      // A cylinder's base and lid: beside the middle, on the half ellipse,
      // not on the box round it; on a side, the side.
      {NodeShape::cylinder, square, {20, 50}, {20, 200}, {20, 100 - curve}},
      {NodeShape::cylinder, square, {20, 50}, {20, -100}, {20, curve}},
      {NodeShape::linedCylinder, square, {50, 50}, {50, 200}, {50, 100}},
      {NodeShape::cylinder, square, {50, 50}, {200, 50}, {100, 50}},
  };
  for (const Case &c : cases) {
    const Point p = exitFrom(NodeShape(c.kind), c.r, c.from, c.toward);
    EXPECT_NEAR(p.x, c.exit.x, 0.6) << c.kind;
    EXPECT_NEAR(p.y, c.exit.y, 0.6) << c.kind;
  }
}

// The manual input box slopes at the top only; stacked rectangles and
// stacked documents show three sheets (the documents with a wavy foot), and
// every outline stays inside its rectangle.
TEST(NodeShape, SlopedAndStackedOutlines) {
  const Rect r{{0, 0}, {120, 60}};
  struct Case {
    const char *name;
    NodeShape::Kind kind;
    size_t subpaths;
    bool curves;
  } cases[] = {
      {"manual-input", NodeShape::slopedRect, 1, false},
      {"procs", NodeShape::stackedRect, 3, false},
      {"docs", NodeShape::stackedDocument, 3, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(NodeShape::named(c.name), c.kind);
    const graphics::Path path = NodeShape(c.kind).path(r);
    size_t moves = 0, curves = 0;
    std::vector<Point> corners;
    for (const graphics::PathElement &e : path.elements()) {
      moves += e.kind == graphics::PathElementKind::moveTo;
      curves += e.kind == graphics::PathElementKind::quadCurveTo || e.kind == graphics::PathElementKind::curveTo;
      if (e.kind == graphics::PathElementKind::moveTo || e.kind == graphics::PathElementKind::lineTo)
        corners.push_back(e.points[0]);
    }
    EXPECT_EQ(moves, c.subpaths);
    EXPECT_EQ(curves > 0, c.curves);
    const Rect bounds = path.bounds();
    EXPECT_TRUE(bounds.minX() >= -1e-9 && bounds.minY() >= -1e-9 && bounds.maxX() <= 120 + 1e-9 &&
                bounds.maxY() <= 60 + 1e-9);
    auto has = [&](Point p) {
      return std::any_of(corners.begin(), corners.end(),
                         [&](Point q) { return std::abs(p.x - q.x) < 1e-9 && std::abs(p.y - q.y) < 1e-9; });
    };
    if (c.kind == NodeShape::slopedRect) {
      // Upright sides: both bottom corners and the top right are the box's own.
      EXPECT_TRUE(has({0, 60}) && has({120, 60}) && has({120, 0}));
      EXPECT_FALSE(has({0, 0}));
      EXPECT_TRUE(NodeShape(c.kind).boundary(r, {-100, 30}).x == 0);  // attaches on the upright left side
    }
  }
}

TEST(NodeShape, EveryShapeHasAFiniteOutlineAndBoundary) {
  const Rect r{{10, 20}, {80, 40}};
  const Point toward[] = {{200, 40}, {-50, 40}, {50, -50}, {50, 200}, {200, 200}, {-200, -200}, {50, 40}};
  for (int k = 0; k < NodeShape::count; ++k) {
    const NodeShape shape(static_cast<NodeShape::Kind>(k));
    const graphics::Path path = shape.path(r);
    EXPECT_FALSE(path.isEmpty()) << k;
    EXPECT_TRUE(path.isFinite()) << k;
    for (Point p : toward) {
      const Point b = shape.boundary(r, p);
      EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y)) << k;
    }
    // Degenerate and non-finite rectangles and points never give NaN.
    const Point flat = shape.boundary(Rect{{0, 0}, {0, 0}}, {5, 5});
    EXPECT_TRUE(std::isfinite(flat.x) && std::isfinite(flat.y)) << k;
    (void)shape.boundary(r, {NAN, INFINITY});
  }
}

}  // namespace
}  // namespace lumard
