// Reading a requirement diagram into boxes and relations, placing them with
// the layered layout, then drawing relations and boxes with their labels
// and the description.
#include "engine/diagram/requirement/RequirementLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/EndFitting.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "platform/unicode/CaseMapping.h"
#include "platform/unicode/Utf.h"

namespace lumard::RequirementLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

enum ElementKind : uint8_t { header = 0, requirement = 1, element = 2, relation = 3 };

constexpr char kRecordSeparator = 0x1e;
constexpr char kUnitSeparator = 0x1f;

std::string_view typeName(const LumardDiagramElement &e) {
  static constexpr std::string_view names[] = {"Requirement", "Functional Requirement", "Interface Requirement",
                                               "Performance Requirement", "Physical Requirement",
                                               "Design Constraint"};
  return e.kind == element ? "Element" : names[std::min<uint8_t>(e.shape, 5)];
}

// The first character in upper case, by full case mapping ("ß" gives "SS").
std::string capitalized(std::string_view value) {
  const std::u16string s = unicode::decodeUtf8(value);
  if (s.empty()) return std::string(value);
  const size_t first = s.size() > 1 && (s[0] & 0xfc00) == 0xd800 && (s[1] & 0xfc00) == 0xdc00 ? 2 : 1;
  return unicode::encodeUtf8(unicode::toUpper(std::u16string_view(s).substr(0, first)) + s.substr(first));
}

// The shown field lines of a record list: key and value each non-empty;
// a second unit separator stays in the value.
std::vector<std::string> fieldLines(std::string_view records) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= records.size()) {
    size_t end = records.find(kRecordSeparator, start);
    if (end == std::string_view::npos) end = records.size();
    const std::string_view record = records.substr(start, end - start);
    start = end + 1;
    const size_t split = record.find(kUnitSeparator);
    if (split == std::string_view::npos || split == 0 || split + 1 == record.size()) continue;
    const std::string_view key = record.substr(0, split);
    std::string value(record.substr(split + 1));
    const std::string lower = unicode::toLowerUtf8(key);
    if (lower == "risk" || lower == "verifymethod") value = capitalized(value);
    auto caption = fieldNames().find(lower);
    out.push_back((caption == fieldNames().end() ? std::string(key) : caption->second) + ": " + value);
  }
  return out;
}

// A relation's route ended on its two boxes: a containment touches the
// contained box; any other kind stops short of it for its open head.
struct Fitted {
  Route points;
  Point tip;     // where the head's point goes
  Point before;  // the laid-out point before the tip
  bool contains = false;
  Rect container;  // the box a containment's circled plus stands outside
};

// How far a relation's mark reaches out from its box: an open head at the
// target, or a containment's circled plus beside the container.
constexpr double kHead = 10, kPlus = 14;

// The relation's line from its fitted route: a containment touches the
// contained box; any other kind stops short of it for its open head.
Fitted fit(Route route, bool contains, const Rect &container) {
  const Point before = route[route.size() - 2], tip = route.back();
  if (!contains) FlowchartLayout::shorten(route.back(), before, 8);
  return {std::move(route), tip, before, contains, container};
}

// The circled plus of a containment: on the line, just outside the
// container. A line leaving a side aslant needs more than the radius to
// take the whole ring clear of the box.
Rect plusBox(const Fitted &r) {
  constexpr double radius = 7, clearance = radius;
  const double dx = r.points[1].x - r.points[0].x, dy = r.points[1].y - r.points[0].y;
  const double d = std::max(std::hypot(dx, dy), 0.001);
  const Point u{dx / d, dy / d};
  const auto outside = [&](double t) {
    const Point c{r.points[0].x + t * u.x, r.points[0].y + t * u.y};
    const double ox = std::max({r.container.minX() - c.x, 0.0, c.x - r.container.maxX()});
    const double oy = std::max({r.container.minY() - c.y, 0.0, c.y - r.container.maxY()});
    return std::hypot(ox, oy);
  };
  double t = radius;
  while (t < 3 * radius && outside(t) < clearance) t += 0.5;
  return {{r.points[0].x + t * u.x - radius, r.points[0].y + t * u.y - radius}, {2 * radius, 2 * radius}};
}

// Where each relation's label goes (by its place in `drawn`, none for a
// relation the engine gave no label point): the engine's point when the
// label there lies on its own line and meets no box, no other label and no
// other line, head or circled plus; else the first point along its own
// drawn line, from the middle outward, where it meets none of them; else
// the first such place that meets no box, label, head or plus; else the
// engine's point. A route moved off a box no longer
// runs through the engine's point and may run along the row of labels.
std::vector<std::optional<Point>> labelPoints(const std::vector<std::pair<size_t, Fitted>> &drawn,
                                              const LayeredLayout::Result &placed,
                                              const std::vector<DiagramText::Block> &labels, const RectIndex &boxes) {
  const size_t n = drawn.size();
  std::vector<Route> lines(n);
  RectIndex spans;  // each line's bounds
  for (size_t i = 0; i < n; ++i) {
    lines[i] = FlowchartLayout::flattened(FlowchartLayout::curve(drawn[i].second.points, "basis"), 16);
    if (lines[i].empty()) continue;
    spans.insert(int(i), FlowchartLayout::extent(lines[i]));
  }
  auto runsThrough = [&](size_t line, const Rect &box) {
    for (size_t p = 1; p < lines[line].size(); ++p) {
      const Point a = lines[line][p - 1], b = lines[line][p];
      // Most pieces lie wholly to one side of the box.
      if (std::max(a.x, b.x) <= box.minX() || std::min(a.x, b.x) >= box.maxX() || std::max(a.y, b.y) <= box.minY() ||
          std::min(a.y, b.y) >= box.maxY())
        continue;
      if (FlowchartLayout::crosses(a, b, box.insetBy(1, 1))) return true;
    }
    return false;
  };
  std::vector<std::optional<Point>> out(n);
  // Every head and circled plus is taken before any label.
  std::vector<Rect> taken;
  RectIndex takenIndex;
  for (const auto &[k, f] : drawn) {
    takenIndex.insert(int(taken.size()), f.contains ? plusBox(f) : Rect{{f.tip.x - 10, f.tip.y - 10}, {20, 20}});
    taken.push_back(f.contains ? plusBox(f) : Rect{{f.tip.x - 10, f.tip.y - 10}, {20, 20}});
  }
  auto clear = [&](size_t i, const Rect &box, bool ofLines = true) {
    const Rect wide = box.insetBy(-2, -2);  // other lines keep a little off
    return boxes.first(box, [&](int v) { return placed.frames[size_t(v)].intersects(box); }) < 0 &&
           takenIndex.first(box, [&](int t) { return box.insetBy(0.5, 0.5).intersects(taken[size_t(t)]); }) < 0 &&
           (!ofLines || spans.first(wide, [&](int l) { return size_t(l) != i && runsThrough(size_t(l), wide); }) < 0);
  };
  auto onLine = [&](size_t i, const Rect &box) {
    return std::any_of(lines[i].begin(), lines[i].end(), [&](Point p) { return box.contains(p); });
  };
  auto take = [&](size_t i, Point at) {
    out[i] = at;
    takenIndex.insert(int(taken.size()), GraphDrawing::labelBox(labels[drawn[i].first], at));
    taken.push_back(GraphDrawing::labelBox(labels[drawn[i].first], at));
  };
  std::vector<size_t> moved;
  for (size_t i = 0; i < n; ++i) {
    const std::optional<Point> &at = placed.edges[drawn[i].first].label;
    if (!at) continue;
    const Rect box = GraphDrawing::labelBox(labels[drawn[i].first], *at);
    if (onLine(i, box) && clear(i, box)) take(i, *at);
    else moved.push_back(i);
  }
  // Clear of other lines if it can be, else at least of boxes and labels.
  for (size_t i : moved) {
    const Route &line = lines[i];
    const Point engine = *placed.edges[drawn[i].first].label;
    const Rect engineBox = GraphDrawing::labelBox(labels[drawn[i].first], engine);
    // About two dozen places a line clear of other lines, whatever its
    // length; every place clear of boxes and labels.
    const long mid = long(line.size()) / 2, wide = std::max(1L, long(line.size()) / 24);
    std::optional<Point> found;
    for (bool strict : {true, false}) {
      if (!strict && onLine(i, engineBox) && clear(i, engineBox, false)) found = engine;
      for (long step = 0; step <= mid && !found; step += strict ? wide : 1)
        for (long p : {mid - step, mid + step})
          if (!found && p >= 0 && p < long(line.size()) &&
              clear(i, GraphDrawing::labelBox(labels[drawn[i].first], line[size_t(p)]), strict))
            found = line[size_t(p)];
      if (found) break;
    }
    take(i, found.value_or(engine));
  }
  return out;
}

void drawLine(GraphDrawing::Canvas &c, const Fitted &r) {
  c.shape(FlowchartLayout::curve(r.points, "basis"), std::nullopt, DiagramPaint::of(Role::edge), 1.3,
          r.contains ? std::vector<double>{} : std::vector<double>{5, 4});
}

void drawMarks(GraphDrawing::Canvas &c, const Fitted &r) {
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  auto unit = [](Point from, Point to) {
    const double d = std::max(std::hypot(to.x - from.x, to.y - from.y), 0.001);
    return Point{(to.x - from.x) / d, (to.y - from.y) / d};
  };
  if (r.contains) {
    // A circled plus just outside the container, upright whatever the
    // line's direction.
    const Rect circle = plusBox(r);
    const Point m{circle.midX(), circle.midY()};
    c.shape(Path::ellipse(circle), DiagramPaint::of(Role::labelBackground), edge, 1.3);
    Path plus;
    plus.moveTo({m.x - 7, m.y});
    plus.lineTo({m.x + 7, m.y});
    plus.moveTo({m.x, m.y - 7});
    plus.lineTo({m.x, m.y + 7});
    c.shape(std::move(plus), std::nullopt, edge, 1.3);
    return;
  }
  const Point tip = r.tip;
  const Point u = unit(r.before, tip), n{u.y, -u.x};
  Path head;
  head.moveTo({tip.x - 10 * u.x - 6 * n.x, tip.y - 10 * u.y - 6 * n.y});
  head.lineTo(tip);
  head.lineTo({tip.x - 10 * u.x + 6 * n.x, tip.y - 10 * u.y + 6 * n.y});
  c.shape(std::move(head), std::nullopt, edge, 1.3);
}

// The height of the line between a box's head and its fields in `f`, none
// without fields.
std::vector<double> rules(const Box &box, const Rect &f) {
  if (box.fields.empty()) return {};
  double y = f.minY() + 15;
  for (const DiagramText::Block &block : box.head) y += block.size.height;
  return {y};
}

void drawBox(GraphDrawing::Canvas &c, const Box &box, const Rect &f, const CSSStyle &style) {
  const DiagramPaint text = DiagramStyles::textPaint(style);
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  c.shape(Path::rect(f), style.fill.value_or(DiagramPaint::of(Role::nodeFill)), stroke,
          style.strokeWidth.value_or(1.2), style.dash.value_or(std::vector<double>{}));
  double y = f.minY() + 10;
  for (const DiagramText::Block &block : box.head) {
    c.add(block.items({f.midX(), y + block.size.height / 2}, text));
    y += block.size.height;
  }
  const std::vector<double> rule = rules(box, f);
  if (rule.empty()) return;
  c.rule({f.minX(), rule.front()}, {f.maxX(), rule.front()}, stroke, 1);
  y = rule.front() + 5;
  for (const DiagramText::Block &field : box.fields) {
    c.add(field.leftItems({f.minX() + 10, y}, text));
    y += field.size.height;
  }
}

}  // namespace

const std::map<std::string, std::string> &fieldNames() {
  static const std::map<std::string, std::string> names{
      {"id", "ID"}, {"text", "Text"}, {"risk", "Risk"}, {"verifymethod", "Verification"}, {"type", "Type"},
      {"docref", "Doc Ref"}};
  return names;
}

Box measure(const LumardDiagramElement &e, const DiagramSource &source, const DiagramText &text) {
  Box box{{text.block("«" + std::string(typeName(e)) + "»", false, false), text.block(source.text(e.label), false, true)},
          {},
          {}};
  DiagramText fieldText = text;
  fieldText.maxWidth = 240;
  for (const std::string &line : fieldLines(source.text(e.style))) box.fields.push_back(fieldText.block(line, false, false));
  double width = 0, height = 0;
  for (const DiagramText::Block &b : box.head) width = std::max(width, b.size.width), height += b.size.height;
  for (const DiagramText::Block &b : box.fields) width = std::max(width, b.size.width), height += b.size.height;
  box.size = {std::ceil(width + 20), std::ceil(height + (box.fields.empty() ? 20 : 30))};
  return box;
}

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  const std::vector<LumardDiagramElement> &elements = source.elements;
  std::vector<Box> boxes;
  std::vector<uint32_t> elementOf;
  std::map<uint32_t, int> boxOf;
  std::vector<LayeredLayout::Node> nodes;
  for (uint32_t i = 0; i < elements.size(); ++i) {
    if (elements[i].kind != requirement && elements[i].kind != element) continue;
    boxOf[i] = int(boxes.size());
    elementOf.push_back(i);
    boxes.emplace_back();
    nodes.push_back({});
  }
  // Only a box the layout may place is measured; the others are named.
  const std::vector<bool> placeable = BoundedGraph::placeable(nodes);
  for (size_t v = 0; v < boxes.size(); ++v) {
    const LumardDiagramElement &e = elements[elementOf[v]];
    if (!placeable[v]) {
      boxes[v].head[1].plain = DiagramText::plain(source.text(e.label));
      continue;
    }
    boxes[v] = measure(e, source, text);
    nodes[v] = {boxes[v].size.width, boxes[v].size.height, std::nullopt};
  }
  // Every label has its guillemets, so every relation gets a label point.
  // Each label searches for a place clear of the other lines, so the
  // relations drawn are bounded; the rest are named in the description.
  GraphDrawing::Edges relations;
  std::vector<std::string> entries, leftOut;
  auto entry = [&](const LumardDiagramElement &e) {
    return source.text(elements[e.a].label) + " " + source.text(e.label) + " " + source.text(elements[e.b].label);
  };
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != relation) continue;
    auto a = boxOf.find(e.a), b = boxOf.find(e.b);
    if (a == boxOf.end() || b == boxOf.end()) continue;
    relations.add(a->second, b->second, i, text.block("«" + source.text(e.label) + "»", false, false));
  }
  const std::vector<LayeredLayout::Edge> &edges = relations.edges;
  const LayeredLayout::Options options = GraphDrawing::options(source, 60, text.font.size());
  GraphDrawing::roomForLoops(nodes, edges, options.direction);
  const BoundedGraph::Placed bounded = BoundedGraph::layout(nodes, edges, {}, {}, options);
  const LayeredLayout::Result placed{bounded.laid.frames, bounded.laid.titles, bounded.laid.edges, bounded.laid.size,
                                     bounded.laid.simplified};
  for (size_t k = 0; k < edges.size(); ++k)
    if (!bounded.edge[k]) leftOut.push_back(entry(elements[relations.elements[k]]));

  DiagramScene scene(placed.size);
  GraphDrawing::Canvas c{scene};
  // Every line, then every head and circled plus, then the labels, then the
  // boxes: nothing lies under a later line.
  std::vector<std::pair<size_t, Fitted>> drawn;
  RectIndex boxIndex;
  for (size_t v = 0; v < placed.frames.size(); ++v)
    if (bounded.node[v]) boxIndex.insert(int(v), placed.frames[v]);
  // Each relation ends on its boxes' outlines toward its route, ends
  // crowding a side stand apart, and each leaves its box square for its mark.
  std::vector<size_t> kept;
  std::vector<FlowchartLayout::LineEnds> lines;
  std::vector<bool> contains;
  const NodeShape box = NodeShape::rect;
  for (size_t k = 0; k < edges.size() && k < placed.edges.size(); ++k) {
    Route points = placed.edges[k].points;
    if (points.size() < 2) continue;
    const int from = int(edges[k].from), to = int(edges[k].to);
    points.front() = box.boundary(placed.frames[size_t(from)], points[1]);
    points.back() = box.boundary(placed.frames[size_t(to)], points[points.size() - 2]);
    const bool whole = source.text(elements[relations.elements[k]].label) == "contains";
    kept.push_back(k);
    contains.push_back(whole);
    lines.push_back({std::move(points), from, to, {whole ? kPlus : 0, whole ? 0 : kHead}});
  }
  std::vector<int> placedBoxes;
  std::map<int, std::vector<double>> heads;
  for (size_t v = 0; v < placed.frames.size(); ++v)
    if (bounded.node[v]) {
      placedBoxes.push_back(int(v));
      heads[int(v)] = rules(boxes[v], placed.frames[v]);
    }
  // A head is 12 wide and a circled plus 14: a side holds as many as stand
  // 16 apart. Ends stand off the line under a box's head, which would seem
  // to run on out of the box.
  const std::vector<Route> ended = FlowchartLayout::fitEnds(lines, placed.frames, placedBoxes, 16, 20, heads);
  for (size_t i = 0; i < kept.size(); ++i)
    drawn.push_back({kept[i], fit(ended[i], contains[i], placed.frames[size_t(lines[i].from)])});
  for (const auto &[k, fitted] : drawn) drawLine(c, fitted);
  for (const auto &[k, fitted] : drawn) drawMarks(c, fitted);
  const std::vector<std::optional<Point>> labelAt = labelPoints(drawn, placed, relations.labels, boxIndex);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const size_t k = drawn[i].first;
    const LumardDiagramElement &e = elements[relations.elements[k]];
    if (labelAt[i]) c.edgeLabel(relations.labels[k], *labelAt[i]);
    entries.push_back(entry(e));
  }

  const DiagramStyles::Table styles = DiagramStyles::read(source, {4, 5, 6});
  std::vector<std::string> names;
  for (size_t v = 0; v < boxes.size(); ++v) {
    names.push_back(unicode::encodeUtf8(boxes[v].head[1].plain));
    if (!bounded.node[v]) continue;
    drawBox(c, boxes[v], placed.frames[v], styles.of(elementOf[v]));
    c.label(boxes[v].head[1].plain, placed.frames[v]);
  }

  // The box names stand as a clause without a title.
  std::string description = "Requirement diagram";
  if (auto accessible = source.accessibilityDescription()) description += ": " + *accessible;
  for (size_t i = 0; i < names.size(); ++i) description += (i ? ", " : ". ") + names[i];
  entries.insert(entries.end(), leftOut.begin(), leftOut.end());
  for (size_t i = 0; i < entries.size(); ++i) description += (i ? "; " : ". Relations: ") + entries[i];
  scene.description = unicode::decodeUtf8(description);
  DiagramBudget::addMoreLine(scene, text, bounded.nodesLeftOut, u"requirement or element", u"requirements and elements");
  DiagramBudget::addMoreLine(scene, text, bounded.edgesLeftOut, u"relation", u"relations");
  return scene;
}

}  // namespace lumard::RequirementLayout
