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

// A grid of `columns` x `rows` boxes 216 x 60, 100 apart across and 80 down.
std::vector<Rect> grid(int columns, int rows) {
  std::vector<Rect> boxes;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) boxes.push_back({{c * 316.0, r * 140.0}, {216, 60}});
  return boxes;
}

bool onOutline(Point p, const Rect &r) {
  const bool acrossIn = p.x >= r.minX() - 0.01 && p.x <= r.maxX() + 0.01;
  const bool downIn = p.y >= r.minY() - 0.01 && p.y <= r.maxY() + 0.01;
  return (acrossIn && (std::fabs(p.y - r.minY()) < 0.01 || std::fabs(p.y - r.maxY()) < 0.01)) ||
         (downIn && (std::fabs(p.x - r.minX()) < 0.01 || std::fabs(p.x - r.maxX()) < 0.01));
}

Point middle(const Rect &r) { return {r.midX(), r.midY()}; }

TEST(GutterRouterTest, RoutesBetweenBoxPortsRunSquareAndClearOfEveryOther) {
  // Every pair of a 4 x 3 grid, a row of five and a column of four, each on
  // a router of its own, from the ports of one box to those of the other:
  // ends on the outlines, legs across or down, none within half a lane of
  // a box (its own two past their end legs included).
  for (const auto &[columns, rows] : {std::pair{4, 3}, std::pair{5, 1}, std::pair{1, 4}}) {
    const std::vector<Rect> boxes = grid(columns, rows);
    for (size_t a = 0; a < boxes.size(); ++a)
      for (size_t b = 0; b < boxes.size(); ++b) {
        if (a == b) continue;
        GutterRouter router(boxes, 20, 30, 2);
        const Route route = router.route(router.portsOf(a, middle(boxes[b]), 20), router.portsOf(b, middle(boxes[a]), 20));
        ASSERT_GE(route.size(), 2u) << a << " to " << b;
        EXPECT_TRUE(onOutline(route.front(), boxes[a])) << a << " to " << b;
        EXPECT_TRUE(onOutline(route.back(), boxes[b])) << a << " to " << b;
        for (size_t i = 0; i + 1 < route.size(); ++i) {
          const Point p = route[i], q = route[i + 1];
          EXPECT_TRUE(std::fabs(p.x - q.x) < 0.01 || std::fabs(p.y - q.y) < 0.01) << a << " to " << b;
          for (size_t k = 0; k < boxes.size(); ++k) {
            const bool end = (k == a && i == 0) || (k == b && i + 2 == route.size());
            if (!end) {
              EXPECT_FALSE(FlowchartLayout::crosses(p, q, boxes[k].insetBy(-9, -9))) << a << " to " << b << " meets " << k;
            }
          }
        }
      }
  }
}

TEST(GutterRouterTest, AnEndLegARoundingPastALineStartsOnThatLine) {
  // Two boxes a gap apart whose lines in the gap meet up to a rounding, the
  // end leg from the first reaching a hair past the line kept; a third box
  // beyond the second. The route goes round the second box, first leg
  // included, whichever side of the line the rounding falls.
  for (const double hair : {-1e-7, 1e-7, 4e-7}) {
    const std::vector<Rect> boxes{{{0, 0}, {40.3, 20}}, {{50.3 + hair, 0}, {40, 20}}, {{100.3, 0}, {40, 20}}};
    GutterRouter router(boxes, 5, 40);
    const Route route = router.route({Port{{40.3, 10}, {1, 0}, 5}}, {Port{{100.3, 10}, {-1, 0}, 5}});
    ASSERT_GE(route.size(), 2u) << hair;
    for (size_t i = 0; i + 1 < route.size(); ++i)
      EXPECT_FALSE(FlowchartLayout::crosses(route[i], route[i + 1], boxes[1])) << hair << " leg " << i;
  }
}

// Whether two routes run along one line for more than a point.
bool shareALeg(const Route &r, const Route &s) {
  for (size_t i = 0; i + 1 < r.size(); ++i)
    for (size_t j = 0; j + 1 < s.size(); ++j) {
      const Point a = r[i], b = r[i + 1], c = s[j], d = s[j + 1];
      const bool across = a.y == b.y && c.y == d.y && a.y == c.y &&
                          std::min(std::max(a.x, b.x), std::max(c.x, d.x)) - std::max(std::min(a.x, b.x), std::min(c.x, d.x)) > 1;
      const bool down = a.x == b.x && c.x == d.x && a.x == c.x &&
                        std::min(std::max(a.y, b.y), std::max(c.y, d.y)) - std::max(std::min(a.y, b.y), std::min(c.y, d.y)) > 1;
      if (across || down) return true;
    }
  return false;
}

TEST(GutterRouterTest, LaterRoutesTakeOtherPortsAndLanes) {
  // The same relation three times: each leaves and enters at a place of
  // its own, and no two run along one line, on a router that remembers
  // its routes; one that does not gives the same route each time.
  const std::vector<Rect> boxes = grid(3, 2);
  auto routes = [&](double along) {
    GutterRouter router(boxes, 20, 30, along);
    std::vector<Route> out;
    for (int i = 0; i < 3; ++i)
      out.push_back(router.route(router.portsOf(0, middle(boxes[2]), 20), router.portsOf(2, middle(boxes[0]), 20)));
    return out;
  };
  const std::vector<Route> apart = routes(2);
  for (size_t i = 0; i < apart.size(); ++i)
    for (size_t j = i + 1; j < apart.size(); ++j) {
      EXPECT_GT(std::hypot(apart[i].front().x - apart[j].front().x, apart[i].front().y - apart[j].front().y), 6);
      EXPECT_GT(std::hypot(apart[i].back().x - apart[j].back().x, apart[i].back().y - apart[j].back().y), 6);
      EXPECT_FALSE(shareALeg(apart[i], apart[j])) << i << " and " << j;
    }
  const std::vector<Route> same = routes(0);
  EXPECT_EQ(same[0], same[2]);
}

// Four routes from the top of a column of boxes to its foot, which go
// round it: with one lane beside each box the outside holds two apart; a
// ring of four lanes round the column holds all four apart. A router that
// refuses legs along earlier routes finds none for the third where the
// outside holds two.
TEST(GutterRouterTest, ARingRoundTheBoxesHoldsMoreRoutesApart) {
  std::vector<Rect> column;
  for (int r = 0; r < 6; ++r) column.push_back({{0, r * 30.0}, {100, 20}});
  const Rect around{{0, 0}, {100, 170}};
  // Each from a side of the top box to the same side of the foot, right
  // and left in turn, the later two lower on the sides.
  auto side = [](int i, double top) {
    const bool right = i % 2 == 0;
    return std::vector<Port>{{{right ? 100.0 : 0.0, top + (i < 2 ? 5 : 15)}, {right ? 1.0 : -1.0, 0}, 5}};
  };
  auto routes = [&](int ring, bool refuse) {
    GutterRouter router(column, 5, 40, 10);
    if (ring > 0) router.addRing(around, ring, 5, 10);
    if (refuse) router.refuseAlong();
    std::vector<Route> out;
    for (int i = 0; i < 4; ++i) out.push_back(router.route(side(i, 0), side(i, 150)));
    return out;
  };
  auto anyShared = [](const std::vector<Route> &rs) {
    for (size_t i = 0; i < rs.size(); ++i)
      for (size_t j = i + 1; j < rs.size(); ++j)
        if (shareALeg(rs[i], rs[j])) return true;
    return false;
  };
  EXPECT_TRUE(anyShared(routes(0, false)));
  const std::vector<Route> ringed = routes(4, false);
  for (const Route &r : ringed) ASSERT_GE(r.size(), 2u);
  EXPECT_FALSE(anyShared(ringed));
  const std::vector<Route> refused = routes(0, true);
  EXPECT_FALSE(refused[1].empty());
  EXPECT_TRUE(refused[2].empty());
}

// A link written many times: a router that keeps no memory of its routes
// answers the same question alike every time, with no search after the
// first, so its budget still serves other links. Searched again each
// time, the copies used up the budget and the later ones had no route.
TEST(GutterRouterTest, TheSameQuestionAskedAgainHasTheSameAnswer) {
  const std::vector<Rect> boxes = grid(30, 30);
  GutterRouter router(boxes, 20, 30);
  const auto ends = [&](size_t a, size_t b) {
    return std::pair{router.portsOf(a, middle(boxes[b]), 20), router.portsOf(b, middle(boxes[a]), 20)};
  };
  const auto [from, to] = ends(0, 899);
  const Route first = router.route(from, to);
  expectClear(router, first, "corner to corner");
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(router.route(from, to), first) << i;
  const auto [otherFrom, otherTo] = ends(29, 870);
  expectClear(router, router.route(otherFrom, otherTo), "the other corners");
}

TEST(GutterRouterTest, NoRouteWhereNoLaneLeadsOut) {
  // A box hemmed in on every side closer than a lane: the caller draws its
  // own line. A slanted line is blocked only where it enters a box.
  const std::vector<Rect> boxes = {{{0, 0}, {100, 60}},    {{0, -70}, {100, 60}}, {{0, 70}, {100, 60}},
                                   {{-110, 0}, {100, 60}}, {{110, 0}, {100, 60}}, {{500, 0}, {100, 60}}};
  GutterRouter router(boxes, 20, 30, 2);
  EXPECT_TRUE(router.route(router.portsOf(0, middle(boxes[5]), 20), router.portsOf(5, middle(boxes[0]), 20)).empty());
  EXPECT_TRUE(router.portsOf(9, {0, 0}, 20).empty());
  EXPECT_TRUE(router.blocked({-20, 30}, {520, 30}, {3, 5}));
  EXPECT_FALSE(router.blocked({-200, -200}, {520, -200}, {3, 5}));
  EXPECT_TRUE(router.blocked({-20, -100}, {300, 200}, {3, 5}));
  EXPECT_FALSE(router.blocked({-200, -100}, {-100, -300}));
}

TEST(GutterRouterTest, PortsKeepOffEarlierLegsAndEndsInLineWithThem) {
  // Two boxes side by side, 120 apart, and a box under each.
  const std::vector<Rect> boxes = {{{0, 0}, {200, 100}}, {{320, 0}, {200, 100}}, {{0, 200}, {200, 100}},
                                   {{320, 200}, {200, 100}}};
  const auto port = [](const std::vector<Port> &ports, Point out) {
    for (const Port &p : ports)
      if (p.out.x == out.x && p.out.y == out.y) return p.at;
    return Point{NAN, NAN};
  };
  struct Case {
    std::string name;
    Route earlier;
    size_t box;
    Point toward, out;
    double unwanted;  // where along its side the port would stand but for the earlier route
  };
  const std::vector<Case> cases = {
      // A route from the left box turns down in the gap before the right
      // box: a route leaving the right box at its height would run along
      // it until it turned.
      {"a leg across the gap", {{200, 20}, {296, 20}, {296, 250}, {320, 250}}, 1, {100, 20}, {-1, 0}, 20},
      // A line ending on a person's body 28 under the top of its frame:
      // the port on that top would put a head on its head.
      {"an end below the side", {{330, -200}, {330, 28}}, 1, {300, -400}, {0, -1}, 336},
  };
  for (const Case &c : cases) {
    GutterRouter router(boxes, 20, 30, 2, 3, 8);
    router.keep(c.earlier);
    const Point at = port(router.portsOf(c.box, c.toward, 20), c.out);
    const double along = c.out.x != 0 ? at.y : at.x;
    EXPECT_GE(std::fabs(along - c.unwanted), 11.5) << c.name;
  }
}

// A straight line that would cross a line kept at a shallow angle grazes
// it; one that crosses it steeply, or leaves from where it ends, does not.
TEST(GutterRouterTest, AStraightLineGrazesALineItCrossesAtAShallowAngle) {
  GutterRouter router({box(0, 0), box(600, 0)}, 20, 30, 2, 3, 8);
  router.keep({{40, 10}, {600, 60}});  // about 5 degrees down
  EXPECT_TRUE(router.grazes({40, 60}, {600, 10}));    // 10 degrees between them
  EXPECT_FALSE(router.grazes({300, -100}, {320, 200}));  // nearly square across
  EXPECT_FALSE(router.grazes({40, 10}, {600, 30}));     // from the same end
  EXPECT_FALSE(router.grazes({40, 200}, {600, 250}));   // far beside it
}

// A line beside one kept reads as one with it nearer than 3 points, or
// nearer than the distance the router is told lines read as one within.
TEST(GutterRouterTest, LinesReadAsOneWithinTheDistanceGiven) {
  const struct {
    double gap;
    double within;  // 0: as it comes
    bool one;
  } cases[] = {{2.5, 0, true}, {3.5, 0, false}, {3.5, 4, true}, {5, 4, false}};
  for (const auto &c : cases) {
    GutterRouter router({box(0, 0), box(600, 0)}, 20, 30, 2, 3, 8);
    if (c.within > 0) router.readAsOneWithin(c.within);
    router.keep({{100, 100}, {500, 100}});
    EXPECT_EQ(router.grazes({150, 100 + c.gap}, {450, 100 + c.gap}), c.one) << c.gap << " within " << c.within;
  }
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
