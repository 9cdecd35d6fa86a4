#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Acyclic.h"

using namespace layered_test;

TEST(LayeredAcyclic, TwoCycleEndsAsTwoEdgesTheSecondReversed) {
  Graph g = withNodes(2);
  EdgeId ab = edge(g, 0, 1), ba = edge(g, 1, 0);
  auto arcs = Acyclic::dfsFeedbackArcs(g);
  EXPECT_EQ(arcs, std::vector<EdgeId>{ba});
  Acyclic::reverse(g, arcs);
  auto alive = g.edgeIDs();
  ASSERT_EQ(alive.size(), 2u);
  EXPECT_EQ(alive[0], ab);
  EXPECT_EQ(g.edgeSource[alive[1]], 0);
  EXPECT_EQ(g.edgeTarget[alive[1]], 1);
  EXPECT_FALSE(g.label(alive[0]).reversed);
  EXPECT_TRUE(g.label(alive[1]).reversed);
  EXPECT_EQ(g.edgeLabels[alive[1]], g.edgeLabels[ba]);  // the same record
}

TEST(LayeredAcyclic, SourcesFirstThenEveryNodeInOrder) {
  // 0 → 1 → 2 → 0 is a cycle reached from the source 3 through 3 → 1, so the
  // arc found is the one that closes the walk from 1: 0 → 1.
  Graph g = withNodes(4);
  EdgeId e01 = edge(g, 0, 1);
  edge(g, 1, 2);
  edge(g, 2, 0);
  edge(g, 3, 1);
  EXPECT_EQ(Acyclic::dfsFeedbackArcs(g), std::vector<EdgeId>{e01});
}

TEST(LayeredAcyclic, EitherWayOfBreakingCyclesLeavesRandomGraphsAcyclic) {
  using Arcs = std::vector<EdgeId> (*)(const Graph &);
  for (const auto &[name, arcs, seed] : {std::tuple<const char *, Arcs, unsigned>{"depth-first", Acyclic::dfsFeedbackArcs, 7},
                                        {"greedy", Acyclic::greedyFeedbackArcs, 11}}) {
    SCOPED_TRACE(name);
    std::mt19937 random(seed);
    for (int round = 0; round < 50; ++round) {
      int n = 2 + int(random() % 30);
      Graph g = withNodes(n);
      for (int i = 0; i < n * 2; ++i) {
        NodeId v = NodeId(random() % n), w = NodeId(random() % n);
        if (v != w) edge(g, v, w);
      }
      Acyclic::reverse(g, arcs(g));
      EXPECT_TRUE(Acyclic::dfsFeedbackArcs(g).empty()) << "round " << round;
    }
  }
}

// 1 → 0, 1 ⇄ 3 and 2 → 3, sideways: the walk from the source 2 runs
// 2, 3, 1, 0 and reverses 1 → 3, four boxes in a row; reversing 3 → 1
// instead leaves two. The shorter chain is taken only where the longer
// stands past the width given.
TEST(LayeredAcyclic, ArcsThatLeaveAShorterChainWhereTheWalkIsTooLong) {
  Graph g = withNodes(4);
  g.direction = Direction::leftToRight;
  g.rankSeparation = 50;
  for (NodeId v = 0; v < 4; ++v) g.nodes[v].width = 100, g.nodes[v].height = 40;
  edge(g, 1, 0);
  const EdgeId e13 = edge(g, 1, 3), e31 = edge(g, 3, 1);
  edge(g, 2, 3);
  EXPECT_DOUBLE_EQ(Acyclic::flowLength(g, {e13}), 4 * 100 + 3 * 50);
  EXPECT_DOUBLE_EQ(Acyclic::flowLength(g, {e31}), 2 * 100 + 50);
  const struct {
    double width;
    EdgeId arc;
  } cases[] = {{0, e13}, {1000, e13}, {500, e31}, {100, e31}};
  for (const auto &c : cases)
    EXPECT_EQ(Acyclic::feedbackArcs(g, c.width), std::vector<EdgeId>{c.arc}) << "width " << c.width;
}
