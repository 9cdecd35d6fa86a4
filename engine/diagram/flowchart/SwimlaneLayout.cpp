#include "engine/diagram/flowchart/SwimlaneLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace lumard::SwimlaneLayout {

using graphics::Point;
using graphics::Rect;

namespace {

LayeredLayout::Route elbow(const Rect &f, const Rect &g, bool loop, bool horizontal) {
  if (loop) {
    const double x = f.maxX(), y = f.midY();
    return {{{x, y - 6}, {x + 18, y - 10}, {x + 18, y + 10}, {x, y + 6}}, Point{x + 18, y}};
  }
  const Point a{f.midX(), f.midY()}, b{g.midX(), g.midY()};
  if (horizontal) {
    const double m = (a.x + b.x) / 2;
    return {{a, {m, a.y}, {m, b.y}, b}, Point{m, (a.y + b.y) / 2}};
  }
  const double m = (a.y + b.y) / 2;
  return {{a, {a.x, m}, {b.x, m}, b}, Point{(a.x + b.x) / 2, m}};
}

}  // namespace

Output arrange(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
               const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
               const std::map<int, graphics::Size> &titles, bool horizontal) {
  Output out;
  out.frames = frames;
  double top = 0, side = 0;
  for (const auto &[lane, size] : titles) {
    if (horizontal) side = std::max(side, size.width);
    else top = std::max(top, size.height);
  }
  if (horizontal) side += 32;
  else top += 16;

  const std::set<int> isLane(lanes.begin(), lanes.end());
  std::vector<int> members;
  for (int n = 0; n < int(frames.size()); ++n)
    if (!isLane.count(n) && std::isfinite(frames[n].size.width)) members.push_back(n);
  auto flowMin = [&](const Rect &r) { return horizontal ? r.minX() : r.minY(); };
  auto flowMax = [&](const Rect &r) { return horizontal ? r.maxX() : r.maxY(); };
  auto crossMin = [&](const Rect &r) { return horizontal ? r.minY() : r.minX(); };
  auto crossMax = [&](const Rect &r) { return horizontal ? r.maxY() : r.maxX(); };
  double start = 0, end = 0;
  if (!members.empty()) {
    start = std::numeric_limits<double>::infinity();
    end = -start;
    for (int n : members) {
      start = std::min(start, flowMin(frames[n]));
      end = std::max(end, flowMax(frames[n]));
    }
  }

  std::vector<std::optional<int>> bandLanes(lanes.begin(), lanes.end());
  if (std::any_of(members.begin(), members.end(), [&](int n) { return !laneOf[n]; })) bandLanes.push_back(std::nullopt);
  double c = 0;
  for (const std::optional<int> &lane : bandLanes) {
    std::vector<int> in;
    for (int n : members)
      if (laneOf[n] == lane) in.push_back(n);
    double lo = 0, hi = 40;
    if (!in.empty()) {
      lo = std::numeric_limits<double>::infinity();
      hi = -lo;
      for (int n : in) {
        lo = std::min(lo, crossMin(frames[n]));
        hi = std::max(hi, crossMax(frames[n]));
      }
    }
    for (int n : in)
      out.frames[n] = horizontal ? frames[n].offsetBy(side + 16 - start, c + 16 - lo)
                                 : frames[n].offsetBy(c + 16 - lo, top + 16 - start);
    const double t = hi - lo <= 30 ? 62 : hi - lo + 32;
    const double length = side + (end - start) + 32;
    const Rect rect = horizontal ? Rect{{0, c}, {length, t}} : Rect{{c, 0}, {t, top + length}};
    out.bands.push_back({lane, rect});
    if (lane) out.frames[*lane] = rect;
    c += t;
  }

  for (const auto &[from, to] : ends) out.edges.push_back(elbow(out.frames[from], out.frames[to], from == to, horizontal));
  if (!out.bands.empty()) {
    const Rect &last = out.bands.back().rect;
    out.size = horizontal ? graphics::Size{last.size.width, c} : graphics::Size{c, last.size.height};
  }
  return out;
}

}  // namespace lumard::SwimlaneLayout
