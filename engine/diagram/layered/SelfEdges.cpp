#include "engine/diagram/layered/SelfEdges.h"

#include <algorithm>
#include <optional>

#include "engine/diagram/layered/Order.h"

namespace lumard::LayeredLayout {

void removeSelfEdges(Graph &g) {
  for (EdgeId e : g.edgeIDs()) {
    NodeId v = g.edgeSource[e];
    if (v != g.edgeTarget[e]) continue;
    g.nodes[v].selfEdges.push_back(g.edgeLabels[e]);
    g.removeEdge(e);
  }
}

void insertSelfEdges(Graph &g) {
  for (const auto &layer : buildLayerMatrix(g)) {
    int64_t shift = 0;
    for (size_t i = 0; i < layer.size(); ++i) {
      NodeId v = layer[i];
      g.nodes[v].order = int64_t(i) + shift;
      std::vector<LabelId> loops = std::move(g.nodes[v].selfEdges);
      g.nodes[v].selfEdges.clear();
      for (LabelId loop : loops) {
        ++shift;
        NodeLabel dummy;
        dummy.width = g.labels[loop].width;
        dummy.height = g.labels[loop].height;
        dummy.rank = g.nodes[v].rank;
        dummy.order = int64_t(i) + shift;
        dummy.dummy = NodeLabel::Dummy::selfEdge;
        dummy.edgeLabel = loop;
        dummy.edgeEnds = std::pair{v, v};
        g.addNode(std::move(dummy));
      }
    }
  }
}

namespace {

// How a node's loops stand beside it: the first reaches `loopReach` out,
// each later one the graph's loop gap past the one before and its label,
// and each leg runs square out of the node this far, room for its marker,
// before it bends.
constexpr double kLoopReach = loopReach, kLoopLeg = 14;

// The first point of a node's `nth` loop, the end of its leg (the leg runs
// square from the node to it, and so does the last one back): out of the
// right side,
// a lone loop's legs a quarter of the side apart, nested loops `gap` (a
// marker's width and more) apart, the later ones nearer the corners. Loops
// the side has no room for (a bar's short side has none) leave the long
// sides next to the corner instead, square up and down, each farther in
// and farther out.
graphics::Point loopLeg(const NodeLabel &n, int nth, double gap) {
  const double x0 = n.x + n.width / 2, half = n.height / 2 - 3, first = std::max(5.0, n.height / 4);
  const int fit = half < first ? 0 : 1 + int((half - first) / gap);
  if (nth < fit) return {x0 + kLoopLeg, n.y - first - gap * nth};
  const int out = nth - fit;  // the later ones reach farther out before they turn, round the ones before
  return {x0 - std::min(10.0 + gap * out, n.width - 3), n.y - n.height / 2 - kLoopLeg - gap * out};
}

}  // namespace

double loopSideLength(size_t loops, double gap) {
  // loopLeg() fits k loops where a quarter of the side, less 3, holds k - 1
  // gaps between legs.
  return loops < 2 ? 0 : 4 * (3 + gap * double(loops - 1));
}

void positionSelfEdges(Graph &g) {
  // A node's loops follow one another in id order, each nested round the
  // ones before and their labels: its apex past their labels, its sides
  // above and below them, its legs leaving the node nearer its corners.
  // The loops' dummies stood in that order beside the node, so the room
  // they reach into holds nothing else.
  std::vector<NodeId> loops;
  for (NodeId d : g.nodeIDs()) {
    const NodeLabel &dummy = g.nodes[d];
    if (dummy.dummy == NodeLabel::Dummy::selfEdge && dummy.edgeLabel && dummy.edgeEnds) loops.push_back(d);
  }
  for (size_t first = 0; first < loops.size();) {
    const NodeId v = g.nodes[loops[first]].edgeEnds->first;
    size_t last = first;
    while (last < loops.size() && g.nodes[loops[last]].edgeEnds->first == v) ++last;
    const NodeLabel n = g.nodes[v];
    const double x0 = n.x + n.width / 2, y = n.y;
    double reach = kLoopReach, clearance = 0;
    for (size_t k = first; k < last; ++k) {
      const NodeLabel dummy = g.nodes[loops[k]];
      // Never past where the layout put the dummy's near side.
      const double r = std::max(kLoopLeg + 8, std::min(reach, dummy.x - dummy.width / 2 - x0));
      const graphics::Point leg = loopLeg(n, int(k - first), g.loopGap);
      const double dy = std::max(y - leg.y + 10, clearance);
      clearance = std::max(dy, dummy.height / 2) + g.loopGap;
      reach = r + dummy.width + g.loopGap;
      g.addEdge(v, v, *dummy.edgeLabel);
      g.removeNode(loops[k]);
      EdgeLabel &label = g.labels[*dummy.edgeLabel];
      // The apex runs straight across the label's middle, so a smoothed
      // curve reaches the label however far out it stands.
      label.points = {leg,
                      {x0 + r * 2 / 3, y - dy},
                      {x0 + r * 5 / 6, y - dy},
                      {x0 + r, y - dy / 3},
                      {x0 + r, y + dy / 3},
                      {x0 + r * 5 / 6, y + dy},
                      {x0 + r * 2 / 3, y + dy},
                      {leg.x, 2 * y - leg.y}};
      // The label stands beyond the apex.
      label.labelCenter = graphics::Point{x0 + r + dummy.width / 2, y};
    }
    first = last;
  }
}

void injectEdgeLabelProxies(Graph &g) {
  for (EdgeId e : g.edgeIDs()) {
    const EdgeLabel &label = g.label(e);
    if (!(label.width > 0 && label.height > 0)) continue;
    auto tail = g.nodes[g.edgeSource[e]].rank, head = g.nodes[g.edgeTarget[e]].rank;
    if (!tail || !head) continue;
    RankValue span = *head - *tail;
    if (span % 2 != 0) continue;
    NodeLabel proxy;
    proxy.rank = *tail + span / 2;
    proxy.dummy = NodeLabel::Dummy::edgeProxy;
    proxy.edgeLabel = g.edgeLabels[e];
    g.addNode(std::move(proxy));
  }
}

void removeEdgeLabelProxies(Graph &g) {
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (n.dummy != NodeLabel::Dummy::edgeProxy || !n.edgeLabel) continue;
    g.labels[*n.edgeLabel].labelRank = n.rank;
    g.removeNode(v);
  }
}

namespace {

// The ranks of a cut edge's ends, and the last rank of the upper frame and
// the first of the lower one (the ends' ranks when not cut there).
struct FrameGap {
  RankValue first, last, low, high;
  bool stacked() const { return high - low >= 2; }  // ranks lie between the frames
  bool pastUpper() const { return low + 1 < last; }  // a rank past the upper frame, before the end
};

std::optional<FrameGap> frameGap(const Graph &g, const EdgeLabel &label, NodeId v, NodeId w) {
  if (!(label.width > 0 && label.height > 0) || (label.cutAt[0] < 0 && label.cutAt[1] < 0)) return std::nullopt;
  auto rv = g.nodes[v].rank, rw = g.nodes[w].rank;
  if (!rv || !rw) return std::nullopt;
  FrameGap gap{std::min(*rv, *rw), std::max(*rv, *rw), 0, 0};
  gap.low = gap.first;
  gap.high = gap.last;
  for (NodeId c : label.cutAt) {
    if (c < 0 || !g.nodes[c].minRank || !g.nodes[c].maxRank) continue;
    const RankValue top = *g.nodes[c].minRank, bottom = *g.nodes[c].maxRank;
    if (top <= gap.first && gap.first <= bottom) gap.low = std::max(gap.low, bottom);
    if (top <= gap.last && gap.last <= bottom) gap.high = std::min(gap.high, top);
  }
  return gap;
}

}  // namespace

void placeLabelsBetweenFrames(Graph &g) {
  for (EdgeId e : g.edgeIDs()) {
    EdgeLabel &label = g.label(e);
    auto gap = frameGap(g, label, g.edgeSource[e], g.edgeTarget[e]);
    if (!gap) continue;
    if (gap->stacked())
      label.labelRank = gap->low + (gap->high - gap->low) / 2;
    else if (gap->pastUpper())
      label.labelRank = gap->low + 1;
  }
}

void liftLabelsOutOfFrames(Graph &g) {
  for (NodeId head : g.dummyChains) {
    const NodeLabel &first = g.nodes[head];
    if (!first.edgeLabel || !first.edgeEnds) continue;
    const EdgeLabel &label = g.labels[*first.edgeLabel];
    auto gap = frameGap(g, label, first.edgeEnds->first, first.edgeEnds->second);
    if (!gap || gap->stacked()) continue;
    auto within = [&](NodeId v) {
      for (size_t steps = 0; v >= 0 && steps <= g.nodeCount(); v = g.parentOf[v], ++steps)
        if (v == label.cutAt[0] || v == label.cutAt[1]) return true;
      return false;
    };
    NodeId v = head;
    for (size_t steps = 0; v >= 0 && g.nodes[v].dummy != NodeLabel::Dummy::none && steps < g.nodeCount(); ++steps) {
      if (!gap->pastUpper() || g.nodes[v].dummy == NodeLabel::Dummy::edgeLabel) {
        NodeId parent = g.parentOf[v];
        while (parent >= 0 && within(parent)) parent = g.parentOf[parent];
        if (parent != g.parentOf[v]) g.setParent(v, parent >= 0 ? std::optional<NodeId>(parent) : std::nullopt);
      }
      auto successors = g.succList(v);
      v = successors.empty() ? -1 : NodeId((*successors.begin()).first);
    }
  }
}

}  // namespace lumard::LayeredLayout
