#include <gtest/gtest.h>

#include <cmath>

#include "engine/diagram/edges/LaneRouter.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;

// A grid of `columns` × `rows` boxes 216 × 60, 100 apart across and 80 down.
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

TEST(LaneRouterTest, RoutesRunSquareBetweenTheirBoxesAndClearOfEveryOther) {
  // Every pair of a 4 × 3 grid, and of one row of five, each on a router
  // of its own: ends on the outlines, legs across or down, no leg within
  // half a lane of a box (its own two past their end legs included).
  for (const auto &[columns, rows] : {std::pair{4, 3}, std::pair{5, 1}, std::pair{1, 4}}) {
    const std::vector<Rect> boxes = grid(columns, rows);
    for (size_t a = 0; a < boxes.size(); ++a)
      for (size_t b = 0; b < boxes.size(); ++b) {
        if (a == b) continue;
        LaneRouter router(boxes, 20);
        const std::optional<Route> route = router.route(a, b);
        ASSERT_TRUE(route) << a << " to " << b;
        ASSERT_GE(route->size(), 2u);
        EXPECT_TRUE(onOutline(route->front(), boxes[a])) << a << " to " << b;
        EXPECT_TRUE(onOutline(route->back(), boxes[b])) << a << " to " << b;
        for (size_t i = 0; i + 1 < route->size(); ++i) {
          const Point p = (*route)[i], q = (*route)[i + 1];
          EXPECT_TRUE(std::fabs(p.x - q.x) < 0.01 || std::fabs(p.y - q.y) < 0.01) << a << " to " << b;
          for (size_t k = 0; k < boxes.size(); ++k) {
            const bool end = (k == a && i == 0) || (k == b && i + 2 == route->size());
            if (!end) {
              EXPECT_FALSE(FlowchartLayout::crosses(p, q, boxes[k].insetBy(-9, -9))) << a << " to " << b << " meets " << k;
            }
          }
        }
      }
  }
}

TEST(LaneRouterTest, LaterRoutesTakeOtherPorts) {
  // The same relation three times: each leaves and enters at a place of
  // its own.
  const std::vector<Rect> boxes = grid(3, 2);
  LaneRouter router(boxes, 20);
  std::vector<Route> routes;
  for (int i = 0; i < 3; ++i) routes.push_back(*router.route(0, 2));
  for (size_t i = 0; i < routes.size(); ++i)
    for (size_t j = i + 1; j < routes.size(); ++j) {
      EXPECT_GT(std::hypot(routes[i].front().x - routes[j].front().x, routes[i].front().y - routes[j].front().y), 6);
      EXPECT_GT(std::hypot(routes[i].back().x - routes[j].back().x, routes[i].back().y - routes[j].back().y), 6);
    }
}

TEST(LaneRouterTest, NoneWhereNoLaneLeadsOut) {
  // A box hemmed in on every side closer than a lane: the caller draws its
  // own line.
  const std::vector<Rect> boxes = {{{0, 0}, {100, 60}},     {{0, -70}, {100, 60}}, {{0, 70}, {100, 60}},
                                   {{-110, 0}, {100, 60}},  {{110, 0}, {100, 60}}, {{500, 0}, {100, 60}}};
  LaneRouter router(boxes, 20);
  EXPECT_FALSE(router.route(0, 5));
  EXPECT_FALSE(router.route(0, 0));
  EXPECT_FALSE(router.route(0, 9));
  EXPECT_TRUE(router.blocked({-20, 30}, {520, 30}, 3, 5));
  EXPECT_FALSE(router.blocked({-200, -200}, {520, -200}, 3, 5));
}

}  // namespace
}  // namespace lumard
