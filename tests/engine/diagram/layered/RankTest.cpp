#include <gtest/gtest.h>

#include "LayeredSupport.h"
#include "engine/diagram/layered/NestingGraph.h"
#include "engine/diagram/layered/Pipeline.h"
#include "engine/diagram/layered/Rank.h"

using namespace layered_test;

namespace {

RankValue rankOf(const Graph &g, NodeId v) { return g.nodes[v].rank.value(); }

// Every alive edge between ranked nodes spans at least its minlen.
void expectFeasible(const Graph &g, const char *what) {
  for (EdgeId e : g.edgeIDs()) {
    const auto &tail = g.nodes[g.edgeSource[e]], &head = g.nodes[g.edgeTarget[e]];
    if (!tail.rank || !head.rank || g.edgeSource[e] == g.edgeTarget[e]) continue;
    EXPECT_GE(*head.rank - *tail.rank, g.label(e).minlen) << what << ": edge " << e;
  }
}

double objective(const Graph &g) {
  double sum = 0;
  for (EdgeId e : g.edgeIDs()) {
    const auto &tail = g.nodes[g.edgeSource[e]], &head = g.nodes[g.edgeTarget[e]];
    if (tail.rank && head.rank) sum += g.label(e).weight * double(*head.rank - *tail.rank);
  }
  return sum;
}

}  // namespace

TEST(LayeredRank, SmallCases) {
  {
    Graph g = withNodes(1);
    Rank::Stats stats = Rank::run(g);
    EXPECT_EQ(rankOf(g, 0), 0);
    EXPECT_EQ(stats.pivots, 0);
    EXPECT_EQ(stats.stop, Rank::Stop::optimal);
  }
  {
    Graph g = withNodes(0);
    EXPECT_EQ(Rank::run(g).stop, Rank::Stop::noNodes);
  }
  {
    // a → b → c plus a → c: the long edge spans 2.
    Graph g = withNodes(3);
    edge(g, 0, 1);
    edge(g, 1, 2);
    edge(g, 0, 2);
    Rank::run(g);
    normalizeRanks(g);
    EXPECT_EQ(rankOf(g, 0), 0);
    EXPECT_EQ(rankOf(g, 1), 1);
    EXPECT_EQ(rankOf(g, 2), 2);
  }
}

TEST(LayeredRank, ParallelEdgesActAsOne) {
  Graph g = withNodes(2);
  edge(g, 0, 1, 2, 1);
  edge(g, 0, 1, 4, 2);
  Rank::Network net(g);
  ASSERT_EQ(net.edgeCount(), 1u);
  EXPECT_EQ(net.minlen[0], 4);
  EXPECT_EQ(net.weight[0], 3);
  Rank::run(g);
  EXPECT_EQ(rankOf(g, 1) - rankOf(g, 0), 4);
}

TEST(LayeredRank, ClustersTakeNoPartAndLoopsAreLeftOut) {
  Graph g = withNodes(3);
  g.setParent(1, 0);
  edge(g, 1, 2);
  edge(g, 2, 2);
  Rank::Network net(g);
  EXPECT_EQ(net.ids, (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(net.edgeCount(), 1u);
}

// A random DAG that needs a few exchanges: stopped at any point by a
// starved work budget, the ranks still satisfy every minlen.
TEST(LayeredRank, AStarvedBudgetKeepsFeasibleRanks) {
  std::mt19937 random(11);
  auto build = [](uint32_t seed) {
    std::mt19937 r(seed);
    Graph g = withNodes(40);
    for (int i = 0; i < 70; ++i) {
      NodeId v = NodeId(r() % 39);
      NodeId w = v + 1 + NodeId(r() % std::min<uint32_t>(6, 39 - v));
      edge(g, v, w, 1 + RankValue(r() % 3), double(r() % 5));
    }
    return g;
  };
  uint32_t seed = 0;
  Rank::Stats full;
  Graph optimum;
  for (;;) {
    seed = random();
    optimum = build(seed);
    full = Rank::run(optimum);
    if (full.pivots >= 3) break;
  }
  EXPECT_EQ(full.stop, Rank::Stop::optimal);
  expectFeasible(optimum, "optimal");
  for (int64_t budget : {int64_t(0), full.work / 4, full.work / 2, full.work - 1}) {
    Graph starved = build(seed);
    Rank::Stats stats = Rank::run(starved, Rank::Options{budget});
    EXPECT_EQ(stats.stop, Rank::Stop::workBudget) << budget;
    EXPECT_LT(stats.pivots, full.pivots);
    expectFeasible(starved, "starved");
    EXPECT_GE(objective(starved), objective(optimum));
  }
}

TEST(LayeredRank, EmptyRanksAtMultiplesOfTheFactorStay) {
  // Ranks 10, 11, 13, 17, 20 with factor 3, relative 0, 1, 3, 7, 10: index 2
  // closes, 6 stays, 4 and 5 close, 9 stays, 8 closes.
  Graph g = withNodes(5);
  RankValue ranks[] = {10, 11, 13, 17, 20};
  for (NodeId v = 0; v < 5; ++v) g.nodes[v].rank = ranks[v];
  g.nodeRankFactor = 3;
  removeEmptyRanks(g);
  EXPECT_EQ(rankOf(g, 0), 10);
  EXPECT_EQ(rankOf(g, 1), 11);
  EXPECT_EQ(rankOf(g, 2), 12);
  EXPECT_EQ(rankOf(g, 3), 14);
  EXPECT_EQ(rankOf(g, 4), 16);

  Graph one = withNodes(2);
  one.nodes[0].rank = 0;
  one.nodes[1].rank = 5;
  removeEmptyRanks(one);  // factor 1: nothing changes
  EXPECT_EQ(rankOf(one, 1), 5);
}

// A rank holding only cluster borders folds into an empty neighbour (one
// no box or label stands in), and the rank it leaves closes; borders with
// no empty neighbour, or sharing their rank with a box, stay.
TEST(LayeredRank, BorderRanksFoldIntoEmptyNeighbours) {
  struct Case {
    const char *name;
    std::vector<std::pair<RankValue, bool>> nodes;  // rank, whether a border
    std::vector<RankValue> expected;
  };
  const Case cases[] = {
      {"border before an empty rank", {{0, false}, {1, true}, {3, false}}, {0, 1, 2}},
      {"first rank a border", {{0, true}, {2, false}, {3, false}}, {0, 1, 2}},
      {"border after an empty rank", {{0, false}, {2, true}, {3, false}}, {0, 1, 2}},
      {"no empty neighbour", {{0, false}, {1, true}, {2, false}}, {0, 1, 2}},
      {"a box beside the border", {{0, false}, {1, true}, {1, false}, {3, false}}, {0, 1, 1, 3}},
      {"nested borders keep apart", {{0, false}, {1, true}, {2, true}, {4, false}}, {0, 1, 2, 3}},
      {"two folds", {{0, true}, {2, false}, {4, true}, {5, false}}, {0, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g = withNodes(int(c.nodes.size()));
    for (NodeId v = 0; v < NodeId(c.nodes.size()); ++v) {
      g.nodes[v].rank = c.nodes[size_t(v)].first;
      if (c.nodes[size_t(v)].second) g.nodes[v].dummy = NodeLabel::Dummy::border;
    }
    foldBorderRanks(g);
    for (NodeId v = 0; v < NodeId(c.nodes.size()); ++v) EXPECT_EQ(rankOf(g, v), c.expected[size_t(v)]) << v;
  }
}

// Ranks of hundreds of millions with a few nodes: the gaps are counted, not
// walked, so this is instant and small.
TEST(LayeredRank, HugeRankGapsCloseArithmetically) {
  Graph g = withNodes(3);
  const RankValue factor = 2 * 100 + 1;
  g.nodes[0].rank = -5;
  g.nodes[1].rank = -5 + 400'000'000;
  g.nodes[2].rank = -5 + 400'000'000 + factor * 3 + 1;
  g.nodeRankFactor = factor;
  removeEmptyRanks(g);
  // Only the multiples of the factor stay between the nodes.
  RankValue firstGap = 400'000'000 / factor;
  EXPECT_EQ(rankOf(g, 1), -5 + firstGap + 1);
  RankValue index2 = 400'000'000 + factor * 3 + 1;
  RankValue multiplesBelow = (index2 - 1) / factor;
  EXPECT_EQ(rankOf(g, 2), -5 + multiplesBelow + 2);
}

TEST(LayeredRank, PipelineRanksAChainThroughClusters) {
  Graph g = withNodes(4);  // cluster 0 holds 1 and 2; 3 outside
  g.setParent(1, 0);
  g.setParent(2, 0);
  edge(g, 1, 2);
  edge(g, 2, 3);
  edge(g, 3, 1);  // a cycle
  PipelineReport report = runPipeline(g, Stage::ranked);
  EXPECT_EQ(report.reversed.size(), 1u);
  // Closing empty ranks may shorten spans but keeps every edge pointing down.
  for (EdgeId e : g.edgeIDs()) EXPECT_LT(rankOf(g, g.edgeSource[e]), rankOf(g, g.edgeTarget[e]));
  for (NodeId v : {1, 2})
    EXPECT_LT(rankOf(g, *g.nodes[0].borderTop), rankOf(g, v));
  EXPECT_FALSE(g.nestingRoot);
  EXPECT_EQ(g.rankSeparation, 25);
}
