// Cynefin frameworks on a fixed 520-point board: four tinted quadrants and a
// dashed ellipse for confusion, each domain's title and bulleted items, and
// the transitions as arrows bent to the left of their way.
#include <algorithm>
#include <array>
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

void tiles(DiagramScene &scene) {
  for (int c : {0, 1, 3, 2}) {
    const DiagramRole color = DiagramRole::series(c);
    scene.items.push_back(shape(Path::rect(kDomains[size_t(c)].area.insetBy(2, 2)),
                                DiagramPaint::faded(color, 0.2), DiagramPaint::of(color), 1.5));
  }
  scene.items.push_back(shape(Path::ellipse(kDomains[4].area), DiagramPaint::of(Role::nodeFill),
                              DiagramPaint::of(DiagramRole::series(4)), 1.5, {4, 3}));
}

Point along(Point from, Point to, double f) { return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)}; }

void transition(DiagramScene &scene, Point s, Point t, const std::string &label, const DiagramText &labels) {
  const Point c{(s.x + t.x) / 2 + (t.y - s.y) / 4, (s.y + t.y) / 2 - (t.x - s.x) / 4};
  const Point e = along(t, c, 0.45);
  Path path;
  path.moveTo(along(s, c, 0.45));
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
  plated(scene, labels.block(label, false, false), c, {4, 2, 3, DiagramPaint::of(Role::labelBackground), std::nullopt, 0},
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

  DiagramScene scene({kBoard, kBoard});
  tiles(scene);
  const DiagramText itemText = text.small(0.85, 220);
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  double bottom = kBoard;  // of the items drawn
  std::u16string description = u"Cynefin framework: ";
  for (const Domain &d : kDomains) {
    const DiagramText::Block title = text.block(d.title, false, true);
    SceneParts::append(scene.items, title.items(d.titleCenter, DiagramPaint::of(Role::text)));
    scene.labels.push_back({title.plain, d.area});
    if (&d != &kDomains[0]) description += u"; ";
    description += unicode::decodeUtf8(std::string(d.name) + ": ");
    const auto found = items.find(d.name);
    if (found == items.end()) continue;
    double y = d.area.minY() + d.firstItem;
    for (size_t i = 0; i < found->second.size(); ++i) {
      if (i > 0) description += u", ";
      description += unicode::decodeUtf8(found->second[i]);
      if (!shown.take()) continue;
      const DiagramText::Block line = itemText.block("\u2022 " + found->second[i], false, false);
      const Point center{d.area.midX() + d.itemShift, y + line.size.height / 2};
      SceneParts::append(scene.items, line.items(center, DiagramPaint::of(Role::text)));
      scene.labels.push_back({line.plain, Rect{{center.x - line.size.width / 2, y}, line.size}});
      y += line.size.height + 4;
      bottom = std::max(bottom, y);
    }
  }

  const DiagramText labels = text.small();
  DiagramBudget::Allowance arrows(DiagramBudget::links);
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && arrows.take())
      transition(scene, anchor(domainOf(e.a)), anchor(domainOf(e.b)), source.text(e.label), labels);
  scene.description = std::move(description);
  const Rect drawn{{0, 0}, {kBoard, bottom}};
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"item", u"items", drawn);
  DiagramBudget::addMoreLine(scene, text, arrows.leftOut(), u"transition", u"transitions",
                             {{0, 0}, {kBoard, std::max(bottom, scene.size.height)}});
  return scene;
}

}  // namespace lumard::PlanLayouts
