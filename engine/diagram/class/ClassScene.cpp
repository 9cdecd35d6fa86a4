// A class diagram's element list read into nodes and edges, placed by the
// nested layered layout, and drawn with its labels and description.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/diagram/class/ClassLayout.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/SidewaysWrap.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/EndFitting.h"
#include "engine/diagram/layered/NestedLayout.h"
#include "engine/diagram/scene/NodeShape.h"
#include "platform/unicode/Utf.h"

namespace lumard::ClassLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

enum ElementKind : uint8_t {
  classBox = 1, member = 2, annotation = 3, relation = 4, note = 5, namespaceBox = 6, classDef = 7,
  classAssign = 8, styleStatement = 9,
};

// What the element list says, as placing and drawing need it; nodes are
// numbered in element order.
struct Graph {
  DiagramStyles::Table styles;
  std::vector<uint32_t> elementOf;  // per node
  std::vector<LayeredLayout::Node> nodes;
  std::vector<int> depth;
  std::vector<bool> cluster;
  std::map<int, Box> boxes;
  std::map<int, DiagramText::Block> blocks;  // notes' texts and namespaces' titles
  std::map<int64_t, double> titleRoom;       // namespaces that hold members

  GraphDrawing::Edges edges;
};

Graph read(const DiagramSource &source, const DiagramText &text, double memberWidth) {
  Graph g;
  const auto &elements = source.elements;
  const uint32_t count = uint32_t(elements.size());
  g.styles = DiagramStyles::read(source, {classDef, classAssign, styleStatement});

  std::unordered_map<uint32_t, std::vector<std::string>> annotations;
  std::unordered_map<uint32_t, std::vector<LumardDiagramElement>> members;
  for (const LumardDiagramElement &e : elements) {
    if (e.kind == annotation) annotations[e.parent].push_back(source.text(e.label));
    if (e.kind == member) members[e.parent].push_back(e);
  }

  const DiagramText titles = GraphDrawing::titleText(text);
  std::unordered_map<uint32_t, int> nodeOf;
  for (uint32_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != classBox && e.kind != note && e.kind != namespaceBox) continue;
    const int v = int(g.nodes.size());
    nodeOf[i] = v;
    g.elementOf.push_back(i);
    graphics::Size size{0, 0};
    if (e.kind == classBox) {
      Box box = measure(source.text(e.label), annotations[i], members[i], source, text, memberWidth);
      size = box.size;
      g.boxes.emplace(v, std::move(box));
    } else if (e.kind == note) {
      DiagramText::Block block = text.block(source.text(e.label), false, false);
      size = {block.size.width + 20, block.size.height + 20};
      g.blocks.emplace(v, std::move(block));
    } else {
      g.blocks.emplace(v, titles.block(source.text(e.label), false, true));
    }
    g.nodes.push_back({size.width, size.height, std::nullopt});
  }

  // Classes and namespaces nest in namespaces only; notes stand apart.
  const int n = int(g.nodes.size());
  std::vector<int> parents(size_t(n), -1);
  for (int v = 0; v < n; ++v) {
    const LumardDiagramElement &e = elements[g.elementOf[v]];
    if (e.kind == note || e.parent >= count || elements[e.parent].kind != namespaceBox) continue;
    if (auto found = nodeOf.find(e.parent); found != nodeOf.end()) parents[v] = found->second;
  }
  GraphDrawing::Nesting nesting = GraphDrawing::nest(g.nodes, std::move(parents));
  g.cluster = std::move(nesting.cluster);
  g.depth = std::move(nesting.depth);
  for (auto &[v, block] : g.blocks) {
    if (elements[g.elementOf[v]].kind != namespaceBox) continue;
    if (g.cluster[v]) {
      g.nodes[v].title = GraphDrawing::titleBand(block);
      g.titleRoom[v] = g.nodes[v].title.height;
    } else g.nodes[v] = {block.size.width + 20, block.size.height + 20, g.nodes[v].parent};
  }

  auto nodeAt = [&](uint32_t element) {
    auto found = nodeOf.find(element);
    return found == nodeOf.end() ? -1 : found->second;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    DiagramText::Block label;
    int from = -1, to = -1;
    if (e.kind == relation) {
      from = nodeAt(e.a);
      to = nodeAt(e.b);
      label = text.block(source.text(e.label), false, false);
    } else if (e.kind == note) {
      from = nodeAt(i);
      to = nodeAt(e.a);
    }
    if (from < 0 || to < 0) continue;
    g.edges.add(from, to, i, std::move(label));
    // A note's connector has no markers.
    const auto marked = [&](uint8_t raw) {
      return e.kind == relation && headOf(raw).value_or(Head::none) != Head::none;
    };
    g.edges.edges.back().marked = {marked(uint8_t(e.shape >> 4)), marked(uint8_t(e.shape & 15))};
  }
  return g;
}

// Moves the end of `points` back toward its neighbour for a marker.
void pullBack(Point &end, Point next, Head head) {
  if (head != Head::none) FlowchartLayout::shorten(end, next, setback(head));
}

// A cardinality waiting for its place: it is placed once every line, head
// and label is known, so it can stand clear of all of them.
struct Cardinality {
  std::string value;
  Point end, neighbour;
  Rect box;  // the class it belongs to
};

// A cardinality beside its end, off to the side of the line. A line that
// leaves its box at a slant can bring that side back over the box, which
// is drawn later and would hide the text: then it goes on the other side.
// A block that meets what `room` holds (labels, heads, the other
// cardinalities: two relations leaving one side of a class put theirs on
// the same spot) or a line in `lines` takes the other side when that is
// clear, else moves out from the line, on either side, until it is; where
// lines leave no such place near its end, it keeps clear of `room` alone.
// The area `items` occupy, none when they draw nothing.
std::optional<Rect> boundsOf(const std::vector<DiagramItem> &items) {
  std::optional<Rect> out;
  for (const DiagramItem &item : items)
    if (const std::optional<Rect> bounds = item.bounds()) out = out ? out->unionWith(*bounds) : *bounds;
  return out;
}

void cardinality(GraphDrawing::Canvas &c, const DiagramText &text, const Cardinality &card, LabelRoom &room,
                 const LabelRoom &lines) {
  if (card.value.empty()) return;
  const DiagramText::Block block = text.block(card.value, false, false);
  const DiagramPaint paint = DiagramPaint::of(Role::text);
  const Point end = card.end;
  const double dx = card.neighbour.x - end.x, dy = card.neighbour.y - end.y;
  const double length = std::max(std::hypot(dx, dy), 0.001);
  const Point u{dx / length, dy / length};
  double along = 18;
  auto beside = [&](double side, double out) {
    return Point{end.x + along * u.x - side * u.y * (block.size.width / 2 + 6 + out),
                 end.y + along * u.y + side * u.x * (block.size.height / 2 + 4 + out)};
  };
  auto frame = [&](Point centre) {
    return Rect{{centre.x - block.size.width / 2, centre.y - block.size.height / 2}, block.size};
  };
  // The room is asked about the glyphs' ink: the block's frame also holds
  // line spacing, which may graze a head the text is clear of.
  const Rect ink = boundsOf(block.items({0, 0}, paint)).value_or(frame({0, 0}));
  auto clear = [&](Point centre) { return room.free(ink.offsetBy(centre.x, centre.y)); };
  auto clearOfAll = [&](Point centre) {
    return clear(centre) && lines.free(ink.offsetBy(centre.x, centre.y)) && !frame(centre).intersects(card.box);
  };
  double side = 1;
  if (frame(beside(1, 0)).intersects(card.box) && !frame(beside(-1, 0)).intersects(card.box)) side = -1;
  // A block wider than its offset across a line leaving a side square, or
  // a tall one beside a slanted line, still reaches over its own box: it
  // moves out along the line until it stands clear.
  while (frame(beside(side, 0)).intersects(card.box) && along < 400) along += 2;
  std::optional<Point> at;
  // Near its end, the nearest place first: out from the line, or further
  // along it, on either side.
  const double start = along;
  double best = INFINITY;
  for (double further = 0; further <= 72; further += 6)
    for (double out = 0; out <= 96 && further + out < best; out += 2)
      for (double s : {side, -side}) {
        along = start + further;
        const double cost = further + out + (s == side ? 0 : 0.5);
        if (cost < best && clearOfAll(beside(s, out))) at = beside(s, out), best = cost;
      }
  along = start;
  if (!at) {
    at = beside(side, 0);
    if (!clear(*at)) {
      if (const Point other = beside(-side, 0); clear(other) && !frame(other).intersects(card.box)) {
        at = other;
      } else {
        // Out in steps of 2: a label is at most a few hundred points wide.
        for (double out = 2; out <= 400; out += 2)
          if (const Point further = beside(side, out); clear(further)) {
            at = further;
            break;
          }
      }
    }
  }
  room.take(ink.offsetBy(at->x, at->y));
  c.add(block.items(*at, paint));
}

void takeBounds(LabelRoom &room, const std::vector<DiagramItem> &items) {
  if (const std::optional<Rect> bounds = boundsOf(items)) room.take(*bounds);
}

// "A to B (label)" for a relation.
std::string entry(const DiagramSource &source, const LumardDiagramElement &e) {
  std::string out = source.text(source.elements[e.a].label) + " to " + source.text(source.elements[e.b].label);
  if (const std::string label = source.text(e.label); !label.empty()) out += " (" + label + ")";
  return out;
}

// How long a relation's marker is at an end with `head`.
double markerLength(Head head) {
  const double lengths[] = {0, 14, 16, 16, 10, 12};
  return lengths[size_t(head)];
}

// How far apart a side holds ends with markers side by side: a marker is
// at most 14 wide.
constexpr double markerRoom = 16;

// Every line's route ended on its boxes' outlines; ends crowding one side
// of a class stand a marker's width apart, so that markers stand side by
// side rather than on each other, ends stand off the compartment lines
// (which would seem to run on out of the box as the relation's line), and
// relations' ends leave their class
// square for their marker's length, so that a marker stands on its side
// rather than slanting into the box or across its corner (kept where the
// squared curve would run into more classes than the engine's route).
// Per edge, empty for one not drawn.
std::vector<Route> fittedLines(const DiagramSource &source, const Graph &g, const NestedLayout::Output &laid,
                               const std::vector<bool> &placed, const std::vector<Rect> &frames) {
  const NodeShape box = NodeShape::rect;
  const size_t count = std::min(g.edges.edges.size(), laid.edges.size());
  std::vector<FlowchartLayout::LineEnds> lines(count);
  for (size_t k = 0; k < count; ++k) {
    Route points = laid.edges[k].points;
    if (points.size() < 2) continue;
    const size_t last = points.size() - 1;
    const int from = laid.ends[k].from, to = laid.ends[k].to;
    // A loop keeps its ends where the layout put them, square below its
    // legs: ended toward its legs from the box's middle, its markers
    // slanted in and nested loops' markers met.
    if (from != to) {
      points.front() = box.boundary(frames[size_t(from)], points[1]);
      points.back() = box.boundary(frames[size_t(to)], points[last - 1]);
    }
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    lines[k] = {std::move(points), from, to,
                {markerLength(headOf(e.shape >> 4).value_or(Head::none)),
                 markerLength(headOf(e.shape & 15).value_or(Head::none))},
                e.kind == relation, from == to};
  }
  std::vector<int> classes;
  std::map<int, std::vector<double>> compartments;
  for (const auto &[v, box] : g.boxes)
    if (placed[size_t(v)]) {
      classes.push_back(v);
      compartments[v] = rules(box, frames[size_t(v)]);
    }
  return FlowchartLayout::fitEnds(lines, frames, classes, markerRoom, 20, compartments);
}

// Where relation k's label stands: on the line it names, as near where the
// engine put it as is clear (the curve cuts the corner the label was placed
// at, and two lines between one pair may have their labels' places
// swapped): clear means covering no class, mark or other label (placed, in
// `room`, or still where the engine put it, among `labelled`) and crossed
// by no other line (`reach` holds each drawn line's bounds). Where the line
// offers no clear place, where the engine put it.
Point labelPlace(const Graph &g, const BoundedGraph::Placed &placed, const std::vector<Rect> &frames,
                 const std::vector<Route> &drawn, const std::vector<Rect> &reach, size_t k, const LabelRoom &room,
                 const std::vector<size_t> &labelled) {
  const auto &edges = placed.laid.edges;
  const Point at = *edges[k].label;
  auto clear = [&](Point centre) {
    const Rect moved = GraphDrawing::labelBox(g.edges.labels[k], centre);
    if (!room.free(moved)) return false;
    for (size_t other : labelled)
      if (other > k && GraphDrawing::labelBox(g.edges.labels[other], *edges[other].label).intersects(moved))
        return false;
    for (const auto &[v, box] : g.boxes)
      if (placed.node[size_t(v)] && frames[size_t(v)].intersects(moved)) return false;
    for (size_t other = 0; other < drawn.size(); ++other) {
      if (other != k && FlowchartLayout::crossesLine(drawn[other], reach[other], moved)) return false;
    }
    return true;
  };
  return GraphDrawing::onDrawnLine(drawn[k], at, clear);
}

// Lines and heads first, then the labels on top of them, then the
// cardinalities clear of all. Relations the layout left out are named, not
// drawn.
std::vector<std::string> drawEdges(GraphDrawing::Canvas &c, const DiagramSource &source, const DiagramText &text,
                                   const Graph &g, const BoundedGraph::Placed &placed, const std::vector<Rect> &frames) {
  const NestedLayout::Output &laid = placed.laid;
  std::vector<std::string> entries;
  LabelRoom room, lines;
  std::vector<Cardinality> cardinalities;
  const std::vector<Route> fitted = fittedLines(source, g, laid, placed.node, frames);
  std::vector<Route> drawn(fitted.size());  // each line as drawn
  std::vector<size_t> labelled;
  for (size_t k = 0; k < fitted.size(); ++k) {
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    if (!placed.edge[k] && e.kind == relation) entries.push_back(entry(source, e));
    const Route &clipped = fitted[k];
    if (clipped.size() < 2) continue;
    std::vector<Point> points = clipped;
    const size_t last = points.size() - 1;
    const Point start = points.front(), end = points.back();
    if (e.kind == note) {
      graphics::Path line = FlowchartLayout::curve(points, "basis");
      drawn[k] = FlowchartLayout::flattened(line);
      c.shape(std::move(line), std::nullopt, DiagramPaint::of(Role::edge), 1, {3, 3});
      continue;
    }
    const Head atA = headOf(e.shape >> 4).value_or(Head::none), atB = headOf(e.shape & 15).value_or(Head::none);
    pullBack(points.back(), points[last - 1], atB);
    pullBack(points.front(), points[1], atA);
    graphics::Path line = FlowchartLayout::curve(points, "basis");
    // Cardinalities keep off every line, not only their own side of theirs.
    drawn[k] = FlowchartLayout::flattened(line);
    for (size_t i = 1; i < drawn[k].size(); ++i) lines.takeLine(drawn[k][i - 1], drawn[k][i]);
    c.shape(std::move(line), std::nullopt, DiagramPaint::of(Role::edge), 1.3,
            e.flags & 1 ? std::vector<double>{4, 3} : std::vector<double>{});
    const Point beforeEnd = clipped[last - 1], afterStart = clipped[1];
    for (std::vector<DiagramItem> marker : {head(atB, end, beforeEnd), head(atA, start, afterStart)}) {
      takeBounds(room, marker);
      c.add(std::move(marker));
    }
    if (laid.edges[k].label && !g.edges.labels[k].empty()) labelled.push_back(k);
    cardinalities.push_back({source.text(e.id), start, afterStart, frames[size_t(laid.ends[k].from)]});
    cardinalities.push_back({source.text(e.style), end, beforeEnd, frames[size_t(laid.ends[k].to)]});
    entries.push_back(entry(source, e));
  }
  std::vector<Rect> reach(drawn.size());
  for (size_t k = 0; k < drawn.size(); ++k)
    if (!drawn[k].empty()) reach[k] = FlowchartLayout::extent(drawn[k]).insetBy(-1, -1);
  for (size_t k : labelled) {
    const Point at = labelPlace(g, placed, frames, drawn, reach, k, room, labelled);
    room.take(GraphDrawing::labelBox(g.edges.labels[k], at));
    c.edgeLabel(g.edges.labels[k], at);
  }
  // Boxes are drawn after the lines: a cardinality under one would be hidden.
  for (const auto &[v, box] : g.boxes)
    if (placed.node[size_t(v)]) room.take(frames[size_t(v)]);
  for (const Cardinality &card : cardinalities) cardinality(c, text, card, room, lines);
  return entries;
}

// What the layout left out, counted by kind below the drawing.
void addMoreLines(DiagramScene &scene, const DiagramText &text, const DiagramSource &source, const Graph &g,
                  const BoundedGraph::Placed &placed) {
  size_t classes = 0, notes = 0, namespaces = 0, relations = 0;
  for (size_t v = 0; v < g.nodes.size(); ++v) {
    if (placed.node[v]) continue;
    const uint8_t kind = source.elements[g.elementOf[v]].kind;
    (kind == classBox ? classes : kind == note ? notes : namespaces) += 1;
  }
  for (size_t k = 0; k < g.edges.edges.size(); ++k)
    relations += !placed.edge[k] && source.elements[g.edges.elements[k]].kind == relation;
  DiagramBudget::addMoreLineBelowItems(scene, text, classes, u"class", u"classes");
  DiagramBudget::addMoreLineBelowItems(scene, text, namespaces, u"namespace", u"namespaces");
  DiagramBudget::addMoreLineBelowItems(scene, text, notes, u"note", u"notes");
  DiagramBudget::addMoreLineBelowItems(scene, text, relations, u"relation", u"relations");
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  LayeredLayout::Options options = GraphDrawing::options(source, 60, text.font.size());
  // A class's markers (a hollow triangle, a diamond) are wider than an
  // arrow's head: nested loops' legs stand as far apart as marked ends do.
  options.loopGap = markerRoom;
  const auto layOut = [&](const DiagramText &with) {
    Graph graph = read(source, with, SidewaysWrap::rowWidth(with, text));
    GraphDrawing::roomForLoops(graph.nodes, graph.edges.edges, options.direction, options.loopGap);
    // A box grows for its markers no wider than its text may make it.
    GraphDrawing::roomForMarkers(graph.nodes, graph.edges.edges, options.direction, markerRoom, with.maxWidth);
    BoundedGraph::Placed laid = BoundedGraph::layout(graph.nodes, graph.edges.edges, {}, graph.titleRoom, options);
    return std::pair{std::move(graph), std::move(laid)};
  };
  auto [g, placed] = layOut(text);
  // Sideways, ranks stand side by side each as wide as its widest label:
  // narrower labels, not rows, bring such a drawing within the width.
  const double legible = options.fitWidth;
  if (GraphDrawing::sideways(options.direction) && placed.laid.size.width > legible) {
    std::optional<decltype(layOut(text))> again;
    SidewaysWrap::narrowest(
        text, g.nodes.size(), placed.laid.size.width, legible,
        [&](const DiagramText &narrower) {
          again = layOut(narrower);
          return again->second.laid.size.width;
        },
        [&] {
          g = std::move(again->first);
          placed = std::move(again->second);
        });
  }
  const NestedLayout::Output &laid = placed.laid;
  std::vector<Rect> frames = laid.frames;
  GraphDrawing::giveTitleRoom(frames, g.titleRoom);

  DiagramScene scene(laid.size);
  GraphDrawing::Canvas c{scene};
  const int n = int(g.nodes.size());
  std::vector<int> namespaces;
  for (int v = 0; v < n; ++v)
    if (source.elements[g.elementOf[v]].kind == namespaceBox && placed.node[size_t(v)]) namespaces.push_back(v);
  for (int v : GraphDrawing::outermostFirst(namespaces, g.depth)) {
    // "default" is for classes only: a namespace takes its own style alone.
    auto own = g.styles.elements.find(g.elementOf[v]);
    const CSSStyle style = own == g.styles.elements.end() ? CSSStyle() : own->second;
    const Rect &f = frames[size_t(v)];
    c.group(f, g.blocks.at(v), GraphDrawing::titleMidX(laid.titles, v, f), style);
  }
  const std::vector<std::string> relations = drawEdges(c, source, text, g, placed, frames);
  std::vector<std::string> classes;
  for (const auto &[v, box] : g.boxes) {
    const uint32_t element = g.elementOf[size_t(v)];
    classes.push_back(source.text(source.elements[element].label));
    if (!placed.node[size_t(v)]) continue;
    c.add(draw(box, frames[size_t(v)], g.styles.of(element)));
    c.label(unicode::decodeUtf8(classes.back()), frames[size_t(v)]);
  }
  for (const auto &[v, block] : g.blocks)
    if (source.elements[g.elementOf[size_t(v)]].kind == note && placed.node[size_t(v)]) c.note(block, frames[size_t(v)]);
  addMoreLines(scene, text, source, g, placed);

  // Names sort by code point: UTF-8 bytes compare in the same order.
  std::sort(classes.begin(), classes.end());
  scene.description =
      GraphDrawing::description(source, "Class diagram", {{"Classes", classes, ", "}, {"Relations", relations, "; "}});
  return scene;
}

}  // namespace lumard::ClassLayout
