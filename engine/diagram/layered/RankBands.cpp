#include "engine/diagram/layered/RankBands.h"

#include <algorithm>
#include <map>

#include "platform/graphics/SegmentBox.h"

namespace lumard::LayeredLayout {

namespace {

using graphics::Point;
using graphics::Rect;

bool isPlacedNode(const Graph &g, NodeId v) {
  return g.isAlive[v] && g.nodes[v].rank && !g.isCluster(v) && g.nodes[v].dummy == NodeLabel::Dummy::none;
}

// What a route keeps off: nodes, and the labels of other edges.
bool isObstacle(const Graph &g, NodeId v) {
  return isPlacedNode(g, v) || (g.isAlive[v] && g.nodes[v].dummy == NodeLabel::Dummy::edgeLabel);
}

double left(const NodeLabel &n) { return n.x - n.width / 2; }
double right(const NodeLabel &n) { return n.x + n.width / 2; }

// The band holding `y` along the rank axis; none in a gap between ranks.
const RankBand *bandAt(const std::vector<RankBand> &bands, double y) {
  auto at = std::lower_bound(bands.begin(), bands.end(), y, [](const RankBand &b, double v) { return b.bottom < v; });
  return at != bands.end() && at->top <= y ? &*at : nullptr;
}

const RankBand *bandOf(const std::vector<RankBand> &bands, RankValue rank) {
  auto at = std::lower_bound(bands.begin(), bands.end(), rank, [](const RankBand &b, RankValue r) { return b.rank < r; });
  return at != bands.end() && at->rank == rank ? &*at : nullptr;
}

// Whether the part of the leg from `p` to `q` inside `band` passes through
// one of the band's nodes or labels other than the edge's ends and label.
bool blocked(const Graph &g, const RankBand &band, Point p, Point q, NodeId a, NodeId b, LabelId own,
             bool labels = false) {
  double t0 = 0, t1 = 1;
  const double dy = q.y - p.y;
  if (dy == 0) {
    if (p.y < band.top || p.y > band.bottom) return false;
  } else {
    const double ta = (band.top - p.y) / dy, tb = (band.bottom - p.y) / dy;
    t0 = std::max(0.0, std::min(ta, tb));
    t1 = std::min(1.0, std::max(ta, tb));
    if (!(t0 < t1)) return false;
  }
  const Point from{p.x + (q.x - p.x) * t0, p.y + dy * t0}, to{p.x + (q.x - p.x) * t1, p.y + dy * t1};
  const double lo = std::min(from.x, to.x), hi = std::max(from.x, to.x);
  // A rank's nodes do not overlap across: those wholly before `lo` are skipped.
  auto first = std::lower_bound(band.nodes.begin(), band.nodes.end(), lo,
                                [&](NodeId v, double x) { return right(g.nodes[v]) < x; });
  for (auto at = first; at != band.nodes.end() && left(g.nodes[*at]) <= hi; ++at) {
    const NodeLabel &n = g.nodes[*at];
    const Rect box{left(n), n.y - n.height / 2, n.width, n.height};
    const bool label = n.dummy == NodeLabel::Dummy::edgeLabel;
    const bool mine = *at == a || *at == b || (label && (!labels || n.edgeLabel == own));
    if (!mine && graphics::segmentMeets(from, to, box.insetBy(1, 1))) return true;
  }
  return false;
}

// Whether the leg passes through a node of any band it crosses, other than
// the edge's ends.
bool blockedAnywhere(const Graph &g, const std::vector<RankBand> &bands, Point p, Point q, NodeId a, NodeId b,
                     LabelId own) {
  const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
  auto at = std::lower_bound(bands.begin(), bands.end(), lo, [](const RankBand &band, double y) { return band.bottom < y; });
  for (; at != bands.end() && at->top <= hi; ++at)
    if (blocked(g, *at, p, q, a, b, own)) return true;
  return false;
}

Point halfway(Point p, Point q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }

// Where a route leaves (enters) its end node's band: the band's edge, or a
// little past the node where the node fills the band, so that the route
// meets the node along the rank axis.
double outerEdge(const RankBand &band, const NodeLabel &n, double toward) {
  constexpr double past = 2;
  return toward > 0 ? std::max(band.bottom, n.y + n.height / 2 + past) : std::min(band.top, n.y - n.height / 2 - past);
}

}  // namespace

std::vector<RankBand> rankBands(const Graph &g) {
  std::map<RankValue, RankBand> byRank;
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (!n.rank || g.isCluster(v)) continue;
    auto [at, made] = byRank.try_emplace(*n.rank, RankBand{*n.rank, n.y - n.height / 2, n.y + n.height / 2, {}});
    at->second.top = std::min(at->second.top, n.y - n.height / 2);
    at->second.bottom = std::max(at->second.bottom, n.y + n.height / 2);
    if (isObstacle(g, v)) at->second.nodes.push_back(v);
  }
  std::vector<RankBand> out;
  for (auto &[rank, band] : byRank) {
    std::sort(band.nodes.begin(), band.nodes.end(), [&](NodeId a, NodeId b) { return g.nodes[a].x < g.nodes[b].x; });
    out.push_back(std::move(band));
  }
  return out;
}

void keepLegsInBands(Graph &g, const std::vector<RankBand> &bands) {
  // Where routes turn out of their end node's band: per node and side, the
  // route and the index of its first turn point, with the point it heads for.
  struct Port {
    EdgeId edge;
    size_t at;
    double toward;
  };
  std::map<std::pair<NodeId, bool>, std::vector<Port>> ports;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e], w = g.edgeTarget[e];
    EdgeLabel &label = g.label(e);
    const LabelId own = g.edgeLabels[e];
    if (v == w || label.points.empty() || !isPlacedNode(g, v) || !isPlacedNode(g, w)) continue;
    const NodeLabel &a = g.nodes[v], &b = g.nodes[w];
    if (*a.rank == *b.rank) continue;
    const double down = *a.rank < *b.rank ? 1 : -1;
    const Point start{a.x, a.y}, end{b.x, b.y};
    std::vector<Point> out;
    // Each turn twice: the drawn B-spline then keeps close to the corner
    // instead of cutting back into the band.
    auto turn = [&](double x, double y) { out.insert(out.end(), 2, Point{x, y}); };
    const RankBand *first = bandOf(bands, *a.rank), *last = bandOf(bands, *b.rank);
    bool fromSide = first && blocked(g, *first, start, label.points.front(), v, w, own);
    if (fromSide) turn(a.x, outerEdge(*first, a, down));
    for (size_t i = 0; i < label.points.size(); ++i) {
      const Point p = label.points[i];
      const Point before = out.empty() ? start : out.back();
      const Point after = i + 1 < label.points.size() ? label.points[i + 1] : end;
      const RankBand *band = bandAt(bands, p.y);
      // The drawn B-spline cuts the corner at a point, from halfway along
      // the leg before it to halfway along the next.
      const bool cut = blockedAnywhere(g, bands, halfway(before, p), halfway(p, after), v, w, own);
      if (band && (cut || blocked(g, *band, before, p, v, w, own, true) || blocked(g, *band, p, after, v, w, own, true))) {
        // The point itself stays on the route: a label's centre is one.
        turn(p.x, down > 0 ? band->top : band->bottom);
        out.push_back(p);
        turn(p.x, down > 0 ? band->bottom : band->top);
      } else {
        out.push_back(p);
      }
    }
    // A first point moved to its band's edge changes the first leg.
    if (!fromSide && first && blocked(g, *first, start, out.front(), v, w, own)) {
      fromSide = true;
      out.insert(out.begin(), 2, Point{a.x, outerEdge(*first, a, down)});
    }
    if (fromSide) ports[{v, down > 0}].push_back({e, 0, out[2].x});
    if (last && blocked(g, *last, out.back(), end, v, w, own)) {
      const double toward = out.back().x;
      turn(b.x, outerEdge(*last, b, -down));
      ports[{w, down < 0}].push_back({e, out.size() - 2, toward});
    }
    label.points = std::move(out);
  }
  // Routes that turn out of one side of a node share it side by side, in
  // the order of where they head, so that none runs over another.
  for (auto &[side, list] : ports) {
    const NodeLabel &n = g.nodes[side.first];
    std::stable_sort(list.begin(), list.end(), [](const Port &a, const Port &b) { return a.toward < b.toward; });
    const double gap = std::min(g.edgeSeparation, n.width / double(list.size() + 1));
    for (size_t i = 0; i < list.size(); ++i) {
      const double x = n.x + (double(i) - double(list.size() - 1) / 2) * gap;
      std::vector<Point> &points = g.label(list[i].edge).points;
      points[list[i].at].x = points[list[i].at + 1].x = x;
    }
  }
}

}  // namespace lumard::LayeredLayout
