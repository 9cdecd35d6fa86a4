/*
 * Checks the round trip of edges that span several ranks. Normalize::normalizeEdge replaces such
 * an edge by a chain of dummy nodes, one per rank in between, and records the first dummy in
 * dummyChains; Normalize::undo walks from there, turns the dummies' coordinates into the edge's
 * points and puts the edge back. Between the two, parentDummyChains assigns each dummy to a
 * cluster, for which the clusters' minRank and maxRank must be known.
 */
#include <gtest/gtest.h>

#include "LayeredSupport.h"
#include "engine/diagram/layered/Normalize.h"

using namespace layered_test;

namespace {

Graph ranked(std::initializer_list<RankValue> ranks) {
  Graph g;
  for (RankValue r : ranks) {
    NodeLabel n;
    n.rank = r;
    g.addNode(n);
  }
  return g;
}

}  // namespace

TEST(LayeredNormalize, ShortSameRankAndUpwardEdgesStay) {
  Graph g = ranked({0, 1, 1, 0});
  EdgeId down = edge(g, 0, 1), flat = edge(g, 1, 2), up = edge(g, 2, 3);
  g.label(down).points = {{1, 2}};
  // The spans are 1, 0 and -1. None leaves a rank strictly between the ends, so there is nothing
  // to split and even the existing points are kept.
  for (EdgeId e : g.edgeIDs()) Normalize::normalizeEdge(g, e);
  EXPECT_EQ(g.edgeIDs(), (std::vector<EdgeId>{down, flat, up}));
  EXPECT_TRUE(g.dummyChains.empty());
  EXPECT_EQ(g.label(down).points.size(), 1u);
  EXPECT_EQ(g.nodeCount(), 4u);
}

TEST(LayeredNormalize, LongEdgeBecomesAChainAndComesBack) {
  // Rank 2 falls on the middle dummy. An unset rank and rank 7, beyond the head at 4, match no
  // dummy, so no node takes the label's size.
  for (std::optional<RankValue> labelRank : {std::optional<RankValue>(2), std::optional<RankValue>(), std::optional<RankValue>(7)}) {
    Graph g = ranked({0, 4});
    EdgeId e = edge(g, 0, 1, 1, 2.5);
    LabelId label = g.edgeLabels[e];
    g.labels[label].width = 30;
    g.labels[label].height = 12;
    g.labels[label].labelRank = labelRank;
    // A stale point that must be gone after normalizeEdge, or it would mix with the points undo
    // collects.
    g.labels[label].points = {{9, 9}};
    Normalize::normalizeEdge(g, e);
    ASSERT_EQ(g.dummyChains.size(), 1u);
    EXPECT_TRUE(g.labels[label].points.empty());
    std::vector<NodeId> chain;
    for (NodeId v = g.dummyChains[0]; v != 1; v = g.successors(v).at(0)) chain.push_back(v);
    ASSERT_EQ(chain.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const NodeLabel &d = g.nodes[chain[i]];
      EXPECT_EQ(d.rank, RankValue(i + 1));
      // All dummies refer to the input edge's own label record, while the chain edges get fresh
      // ones. This is how undo can hand back the same record.
      EXPECT_EQ(d.edgeLabel, label);
      EXPECT_EQ(d.edgeEnds, (std::pair<NodeId, NodeId>{0, 1}));
      bool carries = labelRank == RankValue(i + 1);
      EXPECT_EQ(d.dummy, carries ? NodeLabel::Dummy::edgeLabel : NodeLabel::Dummy::edge);
      EXPECT_EQ(d.width, carries ? 30 : 0);
      EXPECT_EQ(d.height, carries ? 12 : 0);
    }
    EXPECT_EQ(g.edgeIDs().size(), 4u);
    for (EdgeId c : g.edgeIDs()) {
      EXPECT_EQ(g.label(c).minlen, 1);
      EXPECT_EQ(g.label(c).weight, 2.5);
      EXPECT_NE(g.edgeLabels[c], label);
    }
    // Positions as a layout would set them: (0, 100), (10, 101) and (20, 102), which undo must
    // return in chain order.
    for (size_t i = 0; i < 3; ++i) {
      g.nodes[chain[i]].x = 10.0 * double(i);
      g.nodes[chain[i]].y = 100.0 + double(i);
    }
    Normalize::undo(g);
    auto alive = g.edgeIDs();
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(g.edgeLabels[alive[0]], label);  // the same record
    EXPECT_EQ(g.edgeSource[alive[0]], 0);
    EXPECT_EQ(g.edgeTarget[alive[0]], 1);
    EXPECT_EQ(g.labels[label].points, (std::vector<lumard::graphics::Point>{{0, 100}, {10, 101}, {20, 102}}));
    // An optional compares equal to 2 only when it holds 2. The centre then comes from the second
    // dummy, the one that carried the label.
    if (labelRank == 2)
      EXPECT_EQ(g.labels[label].labelCenter, (lumard::graphics::Point{10, 101}));
    else
      EXPECT_FALSE(g.labels[label].labelCenter);
    for (NodeId v : chain) EXPECT_FALSE(g.isAlive[v]);
  }
}

TEST(LayeredNormalize, ChainWhoseHeadIsGoneIsSkipped) {
  Graph g = ranked({0, 3});
  EdgeId e = edge(g, 0, 1);
  Normalize::normalizeEdge(g, e);
  g.removeNode(g.dummyChains[0]);
  Normalize::undo(g);
  // The restored edge would be known by its old label, so no alive edge may carry that label.
  for (EdgeId alive : g.edgeIDs()) EXPECT_NE(g.edgeLabels[alive], g.edgeLabels[e]);
}

TEST(LayeredParentDummyChains, DummiesFollowTheClustersTheirEdgePasses) {
  // B (0) holds A (1) holds a (2); t (3) is top level; c (4) and d (5) sit in C (6).
  Graph g = ranked({0, 0, 1, 6, 0, 4, 0});
  // Clusters have a span instead of a rank of their own, so the ranks given above for 0, 1 and 6
  // are only placeholders.
  for (NodeId v : {0, 1, 6}) g.nodes[v].rank.reset();
  g.setParent(1, 0);
  g.setParent(2, 1);
  g.setParent(4, 6);
  g.setParent(5, 6);
  g.nodes[1].minRank = 0;
  g.nodes[1].maxRank = 2;
  g.nodes[0].minRank = 0;
  g.nodes[0].maxRank = 3;
  g.nodes[6].minRank = 0;
  g.nodes[6].maxRank = 5;
  EdgeId out = edge(g, 2, 3), inside = edge(g, 4, 5);
  NodeId top1 = g.addNode(), top2 = g.addNode();
  g.nodes[top1].rank = 0;
  g.nodes[top2].rank = 2;
  EdgeId plain = edge(g, top1, top2);
  // The order of these calls fixes the indices below: dummyChains[0] is out, [1] is inside and [2]
  // is plain.
  Normalize::normalizeEdge(g, out);
  Normalize::normalizeEdge(g, inside);
  Normalize::normalizeEdge(g, plain);
  parentDummyChains(g);
  std::vector<NodeId> parents;
  for (NodeId v = g.dummyChains[0]; v != 3; v = g.successors(v).at(0)) parents.push_back(g.parentOf[v]);
  // A ends at rank 2 and B at rank 3, so the dummy on 2 belongs to A, the one on 3 to B, and those
  // on 4 and 5 to no cluster.
  EXPECT_EQ(parents, (std::vector<NodeId>{1, 0, -1, -1}));  // ranks 2, 3, 4, 5
  for (NodeId v = g.dummyChains[1]; v != 5; v = g.successors(v).at(0)) EXPECT_EQ(g.parentOf[v], 6);
  EXPECT_EQ(g.parentOf[g.dummyChains[2]], -1);
}
