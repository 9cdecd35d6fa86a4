#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Acyclic.h"
#include "engine/diagram/layered/Pipeline.h"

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

// 1 → 0, 1 ⇄ 3 and 2 → 3, sideways, each box 100 wide and ranks 50
// apart: the walk from the source 2 runs 2, 3, 1, 0 and reverses 1 → 3,
// four boxes in a row (550); reversing 3 → 1 instead leaves two (250).
// The shorter row is taken only where the longer stands past the width
// given, and not where the caller keeps the written order. Boxes 0 and 1
// each in a cluster of their own stand no wider, but the clusters' borders
// take ranks of their own: the row stands past 560 then.
TEST(LayeredAcyclic, ArcsThatLeaveAShorterChainWhereTheWalkIsTooLong) {
  const struct {
    double width;
    bool clustered, reorder;
    bool walked;  // 1 → 3 reversed, else 3 → 1
  } cases[] = {{0, false, true, true},    {1000, false, true, true},  {500, false, true, false},
               {100, false, true, false}, {100, false, false, true},  {560, false, true, true},
               {560, true, true, false},  {560, true, false, true}};
  for (const auto &c : cases) {
    Graph g = withNodes(c.clustered ? 6 : 4);
    g.direction = Direction::leftToRight;
    g.rankSeparation = 50;
    g.columnsWidth = c.width;
    g.reorderCyclesToFit = c.reorder;
    for (NodeId v = 0; v < 4; ++v) g.nodes[v].width = 100, g.nodes[v].height = 40;
    if (c.clustered) g.setParent(0, 4), g.setParent(1, 5);
    edge(g, 1, 0);
    const EdgeId e13 = edge(g, 1, 3), e31 = edge(g, 3, 1);
    edge(g, 2, 3);
    const PipelineReport report = runPipeline(g, Stage::ranked);
    EXPECT_EQ(report.reversed, std::vector<EdgeId>{c.walked ? e13 : e31})
        << "width " << c.width << (c.clustered ? ", clustered" : "") << (c.reorder ? "" : ", written order");
    EXPECT_EQ(report.reorderable, c.width > 0) << "width " << c.width;
    for (EdgeId e : g.edgeIDs()) EXPECT_LT(*g.nodes[g.edgeSource[e]].rank, *g.nodes[g.edgeTarget[e]].rank);
  }
  // Without a cycle, or with one of three that either order breaks at
  // one edge, nothing could be laid out otherwise; a cycle of two could
  // break at either of its edges.
  const struct {
    const char *name;
    std::vector<std::pair<NodeId, NodeId>> extra;
    bool reorderable;
  } shapes[] = {{"acyclic", {}, false}, {"cycle of three", {{2, 3}, {3, 1}}, false}, {"cycle of two", {{2, 1}}, true}};
  for (const auto &c : shapes) {
    Graph g = withNodes(4);
    g.direction = Direction::leftToRight;
    g.columnsWidth = 100;
    edge(g, 0, 1);
    edge(g, 1, 2);
    for (const auto &[v, w] : c.extra) edge(g, v, w);
    EXPECT_EQ(runPipeline(g, Stage::ranked).reorderable, c.reorderable) << c.name;
  }
}

// 0 → 1 ⇄ 2 sideways, boxes 100 wide and ranks 50 apart: both orders
// reverse 2 → 1, three boxes in a row (400); reversing 1 → 2 instead
// leaves 0 and 2 side by side before 1, two boxes in a row (250). The
// pair breaks the shorter way only where the row stands past the width
// given and the caller lets it; every edge then runs forward.
TEST(LayeredAcyclic, ACycleOfTwoBreaksAtTheEdgeThatLeavesTheShorterRow) {
  const struct {
    double width;
    bool reorder;
    bool written;  // 2 → 1 reversed, else 1 → 2
  } cases[] = {{0, true, true}, {1000, true, true}, {300, true, false}, {300, false, true}};
  for (const auto &c : cases) {
    Graph g = withNodes(3);
    g.direction = Direction::leftToRight;
    g.rankSeparation = 50;
    g.columnsWidth = c.width;
    g.reorderCyclesToFit = c.reorder;
    for (NodeId v = 0; v < 3; ++v) g.nodes[v].width = 100, g.nodes[v].height = 40;
    edge(g, 0, 1);
    const EdgeId e12 = edge(g, 1, 2), e21 = edge(g, 2, 1);
    const PipelineReport report = runPipeline(g, Stage::ranked);
    EXPECT_EQ(report.reversed, std::vector<EdgeId>{c.written ? e21 : e12})
        << "width " << c.width << (c.reorder ? "" : ", written order");
    for (EdgeId e : g.edgeIDs()) EXPECT_LT(*g.nodes[g.edgeSource[e]].rank, *g.nodes[g.edgeTarget[e]].rank);
  }
}

// Random graphs full of cycles of two, ranked sideways within a width they
// cannot keep: whichever edges break the cycles, every edge runs forward.
TEST(LayeredAcyclic, CyclesOfTwoBrokenEitherWayLeaveRandomGraphsAcyclic) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const int n = 2 + int(random() % 20);
    Graph g = withNodes(n);
    g.direction = Direction::leftToRight;
    g.columnsWidth = 1;
    for (NodeId v = 0; v < n; ++v) g.nodes[v].width = 50, g.nodes[v].height = 20;
    for (int i = 0; i < n * 2; ++i) {
      const NodeId v = NodeId(random() % n), w = NodeId(random() % n);
      if (v == w) continue;
      edge(g, v, w);
      if (random() % 2) edge(g, w, v);
    }
    runPipeline(g, Stage::ranked);
    for (EdgeId e : g.edgeIDs())
      EXPECT_LT(*g.nodes[g.edgeSource[e]].rank, *g.nodes[g.edgeTarget[e]].rank) << "round " << round;
  }
}
