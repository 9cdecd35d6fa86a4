#include <gtest/gtest.h>

#include "LayeredSupport.h"

using namespace layered_test;

namespace {

std::vector<CountedPair> succ(const Graph &g, NodeId v) { return g.succList(v).vector(); }
std::vector<CountedPair> pred(const Graph &g, NodeId v) { return g.predList(v).vector(); }

}  // namespace

TEST(LayeredGraph, ParallelEdgesShareOneCountedPair) {
  Graph g = withNodes(2);
  EdgeId first = edge(g, 0, 1), second = edge(g, 0, 1);
  EXPECT_EQ(succ(g, 0), (std::vector<CountedPair>{{1, 2}}));
  EXPECT_EQ(pred(g, 1), (std::vector<CountedPair>{{0, 2}}));
  g.removeEdge(first);
  EXPECT_EQ(succ(g, 0), (std::vector<CountedPair>{{1, 1}}));
  g.removeEdge(first);  // twice is once
  EXPECT_EQ(succ(g, 0), (std::vector<CountedPair>{{1, 1}}));
  EXPECT_EQ(g.outEdges(0).vector(), std::vector<EdgeId>{second});
  g.removeEdge(second);
  EXPECT_TRUE(succ(g, 0).empty());
  EXPECT_TRUE(pred(g, 1).empty());
  EXPECT_TRUE(g.inEdges(1).empty());
}

TEST(LayeredGraph, ListsKeepOrderOfFirstAppearanceAndInsertion) {
  Graph g = withNodes(4);
  EdgeId a = edge(g, 0, 2), b = edge(g, 0, 1), c = edge(g, 0, 2), d = edge(g, 0, 3);
  EXPECT_EQ(g.successors(0), (std::vector<NodeId>{2, 1, 3}));
  g.removeEdge(a);
  EXPECT_EQ(g.successors(0), (std::vector<NodeId>{2, 1, 3}));  // c still counts 2
  g.removeEdge(c);
  EXPECT_EQ(g.successors(0), (std::vector<NodeId>{1, 3}));
  EdgeId e = edge(g, 0, 2);  // a pair that was dropped comes back last
  EXPECT_EQ(g.successors(0), (std::vector<NodeId>{1, 3, 2}));
  EXPECT_EQ(g.outEdges(0).vector(), (std::vector<EdgeId>{b, d, e}));
  // Loops count in both lists of the node.
  EdgeId loop = edge(g, 3, 3);
  EXPECT_EQ(succ(g, 3), (std::vector<CountedPair>{{3, 1}}));
  EXPECT_EQ(pred(g, 3), (std::vector<CountedPair>{{0, 1}, {3, 1}}));
  g.removeNode(3);
  EXPECT_FALSE(g.edgeIsAlive[loop]);
  EXPECT_FALSE(g.edgeIsAlive[d]);
  EXPECT_EQ(g.successors(0), (std::vector<NodeId>{1, 2}));
}

TEST(LayeredGraph, RemovingAClusterLiftsItsChildrenInOrder) {
  Graph g = withNodes(4);  // 0 cluster of 1 and 2, 3 outside
  g.setParent(2, 0);
  g.setParent(1, 0);
  EXPECT_EQ(g.rootChildren(), (std::vector<NodeId>{0, 3}));
  EXPECT_EQ(g.childrenOf(0), (std::vector<NodeId>{2, 1}));
  EdgeId inward = edge(g, 3, 0);
  edge(g, 2, 1);
  g.setParent(2, 0);  // same parent: moves to the end
  EXPECT_EQ(g.childrenOf(0), (std::vector<NodeId>{1, 2}));
  g.removeNode(0);
  g.removeNode(0);
  EXPECT_EQ(g.rootChildren(), (std::vector<NodeId>{3, 1, 2}));
  EXPECT_EQ(g.parentOf[1], -1);
  EXPECT_FALSE(g.edgeIsAlive[inward]);
  EXPECT_EQ(g.nodeIDs(), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(g.sources(), (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(g.addNode(), 4);  // ids keep counting
  EXPECT_EQ(g.edgeIDs().size(), 1u);
}

TEST(LayeredGraph, KindsFromRawValues) {
  EXPECT_EQ(NodeLabel::dummyFromRaw(6), NodeLabel::Dummy::root);
  EXPECT_EQ(NodeLabel::dummyFromRaw(7), std::nullopt);
  EXPECT_EQ(NodeLabel::borderSideFromRaw(2), NodeLabel::BorderSide::right);
  EXPECT_EQ(NodeLabel::borderSideFromRaw(3), std::nullopt);
}

// A hub's edges are added and removed in any order through the index; the
// lists keep the order of what is left. Quadratic removal would take minutes.
TEST(LayeredGraph, HubOfManyEdges) {
  const int count = 100000;
  Graph g = withNodes(count + 1);
  std::vector<EdgeId> edges;
  for (int i = 1; i <= count; ++i) edges.push_back(edge(g, 0, i));
  for (int i = 1; i <= count; ++i) edge(g, 0, i % 7 + 1);  // parallel ones on a few pairs
  for (int i = 0; i < count; i += 2) g.removeEdge(edges[size_t(i)]);
  EXPECT_EQ(g.outEdges(0).size(), size_t(count + count / 2));
  auto pairs = g.succList(0).vector();
  ASSERT_EQ(pairs.size(), size_t(count / 2 + 4));  // the odd ones stay, and 1, 3, 5, 7 via the parallels
  std::vector<int64_t> parallels(8, 0);
  for (int i = 1; i <= count; ++i) ++parallels[size_t(i % 7 + 1)];
  EXPECT_EQ(pairs[0], (CountedPair{1, parallels[1]}));  // 0→1 itself is gone
  EXPECT_EQ(pairs[1], (CountedPair{2, 1 + parallels[2]}));
  EXPECT_EQ(pairs[7], (CountedPair{8, 1}));
  EXPECT_EQ(pairs[8], (CountedPair{10, 1}));
  g.removeNode(0);
  EXPECT_TRUE(g.edgeIDs().empty());
  EXPECT_TRUE(g.inEdges(5).empty());
}
