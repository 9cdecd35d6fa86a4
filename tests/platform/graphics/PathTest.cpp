/*
 * Paths are built from lines, curves, arcs and ready-made shapes, then checked through their
 * bounds, element kinds and current point. Bounds show where the drawn outline goes, while
 * counting curves shows how an arc was divided. Several cases pin down what happens at the edges:
 * bad numbers, oversized corners, collinear tangents and drawing on after a close.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Path.h"

using namespace lumard::graphics;

namespace {

// Compares the four edges instead of origin and size, so the tolerance applies to each side
// directly.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
  EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
  EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
  EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

int countKind(const Path& p, PathElementKind kind) {
  int n = 0;
  for (const PathElement& e : p.elements()) n += e.kind == kind;
  return n;
}

}  // namespace

TEST(Path, BoundsFollowTheCurveNotItsControlPoints) {
  Path quad;
  quad.moveTo({0, 0});
  quad.quadCurveTo({5, 10}, {10, 0});
  // Halfway along, the curve reaches y = 2 · ½ · ½ · 10 = 5, its highest point, though the control
  // point lies at 10.
  expectRectNear(quad.bounds(), {0, 0, 10, 5});
  expectRectNear(quad.controlPointBounds(), {0, 0, 10, 10});

  expectRectNear(Path::ellipse({10, 20, 30, 40}).bounds(), {10, 20, 30, 40});
  EXPECT_EQ(Path().bounds(), Rect());
}

TEST(Path, ArcDirectionAndSweep) {
  // From angle 0 to π/2 with increasing angle: a quarter towards +y.
  Path a;
  // Arcs take one cubic per quarter turn: one for this sweep of π/2, and three for the 3π/2 sweep
  // below, which passes through -y and -x and so fills the whole circle's box.
  a.addArc({0, 0}, 10, 0, M_PI / 2, false);
  expectRectNear(a.bounds(), {0, 0, 10, 10}, 1e-6);
  EXPECT_EQ(countKind(a, PathElementKind::curveTo), 1);

  // The same angles with decreasing angle go the long way round.
  Path b;
  b.addArc({0, 0}, 10, 0, M_PI / 2, true);
  expectRectNear(b.bounds(), {-10, -10, 20, 20}, 1e-6);
  EXPECT_EQ(countKind(b, PathElementKind::curveTo), 3);

  // A sweep of many turns is one full circle, not thousands of curves.
  Path c;
  c.addArc({0, 0}, 1, 0, 1e6, false);
  EXPECT_EQ(countKind(c, PathElementKind::curveTo), 4);

  // The arc's end point is exact on the circle.
  Point end = *a.currentPoint();
  EXPECT_NEAR(end.x, 0, 1e-9);
  EXPECT_NEAR(end.y, 10, 1e-9);
}

TEST(Path, ArcJoinsTheCurrentPointAndIgnoresBadNumbers) {
  Path p;
  p.moveTo({-5, 0});
  p.addArc({0, 0}, 2, M_PI, 0, true);  // from (-2, 0) over the top towards (2, 0)
  ASSERT_GE(p.elements().size(), 2u);
  // Element 0 is the moveTo; the arc adds a line from (-5, 0) to its own start at (-2, 0).
  EXPECT_EQ(p.elements()[1].kind, PathElementKind::lineTo);
  EXPECT_EQ(p.elements()[1].points[0].x, -2);

  Path bad;
  // A radius or angle that is not finite adds nothing, not even a starting moveTo.
  bad.addArc({0, 0}, NAN, 0, 1, false);
  bad.addArc({0, 0}, 5, 0, INFINITY, false);
  EXPECT_TRUE(bad.isEmpty());
}

TEST(Path, ArcToRoundsACorner) {
  Path p;
  p.moveTo({0, 0});
  // The line runs to (8, 0), then a quarter circle about (8, 2) ends at (10, 2). The second
  // tangent point (10, 10) only sets the direction, so the bounds stop at y = 2.
  p.addArcTo({10, 0}, {10, 10}, 2);
  expectRectNear(p.bounds(), {0, 0, 10, 2}, 1e-9);
  Point end = *p.currentPoint();
  EXPECT_NEAR(end.x, 10, 1e-9);
  EXPECT_NEAR(end.y, 2, 1e-9);

  // Collinear points, or no radius, give a straight line to the corner.
  Path straight;
  straight.moveTo({0, 0});
  straight.addArcTo({10, 0}, {20, 0}, 3);
  EXPECT_EQ(straight.elements().back().kind, PathElementKind::lineTo);
  EXPECT_EQ(*straight.currentPoint(), (Point{10, 0}));
}

TEST(Path, RoundedRectCornersAreClamped) {
  // Radii of 100 exceed half of either side, yet the outline must remain finite and fill exactly
  // the same box.
  Path p = Path::roundedRect({0, 0, 20, 10}, 100, 100);
  EXPECT_TRUE(p.isFinite());
  expectRectNear(p.bounds(), {0, 0, 20, 10});
  // A zero corner is a plain rectangle.
  EXPECT_EQ(Path::roundedRect({0, 0, 20, 10}, 0, 4), Path::rect({0, 0, 20, 10}));
  EXPECT_EQ(countKind(Path::roundedRect({0, 0, 20, 10}, 3, 2), PathElementKind::curveTo), 4);
}

TEST(Path, LineAfterCloseStartsAtTheSubpathStart) {
  Path p;
  p.moveTo({1, 1});
  p.lineTo({5, 1});
  p.closeSubpath();
  p.lineTo({3, 7});
  const auto& e = p.elements();
  // The five are move, line, close, the inserted move back to (1, 1), and the new line.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[3].kind, PathElementKind::moveTo);
  EXPECT_EQ(e[3].points[0], (Point{1, 1}));
}

TEST(Path, TransformedCopy) {
  Path p = Path::ellipse({0, 0, 10, 10});
  AffineTransform t = AffineTransform::scale(2, 0.5).concatenating(AffineTransform::translation(3, 4));
  // Scaling makes the 10 × 10 box 20 × 5, and the translation then moves it to (3, 4) unscaled.
  expectRectNear(p.transformed(t).bounds(), {3, 4, 20, 5});
  EXPECT_EQ(p.transformed(AffineTransform::identity()), p);

  Path combined;
  combined.addPath(p, AffineTransform::translation(100, 0));
  combined.addRect({0, 0, 1, 1});
  // The ellipse spans x from 100 to 110 and the unit square starts at 0, so the bounds join both.
  expectRectNear(combined.bounds(), {0, 0, 110, 10});

  Path bad;
  bad.moveTo({0, 0});
  bad.lineTo({NAN, 1});
  EXPECT_FALSE(bad.isFinite());
}
