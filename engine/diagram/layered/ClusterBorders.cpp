#include "engine/diagram/layered/ClusterBorders.h"

#include <algorithm>
#include <cmath>

#include "engine/diagram/layered/Order.h"
#include "engine/diagram/layered/Position.h"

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

namespace {

bool vertical(const Graph &g) { return g.direction == Direction::topToBottom || g.direction == Direction::bottomToTop; }

// The border node that ends up on top once a bottom-to-top layout is turned.
std::optional<NodeId> titleBorder(const Graph &g, const NodeLabel &n) {
  return g.direction == Direction::bottomToTop ? n.borderBottom : n.borderTop;
}

// Where a title's centre goes across: the box's centre when its neighbours
// in the rank leave room, else as near to it as they allow.
double titleCentre(const Graph &g, const Layering &layers, NodeId border, double centre) {
  const NodeLabel &b = g.nodes[border];
  if (!b.rank || *b.rank < 0 || size_t(*b.rank) >= layers.size()) return b.x;
  const auto &layer = layers[size_t(*b.rank)];
  const auto at = std::find(layer.begin(), layer.end(), border);
  if (at == layer.end()) return b.x;
  const NodeId *before = at == layer.begin() ? nullptr : &*(at - 1);
  const NodeId *after = at + 1 == layer.end() ? nullptr : &*(at + 1);
  const double lo = before ? std::min(b.x, g.nodes[*before].x + Position::sep(g, border, *before)) : -INFINITY;
  const double hi = after ? std::max(b.x, g.nodes[*after].x - Position::sep(g, *after, border)) : INFINITY;
  return std::clamp(centre, lo, hi);
}

}  // namespace

void reserveTitleRoom(Graph &g) {
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (n.title.height <= 0 || !n.borderTop || !n.borderBottom) continue;
    const graphics::Size title = n.title;
    if (vertical(g)) {
      NodeLabel &border = g.nodes[*titleBorder(g, n)];
      border.width = title.width;
      border.height = title.height;
    } else {
      for (NodeId l : n.borderLeft) g.nodes[l].inset = title.height;
      // Along the ranks the box spans at least its widest child and a rank
      // gap on either side; the border ranks make up what the title needs
      // beyond that.
      double widest = 0;
      for (NodeId c : g.childrenOf(v))
        if (g.nodes[c].dummy == NodeLabel::Dummy::none) widest = std::max(widest, g.nodes[c].height);
      const double extra = title.width - widest - 2 * g.rankSeparation;
      if (extra > 0) g.nodes[*n.borderTop].height = g.nodes[*n.borderBottom].height = extra / 2;
    }
  }
}

void removeBorderNodes(Graph &g) {
  Layering layers;
  if (vertical(g))
    for (NodeId v : g.nodeIDs())
      if (g.nodes[v].title.height > 0 && !g.childrenOf(v).empty()) {
        layers = buildLayerMatrix(g);
        break;
      }
  for (NodeId v : g.nodeIDs()) {
    NodeLabel &n = g.nodes[v];
    if (g.childrenOf(v).empty() || !n.borderTop || !n.borderBottom || n.borderLeft.empty() || n.borderRight.empty())
      continue;
    const NodeLabel &t = g.nodes[*n.borderTop], &b = g.nodes[*n.borderBottom];
    double left = g.nodes[n.borderLeft.back()].x, right = g.nodes[n.borderRight.back()].x;
    for (NodeId l : n.borderLeft) left = std::min(left, g.nodes[l].x);
    for (NodeId r : n.borderRight) right = std::max(right, g.nodes[r].x);
    const double top = t.y - t.height / 2, bottom = b.y + b.height / 2;
    n.width = std::fabs(right - left);
    n.height = std::fabs(bottom - top);
    n.x = left + n.width / 2;
    n.y = top + n.height / 2;
    n.titleShift = vertical(g) && n.title.height > 0 ? titleCentre(g, layers, *titleBorder(g, n), n.x) - n.x : 0;
  }
  for (NodeId v : g.nodeIDs())
    if (g.nodes[v].dummy == NodeLabel::Dummy::border) g.removeNode(v);
}

}  // namespace lumard::LayeredLayout
