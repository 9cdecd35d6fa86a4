#include <gtest/gtest.h>

#include "engine/diagram/common/RectIndex.h"

namespace lumard {
namespace {

using graphics::Rect;

TEST(RectIndexTest, FirstInOrderWhateverTheProbesSize) {
  RectIndex index;
  std::vector<Rect> rects;
  // A row of small rectangles far apart, and one spanning many cells.
  for (int i = 0; i < 50; ++i) rects.push_back({{i * 10'000.0, 0}, {20, 20}});
  rects.push_back({{0, 500}, {600'000, 20}});
  for (size_t i = 0; i < rects.size(); ++i) index.insert(int(i), rects[i]);
  auto first = [&](const Rect &probe) {
    return index.first(probe, [&](int id) { return rects[size_t(id)].intersects(probe); });
  };
  struct Case {
    Rect probe;
    int expected;
  } cases[] = {
      {{{5, 5}, {1, 1}}, 0},                   // a point-sized probe
      {{{15'000, -10}, {20'000, 40}}, 2},      // over a few cells
      {{{-1e6, -1e6}, {2e6, 2e6}}, 0},         // over millions of cells
      {{{25'000, -1e6}, {1e6, 2e6}}, 3},       // likewise, from the fourth on
      {{{-1e6, 100}, {2e6, 1e6}}, 50},         // only the long one
      {{{1e6, 1e6}, {1e6, 1e6}}, -1},          // nothing there
  };
  for (const Case &c : cases) EXPECT_EQ(first(c.probe), c.expected) << c.probe.minX() << "," << c.probe.minY();
}

}  // namespace
}  // namespace lumard
