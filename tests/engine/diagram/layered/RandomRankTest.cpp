// Ranking over random graphs with clusters and cycles: every edge spans its
// minlen when ranking ends, and every member ranks strictly between its
// cluster's top and bottom borders, also once the pipeline closed empty ranks.
#include <gtest/gtest.h>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Acyclic.h"
#include "engine/diagram/layered/NestingGraph.h"
#include "engine/diagram/layered/Rank.h"

using namespace layered_test;

namespace {

// Walks everything nested below each cluster with an explicit stack, so the borders of inner
// clusters count as members too. The cluster's own borders are left out, as they are the limits,
// and so are nodes without a rank. Both borders must have been ranked before the call.
void expectMembersInside(const Graph &g, const char *stage, int round) {
  for (NodeId c = 0; c < NodeId(g.nodeCount()); ++c) {
    if (!g.isAlive[c] || !g.nodes[c].borderTop) continue;
    RankValue top = *g.nodes[*g.nodes[c].borderTop].rank, bottom = *g.nodes[*g.nodes[c].borderBottom].rank;
    std::vector<NodeId> stack(g.childrenOf(c));
    while (!stack.empty()) {
      NodeId v = stack.back();
      stack.pop_back();
      for (NodeId child : g.childrenOf(v)) stack.push_back(child);
      if (v == *g.nodes[c].borderTop || v == *g.nodes[c].borderBottom || !g.nodes[v].rank) continue;
      EXPECT_LT(top, *g.nodes[v].rank) << stage << " round " << round << " cluster " << c << " member " << v;
      EXPECT_GT(bottom, *g.nodes[v].rank) << stage << " round " << round << " cluster " << c << " member " << v;
    }
  }
}

}  // namespace

TEST(LayeredRandomRank, ClustersAndCycles) {
  std::mt19937 random(2024);
  for (int round = 0; round < 60; ++round) {
    Graph g = randomClustered(random, 3 + int(random() % 40));
    // Doubled before the nesting step, which multiplies the minlens once more by nodeRankFactor.
    for (EdgeId e : g.edgeIDs()) g.label(e).minlen *= 2;
    // Ranking needs a graph without cycles, so this comes before the nesting edges are added.
    Acyclic::reverse(g, Acyclic::dfsFeedbackArcs(g));
    NestingGraph::run(g);
    Rank::Stats stats = Rank::run(g);
    EXPECT_EQ(stats.stop, Rank::Stop::optimal) << "round " << round;
    // Runs before cleanup, so the root and border edges are checked as well.
    for (EdgeId e : g.edgeIDs()) {
      RankValue span = *g.nodes[g.edgeTarget[e]].rank - *g.nodes[g.edgeSource[e]].rank;
      EXPECT_GE(span, g.label(e).minlen) << "round " << round << " edge " << e;
    }
    expectMembersInside(g, "ranked", round);
    removeEmptyRanks(g);
    NestingGraph::cleanup(g);
    normalizeRanks(g);
    expectMembersInside(g, "pipeline", round);
    // Closing empty ranks can make an edge shorter than its scaled minlen, so only its downward
    // direction is still required.
    for (EdgeId e : g.edgeIDs())
      EXPECT_LT(*g.nodes[g.edgeSource[e]].rank, *g.nodes[g.edgeTarget[e]].rank) << "round " << round;
  }
}
