#include "engine/diagram/edges/EdgeRoutines.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>

#include "engine/diagram/common/RectIndex.h"
#include "platform/graphics/SegmentBox.h"

namespace lumard {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

namespace {

Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point times(double k, Point p) { return {k * p.x, k * p.y}; }
double length(Point p) { return std::hypot(p.x, p.y); }

DiagramItem shapeItem(Path path, std::optional<DiagramPaint> fill, const DiagramPaint &stroke, double width) {
  return DiagramItem{DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, {}}};
}

Path triangle(Point tip, Point d, Point n, double back, double half) {
  Path p;
  p.moveTo(tip);
  p.lineTo(plus(minus(tip, times(back, d)), times(half, n)));
  p.lineTo(minus(minus(tip, times(back, d)), times(half, n)));
  p.closeSubpath();
  return p;
}

}  // namespace

namespace FlowchartLayout {

std::vector<DiagramItem> head(int kind, Point tip, Point from, double width, const DiagramPaint &paint) {
  const Point delta = minus(tip, from);
  const Point d = times(1 / std::max(length(delta), 0.001), delta);
  const Point n{-d.y, d.x};
  const DiagramPaint background = DiagramPaint::of(DiagramRole::Kind::labelBackground);
  switch (kind) {
    case 1: return {shapeItem(triangle(tip, d, n, width + 7, 0.6 * width + 3.5), paint, paint, 1)};
    case 2: {
      const Point c = minus(tip, times(4, d));
      return {shapeItem(Path::ellipse(Rect{{c.x - 4, c.y - 4}, {8, 8}}), background, paint,
                        std::max(0.8 * width, 1.0))};
    }
    case 4: return {shapeItem(triangle(tip, d, n, 12, 7), background, paint, std::max(width, 1.0))};
    default: {
      // Arms aslant to the line whichever way it runs: the cross stands
      // square on the line and its arms reach the tip's side, no further.
      const Point c = minus(tip, times(4, d)), u = times(4, plus(d, n)), v = times(4, minus(d, n));
      Path p;
      p.moveTo(minus(c, u));
      p.lineTo(plus(c, u));
      p.moveTo(minus(c, v));
      p.lineTo(plus(c, v));
      return {shapeItem(std::move(p), std::nullopt, paint, std::max(width, 1.2))};
    }
  }
}

std::vector<Point> headInk(int kind, Point tip, Point from, double width) {
  const Point delta = minus(tip, from);
  const Point d = times(1 / std::max(length(delta), 0.001), delta);
  const Point n{-d.y, d.x};
  std::vector<Point> out;
  // Points along a stroke from `a` to `b`, both ends in.
  const auto along = [&](Point a, Point b) {
    for (int i = 0; i <= 4; ++i) out.push_back(plus(a, times(i / 4.0, minus(b, a))));
  };
  switch (kind) {
    case 1:
    case 4: {
      const double back = kind == 1 ? width + 7 : 12, half = kind == 1 ? 0.6 * width + 3.5 : 7;
      const Point base = minus(tip, times(back, d)), l = plus(base, times(half, n)), r = minus(base, times(half, n));
      along(tip, l);
      along(l, r);
      along(r, tip);
      break;
    }
    case 2: {
      const Point c = minus(tip, times(4, d));
      for (int i = 0; i < 16; ++i) {
        const double a = i * std::numbers::pi / 8;
        out.push_back({c.x + 4 * std::cos(a), c.y + 4 * std::sin(a)});
      }
      break;
    }
    default: {
      const Point c = minus(tip, times(4, d)), u = times(4, plus(d, n)), v = times(4, minus(d, n));
      along(minus(c, u), plus(c, u));
      along(minus(c, v), plus(c, v));
    }
  }
  return out;
}

NodeShape shape(uint8_t code) {
  static constexpr NodeShape::Kind byCode[] = {
      NodeShape::rect,      NodeShape::round,     NodeShape::stadium,   NodeShape::subroutine,
      NodeShape::cylinder,  NodeShape::circle,    NodeShape::asymmetric, NodeShape::rhombus,
      NodeShape::hexagon,   NodeShape::leanRight, NodeShape::leanLeft,  NodeShape::trapezoid,
      NodeShape::trapezoidAlt, NodeShape::doubleCircle, NodeShape::ellipse,
  };
  return code < std::size(byCode) ? byCode[code] : NodeShape::rect;
}

Path curve(const Route &points, std::string_view kind) {
  Path path;
  if (points.empty()) return path;
  path.moveTo(points[0]);
  const size_t m = points.size();
  if (kind == "linear" || kind == "straight") {
    for (size_t i = 1; i < m; ++i) path.lineTo(points[i]);
    return path;
  }
  if (kind == "step" || kind == "stepAfter" || kind == "stepBefore") {
    const Route corners = steps(points, kind == "stepBefore");
    for (size_t i = 1; i < corners.size(); ++i) path.lineTo(corners[i]);
    return path;
  }
  if (m == 2) {
    path.lineTo(points[1]);
    return path;
  }
  if (m < 2) return path;
  path.lineTo(times(1.0 / 6, plus(times(5, points[0]), points[1])));
  for (size_t i = 2; i < m; ++i) {
    const Point a = points[i - 2], b = points[i - 1], c = points[i];
    path.curveTo(times(1.0 / 3, plus(times(2, a), b)), times(1.0 / 3, plus(a, times(2, b))),
                 times(1.0 / 6, plus(plus(a, times(4, b)), c)));
  }
  const Point a = points[m - 2], b = points[m - 1];
  path.curveTo(times(1.0 / 3, plus(times(2, a), b)), times(1.0 / 3, plus(a, times(2, b))), b);
  return path;
}

namespace {

// The point at `t` of the cubic from `a` with controls c[0], c[1] to c[2].
Point cubicAt(Point a, const Point *c, double t) {
  const double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * a.x + w1 * c[0].x + w2 * c[1].x + w3 * c[2].x, w0 * a.y + w1 * c[0].y + w2 * c[1].y + w3 * c[2].y};
}

// The route up to where its leg from point i - 1 to point i first has
// `rect.contains` equal to `inside`, found by halving.
Route stopAt(const Route &points, size_t i, const Rect &rect, bool inside) {
  const Point a = points[i - 1], b = points[i];
  double lo = 0, hi = 1;
  for (int step = 0; step < 24; ++step) {
    const double t = (lo + hi) / 2;
    (rect.contains(plus(a, times(t, minus(b, a)))) == inside ? hi : lo) = t;
  }
  Route out(points.begin(), points.begin() + long(i));
  out.push_back(plus(a, times(hi, minus(b, a))));
  return out;
}

}  // namespace

Route cut(const Route &points, const Rect &rect) {
  if (points.empty() || rect.contains(points[0])) return points;
  size_t i = 1;
  while (i < points.size() && !rect.contains(points[i])) ++i;
  return i == points.size() ? points : stopAt(points, i, rect, true);
}

Route cutAcross(const Route &points, const Rect &rect) {
  if (points.empty() || rect.contains(points[0])) return points;
  for (size_t i = 1; i < points.size(); ++i) {
    // Where the leg enters the rectangle, clipping it against each side.
    const Point a = points[i - 1], d = minus(points[i], a);
    double enter = 0, leave = 1;
    const auto clip = [&](double p, double q) {
      if (std::abs(p) < 1e-12) return q >= 0;
      const double t = q / p;
      if (p < 0) enter = std::max(enter, t);
      else leave = std::min(leave, t);
      return enter <= leave;
    };
    if (clip(-d.x, a.x - rect.minX()) && clip(d.x, rect.maxX() - a.x) && clip(-d.y, a.y - rect.minY()) &&
        clip(d.y, rect.maxY() - a.y)) {
      Route out(points.begin(), points.begin() + long(i));
      out.push_back(plus(a, times(enter, d)));
      return out;
    }
  }
  return points;
}

Route keepWithin(const Route &points, const Rect &rect) {
  if (points.empty() || !rect.contains(points[0])) return points;
  size_t i = 1;
  while (i < points.size() && rect.contains(points[i])) ++i;
  return i == points.size() ? points : stopAt(points, i, rect, false);
}

Route flattened(const Path &path, int steps) {
  Route out;
  for (const graphics::PathElement &e : path.elements()) {
    if (e.kind == graphics::PathElementKind::moveTo || e.kind == graphics::PathElementKind::lineTo) {
      out.push_back(e.points[0]);
    } else if (e.kind == graphics::PathElementKind::curveTo && !out.empty()) {
      const Point a = out.back();
      for (int i = 1; i <= steps; ++i) out.push_back(cubicAt(a, e.points, double(i) / steps));
    }
  }
  return out;
}

Point meetOutline(const Path &outline, Point from, Point end) {
  const Point d = minus(end, from);
  const double reach = length(d);
  if (reach <= 0) return end;
  const Point u = times(1 / reach, d);
  const Rect bounds = outline.bounds();
  const double far = reach + bounds.width() + bounds.height();
  // The nearest crossing at or past `end` along the leg.
  double best = INFINITY;
  const auto meet = [&](Point a, Point b) {
    const Point e = minus(b, a);
    const double den = u.x * e.y - u.y * e.x;
    if (std::abs(den) < 1e-12) return;
    const Point w = minus(a, from);
    const double t = (w.x * e.y - w.y * e.x) / den, s = (w.x * u.y - w.y * u.x) / den;
    if (s >= 0 && s <= 1 && t >= reach - 0.5 && t <= far) best = std::min(best, t);
  };
  Point start{}, at{};
  for (const graphics::PathElement &e : outline.elements()) {
    switch (e.kind) {
      case graphics::PathElementKind::moveTo: start = at = e.points[0]; break;
      case graphics::PathElementKind::lineTo: meet(at, e.points[0]); at = e.points[0]; break;
      case graphics::PathElementKind::quadCurveTo: {
        const Point c[3] = {plus(at, times(2.0 / 3, minus(e.points[0], at))),
                            plus(e.points[1], times(2.0 / 3, minus(e.points[0], e.points[1]))), e.points[1]};
        for (int i = 1; i <= 16; ++i) {
          const Point q = cubicAt(at, c, double(i) / 16);
          meet(i == 1 ? at : cubicAt(at, c, double(i - 1) / 16), q);
        }
        at = e.points[1];
        break;
      }
      case graphics::PathElementKind::curveTo:
        for (int i = 1; i <= 16; ++i) meet(cubicAt(at, e.points, double(i - 1) / 16), cubicAt(at, e.points, double(i) / 16));
        at = e.points[2];
        break;
      case graphics::PathElementKind::closeSubpath: meet(at, start); at = start; break;
    }
  }
  return std::isfinite(best) ? plus(from, times(best, u)) : end;
}

Route withoutStubs(Route points) {
  const double least = 0.5;
  while (points.size() > 2 && length(minus(points.back(), points[points.size() - 2])) < least)
    points.erase(points.end() - 2);
  while (points.size() > 2 && length(minus(points[1], points.front())) < least) points.erase(points.begin() + 1);
  return points;
}

int nearestSide(const Rect &box, Point p) {
  const double gaps[4] = {std::abs(p.x - box.minX()), std::abs(box.maxX() - p.x), std::abs(p.y - box.minY()),
                          std::abs(box.maxY() - p.y)};
  return int(std::min_element(gaps, gaps + 4) - gaps);
}

namespace {

// A stretch of one side between two neighbours that stay (a box's corner,
// a pinned end) and the ends it holds; an end keeps a whole gap from a
// pinned end, half of one from a corner (where the neighbouring side's
// ends keep the other half).
struct Stretch {
  double from, to, fromShare, toShare;
  size_t count = 0;
};

// The gap `count` ends can keep in the stretch, at most `gap`; unbounded
// for none.
double roomIn(const Stretch &s, size_t count, double gap) {
  if (count == 0) return INFINITY;
  return std::min(gap, (s.to - s.from) / (s.fromShare + s.toShare + double(count) - 1));
}

// Ends counted into the stretch holding them, then, while the tightest
// stretch leaves its ends less than half the gap apart (too close to tell
// apart; closer than the gap only, they stay, rather than cross a pin's
// line), its first or last end handed to the stretch before or after it
// where that widens the tighter of the two: in their order still, so that
// no two lines cross for it. Bounded by a hand-over per end and stretch.
void shareOut(std::vector<Stretch> &stretches, const std::vector<double> &x, double gap) {
  for (double v : x) {
    size_t k = 0;
    while (k + 1 < stretches.size() && v > stretches[k].to) ++k;
    ++stretches[k].count;
  }
  for (size_t round = 0; round < x.size() * stretches.size(); ++round) {
    size_t tight = 0;
    for (size_t k = 1; k < stretches.size(); ++k)
      if (roomIn(stretches[k], stretches[k].count, gap) < roomIn(stretches[tight], stretches[tight].count, gap))
        tight = k;
    const double now = roomIn(stretches[tight], stretches[tight].count, gap);
    if (!std::isfinite(now) || now >= gap / 2) return;
    std::optional<size_t> best;
    double bestRoom = now;
    for (size_t k : {tight - 1, tight + 1}) {
      if (k >= stretches.size()) continue;  // tight - 1 wraps round at 0
      const double room = std::min(roomIn(stretches[tight], stretches[tight].count - 1, gap),
                                   roomIn(stretches[k], stretches[k].count + 1, gap));
      if (room > bestRoom + 1e-9) best = k, bestRoom = room;
    }
    if (!best) return;
    --stretches[tight].count;
    ++stretches[*best].count;
  }
}

// Positions (in order) pushed `gap` apart, keeping their mean, and inside
// [low, high] (which holds them all that far apart).
void pushApart(std::vector<double> &x, double gap, double low, double high) {
  double mean = 0, moved = 0;
  for (double v : x) mean += v / double(x.size());
  const std::vector<double> given = x;
  for (size_t i = 1; i < x.size(); ++i) x[i] = std::max(x[i], x[i - 1] + gap);
  // Pushed on from a wide gap left as it was, the last would overrun the
  // range, and the shift back inside take the first out past its other
  // end: each then first stands where those before and after it still fit.
  if (x.back() - x.front() > high - low + 1e-9) {
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
      const double least = low + double(i) * gap;
      x[i] = std::clamp(given[i], least, std::max(least, high - double(n - 1 - i) * gap));
    }
    for (size_t i = 1; i < n; ++i) x[i] = std::max(x[i], x[i - 1] + gap);
  }
  for (double v : x) moved += v / double(x.size());
  double shift = mean - moved;
  shift += std::max(0.0, low - (x.front() + shift));
  shift -= std::max(0.0, x.back() + shift - high);
  for (double &v : x) v += shift;
}

}  // namespace

void spreadAlongSide(const std::vector<Point *> &ends, bool alongX, double low, double high, double apart,
                     const std::vector<Point> &toward, std::vector<double> pins) {
  std::vector<Point *> on = ends;
  std::map<const Point *, double> aim;  // along the side, where the line goes
  for (size_t i = 0; i < ends.size() && i < toward.size(); ++i) aim[ends[i]] = alongX ? toward[i].x : toward[i].y;
  std::sort(pins.begin(), pins.end());
  if (on.empty() || on.size() + pins.size() < 2) return;
  auto at = [&](Point *p) -> double & { return alongX ? p->x : p->y; };
  // Ends at one point keep their given order, or that of where their
  // lines go: two lines sharing both ends, spread at each, stand side by
  // side rather than crossing.
  std::stable_sort(on.begin(), on.end(), [&](Point *a, Point *b) {
    if (std::abs(at(a) - at(b)) > 0.5 || !aim.count(a) || !aim.count(b)) return at(a) < at(b);
    return aim[a] < aim[b];
  });
  const double gap = std::min(apart, (high - low) / double(on.size() + pins.size()));
  std::vector<double> x;
  for (Point *p : on) x.push_back(at(p));
  bool crowded = false;
  for (size_t i = 1; i < x.size(); ++i) crowded |= x[i] - x[i - 1] < gap;
  for (double v : x)
    for (double pin : pins) crowded |= std::abs(v - pin) < gap;
  if (!crowded) return;
  std::vector<Stretch> stretches;
  double from = low, fromShare = 0.5;
  for (double pin : pins) {
    stretches.push_back({from, pin, fromShare, 1});
    from = pin, fromShare = 1;
  }
  stretches.push_back({from, high, fromShare, 0.5});
  shareOut(stretches, x, gap);
  size_t first = 0;
  for (const Stretch &s : stretches) {
    if (s.count == 0) continue;
    const double g = roomIn(s, s.count, gap);
    std::vector<double> run(x.begin() + long(first), x.begin() + long(first + s.count));
    pushApart(run, g, s.from + s.fromShare * g, s.to - s.toShare * g);
    for (size_t i = 0; i < run.size(); ++i) at(on[first + i]) = run[i];
    first += s.count;
  }
}

void spreadEnds(const std::vector<Point *> &ends, const Rect &box, double apart, const std::vector<Point> &toward,
                const std::vector<Point> &pinned) {
  for (int side = 0; side < 4; ++side) {
    std::vector<Point *> on;
    std::vector<Point> aim;
    const bool across = side >= 2;  // top and bottom: spread along x
    for (size_t i = 0; i < ends.size(); ++i)
      if (nearestSide(box, *ends[i]) == side) {
        on.push_back(ends[i]);
        if (i < toward.size()) aim.push_back(toward[i]);
      }
    // Where only some ends have a place to go, none orders by it.
    if (aim.size() < on.size()) aim.clear();
    std::vector<double> pins;
    for (Point p : pinned)
      if (nearestSide(box, p) == side) pins.push_back(across ? p.x : p.y);
    spreadAlongSide(on, across, across ? box.minX() : box.minY(), across ? box.maxX() : box.maxY(), apart, aim, pins);
  }
}

void offRules(const std::vector<Point *> &ends, const Rect &box, const std::vector<double> &rules, double apart) {
  // Well past a line's width off the rule, the line shows as one of its own.
  constexpr double clear = 5;
  if (rules.empty()) return;
  const auto flank = [&](const Point *p) { return std::fabs(p->x - box.minX()) <= 0.5 || std::fabs(p->x - box.maxX()) <= 0.5; };
  const auto onRule = [&](double y) {
    return std::any_of(rules.begin(), rules.end(), [&](double rule) { return std::fabs(y - rule) < clear - 1e-9; });
  };
  for (Point *p : ends) {
    if (!flank(p) || !onRule(p->y)) continue;
    // The nearest other end on the same side from a height along it.
    const auto room = [&](double y) {
      double nearest = INFINITY;
      for (const Point *q : ends)
        if (q != p && flank(q) && std::fabs(q->x - p->x) <= 0.5) nearest = std::min(nearest, std::fabs(q->y - y));
      return nearest;
    };
    std::optional<double> best;
    for (double rule : rules) {
      if (std::fabs(p->y - rule) >= clear - 1e-9) continue;
      // Its own side of the rule first, where both keep as far.
      const double own = p->y < rule ? -clear : clear;
      for (double y : {rule + own, rule - own})
        if (y > box.minY() && y < box.maxY() && !onRule(y) && room(y) >= apart && (!best || room(y) > room(*best)))
          best = y;
    }
    if (best) p->y = *best;
  }
  // Where an end has no room of its own off a rule, the ends on its side
  // move together, as little as takes every one of them off every rule.
  for (const double side : {box.minX(), box.maxX()}) {
    std::vector<Point *> along;
    for (Point *p : ends)
      if (std::fabs(p->x - side) <= 0.5) along.push_back(p);
    if (std::none_of(along.begin(), along.end(), [&](const Point *p) { return onRule(p->y); })) continue;
    // No end goes nearer a corner than a few points, or than one stands.
    double corner = 6;
    for (const Point *p : along) corner = std::min({corner, p->y - box.minY(), box.maxY() - p->y});
    const auto fits = [&](double d) {
      return std::all_of(along.begin(), along.end(), [&](const Point *p) {
        return p->y + d >= box.minY() + corner && p->y + d <= box.maxY() - corner && !onRule(p->y + d);
      });
    };
    for (double d = 0.5; d <= apart; d += 0.5) {
      const double shift = fits(-d) ? -d : fits(d) ? d : 0;
      if (shift == 0) continue;
      for (Point *p : along) p->y += shift;
      break;
    }
  }
}

void turnCrowdedEnds(const std::vector<Point *> &ends, const Rect &box, double least, const std::vector<Point> &toward,
                     const std::vector<bool> &turns) {
  // How many ends a side of `length` holds `least` apart.
  auto holds = [&](double length) { return std::max<size_t>(1, size_t(length / least)); };
  const double lengths[4] = {box.height(), box.height(), box.width(), box.width()};
  std::vector<int> sideOf(ends.size());
  size_t on[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < ends.size(); ++i) ++on[sideOf[i] = nearestSide(box, *ends[i])];
  for (int side = 0; side < 4; ++side) {
    const bool across = side >= 2;  // top and bottom: the ends lie along x
    // The sides at either corner: before it along the side, and after it.
    const int low = across ? 0 : 2, high = across ? 1 : 3;
    while (on[side] > holds(lengths[side])) {
      // The end whose line heads most steeply beyond a corner turns round
      // it, onto a side with room: lines that stay leave the side at a
      // shallower slant and so pass outside the one that turned, rather
      // than cross it on their way (ends whose lines reach equally far
      // beyond the corner were told apart by their order alone).
      double best = 0;
      size_t pick = ends.size();
      int onto = -1;
      for (size_t i = 0; i < ends.size() && i < toward.size(); ++i) {
        if (sideOf[i] != side || (i < turns.size() && !turns[i])) continue;
        const double aim = across ? toward[i].x : toward[i].y;
        const double before = (across ? box.minX() : box.minY()) - aim, after = aim - (across ? box.maxX() : box.maxY());
        // How far the line goes out across the side, from the side.
        const double out = side == 0 ? box.minX() - toward[i].x
                           : side == 1 ? toward[i].x - box.maxX()
                           : side == 2 ? box.minY() - toward[i].y
                                       : toward[i].y - box.maxY();
        for (auto [beyond, next] : {std::pair{before, low}, std::pair{after, high}}) {
          const double steep = beyond > 0 ? std::atan2(beyond, out) : 0;
          if (steep > best && on[next] < holds(lengths[next])) best = steep, pick = i, onto = next;
        }
      }
      if (onto < 0) break;
      // Round the corner, a spacing in from it: the line bends round clear
      // of the markers at the corner it leaves.
      const double in = std::min(least, lengths[onto] / 2);
      Point &p = *ends[pick];
      const bool nearStart = onto == low;
      if (across) p = {nearStart ? box.minX() : box.maxX(), side == 2 ? box.minY() + in : box.maxY() - in};
      else p = {side == 0 ? box.minX() + in : box.maxX() - in, nearStart ? box.minY() : box.maxY()};
      --on[side], ++on[onto], sideOf[pick] = onto;
    }
  }
}

void carryEndLeg(Route &points, Point was, const Rect &box) {
  // An end turned round a corner leaves from another side: its leg is drawn anew.
  if (points.size() < 3 || nearestSide(box, points.front()) != nearestSide(box, was)) return;
  const Point moved = minus(points.front(), was);
  // Moved along x: the leg ran straight out when it keeps its x; along y,
  // its y.
  const bool alongX = std::abs(moved.x) > std::abs(moved.y);
  const auto onLeg = [&](Point p) { return std::abs(alongX ? p.x - was.x : p.y - was.y) <= 0.5; };
  if (!onLeg(points[1]) || length(minus(points[1], was)) <= 0.5) return;
  // The points after it that keep that place too are the same leg (a
  // turn is doubled): it moves whole, up to where the route turns off it.
  // Moved alone, its first point left the rest on the old spot, and the
  // line stepped back there, onto the line that leaves beside it.
  for (size_t i = 1; i + 1 < points.size() && onLeg(points[i]); ++i) points[i] = plus(points[i], moved);
}

namespace {

// The outward normal of the side of `box` that `p` lies nearest.
Point outwardNormal(const Rect &box, Point p) {
  const Point normals[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  return normals[nearestSide(box, p)];
}

}  // namespace

Route squareEnd(Route points, const Rect &box, double length) {
  if (points.size() < 2) return points;
  const Point end = points.back(), before = points[points.size() - 2];
  const Point n = outwardNormal(box, end);
  const double room = (before.x - end.x) * n.x + (before.y - end.y) * n.y;
  // Two points on the normal: a B-spline through three points in a line
  // is straight from a third of the way in, about two thirds of `far`.
  // Where the route comes in along the side, the stem still stands out
  // its whole length and the curve bends round to it.
  const double far = room > 0 ? length : 0, near = 0.7 * far;
  if (far < 6) return points;
  points.pop_back();
  points.push_back(plus(end, times(far, n)));
  points.push_back(plus(end, times(near, n)));
  points.push_back(end);
  return points;
}

int boxesEntered(const Route &points, const std::vector<Rect> &boxes) {
  const Route along = samples(curve(points, "basis"), 4);
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (Point p : along) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  int entered = 0;
  for (const Rect &box : boxes) {
    const Rect inner = box.insetBy(1, 1);
    if (inner.maxX() < left || inner.minX() > right || inner.maxY() < top || inner.minY() > bottom) continue;
    entered += std::any_of(along.begin(), along.end(), [&](Point p) { return inner.contains(p); });
  }
  return entered;
}

Route squareMovedEnd(Route points, const Rect &box, double length) {
  if (points.size() < 3) return squareEnd(std::move(points), box, length);
  const Point end = points.back(), n = outwardNormal(box, end);
  const auto out = [&](Point p) { return (p.x - end.x) * n.x + (p.y - end.y) * n.y; };
  const auto aside = [&](Point p) { return (p.x - end.x) * n.y - (p.y - end.y) * n.x; };
  constexpr double moved = 4;
  // The last leg's points a few points off the end's normal, out beyond
  // the side, up to where the route turns (the other end stays).
  size_t first = points.size() - 1;
  while (first > 1 && out(points[first - 1]) > 0 && std::abs(aside(points[first - 1])) <= moved) --first;
  if (first == points.size() - 1) return squareEnd(std::move(points), box, length);
  for (size_t k = first; k + 1 < points.size(); ++k) {
    const double by = aside(points[k]);
    points[k] = {points[k].x - by * n.y, points[k].y + by * n.x};
  }
  return points;
}

Route stemToTurn(Route points, const Rect &box, double length) {
  if (points.size() < 3) return squareEnd(std::move(points), box, length);
  const Point end = points.back(), n = outwardNormal(box, end);
  const auto out = [&](Point p) { return (p.x - end.x) * n.x + (p.y - end.y) * n.y; };
  const auto aside = [&](Point p) { return std::abs((p.x - end.x) * n.y - (p.y - end.y) * n.x); };
  // The leg straight out of the side: the points on the end's normal,
  // each no nearer the side than the one before; the last is the turn.
  size_t turn = points.size() - 1;
  while (turn > 0 && aside(points[turn - 1]) <= 1 && out(points[turn - 1]) >= out(points[turn]) - 0.5) --turn;
  const double room = out(points[turn]);
  // Only a square turn onto a track along the side stops it; a leg
  // running on to the route's other end or bending off at a slant, or
  // one too short for the marker, is squared as any other.
  const bool square = turn > 0 && std::abs(out(points[turn - 1]) - room) <= 1;
  if (!square || room >= length || room < markerOf(length)) return squareEnd(std::move(points), box, length);
  const Point corner = points[turn];
  points.erase(points.begin() + long(turn), points.end());
  points.insert(points.end(), 3, corner);
  points.push_back(end);
  return points;
}

Route squaredEnds(const Route &points, const Route &fallback, const Rect &from, const Rect &to,
                  std::pair<double, double> stems, const std::vector<Rect> &others) {
  Route square = stemToTurn(points, to, stems.second);
  std::reverse(square.begin(), square.end());
  square = stemToTurn(std::move(square), from, stems.first);
  std::reverse(square.begin(), square.end());
  return boxesEntered(square, others) <= boxesEntered(fallback, others) ? square : fallback;
}

Route steps(const Route &points, bool before) {
  if (points.empty()) return points;
  Route out{points.front()};
  for (size_t i = 1; i < points.size(); ++i) {
    const Point q = points[i - 1], p = points[i];
    out.push_back(before ? Point{q.x, p.y} : Point{p.x, q.y});
    out.push_back(p);
  }
  return out;
}

graphics::Point shorten(graphics::Point &end, graphics::Point next, double length) {
  const graphics::Point tip = end;
  const double d = std::max(std::hypot(next.x - end.x, next.y - end.y), 0.001);
  const double t = std::min(length, 0.9 * d) / d;
  end = {end.x + (next.x - end.x) * t, end.y + (next.y - end.y) * t};
  return tip;
}

graphics::Point pulledBack(graphics::Point end, graphics::Point toward) {
  const double L = std::hypot(toward.x - end.x, toward.y - end.y);
  const double move = L < 0.001 ? 0.9 * L : std::min(0.9 * L, 8.0);
  const double t = L > 0 ? move / L : 0;
  return {end.x + (toward.x - end.x) * t, end.y + (toward.y - end.y) * t};
}

Route samples(const graphics::Path &path, double spacing) {
  // A cap keeps a path of absurd extent bounded.
  constexpr int fewest = 16, most = 4096;
  Route out;
  Point at;
  for (const graphics::PathElement &e : path.elements()) {
    using Kind = graphics::PathElementKind;
    if (e.kind == Kind::moveTo) at = e.points[0];
    if (e.kind != Kind::lineTo && e.kind != Kind::curveTo) continue;
    const bool curve = e.kind == Kind::curveTo;
    const Point end = curve ? e.points[2] : e.points[0];
    // A curve moves at most three times its longest control leg per unit
    // of t: steps of t that small keep its points `spacing` apart.
    const double reach = curve ? 3 * std::max({length(minus(e.points[0], at)), length(minus(e.points[1], e.points[0])),
                                               length(minus(end, e.points[1]))})
                               : length(minus(end, at));
    const double wanted = std::ceil(reach / spacing);
    const int steps = std::isfinite(wanted) ? int(std::clamp(wanted, double(fewest), double(most))) : fewest;
    for (int k = 1; k <= steps; ++k) {
      const double t = double(k) / steps;
      out.push_back(curve ? cubicAt(at, e.points, t) : plus(at, times(t, minus(end, at))));
    }
    at = end;
  }
  return out;
}

bool crosses(graphics::Point p, graphics::Point q, const graphics::Rect &r) { return graphics::segmentMeets(p, q, r); }

graphics::Rect extent(const Route &points) {
  if (points.empty()) return {};
  graphics::Rect out = rectSpanning(points[0], points[0]);
  for (graphics::Point p : points) out = rectIncluding(out, p);
  return out;
}

bool crossesLine(const Route &line, const graphics::Rect &bounds, const graphics::Rect &r) {
  if (line.size() < 2 || !bounds.intersects(r)) return false;
  for (size_t i = 1; i < line.size(); ++i)
    if (crosses(line[i - 1], line[i], r)) return true;
  return false;
}

double gapTo(graphics::Point p, graphics::Point q, const graphics::Rect &r) {
  if (graphics::segmentMeets(p, q, r)) return 0;
  // Apart, the nearest points are an end of the segment or a corner of r.
  const auto toBox = [&](graphics::Point a) {
    return std::hypot(std::max({r.minX() - a.x, 0.0, a.x - r.maxX()}), std::max({r.minY() - a.y, 0.0, a.y - r.maxY()}));
  };
  const auto toSegment = [&](graphics::Point a) {
    const graphics::Point d = minus(q, p);
    const double l2 = d.x * d.x + d.y * d.y;
    const double t = l2 > 0 ? std::clamp(((a.x - p.x) * d.x + (a.y - p.y) * d.y) / l2, 0.0, 1.0) : 0;
    return length(minus(a, plus(p, times(t, d))));
  };
  double out = std::min(toBox(p), toBox(q));
  for (const graphics::Point c : {graphics::Point{r.minX(), r.minY()}, graphics::Point{r.maxX(), r.minY()},
                                  graphics::Point{r.minX(), r.maxY()}, graphics::Point{r.maxX(), r.maxY()}})
    out = std::min(out, toSegment(c));
  return out;
}

std::pair<double, double> lengthWithin(const Route &points, const graphics::Rect &r) {
  double inside = 0, total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double f = length(minus(points[i], points[i - 1]));
    total += f;
    if (const auto part = graphics::segmentPart(points[i - 1], points[i], r)) inside += f * (part->second - part->first);
  }
  return {inside, total};
}

double runAlong(graphics::Point a, graphics::Point b, graphics::Point p, graphics::Point q, double near) {
  // In the frame of p–q: u along it from p, v beside it.
  const graphics::Point d = minus(q, p);
  const double l = length(d);
  if (l <= 0) return 0;
  const graphics::Point e{d.x / l, d.y / l};
  const auto u = [&](graphics::Point x) { return (x.x - p.x) * e.x + (x.y - p.y) * e.y; };
  const auto v = [&](graphics::Point x) { return (x.y - p.y) * e.x - (x.x - p.x) * e.y; };
  const double ua = u(a), ub = u(b), va = v(a), vb = v(b);
  const double run = std::hypot(ub - ua, vb - va);
  if (run <= 0 || std::fabs(vb - va) > std::sin(std::numbers::pi / 12) * run) return 0;
  // The stretch of a–b (as its share t) within `near` of p–q's line and
  // beside p–q itself.
  double lo = 0, hi = 1;
  const auto within = [&](double from, double to, double x0, double x1) {
    if (std::fabs(x1 - x0) < 1e-9) {
      if (x0 < from || x0 > to) hi = lo - 1;
      return;
    }
    const double t0 = (from - x0) / (x1 - x0), t1 = (to - x0) / (x1 - x0);
    lo = std::max(lo, std::min(t0, t1));
    hi = std::min(hi, std::max(t0, t1));
  };
  within(-near, near, va, vb);
  within(0, l, ua, ub);
  return hi > lo ? (hi - lo) * run : 0;
}

namespace {

bool samePoint(Point a, Point b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }

// The piece of a B-spline that rounds a turn at `b`, taken twice between
// `a` and `c`: from (a + 5b) / 6 to (5b + c) / 6 with both controls at
// `b`, in short straight pieces.
std::vector<std::pair<Point, Point>> rounding(Point a, Point b, Point c) {
  const Point from = times(1.0 / 6, plus(a, times(5, b))), to = times(1.0 / 6, plus(times(5, b), c));
  std::vector<std::pair<Point, Point>> pieces;
  Point last = from;
  constexpr int steps = 16;
  for (int k = 1; k <= steps; ++k) {
    const double t = double(k) / steps, u = 1 - t;
    const Point at = plus(times(u * u * u, from), plus(times(1 - u * u * u - t * t * t, b), times(t * t * t, to)));
    pieces.push_back({last, at});
    last = at;
  }
  return pieces;
}

// How far `a` lies from the segment p–q.
double distanceTo(Point a, Point p, Point q) {
  const Point d = minus(q, p);
  const double l2 = d.x * d.x + d.y * d.y;
  const double t = l2 > 0 ? std::clamp(((a.x - p.x) * d.x + (a.y - p.y) * d.y) / l2, 0.0, 1.0) : 0;
  return length(minus(a, plus(p, times(t, d))));
}


// Every route's legs of some length, each with its route, indexed by box.
struct RouteLegs {
  struct Leg {
    Point p, q;
    size_t route;
  };
  std::vector<Leg> legs;
  RectIndex index;

  explicit RouteLegs(const std::vector<Route> &routes) {
    for (size_t r = 0; r < routes.size(); ++r)
      for (size_t j = 0; j + 1 < routes[r].size(); ++j)
        if (!samePoint(routes[r][j], routes[r][j + 1])) {
          index.insert(int(legs.size()), rectSpanning(routes[r][j], routes[r][j + 1]));
          legs.push_back({routes[r][j], routes[r][j + 1], r});
        }
  }
  const Leg &operator[](int id) const { return legs[size_t(id)]; }
};

}  // namespace

void squareTurnsBeside(std::vector<Route> &routes, const std::vector<bool> &curved, double near) {
  const RouteLegs legs(routes);
  const RectIndex &index = legs.index;
  for (size_t r = 0; r < routes.size() && r < curved.size(); ++r) {
    if (!curved[r]) continue;
    const Route &points = routes[r];
    Route out;
    for (size_t i = 0; i < points.size(); ++i) {
      out.push_back(points[i]);
      // A turn taken twice, between legs of their own.
      const bool turn = i >= 1 && i + 2 < points.size() && samePoint(points[i], points[i + 1]) &&
                        !samePoint(points[i - 1], points[i]) && !samePoint(points[i + 2], points[i]);
      if (!turn) continue;
      const auto pieces = rounding(points[i - 1], points[i], points[i + 2]);
      // A leg through the corner itself runs on from one of the turn's
      // own legs: squared, the turn would run along it, not past it.
      const auto beside = [&](const auto &piece) {
        const Rect probe = rectSpanning(piece.first, piece.second).insetBy(-near, -near);
        return index.first(probe, [&](int id) {
                 const auto &leg = legs[id];
                 return leg.route != r && runAlong(piece.first, piece.second, leg.p, leg.q, near) > 0 &&
                        distanceTo(points[i], leg.p, leg.q) > near;
               }) >= 0;
      };
      if (std::any_of(pieces.begin(), pieces.end(), beside)) out.push_back(points[i]);
    }
    routes[r] = std::move(out);
  }
}

namespace {

// The drawn pieces of the B-spline through `points` (as curve() draws it),
// each short straight piece with the index of the route point whose bend
// it rounds most: the nearer of the two points the cubic is drawn by.
std::vector<std::pair<std::pair<Point, Point>, size_t>> bendPieces(const Route &points) {
  std::vector<std::pair<std::pair<Point, Point>, size_t>> out;
  const size_t m = points.size();
  if (m < 3) return out;
  Point last = times(1.0 / 6, plus(times(5, points[0]), points[1]));
  out.push_back({{points[0], last}, 0});
  constexpr int steps = 16;
  for (size_t i = 2; i <= m; ++i) {
    const Point a = points[i - 2], b = points[i - 1];
    const Point end = i < m ? times(1.0 / 6, plus(plus(a, times(4, b)), points[i])) : b;
    const Point c[3] = {times(1.0 / 3, plus(times(2, a), b)), times(1.0 / 3, plus(a, times(2, b))), end};
    const Point from = last;
    for (int k = 1; k <= steps; ++k) {
      const double t = double(k) / steps;
      const Point at = cubicAt(from, c, t);
      out.push_back({{last, at}, t < 0.5 ? i - 2 : i - 1});
      last = at;
    }
  }
  return out;
}

}  // namespace

void squareBendsBeside(std::vector<Route> &routes, const std::vector<bool> &curved, double near, double endClear) {
  const RouteLegs legs(routes);
  const RectIndex &index = legs.index;
  // How far the curve through `points` runs along other routes' legs away
  // from its ends, and the bends it runs along them by.
  const auto along = [&](size_t r, const Route &points, std::vector<bool> *bends) {
    double run = 0;
    const Point first = points.front(), last = points.back();
    for (const auto &[piece, bend] : bendPieces(points)) {
      const Point mid = times(0.5, plus(piece.first, piece.second));
      if (length(minus(mid, first)) <= endClear || length(minus(mid, last)) <= endClear) continue;
      const Rect probe = rectSpanning(piece.first, piece.second).insetBy(-near, -near);
      double most = 0;
      index.first(probe, [&](int id) {
        const auto &leg = legs[id];
        if (leg.route == r) return false;
        const double d = runAlong(piece.first, piece.second, leg.p, leg.q, near);
        if (d <= 0) return false;
        most = std::max(most, d);
        return false;
      });
      run += most;
      if (bends && most > 0) (*bends)[bend] = true;
    }
    return run;
  };
  // Whether `p` lies on a leg of a route other than `r`: a corner there
  // reads as the two lines joining.
  const auto onOther = [&](size_t r, Point p) {
    const Rect probe{{p.x - near, p.y - near}, {2 * near, 2 * near}};
    return index.first(probe, [&](int id) {
             const auto &leg = legs[id];
             return leg.route != r && distanceTo(p, leg.p, leg.q) <= near;
           }) >= 0;
  };
  for (size_t r = 0; r < routes.size() && r < curved.size(); ++r) {
    const Route &points = routes[r];
    if (!curved[r] || points.size() < 3) continue;
    std::vector<bool> bends(points.size(), false);
    const double before = along(r, points, &bends);
    if (before <= 0) continue;
    for (size_t i = 0; i < points.size(); ++i) bends[i] = bends[i] && !onOther(r, points[i]);
    // A bend taken twice already (a square turn) is one bend: marked at
    // any of its points, it is taken a third time after the last.
    Route out;
    for (size_t i = 0, j = 0; i < points.size(); i = j) {
      bool marked = false;
      for (j = i; j < points.size() && samePoint(points[j], points[i]); ++j) {
        out.push_back(points[j]);
        marked = marked || bends[j];
      }
      if (marked && i > 0 && j < points.size())
        for (size_t taken = j - i; taken < 3; ++taken) out.push_back(points[i]);
    }
    if (out.size() != points.size() && along(r, out, nullptr) < before) routes[r] = std::move(out);
  }
}

}  // namespace FlowchartLayout

namespace ERLayout {

std::pair<Route, Route> split(const Route &points) {
  if (points.size() < 2) return {points, {}};
  double total = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) total += length(minus(points[i + 1], points[i]));
  const double half = total / 2;
  double before = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double f = length(minus(points[i + 1], points[i]));
    // The last segment always takes the midpoint, also when lengths are not
    // finite and no comparison holds.
    if (half <= before + f || i + 2 == points.size()) {
      const double t = f > 0 && std::isfinite(f) ? std::clamp((half - before) / f, 0.0, 1.0) : 0;
      const Point mid = plus(points[i], times(t, minus(points[i + 1], points[i])));
      Route first(points.begin(), points.begin() + long(i) + 1);
      first.push_back(mid);
      Route second{mid};
      second.insert(second.end(), points.begin() + long(i) + 1, points.end());
      return {first, second};
    }
    before += f;
  }
  return {points, {}};
}

}  // namespace ERLayout

}  // namespace lumard
