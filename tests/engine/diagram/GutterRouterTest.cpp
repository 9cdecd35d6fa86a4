#include <gtest/gtest.h>

#include <cmath>

#include "engine/diagram/edges/GutterRouter.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Port = GutterRouter::Port;

Rect box(double x, double y) { return {{x, y}, {40, 20}}; }

// Every leg of the route keeps out of every box but those it starts and
// ends at, and the route runs at right angles.
void expectClear(const GutterRouter &router, const Route &route, const std::string &name) {
  ASSERT_GE(route.size(), 2u) << name;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    EXPECT_TRUE(route[i].x == route[i + 1].x || route[i].y == route[i + 1].y) << name << " leg " << i;
    if (i > 0 && i + 2 < route.size()) EXPECT_FALSE(router.blocked(route[i], route[i + 1])) << name << " leg " << i;
  }
}

TEST(GutterRouterTest, RoutesKeepOutOfTheBoxesBetween) {
  // A row of three boxes 10 apart, and a 3 x 3 grid of them.
  const std::vector<Rect> row{box(0, 0), box(50, 0), box(100, 0)};
  std::vector<Rect> grid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.push_back(box(c * 50, r * 30));
  auto right = [](const Rect &b) { return Port{{b.maxX(), b.midY()}, {1, 0}, 5}; };
  auto left = [](const Rect &b) { return Port{{b.minX(), b.midY()}, {-1, 0}, 5}; };
  auto up = [](const Rect &b) { return Port{{b.midX(), b.minY()}, {0, -1}, 5}; };
  auto down = [](const Rect &b) { return Port{{b.midX(), b.maxY()}, {0, 1}, 5}; };
  struct Case {
    std::string name;
    const std::vector<Rect> &boxes;
    std::vector<Port> from, to;
    size_t corners;  // the route's points, ends included
  } cases[] = {
      {"neighbours, straight across", row, {right(row[0])}, {left(row[1])}, 2},
      {"over the middle of a row", row, {up(row[0])}, {up(row[2])}, 4},
      {"either side of a row", row, {up(row[0]), down(row[0])}, {up(row[2]), down(row[2])}, 4},
      {"corner to corner of a grid", grid, {down(grid[0]), right(grid[0])}, {up(grid[8]), left(grid[8])}, 5},
      {"round the centre of a grid", grid, {down(grid[1])}, {up(grid[7])}, 6},
  };
  for (const Case &c : cases) {
    GutterRouter router(c.boxes, 5, 40);
    const Route route = router.route(c.from, c.to);
    expectClear(router, route, c.name);
    EXPECT_EQ(route.size(), c.corners) << c.name;
  }
}

TEST(GutterRouterTest, NoRouteIntoAClosedRing) {
  // The target's gutter is walled in on every side.
  std::vector<Rect> boxes{{{0, 0}, {100, 10}}, {{0, 90}, {100, 10}}, {{0, 0}, {10, 100}}, {{90, 0}, {10, 100}},
                          {{40, 40}, {20, 20}}, {{200, 40}, {20, 20}}};
  GutterRouter router(boxes, 5, 40);
  EXPECT_TRUE(router.route({{{200, 50}, {-1, 0}, 5}}, {{{60, 50}, {1, 0}, 5}}).empty());
  EXPECT_FALSE(router.route({{{220, 50}, {1, 0}, 5}}, {{{100, 50}, {1, 0}, 5}}).empty());
}

TEST(GutterRouterTest, PlacesThatAreNotFiniteMakeNoRoute) {
  const double nan = std::nan(""), inf = INFINITY;
  GutterRouter router({box(0, 0), {{nan, 0}, {10, 10}}, {{0, inf}, {10, 10}}, box(100, 0)}, 5, 40);
  EXPECT_FALSE(router.route({{{40, 10}, {1, 0}, 5}}, {{{100, 10}, {-1, 0}, 5}}).empty());
  EXPECT_TRUE(router.route({{{nan, 10}, {1, 0}, 5}}, {{{100, 10}, {-1, 0}, 5}}).empty());
  EXPECT_TRUE(router.route({{{40, 10}, {1, 0}, inf}}, {{{100, 10}, {-1, 0}, 5}}).empty());
}

TEST(GutterRouterTest, TheLabelGoesOnTheLongestLeg) {
  const LegMiddle m = longestLegMiddle({{0, 0}, {0, 10}, {100, 10}, {100, 20}});
  EXPECT_EQ(m.at.x, 50);
  EXPECT_EQ(m.at.y, 10);
  EXPECT_TRUE(m.across);
  EXPECT_FALSE(longestLegMiddle({{0, 0}, {0, 100}, {10, 100}}).across);
}

}  // namespace
}  // namespace lumard
