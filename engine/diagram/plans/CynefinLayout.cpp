// Cynefin frameworks on a 520-point board, larger where the items need it:
// four tinted quadrants and a dashed ellipse for confusion, each domain's
// title and bulleted items, and the transitions as arrows bent to the left
// of their way, bent otherwise or leaving and reaching other points of
// their domains where that keeps them off the items' text and out of other
// domains; a transition within one domain is a loop in it.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_set>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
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
  Rect tile(size_t q, double margin) const { return areaOf(kDomains[q], side).insetBy(2 + margin, 2 + margin); }
  // Whether a line that starts or ends at a point reads as leaving or
  // reaching domain `d`: inside it, and `margin` clear of the outline of
  // any other it could be read as ending at.
  bool within(Point p, size_t d, double margin) const {
    if (d == kConfusion) return reach(p, -4) < 1;
    return tile(d, 4).contains(p) && reach(p, margin) > 1;
  }
  // Whether a point lies `margin` deep in a domain other than `a` and `b`
  // (where the ellipse covers a tile, in confusion), or off the board.
  bool elsewhere(Point p, size_t a, size_t b, double margin) const {
    if (reach(p, -margin) < 1) return a != kConfusion && b != kConfusion;
    if (!Rect{{0, 0}, {2 * side, 2 * side}}.contains(p)) return true;
    for (size_t q = 0; q < kConfusion; ++q)
      if (q != a && q != b && tile(q, margin).contains(p) && reach(p, margin) > 1) return true;
    return false;
  }
};

// A transition's curve, a cubic.
struct Way {
  Point start, c1, c2, end;
  // The curve's point at parameter u.
  Point at(double u) const {
    const double v = 1 - u, a = v * v * v, b = 3 * u * v * v, c = 3 * u * u * v, d = u * u * u;
    return {a * start.x + b * c1.x + c * c2.x + d * end.x, a * start.y + b * c1.y + c * c2.y + d * end.y};
  }
  // Its direction at parameter u, of unit length.
  Point heading(double u) const {
    const double v = 1 - u;
    const double x = v * v * (c1.x - start.x) + 2 * u * v * (c2.x - c1.x) + u * u * (end.x - c2.x);
    const double y = v * v * (c1.y - start.y) + 2 * u * v * (c2.y - c1.y) + u * u * (end.y - c2.y);
    const double length = std::max(std::hypot(x, y), 0.001);
    return {x / length, y / length};
  }
};

// The usual bend between two domains: the control point `bend` times the
// way off the middle of the way to the left, the ends `cut` of the way from
// the anchors towards it.
Way bent(Point s, Point t, double bend, double cut) {
  const Point c{(s.x + t.x) / 2 + bend * (t.y - s.y), (s.y + t.y) / 2 - bend * (t.x - s.x)};
  const Point a = along(s, c, cut), e = along(t, c, cut);
  return {a, along(a, c, 2.0 / 3), along(e, c, 2.0 / 3), e};
}

// A transition from a domain to itself: a loop standing on `foot`, back
// down beside where it rose.
Way loop(Point foot) {
  return {{foot.x - 9, foot.y}, {foot.x - 34, foot.y - 46}, {foot.x + 34, foot.y - 46}, {foot.x + 9, foot.y}};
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

// The first place of a label plate `clear` allows: on its curve, at its
// middle or the nearest place along it, else beside the curve, touching it.
std::optional<Point> platePlace(const Way &way, const graphics::Size &plate,
                                const std::function<bool(const Rect &)> &clear) {
  const auto frame = [&](Point p) { return Rect{{p.x - plate.width / 2, p.y - plate.height / 2}, plate}; };
  static constexpr double kAlong[] = {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8};
  for (double u : kAlong)
    if (const Point p = way.at(u); clear(frame(p))) return p;
  for (double u : kAlong) {
    const Point p = way.at(u), d = way.heading(u), n{-d.y, d.x};
    const double off = std::abs(n.x) * plate.width / 2 + std::abs(n.y) * plate.height / 2 + 1;
    for (double side : {1.0, -1.0})
      if (const Point q{p.x + side * off * n.x, p.y + side * off * n.y}; clear(frame(q))) return q;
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
  const Regions &regions;
  const Trail &trail;
};

// How much of a transition from domain `from` to `to` misleads, counting
// up to `enough`: points of the curve on an item or in a third domain; a
// label plate or arrowhead hiding an item (a head also an earlier head),
// or an end that does not stand clearly in its domain, each outweigh the
// whole curve.
int hits(const Way &w, size_t from, size_t to, const graphics::Size &plate, const Obstacles &o, int enough) {
  constexpr int kSamples = 16, kCovered = 2 * (kSamples + 1);
  // Farther from an outline than a line may end from its box.
  constexpr double kEndRoom = 16;
  int count = 0;
  if (!o.regions.within(w.start, from, kEndRoom)) count += kCovered;
  if (!o.regions.within(w.end, to, kEndRoom)) count += kCovered;
  const Rect head{{w.end.x - 9, w.end.y - 9}, {18, 18}};
  if (o.items.hit(head) || !o.heads.free(head)) count += kCovered;
  // Each piece of the curve between two samples, by its box: a line
  // across the corner of an item between them meets it too.
  Point last = w.start;
  for (int i = 0; i <= kSamples && count < enough; ++i) {
    const Point p = w.at(double(i) / kSamples);
    const Rect piece = Rect{{std::min(p.x, last.x), std::min(p.y, last.y)},
                            {std::abs(p.x - last.x), std::abs(p.y - last.y)}}.insetBy(-3, -3);
    count += o.items.hit(piece) + o.regions.elsewhere(p, from, to, 4) + 3 * (i > 0 && i < kSamples && o.trail.near(p));
    last = p;
  }
  // Last, as the dearest test.
  if (count < enough && plate.width > 0 &&
      !platePlace(w, plate, [&](const Rect &r) {
        return !o.items.hit(r) && o.heads.free(r) && !overlap(r, head);
      }))
    count += kCovered;
  return count;
}

// The first way that misleads in nothing, else the one misleading least:
// between two domains, bends from anchors about their centres; in one, a
// loop about its centre.
Way route(size_t from, size_t to, const graphics::Size &plate, const Obstacles &o) {
  Way best{};
  int fewest = INT_MAX;
  const auto clean = [&](const Way &w) {
    if (const int n = hits(w, from, to, plate, o, fewest); n < fewest) best = w, fewest = n;
    return fewest == 0;
  };
  if (from == to) {
    for (Point foot : loopFeet(from, o.regions))
      if (clean(loop(foot))) break;
    return best;
  }
  for (Point s : anchors(from, to, o.regions))
    for (Point t : anchors(to, from, o.regions))
      for (double cut : {0.45, 0.6, 0.3})
        for (double bend : {0.25, 0.35, 0.15, 0.5, 0.05, -0.25})
          if (clean(bent(s, t, bend, cut))) return best;
  return best;
}

// Where a transition's label plate stands: the first place by its curve
// clear of the items, the titles, the arrowheads and the plates before it,
// inside the board; else the nearest such place around its middle; on the
// middle when none is.
Point plateCenter(const Way &way, const graphics::Size &plate, const ItemFrames &items, const LabelRoom &drawn,
                  const Rect &board) {
  const auto clear = [&](const Rect &r) {
    return r.minX() >= board.minX() && r.maxX() <= board.maxX() && r.minY() >= board.minY() &&
           r.maxY() <= board.maxY() && !items.hit(r) && drawn.free(r);
  };
  if (const auto p = platePlace(way, plate, clear)) return *p;
  const Point m = way.at(0.5);
  const double dx = plate.width / 2 + 4, dy = plate.height + 4;
  for (int ring = 1; ring <= 8; ++ring)
    for (int i = -ring; i <= ring; ++i)
      for (int j = -ring; j <= ring; ++j)
        if (const Point p{m.x + i * dx, m.y + j * dy};
            std::max(std::abs(i), std::abs(j)) == ring &&
            clear(Rect{{p.x - plate.width / 2, p.y - plate.height / 2}, plate}))
          return p;
  return m;
}

// The plate of a transition's label, none without one.
graphics::Size plateSize(const DiagramText &labels, const std::string &label) {
  if (label.empty()) return {0, 0};
  const graphics::Size text = labels.block(label, false, false).size;
  return {text.width + 8, text.height + 4};
}

// A transition's label, set once its curve is drawn: plates go on after
// every curve, so that they keep clear of all the arrowheads.
struct PendingLabel {
  DiagramText::Block block;
  graphics::Size plate;
  Way way;
};

// Draws the curve and its arrowhead; the label, if any, for later.
std::optional<PendingLabel> transition(DiagramScene &scene, size_t from, size_t to, const std::string &label,
                                       const DiagramText &labels, const Obstacles &o, LabelRoom &heads,
                                       Trail &trail) {
  const DiagramText::Block block = label.empty() ? DiagramText::Block{} : labels.block(label, false, false);
  const graphics::Size plate = plateSize(labels, label);
  const Way way = route(from, to, plate, o);
  trail.add(way);
  Path path;
  path.moveTo(way.start);
  path.curveTo(way.c1, way.c2, way.end);
  scene.items.push_back(shape(std::move(path), std::nullopt, DiagramPaint::of(Role::edge), 1.5));
  const Point e = way.end, u = way.heading(1);
  const Point b{e.x - 8.5 * u.x, e.y - 8.5 * u.y};
  Path head;
  head.addLines({e, {b.x - 4.4 * u.y, b.y + 4.4 * u.x}, {b.x + 4.4 * u.y, b.y - 4.4 * u.x}});
  head.closeSubpath();
  heads.take(head.bounds());
  scene.items.push_back(shape(std::move(head), DiagramPaint::of(Role::edge), DiagramPaint::of(Role::edge), 1));
  if (label.empty()) return std::nullopt;
  return PendingLabel{block, plate, way};
}

void plateLabel(DiagramScene &scene, const PendingLabel &label, const ItemFrames &items, LabelRoom &drawn,
                const Rect &board) {
  const Point at = plateCenter(label.way, label.plate, items, drawn, board);
  drawn.take(Rect{{at.x - label.plate.width / 2, at.y - label.plate.height / 2}, label.plate});
  plated(scene, label.block, at, {4, 2, 3, DiagramPaint::of(Role::labelBackground), std::nullopt, 0},
         DiagramPaint::of(Role::text));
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
  Board board = arrange(kSide, titles, lines, loopRoom);
  while (!fits(board) && board.side < kLargestSide) board = arrange(board.side + kGrowth, titles, lines, loopRoom);
  const double side = board.side;

  DiagramScene scene({2 * side, 2 * side});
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
  LabelRoom drawnOver;  // arrowheads, then plates
  std::vector<PendingLabel> pending;
  const Regions regions{side, board.confusion};
  Trail trail;
  const Obstacles obstacles{frames, drawnOver, regions, trail};
  // Any name but a domain's (none the parser lets through) stands for confusion.
  const auto slot = [&](uint32_t index) {
    const Domain *d = domainNamed(domainOf(index));
    return d ? size_t(d - &kDomains[0]) : kConfusion;
  };
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && arrows.take())
      if (auto label = transition(scene, slot(e.a), slot(e.b), source.text(e.label), labels, obstacles, drawnOver,
                                  trail))
        pending.push_back(std::move(*label));
  const Rect boardFrame{{0, 0}, {2 * side, 2 * side}};
  for (const PendingLabel &label : pending) plateLabel(scene, label, frames, drawnOver, boardFrame);
  scene.description = std::move(description);
  const Rect drawn{{0, 0}, {2 * side, board.bottom}};
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"item", u"items", drawn);
  DiagramBudget::addMoreLine(scene, text, arrows.leftOut(), u"transition", u"transitions",
                             {{0, 0}, {2 * side, std::max(board.bottom, scene.size.height)}});
  return scene;
}

}  // namespace lumard::PlanLayouts
