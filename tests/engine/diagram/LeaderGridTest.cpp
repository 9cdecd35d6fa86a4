// Leaders that bend: out of a mark walled in by texts through the one gap
// left, to the nearest place a label stands free, crossing no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/diagram/common/LeaderGrid.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

// Whether the segment a-b passes through the inside of `r`, sampled finely.
bool through(Point a, Point b, const Rect &r) {
  for (int k = 0; k <= 400; ++k) {
    const double t = k / 400.0;
    if (r.insetBy(0.5, 0.5).contains({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t})) return true;
  }
  return false;
}

struct Walls {
  const char *what;
  std::vector<Rect> texts;
  bool reached;
};

TEST(LeaderGrid, LeadsOutOfAWalledMarkThroughItsGapOrNowhere) {
  const Point mark{100, 100};
  // Walls a text's height thick on three sides of the mark; the fourth
  // side open, half open, or closed.
  const Rect left{{60, 60}, {12, 80}}, right{{128, 60}, {12, 80}}, top{{60, 60}, {80, 12}};
  const Walls cases[] = {
      {"open below", {left, right, top}, true},
      {"a gap below the middle", {left, right, top, Rect{{60, 128}, {30, 12}}, Rect{{110, 128}, {30, 12}}}, true},
      {"a gap at a corner below", {left, right, top, Rect{{60, 128}, {52, 12}}}, true},
      {"closed", {left, right, top, Rect{{60, 128}, {80, 12}}}, false},
  };
  // Wider than the room inside the walls.
  const Size size{60, 12};
  for (const Walls &c : cases) {
    SCOPED_TRACE(c.what);
    LeaderGrid grid(Rect{{0, 0}, {200, 240}}, 4);
    for (const Rect &r : c.texts) grid.block(r);
    grid.mark(Rect{{mark.x - 5, mark.y - 5}, {10, 10}});
    const auto free = [&](const Rect &frame) {
      return std::none_of(c.texts.begin(), c.texts.end(), [&](const Rect &t) { return t.intersects(frame); });
    };
    const auto straight = [&](Point a, Point b) {
      return std::none_of(c.texts.begin(), c.texts.end(), [&](const Rect &t) { return through(a, b, t); });
    };
    const std::optional<LeaderGrid::Led> led = grid.route(mark, 5, size, free, straight);
    ASSERT_EQ(led.has_value(), c.reached);
    if (!led) continue;
    EXPECT_TRUE(free(led->frame));
    EXPECT_FALSE(led->frame.intersects(Rect{{mark.x - 5, mark.y - 5}, {10, 10}}));
    ASSERT_GE(led->points.size(), 2u);
    // From the mark's ring to the frame's side, crossing no text.
    EXPECT_NEAR(std::hypot(led->points.front().x - mark.x, led->points.front().y - mark.y), 6, 0.01);
    const Point end = led->points.back();
    EXPECT_LE(std::hypot(std::max({led->frame.minX() - end.x, 0.0, end.x - led->frame.maxX()}),
                         std::max({led->frame.minY() - end.y, 0.0, end.y - led->frame.maxY()})),
              3);
    for (size_t k = 1; k < led->points.size(); ++k) {
      EXPECT_TRUE(straight(led->points[k - 1], led->points[k])) << k;
      EXPECT_FALSE(through(led->points[k - 1], led->points[k], led->frame)) << k;
    }
    // Out through the gap: below the walls' foot, so past the bottom wall.
    EXPECT_GT(led->frame.maxY(), 140);
  }
}

// A leader drawn before is a wall for the next: the second leader from
// the same gap keeps off it and its name.
TEST(LeaderGrid, LaterLeadersKeepOffEarlierOnes) {
  LeaderGrid grid(Rect{{0, 0}, {300, 300}}, 4);
  const Point a{140, 150}, b{160, 150};
  grid.mark(Rect{{a.x - 5, a.y - 5}, {10, 10}});
  grid.mark(Rect{{b.x - 5, b.y - 5}, {10, 10}});
  std::vector<Rect> frames;
  std::vector<std::pair<Point, Point>> pieces;
  const auto free = [&](const Rect &f) {
    return std::none_of(frames.begin(), frames.end(), [&](const Rect &t) { return t.intersects(f); });
  };
  const auto straight = [&](Point p, Point q) {
    return std::none_of(frames.begin(), frames.end(), [&](const Rect &t) { return through(p, q, t); });
  };
  for (const Point mark : {a, b, a, b}) {
    const auto led = grid.route(mark, 5, Size{60, 12}, free, straight);
    ASSERT_TRUE(led);
    for (const Rect &f : frames) EXPECT_FALSE(f.intersects(led->frame));
    for (size_t k = 1; k < led->points.size(); ++k)
      for (const auto &[p, q] : pieces) {
        // No two leaders cross: sampled, each point of the new piece stays
        // apart from the earlier one.
        for (int s = 0; s <= 50; ++s) {
          const double t = s / 50.0;
          const Point m{led->points[k - 1].x + (led->points[k].x - led->points[k - 1].x) * t,
                        led->points[k - 1].y + (led->points[k].y - led->points[k - 1].y) * t};
          const double dx = q.x - p.x, dy = q.y - p.y, l2 = dx * dx + dy * dy;
          const double u = l2 > 0 ? std::clamp(((m.x - p.x) * dx + (m.y - p.y) * dy) / l2, 0.0, 1.0) : 0;
          if (std::hypot(m.x - (p.x + u * dx), m.y - (p.y + u * dy)) < 1) {
            // Only where both leave the same mark's ring.
            EXPECT_LE(std::hypot(m.x - mark.x, m.y - mark.y), 10) << "crossing";
          }
        }
      }
    frames.push_back(led->frame);
    grid.block(led->frame);
    for (size_t k = 1; k < led->points.size(); ++k) {
      grid.blockLine(led->points[k - 1], led->points[k]);
      pieces.push_back({led->points[k - 1], led->points[k]});
    }
  }
}

}  // namespace
}  // namespace lumard
