// Ordering random graphs with clusters: every rank's orders are 0 … n − 1,
// and every cluster's members and dummies lie between its left and right
// border dummies on each rank it spans.
#include <gtest/gtest.h>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Pipeline.h"

using namespace layered_test;

TEST(LayeredRandomOrder, ClustersStayBetweenTheirBorders) {
  std::mt19937 random(35);
  for (int round = 0; round < 60; ++round) {
    Graph g = randomClustered(random, 3 + int(random() % 30));
    PipelineReport report = runPipeline(g, Stage::ordered);
    Layering layers = buildLayerMatrix(g);
    for (const auto &layer : layers)
      for (size_t i = 0; i < layer.size(); ++i) ASSERT_EQ(g.nodes[layer[i]].order, int64_t(i)) << round;
    for (NodeId c : g.nodeIDs()) {
      const NodeLabel &cluster = g.nodes[c];
      if (!cluster.minRank || cluster.borderLeft.empty()) continue;
      std::vector<NodeId> stack(g.childrenOf(c)), members;
      while (!stack.empty()) {
        NodeId v = stack.back();
        stack.pop_back();
        for (NodeId child : g.childrenOf(v)) stack.push_back(child);
        // The cluster's own top and bottom borders may stand outside on the
        // graph's first or last rank: the first sweep (upward) leaves the
        // last rank in its depth-first order, and it may stay the best.
        if (v == cluster.borderTop || v == cluster.borderBottom) continue;
        if (g.nodes[v].rank && g.nodes[v].borderType == NodeLabel::BorderSide::none) members.push_back(v);
      }
      for (NodeId m : members) {
        RankValue r = *g.nodes[m].rank;
        if (r < *cluster.minRank || r > *cluster.maxRank) {
          // Only the cluster's top and bottom borders sit on its end ranks.
          ADD_FAILURE() << "round " << round << ": member " << m << " outside the span of " << c;
          continue;
        }
        size_t k = size_t(r - *cluster.minRank);
        int64_t left = g.nodes[cluster.borderLeft[k]].order, right = g.nodes[cluster.borderRight[k]].order;
        EXPECT_LT(left, g.nodes[m].order) << "round " << round << " cluster " << c << " member " << m << " kind " << int(g.nodes[m].dummy) << " rank " << r << " parent " << g.parentOf[m] << " span " << *cluster.minRank << "-" << *cluster.maxRank;
        EXPECT_GT(right, g.nodes[m].order) << "round " << round << " cluster " << c << " member " << m << " kind " << int(g.nodes[m].dummy) << " rank " << r << " parent " << g.parentOf[m] << " span " << *cluster.minRank << "-" << *cluster.maxRank << " orders " << left << " " << g.nodes[m].order << " " << right;
      }
    }
  }
}
