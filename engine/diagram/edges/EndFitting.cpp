#include "engine/diagram/edges/EndFitting.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace lumard::FlowchartLayout {

using graphics::Point;
using graphics::Rect;

namespace {

// An end moved along its side to stand `inset` from the side's corners (to
// its middle on a side shorter than twice that): a marker at a corner
// meets one on the side round it.
void offCorner(Point &p, const Rect &box, double inset) {
  const auto keep = [&](double &at, double low, double high) {
    const double mid = (low + high) / 2;
    at = std::clamp(at, std::min(low + inset, mid), std::max(high - inset, mid));
  };
  if (nearestSide(box, p) >= 2) keep(p.x, box.minX(), box.maxX());
  else keep(p.y, box.minY(), box.maxY());
}

// Whether a line of `routes` other than `own` has a leg along the same
// axis within `room` of `at` (across it), overlapping `from`..`to` along it.
bool legBeside(const std::vector<Route> &routes, size_t own, bool alongX, double at, double from, double to,
               double room) {
  const auto across = [&](Point p) { return alongX ? p.x : p.y; };
  const auto along = [&](Point p) { return alongX ? p.y : p.x; };
  for (size_t k = 0; k < routes.size(); ++k) {
    if (k == own) continue;
    for (size_t i = 0; i + 1 < routes[k].size(); ++i) {
      const Point p = routes[k][i], q = routes[k][i + 1];
      if (std::abs(across(p) - across(q)) > 0.5 || std::abs(across(p) - at) > room) continue;
      if (std::max(along(p), along(q)) > from && std::min(along(p), along(q)) < to) return true;
    }
  }
  return false;
}

// After the first point of route `k` moved along its box's side from
// `was` (spreadEnds()), a route that left `was` at a slant onto a short
// drop (no longer than `reach`) square off that side, the layout's port
// a few points off its drop, has the drop stand straight out of the end
// instead: left where it was, the drop stood where an end spread beside
// it now leaves, and the two lines ran down one another. The drop keeps to its side of where the
// route turns off it (no leg folds back) and moves only onto clear ground:
// into no box of `boxes` and beside no other line, nor does the track it
// turns onto grow along another.
void alignDrop(std::vector<Route> &routes, size_t k, Point was, const Rect &box, const std::vector<Rect> &boxes,
               double room, double reach) {
  Route &points = routes[k];
  if (points.size() < 4 || nearestSide(box, points.front()) != nearestSide(box, was)) return;
  const bool alongX = nearestSide(box, was) >= 2;
  const auto across = [&](Point p) { return alongX ? p.x : p.y; };
  const auto along = [&](Point p) { return alongX ? p.y : p.x; };
  const double end = across(points.front()), old = across(was), drop = across(points[1]);
  if (std::abs(end - old) <= 0.5 || std::abs(drop - end) <= 0.5 || std::abs(drop - old) >= std::abs(drop - end)) return;
  size_t last = 1;
  while (last + 2 < points.size() && std::abs(across(points[last + 1]) - drop) <= 0.5) ++last;
  double from = along(points[1]), to = from;
  for (size_t i = 1; i <= last; ++i) from = std::min(from, along(points[i])), to = std::max(to, along(points[i]));
  // Only a stub moves: a long leg moved shifts the line's whole course off
  // where its label and its neighbours were laid out.
  if (to - from <= 0.5 || to - from > reach) return;
  // The drop ends where the route turns square off it, onto a track
  // across; a leg that runs on at a slant is a through line, not a drop.
  const double beyond = across(points[last + 1]);
  if (std::abs(along(points[last + 1]) - along(points[last])) > 0.5) return;
  if ((beyond - drop) * (beyond - end) < 0 || legBeside(routes, k, alongX, end, from, to, room)) return;
  // The track the drop turns onto grows by as much where the drop moves
  // away from it: that stretch must be clear of other tracks too.
  const double grown = std::abs(beyond - end) - std::abs(beyond - drop);
  if (grown > 0 && legBeside(routes, k, !alongX, along(points[last]), std::min(drop, end), std::max(drop, end), room))
    return;
  const Point a = alongX ? Point{end, from} : Point{from, end}, b = alongX ? Point{end, to} : Point{to, end};
  if (std::any_of(boxes.begin(), boxes.end(), [&](const Rect &r) { return crosses(a, b, r.insetBy(1, 1)); })) return;
  for (size_t i = 1; i <= last; ++i) (alongX ? points[i].x : points[i].y) = end;
}

// An end whose line heads for a point beyond its side, within the side's
// span `inset` from its corners, moved along the side to stand right over
// that point, where the line would else leave aslant and, past its stem
// (`stem`), close on the point at under 45 degrees: across a gap whose
// other lines run along it on tracks, such a slant runs along them.
void overNext(Point &end, Point next, const Rect &box, double stem, double inset) {
  const int side = nearestSide(box, end);
  const bool alongX = side >= 2;
  const double out = side == 0 ? box.minX() - next.x
                     : side == 1 ? next.x - box.maxX()
                     : side == 2 ? box.minY() - next.y
                                 : next.y - box.maxY();
  const double at = alongX ? next.x : next.y, low = (alongX ? box.minX() : box.minY()) + inset,
               high = (alongX ? box.maxX() : box.maxY()) - inset;
  double &own = alongX ? end.x : end.y;
  if (out <= 0 || at < low || at > high || std::abs(at - own) <= std::max(out - stem, 0.0)) return;
  own = at;
}

// Per box the ends of lines on it: where each stands, where its line goes
// (its far end), the route's next point, whether the end has a marker (and
// so may turn round a corner: it leaves its new side square), the stem
// it leaves its side along, and the box at its line's other end.
struct Ends {
  std::vector<Point *> at;
  std::vector<Point> aims, next;
  std::vector<bool> marked, pinned;  // pinned: a placed loop's end, which stays
  std::vector<double> stems;
  std::vector<int> far;
};

// How far beyond side `side` (nearestSide()'s numbering) of box `v` the
// nearest of the `obstacles` (indexes into `frames`) that faces some of
// that side stands, the box `far` (the line's other end) excepted;
// INFINITY for none.
double roomBeyond(const std::vector<Rect> &frames, const std::vector<int> &obstacles, int v, int side, int far) {
  const Rect &box = frames[size_t(v)];
  double room = INFINITY;
  for (int o : obstacles) {
    if (o == v || o == far) continue;
    const Rect &r = frames[size_t(o)];
    const bool facing = side >= 2 ? r.minX() < box.maxX() && r.maxX() > box.minX()
                                  : r.minY() < box.maxY() && r.maxY() > box.minY();
    const double gap = side == 0   ? box.minX() - r.maxX()
                       : side == 1 ? r.minX() - box.maxX()
                       : side == 2 ? box.minY() - r.maxY()
                                   : r.minY() - box.maxY();
    if (facing && gap >= 0) room = std::min(room, gap);
  }
  return room;
}

// The marked ends on a side of box `v` that another box faces closer than
// the end's stem and a marker's breadth (`least`) moved round a corner,
// onto the side their line comes from beyond, where that side has such
// room. In a gap that narrow a stem runs into the box across it, and into
// the stems of lines ending on that box's facing side: their markers meet
// and their lines run down one another. A turned end stands outermost on
// its new side, where offCorner() puts a marker nearest the corner, and
// among ends on that spot its line goes out farthest: it comes from
// beyond the corner.
void turnShutEnds(Ends &ends, int v, const std::vector<Rect> &frames, const std::vector<int> &obstacles,
                  double least) {
  const Rect &box = frames[size_t(v)];
  for (size_t i = 0; i < ends.at.size(); ++i) {
    if (!ends.marked[i]) continue;
    const int side = nearestSide(box, *ends.at[i]);
    const double need = ends.stems[i] + least;
    if (roomBeyond(frames, obstacles, v, side, ends.far[i]) >= need) continue;
    const bool across = side >= 2;  // top or bottom: the end lies along x
    const double aim = across ? ends.next[i].x : ends.next[i].y;
    const double before = (across ? box.minX() : box.minY()) - aim, after = aim - (across ? box.maxX() : box.maxY());
    const int onto = before > after ? (across ? 0 : 2) : (across ? 1 : 3);
    if (std::max(before, after) <= 0 || roomBeyond(frames, obstacles, v, onto, ends.far[i]) < need) continue;
    const double in = std::min(least / 2, (across ? box.height() : box.width()) / 2);
    const bool nearStart = onto == 0 || onto == 2;
    if (across) *ends.at[i] = {nearStart ? box.minX() : box.maxX(), side == 2 ? box.minY() + in : box.maxY() - in};
    else *ends.at[i] = {side == 0 ? box.minX() + in : box.maxX() - in, nearStart ? box.minY() : box.maxY()};
    ends.aims[i] = ends.next[i];
  }
}

// A squared end: its line, whether it is the route's last point, and
// where along its side it stands and its line heads on to.
struct SideEnd {
  size_t line;
  bool last;
  double at, to;
};

// Stems that nest: an end whose line heads along its side past others
// there reaches out at least as far as their stems. Turning at a shorter
// stem, it crossed theirs and, bending alike, ran along their lines
// (markers of unlike lengths have unlike stems).
void nestStems(std::vector<SideEnd> ends, std::vector<std::pair<double, double>> &stems) {
  const auto length = [&](const SideEnd &e) -> double & { return e.last ? stems[e.line].second : stems[e.line].first; };
  for (const double way : {1.0, -1.0}) {
    // The farthest that way first, so that a stem takes in those it
    // passes as they already stand.
    std::sort(ends.begin(), ends.end(), [&](const SideEnd &a, const SideEnd &b) { return a.at * way > b.at * way; });
    for (size_t i = 0; i < ends.size(); ++i) {
      double &own = length(ends[i]);
      if (own <= 0 || (ends[i].to - ends[i].at) * way <= 0) continue;
      for (size_t j = 0; j < i; ++j)
        if ((ends[j].at - ends[i].at) * way > 0 && (ends[i].to - ends[j].at) * way >= 0) own = std::max(own, length(ends[j]));
    }
  }
}

// Per line the stems its squared ends leave their boxes along, nested on
// each side.
std::vector<std::pair<double, double>> stemsOf(const std::vector<LineEnds> &lines, const std::vector<Route> &out,
                                               const std::vector<Rect> &frames) {
  std::vector<std::pair<double, double>> stems(lines.size());
  std::map<std::pair<int, int>, std::vector<SideEnd>> sides;  // per box and side
  for (size_t k = 0; k < lines.size(); ++k) {
    const LineEnds &line = lines[k];
    if (out[k].size() < 2 || !line.squared || line.from == line.to) continue;
    stems[k] = {stem(line.markers.first), stem(line.markers.second)};
    for (const bool last : {false, true}) {
      const int v = last ? line.to : line.from;
      const Point end = last ? out[k].back() : out[k].front();
      const Point next = last ? out[k][out[k].size() - 2] : out[k][1];
      const int side = nearestSide(frames[size_t(v)], end);
      const bool alongX = side >= 2;
      sides[{v, side}].push_back({k, last, alongX ? end.x : end.y, alongX ? next.x : next.y});
    }
  }
  for (auto &[side, ends] : sides) nestStems(std::move(ends), stems);
  return stems;
}

// fitEnds() with the ends of the lines in `kept` never turning round a
// corner; `fellBack` gets the lines whose route as given was kept.
std::vector<Route> fitOnce(const std::vector<LineEnds> &lines, const std::vector<Rect> &frames,
                           const std::vector<int> &obstacles, double least, double apart,
                           const std::map<int, std::vector<double>> &rules, const std::vector<bool> &kept,
                           std::vector<bool> &fellBack) {
  std::vector<Route> out(lines.size());
  for (size_t k = 0; k < lines.size(); ++k)
    if (lines[k].route.size() >= 2) out[k] = lines[k].route;
  std::map<int, Ends> endsAt;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (out[k].empty()) continue;
    const LineEnds &line = lines[k];
    const Route &given = line.route;
    const bool pinned = line.placed && line.from == line.to;
    // A loop's ends do not turn: turned, its markers would slant in.
    const bool turns = line.squared && line.from != line.to && !kept[k];
    Ends &from = endsAt[line.from], &to = endsAt[line.to];
    from.at.push_back(&out[k].front());
    from.aims.push_back(given.back());
    from.next.push_back(given[1]);
    from.marked.push_back(turns && line.markers.first > 0);
    from.pinned.push_back(pinned);
    to.at.push_back(&out[k].back());
    to.aims.push_back(given.front());
    to.next.push_back(given[given.size() - 2]);
    to.marked.push_back(turns && line.markers.second > 0);
    to.pinned.push_back(pinned);
    from.stems.push_back(stem(line.markers.first));
    from.far.push_back(line.to);
    to.stems.push_back(stem(line.markers.second));
    to.far.push_back(line.from);
  }
  for (auto &[v, ends] : endsAt) {
    for (size_t i = 0; i < ends.at.size(); ++i)
      if (ends.marked[i]) overNext(*ends.at[i], ends.next[i], frames[size_t(v)], ends.stems[i], least / 2);
    turnShutEnds(ends, v, frames, obstacles, least);
    turnCrowdedEnds(ends.at, frames[size_t(v)], least, ends.next, ends.marked);
    for (size_t i = 0; i < ends.at.size(); ++i)
      if (ends.marked[i]) offCorner(*ends.at[i], frames[size_t(v)], least / 2);
    // Placed loops' ends count where ends turn round corners for room, and
    // stay while the others spread beside them.
    std::vector<Point *> movable;
    std::vector<Point> aims, pinned;
    for (size_t i = 0; i < ends.at.size(); ++i) {
      if (ends.pinned[i]) pinned.push_back(*ends.at[i]);
      else movable.push_back(ends.at[i]), aims.push_back(ends.aims[i]);
    }
    spreadEnds(movable, frames[size_t(v)], apart, aims, pinned);
    if (const auto drawn = rules.find(v); drawn != rules.end()) offRules(ends.at, frames[size_t(v)], drawn->second, apart);
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    if (out[k].empty()) continue;
    Route &points = out[k];
    carryEndLeg(points, lines[k].route.front(), frames[size_t(lines[k].from)]);
    std::reverse(points.begin(), points.end());
    carryEndLeg(points, lines[k].route.back(), frames[size_t(lines[k].to)]);
    std::reverse(points.begin(), points.end());
  }
  std::vector<Rect> boxes;
  for (int v : obstacles) boxes.push_back(frames[size_t(v)]);
  // A layout that leaves a long marker's end square for its stem drops
  // that far before it turns: still a stub.
  const auto reach = [&](double marker) { return std::max(2 * apart, stem(marker) + apart); };
  for (size_t k = 0; k < lines.size(); ++k) {
    if (out[k].empty() || lines[k].from == lines[k].to) continue;
    alignDrop(out, k, lines[k].route.front(), frames[size_t(lines[k].from)], boxes, apart / 2,
              reach(lines[k].markers.first));
    std::reverse(out[k].begin(), out[k].end());
    alignDrop(out, k, lines[k].route.back(), frames[size_t(lines[k].to)], boxes, apart / 2,
              reach(lines[k].markers.second));
    std::reverse(out[k].begin(), out[k].end());
  }
  const std::vector<std::pair<double, double>> stems = stemsOf(lines, out, frames);
  for (size_t k = 0; k < lines.size(); ++k) {
    const LineEnds &line = lines[k];
    if (out[k].empty() || !line.squared || line.from == line.to) continue;
    std::vector<Rect> others;
    for (int v : obstacles)
      if (v != line.from && v != line.to) others.push_back(frames[size_t(v)]);
    out[k] = squaredEnds(out[k], line.route, frames[size_t(line.from)], frames[size_t(line.to)], stems[k], others);
    fellBack[k] = out[k] == line.route && out[k].size() >= 2;
  }
  return out;
}

}  // namespace

std::vector<Route> fitEnds(const std::vector<LineEnds> &lines, const std::vector<Rect> &frames,
                           const std::vector<int> &obstacles, double least, double apart,
                           const std::map<int, std::vector<double>> &rules) {
  std::vector<bool> kept(lines.size(), false), fellBack(lines.size(), false);
  std::vector<Route> out = fitOnce(lines, frames, obstacles, least, apart, rules, kept, fellBack);
  // A line that ran into a box once fitted keeps its route as given, its
  // end where the layout put it, perhaps on another's spread there: fitted
  // again with such lines' ends kept on their sides, the others spread
  // round them.
  if (std::any_of(fellBack.begin(), fellBack.end(), [](bool b) { return b; })) {
    std::vector<bool> again(lines.size(), false);
    out = fitOnce(lines, frames, obstacles, least, apart, rules, fellBack, again);
  }
  // Drawn as B-splines, a turn just past a neighbouring track would close
  // on it so slowly that the two read as one: such turns are squared.
  constexpr double near = 3;  // a stroke's width and a little air either side
  squareTurnsBeside(out, std::vector<bool>(out.size(), true), near);
  return out;
}

}  // namespace lumard::FlowchartLayout
