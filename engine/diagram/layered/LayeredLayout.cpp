#include "engine/diagram/layered/LayeredLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/diagram/layered/Parents.h"
#include "engine/diagram/layered/Pipeline.h"
#include "engine/diagram/layered/RankCompaction.h"

namespace lumard::LayeredLayout {

namespace {

// Sizes, weights and separations: not finite or negative is 0, and huge ones
// stop at 10^7 so that sums and positions stay finite.
double clean(double value) { return std::isfinite(value) && value > 0 ? std::min(value, 1e7) : 0; }

struct Input {
  std::vector<int64_t> parent;  // cleaned, -1 for none
  std::vector<std::vector<int64_t>> children;
  std::vector<uint8_t> laidOut;
  std::vector<std::pair<int64_t, int64_t>> ends;  // resolved tail and head
  std::vector<std::array<int64_t, 2>> leaves;     // first two leaves of each node, -1 when fewer

  Input(const std::vector<Node> &nodes, const std::vector<Edge> &edges) {
    int64_t n = int64_t(nodes.size());
    Forest forest = cleanParents(nodes);
    parent = std::move(forest.parent);
    children = std::move(forest.children);
    findLeaves();
    laidOut.assign(edges.size(), 0);
    ends.assign(edges.size(), {-1, -1});
    for (size_t e = 0; e < edges.size(); ++e) {
      int64_t from = edges[e].from, to = edges[e].to;
      if (from < 0 || from >= n || to < 0 || to >= n) continue;
      laidOut[e] = 1;
      int64_t tail = isCluster(to) ? leaf(from, -1) : leaf(from, to);
      int64_t head = isCluster(from) ? leaf(to, tail) : leaf(to, -1);
      ends[e] = {tail, head};
    }
  }

  bool isCluster(int64_t v) const { return !children[size_t(v)].empty(); }

  // The first two leaves of every subtree in pre-order, children by index.
  void findLeaves() {
    leaves.assign(parent.size(), {-1, -1});
    std::vector<std::pair<int64_t, size_t>> stack;
    for (int64_t top = 0; top < int64_t(parent.size()); ++top) {
      if (parent[size_t(top)] >= 0) continue;
      stack.push_back({top, 0});
      while (!stack.empty()) {
        auto &[v, next] = stack.back();
        if (next < children[size_t(v)].size()) {
          int64_t c = children[size_t(v)][next++];
          stack.push_back({c, 0});
          continue;
        }
        int64_t done = v;
        stack.pop_back();
        if (!isCluster(done)) leaves[size_t(done)] = {done, -1};
        if (stack.empty()) continue;
        auto &mine = leaves[size_t(stack.back().first)];
        for (int64_t l : leaves[size_t(done)])
          if (l >= 0 && mine[1] < 0) (mine[0] < 0 ? mine[0] : mine[1]) = l;
      }
    }
  }

  int64_t leaf(int64_t v, int64_t avoid) const {
    if (!isCluster(v)) return v;
    for (int64_t l : leaves[size_t(v)])
      if (l >= 0 && l != avoid) return l;
    return avoid;
  }

  // Whether the route of a laid-out edge is cut at the frame of its `from`
  // (its `to`): that end is a cluster the other end lies outside.
  bool cutsFrom(const Edge &e) const { return isCluster(e.from) && e.to != e.from && !isDescendant(e.to, e.from); }
  bool cutsTo(const Edge &e) const { return isCluster(e.to) && e.from != e.to && !isDescendant(e.from, e.to); }

  bool isDescendant(int64_t v, int64_t ancestor) const {
    for (int64_t p = parent[size_t(v)], steps = 0; p >= 0 && steps <= int64_t(parent.size()); p = parent[size_t(p)], ++steps)
      if (p == ancestor) return true;
    return false;
  }
};

graphics::Point borderPoint(const NodeLabel &box, graphics::Point toward) {
  double x = box.x, y = box.y, w = box.width / 2, h = box.height / 2;
  double dx = toward.x - x, dy = toward.y - y;
  if ((dx == 0 && dy == 0) || (w == 0 && h == 0)) return {x, y};
  double sx, sy;
  if (std::fabs(dx) * h < std::fabs(dy) * w) {
    sy = dy < 0 ? -h : h;
    sx = dx * sy / dy;
  } else {
    sx = dx < 0 ? -w : w;
    sy = dx == 0 ? 0 : dy * sx / dx;
  }
  return {x + sx, y + sy};
}

// The drawing's extent is its nodes', routes' and labels' own: a placement
// may stand wholly left of or above the origin (packing shrinks it about
// its left side), so the extent starts from nothing, not from the origin.
graphics::Size translate(Graph &g, double margin) {
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  auto take = [&](double x0, double y0, double x1, double y1) {
    minX = std::min(minX, x0);
    minY = std::min(minY, y0);
    maxX = std::max(maxX, x1);
    maxY = std::max(maxY, y1);
  };
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    take(n.x - n.width / 2, n.y - n.height / 2, n.x + n.width / 2, n.y + n.height / 2);
  }
  for (EdgeId e : g.edgeIDs()) {
    const EdgeLabel &l = g.label(e);
    if (l.labelCenter)
      take(l.labelCenter->x - l.width / 2, l.labelCenter->y - l.height / 2, l.labelCenter->x + l.width / 2,
           l.labelCenter->y + l.height / 2);
    for (auto p : l.points) take(p.x, p.y, p.x, p.y);
  }
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return {0, 0};
  double dx = minX - margin, dy = minY - margin;
  for (NodeId v : g.nodeIDs()) {
    g.nodes[v].x -= dx;
    g.nodes[v].y -= dy;
  }
  for (EdgeId e : g.edgeIDs()) {
    EdgeLabel &l = g.label(e);
    for (auto &p : l.points) p = {p.x - dx, p.y - dy};
    if (l.labelCenter) *l.labelCenter = {l.labelCenter->x - dx, l.labelCenter->y - dy};
  }
  return {maxX - minX + 2 * margin, maxY - minY + 2 * margin};
}

// Where a loop's leg toward `toward` leaves `box`: square out of the side
// it stands beside, so the legs of nested loops leave apart.
graphics::Point squareBorderPoint(const NodeLabel &box, graphics::Point toward) {
  const double w = box.width / 2, h = box.height / 2;
  const bool beside = std::fabs(toward.y - box.y) < h, over = std::fabs(toward.x - box.x) < w;
  if (beside && std::fabs(toward.x - box.x) >= w) return {box.x + (toward.x < box.x ? -w : w), toward.y};
  if (over && std::fabs(toward.y - box.y) >= h) return {toward.x, box.y + (toward.y < box.y ? -h : h)};
  return borderPoint(box, toward);
}

void assignNodeIntersects(Graph &g) {
  auto ends = [&](EdgeId e) {
    EdgeLabel &l = g.label(e);
    const NodeLabel &v = g.nodes[g.edgeSource[e]], &w = g.nodes[g.edgeTarget[e]];
    graphics::Point first = l.points.empty() ? graphics::Point{w.x, w.y} : l.points.front();
    graphics::Point last = l.points.empty() ? graphics::Point{v.x, v.y} : l.points.back();
    const bool loop = g.edgeSource[e] == g.edgeTarget[e];
    graphics::Point start = loop ? squareBorderPoint(v, first) : borderPoint(v, first);
    graphics::Point end = loop ? squareBorderPoint(w, last) : borderPoint(w, last);
    l.points.insert(l.points.begin(), start);
    l.points.push_back(end);
  };
  for (EdgeId e : g.edgeIDs())
    if (g.edgeSource[e] != g.edgeTarget[e]) ends(e);
  for (EdgeId e : g.edgeIDs())
    if (g.edgeSource[e] == g.edgeTarget[e] && !g.label(e).points.empty()) ends(e);
}

std::vector<graphics::Point> clipStart(const std::vector<graphics::Point> &points, const graphics::Rect &r) {
  double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
  size_t inside = 0;
  while (inside < points.size() && points[inside].x >= minX && points[inside].x <= maxX && points[inside].y >= minY &&
         points[inside].y <= maxY)
    ++inside;
  if (inside == 0 || inside == points.size()) return points;
  auto [l, m] = points[inside - 1];
  auto [gx, h] = points[inside];
  double tx = 1;
  if (gx > maxX && gx != l)
    tx = (maxX - l) / (gx - l);
  else if (gx != l && gx < minX)
    tx = (minX - l) / (gx - l);
  double t = tx;
  if (h > maxY && h != m)
    t = std::min(tx, (maxY - m) / (h - m));
  else if (h < minY && h != m)
    t = std::min(tx, (minY - m) / (h - m));
  t = std::clamp(t, 0.0, 1.0);
  std::vector<graphics::Point> out{{l + (gx - l) * t, m + (h - m) * t}};
  out.insert(out.end(), points.begin() + long(inside), points.end());
  return out;
}

std::optional<graphics::Point> midpoint(const std::vector<graphics::Point> &points) {
  if (points.empty()) return std::nullopt;
  if (points.size() == 1) return points[0];
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  double remaining = total / 2;
  for (size_t i = 1; i < points.size(); ++i) {
    double length = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    if (length > 0 && length >= remaining) {
      double t = remaining / length;
      return graphics::Point{points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                             points[i - 1].y + (points[i].y - points[i - 1].y) * t};
    }
    remaining -= length;
  }
  return points.back();
}

// Where a cluster's `title` stands in its `band` across the top of the
// frame: where the layout put it, unless routes cross it there; then at
// the nearest place along the band that the fewest of them cross. Left to
// right, routes enter a cluster through its top side anywhere along the
// ranks; top to bottom, a route leaving a member upward may bend across
// the title on its way to a far rank.
graphics::Rect clearOfRoutes(const graphics::Rect &band, const graphics::Rect &title, const std::vector<Route> &routes) {
  const double width = std::min(title.width(), band.width());
  // A route is drawn as a curve through its points, bending off the
  // straight legs by a few points.
  constexpr double bend = 4;
  std::vector<std::pair<double, double>> taken;
  for (const Route &route : routes)
    for (size_t i = 1; i < route.points.size(); ++i) {
      const graphics::Point p = route.points[i - 1], q = route.points[i];
      const double lo = std::max(band.minY(), std::min(p.y, q.y)), hi = std::min(band.maxY(), std::max(p.y, q.y));
      // A route that ends on the frame's edge only touches the band.
      if (lo > hi || (p.y != q.y && hi - lo < 1)) continue;
      auto xAt = [&](double y) { return p.y == q.y ? p.x : p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y); };
      const double a = p.y == q.y ? std::min(p.x, q.x) : std::min(xAt(lo), xAt(hi));
      const double b = p.y == q.y ? std::max(p.x, q.x) : std::max(xAt(lo), xAt(hi));
      taken.push_back({a - bend, b + bend});
    }
  const double first = band.minX(), last = band.maxX() - width;
  const double wanted = std::clamp(title.minX(), first, std::max(first, last));
  // Each place is judged by how many routes cross the title there, then by
  // how far it is from where the layout put it.
  auto crossings = [&](double x) {
    return std::count_if(taken.begin(), taken.end(), [&](const auto &t) { return t.first < x + width && t.second > x; });
  };
  std::vector<double> places{wanted, first, last};
  for (const auto &[a, b] : taken) places.insert(places.end(), {b, a - width});
  double best = wanted;
  auto bestCrossings = crossings(wanted);
  for (double x : places) {
    if (x < first - 1e-9 || x > last + 1e-9) continue;
    const auto n = crossings(x);
    if (n < bestCrossings || (n == bestCrossings && std::fabs(x - wanted) < std::fabs(best - wanted))) {
      best = x;
      bestCrossings = n;
    }
  }
  return {best, band.minY(), width, band.height()};
}

// Sideways, a drawing wider than the page shows legibly closes up along
// its ranks where boxes' own neighbours leave room; titles follow their
// clusters.
void compact(Result &result, const Input &input, const std::vector<Node> &nodes, const std::vector<Edge> &edges,
             const Options &options) {
  CompactionInput in;
  for (size_t i = 0; i < nodes.size(); ++i) {
    in.cluster.push_back(input.isCluster(int64_t(i)));
    in.titleWidth.push_back(clean(nodes[i].title.width));
  }
  for (size_t e = 0; e < edges.size(); ++e) {
    if (!input.laidOut[e]) {
      in.ends.push_back({-1, -1});
    } else {
      in.ends.push_back({input.cutsFrom(edges[e]) ? edges[e].from : input.ends[e].first,
                         input.cutsTo(edges[e]) ? edges[e].to : input.ends[e].second});
    }
    in.labels.push_back({clean(edges[e].labelSize.width), clean(edges[e].labelSize.height)});
  }
  in.boxApart = clean(options.rankSeparation);
  in.lineApart = clean(options.edgeSeparation) / 2;
  in.margin = clean(options.margin);
  if (!compactAlongRanks(result, in)) return;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (!result.titles[i].isEmpty())
      result.titles[i].origin.x = result.frames[i].midX() - result.titles[i].width() / 2;
}

}  // namespace

Result layout(const std::vector<Node> &nodes, const std::vector<Edge> &edges, const Options &options) {
  Result result;
  result.edges.resize(edges.size());
  if (nodes.empty()) return result;
  Input input(nodes, edges);

  Graph g;
  g.direction = options.direction;
  g.nodeSeparation = clean(options.nodeSeparation);
  g.edgeSeparation = clean(options.edgeSeparation);
  g.flatLegsTurnOut = options.flatLegsTurnOut;
  g.flatLegsOnTracks = options.flatLegsOnTracks;
  g.loopGap = clean(options.loopGap) > 0 ? clean(options.loopGap) : 12;
  g.rankSeparation = clean(options.rankSeparation);
  g.wrapWidth = clean(options.wrapWidth);
  g.evenRanks = options.evenRanks;
  // Down the page the boxes' extent is the drawing's width, less its margins.
  const bool down = options.direction == Direction::topToBottom || options.direction == Direction::bottomToTop;
  if (down && options.packToFit && clean(options.fitWidth) > 0) g.packWidth = std::max(1.0, clean(options.fitWidth) - 2 * clean(options.margin));
  g.packClosely = options.packClosely;
  g.reorderCyclesToFit = options.reorderCyclesToFit;
  // Sideways the ranks' columns add up to the drawing's width.
  if (!down && clean(options.fitWidth) > 0) g.columnsWidth = std::max(1.0, clean(options.fitWidth) - 2 * clean(options.margin));
  // Graph ids follow input order, each node's parent right after it.
  std::vector<NodeId> id(nodes.size(), -1);
  auto create = [&](int64_t i) {
    if (id[size_t(i)] >= 0) return;
    NodeLabel label;
    label.width = clean(nodes[size_t(i)].width);
    label.height = clean(nodes[size_t(i)].height);
    label.linesTurnOut = nodes[size_t(i)].linesTurnOut;
    label.oval = nodes[size_t(i)].oval;
    if (input.isCluster(i)) label.title = {clean(nodes[size_t(i)].title.width), clean(nodes[size_t(i)].title.height)};
    id[size_t(i)] = g.addNode(std::move(label));
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    create(int64_t(i));
    if (input.parent[i] >= 0) create(input.parent[i]);
  }
  for (size_t i = 0; i < nodes.size(); ++i)
    if (input.parent[i] >= 0) g.setParent(id[i], id[size_t(input.parent[i])]);
  std::vector<LabelId> labelOf(edges.size(), -1);
  for (size_t e = 0; e < edges.size(); ++e) {
    if (!input.laidOut[e]) continue;
    EdgeLabel label;
    label.minlen = std::clamp<int64_t>(edges[e].minLength, 1, 100);
    label.weight = clean(edges[e].weight);
    label.width = clean(edges[e].labelSize.width);
    label.height = clean(edges[e].labelSize.height);
    label.marked = edges[e].marked;
    for (size_t end = 0; end < 2; ++end) label.stems[end] = std::clamp(clean(edges[e].stems[end]), 0.0, 200.0);
    if (input.cutsFrom(edges[e])) label.cutAt[0] = id[size_t(edges[e].from)];
    if (input.cutsTo(edges[e])) label.cutAt[1] = id[size_t(edges[e].to)];
    labelOf[e] = g.addLabel(std::move(label));
    g.addEdge(id[size_t(input.ends[e].first)], id[size_t(input.ends[e].second)], labelOf[e]);
  }

  const PipelineReport report = runPipeline(g, Stage::placed);
  result.simplified = report.simplified;
  result.narrowerWraps = report.narrowerWraps;
  result.reorderable = report.reorderable;
  double margin = clean(options.margin);
  result.size = translate(g, margin);
  assignNodeIntersects(g);
  for (EdgeId e : g.edgeIDs())
    if (g.label(e).reversed) std::reverse(g.label(e).points.begin(), g.label(e).points.end());

  const bool vertical = options.direction == Direction::topToBottom || options.direction == Direction::bottomToTop;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const NodeLabel &n = g.nodes[id[i]];
    const graphics::Rect frame{n.x - n.width / 2, n.y - n.height / 2, n.width, n.height};
    result.frames.push_back(frame);
    graphics::Rect title;
    if (n.title.height > 0 && input.isCluster(int64_t(i)))
      title = graphics::Rect{frame.midX() + (vertical ? n.titleShift : 0) - n.title.width / 2, frame.minY(),
                             n.title.width, n.title.height};
    result.titles.push_back(title);
  }
  for (size_t e = 0; e < edges.size(); ++e) {
    if (!input.laidOut[e]) continue;
    std::vector<graphics::Point> points = g.labels[labelOf[e]].points;
    const graphics::Rect *cutFrames[2] = {};
    if (input.cutsFrom(edges[e])) {
      cutFrames[0] = &result.frames[size_t(edges[e].from)];
      points = clipStart(points, *cutFrames[0]);
    }
    if (input.cutsTo(edges[e])) {
      cutFrames[1] = &result.frames[size_t(edges[e].to)];
      std::reverse(points.begin(), points.end());
      points = clipStart(points, *cutFrames[1]);
      std::reverse(points.begin(), points.end());
    }
    Route &route = result.edges[e];
    if (edges[e].labelSize.width > 0 || edges[e].labelSize.height > 0) {
      route.label = g.labels[labelOf[e]].labelCenter;
      // A label left inside a frame the route was cut at would float away
      // from the drawn line: it goes to the middle of what is drawn.
      for (const graphics::Rect *frame : cutFrames)
        if (route.label && frame && frame->contains(*route.label)) route.label.reset();
      if (!route.label) route.label = midpoint(points);
    }
    route.points = std::move(points);
  }
  if (!vertical && options.compactToFit && clean(options.fitWidth) > 0 && result.size.width > clean(options.fitWidth) && !result.simplified)
    compact(result, input, nodes, edges, options);
  for (size_t i = 0; i < nodes.size(); ++i)
    if (!result.titles[i].isEmpty()) {
      const graphics::Rect &frame = result.frames[i];
      const graphics::Rect band{frame.minX(), frame.minY(), frame.width(), result.titles[i].height()};
      result.titles[i] = clearOfRoutes(band, result.titles[i], result.edges);
    }
  return result;
}

}  // namespace lumard::LayeredLayout
