#include "engine/diagram/layered/ClusterBorders.h"

#include <cmath>

namespace lumard::LayeredLayout {

void assignRankMinMax(Graph &g) {
  for (NodeId v : g.nodeIDs()) {
    NodeLabel &n = g.nodes[v];
    if (n.borderTop && n.borderBottom) {
      n.minRank = g.nodes[*n.borderTop].rank;
      n.maxRank = g.nodes[*n.borderBottom].rank;
    }
  }
}

namespace {

void addBorderNode(Graph &g, NodeId v, NodeLabel::BorderSide side, RankValue rank) {
  auto &list = side == NodeLabel::BorderSide::left ? g.nodes[v].borderLeft : g.nodes[v].borderRight;
  std::optional<NodeId> prev;
  RankValue at = rank - *g.nodes[v].minRank - 1;
  if (at >= 0 && at < RankValue(list.size())) prev = list[size_t(at)];
  NodeLabel border;
  border.rank = rank;
  border.dummy = NodeLabel::Dummy::border;
  border.borderType = side;
  NodeId node = g.addNode(border);
  // addNode may have moved the records: look the list up again.
  (side == NodeLabel::BorderSide::left ? g.nodes[v].borderLeft : g.nodes[v].borderRight).push_back(node);
  g.setParent(node, v);
  if (prev) {
    EdgeLabel label;
    label.minlen = 1;
    label.weight = 1;
    g.addEdge(*prev, node, g.addLabel(std::move(label)));
  }
}

void addSides(Graph &g, NodeId v) {
  NodeLabel &n = g.nodes[v];
  if (!n.minRank || !n.maxRank) return;
  n.borderLeft.clear();
  n.borderRight.clear();
  RankValue minRank = *n.minRank, maxRank = *n.maxRank;
  for (RankValue r = minRank; r <= maxRank; ++r) {
    addBorderNode(g, v, NodeLabel::BorderSide::left, r);
    addBorderNode(g, v, NodeLabel::BorderSide::right, r);
  }
}

}  // namespace

// Post-order over the cluster tree with an explicit stack: a chain of
// clusters may be as deep as the graph is large. A node's own border nodes
// join its child list only after its children were walked.
void addBorderSegments(Graph &g, NodeId start) {
  struct Frame {
    NodeId v;
    size_t next;
  };
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.next < g.childrenOf(f.v).size()) {
      NodeId c = g.childrenOf(f.v)[f.next++];
      stack.push_back({c, 0});
      continue;
    }
    NodeId v = f.v;
    stack.pop_back();
    addSides(g, v);
  }
}

void removeBorderNodes(Graph &g) {
  for (NodeId v : g.nodeIDs()) {
    NodeLabel &n = g.nodes[v];
    if (g.childrenOf(v).empty() || !n.borderTop || !n.borderBottom || n.borderLeft.empty() || n.borderRight.empty())
      continue;
    const NodeLabel &t = g.nodes[*n.borderTop], &b = g.nodes[*n.borderBottom];
    const NodeLabel &l = g.nodes[n.borderLeft.back()], &r = g.nodes[n.borderRight.back()];
    n.width = std::fabs(r.x - l.x);
    n.height = std::fabs(b.y - t.y);
    n.x = l.x + n.width / 2;
    n.y = t.y + n.height / 2;
  }
  for (NodeId v : g.nodeIDs())
    if (g.nodes[v].dummy == NodeLabel::Dummy::border) g.removeNode(v);
}

}  // namespace lumard::LayeredLayout
