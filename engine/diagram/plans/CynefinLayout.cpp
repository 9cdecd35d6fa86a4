// Cynefin frameworks on a fixed 520-point board: four tinted quadrants and a
// dashed ellipse for confusion, each domain's title and bulleted items, and
// the transitions as arrows bent to the left of their way, bent otherwise
// where that keeps them off the items' text.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>

#include "engine/diagram/common/DiagramBudget.h"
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

constexpr double kBoard = 520;
constexpr Point kBoardCenter{260, 260};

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

// Where a transition leaves or reaches a domain: its quadrant's centre, the
// board's for confusion (and any other name).
Point anchor(std::string_view name) {
  const Domain *d = domainNamed(name);
  return d && d->quadrant ? Point{d->area.midX(), d->area.midY()} : kBoardCenter;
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
Rect confusionArea(const std::vector<Rect> &frames) {
  const Rect base = kDomains[4].area;
  const double a = base.size.width / 2;
  double b = base.size.height / 2;
  for (const Rect &f : frames)
    for (double x : {f.minX(), f.maxX()})
      for (double y : {f.minY(), f.maxY()})
        if (const double across = (x - kBoardCenter.x) / a; std::abs(across) < 0.9)
          b = std::max(b, std::abs(y - kBoardCenter.y) / std::sqrt(1 - across * across));
  double grow = 1;
  for (const Rect &f : frames)
    for (double x : {f.minX(), f.maxX()})
      for (double y : {f.minY(), f.maxY()})
        grow = std::max(grow, std::hypot((x - kBoardCenter.x) / a, (y - kBoardCenter.y) / b));
  return {{kBoardCenter.x - a * grow, kBoardCenter.y - b * grow}, {2 * a * grow, 2 * b * grow}};
}

void tiles(DiagramScene &scene, const Rect &confusion) {
  for (int c : {0, 1, 3, 2}) {
    const DiagramRole color = DiagramRole::series(c);
    scene.items.push_back(shape(Path::rect(kDomains[size_t(c)].area.insetBy(2, 2)),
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
};
Bend bent(Point s, Point t, double bend, double cut) {
  const Point c{(s.x + t.x) / 2 + bend * (t.y - s.y), (s.y + t.y) / 2 - bend * (t.x - s.x)};
  return {along(s, c, cut), c, along(t, c, cut)};
}

// How many points of the curve, and whether its label plate, meet an item;
// counting stops at `enough`.
int hits(const Bend &b, const graphics::Size &plate, const ItemFrames &items, int enough) {
  constexpr int kSamples = 16;
  int count = 0;
  if (plate.width > 0 && items.hit(Rect{{b.control.x - plate.width / 2, b.control.y - plate.height / 2}, plate}))
    count += kSamples;
  for (int i = 0; i <= kSamples && count < enough; ++i) {
    const double u = double(i) / kSamples, v = 1 - u;
    const Point p{v * v * b.start.x + 2 * u * v * b.control.x + u * u * b.end.x,
                  v * v * b.start.y + 2 * u * v * b.control.y + u * u * b.end.y};
    count += items.hit(Rect{{p.x - 4, p.y - 4}, {8, 8}});
  }
  return count;
}

// The usual bend when it keeps clear of the items, else the first of a few
// others that does, else the one meeting the fewest.
Bend route(Point s, Point t, const graphics::Size &plate, const ItemFrames &items) {
  Bend best = bent(s, t, 0.25, 0.45);
  int fewest = hits(best, plate, items, INT_MAX);
  for (double cut : {0.45, 0.6, 0.3, 0.75})
    for (double bend : {0.25, 0.35, 0.15, 0.5, 0.05, -0.25}) {
      if (fewest == 0) return best;
      const Bend b = bent(s, t, bend, cut);
      if (const int n = hits(b, plate, items, fewest); n < fewest) {
        best = b;
        fewest = n;
      }
    }
  return best;
}

void transition(DiagramScene &scene, Point s, Point t, const std::string &label, const DiagramText &labels,
                const ItemFrames &items) {
  const DiagramText::Block block = label.empty() ? DiagramText::Block{} : labels.block(label, false, false);
  const graphics::Size plate = label.empty() ? graphics::Size{0, 0}
                                             : graphics::Size{block.size.width + 8, block.size.height + 4};
  const Bend way = route(s, t, plate, items);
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
  scene.items.push_back(shape(std::move(head), DiagramPaint::of(Role::edge), DiagramPaint::of(Role::edge), 1));
  if (label.empty()) return;
  plated(scene, block, c, {4, 2, 3, DiagramPaint::of(Role::labelBackground), std::nullopt, 0},
         DiagramPaint::of(Role::text));
}

}  // namespace

DiagramScene cynefin(const DiagramSource &source, const DiagramText &text) {
  const auto domainOf = [&](uint32_t index) {
    return index < source.elements.size() ? source.text(source.elements[index].id) : std::string();
  };
  std::map<std::string, std::vector<std::string>> items;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 1) items[domainOf(e.parent)].push_back(source.text(e.label));

  // Titles and items are set before the tiles are drawn, since the
  // confusion ellipse grows to hold its items.
  const DiagramText quadrantText = text.small(0.85, kQuadrantWrap);
  DiagramText confusionText = quadrantText;
  confusionText.maxWidth = kConfusionWrap;
  struct Placed {
    DiagramText::Block block;
    Point center;
    size_t domain = 0;
  };
  std::vector<Placed> titles, lines;
  std::vector<Rect> confusionFrames;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  double bottom = kBoard;  // of the items drawn
  std::u16string description = u"Cynefin framework: ";
  for (const Domain &d : kDomains) {
    const bool confusion = !d.quadrant;
    titles.push_back({text.block(d.title, false, true), d.titleCenter});
    if (&d != &kDomains[0]) description += u"; ";
    description += unicode::decodeUtf8(std::string(d.name) + ": ");
    const auto found = items.find(d.name);
    if (found == items.end()) continue;
    const size_t first = lines.size();
    double y = d.area.minY() + d.firstItem;
    for (size_t i = 0; i < found->second.size(); ++i) {
      if (i > 0) description += u", ";
      description += unicode::decodeUtf8(found->second[i]);
      if (!shown.take()) continue;
      DiagramText::Block line =
          (confusion ? confusionText : quadrantText).block("\u2022 " + found->second[i], false, false);
      const Point center{d.area.midX() + (confusion ? 0 : d.itemShift), y + line.size.height / 2};
      y += line.size.height + 4;
      bottom = std::max(bottom, y);
      lines.push_back({std::move(line), center, size_t(&d - &kDomains[0])});
    }
    if (!confusion) continue;
    // Past the ellipse's lower half the title and items move up to stand
    // centred in it, then the ellipse grows around them.
    const double title = titles.back().block.size.height;
    const double top = d.titleCenter.y - title / 2, end = y - 4;
    if (end > kBoardCenter.y + 30) {
      const double shift = kBoardCenter.y - (top + end) / 2;
      titles.back().center.y += shift;
      for (size_t i = first; i < lines.size(); ++i) lines[i].center.y += shift;
    }
    for (size_t i = first; i < lines.size(); ++i) {
      const graphics::Size size = lines[i].block.size;
      confusionFrames.push_back(Rect{{lines[i].center.x - size.width / 2 - 4, lines[i].center.y - size.height / 2},
                                     {size.width + 8, size.height}});
    }
  }
  const Rect confusion = confusionArea(confusionFrames);

  DiagramScene scene({kBoard, kBoard});
  tiles(scene, confusion);
  ItemFrames frames;
  size_t line = 0;
  for (size_t i = 0; i < kDomains.size(); ++i) {
    const Placed &title = titles[i];
    SceneParts::append(scene.items, title.block.items(title.center, DiagramPaint::of(Role::text)));
    scene.labels.push_back({title.block.plain, kDomains[i].quadrant ? kDomains[i].area : confusion});
    for (; line < lines.size() && lines[line].domain == i; ++line) {
      const Placed &item = lines[line];
      SceneParts::append(scene.items, item.block.items(item.center, DiagramPaint::of(Role::text)));
      const Rect frame{{item.center.x - item.block.size.width / 2, item.center.y - item.block.size.height / 2},
                       item.block.size};
      scene.labels.push_back({item.block.plain, frame});
      frames.add(i, frame);
    }
  }

  const DiagramText labels = text.small();
  DiagramBudget::Allowance arrows(DiagramBudget::links);
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && arrows.take())
      transition(scene, anchor(domainOf(e.a)), anchor(domainOf(e.b)), source.text(e.label), labels, frames);
  scene.description = std::move(description);
  const Rect drawn{{0, 0}, {kBoard, bottom}};
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"item", u"items", drawn);
  DiagramBudget::addMoreLine(scene, text, arrows.leftOut(), u"transition", u"transitions",
                             {{0, 0}, {kBoard, std::max(bottom, scene.size.height)}});
  return scene;
}

}  // namespace lumard::PlanLayouts
