// A search over the lines beside the boxes: every crossing of two gutter
// lines is a place a route may turn, every piece of line between two
// crossings a leg it may take unless a box stands on it. Best first, with
// the distance left as the guide, so a route between near boxes looks at
// few crossings. Legs along earlier routes cost more, so routes of a
// router that remembers them keep lanes apart.
#include "engine/diagram/edges/GutterRouter.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "engine/diagram/common/WorkMeter.h"

namespace lumard {

namespace {

using graphics::Point;
using graphics::Rect;

// A leg this close to a box runs along it.
constexpr double touch = 1;
// Legs this close beside each other read as one line (lines of boxes a
// hair apart, an end leg's line beside a lane), unless told otherwise.
constexpr double beside = 3;
// Search steps for all the routes of one diagram: thousands of routes in
// a crowded grid stay within a fraction of a second.
constexpr int64_t searchBudget = 2'000'000;
// The most places and headings one search keeps (12 bytes each): a grid of
// more boxes than a reader follows keeps its plain lines.
constexpr int64_t maxStates = 2'000'000;
// Between two routes' ends on one side of a box.
constexpr double portGap = 12;
// How far out, in lane reaches, a port looks for earlier legs in line with
// it: across a gap to the box facing it.
constexpr double farAhead = 8;

// Directions: 0 right, 1 left, 2 down, 3 up.
constexpr int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
int opposite(int d) { return d ^ 1; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

int directionOf(Point v) {
  if (std::fabs(v.x) >= std::fabs(v.y)) return v.x >= 0 ? 0 : 1;
  return v.y >= 0 ? 2 : 3;
}

// Lines a rounding apart are one.
constexpr double sameLine = 1e-6;

std::vector<double> sortedUnique(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Lanes of neighbouring boxes meet in a gap up to rounding: one line.
  v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return b - a < sameLine; }), v.end());
  return v;
}

std::vector<double> withStubs(const std::vector<double> &lines, const std::vector<GutterRouter::Port> &a,
                              const std::vector<GutterRouter::Port> &b, bool x) {
  std::vector<double> out = lines;
  for (const auto *ports : {&a, &b})
    for (const GutterRouter::Port &p : *ports) out.push_back(x ? GutterRouter::stub(p).x : GutterRouter::stub(p).y);
  return sortedUnique(std::move(out));
}

// The line `value` lies on: one a rounding above the line kept for it is
// that line, not the next (an end leg reaching a line a rounding past it
// would start its search at the next line across, and its first leg
// would jump through whatever stands between).
int indexOf(const std::vector<double> &v, double value) {
  return int(std::lower_bound(v.begin(), v.end(), value - sameLine) - v.begin());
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

GutterRouter::GutterRouter(std::vector<Rect> boxes, double clearance, double bend, double along, int lanes,
                           double laneStep, size_t lined, int acrossLanes)
    : boxes_(std::move(boxes)),
      bend_(bend),
      along_(along),
      laneReach_(clearance + (std::max({lanes, acrossLanes, 1}) - 1) * laneStep),
      budget_(searchBudget),
      oneLine_(beside) {
  if (acrossLanes <= 0) acrossLanes = lanes;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const Rect &r = boxes_[i];
    // A box not finite would leave the lines unordered; no route is made
    // near it (see route()).
    if (!finite(r.origin) || !finite({r.maxX(), r.maxY()})) continue;
    index_.insert(int(i), r);
    for (int lane = 0; lane < std::max(lanes, 1) && i < lined; ++lane) {
      const double off = clearance + lane * laneStep;
      xs_.insert(xs_.end(), {r.minX() - off, r.maxX() + off});
    }
    for (int lane = 0; lane < std::max(acrossLanes, 1) && i < lined; ++lane) {
      const double off = clearance + lane * laneStep;
      ys_.insert(ys_.end(), {r.minY() - off, r.maxY() + off});
    }
  }
  indexLines();
}

void GutterRouter::addRing(const Rect &around, int lanes, double clearance, double laneStep) {
  if (!finite(around.origin) || !finite({around.maxX(), around.maxY()})) return;
  for (int lane = 0; lane < lanes; ++lane) {
    const double off = clearance + lane * laneStep;
    xs_.insert(xs_.end(), {around.minX() - off, around.maxX() + off});
    ys_.insert(ys_.end(), {around.minY() - off, around.maxY() + off});
  }
  indexLines();
}

void GutterRouter::indexLines() {
  xs_ = sortedUnique(std::move(xs_));
  ys_ = sortedUnique(std::move(ys_));
  if (!xs_.empty()) extent_ = {{xs_.front(), ys_.front()}, {xs_.back() - xs_.front(), ys_.back() - ys_.front()}};
  closedXs_.assign(xs_.size(), {});
  closedYs_.assign(ys_.size(), {});
  knownXs_.assign(xs_.size(), 0);
  knownYs_.assign(ys_.size(), 0);
}

GutterRouter::Stretches GutterRouter::closedAlong(double at, bool down) const {
  // A box closes a line within `touch` of it, as blocked() reads a leg.
  const Rect probe = down ? Rect{{at, extent_.minY()}, {0, extent_.height()}}
                          : Rect{{extent_.minX(), at}, {extent_.width(), 0}};
  Stretches out;
  index_.first(probe.insetBy(-touch, -touch), [&](int id) {
    const Rect r = boxes_[size_t(id)].insetBy(-touch, -touch);
    if (down && at > r.minX() && at < r.maxX()) out.push_back({r.minY(), r.maxY()});
    if (!down && at > r.minY() && at < r.maxY()) out.push_back({r.minX(), r.maxX()});
    return false;  // every box on the line
  });
  std::sort(out.begin(), out.end());
  Stretches merged;
  for (const auto &s : out) {
    if (!merged.empty() && s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
    else merged.push_back(s);
  }
  return merged;
}

const GutterRouter::Stretches &GutterRouter::gutter(size_t line, bool down) {
  std::vector<uint8_t> &known = down ? knownXs_ : knownYs_;
  std::vector<Stretches> &closed = down ? closedXs_ : closedYs_;
  if (!known[line]) {
    closed[line] = closedAlong((down ? xs_ : ys_)[line], down);
    known[line] = 1;
  }
  return closed[line];
}

bool GutterRouter::blocked(Point a, Point b, const std::vector<size_t> &except) const {
  const Rect leg = rectSpanning(a, b);
  const bool slanted = a.x != b.x && a.y != b.y;
  return index_.first(leg.insetBy(-touch, -touch), [&](int id) {
           if (std::find(except.begin(), except.end(), size_t(id)) != except.end()) return false;
           const Rect r = boxes_[size_t(id)].insetBy(-touch, -touch);
           if (slanted) return FlowchartLayout::crosses(a, b, r);
           return leg.maxX() > r.minX() && leg.minX() < r.maxX() && leg.maxY() > r.minY() && leg.minY() < r.maxY();
         }) >= 0;
}

std::vector<GutterRouter::Port> GutterRouter::portsOf(size_t box, Point toward, double reach) const {
  if (box >= boxes_.size()) return {};
  const Rect &r = boxes_[box];
  const double mx = std::min(16.0, r.width() / 2), my = std::min(16.0, r.height() / 2);
  const double x = std::clamp(toward.x, r.minX() + mx, r.maxX() - mx);
  const double y = std::clamp(toward.y, r.minY() + my, r.maxY() - my);
  std::vector<Port> ports;
  for (int d = 0; d < 4; ++d) {
    Point at = d == 0 ? Point{r.maxX(), y} : d == 1 ? Point{r.minX(), y} : d == 2 ? Point{x, r.maxY()} : Point{x, r.minY()};
    const bool across = d >= 2;  // a port on the top or bottom moves across
    double &along = across ? at.x : at.y;
    const double middle = across ? r.midX() : r.midY();
    const double depth = (across ? r.height() : r.width()) / 2;
    const double out = clearAhead(at, d, std::max(reach, farAhead * laneReach_));
    for (int moves = 0; moves < 8; ++moves) {
      // An end counts on this side also where it lies deeper in the box
      // than the side (a person's body under the head its frame holds).
      const bool near = std::any_of(ends_.begin(), ends_.end(), [&](Point p) {
        const double beside = across ? p.x - at.x : p.y - at.y;
        const double in = -((p.x - at.x) * dx[d] + (p.y - at.y) * dy[d]);
        return std::fabs(beside) < portGap - 0.5 && in > -(portGap - 0.5) && in < depth;
      }) || used(at, {at.x + dx[d] * out, at.y + dy[d] * out});
      if (!near || std::fabs(along - middle) < 0.5) break;
      along = along < middle ? std::min(middle, along + portGap) : std::max(middle, along - portGap);
    }
    ports.push_back({at, {double(dx[d]), double(dy[d])}, reach});
  }
  return ports;
}

double GutterRouter::clearAhead(Point at, int d, double limit) const {
  const Point to{at.x + dx[d] * limit, at.y + dy[d] * limit};
  double out = limit;
  index_.first(rectSpanning(at, to), [&](int id) {
    const Rect &r = boxes_[size_t(id)];
    // Boxes across the line ahead, not the one the port stands on.
    const bool across = d < 2 ? at.y > r.minY() && at.y < r.maxY() : at.x > r.minX() && at.x < r.maxX();
    const double ahead = d == 0 ? r.minX() - at.x : d == 1 ? at.x - r.maxX() : d == 2 ? r.minY() - at.y : at.y - r.maxY();
    if (across && ahead > 0) out = std::min(out, ahead);
    return false;
  });
  return out;
}

bool GutterRouter::nearEnd(Point p, double gap) const {
  return std::any_of(ends_.begin(), ends_.end(), [&](Point e) { return std::hypot(e.x - p.x, e.y - p.y) < gap; });
}

std::vector<GutterRouter::Port> GutterRouter::apart(std::vector<Port> ports, double gap) const {
  std::vector<Port> out;
  for (const Port &p : ports)
    if (std::none_of(ends_.begin(), ends_.end(), [&](Point e) { return std::hypot(e.x - p.at.x, e.y - p.at.y) < gap; }))
      out.push_back(p);
  return out.empty() ? ports : out;
}

namespace {

// Whether a slanted line from `p` to `q` runs along the leg from `a` to
// `b` (across or down): at a shallow angle, within `near` of it for more
// than a point of the leg's length.
bool slantsAlong(Point p, Point q, Point a, Point b, bool across) {
  constexpr double near = 2, shallow = 0.27;  // tan 15 degrees
  // Along the leg's axis (u) and beside it (v).
  const double pu = across ? p.x : p.y, qu = across ? q.x : q.y, pv = across ? p.y : p.x, qv = across ? q.y : q.x;
  const double au = across ? a.x : a.y, bu = across ? b.x : b.y, v = across ? a.y : a.x;
  if (std::fabs(qu - pu) < 1e-9) return false;
  const double slope = (qv - pv) / (qu - pu);
  if (std::fabs(slope) > shallow) return false;
  double lo = std::max(std::min(pu, qu), std::min(au, bu)), hi = std::min(std::max(pu, qu), std::max(au, bu));
  if (std::fabs(slope) > 1e-9) {
    const double at = pu + (v - pv) / slope, half = near / std::fabs(slope);
    lo = std::max(lo, at - half);
    hi = std::min(hi, at + half);
  } else if (std::fabs(pv - v) > near) {
    return false;
  }
  return hi - lo > 1;
}

}  // namespace

bool GutterRouter::used(Point a, Point b) const {
  const Rect span = rectSpanning(a, b);
  const bool across = a.y == b.y;
  return legIndex_.first(span.insetBy(-oneLine_, -oneLine_), [&](int id) {
           const auto &[p, q] = legs_[size_t(id)];
           if (p.x != q.x && p.y != q.y) return slantsAlong(p, q, a, b, across);
           if (across != (std::fabs(p.y - q.y) < 0.5)) return false;
           if (across)
             return std::fabs(p.y - a.y) < oneLine_ &&
                    std::min(std::max(p.x, q.x), span.maxX()) - std::max(std::min(p.x, q.x), span.minX()) > 0.5;
           return std::fabs(p.x - a.x) < oneLine_ &&
                  std::min(std::max(p.y, q.y), span.maxY()) - std::max(std::min(p.y, q.y), span.minY()) > 0.5;
         }) >= 0;
}

bool GutterRouter::grazes(Point a, Point b) const {
  constexpr double shared = 2, run = 4;
  const auto meets = [](Point x, Point y) { return std::hypot(x.x - y.x, x.y - y.y) <= shared; };
  return legIndex_.first(rectSpanning(a, b).insetBy(-oneLine_, -oneLine_), [&](int id) {
           const auto &[p, q] = legs_[size_t(id)];
           if (meets(a, p) || meets(a, q) || meets(b, p) || meets(b, q)) return false;
           return FlowchartLayout::runAlong(a, b, p, q, oneLine_) > run;
         }) >= 0;
}

void GutterRouter::keepOffEnds(Point from, Point to) {
  if (along_ <= 0) return;
  ends_.push_back(from);
  ends_.push_back(to);
}

void GutterRouter::remember(const Route &route) {
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    legIndex_.insert(int(legs_.size()), rectSpanning(route[i], route[i + 1]));
    legs_.push_back({route[i], route[i + 1]});
  }
  ends_.push_back(route.front());
  ends_.push_back(route.back());
}

// The fewest turns from heading `d` at `p` to arriving at `target`
// heading `in`: none straight ahead, one across, two to come back round.
int turnsLeft(int d, Point p, Point target, int in) {
  if (d == opposite(in)) return 2;
  if (d != in) return 1;
  const double along = (target.x - p.x) * dx[d] + (target.y - p.y) * dy[d];
  const double aside = (target.x - p.x) * dy[d] - (target.y - p.y) * dx[d];
  return along >= 0 && aside == 0 ? 0 : 2;
}

Route GutterRouter::route(const std::vector<Port> &from, const std::vector<Port> &to) {
  if (along_ > 0) return search(from, to);
  // The ports as a key: how many start, then each one's numbers.
  std::vector<double> key{double(from.size())};
  for (const auto *ports : {&from, &to})
    for (const Port &p : *ports) key.insert(key.end(), {p.at.x, p.at.y, p.out.x, p.out.y, p.reach});
  // NaN would break the key's order; such ports make no route anyway.
  if (!std::all_of(key.begin(), key.end(), [](double v) { return std::isfinite(v); })) return search(from, to);
  if (auto found = made_.find(key); found != made_.end()) return found->second;
  Route out = search(from, to);
  made_.emplace(std::move(key), out);
  return out;
}

Route GutterRouter::search(const std::vector<Port> &from, const std::vector<Port> &to) {
  // An end whose every end leg stops inside a box has no way out: no search.
  auto stuck = [&](const std::vector<Port> &ports) {
    return std::all_of(ports.begin(), ports.end(), [&](const Port &p) { return blocked(stub(p), stub(p)); });
  };
  auto lost = [&](const std::vector<Port> &ports) {
    return std::any_of(ports.begin(), ports.end(), [](const Port &p) { return !finite(stub(p)) || !finite(p.at); });
  };
  if (budget_ <= 0 || lost(from) || lost(to) || stuck(from) || stuck(to)) return {};
  const std::vector<double> xs = withStubs(xs_, from, to, true), ys = withStubs(ys_, from, to, false);
  const int64_t nx = int64_t(xs.size()), ny = int64_t(ys.size());
  // Setting out reads every gutter line: a step of the diagram's meter each.
  if (nx * ny * 4 > maxStates || !DiagramBudget::draw(uint64_t(nx + ny))) return {};
  auto node = [&](int64_t state) { return state / 4; };
  auto pointOf = [&](int64_t n) { return Point{xs[size_t(n / ny)], ys[size_t(n % ny)]}; };
  auto nodeOf = [&](Point p) { return int64_t(indexOf(xs, p.x)) * ny + indexOf(ys, p.y); };
  struct Target {
    int64_t node;
    Point at;
    int in;  // the heading the route arrives with
    double reach;
  };
  std::vector<Target> targets;
  for (const Port &t : to) targets.push_back({nodeOf(stub(t)), stub(t), opposite(directionOf(t.out)), t.reach});
  // What is left from a place: at least the way to the nearest target and
  // the turns still to make.
  auto guide = [&](Point p, int d) {
    double best = INFINITY;
    for (const Target &t : targets)
      best = std::min(best, std::fabs(t.at.x - p.x) + std::fabs(t.at.y - p.y) + t.reach +
                                bend_ * turnsLeft(d, p, t.at, t.in));
    return best;
  };
  tilesDown_ = ((ny - 1) >> tileBits) + 1;
  if (const size_t tiles = size_t((((nx - 1) >> tileBits) + 1) * tilesDown_); tiles_.size() < tiles) tiles_.resize(tiles);
  ++stamp_;
  // A state's or a leg's place in its tile.
  constexpr int64_t within = (int64_t(1) << tileBits) - 1;
  auto placeIn = [&](int64_t place) { return ((place / ny) & within) << tileBits | ((place % ny) & within); };
  auto tileAt = [&](int64_t place, bool make) { return tileOf(place / ny, place % ny, make); };
  auto stateOf = [&](int64_t state) -> Tile::State & {
    return tileAt(node(state), true)->states[size_t(placeIn(node(state)) * 4 + state % 4)];
  };
  auto known = [&](int64_t state) {
    const Tile *tile = tileAt(node(state), false);
    return tile && tile->states[size_t(placeIn(node(state)) * 4 + state % 4)].seen == stamp_;
  };
  auto costOf = [&](int64_t state) { return stateOf(state).cost; };
  // The closed stretches of each line of this search: the router's own
  // lines keep theirs between searches, an end leg's line has its own.
  std::vector<const Stretches *> downLines(static_cast<size_t>(nx)), acrossLines(static_cast<size_t>(ny));
  std::vector<Stretches> endLines;
  // Room for every line, so no pointer into it moves: a router line merged
  // with an end leg's line a rounding apart is looked up as an end line.
  endLines.reserve(xs.size() + ys.size());
  for (const bool down : {true, false}) {
    const std::vector<double> &lines = down ? xs : ys, &own = down ? xs_ : ys_;
    std::vector<const Stretches *> &out = down ? downLines : acrossLines;
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t j = size_t(indexOf(own, lines[i]));
      if (j < own.size() && own[j] == lines[i]) out[i] = &gutter(j, down);
      else out[i] = &endLines.emplace_back(closedAlong(lines[i], down));
    }
  }
  auto closed = [](const Stretches &line, double a, double b) {
    const double lo = std::min(a, b), hi = std::max(a, b);
    const auto s = std::partition_point(line.begin(), line.end(), [&](const auto &s) { return s.second <= lo; });
    return s != line.end() && s->first < hi;
  };
  // Whether the leg from place n one step in heading d (to place m) is
  // free (1), and along an earlier route (2): asked once per leg and
  // search, whichever way it is walked.
  auto free = [&](int64_t n, int d, int64_t m, Point p, Point q) {
    // A leg is stored with its left or upper end: right and down legs.
    const int64_t place = d == 0 || d == 2 ? n : m;
    Tile::Leg &leg = tileAt(place, true)->legs[size_t(placeIn(place) * 2 + (d < 2 ? 0 : 1))];
    if (leg.seen != stamp_) {
      leg.seen = stamp_;
      const bool shut = d < 2 ? closed(*acrossLines[size_t(n % ny)], p.x, q.x) : closed(*downLines[size_t(n / ny)], p.y, q.y);
      leg.free = shut ? 0 : along_ > 0 && used(p, q) ? 2 : 1;
    }
    return leg.free;
  };
  auto record = [&](int64_t state, float c, int64_t before) { stateOf(state) = {stamp_, c, int32_t(before)}; };
  std::priority_queue<Step, std::vector<Step>, std::greater<Step>> open;
  for (size_t i = 0; i < from.size(); ++i) {
    const Point s = stub(from[i]);
    const int d = directionOf(from[i].out);
    const int64_t state = nodeOf(s) * 4 + d;
    const float c = float(from[i].reach);
    if (known(state) && costOf(state) <= c) continue;
    record(state, c, -1 - int64_t(i));
    open.push({c + guide(s, d), c, state});
  }
  double best = INFINITY;
  int64_t bestState = -1;
  size_t bestTarget = 0;
  int64_t stepsLeft = stepsEach_;
  while (!open.empty() && budget_-- > 0 && stepsLeft-- > 0 && DiagramBudget::draw()) {
    const Step step = open.top();
    open.pop();
    if (step.estimate >= best) break;
    if (step.cost > costOf(step.state)) continue;
    const int64_t n = node(step.state);
    const int d = int(step.state % 4);
    for (size_t i = 0; i < targets.size(); ++i) {
      const Target &t = targets[i];
      if (t.node != n) continue;
      const double total = step.cost + t.reach + bend_ * turnsLeft(d, pointOf(n), t.at, t.in);
      if (total < best) {
        best = total;
        bestState = step.state;
        bestTarget = i;
      }
    }
    const int64_t ix = n / ny, iy = n % ny;
    const Point p = pointOf(n);
    for (int nd = 0; nd < 4; ++nd) {
      if (nd == opposite(d)) continue;
      const int64_t jx = ix + dx[nd], jy = iy + dy[nd];
      if (jx < 0 || jy < 0 || jx >= nx || jy >= ny) continue;
      const Point q{xs[size_t(jx)], ys[size_t(jy)]};
      const double length = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
      const float c = float(step.cost + length + (nd == d ? 0 : bend_));
      const int64_t next = (jx * ny + jy) * 4 + nd;
      if (known(next) && c >= costOf(next)) continue;
      const uint8_t way = free(n, nd, jx * ny + jy, p, q);
      if (way == 0) continue;
      if (way == 2) {
        if (refuseAlong_) continue;
        // Along an earlier route: dearer, so kept only when still cheapest.
        const float dear = c + float(along_ * length);
        if (known(next) && dear >= costOf(next)) continue;
        record(next, dear, step.state);
        open.push({dear + guide(q, nd), dear, next});
        continue;
      }
      record(next, c, step.state);
      open.push({c + guide(q, nd), c, next});
    }
  }
  if (bestState < 0) return {};
  Route chain{to[bestTarget].at};
  for (int64_t state = bestState;;) {
    chain.push_back(pointOf(node(state)));
    const int64_t before = stateOf(state).cameFrom;
    if (before < 0) {
      chain.push_back(from[size_t(-1 - before)].at);
      break;
    }
    state = before;
  }
  std::reverse(chain.begin(), chain.end());
  Route out = corners(chain);
  if (along_ > 0) remember(out);
  return out;
}

GutterRouter::Tile *GutterRouter::tileOf(int64_t x, int64_t y, bool make) {
  std::unique_ptr<Tile> &tile = tiles_[size_t((x >> tileBits) * tilesDown_ + (y >> tileBits))];
  if (!tile && make) tile = std::make_unique<Tile>();  // stamps 0: nothing seen
  return tile.get();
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
