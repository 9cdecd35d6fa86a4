// A search over the lines a lane's width beside each box (and through the
// ends' ports): a route may only turn where two such lines meet, so it runs
// beside boxes and across the gaps between them. Turns and legs along
// earlier routes cost extra, so routes keep few corners and lanes apart.
#include "engine/diagram/edges/LaneRouter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace lumard {

using graphics::Point;
using graphics::Rect;

namespace {

// Grid points a scene may search in all, so that hundreds of far-apart
// relations stay within a preview's time.
constexpr double searchBudget = 1.5e6;
constexpr double turnCost = 30;
constexpr double portGap = 12;  // between two routes' ends on one side

// Directions: 0 right, 1 down, 2 left, 3 up (scene y grows down).
constexpr int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};

struct Port {
  Point at, stub;
  int out;  // the direction leaving the box
};

// One port on each side of `r`, where the side faces `toward` most
// squarely: across from its centre when the side spans it, else near the
// corner nearest it; moved along the side, toward its middle, off the
// ports earlier routes took.
std::vector<Port> portsOf(const Rect &r, Point toward, double lane, const std::vector<Point> &taken) {
  const double mx = std::min(16.0, r.width() / 2), my = std::min(16.0, r.height() / 2);
  const double x = std::clamp(toward.x, r.minX() + mx, r.maxX() - mx);
  const double y = std::clamp(toward.y, r.minY() + my, r.maxY() - my);
  std::vector<Port> ports;
  for (int d = 0; d < 4; ++d) {
    Point at = d == 0 ? Point{r.maxX(), y} : d == 1 ? Point{x, r.maxY()} : d == 2 ? Point{r.minX(), y} : Point{x, r.minY()};
    const bool across = d % 2 == 1;  // a port on the top or bottom moves across
    double &along = across ? at.x : at.y;
    const double middle = across ? r.midX() : r.midY();
    for (int moves = 0; moves < 8; ++moves) {
      const bool near = std::any_of(taken.begin(), taken.end(), [&](Point p) {
        return std::fabs(p.x - at.x) < portGap - 0.5 && std::fabs(p.y - at.y) < portGap - 0.5;
      });
      if (!near || std::fabs(along - middle) < 0.5) break;
      along = along < middle ? std::min(middle, along + portGap) : std::max(middle, along - portGap);
    }
    ports.push_back({at, {at.x + dx[d] * lane, at.y + dy[d] * lane}, d});
  }
  return ports;
}

// The rectangle a segment spans (a union of empty rectangles would drop them).
Rect spanOf(Point p, Point q) {
  return {{std::min(p.x, q.x), std::min(p.y, q.y)}, {std::fabs(q.x - p.x), std::fabs(q.y - p.y)}};
}

void sortUnique(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return b - a < 0.5; }), v.end());
}

size_t indexOf(const std::vector<double> &v, double x) {
  return size_t(std::lower_bound(v.begin(), v.end(), x - 0.5) - v.begin());
}

// The route without points in the middle of a straight run.
Route straightened(const Route &points) {
  Route out;
  for (const Point &p : points) {
    if (!out.empty() && std::hypot(p.x - out.back().x, p.y - out.back().y) < 0.01) continue;
    if (out.size() >= 2) {
      const Point &a = out[out.size() - 2], &b = out.back();
      const double cross = (b.x - a.x) * (p.y - b.y) - (b.y - a.y) * (p.x - b.x);
      const double along = (b.x - a.x) * (p.x - b.x) + (b.y - a.y) * (p.y - b.y);
      if (std::fabs(cross) < 0.01 && along > 0) out.pop_back();
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace

struct LaneRouter::Grid {
  std::vector<double> xs, ys;
  size_t node(size_t i, size_t j) const { return j * xs.size() + i; }
  Point at(size_t n) const { return {xs[n % xs.size()], ys[n / xs.size()]}; }
};

LaneRouter::LaneRouter(std::vector<Rect> boxes, double lane)
    : boxes_(std::move(boxes)), lane_(lane), budget_(searchBudget), legIndex_(128) {
  for (size_t i = 0; i < boxes_.size(); ++i) index_.insert(int(i), boxes_[i].insetBy(-lane_, -lane_));
}

bool LaneRouter::blocked(Point p, Point q, size_t from, size_t to, double by) const {
  const Rect span = spanOf(p, q);
  return index_.first(span, [&](int id) {
           return size_t(id) != from && size_t(id) != to &&
                  FlowchartLayout::crosses(p, q, boxes_[size_t(id)].insetBy(by, by));
         }) >= 0;
}

bool LaneRouter::used(Point p, Point q) const {
  const Rect span = spanOf(p, q);
  const bool across = std::fabs(p.y - q.y) < 0.5;
  return legIndex_.first(span.insetBy(-0.5, -0.5), [&](int id) {
           const auto &[a, b] = legs_[size_t(id)];
           if (across != (std::fabs(a.y - b.y) < 0.5)) return false;
           if (across)
             return std::fabs(a.y - p.y) < 0.5 && std::min(std::max(a.x, b.x), span.maxX()) -
                                                          std::max(std::min(a.x, b.x), span.minX()) > 0.5;
           return std::fabs(a.x - p.x) < 0.5 &&
                  std::min(std::max(a.y, b.y), span.maxY()) - std::max(std::min(a.y, b.y), span.minY()) > 0.5;
         }) >= 0;
}

void LaneRouter::remember(const Route &route) {
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    legIndex_.insert(int(legs_.size()), spanOf(route[i], route[i + 1]));
    legs_.push_back({route[i], route[i + 1]});
  }
}

std::optional<Route> LaneRouter::route(size_t from, size_t to) {
  if (from >= boxes_.size() || to >= boxes_.size() || from == to) return std::nullopt;
  const Rect &ra = boxes_[from], &rb = boxes_[to];
  const std::vector<Port> starts = portsOf(ra, {rb.midX(), rb.midY()}, lane_, ports_);
  const std::vector<Port> ends = portsOf(rb, {ra.midX(), ra.midY()}, lane_, ports_);
  // The lines beside the boxes near both ends first; the whole scene when
  // those give no way through.
  Rect all = ra.unionWith(rb);
  for (const Rect &r : boxes_) all = all.unionWith(r);
  const double reach = 4 * lane_ + 300;
  for (const Rect window : {ra.unionWith(rb).insetBy(-reach, -reach), all.insetBy(-2 * lane_, -2 * lane_)}) {
    Grid g;
    std::vector<int> near;
    index_.first(window, [&](int id) {
      near.push_back(id);
      return false;
    });
    for (int id : near) {
      const Rect &r = boxes_[size_t(id)];
      g.xs.insert(g.xs.end(), {r.minX() - lane_, r.maxX() + lane_, r.minX() - 2 * lane_, r.maxX() + 2 * lane_});
      g.ys.insert(g.ys.end(), {r.minY() - lane_, r.maxY() + lane_, r.minY() - 2 * lane_, r.maxY() + 2 * lane_});
    }
    for (const auto *ports : {&starts, &ends})
      for (const Port &p : *ports) {
        g.xs.push_back(p.stub.x);
        g.ys.push_back(p.stub.y);
      }
    sortUnique(g.xs);
    sortUnique(g.ys);
    const size_t n = g.xs.size() * g.ys.size();
    if (double(n) > budget_) return std::nullopt;
    budget_ -= double(n);
    const double inset = lane_ / 2;
    auto free = [&](Point p) {
      return index_.first({p, {0, 0}}, [&](int id) { return boxes_[size_t(id)].insetBy(-inset, -inset).contains(p); }) < 0;
    };
    auto open = [&](Point p, Point q) {
      const Rect span = spanOf(p, q);
      return index_.first(span, [&](int id) {
               return FlowchartLayout::crosses(p, q, boxes_[size_t(id)].insetBy(-inset, -inset));
             }) < 0;
    };
    // Whether a grid point is clear and a step between neighbours is open
    // (and along an earlier leg), found once each: every point is reached
    // in up to four directions.
    std::vector<uint8_t> clear(n, 0), step(n * 2, 0);  // steps: right, down from a point
    auto isClear = [&](size_t k) {
      if (!clear[k]) clear[k] = free(g.at(k)) ? 2 : 1;
      return clear[k] == 2;
    };
    // 0 unknown, 1 closed, 2 open, 3 open along an earlier route's leg.
    auto passable = [&](size_t from, size_t to, int d) -> uint8_t {
      if (!isClear(to)) return 1;
      const size_t low = d < 2 ? from : to;
      uint8_t &known = step[low * 2 + size_t(d % 2)];
      if (!known) known = !open(g.at(from), g.at(to)) ? 1 : used(g.at(from), g.at(to)) ? 3 : 2;
      return known;
    };
    // States: grid point × the direction it was entered in; then one state
    // per end port, reached by turning (or running straight) into it.
    const size_t finish = n * 4;
    std::vector<double> cost(finish + ends.size(), std::numeric_limits<double>::infinity());
    std::vector<size_t> parent(cost.size(), SIZE_MAX);
    using Entry = std::pair<double, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (const Port &p : starts) {
      if (!free(p.stub)) continue;
      const size_t s = g.node(indexOf(g.xs, p.stub.x), indexOf(g.ys, p.stub.y)) * 4 + size_t(p.out);
      const double c = lane_;
      if (c < cost[s]) {
        cost[s] = c;
        queue.push({c, s});
      }
    }
    std::vector<std::vector<size_t>> endsAt(n);
    for (size_t k = 0; k < ends.size(); ++k)
      if (free(ends[k].stub)) endsAt[g.node(indexOf(g.xs, ends[k].stub.x), indexOf(g.ys, ends[k].stub.y))].push_back(k);
    size_t reached = SIZE_MAX;
    while (!queue.empty()) {
      const auto [c, s] = queue.top();
      queue.pop();
      if (c > cost[s]) continue;
      if (s >= finish) {
        reached = s;
        break;
      }
      const size_t node = s / 4;
      const int dir = int(s % 4);
      const Point p = g.at(node);
      for (size_t k : endsAt[node]) {
        const int into = (ends[k].out + 2) % 4;
        if (dir == ends[k].out) continue;
        const double total = c + lane_ + (dir == into ? 0 : turnCost);
        if (total < cost[finish + k]) {
          cost[finish + k] = total;
          parent[finish + k] = s;
          queue.push({total, finish + k});
        }
      }
      const size_t i = node % g.xs.size(), j = node / g.xs.size();
      for (int d = 0; d < 4; ++d) {
        if (d == (dir + 2) % 4) continue;
        const long ni = long(i) + dx[d], nj = long(j) + dy[d];
        if (ni < 0 || nj < 0 || size_t(ni) >= g.xs.size() || size_t(nj) >= g.ys.size()) continue;
        const size_t next = g.node(size_t(ni), size_t(nj));
        const Point q = g.at(next);
        const uint8_t way = passable(node, next, d);
        if (way == 1) continue;
        const double length = std::hypot(q.x - p.x, q.y - p.y);
        const double total = c + length + (d == dir ? 0 : turnCost) + (way == 3 ? 2 * length : 0);
        const size_t t = next * 4 + size_t(d);
        if (total < cost[t]) {
          cost[t] = total;
          parent[t] = s;
          queue.push({total, t});
        }
      }
    }
    if (reached == SIZE_MAX) continue;
    Route points{ends[reached - finish].at};
    for (size_t s = parent[reached]; s != SIZE_MAX; s = parent[s]) points.push_back(g.at(s / 4));
    // The first grid point is a start port's stub: which one, its direction says.
    size_t first = reached;
    while (parent[first] != SIZE_MAX) first = parent[first];
    points.push_back(starts[first % 4].at);
    std::reverse(points.begin(), points.end());
    points = straightened(points);
    remember(points);
    ports_.push_back(points.front());
    ports_.push_back(points.back());
    return points;
  }
  return std::nullopt;
}

}  // namespace lumard
