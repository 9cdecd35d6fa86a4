// A search over the lines beside the boxes: every crossing of two gutter
// lines is a place a route may turn, every piece of line between two
// crossings a leg it may take unless a box stands on it. Best first, with
// the distance left as the guide, so a route between near boxes looks at
// few crossings.
#include "engine/diagram/edges/GutterRouter.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

namespace lumard {

namespace {

using graphics::Point;
using graphics::Rect;

// A leg this close to a box runs along it.
constexpr double touch = 1;
// Search steps for all the routes of one diagram: thousands of routes in
// a crowded grid stay within a fraction of a second.
constexpr int64_t searchBudget = 2'000'000;

// Directions: 0 right, 1 left, 2 down, 3 up.
constexpr int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
int opposite(int d) { return d ^ 1; }

int directionOf(Point v) {
  if (std::fabs(v.x) >= std::fabs(v.y)) return v.x >= 0 ? 0 : 1;
  return v.y >= 0 ? 2 : 3;
}

std::vector<double> sortedUnique(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::vector<double> withStubs(const std::vector<double> &lines, const std::vector<GutterRouter::Port> &a,
                              const std::vector<GutterRouter::Port> &b, bool x) {
  std::vector<double> out = lines;
  for (const auto *ports : {&a, &b})
    for (const GutterRouter::Port &p : *ports) out.push_back(x ? GutterRouter::stub(p).x : GutterRouter::stub(p).y);
  return sortedUnique(std::move(out));
}

int indexOf(const std::vector<double> &v, double value) {
  return int(std::lower_bound(v.begin(), v.end(), value) - v.begin());
}

struct Step {
  double estimate, cost;
  int64_t state;
  bool operator>(const Step &o) const { return estimate > o.estimate; }
};

// The corners of a chain of grid points: the ends, and every point where
// the direction changes.
Route corners(const Route &points) {
  Route out;
  for (const Point &p : points) {
    if (!out.empty() && out.back().x == p.x && out.back().y == p.y) continue;
    if (out.size() >= 2) {
      const Point a = out[out.size() - 2], b = out.back();
      if ((a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y)) out.pop_back();
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace

GutterRouter::GutterRouter(std::vector<Rect> boxes, double clearance, double bend)
    : boxes_(std::move(boxes)), bend_(bend), budget_(searchBudget) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const Rect &r = boxes_[i];
    index_.insert(int(i), r);
    xs_.insert(xs_.end(), {r.minX() - clearance, r.maxX() + clearance});
    ys_.insert(ys_.end(), {r.minY() - clearance, r.maxY() + clearance});
  }
  xs_ = sortedUnique(std::move(xs_));
  ys_ = sortedUnique(std::move(ys_));
}

bool GutterRouter::blocked(Point a, Point b, const std::vector<size_t> &except) const {
  const Rect leg{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
  return index_.first(leg.insetBy(-touch, -touch), [&](int id) {
           if (std::find(except.begin(), except.end(), size_t(id)) != except.end()) return false;
           const Rect r = boxes_[size_t(id)].insetBy(-touch, -touch);
           return leg.maxX() > r.minX() && leg.minX() < r.maxX() && leg.maxY() > r.minY() && leg.minY() < r.maxY();
         }) >= 0;
}

Route GutterRouter::route(const std::vector<Port> &from, const std::vector<Port> &to) {
  if (from.empty() || to.empty() || budget_ <= 0) return {};
  const std::vector<double> xs = withStubs(xs_, from, to, true), ys = withStubs(ys_, from, to, false);
  const int64_t nx = int64_t(xs.size()), ny = int64_t(ys.size());
  auto node = [&](int64_t state) { return state / 4; };
  auto pointOf = [&](int64_t n) { return Point{xs[size_t(n / ny)], ys[size_t(n % ny)]}; };
  auto nodeOf = [&](Point p) { return int64_t(indexOf(xs, p.x)) * ny + indexOf(ys, p.y); };
  // What is left from a place: at least the way to the nearest target.
  auto guide = [&](Point p) {
    double best = INFINITY;
    for (const Port &t : to) best = std::min(best, std::fabs(stub(t).x - p.x) + std::fabs(stub(t).y - p.y));
    return best;
  };
  std::unordered_map<int64_t, double> cost;
  std::unordered_map<int64_t, int64_t> cameFrom;
  std::priority_queue<Step, std::vector<Step>, std::greater<Step>> open;
  for (size_t i = 0; i < from.size(); ++i) {
    const Point s = stub(from[i]);
    const int64_t state = nodeOf(s) * 4 + directionOf(from[i].out);
    if (auto [it, added] = cost.try_emplace(state, from[i].reach); added || from[i].reach < it->second) {
      it->second = from[i].reach;
      cameFrom[state] = -1 - int64_t(i);
      open.push({from[i].reach + guide(s), from[i].reach, state});
    }
  }
  std::unordered_multimap<int64_t, size_t> targets;
  for (size_t i = 0; i < to.size(); ++i) targets.emplace(nodeOf(stub(to[i])), i);
  double best = INFINITY;
  int64_t bestState = -1;
  size_t bestTarget = 0;
  while (!open.empty() && budget_-- > 0) {
    const Step step = open.top();
    open.pop();
    if (step.estimate >= best) break;
    if (step.cost > cost[step.state]) continue;
    const int64_t n = node(step.state);
    const int d = int(step.state % 4);
    const auto [first, last] = targets.equal_range(n);
    for (auto it = first; it != last; ++it) {
      const Port &t = to[it->second];
      const int in = opposite(directionOf(t.out));
      const double total = step.cost + t.reach + (d == in ? 0 : d == opposite(in) ? 2 * bend_ : bend_);
      if (total < best) {
        best = total;
        bestState = step.state;
        bestTarget = it->second;
      }
    }
    const int64_t ix = n / ny, iy = n % ny;
    for (int nd = 0; nd < 4; ++nd) {
      if (nd == opposite(d)) continue;
      const int64_t jx = ix + dx[nd], jy = iy + dy[nd];
      if (jx < 0 || jy < 0 || jx >= nx || jy >= ny) continue;
      const Point p = pointOf(n), q{xs[size_t(jx)], ys[size_t(jy)]};
      const double c = step.cost + std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + (nd == d ? 0 : bend_);
      const int64_t next = (jx * ny + jy) * 4 + nd;
      auto [it, added] = cost.try_emplace(next, c);
      if (!added && c >= it->second) continue;
      if (blocked(p, q)) continue;
      it->second = c;
      cameFrom[next] = step.state;
      open.push({c + guide(q), c, next});
    }
  }
  if (bestState < 0) return {};
  Route chain{to[bestTarget].at};
  int64_t state = bestState;
  for (;;) {
    chain.push_back(pointOf(node(state)));
    const int64_t before = cameFrom.at(state);
    if (before < 0) {
      chain.push_back(from[size_t(-1 - before)].at);
      break;
    }
    state = before;
  }
  std::reverse(chain.begin(), chain.end());
  return corners(chain);
}

LegMiddle longestLegMiddle(const Route &route) {
  size_t longest = 0;
  double length = -1;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const double l = std::fabs(route[i + 1].x - route[i].x) + std::fabs(route[i + 1].y - route[i].y);
    if (l > length) {
      length = l;
      longest = i;
    }
  }
  if (route.size() < 2) return {route.empty() ? Point{} : route[0], true};
  const Point a = route[longest], b = route[longest + 1];
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::fabs(b.x - a.x) >= std::fabs(b.y - a.y)};
}

}  // namespace lumard
