/*
 * Measures how large a ranked graph would grow in a full layout, and places it by a simple rule
 * when that is too much. The pipeline asks for the size once ranks are assigned, and above its cap
 * calls the plain placement instead of ordering. That placement sets the leaves of each rank in a
 * row, then draws every cluster box around what its members take up. Both steps work top to
 * bottom, so sideways graphs are turned before and after.
 */
#include "engine/diagram/layered/PlainPlacement.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "engine/diagram/layered/Position.h"

namespace lumard::LayeredLayout {

// Adds to the nodes themselves their self edges, two side borders per rank of a cluster and one
// dummy per rank an edge passes through: an edge from rank 2 to rank 6 adds 3. Past `stopAt` it
// gives up and returns `stopAt + 1`.
int64_t countPlacedNodes(const Graph &g, int64_t stopAt) {
  int64_t count = 0;
  // Saturating: spans of ranks in the hundreds of millions add up fast.
  auto add = [&](RankValue more) {
    // Comparing with the room left keeps the sum from overflowing: with `stopAt` 10 and `count` 8,
    // 5 more exceeds 2, so `count` becomes 11.
    count = more > stopAt - count ? stopAt + 1 : count + more;
    return count > stopAt;
  };
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (add(1 + RankValue(n.selfEdges.size()))) return count;
    if (n.minRank && n.maxRank && add(2 * (*n.maxRank - *n.minRank + 1))) return count;
  }
  for (EdgeId e : g.edgeIDs()) {
    auto tail = g.nodes[g.edgeSource[e]].rank, head = g.nodes[g.edgeTarget[e]].rank;
    if (tail && head && *head - *tail > 1 && add(*head - *tail - 1)) return count;
  }
  return count;
}

// Ranks count too, so a few nodes spread over a huge span also exceed the limit. Any result over
// it is exactly `stopAt + 1`.
int64_t layoutSize(const Graph &g, int64_t stopAt) {
  std::optional<RankValue> low, high;
  for (NodeId v : g.nodeIDs())
    if (auto r = g.nodes[v].rank) {
      low = std::min(low.value_or(*r), *r);
      high = std::max(high.value_or(*r), *r);
    }
  const int64_t ranks = low ? *high - *low + 1 : 0;
  if (ranks > stopAt) return stopAt + 1;
  return ranks + countPlacedNodes(g, stopAt - ranks);
}

namespace {

struct Box {
  // Starts inside out, so the first box taken sets all four sides and `empty` holds until then.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;

  void take(const NodeLabel &n) {
    minX = std::min(minX, n.x - n.width / 2);
    minY = std::min(minY, n.y - n.height / 2);
    maxX = std::max(maxX, n.x + n.width / 2);
    maxY = std::max(maxY, n.y + n.height / 2);
  }
  void take(const Box &b) {
    minX = std::min(minX, b.minX);
    minY = std::min(minY, b.minY);
    maxX = std::max(maxX, b.maxX);
    maxY = std::max(maxY, b.maxY);
  }
  bool empty() const { return minX > maxX; }
};

// Rows from top to bottom, nodes left to right, in the top-to-bottom frame.
void placeRows(Graph &g) {
  std::vector<NodeId> leaves;
  for (NodeId v : g.nodeIDs())
    if (g.childrenOf(v).empty() && g.nodes[v].rank) leaves.push_back(v);
  // Stable, so leaves of one rank keep their id-list order, which becomes their `order`.
  std::stable_sort(leaves.begin(), leaves.end(), [&](NodeId a, NodeId b) { return *g.nodes[a].rank < *g.nodes[b].rank; });
  double top = 0, rankGap = g.rankSeparation * 2;  // the pipeline halved it for label ranks
  for (size_t start = 0; start < leaves.size();) {
    size_t end = start;
    double height = 0;
    while (end < leaves.size() && *g.nodes[leaves[end]].rank == *g.nodes[leaves[start]].rank)
      height = std::max(height, g.nodes[leaves[end++]].height);
    double left = 0;
    for (size_t i = start; i < end; ++i) {
      NodeLabel &n = g.nodes[leaves[i]];
      n.x = left + n.width / 2;
      // Centred on the row's tallest box, hence the height pass first.
      n.y = top + height / 2;
      n.order = int64_t(i - start);
      left += n.width + g.nodeSeparation;
    }
    top += height + rankGap;
    start = end;
  }
}

// Each cluster's box is the union of its members' boxes, inner ones first.
void boxClusters(Graph &g) {
  std::vector<NodeId> preorder, stack(g.rootChildren().rbegin(), g.rootChildren().rend());
  while (!stack.empty()) {
    NodeId v = stack.back();
    stack.pop_back();
    preorder.push_back(v);
    const auto &children = g.childrenOf(v);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  std::vector<Box> boxes(g.nodeCount());
  // Preorder backwards meets children before their parent, so a cluster's box is complete when
  // read.
  for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
    NodeId v = *it;
    NodeLabel &n = g.nodes[v];
    if (!g.childrenOf(v).empty() && !boxes[size_t(v)].empty()) {
      const Box &b = boxes[size_t(v)];
      n.width = b.maxX - b.minX;
      n.height = b.maxY - b.minY;
      n.x = b.minX + n.width / 2;
      n.y = b.minY + n.height / 2;
    }
    NodeId p = g.parentOf[v];
    if (p < 0) continue;
    // A cluster that gathered no box has no place to pass up.
    if (g.childrenOf(v).empty() || !boxes[size_t(v)].empty()) boxes[size_t(p)].take(n);
  }
}

}  // namespace

void placePlainly(Graph &g) {
  // A ranked, childless border node would otherwise take a place in a row.
  for (NodeId v : g.nodeIDs())
    if (g.nodes[v].dummy == NodeLabel::Dummy::border) g.removeNode(v);
  for (NodeId v : g.nodeIDs()) {
    std::vector<LabelId> loops = std::move(g.nodes[v].selfEdges);
    g.nodes[v].selfEdges.clear();
    for (LabelId loop : loops) g.addEdge(v, v, loop);
  }
  bool horizontal = g.direction == Direction::leftToRight || g.direction == Direction::rightToLeft;
  if (horizontal) CoordinateSystem::swapWidthHeight(g);
  placeRows(g);
  boxClusters(g);
  CoordinateSystem::undo(g);
}

}  // namespace lumard::LayeredLayout
