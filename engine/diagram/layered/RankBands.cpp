#include "engine/diagram/layered/RankBands.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>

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
// With `ovals`, an oval node only where the leg meets the oval itself.
bool blocked(const Graph &g, const RankBand &band, Point p, Point q, NodeId a, NodeId b, LabelId own,
             bool labels = false, bool ovals = false) {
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
  // A rank's boxes do not overlap across: those wholly before `lo` are skipped.
  auto first = std::lower_bound(band.boxes.begin(), band.boxes.end(), lo,
                                [](const Rect &box, double x) { return box.maxX() < x; });
  for (auto at = first; at != band.boxes.end() && at->minX() <= hi; ++at) {
    const NodeId v = band.nodes[size_t(at - band.boxes.begin())];
    const NodeLabel &n = g.nodes[v];
    const bool label = n.dummy == NodeLabel::Dummy::edgeLabel;
    const bool mine = v == a || v == b || (label && (!labels || n.edgeLabel == own));
    // An oval's box with its loops beside it is no oval.
    const bool oval = ovals && n.oval && at->width() == n.width && at->height() == n.height;
    const Rect inner = at->insetBy(1, 1);
    if (!mine && (oval ? graphics::segmentMeetsOval(from, to, inner) : graphics::segmentMeets(from, to, inner)))
      return true;
  }
  return false;
}

// Whether the leg passes through a node of any band it crosses, other than
// the edge's ends.
bool blockedAnywhere(const Graph &g, const std::vector<RankBand> &bands, Point p, Point q, NodeId a, NodeId b,
                     LabelId own, bool ovals = false) {
  const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
  auto at = std::lower_bound(bands.begin(), bands.end(), lo, [](const RankBand &band, double y) { return band.bottom < y; });
  for (; at != bands.end() && at->top <= hi; ++at)
    if (blocked(g, *at, p, q, a, b, own, false, ovals)) return true;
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

// A leg runs flat across a gap when it goes across more than twice as far
// as along the rank axis: two such legs in one gap cross at a slant so
// shallow that they lie on one another for a long way.
constexpr double flatRatio = 2;
bool flat(Point p, Point q) {
  const double dx = std::abs(q.x - p.x), dy = std::abs(q.y - p.y);
  return dx > flatRatio * dy && dx > 10;
}

// Whether the leg from node `n` to `p` sets off flat beyond the node's
// side, from the edge of the node's band.
bool flatFrom(const NodeLabel &n, const RankBand &band, double toward, Point p) {
  const double across = std::abs(p.x - n.x) - n.width / 2;
  return across > 0 && across > flatRatio * std::abs(p.y - outerEdge(band, n, toward)) && across > 10;
}

// Tracks across the gap between two bands.
constexpr double trackApart = 5;  // neighbouring tracks: two lines told apart
constexpr double edgeRoom = 4;    // a track from the band of the dummy it turns at
constexpr double stemRoom = 20;   // from the end it turns at beside a node: a marker stands on the stem
// From a plain end (no marker) it turns at, sideways: as far off the
// node's side as tracks stand apart at most, so the track does not hug the
// side. Sideways a gap's depth adds to the drawing's width, which the page
// shrinks every text for; down the page it costs nothing, and the longer
// stem keeps an end's text (a multiplicity) clear of the turn.
constexpr double plainStemRoom = 2 * trackApart;

// A flat leg, from points[at] to points[at + 1] of its edge's route.
struct Leg {
  EdgeId edge;
  size_t at;
  double upperX, lowerX;
  bool portAbove, portBelow;  // that end turns just out of a node's band
  size_t track = 0;
};

struct Gap {
  double top, bottom;  // the bands' sides it lies between
  std::vector<Leg> legs;
  size_t tracks = 0;
  double marginAbove = edgeRoom, marginBelow = edgeRoom;
  double widen = 0;
};

// Point `i` of a route of `n` turns out of its end node's band: the doubled
// first or last turn that keepLegsInBands() puts there.
bool isPort(const std::vector<Point> &points, size_t i) {
  const size_t n = points.size();
  const auto same = [&](size_t a, size_t b) {
    return std::abs(points[a].x - points[b].x) < 1e-6 && std::abs(points[a].y - points[b].y) < 1e-6;
  };
  return n >= 2 && ((i <= 1 && same(0, 1)) || (i + 2 >= n && same(n - 2, n - 1)));
}

// The gap a leg crosses between two neighbouring bands, if it crosses one
// from band to band (its ends in them or just past their sides).
std::optional<size_t> gapOf(const std::vector<RankBand> &bands, Point upper, Point lower) {
  constexpr double past = 3;
  auto at = std::lower_bound(bands.begin(), bands.end(), upper.y - past,
                             [](const RankBand &b, double y) { return b.bottom < y; });
  if (at == bands.end() || at + 1 == bands.end() || at->top > upper.y + 1e-6) return std::nullopt;
  const RankBand &below = *(at + 1);
  if (below.top <= at->bottom || lower.y < below.top - past || lower.y > below.bottom + 1e-6) return std::nullopt;
  return size_t(at - bands.begin());
}

// The tracks of one gap as they are given out: the spans taken on each
// (by their start), and where the legs placed so far drop from their start
// (upper) and on to their end (lower), with their tracks.
struct TrackTable {
  std::vector<std::map<double, double>> taken;
  std::multimap<double, size_t> upperDrops, lowerDrops;
};

// The span a leg takes on its track: its drops and the room beside them.
std::pair<double, double> spanOf(const Leg &leg) {
  return {std::min(leg.upperX, leg.lowerX) - trackApart, std::max(leg.upperX, leg.lowerX) + trackApart};
}

// Whether `a` drops from its start just where `b` drops on to its end: its
// track must then stand over b's, or the two drops run down one line
// between the tracks.
bool dropsOver(const Leg &a, const Leg &b) { return std::abs(a.upperX - b.lowerX) < trackApart; }

// Puts an empty track in at `at`: the tracks from there down, and the
// `placed` legs and their drops on them, move down one.
void insertTrack(TrackTable &table, std::span<Leg *const> placed, size_t at) {
  if (at < table.taken.size()) table.taken.insert(table.taken.begin() + long(at), std::map<double, double>{});
  for (Leg *leg : placed)
    if (leg->track >= at) ++leg->track;
  for (auto *drops : {&table.upperDrops, &table.lowerDrops})
    for (auto &[x, track] : *drops)
      if (track >= at) ++track;
}

// Puts `leg` on track `t`.
void takeTrack(TrackTable &table, Leg &leg, size_t t) {
  if (t >= table.taken.size()) table.taken.resize(t + 1);
  const auto [lo, hi] = spanOf(leg);
  table.taken[t][lo] = hi;
  leg.track = t;
  table.upperDrops.insert({leg.upperX, t});
  table.lowerDrops.insert({leg.lowerX, t});
}

// Takes `leg` off its track.
void leaveTrack(TrackTable &table, Leg &leg) {
  table.taken[leg.track].erase(spanOf(leg).first);
  for (auto [drops, x] : {std::pair{&table.upperDrops, leg.upperX}, std::pair{&table.lowerDrops, leg.lowerX}})
    for (auto [at, end] = drops->equal_range(x); at != end; ++at)
      if (at->second == leg.track) {
        drops->erase(at);
        break;
      }
}

// Moves each placed leg that `leg` drops over but that stands no lower to
// a track of its own just under it, and so on down from each moved: a leg
// must stay under one and over another that stood above the first, and
// the legs under it follow it down. A leg moves once in a gap, and two
// legs each dropping over the other (no order serves both) stay put, so
// the moves are bounded.
void sinkUnder(TrackTable &table, std::span<Leg *const> placed, const Leg &leg, std::set<const Leg *> &moved) {
  for (Leg *under : placed) {
    if (under == &leg || under->track > leg.track || !dropsOver(leg, *under) || dropsOver(*under, leg) ||
        !moved.insert(under).second)
      continue;
    leaveTrack(table, *under);
    insertTrack(table, placed, leg.track + 1);
    takeTrack(table, *under, leg.track + 1);
    sinkUnder(table, placed, *under, moved);
  }
}

// Drops the tracks that moves left empty.
void dropEmptyTracks(TrackTable &table, std::span<Leg *const> legs) {
  for (size_t t = table.taken.size(); t-- > 0;)
    if (table.taken[t].empty()) {
      table.taken.erase(table.taken.begin() + long(t));
      for (Leg *leg : legs)
        if (leg->track > t) --leg->track;
    }
}

// Tracks for the legs of one gap, first free from the top. Legs heading
// right take them from the one leaving farthest right, legs heading left
// from the one leaving farthest left: a leg's drop to its track then
// crosses no leg on a track above it that it overlaps. A leg whose drop
// on to its end stands where another's drop from its start does takes a
// track below that one's, and the other way round: the drops would else
// run down one line between the tracks.
void assignTracks(Gap &gap) {
  std::vector<Leg *> order;
  for (Leg &leg : gap.legs) order.push_back(&leg);
  std::stable_sort(order.begin(), order.end(), [](const Leg *a, const Leg *b) {
    const bool ra = a->upperX < a->lowerX, rb = b->upperX < b->lowerX;
    if (ra != rb) return ra;
    return ra ? a->upperX > b->upperX : a->upperX < b->upperX;
  });
  TrackTable table;
  std::set<const Leg *> moved;
  for (Leg *&leg : order) {
    const auto [lo, hi] = spanOf(*leg);
    const auto free = [&](size_t t) {
      if (t >= table.taken.size()) return true;
      auto next = table.taken[t].lower_bound(lo);
      if (next != table.taken[t].end() && next->first < hi) return false;
      return next == table.taken[t].begin() || std::prev(next)->second <= lo;
    };
    // Under the tracks of legs that drop from their start where this one
    // drops to its end, over those of legs that drop to their end where
    // it drops from its start. Where no track between is free, a new one
    // goes in over the lowest it must stay over, the tracks below moving
    // down one, legs and all. Where one it must stay over stands above
    // one it must stay under, it takes the first free track under the
    // latter, and the former move under it.
    size_t least = 0, most = SIZE_MAX;
    const auto near = [](const std::multimap<double, size_t> &drops, double x) {
      return std::pair{drops.lower_bound(x - trackApart), drops.lower_bound(x + trackApart)};
    };
    for (auto [at, end] = near(table.upperDrops, leg->lowerX); at != end; ++at) least = std::max(least, at->second + 1);
    for (auto [at, end] = near(table.lowerDrops, leg->upperX); at != end; ++at) most = std::min(most, at->second);
    const std::span<Leg *const> placed(order.data(), size_t(&leg - order.data()));
    size_t t = least;
    while (t < most && !free(t)) ++t;
    if (t >= most && least <= most) {
      t = most;
      insertTrack(table, placed, t);
    } else {
      while (!free(t)) ++t;
    }
    takeTrack(table, *leg, t);
    if (least > most) sinkUnder(table, std::span(order.data(), placed.size() + 1), *leg, moved);
  }
  dropEmptyTracks(table, order);
  gap.tracks = table.taken.size();
}

// Ports of plain ends (no marker) stand this far apart at least, and one
// beside a marker this far from it: it clears the marker's half width.
constexpr double plainApart = trackApart;
constexpr double besideMarker = portApart / 2 + 3;

// Whether a side `width` long holds `lines` ends turning out of it, evenly
// spread, `marked` of them with markers: markers stand `portApart` apart,
// and where at most one end has a marker, plain ends stand closer.
bool holds(double width, size_t lines, size_t marked) {
  if (width >= sideFor(lines)) return true;
  if (marked == lines || marked > 1) return false;
  return width >= double(lines + 1) * (marked ? besideMarker : plainApart);
}

// The sides of nodes (the node, and whether its lower side) where a leg
// sets off flat and every line there can turn out of the side apart from
// the others: on a side too narrow for them, lines come in aslant as
// they were, some through the node's other sides.
std::set<std::pair<NodeId, bool>> sidesWithRoom(const Graph &g, const std::vector<RankBand> &bands) {
  struct Side {
    size_t lines = 0, marked = 0;
    bool flat = false;  // one sets off flat
  };
  std::map<std::pair<NodeId, bool>, Side> sides;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e], w = g.edgeTarget[e];
    const EdgeLabel &label = g.label(e);
    const std::vector<Point> &points = label.points;
    if (v == w || points.empty() || !isPlacedNode(g, v) || !isPlacedNode(g, w)) continue;
    for (const bool atEnd : {false, true}) {
      const NodeLabel &n = g.nodes[atEnd ? w : v];
      const Point next = atEnd ? points.back() : points.front();
      const RankBand *band = bandOf(bands, *n.rank);
      if (!band || std::abs(next.y - n.y) <= n.height / 2) continue;
      const bool below = next.y > n.y;
      Side &side = sides[{atEnd ? w : v, below}];
      ++side.lines;
      // A reversed edge runs from its input `to`.
      side.marked += label.marked[size_t(atEnd != label.reversed)];
      side.flat = side.flat || flatFrom(n, *band, below ? 1 : -1, next);
    }
  }
  std::set<std::pair<NodeId, bool>> out;
  for (const auto &[at, side] : sides)
    if (side.flat && (g.nodes[at.first].linesTurnOut || holds(g.nodes[at.first].width, side.lines, side.marked)))
      out.insert(at);
  return out;
}

// The box of a loop's label in the placement's axes: a loop is off the
// graph while a sideways placement swaps the widths and heights of the
// rest, so its label keeps the input's.
std::optional<Rect> loopLabelBox(const Graph &g, EdgeId e) {
  const EdgeLabel &label = g.label(e);
  if (!label.labelCenter || label.width <= 0 || label.height <= 0) return std::nullopt;
  const LabelId id = g.edgeLabels[e];
  const bool swapped = size_t(id) < g.labelSwapped.size() && g.labelSwapped[size_t(id)];
  const double across = sideways(g) && !swapped ? label.height : label.width;
  const double along = sideways(g) && !swapped ? label.width : label.height;
  return Rect{{label.labelCenter->x - across / 2, label.labelCenter->y - along / 2}, {across, along}};
}

// Per rank, the boxes its nodes' loops take, their labels with them:
// nested ones reach well past their node into the gaps above and below,
// and a label wider than its node reaches past the node's sides.
std::map<RankValue, std::vector<Rect>> loopsByRank(const Graph &g) {
  std::map<RankValue, std::vector<Rect>> out;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e];
    const EdgeLabel &label = g.label(e);
    const std::vector<Point> &points = label.points;
    if (v != g.edgeTarget[e] || points.empty() || !g.nodes[v].rank) continue;
    Rect loop = rectSpanning(points.front(), points.front());
    for (const Point &p : points) loop = rectIncluding(loop, p);
    if (const std::optional<Rect> box = loopLabelBox(g, e))
      loop = rectIncluding(rectIncluding(loop, box->origin), {box->maxX(), box->maxY()});
    out[*g.nodes[v].rank].push_back(loop);
  }
  return out;
}

// A gap's tracks keep clear of the loops of the ranks on either side that
// reach over the stretch its legs span: a leg on a track there would run
// along a loop's side.
void clearOfLoops(Gap &gap, const std::vector<Rect> *above, const std::vector<Rect> *below) {
  const auto spanned = [&](const Rect &loop) {
    return std::any_of(gap.legs.begin(), gap.legs.end(), [&](const Leg &leg) {
      return std::min(leg.upperX, leg.lowerX) - trackApart < loop.maxX() &&
             std::max(leg.upperX, leg.lowerX) + trackApart > loop.minX();
    });
  };
  if (above)
    for (const Rect &loop : *above)
      if (spanned(loop)) gap.marginAbove = std::max(gap.marginAbove, loop.maxY() - gap.top + edgeRoom);
  if (below)
    for (const Rect &loop : *below)
      if (spanned(loop)) gap.marginBelow = std::max(gap.marginBelow, gap.bottom - loop.minY() + edgeRoom);
}

// How far a row of ports `gap` apart about the middle of a node's side
// slides along it, a gap in from its corners at least, to stand as many
// as it can right over the points their routes head for (`toward`, in the
// row's order): such a route runs on straight. Turned aside for the
// others' sake, it came back to its lane across a neighbour's port and
// ran down along that one's line.
double portRowShift(const std::vector<double> &toward, const NodeLabel &n, double gap) {
  const double half = double(toward.size() - 1) / 2 * gap;
  const double reach = n.width / 2 - gap - half;
  const auto straight = [&](double shift) {
    int count = 0;
    for (size_t i = 0; i < toward.size(); ++i) count += std::abs(n.x + shift - half + double(i) * gap - toward[i]) < 0.5;
    return count;
  };
  double best = 0;
  int most = straight(0);
  for (size_t i = 0; i < toward.size(); ++i) {
    const double shift = toward[i] - (n.x - half + double(i) * gap);
    if (!(std::abs(shift) <= reach)) continue;
    const int count = straight(shift);
    if (count > most || (count == most && std::abs(shift) < std::abs(best))) {
      most = count;
      best = shift;
    }
  }
  return best;
}

// A route's end that sets off flat from its node beyond a flank: whether
// at the route's end, whether the route comes from below (after the end
// at its start), and its next point.
struct FlankEnd {
  EdgeId edge;
  bool atEnd;
  bool fromBelow;
  Point toward;
};

// Per band (by its rank), where across routes pass through it or turn in
// it, sorted, with the route.
using Passing = std::map<RankValue, std::vector<std::pair<double, EdgeId>>>;
Passing passingRoutes(const Graph &g, const std::vector<RankBand> &bands) {
  Passing out;
  for (EdgeId e : g.edgeIDs()) {
    if (g.edgeSource[e] == g.edgeTarget[e]) continue;
    for (const Point &p : g.label(e).points)
      if (const RankBand *band = bandAt(bands, p.y)) out[band->rank].push_back({p.x, e});
  }
  for (auto &[rank, list] : out) std::sort(list.begin(), list.end());
  return out;
}

// The drawn B-spline between `top` and `bottom` near point `i` of
// `control` (a route with its end nodes' centres), sampled over the four
// pieces the point shapes, or the two before it or after it only.
std::vector<std::pair<Point, Point>> curveAcross(const std::vector<Point> &control, size_t i, double top, double bottom,
                                                 bool before = true, bool after = true) {
  const auto at = [&](long k) { return control[size_t(std::clamp<long>(k, 0, long(control.size()) - 1))]; };
  const auto inBand = [&](Point q) { return q.y >= top && q.y <= bottom; };
  std::vector<std::pair<Point, Point>> pieces;
  for (long first = long(i) - (before ? 3 : 1); first <= long(i) - (after ? 0 : 2); ++first) {
    const Point p0 = at(first), p1 = at(first + 1), p2 = at(first + 2), p3 = at(first + 3);
    std::optional<Point> last;
    for (int k = 0; k <= 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      const double b0 = u * u * u / 6, b1 = (3 * t * t * t - 6 * t * t + 4) / 6,
                   b2 = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, b3 = t * t * t / 6;
      const Point q{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
      if (last && (inBand(*last) || inBand(q))) pieces.push_back({*last, q});
      last = q;
    }
  }
  return pieces;
}

// The last legs of the lines other than `own` into or out of node `v`
// that come in over its flank (`right`, else its left) aslant, as they may
// be drawn: straight to where they meet the flank, or to a stem's length
// out from it where the drawing turns the end in square, and the curve
// about their last points, which bows off the leg toward the point before.
std::vector<std::pair<Point, Point>> legsOntoFlank(const Graph &g, NodeId v, bool right, const std::set<EdgeId> &own) {
  const NodeLabel &n = g.nodes[v];
  const double edge = n.x + (right ? 1 : -1) * n.width / 2;
  const Point centre{n.x, n.y};
  const Rect box(n.x - n.width / 2, n.y - n.height / 2, n.width, n.height);
  std::vector<std::pair<Point, Point>> out;
  const auto take = [&](EdgeId e, bool into) {
    const std::vector<Point> &points = g.label(e).points;
    if (g.edgeSource[e] == g.edgeTarget[e] || points.empty() || own.count(e)) return;
    const Point p = into ? points.back() : points.front();
    const std::optional<std::pair<double, double>> at = graphics::segmentPart(p, centre, box);
    if (!at || std::abs(p.x + (centre.x - p.x) * at->first - edge) >= 0.5) return;
    const Point meets{edge, p.y + (centre.y - p.y) * at->first};
    out.push_back({p, meets});
    out.push_back({p, {edge + (right ? 1 : -1) * stemRoom, meets.y}});
    const NodeLabel &a = g.nodes[g.edgeSource[e]], &b = g.nodes[g.edgeTarget[e]];
    std::vector<Point> control{{a.x, a.y}};
    control.insert(control.end(), points.begin(), points.end());
    control.push_back({b.x, b.y});
    const std::vector<std::pair<Point, Point>> curve =
        curveAcross(control, into ? control.size() - 2 : 1, -HUGE_VAL, HUGE_VAL);
    out.insert(out.end(), curve.begin(), curve.end());
  };
  for (EdgeId e : g.inEdges(v)) take(e, true);
  for (EdgeId e : g.outEdges(v)) take(e, false);
  return out;
}

// Drops beside a flank stand farther out than a stem's length in steps of
// a track's width, up to a few.
constexpr int flankSteps = 6;

// How much farther out than a stem's length the drops beside node `v`'s
// flank (`right`, else its left) stand: as far as takes their ways down
// the flank clear of every other line into or out of `v` that comes in
// over that flank aslant, which then passes between them and the node. A
// way run across such a line's last leg met it at a slant, the two
// closing on one another up to the node. Where no step clears them, none.
double clearOfLegsInto(const Graph &g, const RankBand &band, NodeId v, bool right, const std::vector<FlankEnd> &list,
                       double apart) {
  const NodeLabel &n = g.nodes[v];
  const double side = right ? 1 : -1, edge = n.x + side * n.width / 2;
  std::set<EdgeId> own;
  for (const FlankEnd &end : list) own.insert(end.edge);
  const std::vector<std::pair<Point, Point>> legs = legsOntoFlank(g, v, right, own);
  if (legs.empty()) return 0;
  const double top = n.y - apart * double(list.size() - 1) / 2;
  for (int step = 0; step <= flankSteps; ++step) {
    const double out = trackApart * double(step);
    bool clear = true;
    for (size_t i = 0; i < list.size() && clear; ++i) {
      const size_t nth = list[i].fromBelow ? list.size() - 1 - i : i;
      const double x = edge + side * (stemRoom + portApart * double(nth) + out), y = top + apart * double(i);
      const double from = list[i].fromBelow ? band.bottom : band.top;
      const Rect way(x - trackApart, std::min(from, y), 2 * trackApart, std::abs(from - y));
      for (const auto &[p, q] : legs) clear = clear && !graphics::segmentMeets(p, q, way);
    }
    if (clear) return out;
  }
  return 0;
}

// A way in beside a flank as enterFlank() put it: its route, at which end,
// and where across it drops. Per node and flank (its right one, else its
// left).
struct FlankWay {
  EdgeId edge;
  bool atEnd;
  double x;
};
using FlankWays = std::map<std::pair<NodeId, bool>, std::vector<FlankWay>>;

// Flat legs at a flank too short to stand them apart, which lay aslant
// along the tracks of the gap all the way to the node: each crosses the
// gap on a track of its own instead, to the band's edge just past the
// flank, and heads for the node from there across the band, steeply. Those
// from above and those from below each stand a port's width apart out
// from the flank, the one heading from nearest innermost, so that their
// drops cross no other's track. Where one cannot (its leg no longer flat
// from there, its way on to the node passing another node or label, or
// running flat, or into the node's corner across a band hardly deeper
// than the node, the ends crowding there), all keep their lines as they
// were: one left aslant would cross the others' drops.
void enterBeside(Graph &g, const RankBand &band, NodeId v, bool right, std::vector<FlankEnd> list) {
  const NodeLabel n = g.nodes[v];
  const double side = right ? 1 : -1, edge = n.x + side * n.width / 2;
  std::stable_sort(list.begin(), list.end(), [&](const FlankEnd &a, const FlankEnd &b) {
    return std::abs(a.toward.x - n.x) < std::abs(b.toward.x - n.x);
  });
  size_t nth[2] = {0, 0};
  std::vector<Point> entries;
  for (const FlankEnd &end : list) {
    const Point at{edge + side * portApart * double(nth[end.fromBelow]++), end.fromBelow ? band.bottom : band.top};
    const bool steep = !flat(at, {n.x, n.y}) && std::abs(n.y - at.y) >= n.height / 2 + trackApart;
    const NodeId u = g.edgeSource[end.edge], w = g.edgeTarget[end.edge];
    if (!steep || !flat(at, end.toward) || blocked(g, band, at, {n.x, n.y}, u, w, g.edgeLabels[end.edge], true))
      return;
    entries.push_back(at);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    std::vector<Point> &points = g.label(list[i].edge).points;
    points.insert(list[i].atEnd ? points.end() : points.begin(), 2, entries[i]);
  }
}

// The ends of flat legs at one flank of node `v` (`right`, else its left)
// whose side above or below was too narrow for them: aslant across the gap
// to the node, such a leg lay along the tracks there and crossed the
// node's other lines at its side. Each now drops beside the flank, on a
// line of its own, and comes in square to it at a height of its own:
// lines from above over its upper part, the one dropping nearest highest,
// those from below over its lower part, the nearest lowest, so that none
// crosses another there. The leg to the drop crosses the gap on a track
// (onTracks()). A flank too short for its lines, or an end whose way in
// meets another node or route, keeps its line as it was.
void enterFlank(Graph &g, const std::vector<RankBand> &bands, const Passing &passing, NodeId v, bool right,
                std::vector<FlankEnd> list, FlankWays &ways) {
  const NodeLabel n = g.nodes[v];
  const RankBand *band = bandOf(bands, *n.rank);
  const double apart = std::min(g.edgeSeparation, n.height / double(list.size() + 1));
  if (!band) return;
  // Lines stand apart up a flank only where there are two or more: a lone
  // one comes in at its middle however short it is (a start or end mark).
  if (list.size() > 1 && apart < 10) {
    enterBeside(g, *band, v, right, std::move(list));
    return;
  }
  // From the top of the flank down: lines from above, nearest drop first,
  // then lines from below, nearest drop last.
  std::stable_sort(list.begin(), list.end(), [&](const FlankEnd &a, const FlankEnd &b) {
    if (a.fromBelow != b.fromBelow) return b.fromBelow;
    const double da = std::abs(a.toward.x - n.x), db = std::abs(b.toward.x - n.x);
    return a.fromBelow ? da > db : da < db;
  });
  const double side = right ? 1 : -1, edge = n.x + side * n.width / 2;
  const double top = n.y - apart * double(list.size() - 1) / 2;
  const double out = clearOfLegsInto(g, *band, v, right, list, apart);
  for (size_t i = 0; i < list.size(); ++i) {
    const FlankEnd &end = list[i];
    // Drops nearest the node first, on either side of the node's middle.
    const size_t nth = end.fromBelow ? list.size() - 1 - i : i;
    const Point in{edge + side * 2, top + apart * double(i)};
    const Point drop{edge + side * (stemRoom + portApart * double(nth) + out), in.y};
    const Point from{drop.x, end.fromBelow ? band->bottom : band->top};
    // A leg no longer flat from there would run aslant off its track.
    if (!flat(from, end.toward)) continue;
    const NodeId u = g.edgeSource[end.edge], w = g.edgeTarget[end.edge];
    const LabelId own = g.edgeLabels[end.edge];
    if (blocked(g, *band, from, drop, u, w, own, true) || blocked(g, *band, drop, in, u, w, own, true)) continue;
    // Nor may another route pass between the flank and a track's width
    // past the drop: the drop would run along it, or the way in cross it.
    const double lo = std::min(edge, drop.x + side * trackApart), hi = std::max(edge, drop.x + side * trackApart);
    bool crossed = false;
    if (auto at = passing.find(band->rank); at != passing.end())
      for (auto it = std::lower_bound(at->second.begin(), at->second.end(), lo,
                                      [](const std::pair<double, EdgeId> &p, double x) { return p.first < x; });
           it != at->second.end() && it->first <= hi && !crossed; ++it)
        crossed = std::none_of(list.begin(), list.end(), [&](const FlankEnd &f) { return f.edge == it->second; });
    if (crossed) continue;
    std::vector<Point> &points = g.label(end.edge).points;
    // Out of the band at the drop's place, so the leg beyond sets off
    // from its edge as any other.
    const Point way[4] = {from, drop, drop, in};
    if (end.atEnd) {
      points.insert(points.end(), std::begin(way), std::end(way));
    } else {
      const Point back[4] = {in, drop, drop, from};
      points.insert(points.begin(), std::begin(back), std::end(back));
    }
    ways[{v, right}].push_back({end.edge, end.atEnd, drop.x});
  }
}

// The points of a way's route on its drop, from the turn off its track
// down to the flank (first and last index), and the point past them on
// the track, if any.
struct DropRun {
  size_t first, last;
  std::optional<Point> track;
};
DropRun dropRun(const std::vector<Point> &points, const FlankWay &way) {
  const auto on = [&](size_t k) { return std::abs(points[k].x - way.x) < 1e-6; };
  if (way.atEnd) {
    size_t first = points.size() - 2;
    while (first > 0 && on(first - 1)) --first;
    return {first, points.size() - 2, first > 0 ? std::optional<Point>(points[first - 1]) : std::nullopt};
  }
  size_t last = 1;
  while (last + 1 < points.size() && on(last + 1)) ++last;
  return {1, last, last + 1 < points.size() ? std::optional<Point>(points[last + 1]) : std::nullopt};
}

// What stands within `reach` other than node `v` and the routes `own`:
// the boxes of nodes and labels, and the legs of routes.
struct Standing {
  std::vector<Rect> boxes;
  std::vector<std::pair<Point, Point>> legs;
  bool meets(const Rect &r) const {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Rect &b) { return b.intersects(r); }) ||
           std::any_of(legs.begin(), legs.end(), [&](const auto &l) { return graphics::segmentMeets(l.first, l.second, r); });
  }
};
Standing standingWithin(const Graph &g, const Rect &reach, NodeId v, const std::set<EdgeId> &own) {
  Standing out;
  for (NodeId u : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[u];
    const Rect box(left(n), n.y - n.height / 2, n.width, n.height);
    if (u != v && isObstacle(g, u) && box.intersects(reach)) out.boxes.push_back(box);
  }
  for (EdgeId e : g.edgeIDs()) {
    const std::vector<Point> &points = g.label(e).points;
    if (own.count(e) || g.edgeSource[e] == g.edgeTarget[e]) continue;
    for (size_t k = 0; k + 1 < points.size(); ++k)
      if (graphics::segmentMeets(points[k], points[k + 1], reach)) out.legs.push_back({points[k], points[k + 1]});
  }
  return out;
}

// Once the gaps took their tracks, and grew for them, a line that comes
// in over a flank aslant is drawn on to where its node now stands, its
// curve bowed toward its points before the gap; and each way in beside
// the flank runs on past the band's edge to the turn off its track. Where
// such a line runs along a way's drop there, or by its turn, the flank's
// drops stand farther out, as far as clears them, while the track still
// reaches them square and no other node or route stands in the way.
void clearFlankWays(Graph &g, const FlankWays &ways) {
  for (const auto &[flank, list] : ways) {
    const auto [v, right] = flank;
    std::set<EdgeId> own;
    for (const FlankWay &way : list) own.insert(way.edge);
    const std::vector<std::pair<Point, Point>> legs = legsOntoFlank(g, v, right, own);
    if (legs.empty()) continue;
    const double side = right ? 1 : -1;
    std::vector<DropRun> runs;
    for (const FlankWay &way : list) runs.push_back(dropRun(g.label(way.edge).points, way));
    // The box a drop `out` farther out takes.
    const auto wayAt = [&](size_t i, double out) {
      const std::vector<Point> &points = g.label(list[i].edge).points;
      double y0 = HUGE_VAL, y1 = -HUGE_VAL;
      for (size_t k = runs[i].first; k <= runs[i].last; ++k) y0 = std::min(y0, points[k].y), y1 = std::max(y1, points[k].y);
      const double x = list[i].x + side * out;
      return Rect(x - trackApart, y0, 2 * trackApart, y1 - y0);
    };
    const auto clearOfLegs = [&](const Rect &way) {
      return std::none_of(legs.begin(), legs.end(), [&](const auto &l) { return graphics::segmentMeets(l.first, l.second, way); });
    };
    bool clear = true;
    for (size_t i = 0; i < list.size() && clear; ++i) clear = clearOfLegs(wayAt(i, 0));
    if (clear) continue;
    const double most = trackApart * flankSteps;
    Rect reach = wayAt(0, 0).unionWith(wayAt(0, most));
    for (size_t i = 1; i < list.size(); ++i) reach = reach.unionWith(wayAt(i, 0)).unionWith(wayAt(i, most));
    const Standing standing = standingWithin(g, reach, v, own);
    const auto clearAt = [&](double out) {
      for (size_t i = 0; i < list.size(); ++i) {
        // The track still reaches the drop from beyond it.
        if (runs[i].track && side * (runs[i].track->x - (list[i].x + side * out)) < trackApart) return false;
        const Rect way = wayAt(i, out);
        if (!clearOfLegs(way) || standing.meets(way)) return false;
      }
      return true;
    };
    for (int step = 1; step <= flankSteps; ++step) {
      const double out = trackApart * double(step);
      if (!clearAt(out)) continue;
      for (size_t i = 0; i < list.size(); ++i) {
        std::vector<Point> &points = g.label(list[i].edge).points;
        for (size_t k = runs[i].first; k <= runs[i].last; ++k) points[k].x += side * out;
      }
      break;
    }
  }
}

}  // namespace

constexpr size_t mostTracks = 24;

// The stem a route keeps square to its node at port `i`: a marker's length
// where that end has one or the graph runs down the page, else a plain
// end's; longer where the end asks for more.
double stemAt(const Graph &g, const EdgeLabel &label, const std::vector<Point> &points, size_t i) {
  const bool atStart = i <= 1 && points.size() >= 2 && points[0].x == points[1].x && points[0].y == points[1].y;
  // A reversed edge runs from its input `to`.
  const size_t end = size_t(!atStart != label.reversed);
  return std::max(label.marked[end] || !sideways(g) ? stemRoom : plainStemRoom, label.stems[end]);
}

void onTracks(Graph &g, const std::vector<RankBand> &bands) {
  std::map<size_t, Gap> gaps;
  for (EdgeId e : g.edgeIDs()) {
    const std::vector<Point> &points = g.label(e).points;
    if (g.edgeSource[e] == g.edgeTarget[e]) continue;
    for (size_t at = 0; at + 1 < points.size(); ++at) {
      const Point p = points[at], q = points[at + 1];
      // A leg from a turn out of a node's side keeps square to it for a
      // marker's length before it heads across, however little.
      const bool fromPort = (isPort(points, at) || isPort(points, at + 1)) && std::abs(q.x - p.x) > 1;
      if (!flat(p, q) && !fromPort) continue;
      const bool down = p.y < q.y;
      const std::optional<size_t> k = gapOf(bands, down ? p : q, down ? q : p);
      if (!k) continue;
      auto [it, made] = gaps.try_emplace(*k, Gap{bands[*k].bottom, bands[*k + 1].top, {}});
      Leg leg{e, at, down ? p.x : q.x, down ? q.x : p.x, isPort(points, down ? at : at + 1),
              isPort(points, down ? at + 1 : at)};
      const auto stem = [&](size_t i) { return stemAt(g, g.label(e), points, i); };
      if (leg.portAbove) it->second.marginAbove = std::max(it->second.marginAbove, stem(down ? at : at + 1));
      if (leg.portBelow) it->second.marginBelow = std::max(it->second.marginBelow, stem(down ? at + 1 : at));
      it->second.legs.push_back(leg);
    }
  }
  if (gaps.empty()) return;
  // Each gap as deep as its tracks need, everything past it moved along.
  std::vector<std::pair<double, double>> widened;  // (where, by how much), in rank order
  const std::map<RankValue, std::vector<Rect>> loops = loopsByRank(g);
  const auto loopsAt = [&](size_t k) {
    auto at = loops.find(bands[k].rank);
    return at == loops.end() ? nullptr : &at->second;
  };
  for (auto &[k, gap] : gaps) {
    clearOfLoops(gap, loopsAt(k), loopsAt(k + 1));
    assignTracks(gap);
    const double room = gap.bottom - gap.top - gap.marginAbove - gap.marginBelow;
    // Deeper than `mostTracks` tracks a gap grows no further and its tracks
    // close up: a crowd of thousands of links would else push the ranks
    // past any page.
    gap.widen = std::max(0.0, double(std::min(gap.tracks, mostTracks) - 1) * trackApart - room);
    if (gap.widen > 0) widened.push_back({(gap.top + gap.bottom) / 2, gap.widen});
  }
  const auto shift = [&](double y) {
    double by = 0;
    for (const auto &[where, much] : widened)
      if (y > where) by += much;
    return by;
  };
  if (!widened.empty()) {
    std::vector<double> nodeY(g.nodes.size());
    for (NodeId v : g.nodeIDs()) nodeY[size_t(v)] = g.nodes[v].y;
    for (NodeId v : g.nodeIDs()) {
      NodeLabel &n = g.nodes[v];
      const double top = n.y - n.height / 2, bottom = n.y + n.height / 2;
      const double newTop = top + shift(top), newBottom = bottom + shift(bottom);
      n.height = newBottom - newTop;
      n.y = newTop + n.height / 2;
    }
    for (EdgeId e : g.edgeIDs()) {
      EdgeLabel &label = g.label(e);
      // A loop moves whole with its node (moved already), reaching into a
      // gap that grew.
      const NodeId v = g.edgeSource[e];
      const std::optional<double> loop =
          v == g.edgeTarget[e] ? std::optional<double>(g.nodes[v].y - nodeY[size_t(v)]) : std::nullopt;
      for (Point &p : label.points) p.y += loop ? *loop : shift(p.y);
      if (label.labelCenter) label.labelCenter->y += loop ? *loop : shift(label.labelCenter->y);
    }
  }
  // Each flat leg drops to its track, runs along it, and drops on to its end.
  std::map<EdgeId, std::vector<std::pair<size_t, double>>> turns;  // per edge: (leg, track's place)
  for (auto &[k, gap] : gaps) {
    const double top = gap.top + shift(gap.top) + gap.marginAbove;
    const double room = gap.bottom + shift(gap.bottom) - gap.marginBelow - top;
    const double apart = gap.tracks > 1 ? std::min(room / double(gap.tracks - 1), 2 * trackApart) : 0;
    const double first = top + (room - apart * double(gap.tracks - 1)) / 2;
    for (const Leg &leg : gap.legs) turns[leg.edge].push_back({leg.at, first + apart * double(leg.track)});
  }
  for (auto &[e, list] : turns) {
    std::vector<Point> &points = g.label(e).points;
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[at, y] : list) {
      const Point p = points[at], q = points[at + 1];
      const Point along[4] = {{p.x, y}, {p.x, y}, {q.x, y}, {q.x, y}};
      points.insert(points.begin() + long(at + 1), std::begin(along), std::end(along));
    }
  }
}

namespace {

// A line of a route along the rank axis: its place across, the stretch
// it spans along the axis, and its edge.
struct StraightLeg {
  double x, from, to;
  EdgeId edge;
  bool operator<(const StraightLeg &o) const { return x < o.x; }
};

// Routes' straight lines per band they run in or beside, in order across.
using StraightLegs = std::map<const RankBand *, std::vector<StraightLeg>>;

// The stretch along the rank axis where a curve about a band's point is
// looked at: the band and the gaps on either side, where it swings from
// its lane to the next.
std::pair<double, double> reachOf(const std::vector<RankBand> &bands, const RankBand &band) {
  const size_t k = size_t(&band - bands.data());
  return {k > 0 ? bands[k - 1].bottom : band.top, k + 1 < bands.size() ? bands[k + 1].top : band.bottom};
}

// Files a leg under each band whose reach it runs in.
void addLeg(const std::vector<RankBand> &bands, StraightLegs &straight, StraightLeg leg) {
  if (leg.from > leg.to) std::swap(leg.from, leg.to);
  auto at =
      std::lower_bound(bands.begin(), bands.end(), leg.from, [](const RankBand &b, double y) { return b.bottom < y; });
  if (at != bands.begin()) --at;
  for (; at != bands.end(); ++at) {
    const auto [top, bottom] = reachOf(bands, *at);
    if (top >= leg.to) break;
    if (bottom > leg.from) {
      std::vector<StraightLeg> &legs = straight[&*at];
      legs.insert(std::upper_bound(legs.begin(), legs.end(), leg), leg);
    }
  }
}

// Every route's lines along the rank axis, besides the legs turned
// straight past a node: a route running straight on of itself, and the
// drop a flat leg takes from each end to its track about the gap's
// middle. A curve crosses these as shallowly as it crosses a turned leg.
void addStraightRuns(const Graph &g, const std::vector<RankBand> &bands, StraightLegs &straight, EdgeId e) {
  const std::vector<Point> &points = g.label(e).points;
  if (g.edgeSource[e] == g.edgeTarget[e]) return;
  for (size_t at = 0; at + 1 < points.size(); ++at) {
    const Point p = points[at], q = points[at + 1];
    if (std::abs(p.x - q.x) < 1e-6 && std::abs(p.y - q.y) > 1e-6) addLeg(bands, straight, {p.x, p.y, q.y, e});
    if (!g.flatLegsOnTracks || !flat(p, q)) continue;
    const double middle = (p.y + q.y) / 2;
    addLeg(bands, straight, {p.x, p.y, middle, e});
    addLeg(bands, straight, {q.x, q.y, middle, e});
  }
}

void addStraightRuns(const Graph &g, const std::vector<RankBand> &bands, StraightLegs &straight) {
  for (EdgeId e : g.edgeIDs()) addStraightRuns(g, bands, straight, e);
}

// How far a drawn curve keeps from a straight leg it stands beside.
constexpr double besideRoom = 3;

// Across per along of two lines a reader tells crossing from running
// along one another: about 27 degrees.
constexpr double crossingSlant = 0.5;

// Whether a piece of a curve comes within `besideRoom` of a straight leg
// heading along it, steeper than a crossing a reader tells from running
// along.
bool alongLeg(const std::vector<std::pair<Point, Point>> &pieces, const StraightLeg &leg) {
  return std::any_of(pieces.begin(), pieces.end(), [&](const auto &piece) {
    const auto [p, q] = piece;
    const double lo = std::min(p.x, q.x), hi = std::max(p.x, q.x);
    return lo < leg.x + besideRoom && hi > leg.x - besideRoom && std::max(p.y, q.y) > leg.from &&
           std::min(p.y, q.y) < leg.to && std::abs(q.x - p.x) < crossingSlant * std::abs(q.y - p.y);
  });
}

// The drawn B-spline near a point of a route bulges off it toward the
// points before and after: where a straight leg of another route crosses
// the point's band within that curve's reach, the two cross at a slant so
// shallow that they lie on one another for a stretch. Such a point's route
// runs straight across the band too, beside the leg. Returns whether a
// route turned straight anywhere; its new legs are filed with the others.
bool straightenBesideOnce(Graph &g, const std::vector<RankBand> &bands, StraightLegs &straight) {
  bool changed = false;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e], w = g.edgeTarget[e];
    std::vector<Point> &points = g.label(e).points;
    if (v == w || points.empty() || !isPlacedNode(g, v) || !isPlacedNode(g, w)) continue;
    const NodeLabel &a = g.nodes[v], &b = g.nodes[w];
    if (*a.rank == *b.rank) continue;
    const double down = *a.rank < *b.rank ? 1 : -1;
    std::vector<Point> control{{a.x, a.y}};
    control.insert(control.end(), points.begin(), points.end());
    control.push_back({b.x, b.y});
    std::vector<Point> out;
    bool turned = false;
    for (size_t i = 1; i + 1 < control.size(); ++i) {
      const Point p = control[i];
      const RankBand *band = bandAt(bands, p.y);
      // A neighbour straight on along the axis, or across a flat leg that
      // drops square to its track: the route already runs straight there.
      const auto along = [&](Point q) { return std::abs(q.x - p.x) < 1e-6 || (g.flatLegsOnTracks && flat(p, q)); };
      const bool before = along(control[i - 1]), after = along(control[i + 1]);
      // Straight on one side and next to its end node on the other, the
      // route turns square out of that node's side already (ports).
      const bool square = (before && (after || i + 2 == control.size())) || (after && i == 1);
      const auto legs = band ? straight.find(band) : straight.end();
      if (legs == straight.end() || square) {
        out.push_back(p);
        continue;
      }
      const auto [reachTop, reachBottom] = reachOf(bands, *band);
      // Only the side it would turn on: straight on the other, the curve
      // there stays as it is.
      const std::vector<std::pair<Point, Point>> pieces =
          curveAcross(control, i, reachTop, reachBottom, !before, !after);
      double lo = p.x, hi = p.x;
      for (const auto &[from, to] : pieces) lo = std::min({lo, from.x, to.x}), hi = std::max({hi, from.x, to.x});
      bool crossed = false;
      for (auto leg =
               std::lower_bound(legs->second.begin(), legs->second.end(), StraightLeg{lo - besideRoom, 0, 0, {}});
           leg != legs->second.end() && leg->x < hi + besideRoom && !crossed; ++leg)
        crossed = leg->edge != e && std::abs(leg->x - p.x) >= besideRoom && alongLeg(pieces, *leg);
      // Straight, the route turns at the band's sides: not where a corner
      // it cuts would reach into a node. Past an oval's box corner it
      // reaches into none; but a line of a stick figure keeps to the box,
      // as its ways round the name are made from the route's shape.
      const Point top{p.x, down > 0 ? band->top : band->bottom}, bottom{p.x, down > 0 ? band->bottom : band->top};
      const bool ovals = !a.linesTurnOut && !b.linesTurnOut;
      if (crossed && (blockedAnywhere(g, bands, control[i - 1], top, v, w, g.edgeLabels[e], ovals) ||
                      blockedAnywhere(g, bands, bottom, control[i + 1], v, w, g.edgeLabels[e], ovals)))
        crossed = false;
      // Straight on one side, nor where it would swing from its one turn
      // to its next lane so far across for its length along that it runs
      // as shallowly across the tracks there as the curve ran along the
      // leg. A swing steeper than that crosses them plainly, however
      // slanted: left a curve, it ran down the leg beside it.
      const auto steep = [&](Point turn, Point next) {
        return crossingSlant * std::abs(next.x - turn.x) <= std::abs(next.y - turn.y);
      };
      if (crossed && ((before && !steep(bottom, control[i + 1])) || (after && !steep(top, control[i - 1]))))
        crossed = false;
      if (!crossed) {
        out.push_back(p);
        continue;
      }
      // A side the route already runs straight on from keeps its points:
      // a turn past them would double back.
      if (!before) out.insert(out.end(), 2, top);
      out.push_back(p);
      if (!after) out.insert(out.end(), 2, bottom);
      turned = true;
    }
    points = std::move(out);
    // Its new run across the band, and the drops to the tracks its flat
    // legs take there, are lines the curves of other routes keep off too.
    if (turned) addStraightRuns(g, bands, straight, e);
    changed |= turned;
  }
  return changed;
}

// Routes turned straight beside other routes' straight legs, again while
// one turns: a route turned straight is a leg that routes looked at before
// it may cross as shallowly. A few rounds settle it; each turns only a
// curve to straight lines, which stay straight.
void straightenBeside(Graph &g, const std::vector<RankBand> &bands, StraightLegs &straight) {
  if (straight.empty()) return;
  for (auto &[band, legs] : straight) std::sort(legs.begin(), legs.end());
  constexpr int rounds = 3;
  for (int round = 0; round < rounds && straightenBesideOnce(g, bands, straight); ++round) {
  }
}

}  // namespace

// Each looped node's box with its loops and their labels beside it, which
// stand in the room its rank kept for them.
std::map<NodeId, Rect> loopedBoxes(const Graph &g) {
  std::map<NodeId, Rect> out;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e];
    const EdgeLabel &label = g.label(e);
    if (v != g.edgeTarget[e] || label.points.empty()) continue;
    const NodeLabel &n = g.nodes[v];
    auto [at, made] = out.try_emplace(v, Rect{left(n), n.y - n.height / 2, n.width, n.height});
    Rect &box = at->second;
    for (const Point &p : label.points) box = rectIncluding(box, p);
    if (const std::optional<Rect> beside = loopLabelBox(g, e)) box = box.unionWith(*beside);
  }
  return out;
}

std::vector<RankBand> rankBands(const Graph &g) {
  const std::map<NodeId, Rect> looped = loopedBoxes(g);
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
    for (NodeId v : band.nodes) {
      const NodeLabel &n = g.nodes[v];
      const auto loops = looped.find(v);
      band.boxes.push_back(loops != looped.end() ? loops->second : Rect{left(n), n.y - n.height / 2, n.width, n.height});
    }
    out.push_back(std::move(band));
  }
  return out;
}

void keepLegsInBands(Graph &g, const std::vector<RankBand> &bands) {
  // Where routes turn out of their end node's band: per node and side, the
  // route and the index of its first turn point, with the point it heads for.
  struct Port {
    EdgeId edge;
    bool atEnd;  // the route's last turn, else its first
    double toward;
  };
  std::map<std::pair<NodeId, bool>, std::vector<Port>> ports;
  StraightLegs straight;
  const std::set<std::pair<NodeId, bool>> roomy =
      g.flatLegsTurnOut && g.flatLegsOnTracks ? sidesWithRoom(g, bands) : std::set<std::pair<NodeId, bool>>{};
  // Flat legs at a side too narrow to turn out of apart come in over a
  // flank instead: per node and flank (its right one, else its left).
  const bool flanksTaken = g.flatLegsTurnOut && g.flatLegsOnTracks;
  std::map<std::pair<NodeId, bool>, std::vector<FlankEnd>> flanks;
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
    // Another edge's label may stand beside an end node in its rank: a leg
    // heading aslant into or out of the node would run through it.
    bool fromSide = first && blocked(g, *first, start, label.points.front(), v, w, own, true);
    if (fromSide) turn(a.x, outerEdge(*first, a, down));
    for (size_t i = 0; i < label.points.size(); ++i) {
      const Point p = label.points[i];
      const Point before = out.empty() ? start : out.back();
      const Point after = i + 1 < label.points.size() ? label.points[i + 1] : end;
      const RankBand *band = bandAt(bands, p.y);
      // The drawn B-spline cuts the corner at a point, from about halfway
      // along the leg before it to halfway along the next, bulging toward
      // the point: at its deepest a third of the way from the point to the
      // middle of its neighbours. Round a node's corner in a sharp turn,
      // that bulge lies in the node where the chord passes clear of it.
      const Point deepest{(before.x + 4 * p.x + after.x) / 6, (before.y + 4 * p.y + after.y) / 6};
      const bool cut = blockedAnywhere(g, bands, halfway(before, p), deepest, v, w, own) ||
                       blockedAnywhere(g, bands, deepest, halfway(p, after), v, w, own);
      if (band && (cut || blocked(g, *band, before, p, v, w, own, true) || blocked(g, *band, p, after, v, w, own, true))) {
        // The point itself stays on the route: a label's centre is one.
        turn(p.x, down > 0 ? band->top : band->bottom);
        out.push_back(p);
        turn(p.x, down > 0 ? band->bottom : band->top);
        straight[band].push_back({p.x, band->top, band->bottom, e});
      } else {
        out.push_back(p);
      }
    }
    // A first point moved to its band's edge changes the first leg. A leg
    // that sets off flat, far past the node's side, turns out of it too,
    // and crosses the gap on a track of its own (onTracks()).
    if (!fromSide && first && (blocked(g, *first, start, out.front(), v, w, own, true) ||
                                 (roomy.count({v, down > 0}) && flatFrom(a, *first, down, out.front())))) {
      fromSide = true;
      out.insert(out.begin(), 2, Point{a.x, outerEdge(*first, a, down)});
    }
    if (fromSide) ports[{v, down > 0}].push_back({e, false, out[2].x});
    else if (flanksTaken && first && flatFrom(a, *first, down, out.front()))
      flanks[{v, out.front().x > a.x}].push_back({e, false, down > 0, out.front()});
    if (last && (blocked(g, *last, out.back(), end, v, w, own, true) ||
                 (roomy.count({w, down < 0}) && flatFrom(b, *last, -down, out.back())))) {
      const double toward = out.back().x;
      turn(b.x, outerEdge(*last, b, -down));
      ports[{w, down < 0}].push_back({e, true, toward});
    } else if (flanksTaken && last && flatFrom(b, *last, -down, out.back())) {
      flanks[{w, out.back().x > b.x}].push_back({e, true, down < 0, out.back()});
    }
    label.points = std::move(out);
  }
  addStraightRuns(g, bands, straight);
  straightenBeside(g, bands, straight);
  // A node's loops stand on its right flank.
  std::set<NodeId> looped;
  for (EdgeId e : g.edgeIDs())
    if (g.edgeSource[e] == g.edgeTarget[e]) looped.insert(g.edgeSource[e]);
  const Passing passing = flanks.empty() ? Passing{} : passingRoutes(g, bands);
  FlankWays flankWays;
  for (const auto &[flank, list] : flanks)
    if (!flank.second || !looped.count(flank.first))
      enterFlank(g, bands, passing, flank.first, flank.second, list, flankWays);
  // The other routes at a side that some turn out of turn out of it too:
  // else one would come in just where a turned one was put.
  std::set<std::pair<EdgeId, bool>> turned;
  for (const auto &[side, list] : ports)
    for (const Port &port : list) turned.insert({port.edge, port.atEnd});
  for (EdgeId e : g.edgeIDs()) {
    const NodeId v = g.edgeSource[e], w = g.edgeTarget[e];
    std::vector<Point> &points = g.label(e).points;
    if (v == w || points.empty() || !isPlacedNode(g, v) || !isPlacedNode(g, w)) continue;
    for (const bool atEnd : {false, true}) {
      const NodeLabel &n = g.nodes[atEnd ? w : v];
      const Point next = atEnd ? points.back() : points.front();
      const bool below = next.y > n.y;
      auto side = ports.find({atEnd ? w : v, below});
      if (side == ports.end() || !roomy.count(side->first) || turned.count({e, atEnd})) continue;
      const RankBand *band = bandOf(bands, *n.rank);
      if (!band || std::abs(next.y - n.y) <= n.height / 2) continue;
      const Point port{n.x, outerEdge(*band, n, below ? 1 : -1)};
      points.insert(atEnd ? points.end() : points.begin(), 2, port);
      side->second.push_back({e, atEnd, next.x});
    }
  }
  // Routes that turn out of one side of a node share it side by side, in
  // the order of where they head, so that none runs over another.
  for (auto &[side, list] : ports) {
    const NodeLabel &n = g.nodes[side.first];
    std::stable_sort(list.begin(), list.end(), [](const Port &a, const Port &b) { return a.toward < b.toward; });
    // Lines that turn out however many share the side stand apart still,
    // the row reaching past the node where they must: the drawing takes
    // them on from there.
    const double gap = std::max(std::min(g.edgeSeparation, n.width / double(list.size() + 1)),
                                n.linesTurnOut ? trackApart : 0.0);
    std::vector<double> toward;
    for (const Port &port : list) toward.push_back(port.toward);
    const double shift = portRowShift(toward, n, gap);
    for (size_t i = 0; i < list.size(); ++i) {
      const double x = n.x + shift + (double(i) - double(list.size() - 1) / 2) * gap;
      std::vector<Point> &points = g.label(list[i].edge).points;
      const size_t at = list[i].atEnd ? points.size() - 2 : 0;
      points[at].x = points[at + 1].x = x;
    }
  }
  if (g.flatLegsOnTracks) onTracks(g, bands);
  clearFlankWays(g, flankWays);
}

}  // namespace lumard::LayeredLayout
