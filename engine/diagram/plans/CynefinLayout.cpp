// Cynefin frameworks on a 520-point board, larger where the items or the
// transitions need it: four tinted quadrants and a dashed ellipse for
// confusion, each domain's title and bulleted items, and the transitions
// as arrows bent to the left of their way, bent otherwise, leaving and
// reaching other points of their domains or going around the ellipse where
// that keeps them off the items' text and out of other domains, each label
// on or beside its own arrow; a transition within one domain is a loop in
// it.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/plans/PlanDrawing.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::PlanLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using SceneParts::shape;

constexpr double kSide = 260;  // of a quadrant, unless its items need more
// Quadrants grow by this until every list fits; at most to the largest,
// past which the board would be too large to read and lists run on.
constexpr double kGrowth = 20, kLargestSide = 1400;

struct Domain {
  const char *name;
  const char *title;
  Rect area;
  Point titleCenter;
  double firstItem;  // from the area's top
  double itemShift;  // from the area's middle
  bool quadrant;
};

// In colour order.
constexpr std::array<Domain, 5> kDomains = {{
    {"complex", "Complex", {0, 0, 260, 260}, {130, 22}, 46, -20, true},
    {"complicated", "Complicated", {260, 0, 260, 260}, {390, 22}, 46, 20, true},
    {"clear", "Clear", {260, 260, 260, 260}, {390, 498}, 30, 20, true},
    {"chaotic", "Chaotic", {0, 260, 260, 260}, {130, 498}, 30, -20, true},
    {"confusion", "Confusion", {200, 215, 120, 90}, {260, 231}, 34, 20, false},
}};

const Domain *domainNamed(std::string_view name) {
  for (const Domain &d : kDomains)
    if (name == d.name) return &d;
  return nullptr;
}

// A domain's area on a board of quadrants `side` wide: the table's, scaled;
// the confusion ellipse's box keeps its size about the board's centre.
Rect areaOf(const Domain &d, double side) {
  if (!d.quadrant) return {{side - 60, side - 45}, d.area.size};
  const double f = side / kSide;
  return {{d.area.minX() * f, d.area.minY() * f}, {side, side}};
}

// Upper titles stay 22 below the quadrant's top, lower ones 22 above its
// bottom, confusion's 16 below its box's top.
Point titleCenterOf(const Domain &d, double side) {
  const Rect area = areaOf(d, side);
  if (!d.quadrant) return {area.midX(), area.minY() + 16};
  return {area.midX(), d.titleCenter.y < d.area.midY() ? area.minY() + 22 : area.maxY() - 22};
}

// Items of the confusion ellipse wrap at its width near the top and sit
// centred; quadrant items stay inside their tile.
constexpr double kConfusionWrap = 108, kQuadrantWrap = 208;

bool overlap(const Rect &a, const Rect &b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// The frames of the item texts, for transitions to stay clear of: one
// list per domain, stacked from the top down, so a probe looks only at the
// lists it meets and, in each, at the frames level with it.
class ItemFrames {
 public:
  void add(size_t domain, const Rect &frame) {
    if (domain >= lists_.size()) lists_.resize(domain + 1);
    List &list = lists_[domain];
    list.bounds = list.frames.empty() ? frame : list.bounds.unionWith(frame);
    list.frames.push_back(frame);
  }
  bool hit(const Rect &probe) const {
    for (const List &list : lists_) {
      if (list.frames.empty() || !overlap(list.bounds, probe)) continue;
      auto at = std::lower_bound(list.frames.begin(), list.frames.end(), probe.minY(),
                                 [](const Rect &f, double y) { return f.maxY() < y; });
      for (; at != list.frames.end() && at->minY() <= probe.maxY(); ++at)
        if (at->minX() < probe.maxX() && probe.minX() < at->maxX()) return true;
    }
    return false;
  }
  // The box about a domain's frames, none without any.
  std::optional<Rect> bounds(size_t domain) const {
    if (domain >= lists_.size() || lists_[domain].frames.empty()) return std::nullopt;
    return lists_[domain].bounds;
  }

 private:
  struct List {
    Rect bounds;
    std::vector<Rect> frames;
  };
  std::vector<List> lists_;
};

// The confusion ellipse, grown about the board's centre when its items
// reach past the default one: taller first, as items stack downwards
// between the lower quadrants' lists, then wider and taller alike for an
// item that reaches its sides.
Rect confusionArea(const std::vector<Rect> &frames, double side) {
  const Point center{side, side};
  const Rect base = areaOf(kDomains[4], side);
  const double a = base.size.width / 2;
  double b = base.size.height / 2;
  for (const Rect &f : frames)
    for (double x : {f.minX(), f.maxX()})
      for (double y : {f.minY(), f.maxY()})
        if (const double across = (x - center.x) / a; std::abs(across) < 0.9)
          b = std::max(b, std::abs(y - center.y) / std::sqrt(1 - across * across));
  double grow = 1;
  for (const Rect &f : frames)
    for (double x : {f.minX(), f.maxX()})
      for (double y : {f.minY(), f.maxY()})
        grow = std::max(grow, std::hypot((x - center.x) / a, (y - center.y) / b));
  return {{center.x - a * grow, center.y - b * grow}, {2 * a * grow, 2 * b * grow}};
}

void tiles(DiagramScene &scene, const Rect &confusion, double side) {
  for (int c : {0, 1, 3, 2}) {
    const DiagramRole color = DiagramRole::series(c);
    scene.items.push_back(shape(Path::rect(areaOf(kDomains[size_t(c)], side).insetBy(2, 2)),
                                DiagramPaint::faded(color, 0.2), DiagramPaint::of(color), 1.5));
  }
  scene.items.push_back(shape(Path::ellipse(confusion), DiagramPaint::of(Role::nodeFill),
                              DiagramPaint::of(DiagramRole::series(4)), 1.5, {4, 3}));
}

Point along(Point from, Point to, double f) { return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)}; }

constexpr size_t kConfusion = 4;

// Whether domains `a` and `b` are quadrants meeting only at the board's
// centre.
bool oppositeQuadrants(size_t a, size_t b) { return a < kConfusion && b < kConfusion && (a ^ b) == 2; }

// A loop's height above its foot, with its label's plate standing on its
// top, and the room kept about it.
double loopHeight(const graphics::Size &plate) { return 35 + plate.height / 2; }
constexpr double kLoopMargin = 14;

// The domains as regions of the board: the four tiles and, over the corner
// where they meet, the confusion ellipse.
struct Regions {
  double side;
  Rect confusion;

  // How far a point lies from the ellipse's centre in its radii grown by
  // `by`: under 1 inside.
  double reach(Point p, double by) const {
    const double a = confusion.size.width / 2 + by, b = confusion.size.height / 2 + by;
    if (a <= 0 || b <= 0) return INFINITY;
    return std::hypot((p.x - confusion.midX()) / a, (p.y - confusion.midY()) / b);
  }
  // How far a point outside the ellipse lies from its outline (0 inside),
  // where under `enough`: along the nearest quarter of the outline, whose
  // distance to a point outside falls and rises but once. The ellipse
  // grown by `r` from its centre stands at least `r - 1` times its
  // smaller radius from it all round.
  double outlineGap(Point p, double enough = INFINITY) const {
    const double r = reach(p, 0), a = confusion.size.width / 2, b = confusion.size.height / 2;
    if (r <= 1) return 0;
    if ((r - 1) * std::min(a, b) >= enough) return enough;
    const double x = std::abs(p.x - confusion.midX()), y = std::abs(p.y - confusion.midY());
    const auto gap = [&](double t) { return std::hypot(x - a * std::cos(t), y - b * std::sin(t)); };
    double low = 0, high = M_PI / 2;
    for (int i = 0; i < 24; ++i) {
      const double l = low + (high - low) / 3, h = high - (high - low) / 3;
      if (gap(l) < gap(h))
        high = h;
      else
        low = l;
    }
    return gap((low + high) / 2);
  }
  Rect tile(size_t q, double margin) const { return areaOf(kDomains[q], side).insetBy(2 + margin, 2 + margin); }
  // Whether a line that starts or ends at a point reads as leaving or
  // reaching domain `d`: inside it, and `margin` clear of the outline of
  // any other it could be read as ending at.
  bool within(Point p, size_t d, double margin) const {
    if (d == kConfusion) return reach(p, -4) < 1;
    return tile(d, 4).contains(p) && outlineGap(p, margin + 1) > margin;
  }
  // Whether a point lies `margin` deep in a domain other than `a` and `b`
  // (where the ellipse covers a tile, in confusion), or off the board.
  // Opposite quadrants meet only at the board's centre: a way between
  // them crosses what stands there, the ellipse or another quadrant's
  // corner, and reads as passing by while it keeps within half a quadrant
  // of the centre.
  bool elsewhere(Point p, size_t a, size_t b, double margin) const {
    if (!Rect{{0, 0}, {2 * side, 2 * side}}.contains(p)) return true;
    const bool opposite = oppositeQuadrants(a, b);
    if (opposite && std::hypot(p.x - side, p.y - side) < side / 2 - 2 * margin) return false;
    // A way between quadrants keeps off the ellipse's outline too.
    if (!opposite && reach(p, a != kConfusion && b != kConfusion ? margin : -margin) < 1)
      return a != kConfusion && b != kConfusion;
    for (size_t q = 0; q < kConfusion; ++q)
      if (q != a && q != b && tile(q, margin).contains(p) && (opposite || reach(p, margin) > 1)) return true;
    return false;
  }
};

// A piece of a transition's curve, a cubic.
struct Cubic {
  Point start, c1, c2, end;
  Point at(double u) const {
    const double v = 1 - u, a = v * v * v, b = 3 * u * v * v, c = 3 * u * u * v, d = u * u * u;
    return {a * start.x + b * c1.x + c * c2.x + d * end.x, a * start.y + b * c1.y + c * c2.y + d * end.y};
  }
  Point heading(double u) const {
    const double v = 1 - u;
    const double x = v * v * (c1.x - start.x) + 2 * u * v * (c2.x - c1.x) + u * u * (end.x - c2.x);
    const double y = v * v * (c1.y - start.y) + 2 * u * v * (c2.y - c1.y) + u * u * (end.y - c2.y);
    const double length = std::max(std::hypot(x, y), 0.001);
    return {x / length, y / length};
  }
};

// A transition's curve: one cubic, or two meeting smoothly at a point it
// passes on its way around something.
struct Way {
  Cubic first, second;
  bool twoPieces = false;

  Point start() const { return first.start; }
  Point end() const { return (twoPieces ? second : first).end; }
  // The curve's point at parameter u, 0 to 1 along it.
  Point at(double u) const {
    if (!twoPieces) return first.at(u);
    return u < 0.5 ? first.at(2 * u) : second.at(2 * u - 1);
  }
  // Its direction at parameter u, of unit length.
  Point heading(double u) const {
    if (!twoPieces) return first.heading(u);
    return u < 0.5 ? first.heading(2 * u) : second.heading(2 * u - 1);
  }
  Path path() const {
    Path out;
    out.moveTo(first.start);
    out.curveTo(first.c1, first.c2, first.end);
    if (twoPieces) out.curveTo(second.c1, second.c2, second.end);
    return out;
  }
};

// The usual bend between two domains: the control point `bend` times the
// way off the middle of the way to the left, the ends `cut` of the way from
// the anchors towards it.
Way bent(Point s, Point t, double bend, double cut) {
  const Point c{(s.x + t.x) / 2 + bend * (t.y - s.y), (s.y + t.y) / 2 - bend * (t.x - s.x)};
  const Point a = along(s, c, cut), e = along(t, c, cut);
  return {{a, along(a, c, 2.0 / 3), along(e, c, 2.0 / 3), e}};
}

// A way from `s` to `t` that passes `w` heading along `h` (of unit
// length), each piece leaving and reaching its ends a third of its span
// along its heading there.
Way via(Point s, Point w, Point h, Point t) {
  const double in = std::hypot(w.x - s.x, w.y - s.y) / 3, out = std::hypot(t.x - w.x, t.y - w.y) / 3;
  return {{s, along(s, w, 1.0 / 3), {w.x - in * h.x, w.y - in * h.y}, w},
          {w, {w.x + out * h.x, w.y + out * h.y}, along(t, w, 1.0 / 3), t},
          true};
}

// A transition from a domain to itself: a loop standing on `foot`, back
// down beside where it rose.
Way loop(Point foot) {
  return {{{foot.x - 9, foot.y}, {foot.x - 34, foot.y - 46}, {foot.x + 34, foot.y - 46}, {foot.x + 9, foot.y}}};
}

// Where a transition may leave or reach domain `d` on its way to or from
// `other`: a tile's centre first, then points around it; in the ellipse,
// its side towards the other domain first.
std::vector<Point> anchors(size_t d, size_t other, const Regions &r) {
  if (d == kConfusion) {
    const Point c{r.confusion.midX(), r.confusion.midY()};
    if (other == kConfusion) return {c};
    const Rect far = r.tile(other, 0);
    const double dx = far.midX() < c.x ? -1 : 1, dy = far.midY() < c.y ? -1 : 1;
    const double a = r.confusion.size.width / 2, b = r.confusion.size.height / 2;
    std::vector<Point> out;
    for (double f : {0.45, 0.7, 0.25})
      for (const auto [ux, uy] : {std::pair{dx * 0.8, dy * 0.8}, {dx, 0.0}, {0.0, dy}})
        out.push_back({c.x + f * ux * a, c.y + f * uy * b});
    // Then between those and up to just inside the outline, where a crowd
    // of items leaves room.
    for (double f : {0.45, 0.7, 0.9})
      for (const auto [ux, uy] : {std::pair{dx * 0.9, dy * 0.45}, {dx * 0.45, dy * 0.9}})
        out.push_back({c.x + f * ux * a, c.y + f * uy * b});
    for (const auto [ux, uy] : {std::pair{dx * 0.8, dy * 0.8}, {dx, 0.0}, {0.0, dy}})
      out.push_back({c.x + 0.9 * ux * a, c.y + 0.9 * uy * b});
    out.push_back(c);
    return out;
  }
  const Rect t = r.tile(d, 0);
  std::vector<Point> out{{t.midX(), t.midY()}};
  for (const auto [fx, fy] : {std::pair{0.5, 0.3}, {0.5, 0.7}, {0.3, 0.5}, {0.7, 0.5}})
    out.push_back({t.minX() + fx * t.width(), t.minY() + fy * t.height()});
  return out;
}

// Where a loop of domain `d` may stand: about the tile's centre, nearest
// first, or in the ellipse.
std::vector<Point> loopFeet(size_t d, const Regions &r) {
  std::vector<Point> out;
  if (d == kConfusion) {
    // The room kept below its items first, from the bottom up.
    constexpr int kSteps = 12;
    const Rect box = r.confusion;
    for (int j = kSteps; j >= 0; --j)
      for (int i : {6, 5, 7, 4, 8, 3, 9, 2, 10}) {
        const Point p{box.minX() + box.width() * i / kSteps, box.minY() + box.height() * j / kSteps};
        if (r.reach(p, -kLoopMargin) < 1) out.push_back(p);
      }
    return out;
  }
  const Rect t = r.tile(d, 0).insetBy(40, 30).offsetBy(0, 20);
  constexpr int kSteps = 6;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      out.push_back({t.minX() + t.width() * i / kSteps, t.minY() + t.height() * j / kSteps});
  const Point c{t.midX(), t.midY()};
  std::stable_sort(out.begin(), out.end(), [&](Point a, Point b) {
    return std::hypot(a.x - c.x, a.y - c.y) < std::hypot(b.x - c.x, b.y - c.y);
  });
  return out;
}

// Whether a plate at `r` leaves its curve in sight where it leaves and
// where it reaches its domains: at least `kShown` of it either side.
bool showsEnds(const Way &way, const Rect &r) {
  constexpr int kSamples = 32;
  constexpr double kShown = 12;
  std::array<Point, kSamples + 1> at;
  int first = -1, last = -1;
  for (int i = 0; i <= kSamples; ++i) {
    at[size_t(i)] = way.at(double(i) / kSamples);
    if (r.insetBy(-1, -1).contains(at[size_t(i)])) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return true;
  const auto length = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i)
      sum += std::hypot(at[size_t(i + 1)].x - at[size_t(i)].x, at[size_t(i + 1)].y - at[size_t(i)].y);
    return sum;
  };
  return length(0, first) >= kShown && length(last, kSamples) >= kShown;
}

// The first place of a label plate `clear` allows that leaves the curve's
// ends in sight: on its curve, at its middle or the nearest place along
// it, else beside the curve, a side of the plate on it (above or below
// it, then left or right), else leaning on it by a corner.
std::optional<Point> platePlace(const Way &way, const graphics::Size &plate,
                                const std::function<bool(const Rect &)> &clear) {
  const auto frame = [&](Point p) { return Rect{{p.x - plate.width / 2, p.y - plate.height / 2}, plate}; };
  const auto free = [&](Point p) { return showsEnds(way, frame(p)) && clear(frame(p)); };
  static constexpr double kAlong[] = {0.5, 0.45, 0.55, 0.4, 0.6, 0.35, 0.65, 0.3, 0.7, 0.25, 0.75, 0.2, 0.8};
  for (double u : kAlong)
    if (const Point p = way.at(u); free(p)) return p;
  const double dx = plate.width / 2 + 1, dy = plate.height / 2 + 1;
  for (double u : kAlong) {
    const Point p = way.at(u), d = way.heading(u);
    // Across the curve first: above or below a flat one, beside a steep one.
    const bool flat = std::abs(d.x) >= std::abs(d.y);
    const Point across[] = {{0, -dy}, {0, dy}, {-dx, 0}, {dx, 0}};
    for (int k = 0; k < 4; ++k)
      if (const Point o = across[flat ? k : (k + 2) % 4], q{p.x + o.x, p.y + o.y}; free(q)) return q;
  }
  // A corner leaning on the tangent stands off a curve bending away: the
  // plate slides in over the curve until it is as near.
  const auto near = [&](const Rect &r) {
    constexpr int kSamples = 32;
    const Rect reach = r.insetBy(-3, -3);
    for (int i = 0; i <= kSamples; ++i)
      if (reach.contains(way.at(double(i) / kSamples))) return true;
    return false;
  };
  for (double u : kAlong) {
    const Point p = way.at(u), d = way.heading(u), n{-d.y, d.x};
    const double off = std::abs(n.x) * plate.width / 2 + std::abs(n.y) * plate.height / 2 + 1;
    for (double side : {1.0, -1.0})
      for (double f : {1.0, 0.8, 0.6})
        if (const Point q{p.x + side * f * off * n.x, p.y + side * f * off * n.y}; near(frame(q)) && free(q))
          return q;
  }
  return std::nullopt;
}

// The ground the curves drawn so far cover, in cells a few points wide:
// a later curve keeps off it rather than run along one.
class Trail {
 public:
  void add(const Way &w) {
    for (int i = 0; i <= kSamples; ++i) cells_.insert(cell(w.at(double(i) / kSamples)));
  }
  bool near(Point p) const {
    const auto [x, y] = split(p);
    for (int64_t i = -1; i <= 1; ++i)
      for (int64_t j = -1; j <= 1; ++j)
        if (cells_.count(key(x + i, y + j))) return true;
    return false;
  }

 private:
  static constexpr int kSamples = 48;
  static constexpr double kCell = 4;
  static std::pair<int64_t, int64_t> split(Point p) {
    return {int64_t(std::floor(p.x / kCell)), int64_t(std::floor(p.y / kCell))};
  }
  static int64_t key(int64_t x, int64_t y) { return x * 1000003 + y; }
  int64_t cell(Point p) const { return key(split(p).first, split(p).second); }
  std::unordered_set<int64_t> cells_;
};

// What a transition keeps clear of.
struct Obstacles {
  const ItemFrames &items;
  const LabelRoom &heads;
  const LabelRoom &plates;  // where the labels before stand, for now
  const Regions &regions;
  const Trail &trail;

  // Whether a label plate may stand at `r`.
  bool plateFree(const Rect &r) const {
    const Rect board{{0, 0}, {2 * regions.side, 2 * regions.side}};
    return r.minX() >= board.minX() && r.maxX() <= board.maxX() && r.minY() >= board.minY() &&
           r.maxY() <= board.maxY() && !items.hit(r) && heads.free(r) && plates.free(r);
  }
};

// The arrowhead at `e` pointing along `u`.
Path arrowhead(Point e, Point u) {
  const Point b{e.x - 8.5 * u.x, e.y - 8.5 * u.y};
  Path head;
  head.addLines({e, {b.x - 4.4 * u.y, b.y + 4.4 * u.x}, {b.x + 4.4 * u.y, b.y - 4.4 * u.x}});
  head.closeSubpath();
  return head;
}
Rect headFrame(Point e, Point u) { return arrowhead(e, u).bounds(); }

// How much of a transition from domain `from` to `to` misleads, counting
// up to `enough`: points of the curve on an item or in a third domain; a
// label plate or arrowhead hiding an item (a head also an earlier head),
// or an end that does not stand clearly in its domain, each outweigh the
// whole curve.
int hits(const Way &w, size_t from, size_t to, const graphics::Size &plate, const Obstacles &o, int enough) {
  constexpr int kMostSamples = 24, kCovered = 2 * (kMostSamples + 1);
  const int samples = w.twoPieces ? kMostSamples : 16;
  // Farther from an outline than a line may end from its box.
  constexpr double kEndRoom = 16;
  int count = 0;
  if (!o.regions.within(w.start(), from, kEndRoom)) count += kCovered;
  // In a quadrant, the whole head, and a little behind it, too: a line
  // reads as reaching the outline nearest its head.
  const Point e = w.end(), u = w.heading(1), b{e.x - 10 * u.x, e.y - 10 * u.y};
  const Point behind[] = {b, {b.x - 5 * u.y, b.y + 5 * u.x}, {b.x + 5 * u.y, b.y - 5 * u.x}};
  if (!o.regions.within(e, to, kEndRoom) ||
      (to != kConfusion && !std::all_of(std::begin(behind), std::end(behind),
                                        [&](Point p) { return o.regions.within(p, to, kEndRoom); })))
    count += kCovered;
  const Rect head = headFrame(e, u).insetBy(-2, -2);
  if (o.items.hit(head) || !o.heads.free(head)) count += kCovered;
  // Each piece of the curve between two samples, by its box: a line
  // across the corner of an item between them meets it too.
  Point last = w.start();
  for (int i = 0; i <= samples && count < enough; ++i) {
    const Point p = w.at(double(i) / samples);
    const Rect piece = rectSpanning(p, last).insetBy(-3, -3);
    // Near an earlier curve at its ends too: a tip or a start on another
    // line reads as running on into it.
    count += o.items.hit(piece) + o.regions.elsewhere(p, from, to, 4) + 3 * o.trail.near(p);
    last = p;
  }
  // Last, as the dearest test.
  if (count < enough && plate.width > 0 &&
      !platePlace(w, plate, [&](const Rect &r) { return o.plateFree(r) && !overlap(r, head); }))
    count += kCovered;
  return count;
}

// A point a detour may pass, and the heading it passes on there if it
// has one of its own.
struct Pass {
  Point at;
  std::optional<Point> heading;
};

// The points a detour may pass: about the ellipse, just clear of its
// outline, and on a grid over the board; and above and below the column of
// confusion's title and items, level, where a way between opposite
// quadrants keeps near the centre once the column stands taller than
// that.
std::vector<Pass> passes(const Regions &r, const ItemFrames &items) {
  std::vector<Pass> out;
  if (const std::optional<Rect> column = items.bounds(kConfusion))
    for (double gap : {8.0, 14.0})
      for (double x : {column->midX(), column->minX(), column->maxX()})
        for (double y : {column->minY() - gap, column->maxY() + gap}) out.push_back({{x, y}, Point{1, 0}});
  const double a = r.confusion.size.width / 2, b = r.confusion.size.height / 2;
  constexpr int kAround = 24, kGrid = 20;
  for (double gap : {18.0, 36.0})
    for (int i = 0; i < kAround; ++i) {
      const double t = 2 * M_PI * i / kAround;
      const double x = std::cos(t), y = std::sin(t);
      // Off the outline along its normal there.
      const Point n{b * x, a * y};
      const double length = std::hypot(n.x, n.y);
      out.push_back(
          {{r.confusion.midX() + a * x + gap * n.x / length, r.confusion.midY() + b * y + gap * n.y / length}, {}});
    }
  for (int i = 1; i < kGrid; ++i)
    for (int j = 1; j < kGrid; ++j) out.push_back({{2 * r.side * i / kGrid, 2 * r.side * j / kGrid}, {}});
  return out;
}

// The headings a detour from `s` to `t` may pass `w` on: straight on,
// and, near the ellipse, along its outline, to go around it.
std::vector<Point> headings(const Pass &pass, Point s, Point t, const Regions &r) {
  const auto unit = [](Point h) {
    const double length = std::max(std::hypot(h.x, h.y), 0.001);
    return Point{h.x / length, h.y / length};
  };
  const Point straight = unit({t.x - s.x, t.y - s.y}), w = pass.at;
  // Its own heading, forward.
  if (const auto h = pass.heading) return {h->x * straight.x + h->y * straight.y < 0 ? Point{-h->x, -h->y} : *h};
  if (const double gap = r.outlineGap(w, 40); gap <= 0 || gap >= 40) return {straight};
  const double a = r.confusion.size.width / 2, b = r.confusion.size.height / 2;
  const Point n{(w.x - r.confusion.midX()) / (a * a), (w.y - r.confusion.midY()) / (b * b)};
  const Point along = unit({-n.y, n.x});
  return {straight, along.x * straight.x + along.y * straight.y < 0 ? Point{-along.x, -along.y} : along};
}

// At most so many detours are tried, the shortest; what a way tried, bent
// or a detour, costs of the work meter (its samples, each a few lookups,
// and the places of its label).
constexpr size_t kDetours = 600;
constexpr uint64_t kWayCost = 400;

// What of a way misleads, leaving out where it runs along the ways before
// it: a crossing reads plainly, and no room on a larger board removes it.
int misleads(const Way &w, size_t from, size_t to, const graphics::Size &plate, const Obstacles &o) {
  const Trail none;
  return hits(w, from, to, plate, {o.items, o.heads, o.plates, o.regions, none}, INT_MAX);
}

// A transition's way, and whether it misleads in nothing.
struct Routed {
  Way way;
  bool clean = false;
};

// The first way that misleads in nothing, else the one misleading least:
// between two domains, bends from anchors about their centres, then
// detours; in one, a loop about its centre.
Routed route(size_t from, size_t to, const graphics::Size &plate, const Obstacles &o) {
  Way best{};
  int fewest = INT_MAX;
  const auto clean = [&](const Way &w) {
    if (const int n = hits(w, from, to, plate, o, fewest); n < fewest) best = w, fewest = n;
    return fewest == 0;
  };
  if (from == to) {
    for (Point foot : loopFeet(from, o.regions))
      if (clean(loop(foot))) break;
    return {best, fewest == 0 || misleads(best, from, to, plate, o) == 0};
  }
  const std::vector<Point> starts = anchors(from, to, o.regions), ends = anchors(to, from, o.regions);
  // Each bend after the first is drawn from the meter too: once it is dry,
  // a transition keeps the best way found so far.
  bool first = true;
  for (Point s : starts)
    for (Point t : ends)
      for (double cut : {0.45, 0.6, 0.3})
        for (double bend : {0.25, 0.35, 0.15, 0.5, 0.05, -0.25}) {
          if (!first && !DiagramBudget::draw(kWayCost)) return {best, misleads(best, from, to, plate, o) == 0};
          first = false;
          if (clean(bent(s, t, bend, cut))) return {best, true};
        }
  // Where no bend keeps clear (a tall ellipse over the way, items in
  // it), ways around the ellipse or through a gap, shortest first; none
  // once the diagram's work meter is dry.
  if (const DiagramBudget::WorkMeter *meter = DiagramBudget::meter(); meter && meter->dry())
    return {best, misleads(best, from, to, plate, o) == 0};
  struct Detour {
    double length;
    Point s, w, h, t;
  };
  std::vector<Detour> detours;
  for (const Pass &pass : passes(o.regions, o.items))
    if (const Point w = pass.at; !o.regions.elsewhere(w, from, to, 4) && !o.items.hit(Rect{{w.x - 4, w.y - 4}, {8, 8}}))
      for (Point s : starts)
        for (Point t : ends) {
          // An end in the ellipse stays where it was meant to, inside it.
          const Point a = from == kConfusion ? s : along(s, w, 0.3), b = to == kConfusion ? t : along(t, w, 0.3);
          const double length = std::hypot(w.x - a.x, w.y - a.y) + std::hypot(w.x - b.x, w.y - b.y);
          for (Point h : headings(pass, a, b, o.regions)) detours.push_back({length, a, w, h, b});
        }
  const size_t tried = std::min(detours.size(), kDetours);
  std::partial_sort(detours.begin(), detours.begin() + ptrdiff_t(tried), detours.end(),
                    [](const Detour &x, const Detour &y) { return x.length < y.length; });
  detours.resize(tried);
  // Each detour is dear: drawn from the diagram's work meter.
  for (const Detour &d : detours)
    if (!DiagramBudget::draw(kWayCost) || clean(via(d.s, d.w, d.h, d.t))) break;
  return {best, fewest == 0 || misleads(best, from, to, plate, o) == 0};
}

// The plate of a transition's label, none without one.
graphics::Size plateSize(const DiagramText &labels, const std::string &label) {
  if (label.empty()) return {0, 0};
  const graphics::Size text = labels.block(label, false, false).size;
  return {text.width + 8, text.height + 4};
}

// A transition's label, set once every curve is drawn, so that it keeps
// clear of all the arrowheads; where it would stand were none drawn after.
struct PendingLabel {
  DiagramText::Block block;
  graphics::Size plate;
  Way way;
  std::optional<Point> meant;
};

// Draws the curve and its arrowhead; the label, if any, for later, its
// place taken in `o.plates` for the curves after it. Whether the way and
// the label's place by it mislead in nothing.
bool transition(DiagramScene &scene, size_t from, size_t to, const std::string &label, const DiagramText &labels,
                const Obstacles &o, LabelRoom &heads, LabelRoom &plates, Trail &trail,
                std::vector<PendingLabel> &pending) {
  const graphics::Size plate = plateSize(labels, label);
  const Routed routed = route(from, to, plate, o);
  const Way &way = routed.way;
  trail.add(way);
  scene.items.push_back(shape(way.path(), std::nullopt, DiagramPaint::of(Role::edge), 1.5));
  Path head = arrowhead(way.end(), way.heading(1));
  heads.take(head.bounds());
  scene.items.push_back(shape(std::move(head), DiagramPaint::of(Role::edge), DiagramPaint::of(Role::edge), 1));
  if (label.empty()) return routed.clean;
  const auto meant = platePlace(way, plate, [&](const Rect &r) { return o.plateFree(r); });
  if (meant) plates.take(Rect{{meant->x - plate.width / 2, meant->y - plate.height / 2}, plate});
  pending.push_back({labels.block(label, false, false), plate, way, meant});
  return routed.clean && meant;
}

// Sets a label's plate: where it was meant to stand if that is still clear
// of the items, the arrowheads and the plates before it, inside the board;
// else the first such place by its curve; else the nearest around its
// middle, or on the middle when none is (whether it stands by its curve).
bool plateLabel(DiagramScene &scene, const PendingLabel &label, const ItemFrames &items, LabelRoom &drawn,
                const Rect &board) {
  const graphics::Size plate = label.plate;
  const auto frame = [&](Point p) { return Rect{{p.x - plate.width / 2, p.y - plate.height / 2}, plate}; };
  const auto clear = [&](const Rect &r) {
    return r.minX() >= board.minX() && r.maxX() <= board.maxX() && r.minY() >= board.minY() &&
           r.maxY() <= board.maxY() && !items.hit(r) && drawn.free(r);
  };
  std::optional<Point> at = label.meant && clear(frame(*label.meant)) ? label.meant : platePlace(label.way, plate, clear);
  const bool beside = at.has_value();
  if (!at) {
    const Point m = label.way.at(0.5);
    const double dx = plate.width / 2 + 4, dy = plate.height + 4;
    for (int ring = 1; ring <= 8 && !at; ++ring)
      for (int i = -ring; i <= ring && !at; ++i)
        for (int j = -ring; j <= ring && !at; ++j)
          if (const Point p{m.x + i * dx, m.y + j * dy}; std::max(std::abs(i), std::abs(j)) == ring && clear(frame(p)))
            at = p;
    if (!at) at = m;
  }
  drawn.take(frame(*at));
  plated(scene, label.block, *at, {4, 2, 3, DiagramPaint::of(Role::labelBackground), std::nullopt, 0},
         DiagramPaint::of(Role::text));
  return beside;
}

}  // namespace

namespace {

struct Placed {
  DiagramText::Block block;
  Point center;
  size_t domain = 0;

  Rect frame() const { return {{center.x - block.size.width / 2, center.y - block.size.height / 2}, block.size}; }
};

// The titles and item lines of every domain, where they stand on a board
// of quadrants `side` wide, and the confusion ellipse around its items.
struct Board {
  double side = kSide;
  std::vector<Placed> titles, lines;
  Rect confusion;
  double bottom = 0;  // of the items drawn
};

// `loopRoom`: the room confusion's own loops take below its items.
Board arrange(double side, std::vector<Placed> titles, std::vector<Placed> lines, graphics::Size loopRoom) {
  Board board{side, std::move(titles), std::move(lines), {}, 2 * side};
  std::vector<Rect> confusionFrames;
  size_t line = 0;
  for (size_t i = 0; i < kDomains.size(); ++i) {
    const Domain &d = kDomains[i];
    const Rect area = areaOf(d, side);
    board.titles[i].center = titleCenterOf(d, side);
    const size_t first = line;
    double y = area.minY() + d.firstItem;
    for (; line < board.lines.size() && board.lines[line].domain == i; ++line) {
      Placed &item = board.lines[line];
      item.center = {area.midX() + (d.quadrant ? d.itemShift : 0), y + item.block.size.height / 2};
      y += item.block.size.height + 4;
      board.bottom = std::max(board.bottom, y);
    }
    if (d.quadrant) continue;
    Rect loops{{side - loopRoom.width / 2, y + kLoopMargin}, loopRoom};
    if (loopRoom.height > 0) y += loopRoom.height + 2 * kLoopMargin;
    // Past the ellipse's lower half the title, items and loops move up to
    // stand centred in it, then the ellipse grows around them.
    const double title = board.titles[i].block.size.height;
    const double top = board.titles[i].center.y - title / 2, end = y - 4;
    if (end > side + 30) {
      const double shift = side - (top + end) / 2;
      board.titles[i].center.y += shift;
      for (size_t k = first; k < line; ++k) board.lines[k].center.y += shift;
      loops = loops.offsetBy(0, shift);
    }
    // Its title's letters too (its frame less the room above and below
    // them): near the top of a tall, narrow ellipse the outline would cut
    // through a long one.
    const Rect heading = board.titles[i].frame();
    confusionFrames.push_back(heading.insetBy(0, heading.height() / 4));
    for (size_t k = first; k < line; ++k)
      confusionFrames.push_back(board.lines[k].frame().insetBy(-4, 0));
    if (loopRoom.height > 0) confusionFrames.push_back(loops.insetBy(-kLoopMargin, -kLoopMargin));
  }
  board.confusion = confusionArea(confusionFrames, side);
  return board;
}

// Whether a frame keeps `gap` clear of an ellipse: the point of the frame
// nearest its centre, measured in its radii, lies outside it.
bool clearOf(const Rect &frame, const Rect &ellipse, double gap) {
  const double cx = ellipse.midX(), cy = ellipse.midY();
  const double x = std::clamp(cx, frame.minX(), frame.maxX()), y = std::clamp(cy, frame.minY(), frame.maxY());
  return std::hypot((x - cx) / (ellipse.size.width / 2 + gap), (y - cy) / (ellipse.size.height / 2 + gap)) >= 1;
}

// Whether every quadrant's items stand inside its tile, clear of its title
// and of confusion's title and items, and the confusion ellipse stands on
// the board, its outline across no quadrant's title or item.
bool fits(const Board &board) {
  std::vector<Rect> confusion{board.titles[4].frame()};
  for (const Placed &p : board.lines)
    if (p.domain == 4) confusion.push_back(p.frame());
  for (size_t q = 0; q < 4; ++q)
    if (!clearOf(board.titles[q].frame(), board.confusion, 2)) return false;
  if (board.confusion.minY() < 0 || board.confusion.maxY() > 2 * board.side) return false;
  for (const Placed &p : board.lines) {
    if (p.domain == 4) continue;
    if (!clearOf(p.frame(), board.confusion, 2)) return false;
    const Rect frame = p.frame(), tile = areaOf(kDomains[p.domain], board.side).insetBy(2, 2);
    if (frame.minY() < tile.minY() || frame.maxY() > tile.maxY() || frame.minX() < tile.minX() ||
        frame.maxX() > tile.maxX() || overlap(frame, board.titles[p.domain].frame()))
      return false;
    for (const Rect &c : confusion)
      if (overlap(frame, c)) return false;
  }
  return true;
}

}  // namespace

// How far and how often a board grows to give its transitions room, and
// what drawing it again costs of the work meter for each transition.
constexpr double kRoomGrowth = 40;
constexpr int kRoomSteps = 3;
constexpr uint64_t kRelayoutCost = 2000;

// The room a way between opposite quadrants takes to turn round an end of
// confusion's column: its pass stands a few points beyond the end, and the
// curve bends about it.
constexpr double kRoundRoom = 30;

// The quadrant side at which a way between opposite quadrants, which reads
// as passing by while it keeps within half a quadrant of the centre (less
// its margin), has room to go round the nearer end of confusion's column
// of title and items; the board's own side while there is none to go round.
double sideToPassColumn(const Board &board) {
  const Placed &title = board.titles[kConfusion];
  double top = title.frame().minY(), bottom = title.frame().maxY();
  for (const Placed &p : board.lines)
    if (p.domain == kConfusion) top = std::min(top, p.frame().minY()), bottom = std::max(bottom, p.frame().maxY());
  const double reach = std::min(board.side - top, bottom - board.side) + kRoundRoom + 8;
  return std::max(board.side, 2 * reach);
}

// The domain a transition's end names, by its place in kDomains: any name
// but a domain's (none the parser lets through) stands for confusion.
size_t domainAt(const DiagramSource &source, uint32_t index) {
  const Domain *d = index < source.elements.size() ? domainNamed(source.text(source.elements[index].id)) : nullptr;
  return d ? size_t(d - &kDomains[0]) : kConfusion;
}

// A board drawn: whether every way and label misleads in nothing, and how
// many transitions were drawn and left out.
struct Drawn {
  DiagramScene scene;
  bool clear = true;
  size_t routed = 0, leftOut = 0;
};

// The scene of a board: its tiles, titles and items, then the transitions
// and their labels.
Drawn drawBoard(const Board &board, const DiagramSource &source, const DiagramText &labels) {
  const double side = board.side;
  Drawn out{DiagramScene({2 * side, 2 * side})};
  DiagramScene &scene = out.scene;
  tiles(scene, board.confusion, side);
  ItemFrames frames;
  size_t line = 0;
  for (size_t i = 0; i < kDomains.size(); ++i) {
    const Placed &title = board.titles[i];
    SceneParts::append(scene.items, title.block.items(title.center, DiagramPaint::of(Role::text)));
    scene.labels.push_back({title.block.plain, kDomains[i].quadrant ? areaOf(kDomains[i], side) : board.confusion});
    // Transitions keep off the titles too; frames go in top to bottom.
    const bool titleBelow = kDomains[i].quadrant && title.center.y > areaOf(kDomains[i], side).midY();
    if (!titleBelow) frames.add(i, title.frame());
    for (; line < board.lines.size() && board.lines[line].domain == i; ++line) {
      const Placed &item = board.lines[line];
      SceneParts::append(scene.items, item.block.items(item.center, DiagramPaint::of(Role::text)));
      scene.labels.push_back({item.block.plain, item.frame()});
      frames.add(i, item.frame());
    }
    if (titleBelow) frames.add(i, title.frame());
  }

  DiagramBudget::Allowance arrows(DiagramBudget::links);
  LabelRoom drawnOver, plates;  // arrowheads, then plates; where plates are meant to stand
  std::vector<PendingLabel> pending;
  const Regions regions{side, board.confusion};
  Trail trail;
  const Obstacles obstacles{frames, drawnOver, plates, regions, trail};
  const auto slot = [&](uint32_t index) { return domainAt(source, index); };
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && arrows.take()) {
      ++out.routed;
      out.clear &= transition(scene, slot(e.a), slot(e.b), source.text(e.label), labels, obstacles, drawnOver, plates,
                              trail, pending);
    }
  const Rect boardFrame{{0, 0}, {2 * side, 2 * side}};
  for (const PendingLabel &label : pending) out.clear &= plateLabel(scene, label, frames, drawnOver, boardFrame);
  out.leftOut = arrows.leftOut();
  return out;
}

DiagramScene cynefin(const DiagramSource &source, const DiagramText &text) {
  const auto domainOf = [&](uint32_t index) {
    return index < source.elements.size() ? source.text(source.elements[index].id) : std::string();
  };
  std::map<std::string, std::vector<std::string>> items;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 1) items[domainOf(e.parent)].push_back(source.text(e.label));

  // Titles and items are set before the board is: its quadrants grow to
  // hold their lists, and the confusion ellipse to hold its items.
  const DiagramText quadrantText = text.small(0.85, kQuadrantWrap);
  DiagramText confusionText = quadrantText;
  confusionText.maxWidth = kConfusionWrap;
  std::vector<Placed> titles, lines;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  std::u16string description = u"Cynefin framework: ";
  for (const Domain &d : kDomains) {
    const size_t domain = size_t(&d - &kDomains[0]);
    titles.push_back({text.block(d.title, false, true), d.titleCenter, domain});
    if (&d != &kDomains[0]) description += u"; ";
    description += unicode::decodeUtf8(std::string(d.name) + ": ");
    const auto found = items.find(d.name);
    if (found == items.end()) continue;
    for (size_t i = 0; i < found->second.size(); ++i) {
      if (i > 0) description += u", ";
      description += unicode::decodeUtf8(found->second[i]);
      if (!shown.take()) continue;
      lines.push_back({(d.quadrant ? quadrantText : confusionText).block("\u2022 " + found->second[i], false, false),
                       {}, domain});
    }
  }
  // Confusion's loops stand one above another below its items.
  const DiagramText labels = text.small();
  graphics::Size loopRoom{0, 0};
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && e.a == e.b && domainOf(e.a) == kDomains[kConfusion].name) {
      const graphics::Size plate = plateSize(labels, source.text(e.label));
      loopRoom = {std::max({loopRoom.width, plate.width, 70.0}), loopRoom.height + loopHeight(plate) + 10};
    }
  const auto fitted = [&](double side) {
    Board board = arrange(side, titles, lines, loopRoom);
    while (!fits(board) && board.side < kLargestSide) board = arrange(board.side + kGrowth, titles, lines, loopRoom);
    return board;
  };
  Board board = fitted(kSide);
  Drawn drawn = drawBoard(board, source, labels);
  // A board too crowded for every transition to keep off the items and
  // third domains, its label beside it, grows a few steps, each drawing
  // every way again; when none clears them all, the first stands.
  // A way between opposite quadrants may need more: room about confusion's
  // column; the steps then share that growth.
  const bool opposite = std::any_of(source.elements.begin(), source.elements.end(), [&](const LumardDiagramElement &e) {
    return e.kind == 2 && oppositeQuadrants(domainAt(source, e.a), domainAt(source, e.b));
  });
  const double growth = std::max(kRoomGrowth, opposite ? (sideToPassColumn(board) - board.side) / kRoomSteps : 0);
  for (int step = 1; !drawn.clear && step <= kRoomSteps && DiagramBudget::draw(drawn.routed * kRelayoutCost); ++step) {
    const Board wider = fitted(board.side + step * growth);
    if (wider.side > kLargestSide) break;
    if (Drawn grown = drawBoard(wider, source, labels); grown.clear) board = wider, drawn = std::move(grown);
  }
  const double side = board.side;
  DiagramScene scene = std::move(drawn.scene);
  scene.description = std::move(description);
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"item", u"items", {{0, 0}, {2 * side, board.bottom}});
  DiagramBudget::addMoreLine(scene, text, drawn.leftOut, u"transition", u"transitions",
                             {{0, 0}, {2 * side, std::max(board.bottom, scene.size.height)}});
  return scene;
}

}  // namespace lumard::PlanLayouts
