#include "engine/diagram/layered/ClusterBorders.h"

#include <algorithm>
#include <cmath>
#include <map>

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

// How far across a node may go before it meets its neighbours in its rank
// (unbounded on a side without one); none for a node not in the layering.
std::optional<std::pair<double, double>> roomBeside(const Graph &g, const Layering &layers, NodeId v) {
  const NodeLabel &n = g.nodes[v];
  if (!n.rank || *n.rank < 0 || size_t(*n.rank) >= layers.size()) return std::nullopt;
  const auto &layer = layers[size_t(*n.rank)];
  const auto at = std::find(layer.begin(), layer.end(), v);
  if (at == layer.end()) return std::nullopt;
  std::pair<double, double> room{-INFINITY, INFINITY};
  if (at != layer.begin()) room.first = g.nodes[*(at - 1)].x + Position::sep(g, v, *(at - 1));
  if (at + 1 != layer.end()) room.second = g.nodes[*(at + 1)].x - Position::sep(g, *(at + 1), v);
  return room;
}

// Where a title's centre goes across: the box's centre when its neighbours
// in the rank leave room, else as near to it as they allow.
double titleCentre(const Graph &g, const Layering &layers, NodeId border, double centre) {
  const double x = g.nodes[border].x;
  const auto room = roomBeside(g, layers, border);
  return room ? std::clamp(centre, std::min(x, room->first), std::max(x, room->second)) : x;
}

}  // namespace

namespace {

// Per rank, the extent along the rank axis of its tallest node: the ranks
// stand that far and a rank gap apart whatever else they hold.
std::map<RankValue, double> rankExtents(const Graph &g) {
  std::map<RankValue, double> out;
  for (NodeId v : g.nodeIDs())
    if (g.isAlive[v] && g.nodes[v].rank && !g.isCluster(v))
      out[*g.nodes[v].rank] = std::max(out[*g.nodes[v].rank], g.nodes[v].height);
  return out;
}

}  // namespace

void reserveTitleRoom(Graph &g) {
  const std::map<RankValue, double> extents = vertical(g) ? std::map<RankValue, double>{} : rankExtents(g);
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
      // Along the ranks the box spans every rank between its border ranks,
      // each as deep as its tallest node, and a rank gap past each; the
      // border ranks make up what the title needs beyond that. (Counting
      // only its widest child, a box spanning many ranks took room at both
      // ends for a title it was already wider than.)
      const std::optional<RankValue> top = g.nodes[*n.borderTop].rank, bottom = g.nodes[*n.borderBottom].rank;
      if (!top || !bottom) continue;
      const RankValue first = *top, last = *bottom;
      double spans = g.rankSeparation * double(std::max<RankValue>(last - first, 0));
      for (auto at = extents.upper_bound(first); at != extents.end() && at->first < last; ++at) spans += at->second;
      const double extra = title.width - spans;
      if (extra > 0) g.nodes[*n.borderTop].height = g.nodes[*n.borderBottom].height = extra / 2;
    }
  }
}

namespace {

// The nodes between a cluster's left and right border on each rank, its
// title's rank apart (or on that rank alone): whatever its box holds there,
// routes and labels passing through included, but not its own borders.
std::vector<NodeId> heldBy(const Graph &g, const Layering &layers, const NodeLabel &n, RankValue titleRank,
                           bool onTitleRank) {
  std::vector<NodeId> out;
  for (size_t i = 0; i < n.borderLeft.size() && i < n.borderRight.size(); ++i) {
    const std::optional<RankValue> rank = g.nodes[n.borderLeft[i]].rank;
    if (!rank || *rank < 0 || size_t(*rank) >= layers.size() || (*rank == titleRank) != onTitleRank) continue;
    const auto &layer = layers[size_t(*rank)];
    const auto from = std::find(layer.begin(), layer.end(), n.borderLeft[i]);
    const auto to = std::find(from, layer.end(), n.borderRight[i]);
    if (to == layer.end()) continue;
    for (auto at = from + 1; at != to; ++at)
      if (*at != n.borderTop && *at != n.borderBottom) out.push_back(*at);
  }
  return out;
}

// The border of v's side on the title's rank, and how far out v's borders
// of that side may go before they meet a neighbour in their rank.
struct Side {
  double atTitle;
  double reach;
};

Side sideOf(const Graph &g, const Layering &layers, const std::vector<NodeId> &borders, RankValue titleRank,
            bool left) {
  Side side{left ? INFINITY : -INFINITY, left ? -INFINITY : INFINITY};
  for (NodeId b : borders) {
    if (g.nodes[b].rank == titleRank) side.atTitle = g.nodes[b].x;
    if (const auto room = roomBeside(g, layers, b))
      side.reach = left ? std::max(side.reach, room->first) : std::min(side.reach, room->second);
  }
  return side;
}

// The members' spacing as placed without the wide titles (`natural`), about
// the middle of their present span, where that is narrower and the title
// (`titleWidth`) wider: a title wider than its members widens their box,
// not the room between them. Inner boxes without titles (a composite
// state's regions) move whole with their members; a titled inner box would
// lose its own title's width, so a cluster holding one is left alone.
void keepNaturalSpacing(Graph &g, const std::vector<NodeId> &members, double titleWidth,
                        const std::vector<double> &natural) {
  if (natural.size() != g.nodeCount() || members.empty()) return;
  double lo = INFINITY, hi = -INFINITY, naturalLo = INFINITY, naturalHi = -INFINITY;
  for (NodeId u : members) {
    const NodeId box = g.parentOf[size_t(u)];
    if (g.nodes[u].dummy == NodeLabel::Dummy::border && (box < 0 || g.nodes[size_t(box)].title.height > 0)) return;
    const double half = g.nodes[u].width / 2;
    lo = std::min(lo, g.nodes[u].x - half);
    hi = std::max(hi, g.nodes[u].x + half);
    naturalLo = std::min(naturalLo, natural[u] - half);
    naturalHi = std::max(naturalHi, natural[u] + half);
  }
  if (!(naturalHi - naturalLo < hi - lo - 1) || titleWidth <= naturalHi - naturalLo) return;
  const double shift = (lo + hi) / 2 - (naturalLo + naturalHi) / 2;
  for (NodeId u : members) g.nodes[u].x = natural[u] + shift;
}

void centreUnderTitle(Graph &g, const Layering &layers, NodeId v, const std::vector<double> &natural) {
  const NodeLabel &n = g.nodes[v];
  const NodeLabel &title = g.nodes[*titleBorder(g, n)];
  if (!title.rank || n.borderLeft.empty() || n.borderRight.empty()) return;
  const std::vector<NodeId> members = heldBy(g, layers, n, *title.rank, false);
  keepNaturalSpacing(g, members, title.width, natural);
  // What a reader sees of the members (boxes, labels, inner clusters), and
  // where the borders would have to stand to hold every member.
  double lo = INFINITY, hi = -INFINITY, needLeft = INFINITY, needRight = -INFINITY;
  for (NodeId u : members) {
    const NodeLabel &m = g.nodes[u];
    if (m.dummy != NodeLabel::Dummy::edge && m.dummy != NodeLabel::Dummy::selfEdge) {
      lo = std::min(lo, m.x - m.width / 2);
      hi = std::max(hi, m.x + m.width / 2);
    }
    needLeft = std::min(needLeft, m.x - Position::sep(g, u, n.borderLeft.front()));
    needRight = std::max(needRight, m.x + Position::sep(g, n.borderRight.front(), u));
  }
  // Only a title that leaves a node's gap beside the members on either side
  // moves them: below that they stand under it near enough, and routes drawn
  // from the frame to them keep the room they were given. Members standing
  // off to one side of a title as wide as they are move too, where no route
  // passes the title into the box, to be taken across it.
  const std::vector<NodeId> onTitle = heldBy(g, layers, n, *title.rank, true);
  const bool under = title.x - title.width / 2 >= lo - g.nodeSeparation &&
                     title.x + title.width / 2 <= hi + g.nodeSeparation;
  // Untitled boxes inside (a composite state's regions) are the box's
  // parts, side by side: the box is entered on its frame, not across to one.
  const bool parts = std::any_of(members.begin(), members.end(), [&](NodeId u) {
    const NodeId box = g.parentOf[size_t(u)];
    return g.nodes[u].dummy == NodeLabel::Dummy::border && box != v && box >= 0 && g.nodes[size_t(box)].title.height <= 0;
  });
  const bool crossed = !parts && std::any_of(onTitle.begin(), onTitle.end(), [&](NodeId u) {
    return g.nodes[u].dummy == NodeLabel::Dummy::edge;
  });
  if (lo > hi || (hi - lo + 2 * g.nodeSeparation > title.width && (under || crossed))) return;
  const Side left = sideOf(g, layers, n.borderLeft, *title.rank, true);
  const Side right = sideOf(g, layers, n.borderRight, *title.rank, false);
  if (!std::isfinite(left.atTitle) || !std::isfinite(right.atTitle)) return;
  // The members go no further than the neighbours beside the box allow.
  const double least = left.reach - needLeft, most = right.reach - needRight;
  if (least > most) return;
  const double centre = title.x, shift = std::clamp(centre - (lo + hi) / 2, least, most);
  for (NodeId u : members) g.nodes[u].x += shift;
  needLeft += shift;
  needRight += shift;
  // A route entering beside the title runs on past the title's band before
  // it turns in to the members.
  const double band = g.direction == Direction::bottomToTop ? title.y - title.height / 2 : title.y + title.height / 2;
  for (NodeId u : onTitle)
    if (g.nodes[u].dummy == NodeLabel::Dummy::edge) g.nodes[u].y = band;
  // The box keeps to what its title's rank and its members need; the
  // title is drawn in its band, over the members, wherever that leaves it.
  // On the title's rank that is the title and what passes beside it: the
  // borders there stood in line with where the members were, which would
  // leave the box reaching past the title on the side they came from.
  double titleLeft = INFINITY, titleRight = -INFINITY;
  for (NodeId u : onTitle) {
    titleLeft = std::min(titleLeft, g.nodes[u].x - Position::sep(g, u, n.borderLeft.front()));
    titleRight = std::max(titleRight, g.nodes[u].x + Position::sep(g, n.borderRight.front(), u));
  }
  const NodeId titleNode = *titleBorder(g, n);
  titleLeft = std::min(titleLeft, title.x - Position::sep(g, titleNode, n.borderLeft.front()));
  titleRight = std::max(titleRight, title.x + Position::sep(g, n.borderRight.front(), titleNode));
  const double l = std::min(std::max(titleLeft, left.atTitle), needLeft);
  const double r = std::max(std::min(titleRight, right.atTitle), needRight);
  for (NodeId b : n.borderLeft) g.nodes[b].x = l;
  for (NodeId b : n.borderRight) g.nodes[b].x = r;
}

}  // namespace

std::vector<double> naturalPlaces(Graph &g) {
  if (!vertical(g)) return {};
  const std::vector<NodeId> ids = g.nodeIDs();
  const bool titled = std::any_of(ids.begin(), ids.end(), [&](NodeId v) {
    const NodeLabel &n = g.nodes[v];
    return n.title.height > 0 && n.borderTop && n.borderBottom;
  });
  if (!titled) return {};
  Position::run(g);
  std::vector<double> out(g.nodeCount(), 0);
  for (NodeId v : ids) out[v] = g.nodes[v].x;
  return out;
}

void centreMembersUnderTitles(Graph &g, const std::vector<double> &natural) {
  if (!vertical(g)) return;
  // Inner clusters first: an outer one then moves an inner one whole.
  std::vector<NodeId> clusters, stack(g.rootChildren().begin(), g.rootChildren().end());
  while (!stack.empty()) {
    const NodeId v = stack.back();
    stack.pop_back();
    const NodeLabel &n = g.nodes[v];
    if (n.title.height > 0 && n.borderTop && n.borderBottom) clusters.push_back(v);
    const auto &children = g.childrenOf(v);
    stack.insert(stack.end(), children.begin(), children.end());
  }
  if (clusters.empty()) return;
  const Layering layers = buildLayerMatrix(g);
  for (auto v = clusters.rbegin(); v != clusters.rend(); ++v) centreUnderTitle(g, layers, *v, natural);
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
