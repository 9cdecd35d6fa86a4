#include "engine/diagram/flowchart/SwimlaneLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/edges/ElbowTracks.h"
#include "engine/diagram/edges/GutterRouter.h"
#include "engine/diagram/layered/SelfEdges.h"

namespace lumard::SwimlaneLayout {

using graphics::Point;
using graphics::Rect;

namespace {

// A node's loops stand on its sides across the flow, where no link
// between ranks ends: the right and then the left side of a node in a
// flow running down, the bottom and then the top in one running across.
// The first reaches as far out as a flowchart's, its ends 20 apart, so
// its line shows past the heads at both ends and it is no marker's size.
// Loops on one side nest, each round the one before and its label: its
// ends 12 farther apart (and clear of that label along the side), its
// apex 6 past the label, so that neither its line nor its head lies on
// the other's or on a text (as far as the side reaches); little farther
// out, so it keeps within the lane. It leaves and enters square to the
// side, so each head lies level within its own 12 of the side: a head
// coming in aslant stands taller and meets the next loop's. Its label
// stands beyond it, off its heads.
// How much farther along its side each loop's ends stand than the ends of
// the loop inside it: a head's width and a gap.
constexpr double kLoopStep = 12;

struct LoopPlace {
  bool after = true;  // right of (below) its node, else left of (above)
  double out = 0;     // how far out from the side its apex runs
  double along = 0;   // how far from the side's middle its ends lie
  double reach = 0;   // how far out it and its label's paper reach
  int outer = 0;      // loops on the same side beyond it
};

double labelBeyond(graphics::Size label, bool horizontal) {
  return label.width > 0 ? (horizontal ? label.height : label.width) / 2 + 6 : 0;
}

// Per edge, where it stands if it is a loop (in source order per node).
std::vector<LoopPlace> loopPlaces(const std::vector<std::pair<int, int>> &ends,
                                  const std::vector<graphics::Size> &labels, bool horizontal) {
  std::vector<LoopPlace> places(ends.size());
  // Per node and side: the last loop's place and its label's half length
  // along the side.
  std::map<std::pair<int, bool>, std::pair<LoopPlace, double>> last;
  std::map<int, int> count;
  std::vector<int> nth(ends.size(), 0);  // each loop's place among its node's
  for (size_t e = 0; e < ends.size(); ++e) {
    const auto [from, to] = ends[e];
    if (from != to) continue;
    nth[e] = count[from]++;
    const graphics::Size label = e < labels.size() ? labels[e] : graphics::Size{};
    LoopPlace place{nth[e] % 2 == 0, LayeredLayout::loopReach, 10, 0, 0};
    if (auto inner = last.find({from, place.after}); inner != last.end()) {
      const auto &[before, halfAlong] = inner->second;
      place.out = std::max(before.out + 6, before.reach + 6);
      place.along = std::max(before.along + kLoopStep, halfAlong + 6);
    }
    // The label's paper stands 4 wider than its text.
    place.reach = place.out + (label.width > 0 ? 2 * labelBeyond(label, horizontal) - 6 + 4 : 0);
    const double halfAlong = label.width > 0 ? (horizontal ? label.width : label.height) / 2 + 2 : 0;
    last[{from, place.after}] = {place, halfAlong};
    places[e] = place;
  }
  // Each loop learns how many stand beyond it on its side (the node's later
  // loops alternate sides), so that on a short side the inner ones draw
  // their ends in and leave the outer ones' heads a step apart from theirs.
  for (size_t e = 0; e < ends.size(); ++e)
    if (ends[e].first == ends[e].second) places[e].outer = (count[ends[e].first] - nth[e] - 1) / 2;
  return places;
}

LayeredLayout::Route loop(const Rect &f, const LoopPlace &place, bool horizontal, graphics::Size label) {
  const bool after = place.after;
  const double length = horizontal ? f.width() : f.height();
  const double end = std::min(place.along, std::max(6.0, length / 2 - 2 - kLoopStep * place.outer));
  const double out = place.out * (after ? 1 : -1);
  // `along` the side from its middle, `away` out from it.
  const auto at = [&](double along, double away) {
    if (horizontal) return Point{f.midX() + along, (after ? f.maxY() : f.minY()) + away};
    return Point{(after ? f.maxX() : f.minX()) + away, f.midY() + along};
  };
  const double beyond = labelBeyond(label, horizontal);
  // Three points across the apex hold a smoothed curve on it, so the label
  // beyond stands as near the drawn apex as meant.
  return {{at(-end, 0), at(-end, out), at(-end / 3, out), at(end / 3, out), at(end, out), at(end, 0)},
          at(0, out + (after ? beyond : -beyond))};
}

// Elbows are worked out with the flow running down: a horizontal diagram is
// mirrored on its diagonal first and back after.
Rect flipped(const Rect &r) { return {{r.minY(), r.minX()}, {r.size.height, r.size.width}}; }
Point flipped(Point p) { return {p.y, p.x}; }

bool crosses(const Rect &r, double x0, double x1, double y0, double y1) {
  return r.minX() < std::max(x0, x1) && std::min(x0, x1) < r.maxX() && r.minY() < std::max(y0, y1) &&
         std::min(y0, y1) < r.maxY();
}

// The height of the leg across the flow from a (at x = ax) to b (at bx): in
// a gap between the rows of the nodes it passes that neither it nor the legs
// down into it cross, the gap nearest the middle; the middle when none is
// free. `nodes` are the other nodes, frames that hold a or b left out.
double legHeight(const std::vector<Rect> &nodes, const Rect &fa, const Rect &fb, double ax, double bx) {
  const double middle = (fa.midY() + fb.midY()) / 2;
  const bool down = fb.midY() >= fa.midY();
  const double lo = down ? fa.maxY() : fb.maxY(), hi = down ? fb.minY() : fa.minY();
  if (hi <= lo) return middle;
  std::vector<std::pair<double, double>> rows;
  for (const Rect &r : nodes)
    if (crosses(r, ax, bx, lo, hi) || crosses(r, ax, ax, lo, hi) || crosses(r, bx, bx, lo, hi))
      rows.push_back({r.minY(), r.maxY()});
  std::sort(rows.begin(), rows.end());
  auto clear = [&](double m) {
    for (const Rect &r : nodes)
      if (crosses(r, ax, bx, m, m) || crosses(r, ax, ax, down ? lo : hi, m) || crosses(r, bx, bx, m, down ? hi : lo))
        return false;
    return true;
  };
  std::optional<double> best;
  double from = lo;
  auto consider = [&](double to) {
    if (to <= from) return;
    const double m = std::clamp(middle, from + (to - from) / 4, to - (to - from) / 4);
    if (clear(m) && (!best || std::fabs(m - middle) < std::fabs(*best - middle))) best = m;
  };
  for (const auto &[top, bottom] : rows) {
    consider(top);
    from = std::max(from, bottom);
  }
  consider(hi);
  return best.value_or(middle);
}

// Where a label goes on the leg across lanes: the middle of its longest
// stretch within one band, so that it crosses no band's edge.
double labelAcross(const std::vector<double> &edges, double x0, double x1) {
  if (x1 < x0) std::swap(x0, x1);
  double start = x0, bestStart = x0, bestEnd = x0;
  for (double e : edges) {
    if (e <= x0 || e >= x1) continue;
    if (e - start > bestEnd - bestStart) bestStart = start, bestEnd = e;
    start = e;
  }
  if (x1 - start > bestEnd - bestStart) bestStart = start, bestEnd = x1;
  return (bestStart + bestEnd) / 2;
}

// How far an elbow's leg across keeps from its ends' outlines.
constexpr double endRoom = 12;

// The height of an elbow's leg across, flow running down, its legs along
// the flow at ax and bx. Of two opposite edges between one pair each is
// moved to its own side, across the staircase, by `shift`, so neither
// shares or crosses the other's line, nor takes its label.
double acrossAt(const std::vector<Rect> &nodes, const Rect &fa, const Rect &fb, double ax, double bx, double shift) {
  std::vector<Rect> others;
  const Point a{ax, fa.midY()}, b{bx, fb.midY()};
  for (const Rect &r : nodes)
    if (r != fa && r != fb && !(r.contains(a) || r.contains(b))) others.push_back(r);
  const double turn = (b.x < a.x) == (b.y > a.y) ? 1 : -1;
  double m = legHeight(others, fa, fb, a.x, b.x) + turn * shift;
  // The shift keeps the leg off its ends' outlines: on one, the end leg
  // would have no length and its arrowhead would lie inside the node.
  const double lo = std::min(fa.maxY(), fb.maxY()), hi = std::max(fa.minY(), fb.minY());
  if (hi - lo > 2 * endRoom) m = std::clamp(m, lo + endRoom, hi - endRoom);
  return m;
}

// The elbow as a route: from the node's middle through the port on its
// side, so the drawing, which starts the line where the way from the
// middle to the next point meets the outline, starts it at the port; from
// a flank, straight out of it at the leg across's height.
LayeredLayout::Route elbow(const ElbowTracks::Elbow &e, const Rect &fa, const Rect &fb,
                           const std::vector<double> &bandEdges) {
  const double m = e.across;
  const auto out = [&](const Rect &f, double x, int flank) -> Route {
    if (flank) return {{f.midX(), f.midY()}, {flank < 0 ? f.minX() : f.maxX(), m}};
    const double side = m >= f.maxY() ? f.maxY() : m <= f.minY() ? f.minY() : m;
    return {{x, f.midY()}, {x, side}, {x, m}};
  };
  Route points = out(fa, e.fromX, e.fromFlank), into = out(fb, e.toX, e.toFlank);
  points.insert(points.end(), into.rbegin(), into.rend());
  Route route{points.front()};
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i] != route.back()) route.push_back(points[i]);
  const double x0 = e.fromFlank ? points[1].x : e.fromX, x1 = e.toFlank ? points[points.size() - 2].x : e.toX;
  return {route, Point{labelAcross(bandEdges, x0, x1), m}};
}

// Which side of the pair's staircase each edge takes, so that none shares
// another's line or label: edges between one pair going one way spread
// across it in their order; going both ways, each way keeps to its own
// side (the way from the earlier node to the left), spread within it.
std::vector<double> sides(const std::vector<std::pair<int, int>> &ends) {
  std::map<std::pair<int, int>, std::vector<size_t>> byPair;
  for (size_t e = 0; e < ends.size(); ++e)
    if (ends[e].first != ends[e].second) byPair[std::minmax(ends[e].first, ends[e].second)].push_back(e);
  std::vector<double> out(ends.size(), 0);
  const auto spread = [&](const std::vector<size_t> &edges, double from, double to) {
    for (size_t i = 0; i < edges.size(); ++i)
      out[edges[i]] = edges.size() < 2 ? from : from + (to - from) * double(i) / double(edges.size() - 1);
  };
  for (const auto &[pair, edges] : byPair) {
    std::vector<size_t> forward, backward;
    for (size_t e : edges) (ends[e].first < ends[e].second ? forward : backward).push_back(e);
    if (forward.empty() || backward.empty()) {
      if (edges.size() > 1) spread(edges, -1, 1);
      continue;
    }
    spread(forward, -1, -0.4);
    spread(backward, 1, 0.4);
  }
  return out;
}

// Where a label stands just beside its line, clear of every line, its own
// too, and farther from the others than from it: it reads as its line's
// alone, where a twin's lines run a few points away.
std::optional<Rect> besideOwnLine(const Route &points, graphics::Size size,
                                  const std::function<bool(const Rect &)> &fits, const LabelRoom &lines, int owner) {
  constexpr double besideGap = 3, othersAway = 8;
  for (const Rect &r : LabelRoom::besideRoute(points, size, besideGap))
    if (fits(r) && lines.free(r) && lines.free(r.insetBy(-othersAway, -othersAway), owner)) return r;
  return std::nullopt;
}

// Whether a label at `r` reads as its route's: no line of another owner
// passes within `lead` of as near it as the route does. A reader measures
// to the text, which stands in its paper by unequal margins (wider along
// a line than across), and to the line as drawn, its corners rounded off
// the route: nearer on paper by less than that is no nearer to the eye.
bool nearestOwn(const Route &points, const Rect &r, const LabelRoom &lines, int owner) {
  constexpr double lead = 4;
  double own = std::numeric_limits<double>::infinity();
  for (size_t k = 1; k < points.size(); ++k) own = std::min(own, FlowchartLayout::gapTo(points[k - 1], points[k], r));
  return std::isfinite(own) && lines.free(r.insetBy(-own - lead, -own - lead), owner);
}

// A loop's label slid along its node's side from where it stands beyond
// the apex, nearest first, a few points a step, as far as it still spans
// the loop's ends: centred, a wide label may meet a line passing the node
// that a few points aside it clears, still reading as the loop's. None
// for a loop with another beyond it: that one stands round this label.
std::vector<Rect> loopLabelSlides(const LayeredLayout::Route &route, graphics::Size size, bool horizontal,
                                  const LoopPlace &place) {
  constexpr double step = 4;
  if (!route.label || route.points.size() < 2 || place.outer > 0) return {};
  const Point a = route.points.front(), b = route.points.back();
  const double span = horizontal ? std::fabs(b.x - a.x) : std::fabs(b.y - a.y);
  const double most = ((horizontal ? size.width : size.height) - span) / 2;
  std::vector<Rect> out;
  const Rect centred{{route.label->x - size.width / 2, route.label->y - size.height / 2}, size};
  for (double by = step; by <= most; by += step)
    for (const double s : {-by, by}) out.push_back(horizontal ? centred.offsetBy(s, 0) : centred.offsetBy(0, s));
  return out;
}

// The label box of a route at the first place on it (or just beside it),
// middle first, that meets no node, no label placed before and no line of
// another `owner` (`lines`), whose paper would hide a stretch of that line
// and seem to name it, and no head however long (`heads`), within the
// lanes' `area`, and that reads as its line's (see nearestOwn); where none
// on it is, just beside its line (see besideOwnLine); where none is, the
// first such place on it that a line of another passes nearer (a reader
// may misread it, but no line hides under it); where none is, the first
// place along it or beside it
// that meets no node, no label and no head's tip (`room`); where none is,
// where the elbow put it. A label with `twins` (labelled lines between the
// same nodes, a few points away) tries beside its line first: on them it
// would stand over its twins' lines too and leave their labels no room.
// Whether it stands on or beside its own line, reading as its line's, a
// twin's over no line but its own (`alone`).
bool placeLabel(LayeredLayout::Route &route, graphics::Size size, LabelRoom &room, const LabelRoom &heads,
                const LabelRoom &lines, int owner, const Rect &area, bool twins,
                const std::function<bool(const Rect &)> &alone, const std::vector<Rect> &slides = {}) {
  if (!route.label || !(size.width > 0)) return true;
  // Beside where the elbow put it last: a loop's label right of the loop,
  // a short edge's beside its neighbours'. Then the `slides` of the first.
  std::vector<Rect> places = LabelRoom::alongRoute(route.points, *route.label, size);
  places.insert(places.begin() + 1, slides.begin(), slides.end());
  // On it, or as near as a loop's label stands to its apex.
  const auto onRoute = [&](const Rect &r) {
    const Rect near = r.insetBy(-8, -8);
    for (size_t k = 1; k < route.points.size(); ++k)
      if (FlowchartLayout::crosses(route.points[k - 1], route.points[k], near)) return true;
    return false;
  };
  const std::function<bool(const Rect &)> fits = [&](const Rect &r) {
    return room.free(r) && heads.free(r) && area.unionWith(r) == area;
  };
  const auto onLine = [&](bool ownNearest) -> std::optional<Rect> {
    for (const Rect &r : places)
      if (fits(r) && lines.free(r, owner) && (onRoute(r) || route.points.size() < 2) &&
          (!ownNearest || nearestOwn(route.points, r, lines, owner)))
        return r;
    return std::nullopt;
  };
  std::optional<Rect> chosen = twins ? besideOwnLine(route.points, size, fits, lines, owner) : onLine(true);
  if (!chosen) chosen = twins ? onLine(true) : besideOwnLine(route.points, size, fits, lines, owner);
  const bool reads = chosen && (!twins || alone(*chosen));
  if (!chosen) chosen = onLine(false);
  if (!chosen) chosen = room.first(places).value_or(places.front());
  room.take(*chosen);
  route.label = Point{chosen->midX(), chosen->midY()};
  return reads;
}

// Where a head at the end of a drawn line may stand: 6 about its tip, and
// back along the line as far as the longest head (an open triangle, or
// the arrow of a thick line) reaches, half as wide.
Rect headRoom(const Route &drawn) {
  const Point tip = drawn.back();
  double x0 = tip.x - 6, y0 = tip.y - 6, x1 = tip.x + 6, y1 = tip.y + 6;
  const Point before = drawn.size() < 2 ? tip : drawn[drawn.size() - 2];
  const double length = std::hypot(tip.x - before.x, tip.y - before.y);
  if (length > 1e-9) {
    constexpr double reach = 12, half = 7;
    const Point d{(tip.x - before.x) / length, (tip.y - before.y) / length}, n{-d.y, d.x};
    for (const double side : {-half, half}) {
      const Point p{tip.x - reach * d.x + side * n.x, tip.y - reach * d.y + side * n.y};
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// How far beside a node a way round runs, and what a turn costs in way:
// a third of the least gap between rows, so two ways pass side by side.
constexpr double beside = 8, bendCost = 30;

// The nodes no edge may run through but its own ends, indexed for the
// many short pieces of a drawn curve.
struct Nodes {
  explicit Nodes(std::vector<Rect> frames) : rects(std::move(frames)) {
    for (size_t i = 0; i < rects.size(); ++i) index.insert(int(i), rects[i]);
  }
  std::vector<Rect> rects;
  RectIndex index;
};

// Whether a route, drawn as the default smooth curve through its points,
// enters a node other than its ends. The curve is followed in pieces a few
// points long: a long edge cuts its corners by a sixth of its legs, and
// could pass a node between two points taken farther apart.
bool curveThrough(const Route &points, const Nodes &nodes, const Rect &fa, const Rect &fb) {
  constexpr double piece = 4;
  Route drawn{points.front()};
  for (const Point &p : FlowchartLayout::samples(FlowchartLayout::curve(points, "basis"), piece)) drawn.push_back(p);
  for (size_t i = 1; i < drawn.size(); ++i) {
    const Point p = drawn[i - 1], q = drawn[i];
    const Rect span = rectSpanning(p, q);
    if (nodes.index.first(span, [&](int id) {
          const Rect &r = nodes.rects[size_t(id)];
          return r != fa && r != fb && FlowchartLayout::crosses(p, q, r.insetBy(1, 1));
        }) >= 0)
      return true;
  }
  return false;
}

// Whether the route as it is drawn enters a node other than its ends. The
// drawing starts and ends the curve on the nodes' outlines, not at their
// centres, and pulls an end with a marker back by up to 12 points; that
// moves the curve's cut corners by a few points, enough to meet a node the
// route as placed passes by.
// `ra` and `rb` are how far the ends reach in `nodes` (their loops' room
// too), passed by as the ends.
bool throughOther(const Route &points, const Nodes &nodes, const Rect &fa, const Rect &fb, const Rect &ra,
                  const Rect &rb) {
  if (points.size() < 2) return false;
  for (const double back : {0.0, 6.0, 12.0}) {
    Route drawn = points;
    const size_t n = drawn.size();
    drawn.front() = FlowchartLayout::cut({points[1], points[0]}, fa).back();
    drawn.back() = FlowchartLayout::cut({points[n - 2], points[n - 1]}, fb).back();
    if (back > 0) {
      FlowchartLayout::shorten(drawn.front(), drawn[1], back);
      FlowchartLayout::shorten(drawn.back(), drawn[n - 2], back);
    }
    if (curveThrough(drawn, nodes, ra, rb)) return true;
  }
  return false;
}

// The route with a point `near` either side of each corner, so the smooth
// curve through it rounds the corner closely instead of cutting across
// by a sixth of the legs, where a node may stand. With `endLegs` false the
// end legs keep no such point: a short one stays straight out of its node
// so the arrowhead faces along it. A point where the route runs straight
// on (an elbow's port) is no corner: it keeps no such point, which on a
// leg inside the node would turn the line back out of it.
Route pinned(const Route &points, double near, bool endLegs = true) {
  if (points.size() < 3) return points;
  Route out{points.front()};
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Point a = points[i - 1], b = points[i], c = points[i + 1];
    const double la = std::hypot(b.x - a.x, b.y - a.y), lc = std::hypot(c.x - b.x, c.y - b.y);
    const bool on = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) > 0;
    if (on && std::fabs((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x)) <= 1e-6 * la * lc) {
      out.push_back(b);
      continue;
    }
    if (la > 0 && (endLegs || i > 1)) {
      const double t = std::min(near, la / 3) / la;
      out.push_back({b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t});
    }
    out.push_back(b);
    if (lc > 0 && (endLegs || i + 2 < points.size())) {
      const double t = std::min(near, lc / 3) / lc;
      out.push_back({b.x + (c.x - b.x) * t, b.y + (c.y - b.y) * t});
    }
  }
  out.push_back(points.back());
  return out;
}

// The flanks (node, -1 left or 1 right, flow running down) that hold a
// node's loops: the side after its node is the right one.
using Flanks = std::set<std::pair<int, int>>;
Flanks loopFlanks(const std::vector<std::pair<int, int>> &ends, const std::vector<LoopPlace> &places) {
  Flanks out;
  for (size_t e = 0; e < ends.size(); ++e)
    if (ends[e].first == ends[e].second) out.insert({ends[e].first, places[e].after ? 1 : -1});
  return out;
}

// Ends on a side stand as far apart as the drawing spreads heads.
constexpr double portsApart = 14;

// The side middles of node `n`, shifted along by `shift` as the elbow's
// ends are, as ports of a way round; a flank its loops hold is none.
std::vector<GutterRouter::Port> portsOf(const Rect &f, int n, double shift, const Flanks &loops) {
  const double x = f.midX() + shift, y = f.midY();
  std::vector<GutterRouter::Port> out{{{x, f.maxY()}, {0, 1}, beside}, {{x, f.minY()}, {0, -1}, beside}};
  if (!loops.count({n, 1})) out.push_back({{f.maxX(), y}, {1, 0}, beside});
  if (!loops.count({n, -1})) out.push_back({{f.minX(), y}, {-1, 0}, beside});
  return out;
}

// A way round the nodes in the gaps between them, where one exists, from
// node `a` to node `b`. As an elbow does, it starts and ends at the node
// centres in line with its ports and passes through the ports: the
// drawing starts a line where the way from the middle to the next point
// meets the outline, and aimed past a port off the middle at a point far
// off, that way leaves the leg and runs aslant, maybe through a
// neighbour, or out of another side.
bool goRound(LayeredLayout::Route &route, GutterRouter &router, const Rect &fa, const Rect &fb,
             std::pair<int, int> ends, double shift, const Flanks &loops) {
  // Not where another line ends already: the two heads would meet.
  Route way = router.route(router.apart(portsOf(fa, ends.first, shift, loops), portsApart),
                           router.apart(portsOf(fb, ends.second, shift, loops), portsApart));
  if (way.size() < 2) return false;
  const auto centreBehind = [](Point at, Point next, const Rect &f) {
    return at.x == next.x ? Point{at.x, f.midY()} : Point{f.midX(), at.y};
  };
  way.insert(way.begin(), centreBehind(way[0], way[1], fa));
  way.push_back(centreBehind(way.back(), way[way.size() - 2], fb));
  route.label = longestLegMiddle(way).at;
  route.points = std::move(way);
  return true;
}

// An elbow rounds its corners closely (but at its ends, inside its nodes):
// the smooth curve through its points alone would cut them by a sixth of
// its legs, off its port and its track and onto its neighbours'.
constexpr double cornerNear = 12;

// The elbow pinned at its corners; whether it still meets a node between
// its ends, or its loops' room, and must go round.
bool pinMeets(LayeredLayout::Route &route, const Nodes &nodes, const Rect &fa, const Rect &fb, const Rect &ra,
              const Rect &rb) {
  route.points = pinned(route.points, cornerNear, false);
  return throughOther(route.points, nodes, fa, fb, ra, rb);
}

// The gap along the flow between the nodes of labelled twins (lines
// between one pair), where their labels stand beside their lines: `need`
// is as long as the longest label and a head's room either end, `x0` to
// `x1` the stretch across it their lines and labels take.
struct TwinGap {
  std::pair<int, int> pair;
  double lo, hi, need, x0, x1;
};

// Per pair of labelled twins whose gap is long enough to hold their labels
// beside a leg across at one end of it. `twinLabels` are the labels of
// twins, the flow running down (none for other edges); `edgeOf` the edge
// of each elbow.
std::vector<TwinGap> twinGaps(const std::vector<ElbowTracks::Elbow> &elbows, const std::vector<size_t> &edgeOf,
                              const std::vector<Rect> &frames, const std::vector<graphics::Size> &twinLabels) {
  constexpr double toLine = 8;  // a label's gap to a line passing it
  std::map<std::pair<int, int>, std::vector<size_t>> twins;
  for (size_t k = 0; k < elbows.size(); ++k)
    if (edgeOf[k] < twinLabels.size() && twinLabels[edgeOf[k]].height > 0)
      twins[std::minmax(elbows[k].from, elbows[k].to)].push_back(k);
  std::vector<TwinGap> out;
  for (const auto &[pair, members] : twins) {
    const Rect &fa = frames[size_t(pair.first)], &fb = frames[size_t(pair.second)];
    TwinGap gap{pair, std::min(fa.maxY(), fb.maxY()), std::max(fa.minY(), fb.minY()), 0, INFINITY, -INFINITY};
    double breadth = 0;
    for (size_t k : members) {
      const graphics::Size label = twinLabels[edgeOf[k]];
      gap.need = std::max(gap.need, label.height + 2 * endRoom);
      breadth = std::max(breadth, label.width + toLine);
      gap.x0 = std::min({gap.x0, elbows[k].fromX, elbows[k].toX});
      gap.x1 = std::max({gap.x1, elbows[k].fromX, elbows[k].toX});
    }
    gap.x0 -= breadth;
    gap.x1 += breadth;
    if (gap.hi - gap.lo >= gap.need + 2 * endRoom) out.push_back(gap);
  }
  return out;
}

// Whether elbow `k`'s leg across may stand at height `m`: within its own
// ends' gap, its end legs a head's room long, off the tracks of the other
// legs across over its stretch, and meeting no node but its ends.
bool legFits(const std::vector<ElbowTracks::Elbow> &elbows, size_t k, double m, const std::vector<Rect> &frames,
             const std::vector<Rect> &nodes, double apart) {
  const ElbowTracks::Elbow &e = elbows[k];
  const Rect &from = frames[size_t(e.from)], &to = frames[size_t(e.to)];
  if (m < std::min(from.maxY(), to.maxY()) + endRoom || m > std::max(from.minY(), to.minY()) - endRoom) return false;
  const double x0 = std::min(e.fromX, e.toX), x1 = std::max(e.fromX, e.toX);
  for (size_t j = 0; j < elbows.size(); ++j) {
    const ElbowTracks::Elbow &o = elbows[j];
    if (j != k && std::abs(o.across - m) < apart && std::max(o.fromX, o.toX) > x0 && std::min(o.fromX, o.toX) < x1)
      return false;
  }
  const double fromSide = from.midY() < m ? from.maxY() : from.minY(), toSide = to.midY() < m ? to.maxY() : to.minY();
  for (const Rect &r : nodes)
    if (r != from && r != to &&
        (crosses(r.insetBy(-beside, -beside), x0, x1, m, m) || crosses(r, e.fromX, e.fromX, fromSide, m) ||
         crosses(r, e.toX, e.toX, m, toSide)))
      return false;
  return true;
}

// Labelled twins stand their labels beside their lines in the gap between
// their nodes. A leg across that crosses their stretch of that gap in its
// middle leaves neither side of it room for the longest label: it keeps to
// the end of the gap nearer it, on the first track there that it fits,
// where the rest of the gap holds that label.
void clearTwinLabels(std::vector<ElbowTracks::Elbow> &elbows, const std::vector<size_t> &edgeOf,
                     const std::vector<Rect> &frames, const std::vector<Rect> &nodes,
                     const std::vector<graphics::Size> &twinLabels, double apart) {
  for (const TwinGap &gap : twinGaps(elbows, edgeOf, frames, twinLabels))
    for (size_t k = 0; k < elbows.size(); ++k) {
      ElbowTracks::Elbow &e = elbows[k];
      // Not a line of the pair: its labels stand beside those too.
      if (std::pair<int, int>(std::minmax(e.from, e.to)) == gap.pair || e.fromFlank || e.toFlank) continue;
      if (e.across <= gap.lo || e.across >= gap.hi || std::max(e.fromX, e.toX) <= gap.x0 ||
          std::min(e.fromX, e.toX) >= gap.x1 || std::max(e.across - gap.lo, gap.hi - e.across) >= gap.need)
        continue;
      const bool upFirst = e.across - gap.lo <= gap.hi - e.across;
      std::vector<double> heights;
      for (const bool up : {upFirst, !upFirst})
        for (double m = up ? gap.lo + endRoom : gap.hi - endRoom; up ? gap.hi - m >= gap.need : m - gap.lo >= gap.need;
             m += up ? apart : -apart)
          heights.push_back(m);
      const auto fits = [&](double m) { return legFits(elbows, k, m, frames, nodes, apart); };
      if (const auto at = std::find_if(heights.begin(), heights.end(), fits); at != heights.end()) e.across = *at;
    }
}

// The elbows of every edge between two nodes, flow running down: each end
// on a port of its own along its node's side, each leg across on a track
// of its own in the gap it shares, so that links sharing a corridor run
// apart and each can be followed from end to end; none leaves by a flank
// its node's loops hold.
std::vector<ElbowTracks::Elbow> tracks(const std::vector<Rect> &frames, const std::vector<int> &members,
                                       const std::vector<std::pair<int, int>> &ends, const std::vector<double> &side,
                                       const std::vector<double> &borders, const Flanks &loops,
                                       const std::vector<double> &labelRoom,
                                       const std::vector<graphics::Size> &twinLabels) {
  // Tracks farther than a line's width and its curve's wander, nearer than
  // the gap between rows.
  constexpr double tracksApart = 10;
  std::vector<Rect> nodes;
  for (int n : members) nodes.push_back(frames[size_t(n)]);
  std::vector<ElbowTracks::Elbow> elbows;
  std::vector<double> shifts;
  std::vector<size_t> edgeOf;
  for (size_t e = 0; e < ends.size(); ++e) {
    const auto [from, to] = ends[e];
    if (from == to) continue;
    edgeOf.push_back(e);
    const Rect &fa = frames[size_t(from)], &fb = frames[size_t(to)];
    const double shift = side[e] * std::min(fa.size.width, fb.size.width) / 6;
    const double ax = fa.midX() + shift, bx = fb.midX() + shift;
    elbows.push_back({from, to, ax, bx, acrossAt(nodes, fa, fb, ax, bx, shift)});
    elbows.back().labelRoom = labelRoom[e];
    shifts.push_back(shift);
  }
  ElbowTracks::spreadPorts(elbows, frames, members, portsApart, beside, borders, loops);
  // The gap each leg across takes, chosen again for its legs' new places;
  // one out of a flank keeps its height there.
  for (size_t k = 0; k < elbows.size(); ++k) {
    ElbowTracks::Elbow &e = elbows[k];
    if (e.fromFlank || e.toFlank) continue;
    e.across = acrossAt(nodes, frames[size_t(e.from)], frames[size_t(e.to)], e.fromX, e.toX, shifts[k]);
  }
  ElbowTracks::separateLegs(elbows, frames, members, tracksApart, endRoom, beside);
  clearTwinLabels(elbows, edgeOf, frames, nodes, twinLabels, tracksApart);
  return elbows;
}

// Pairs of nodes, the lesser first.
using Pairs = std::set<std::pair<int, int>>;

// The room across the flow each labelled twin's label needs beside its
// line (its breadth, a gap to its own line and one to the next owner's):
// on its line it would hide its twins' lines and leave their labels none.
std::vector<double> twinLabelRoom(const std::vector<std::pair<int, int>> &ends,
                                  const std::vector<graphics::Size> &labels, bool horizontal, const Pairs &spread) {
  constexpr double toOwn = 3, toOthers = 8;
  std::vector<double> out(ends.size(), 0);
  for (size_t e = 0; e < ends.size(); ++e)
    if (e < labels.size() && labels[e].width > 0 && spread.count(std::minmax(ends[e].first, ends[e].second)))
      out[e] = (horizontal ? labels[e].height : labels[e].width) + toOwn + toOthers;
  return out;
}

// The labels of labelled twins, flow running down; none for other edges.
std::vector<graphics::Size> twinLabels(const std::vector<std::pair<int, int>> &ends,
                                       const std::vector<graphics::Size> &labels, bool horizontal) {
  std::map<std::pair<int, int>, int> labelled;
  const auto has = [&](size_t e) { return e < labels.size() && labels[e].width > 0 && ends[e].first != ends[e].second; };
  for (size_t e = 0; e < ends.size(); ++e)
    if (has(e)) ++labelled[std::minmax(ends[e].first, ends[e].second)];
  std::vector<graphics::Size> out(ends.size());
  for (size_t e = 0; e < ends.size(); ++e)
    if (has(e) && labelled[std::minmax(ends[e].first, ends[e].second)] > 1)
      out[e] = horizontal ? graphics::Size{labels[e].height, labels[e].width} : labels[e];
  return out;
}

// The lanes' frames, flow running down, and the elbows between them.
struct Turned {
  std::vector<Rect> frames;
  std::vector<double> bandEdges, side;
  std::vector<LoopPlace> loopAt;
  Flanks loops;
  std::vector<ElbowTracks::Elbow> elbows;
};

Turned turnedElbows(const Output &out, const std::vector<int> &members, const std::vector<std::pair<int, int>> &ends,
                    bool horizontal, const std::vector<graphics::Size> &labels, const Pairs &spread) {
  auto turn = [&](const Rect &r) { return horizontal ? flipped(r) : r; };
  Turned t;
  std::vector<double> borders;
  for (const Band &band : out.bands) {
    t.bandEdges.push_back(turn(band.rect).maxX());
    borders.insert(borders.end(), {turn(band.rect).minX(), turn(band.rect).maxX()});
  }
  t.side = sides(ends);
  for (const Rect &f : out.frames) t.frames.push_back(turn(f));
  t.loopAt = loopPlaces(ends, labels, horizontal);
  t.loops = loopFlanks(ends, t.loopAt);
  t.elbows = tracks(t.frames, members, ends, t.side, borders, t.loops, twinLabelRoom(ends, labels, horizontal, spread),
                    twinLabels(ends, labels, horizontal));
  return t;
}

// How long each node's side across the flow must stand to hold its ends a
// head's breadth and a gap apart: ends closer than that put their heads
// over one another. Zero where the side holds them as it is.
std::vector<double> sidesNeeded(const Turned &t) {
  constexpr double perEnd = 12;
  std::map<std::pair<int, bool>, double> count;  // (node, bottom): its length
  for (const ElbowTracks::Elbow &e : t.elbows)
    for (const bool atFrom : {true, false}) {
      if (atFrom ? e.fromFlank : e.toFlank) continue;
      const int n = atFrom ? e.from : e.to;
      const Rect &f = t.frames[size_t(n)];
      // A labelled twin's end keeps its label's room on either hand.
      const double length = perEnd + 2 * e.labelRoom;
      if (e.across >= f.maxY()) count[{n, true}] += length;
      else if (e.across <= f.minY()) count[{n, false}] += length;
    }
  std::vector<double> need(t.frames.size(), 0);
  for (const auto &[at, length] : count) {
    if (length > t.frames[size_t(at.first)].width()) need[size_t(at.first)] = std::max(need[size_t(at.first)], length);
  }
  return need;
}

std::vector<std::pair<double, double>> loopReach(size_t count, const std::vector<std::pair<int, int>> &ends,
                                                 const std::vector<graphics::Size> &labels, bool horizontal);

// Where labels found no place on or beside their lines: the pairs of
// nodes of labelled twins, and for each other line's label, where along
// the flow it meant to stand and how much room along the flow its gap
// needs to hold it.
struct Astray {
  Pairs twins;
  std::vector<std::pair<double, double>> cramped;
};

// Routes the edges and places their labels; returns where labels found no
// place on or beside their lines.
Astray routeEdges(Output &out, const std::vector<int> &members, const std::vector<std::pair<int, int>> &ends,
                 bool horizontal, const std::vector<graphics::Size> &labels, const Turned &t) {
  const std::vector<double> &bandEdges = t.bandEdges, &side = t.side;
  LabelRoom room(2), heads(2);
  for (int n : members) room.take(out.frames[n]);
  for (const Band &band : out.bands)
    if (band.title.size.width > 0) room.take(band.title);
  // Lines keep off the room a node's loops and their labels take beside
  // it, as off the node: through it, a line would cross a loop or pass
  // under its label, which then finds no place.
  const std::vector<std::pair<double, double>> loopRoom = loopReach(t.frames.size(), ends, labels, horizontal);
  std::vector<Rect> reach = t.frames;
  for (int n : members) {
    const auto [before, after] = loopRoom[size_t(n)];
    const Rect &f = t.frames[size_t(n)];
    reach[size_t(n)] = Rect{{f.minX() - before, f.minY()}, {f.width() + before + after, f.height()}};
  }
  std::vector<Rect> reached;
  for (int n : members) reached.push_back(reach[size_t(n)]);
  // Ways round shun the elbows and the ways before them, as links round
  // blocks and services do: a leg along one costs ten times its length
  // more, and two lanes run beside each node, so twin links going round
  // one node take lanes apart rather than one line.
  GutterRouter router(reached, beside, bendCost, 10, 2, beside);
  // The elbows it keeps stand as near one another as read apart, and a
  // way round as near one would read as one line with it.
  router.readAsOneWithin(ElbowTracks::oneLine);
  const Nodes indexed(reached);
  const std::vector<Rect> &turned = t.frames;
  const std::vector<LoopPlace> &loopAt = t.loopAt;
  const Flanks &loops = t.loops;
  const std::vector<ElbowTracks::Elbow> &elbows = t.elbows;
  // Every elbow first, then the ways round for those that meet a node.
  out.edges.resize(ends.size());
  std::vector<size_t> round;
  for (size_t e = 0, k = 0; e < ends.size(); ++e) {
    const auto [from, to] = ends[e];
    if (from == to) {
      out.edges[e] = loop(out.frames[from], loopAt[e], horizontal, e < labels.size() ? labels[e] : graphics::Size{});
      continue;
    }
    const Rect &fa = turned[size_t(from)], &fb = turned[size_t(to)];
    out.edges[e] = elbow(elbows[k++], fa, fb, bandEdges);
    if (pinMeets(out.edges[e], indexed, fa, fb, reach[size_t(from)], reach[size_t(to)])) round.push_back(e);
    else {
      // From port to port, where its ends are drawn: its ends inside its
      // nodes would keep a way round off a thin node's other sides.
      const Route &points = out.edges[e].points;
      router.keep(points.size() >= 4 ? Route(points.begin() + 1, points.end() - 1) : points);
    }
  }
  for (size_t e : round) {
    const Rect &fa = turned[size_t(ends[e].first)], &fb = turned[size_t(ends[e].second)];
    const double shift = side[e] * std::min(fa.size.width, fb.size.width) / 6;
    if (goRound(out.edges[e], router, fa, fb, ends[e], shift, loops))
      out.edges[e].points = pinned(out.edges[e].points, cornerNear, false);
  }
  if (horizontal)
    for (size_t e = 0; e < ends.size(); ++e) {
      if (ends[e].first == ends[e].second) continue;
      for (Point &p : out.edges[e].points) p = flipped(p);
      out.edges[e].label = flipped(*out.edges[e].label);
    }
  // Labels keep off where every edge meets its ends, where its arrowheads
  // stand (a two-way edge has one at its start too), the edges placed
  // later too.
  for (size_t e = 0; e < ends.size(); ++e) {
    const Route &points = out.edges[e].points;
    if (points.size() < 2) continue;
    // A loop's ends lie on its node's side, its heads reaching out from it.
    if (ends[e].first == ends[e].second) {
      for (const Point tip : {points.front(), points.back()}) room.take({{tip.x - 10, tip.y - 10}, {20, 20}});
      continue;
    }
    Route back = points;
    std::reverse(back.begin(), back.end());
    for (const Route &drawn : {FlowchartLayout::cut(points, out.frames[ends[e].second]),
                               FlowchartLayout::cut(back, out.frames[ends[e].first])}) {
      room.take({{drawn.back().x - 6, drawn.back().y - 6}, {12, 12}});
      heads.take(headRoom(drawn));
    }
  }
  // Each edge's lines, owned by the first edge between its pair of nodes:
  // a label may lie over its twins' lines, as a reader cannot tell twins
  // apart by their labels' places either.
  std::map<std::pair<int, int>, int> firstOfPair;
  LabelRoom lines(2), eachLine(0);  // each line owned by its own edge
  std::vector<int> owner(ends.size());
  for (size_t e = 0; e < ends.size(); ++e) {
    owner[e] = firstOfPair.try_emplace(std::minmax(ends[e].first, ends[e].second), int(e)).first->second;
    const Route &points = out.edges[e].points;
    for (size_t k = 1; k < points.size(); ++k) {
      lines.takeLine(points[k - 1], points[k], owner[e]);
      eachLine.takeLine(points[k - 1], points[k], int(e));
    }
  }
  Rect area;
  for (const Band &band : out.bands) area = area.size.width > 0 ? area.unionWith(band.rect) : band.rect;
  const auto sizeOf = [&](size_t e) { return e < labels.size() ? labels[e] : graphics::Size{}; };
  std::map<std::pair<int, int>, int> labelled;
  for (size_t e = 0; e < ends.size(); ++e)
    if (sizeOf(e).width > 0 && ends[e].first != ends[e].second) ++labelled[std::minmax(ends[e].first, ends[e].second)];
  Astray astray;
  for (size_t e = 0; e < ends.size(); ++e) {
    const auto pair = std::minmax(ends[e].first, ends[e].second);
    const bool isLoop = ends[e].first == ends[e].second;
    const bool twins = !isLoop && labelled[pair] > 1;
    const auto alone = [&](const Rect &r) { return eachLine.free(r, int(e)); };
    const std::vector<Rect> slides =
        isLoop ? loopLabelSlides(out.edges[e], sizeOf(e), horizontal, loopAt[e]) : std::vector<Rect>{};
    const std::optional<Point> meant = out.edges[e].label;
    if (placeLabel(out.edges[e], sizeOf(e), room, heads, lines, owner[e], area, twins, alone, slides)) continue;
    // The legs across keep to their gap's middle: beside its line on one
    // side of them, the label stands in half the gap, its own and the
    // others' gaps before it and a head's reach after it.
    constexpr double toOwn = 3, toOthers = 8, headReach = 14;
    const double length = horizontal ? sizeOf(e).width : sizeOf(e).height;
    if (twins) astray.twins.insert(pair);
    else if (!isLoop && meant)
      astray.cramped.push_back({horizontal ? meant->x : meant->y, 2 * (length + toOwn + toOthers + headReach)});
  }
  return astray;
}

// A member's extent across the flow (lo to hi) and along it (from to to).
struct Span {
  double lo = 0, hi = 0, from = 0, to = 0;
};

// Where a band's members may stand across the flow (their lefts). The
// whole graph's layout spread a lane's nodes over its whole width, each
// rank's elsewhere: `loose`, the stretches no member covers close up to at
// most `widest`. `tight` packs them too: members level with one another
// along the flow keep their order and their gap (at most `widest`), others
// may share a stretch across; each first moves toward the band's start as
// far as that allows, then back toward its loose place as far as the
// packed width allows, so that nodes stay near their lines.
struct Places {
  std::vector<double> tight, loose;
};

Places places(const std::vector<Span> &spans, double widest) {
  const size_t n = spans.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spans[a].lo < spans[b].lo; });
  Places out{std::vector<double>(n, 0), std::vector<double>(n, 0)};
  std::vector<double> &at = out.tight, &target = out.loose;
  double removed = 0, reach = -std::numeric_limits<double>::infinity();
  for (size_t i : order) {
    if (spans[i].lo - reach > widest && std::isfinite(reach)) removed += spans[i].lo - reach - widest;
    reach = std::max(reach, spans[i].hi);
    target[i] = spans[i].lo - removed;
  }
  const auto level = [&](size_t a, size_t b) { return spans[a].from < spans[b].to && spans[b].from < spans[a].to; };
  const auto width = [&](size_t a) { return spans[a].hi - spans[a].lo; };
  // The room kept after `a` before `b`, which stands after it across;
  // where they meet (a side grown to hold its ends reaching the next) as
  // much as lines between them need.
  constexpr double met = 20;
  const auto apart = [&](size_t a, size_t b) {
    const double gap = spans[b].lo - spans[a].hi;
    return gap > 0 ? std::min(gap, widest) : met;
  };
  // The whole graph's layout set nodes apart, but not the loops and labels
  // a band sets beside them: loose places too keep members level with one
  // another from meeting, so no label beyond a loop lies on a neighbour.
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < k; ++j)
      if (level(order[j], order[k]))
        target[order[k]] = std::max(target[order[k]], target[order[j]] + width(order[j]) + apart(order[j], order[k]));
  const double start = n ? spans[order.front()].lo : 0;
  double end = start;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = order[k];
    at[i] = start;
    for (size_t j = 0; j < k; ++j)
      if (level(order[j], i)) at[i] = std::max(at[i], at[order[j]] + width(order[j]) + apart(order[j], i));
    end = std::max(end, at[i] + width(i));
  }
  for (size_t k = n; k-- > 0;) {
    const size_t i = order[k];
    double most = end - width(i);
    for (size_t j = k + 1; j < n; ++j)
      if (level(i, order[j])) most = std::min(most, at[order[j]] - apart(i, order[j]) - width(i));
    at[i] = std::clamp(target[i], at[i], std::max(at[i], most));
  }
  return out;
}

// The lefts `spread` of the way from tight to loose: both keep members
// level with one another apart, and so does every mix of them.
std::vector<double> mixed(const Places &p, double spread) {
  std::vector<double> at(p.tight.size());
  for (size_t i = 0; i < at.size(); ++i) at[i] = p.tight[i] + spread * (p.loose[i] - p.tight[i]);
  return at;
}

double widthOf(const std::vector<Span> &spans, const std::vector<double> &lefts) {
  if (spans.empty()) return 0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t i = 0; i < spans.size(); ++i) {
    lo = std::min(lo, lefts[i]);
    hi = std::max(hi, lefts[i] + spans[i].hi - spans[i].lo);
  }
  return hi - lo;
}

// How the bands set their members: loose where that reads, else as far
// toward tight as it takes. Packing costs the lines room between the
// nodes, so bands keep as much of it as a legible width allows.
struct Packing {
  double widest = 40;
  double spread = 1;  // 1 loose, 0 tight

  std::vector<double> shifts(const std::vector<Span> &spans) const {
    std::vector<double> at = mixed(places(spans, widest), spread);
    for (size_t i = 0; i < at.size(); ++i) at[i] -= spans[i].lo;
    return at;
  }
  double width(const std::vector<Span> &spans) const { return widthOf(spans, mixed(places(spans, widest), spread)); }
};

// A band's thickness across the flow as drawn: its members' and room
// about them, or its title's.
double bandThickness(double inner, double title) { return std::max(inner <= 30 ? 62 : inner + 32, title + 16); }

// How far each node's loops and their labels (see loopPlaces()) reach out
// across the flow before it and after it: room its band keeps beside it.
std::vector<std::pair<double, double>> loopReach(size_t count, const std::vector<std::pair<int, int>> &ends,
                                                 const std::vector<graphics::Size> &labels, bool horizontal) {
  std::vector<std::pair<double, double>> out(count, {0, 0});
  const std::vector<LoopPlace> places = loopPlaces(ends, labels, horizontal);
  for (size_t e = 0; e < ends.size(); ++e) {
    const int from = ends[e].first;
    if (from != ends[e].second || from < 0 || size_t(from) >= count) continue;
    double &side = places[e].after ? out[size_t(from)].second : out[size_t(from)].first;
    side = std::max(side, places[e].reach);
  }
  return out;
}

// Where the parts of a downward graph that no edge joins stand: each on a
// shelf (`of`, by frame) moved `flowShift` along the flow. The whole
// graph's layout sets them side by side across the flow, and the lanes
// then hold every part's nodes in one row, wider than a page shows their
// text legibly; shelves take the parts in their order across, each as many
// as keep the lanes within that width, one shelf after another down.
struct Shelves {
  std::vector<int> of;
  std::vector<double> flowShift;
};

// The parts no edge joins, by frame: the smallest member of each.
std::vector<int> parts(size_t count, const std::vector<std::pair<int, int>> &ends) {
  std::vector<int> root(count);
  for (size_t i = 0; i < count; ++i) root[i] = int(i);
  const auto find = [&](int v) {
    while (root[size_t(v)] != v) v = root[size_t(v)] = root[size_t(root[size_t(v)])];
    return v;
  };
  for (const auto &[a, b] : ends)
    if (a >= 0 && b >= 0 && size_t(a) < count && size_t(b) < count) {
      const int ra = find(a), rb = find(b);
      root[size_t(std::max(ra, rb))] = std::min(ra, rb);
    }
  for (size_t i = 0; i < count; ++i) root[i] = find(int(i));
  return root;
}

Shelves shelve(const std::vector<Rect> &frames, const std::vector<int> &members,
               const std::vector<std::pair<int, int>> &ends, const std::vector<std::optional<int>> &laneOf,
               const std::vector<std::optional<int>> &bandLanes, const std::vector<double> &titleWidths,
               const Packing &packing) {
  Shelves out{std::vector<int>(frames.size(), 0), std::vector<double>(frames.size(), 0)};
  const std::vector<int> root = parts(frames.size(), ends);
  // Each part's members by band, its place across and its reach along.
  struct Part {
    std::map<size_t, std::vector<Span>> spans;
    double across = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity(), bottom = -std::numeric_limits<double>::infinity();
    std::vector<int> nodes;
  };
  std::map<int, Part> byRoot;
  for (int n : members) {
    const size_t band = size_t(std::find(bandLanes.begin(), bandLanes.end(), laneOf[size_t(n)]) - bandLanes.begin());
    Part &p = byRoot[root[size_t(n)]];
    const Rect &f = frames[size_t(n)];
    p.spans[band].push_back({f.minX(), f.maxX(), f.minY(), f.maxY()});
    p.across = std::min(p.across, frames[size_t(n)].minX());
    p.top = std::min(p.top, frames[size_t(n)].minY());
    p.bottom = std::max(p.bottom, frames[size_t(n)].maxY());
    p.nodes.push_back(n);
  }
  if (byRoot.size() < 2) return out;
  std::vector<Part *> order;
  for (auto &[_, p] : byRoot) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const Part *a, const Part *b) { return a->across < b->across; });
  const size_t bands = bandLanes.size();
  std::vector<double> shelf(bands, 0), before(bands, 0);
  const auto width = [&](const std::vector<double> &row) {
    double total = 0;
    for (size_t b = 0; b < bands; ++b) total += bandThickness(std::max(before[b], row[b]), titleWidths[b]);
    return total;
  };
  // Parts side by side as the layout set them fit: they stay so.
  std::vector<std::vector<Span>> all(bands);
  for (const Part *p : order)
    for (const auto &[band, spans] : p->spans) all[band].insert(all[band].end(), spans.begin(), spans.end());
  std::vector<double> whole(bands, 0);
  for (size_t b = 0; b < bands; ++b) whole[b] = packing.width(all[b]);
  if (width(whole) <= DiagramBudget::legibleWidth) return out;
  int current = 0;
  bool empty = true;
  std::vector<std::pair<double, double>> reach{{INFINITY, -INFINITY}};  // per shelf, along the flow
  for (Part *p : order) {
    std::vector<double> next = shelf;
    for (const auto &[band, spans] : p->spans) next[band] += (next[band] > 0 ? packing.widest : 0) + packing.width(spans);
    if (!empty && width(next) > DiagramBudget::legibleWidth) {
      for (size_t b = 0; b < bands; ++b) before[b] = std::max(before[b], shelf[b]);
      std::fill(shelf.begin(), shelf.end(), 0);
      next = shelf;
      for (const auto &[band, spans] : p->spans) next[band] = packing.width(spans);
      reach.push_back({INFINITY, -INFINITY});
      ++current;
    }
    shelf = std::move(next);
    empty = false;
    reach.back() = {std::min(reach.back().first, p->top), std::max(reach.back().second, p->bottom)};
    for (int n : p->nodes) out.of[size_t(n)] = current;
  }
  // One shelf below the one before, a rank's gap apart.
  constexpr double shelfGap = 50;
  std::vector<double> shift(reach.size(), 0);
  double cursor = reach.front().first;
  for (size_t k = 0; k < reach.size(); ++k) {
    shift[k] = cursor - reach[k].first;
    cursor += reach[k].second - reach[k].first + shelfGap;
  }
  for (int n : members) out.flowShift[size_t(n)] = shift[size_t(out.of[size_t(n)])];
  return out;
}

// How far a flow down the page packs its bands: no farther than brings
// them within `legible`, the width a page shows their text legibly. A
// flow across is as wide as it is long, whatever its bands' thickness: it
// stays loose.
Packing packingFor(const std::vector<Rect> &reached, const std::vector<int> &members,
                   const std::vector<std::optional<int>> &laneOf, const std::vector<std::optional<int>> &bandLanes,
                   const std::vector<double> &titleWidths, bool horizontal, double legible) {
  // No more empty room across a band than the layered layout leaves
  // between neighbours.
  Packing packing{40, 1};
  if (horizontal) return packing;
  std::vector<std::vector<Span>> spans(bandLanes.size());
  for (size_t b = 0; b < bandLanes.size(); ++b)
    for (int n : members)
      if (laneOf[size_t(n)] == bandLanes[b]) {
        const Rect &r = reached[size_t(n)];
        spans[b].push_back({r.minX(), r.maxX(), r.minY(), r.maxY()});
      }
  std::vector<Places> at;
  for (const std::vector<Span> &band : spans) at.push_back(places(band, packing.widest));
  const auto total = [&](double spread) {
    double sum = 0;
    for (size_t b = 0; b < spans.size(); ++b) sum += bandThickness(widthOf(spans[b], mixed(at[b], spread)), titleWidths[b]);
    return sum;
  };
  if (total(1) <= legible) return packing;
  double lo = 0, hi = 1;
  for (int step = 0; step < 12; ++step) {
    const double mid = (lo + hi) / 2;
    (total(mid) <= legible ? lo : hi) = mid;
  }
  packing.spread = lo;
  return packing;
}

// The nodes a band holds: every node but the lanes, where placed.
std::vector<int> membersOf(const std::vector<Rect> &frames, const std::vector<int> &lanes) {
  const std::set<int> isLane(lanes.begin(), lanes.end());
  std::vector<int> members;
  for (int n = 0; n < int(frames.size()); ++n)
    if (!isLane.count(n) && std::isfinite(frames[n].size.width)) members.push_back(n);
  return members;
}

// The room the lanes' titles take before the nodes along the flow: the
// widest title and room beside it at the left of a flow across, the
// tallest and room below it at the top of a flow down.
double titleRoom(const std::map<int, graphics::Size> &titles, bool horizontal) {
  double room = 0;
  for (const auto &[lane, size] : titles) room = std::max(room, horizontal ? size.width : size.height);
  return room + (horizontal ? 32 : 16);
}

// The room a band keeps about its nodes at either end along the flow.
constexpr double bandEnds = 16;

// The bands and the nodes moved into them, the edges not yet routed.
Output banded(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
              const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
              const std::map<int, graphics::Size> &titles, bool horizontal, const std::vector<graphics::Size> &labels,
              double legible) {
  Output out;
  out.frames = frames;
  const double side = horizontal ? titleRoom(titles, true) : 0, top = horizontal ? 0 : titleRoom(titles, false);

  const std::vector<int> members = membersOf(frames, lanes);
  auto flowMin = [&](const Rect &r) { return horizontal ? r.minX() : r.minY(); };
  auto flowMax = [&](const Rect &r) { return horizontal ? r.maxX() : r.maxY(); };
  auto crossMin = [&](const Rect &r) { return horizontal ? r.minY() : r.minX(); };
  auto crossMax = [&](const Rect &r) { return horizontal ? r.maxY() : r.maxX(); };

  std::vector<std::optional<int>> bandLanes(lanes.begin(), lanes.end());
  if (std::any_of(members.begin(), members.end(), [&](int n) { return !laneOf[n]; })) bandLanes.push_back(std::nullopt);
  std::vector<double> titleWidths;
  for (const std::optional<int> &lane : bandLanes) {
    const auto found = lane ? titles.find(*lane) : titles.end();
    titleWidths.push_back(found != titles.end() ? found->second.width : 0);
  }
  // Nodes with loops keep room across the flow for them.
  const std::vector<std::pair<double, double>> reach = loopReach(frames.size(), ends, labels, horizontal);
  const auto withLoops = [&](const Rect &r, int n) {
    const auto [before, after] = reach[size_t(n)];
    return horizontal ? Rect{{r.minX(), r.minY() - before}, {r.width(), r.height() + before + after}}
                      : Rect{{r.minX() - before, r.minY()}, {r.width() + before + after, r.height()}};
  };
  std::vector<Rect> reached = frames;
  for (int n : members) reached[size_t(n)] = withLoops(frames[size_t(n)], n);
  const Packing packing = packingFor(reached, members, laneOf, bandLanes, titleWidths, horizontal, legible);
  // A flow running across the page is as wide as it is long: its parts
  // already stand one under another.
  const Shelves shelves = horizontal ? Shelves{std::vector<int>(frames.size(), 0), std::vector<double>(frames.size(), 0)}
                                     : shelve(reached, members, ends, laneOf, bandLanes, titleWidths, packing);
  std::vector<Rect> shelved = frames;
  for (int n : members) shelved[size_t(n)] = frames[size_t(n)].offsetBy(0, shelves.flowShift[size_t(n)]);
  double start = 0, end = 0;
  if (!members.empty()) {
    start = std::numeric_limits<double>::infinity();
    end = -start;
    for (int n : members) {
      start = std::min(start, flowMin(shelved[n]));
      end = std::max(end, flowMax(shelved[n]));
    }
  }

  double c = 0;
  std::vector<Rect> moved = shelved;
  for (const std::optional<int> &lane : bandLanes) {
    std::vector<int> in;
    for (int n : members)
      if (laneOf[n] == lane) in.push_back(n);
    // Each shelf's members packed on their own, from the band's start.
    std::map<int, std::vector<int>> byShelf;
    for (int n : in) byShelf[shelves.of[size_t(n)]].push_back(n);
    for (const auto &[_, group] : byShelf) {
      std::vector<Span> spans;
      for (int n : group) {
        const Rect r = withLoops(shelved[n], n);
        spans.push_back({crossMin(r), crossMax(r), flowMin(r), flowMax(r)});
      }
      std::vector<double> shift = packing.shifts(spans);
      double first = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < group.size(); ++i) first = std::min(first, spans[i].lo + shift[i]);
      if (byShelf.size() > 1)
        for (double &k : shift) k -= first;
      for (size_t i = 0; i < group.size(); ++i)
        moved[group[i]] = horizontal ? shelved[group[i]].offsetBy(0, shift[i]) : shelved[group[i]].offsetBy(shift[i], 0);
    }
    double lo = 0, hi = 40;
    if (!in.empty()) {
      lo = std::numeric_limits<double>::infinity();
      hi = -lo;
      for (int n : in) {
        lo = std::min(lo, crossMin(withLoops(moved[n], n)));
        hi = std::max(hi, crossMax(withLoops(moved[n], n)));
      }
    }
    for (int n : in)
      out.frames[n] = horizontal ? moved[n].offsetBy(side + 16 - start, c + 16 - lo)
                                 : moved[n].offsetBy(c + 16 - lo, top + 16 - start);
    double t = hi - lo <= 30 ? 62 : hi - lo + 32;
    // A title fits within its band, not over the next: across the top of
    // it, or flowing across, in the side room at its middle.
    const auto found = lane ? titles.find(*lane) : titles.end();
    const graphics::Size title = found != titles.end() ? found->second : graphics::Size{};
    if (found != titles.end()) t = std::max(t, (horizontal ? title.height : title.width) + 16);
    const double length = side + (end - start) + 2 * bandEnds;
    const Rect rect = horizontal ? Rect{{0, c}, {length, t}} : Rect{{c, 0}, {t, top + length}};
    const Point titleAt = horizontal ? Point{rect.minX() + 16, rect.midY() - title.height / 2}
                                     : Point{rect.midX() - title.width / 2, rect.minY() + 10};
    out.bands.push_back({lane, rect, {titleAt, title}});
    if (lane) out.frames[*lane] = rect;
    c += t;
  }

  if (!out.bands.empty()) {
    const Rect &last = out.bands.back().rect;
    out.size = horizontal ? graphics::Size{last.size.width, c} : graphics::Size{c, last.size.height};
  }
  return out;
}

// The bands, and the elbows in them, where a side too short for its ends
// has grown across the flow, about its middle, and the lanes are laid
// again round the longer node.
std::pair<Output, Turned> grownBands(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
                                     const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
                                     const std::map<int, graphics::Size> &titles, bool horizontal,
                                     const std::vector<graphics::Size> &labels, double legible, const Pairs &spread) {
  const std::vector<int> members = membersOf(frames, lanes);
  Output out = banded(frames, ends, laneOf, lanes, titles, horizontal, labels, legible);
  Turned t = turnedElbows(out, members, ends, horizontal, labels, spread);
  const std::vector<double> need = sidesNeeded(t);
  if (std::none_of(need.begin(), need.end(), [](double n) { return n > 0; })) return {std::move(out), std::move(t)};
  std::vector<Rect> grown = frames;
  for (int n : members) {
    const double more = need[size_t(n)] - t.frames[size_t(n)].width();
    if (need[size_t(n)] <= 0 || more <= 0) continue;
    grown[size_t(n)] = horizontal ? grown[size_t(n)].insetBy(0, -more / 2) : grown[size_t(n)].insetBy(-more / 2, 0);
  }
  out = banded(grown, ends, laneOf, lanes, titles, horizontal, labels, legible);
  t = turnedElbows(out, members, ends, horizontal, labels, spread);
  return {std::move(out), std::move(t)};
}


// The frames with each gap between rows along the flow that a cramped
// label meant to stand in (see Astray) lengthened by the room it needs,
// the most any of its labels needs; `laid` is where the frames stood
// when routed. None where no such label stood in a gap.
std::optional<std::vector<Rect>> lengthenedGaps(const std::vector<Rect> &frames, const Output &laid,
                                                const std::vector<int> &members,
                                                const std::vector<std::pair<double, double>> &cramped,
                                                bool horizontal) {
  const auto from = [&](const Rect &r) { return horizontal ? r.minX() : r.minY(); };
  const auto to = [&](const Rect &r) { return horizontal ? r.maxX() : r.maxY(); };
  std::map<double, double> more;  // by where the next row after the gap starts
  for (const auto &[at, room] : cramped) {
    double next = std::numeric_limits<double>::infinity();
    bool inRow = false;
    for (int n : members) {
      const Rect &f = laid.frames[size_t(n)];
      inRow = inRow || (from(f) < at && at < to(f));
      if (from(f) >= at) next = std::min(next, from(f));
    }
    if (!inRow && std::isfinite(next)) more[next] = std::max(more[next], room);
  }
  if (more.empty()) return std::nullopt;
  std::vector<Rect> out = frames;
  for (int n : members) {
    double shift = 0;
    for (const auto &[next, room] : more)
      if (from(laid.frames[size_t(n)]) >= next) shift += room;
    out[size_t(n)] = horizontal ? out[size_t(n)].offsetBy(shift, 0) : out[size_t(n)].offsetBy(0, shift);
  }
  return out;
}

// The lanes laid and routed; where a twin's label found no place on or
// beside its line (its twins' lines a port away, on a short leg), laid
// again with those twins' ends spread far enough apart to hold their
// labels between them, if fewer labels then go astray and the text keeps
// its size. Where another line's label found none, laid again with the
// gap between rows its line runs across lengthened along the flow to hold
// it, where every such label then finds its place and the drawing grows
// no wider: a flow down the page grows longer, a flow across stays.
Output laidOut(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
               const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
               const std::map<int, graphics::Size> &titles, bool horizontal, const std::vector<graphics::Size> &labels,
               double legible) {
  const std::vector<int> members = membersOf(frames, lanes);
  auto [out, t] = grownBands(frames, ends, laneOf, lanes, titles, horizontal, labels, legible, {});
  Astray astray = routeEdges(out, members, ends, horizontal, labels, t);
  Pairs spreadFor;
  // Not at the cost of the text: a drawing any wider than it was may
  // shrink every text on the page (a page fits the drawing's width).
  const auto widened = [&](const Output &next) { return next.size.width > out.size.width; };
  if (!astray.twins.empty()) {
    auto [spread, st] = grownBands(frames, ends, laneOf, lanes, titles, horizontal, labels, legible, astray.twins);
    Astray after = routeEdges(spread, members, ends, horizontal, labels, st);
    if (after.twins.size() < astray.twins.size() && !widened(spread)) {
      out = std::move(spread);
      spreadFor = std::move(astray.twins);
      astray = std::move(after);
    }
  }
  if (astray.cramped.empty() || horizontal) return out;
  const std::optional<std::vector<Rect>> longer = lengthenedGaps(frames, out, members, astray.cramped, horizontal);
  if (!longer) return out;
  auto [lengthened, lt] = grownBands(*longer, ends, laneOf, lanes, titles, horizontal, labels, legible, spreadFor);
  const Astray after = routeEdges(lengthened, members, ends, horizontal, labels, lt);
  const bool placed = after.twins.size() <= astray.twins.size() && after.cramped.empty();
  return placed && !widened(lengthened) ? lengthened : out;
}

}  // namespace

Output arrange(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
               const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
               const std::map<int, graphics::Size> &titles, bool horizontal, const std::vector<graphics::Size> &labels,
               double legible) {
  return laidOut(frames, ends, laneOf, lanes, titles, horizontal, labels, legible);
}

double lengthAdded(const std::map<int, graphics::Size> &titles, bool horizontal, double margin) {
  return titleRoom(titles, horizontal) + 2 * bandEnds - 2 * margin;
}

graphics::Size extent(const std::vector<Rect> &frames, const std::vector<std::pair<int, int>> &ends,
                      const std::vector<std::optional<int>> &laneOf, const std::vector<int> &lanes,
                      const std::map<int, graphics::Size> &titles, bool horizontal,
                      const std::vector<graphics::Size> &labels, double legible) {
  return laidOut(frames, ends, laneOf, lanes, titles, horizontal, labels, legible).size;
}

}  // namespace lumard::SwimlaneLayout
