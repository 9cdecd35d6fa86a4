#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/SegmentBox.h"

using namespace lumard::graphics;

TEST(Rect, NegativeSizesAreStandardised) {
  Rect r{10, 10, -4, -6};
  EXPECT_EQ(r.standardized(), (Rect{6, 4, 4, 6}));
  EXPECT_EQ(r.minX(), 6);
  EXPECT_EQ(r.maxY(), 10);
  EXPECT_TRUE(r.contains({7, 5}));
  EXPECT_FALSE(r.contains({10, 10}));  // the maximum edges are outside
}

TEST(Rect, IntersectionAndUnion) {
  struct Case {
    Rect a, b, intersection, unionRect;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {}, {0, 0, 15, 10}},  // touching only
      {{0, 0, 10, 10}, {}, {}, {0, 0, 10, 10}},             // empty operand ignored
      {{0, 0, 10, 10}, {0, 0, NAN, 3}, {}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.intersection(c.b), c.intersection);
    EXPECT_EQ(c.a.intersects(c.b), !c.intersection.isEmpty());
    EXPECT_EQ(c.a.unionWith(c.b), c.unionRect);
  }
  EXPECT_TRUE((Rect{0, 0, 4, 4}).insetBy(3, 0).isEmpty());
}

// Boxes round points keep every point, where a union would pass over a
// point or a level leg as an empty rect.
TEST(Rect, BoxesRoundPointsKeepEveryPoint) {
  EXPECT_EQ(rectSpanning({10, 4}, {2, 8}), (Rect{2, 4, 8, 4}));
  EXPECT_EQ(rectSpanning({3, 5}, {9, 5}), (Rect{3, 5, 6, 0}));  // a level leg
  EXPECT_EQ(rectSpanning({3, 5}, {3, 5}).insetBy(-1, -1), (Rect{2, 4, 2, 2}));
  Rect box = rectSpanning({3, 5}, {9, 5});
  for (Point p : {Point{4, 1}, Point{12, 6}}) box = rectIncluding(box, p);
  EXPECT_EQ(box, (Rect{3, 1, 9, 5}));
  EXPECT_EQ(rectIncluding({10, 10, -4, -6}, {0, 0}), (Rect{0, 0, 10, 10}));
}

// A segment past the corner of an oval's box misses the oval; one into it,
// through it or along its flattest stretch meets it.
TEST(SegmentBox, AnOvalOnlyWhereItIsDrawn) {
  const Rect box{{0, 0}, {100, 40}};
  const struct {
    Point p, q;
    bool box, oval;
  } cases[] = {
      {{-5, 10}, {10, -5}, true, false},     // across the top left corner
      {{85, 50}, {110, 25}, true, false},    // across the bottom right corner
      {{-10, 20}, {10, 20}, true, true},     // into its left end
      {{50, -10}, {50, 50}, true, true},     // right through
      {{0, 0.5}, {100, 0.5}, true, true},    // along its top, just inside
      {{-20, -20}, {-5, 60}, false, false},  // beside it
      {{50, 20}, {50, 20}, true, true},      // a point inside
  };
  for (const auto &c : cases) {
    EXPECT_EQ(segmentMeets(c.p, c.q, box), c.box) << c.p.x << "," << c.p.y;
    EXPECT_EQ(segmentMeetsOval(c.p, c.q, box), c.oval) << c.p.x << "," << c.p.y;
  }
}

TEST(AffineTransform, ConcatenationOrderAndInverse) {
  AffineTransform t = AffineTransform::scale(2, 3).concatenating(AffineTransform::translation(10, 20));
  EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 23}));  // scale first, then translate
  // translatedBy translates in the input space, before the transform.
  EXPECT_EQ(AffineTransform::scale(2, 3).translatedBy(10, 20).apply(Point{0, 0}), (Point{20, 60}));
  Point back = t.inverted().apply(t.apply(Point{-7, 4.5}));
  EXPECT_NEAR(back.x, -7, 1e-12);
  EXPECT_NEAR(back.y, 4.5, 1e-12);
  EXPECT_FALSE(AffineTransform::scale(0, 1).isInvertible());
  EXPECT_EQ(AffineTransform::scale(0, 1).inverted(), AffineTransform::scale(0, 1));
  EXPECT_FALSE((AffineTransform{1, 0, 0, 1, NAN, 0}).isInvertible());
}

TEST(AffineTransform, RectBoundsUnderRotation) {
  Rect r = AffineTransform::rotation(M_PI / 2).apply(Rect{0, 0, 4, 2});
  EXPECT_NEAR(r.minX(), -2, 1e-12);
  EXPECT_NEAR(r.maxX(), 0, 1e-12);
  EXPECT_NEAR(r.minY(), 0, 1e-12);
  EXPECT_NEAR(r.maxY(), 4, 1e-12);
}
