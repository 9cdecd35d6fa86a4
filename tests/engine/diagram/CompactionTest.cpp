/*
 * Runs a table of small layouts through `Compaction::slideLeft` and compares each box's final left
 * edge with a worked-out value, while its top must not move.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/diagram/architecture/Compaction.h"

namespace lumard {
namespace {

using graphics::Rect;

struct Case {
  const char *name;
  std::vector<Rect> boxes;
  // `{0, 1, 40}` stops box 1 at 50, though its own row is empty and without the order it would
  // reach 0.
  std::vector<Compaction::Order> orders;
  // One number per box; boxes sharing a number shift by the same distance. In the set case box 1
  // can go only from 60 to 20, so box 2 also moves 40, from 100 to 60.
  std::vector<size_t> together;
  std::vector<double> lefts;  // where each box's left edge ends
};

TEST(CompactionTest, BoxesSlideLeftAsFarAsTheirRowsAndOrdersAllow) {
  const std::vector<Case> cases{
      {"a box pushed far right comes back to the gap", {{{0, 0}, {10, 10}}, {{100, 0}, {10, 10}}}, {}, {0, 1}, {0, 20}},
      {"boxes closer than the gap stay", {{{0, 0}, {10, 10}}, {{15, 0}, {10, 10}}}, {}, {0, 1}, {0, 15}},
      {"a box in another row slides to the leftmost edge", {{{0, 0}, {10, 10}}, {{100, 50}, {10, 10}}}, {}, {0, 1}, {0, 0}},
      {"an order holds across rows", {{{0, 0}, {10, 10}}, {{100, 50}, {10, 10}}}, {{0, 1, 40}}, {0, 1}, {0, 50}},
      {"a set moves as one, as far as its most hemmed member",
       {{{0, 0}, {10, 10}}, {{60, 0}, {10, 10}}, {{100, 50}, {10, 10}}},
       {},
       {0, 1, 1},
       {0, 20, 60}},
      {"a chain closes up from the left",
       {{{0, 0}, {10, 10}}, {{50, 0}, {10, 10}}, {{200, 0}, {10, 10}}},
       {},
       {0, 1, 2},
       {0, 20, 40}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // `slideLeft` moves the boxes in place, so it gets a copy and `c.boxes` keeps the tops to
    // compare with.
    std::vector<Rect> boxes = c.boxes;
    Compaction::slideLeft(boxes, c.orders, c.together, 10, 2);
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_DOUBLE_EQ(boxes[i].minX(), c.lefts[i]) << i;
      EXPECT_DOUBLE_EQ(boxes[i].minY(), c.boxes[i].minY()) << i;
    }
  }
}

}  // namespace
}  // namespace lumard
