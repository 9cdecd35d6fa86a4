// The width a layered graph's source forces: the longest chain of leaf
// nodes along its edges, only where the level that lays them out runs
// sideways, cycles broken.
#include <gtest/gtest.h>

#include <vector>

#include "diagramcheck/LayeredRows.h"

namespace lumard::diagramcheck {
namespace {

// Stored per node in the third list; none marks a node that sets no direction of its own, as every
// leaf here does.
constexpr uint8_t TB = 0, LR = 2, RL = 3, none = 255;

struct Case {
  const char *what;
  // Filled by position: node widths, parent index (-1 at the top level), own directions, edges as
  // from, to and an optional label width, the graph's direction, then the gap between ranks.
  LayeredRows graph;
  double row;
};

// A row is the widths along the chain plus one gap per step: 10 + 20 + 30 + 2 * 50 = 160. A label
// of 45 adds only its width, giving 205. The edge from node 3 into the cluster turns its 70 into
// 0.
TEST(LayeredRows, TheLongestChainOfASidewaysLevelIsForced) {
  const std::vector<Case> cases = {
      {"a chain down the page forces nothing", {{10, 20, 30}, {-1, -1, -1}, {none, none, none}, {{0, 1}, {1, 2}}, TB, 50}, 0},
      {"a chain left to right", {{10, 20, 30}, {-1, -1, -1}, {none, none, none}, {{0, 1}, {1, 2}}, LR, 50}, 160},
      {"a cycle right to left is broken once",
       {{10, 20, 30}, {-1, -1, -1}, {none, none, none}, {{0, 1}, {1, 2}, {2, 0}}, RL, 50}, 160},
      {"a label stands in a rank of its own",
       {{10, 20, 30}, {-1, -1, -1}, {none, none, none}, {{0, 1, 45}, {1, 2}}, LR, 50}, 205},
      {"of two branches the longer",
       {{10, 10, 100, 10}, {-1, -1, -1, -1}, {none, none, none, none}, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, LR, 40}, 200},
      {"a cluster of its own runs sideways inside a graph down the page",
       {{0, 10, 10, 500}, {-1, 0, 0, -1}, {LR, none, none, none}, {{1, 2}, {3, 1}}, TB, 50}, 0},
      {"an isolated cluster of its own runs sideways inside a graph down the page",
       {{0, 10, 10, 500}, {-1, 0, 0, -1}, {LR, none, none, none}, {{1, 2}}, TB, 50}, 70},
      {"a cluster going down inside a sideways graph, no edge across",
       {{0, 10, 10, 30}, {-1, 0, 0, -1}, {TB, none, none, none}, {{1, 2}}, LR, 50}, 30},
      {"edges to a cluster itself and out of range are no steps",
       {{0, 100, 10}, {-1, 0, -1}, {none, none, none}, {{2, 0}, {1, 7}, {1, 1}}, LR, 50}, 100},
  };
  // The loop carries on after a mismatch, so the streamed text is what tells which case failed.
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(longestRow(c.graph), c.row) << c.what;
}

}  // namespace
}  // namespace lumard::diagramcheck
