// Cynefin frameworks on a 520-point board, larger where the items need it:
// four tinted quadrants and a dashed ellipse for confusion, each domain's
// title and bulleted items, and the transitions as arrows bent to the left
// of their way, bent otherwise where that keeps them off the items' text.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>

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

// Where a transition leaves or reaches a domain: its quadrant's centre, the
// board's for confusion (and any other name).
Point anchor(std::string_view name, double side) {
  const Domain *d = domainNamed(name);
  return d && d->quadrant ? Point{areaOf(*d, side).midX(), areaOf(*d, side).midY()} : Point{side, side};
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

// A transition's curve: the control point `bend` times the way off the
// middle of the way to the left, the ends `cut` of the way from the anchors
// towards the control point.
struct Bend {
  Point start, control, end;
  // The curve's point at parameter u.
  Point at(double u) const {
    const double v = 1 - u;
    return {v * v * start.x + 2 * u * v * control.x + u * u * end.x, v * v * start.y + 2 * u * v * control.y + u * u * end.y};
  }
};
Bend bent(Point s, Point t, double bend, double cut) {
  const Point c{(s.x + t.x) / 2 + bend * (t.y - s.y), (s.y + t.y) / 2 - bend * (t.x - s.x)};
  return {along(s, c, cut), c, along(t, c, cut)};
}

// How many points of the curve, and whether its label plate or its
// arrowhead, meet an item (a head also an earlier head); counting stops at
// `enough`. A line across an item leaves it readable, a plate or a head
// hides what it lies on: either outweighs the whole curve.
int hits(const Bend &b, const graphics::Size &plate, const ItemFrames &items, const LabelRoom &heads, int enough) {
  constexpr int kSamples = 16, kCovered = 2 * (kSamples + 1);
  int count = 0;
  if (const Point m = b.at(0.5);
      plate.width > 0 && items.hit(Rect{{m.x - plate.width / 2, m.y - plate.height / 2}, plate}))
    count += kCovered;
  if (const Rect head{{b.end.x - 9, b.end.y - 9}, {18, 18}}; items.hit(head) || !heads.free(head)) count += kCovered;
  for (int i = 0; i <= kSamples && count < enough; ++i) {
    const Point p = b.at(double(i) / kSamples);
    count += items.hit(Rect{{p.x - 4, p.y - 4}, {8, 8}});
  }
  return count;
}

// The usual bend when it keeps clear of the items, else the first of a few
// others that does, else the one meeting the fewest.
Bend route(Point s, Point t, const graphics::Size &plate, const ItemFrames &items, const LabelRoom &heads) {
  Bend best = bent(s, t, 0.25, 0.45);
  int fewest = hits(best, plate, items, heads, INT_MAX);
  for (double cut : {0.45, 0.6, 0.3, 0.75, 0.2, 0.85, 0.95})
    for (double bend : {0.25, 0.35, 0.15, 0.5, 0.05, -0.25}) {
      if (fewest == 0) return best;
      const Bend b = bent(s, t, bend, cut);
      if (const int n = hits(b, plate, items, heads, fewest); n < fewest) {
        best = b;
        fewest = n;
      }
    }
  return best;
}

// Where a transition's label plate stands: on its own curve, at its middle
// or the nearest place along it clear of the items, the titles, the
// arrowheads and the plates before it; else the nearest such place around
// the middle; on the middle when none is. The control point lies off the
// curve, as far again as the curve from its chord: a plate there floated
// beside no line.
Point plateCenter(const Bend &way, const graphics::Size &plate, const ItemFrames &items, const LabelRoom &drawn) {
  const auto clear = [&](Point p) {
    const Rect r{{p.x - plate.width / 2, p.y - plate.height / 2}, plate};
    return !items.hit(r) && drawn.free(r);
  };
  for (double u : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8})
    if (const Point p = way.at(u); clear(p)) return p;
  const Point m = way.at(0.5);
  const double dx = plate.width / 2 + 4, dy = plate.height + 4;
  for (int ring = 1; ring <= 8; ++ring)
    for (const auto [i, j] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}})
      if (const Point p{m.x + i * ring * dx, m.y + j * ring * dy}; clear(p)) return p;
  return m;
}

// A transition's label, set once its curve is drawn: plates go on after
// every curve, so that they keep clear of all the arrowheads.
struct PendingLabel {
  DiagramText::Block block;
  graphics::Size plate;
  Bend way;
};

// Draws the curve and its arrowhead; the label, if any, for later.
std::optional<PendingLabel> transition(DiagramScene &scene, Point s, Point t, const std::string &label,
                                       const DiagramText &labels, const ItemFrames &items, LabelRoom &heads) {
  const DiagramText::Block block = label.empty() ? DiagramText::Block{} : labels.block(label, false, false);
  const graphics::Size plate = label.empty() ? graphics::Size{0, 0}
                                             : graphics::Size{block.size.width + 8, block.size.height + 4};
  const Bend way = route(s, t, plate, items, heads);
  const Point c = way.control, e = way.end;
  Path path;
  path.moveTo(way.start);
  path.quadCurveTo(c, e);
  scene.items.push_back(shape(std::move(path), std::nullopt, DiagramPaint::of(Role::edge), 1.5));
  const double length = std::max(std::hypot(e.x - c.x, e.y - c.y), 0.001);
  const Point u{(e.x - c.x) / length, (e.y - c.y) / length};
  const Point b{e.x - 8.5 * u.x, e.y - 8.5 * u.y};
  Path head;
  head.addLines({e, {b.x - 4.4 * u.y, b.y + 4.4 * u.x}, {b.x + 4.4 * u.y, b.y - 4.4 * u.x}});
  head.closeSubpath();
  heads.take(head.bounds());
  scene.items.push_back(shape(std::move(head), DiagramPaint::of(Role::edge), DiagramPaint::of(Role::edge), 1));
  if (label.empty()) return std::nullopt;
  return PendingLabel{block, plate, way};
}

void plateLabel(DiagramScene &scene, const PendingLabel &label, const ItemFrames &items, LabelRoom &drawn) {
  const Point at = plateCenter(label.way, label.plate, items, drawn);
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

Board arrange(double side, std::vector<Placed> titles, std::vector<Placed> lines) {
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
    // Past the ellipse's lower half the title and items move up to stand
    // centred in it, then the ellipse grows around them.
    const double title = board.titles[i].block.size.height;
    const double top = board.titles[i].center.y - title / 2, end = y - 4;
    if (end > side + 30) {
      const double shift = side - (top + end) / 2;
      board.titles[i].center.y += shift;
      for (size_t k = first; k < line; ++k) board.lines[k].center.y += shift;
    }
    for (size_t k = first; k < line; ++k)
      confusionFrames.push_back(board.lines[k].frame().insetBy(-4, 0));
  }
  board.confusion = confusionArea(confusionFrames, side);
  return board;
}

// Whether every quadrant's items stand inside its tile, clear of its title
// and of confusion's title and items.
bool fits(const Board &board) {
  std::vector<Rect> confusion{board.titles[4].frame()};
  for (const Placed &p : board.lines)
    if (p.domain == 4) confusion.push_back(p.frame());
  for (const Placed &p : board.lines) {
    if (p.domain == 4) continue;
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
  Board board = arrange(kSide, titles, lines);
  while (!fits(board) && board.side < kLargestSide) board = arrange(board.side + kGrowth, titles, lines);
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

  const DiagramText labels = text.small();
  DiagramBudget::Allowance arrows(DiagramBudget::links);
  LabelRoom drawnOver;  // arrowheads, then plates
  std::vector<PendingLabel> pending;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && arrows.take())
      if (auto label = transition(scene, anchor(domainOf(e.a), side), anchor(domainOf(e.b), side),
                                  source.text(e.label), labels, frames, drawnOver))
        pending.push_back(std::move(*label));
  for (const PendingLabel &label : pending) plateLabel(scene, label, frames, drawnOver);
  scene.description = std::move(description);
  const Rect drawn{{0, 0}, {2 * side, board.bottom}};
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"item", u"items", drawn);
  DiagramBudget::addMoreLine(scene, text, arrows.leftOut(), u"transition", u"transitions",
                             {{0, 0}, {2 * side, std::max(board.bottom, scene.size.height)}});
  return scene;
}

}  // namespace lumard::PlanLayouts
