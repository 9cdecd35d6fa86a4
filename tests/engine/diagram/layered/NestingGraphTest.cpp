/*
 * Checks how clusters become extra nodes and edges for ranking, on graphs small enough to work out
 * by hand. NestingGraph::run adds a root, a top and a bottom border per cluster and the edges that
 * tie them together, and multiplies the input minlens by nodeRankFactor; cleanup then drops the
 * root and the added edges but leaves the border nodes alive. addBorderSegments is a separate step
 * that reads a cluster's minRank and maxRank, so these must be set before it is called.
 */
#include <gtest/gtest.h>

#include "LayeredSupport.h"
#include "engine/diagram/layered/ClusterBorders.h"
#include "engine/diagram/layered/NestingGraph.h"

using namespace layered_test;

namespace {

struct Found {
  RankValue minlen;
  double weight;
  bool nesting;
};

// The alive edge v → w, which must be the only one.
Found edgeBetween(const Graph &g, NodeId v, NodeId w) {
  std::optional<Found> found;
  for (EdgeId e : g.outEdges(v))
    if (g.edgeTarget[e] == w) {
      EXPECT_FALSE(found) << v << " → " << w << " twice";
      found = Found{g.label(e).minlen, g.label(e).weight, g.label(e).nestingEdge};
    }
  // A non-fatal check, since gtest's ASSERT macros need a function returning void. The -1 values
  // below then fail the caller's comparisons instead of reading an empty optional.
  EXPECT_TRUE(found) << "no edge " << v << " → " << w;
  return found.value_or(Found{-1, -1, false});
}

}  // namespace

TEST(LayeredNestingGraph, WithoutClustersOnlyRootEdges) {
  Graph g = withNodes(3);
  EdgeId e = edge(g, 0, 1, 2);
  NestingGraph::run(g);
  NodeId root = *g.nestingRoot;
  EXPECT_EQ(root, 3);
  EXPECT_EQ(g.nodes[root].dummy, NodeLabel::Dummy::root);
  // The factor is 2 × height + 1. Without clusters the height is 0, so the factor is 1 and the
  // input minlen stays 2.
  EXPECT_EQ(g.nodeRankFactor, 1);
  EXPECT_EQ(g.label(e).minlen, 2);
  for (NodeId v = 0; v < 3; ++v) {
    Found f = edgeBetween(g, root, v);
    EXPECT_EQ(f.minlen, 1);
    EXPECT_EQ(f.weight, 0);
    EXPECT_FALSE(f.nesting);
  }
  EXPECT_EQ(g.nodeCount(), 4u);  // no border nodes
  NestingGraph::cleanup(g);
  EXPECT_FALSE(g.nestingRoot);
  EXPECT_EQ(g.edgeIDs(), std::vector<EdgeId>{e});
}

TEST(LayeredNestingGraph, OneCluster) {
  Graph g = withNodes(3);  // C = 0 holds a = 1 and b = 2
  g.setParent(1, 0);
  g.setParent(2, 0);
  EdgeId e = edge(g, 1, 2, 2, 1.5);
  NestingGraph::run(g);
  // One cluster level makes the factor 2 × 1 + 1 = 3, and the input minlen 2 grows to 2 × 3 = 6.
  EXPECT_EQ(g.nodeRankFactor, 3);
  EXPECT_EQ(g.label(e).minlen, 6);
  NodeId top = *g.nodes[0].borderTop, bottom = *g.nodes[0].borderBottom;
  EXPECT_EQ(g.childrenOf(0), (std::vector<NodeId>{1, 2, top, bottom}));
  // Edges between a leaf and its borders weigh 2 × (sum of input weights + 1) = 5, more than all
  // input edges together, so stretching a cluster costs more than stretching its contents.
  const double w = 2 * (1.5 + 1);
  for (NodeId leaf : {1, 2}) {
    for (Found f : {edgeBetween(g, top, leaf), edgeBetween(g, leaf, bottom)}) {
      EXPECT_EQ(f.minlen, 1);
      EXPECT_EQ(f.weight, w);
      EXPECT_TRUE(f.nesting);
    }
  }
  Found rootTop = edgeBetween(g, *g.nestingRoot, top);
  EXPECT_EQ(rootTop.minlen, 2);
  EXPECT_EQ(rootTop.weight, 0);
  EXPECT_FALSE(rootTop.nesting);
  NestingGraph::cleanup(g);
  EXPECT_EQ(g.edgeIDs(), std::vector<EdgeId>{e});
  EXPECT_TRUE(g.isAlive[top] && g.isAlive[bottom]);
}

TEST(LayeredNestingGraph, NestedCluster) {
  Graph g = withNodes(4);  // C = 0 holds D = 1 and c = 3; D holds d = 2
  g.setParent(1, 0);
  g.setParent(2, 1);
  g.setParent(3, 0);
  NestingGraph::run(g);  // depths C 1, D 2, d 3: height 2, nodeSep 5
  EXPECT_EQ(g.nodeRankFactor, 5);
  const NodeLabel &c = g.nodes[0], &d = g.nodes[1];
  Found inward = edgeBetween(g, *c.borderTop, *d.borderTop);
  EXPECT_EQ(inward.minlen, 1);
  EXPECT_EQ(inward.weight, 1);  // no input edges: weight 1 for a cluster child
  EXPECT_EQ(edgeBetween(g, *d.borderBottom, *c.borderBottom).minlen, 1);
  // Height minus the cluster's depth plus one: 1 for d under D, but 2 for c under C, since c sits
  // one level higher.
  EXPECT_EQ(edgeBetween(g, *d.borderTop, 2).minlen, 2 - 2 + 1);
  EXPECT_EQ(edgeBetween(g, *d.borderTop, 2).weight, 2);
  EXPECT_EQ(edgeBetween(g, *c.borderTop, 3).minlen, 2 - 1 + 1);
  // Height 2 plus the depth 1 of C.
  EXPECT_EQ(edgeBetween(g, *g.nestingRoot, *c.borderTop).minlen, 2 + 1);
}

TEST(LayeredBorders, ClusterOnRanksTwoToFour) {
  Graph g = withNodes(2);
  g.setParent(1, 0);
  g.nodes[0].minRank = 2;
  g.nodes[0].maxRank = 4;
  addBorderSegments(g, 0);
  const NodeLabel &c = g.nodes[0];
  ASSERT_EQ(c.borderLeft.size(), 3u);
  ASSERT_EQ(c.borderRight.size(), 3u);
  for (const auto *side : {&c.borderLeft, &c.borderRight}) {
    for (size_t i = 0; i < 3; ++i) {
      NodeId b = (*side)[i];
      EXPECT_EQ(g.nodes[b].rank, RankValue(2 + i));
      EXPECT_EQ(g.parentOf[b], 0);
      EXPECT_EQ(g.nodes[b].borderType, side == &c.borderLeft ? NodeLabel::BorderSide::left : NodeLabel::BorderSide::right);
      if (i > 0) {
        EXPECT_EQ(g.successors((*side)[i - 1]), std::vector<NodeId>{b});
      }
    }
  }
  EXPECT_EQ(c.borderLeft[0], 2);  // left before right on each rank
  EXPECT_EQ(c.borderRight[0], 3);
  // Three ranks need two links on each side, so 2 × 2 edges.
  EXPECT_EQ(g.edgeIDs().size(), 4u);
}

// The cluster-tree walks use explicit stacks: a 100,000-deep chain of
// clusters on a 512 KiB stack.
TEST(LayeredNestingGraph, DeepChainOfClustersOnASmallStack) {
  const int depth = 100000;
  bool done = false;
  onSmallStack([&] {
    Graph g = withNodes(depth + 1);
    for (NodeId v = 1; v <= depth; ++v) g.setParent(v, v - 1);
    auto depths = NestingGraph::treeDepths(g);
    // Depths count from 1 at the top level, so the leaf below 100,000 clusters has depth 100,001.
    EXPECT_EQ(depths[depth], depth + 1);
    NestingGraph::run(g);
    EXPECT_EQ(g.nodeRankFactor, 2 * depth + 1);
    // The innermost cluster's top border leads to the leaf.
    EXPECT_EQ(edgeBetween(g, *g.nodes[depth - 1].borderTop, depth).minlen, 1);
    NestingGraph::cleanup(g);
    for (NodeId v = 0; v < depth; ++v) g.nodes[v].minRank = g.nodes[v].maxRank = 5;
    // The list is copied because addBorderSegments adds nodes while the loop runs. Node 0 is the
    // only top-level node, so its one call must reach every nested cluster.
    for (NodeId v : std::vector<NodeId>(g.rootChildren())) addBorderSegments(g, v);
    EXPECT_EQ(g.nodes[0].borderLeft.size(), 1u);
    EXPECT_EQ(g.nodes[depth - 1].borderRight.size(), 1u);
    done = true;
  });
  EXPECT_TRUE(done);
}
