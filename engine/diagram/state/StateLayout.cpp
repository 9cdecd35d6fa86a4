#include "engine/diagram/state/StateLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/SidewaysWrap.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/RoundPorts.h"
#include "engine/diagram/layered/NestedLayout.h"
#include "engine/diagram/layered/RankBands.h"
#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/scene/RoundedCorner.h"

namespace lumard::StateLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

enum ElementKind : uint8_t {
  state = 1, transition = 2, note = 3, region = 4, classDef = 5, classAssign = 6, styleStatement = 7,
};
constexpr uint8_t noDirection = 255;

// What the element list says, as placing and drawing need it; nodes are
// numbered in element order.
struct Graph {
  DiagramStyles::Table styles;
  std::vector<uint32_t> elementOf;  // per node
  std::vector<LayeredLayout::Node> nodes;
  std::vector<DiagramText::Block> titles;  // a state's name, a note's text
  std::map<int, DiagramText::Block> descriptions;
  std::vector<bool> cluster;
  std::vector<int> depth;
  std::map<int64_t, double> titleRoom;
  std::map<int64_t, LayeredLayout::Direction> directions;

  GraphDrawing::Edges edges;
  // Per edge: where its route is in the engine's output, or -1 for one
  // drawn on a composite's frame: a loop for a transition from a composite
  // to itself, a straight line to or from its side for one between a
  // composite and a member the engine does not place (see `plan`).
  std::vector<int> laid;
  static constexpr int straightLeftOut = -2;  // in `laid`: one of those lines past the budget's links
  // What the engine places: the nodes, then two hidden nodes for each
  // transition between a composite and one of its own members that is
  // detoured, which the engine would attach to members at both ends. One,
  // as large as the label, lies in the composite; the other, a point,
  // beside it. Run from the member through the label to that point, the
  // transition is routed round the other members with room for its label,
  // and cut where it leaves the composite's frame.
  std::vector<LayeredLayout::Node> engineNodes;
  std::vector<LayeredLayout::Edge> engineEdges;
  struct Detour {
    int labelNode = -1;
    // The engine runs it from the member outward: the point lies past the
    // member's rank, away from the title, except bottom to top.
    bool fromMember = true;
  };
  std::map<size_t, Detour> detours;  // by edge; its engine edges are laid[k] and laid[k] + 1
  std::vector<std::pair<int, int>> spans;  // per node, see `spans`
  std::vector<uint8_t> flow;                // per element, see `flowDirections`

  // Node `inner` is cluster `outer` or lies in it.
  bool within(int inner, int outer) const {
    return cluster[size_t(outer)] && spans[size_t(outer)].first <= spans[size_t(inner)].first &&
           spans[size_t(inner)].first < spans[size_t(outer)].second;
  }
  // How a transition's ends nest: from a composite to one of its own
  // members, from such a member to the composite, or neither.
  enum class Nested { none, outward, inward };
  Nested nested(int64_t from, int64_t to) const {
    if (from == to) return Nested::none;
    if (within(int(to), int(from))) return Nested::outward;
    return within(int(from), int(to)) ? Nested::inward : Nested::none;
  }
};

// Pre-order entry and exit numbers of the nodes in their nesting forest:
// node u lies in node c (or is c) when c's span holds u's entry.
std::vector<std::pair<int, int>> spans(const std::vector<LayeredLayout::Node> &nodes) {
  const int n = int(nodes.size());
  std::vector<std::vector<int>> children(size_t(n) + 1);
  for (int v = 0; v < n; ++v) children[nodes[v].parent ? size_t(*nodes[v].parent) : size_t(n)].push_back(v);
  std::vector<std::pair<int, int>> out(size_t(n) + 1);
  int clock = 0;
  std::vector<std::pair<int, size_t>> stack{{n, 0}};
  while (!stack.empty()) {
    const auto [v, next] = stack.back();
    if (next < children[size_t(v)].size()) {
      ++stack.back().second;
      const int child = children[size_t(v)][next];
      out[size_t(child)].first = clock++;
      stack.push_back({child, 0});
    } else {
      out[size_t(v)].second = clock;
      stack.pop_back();
    }
  }
  out.pop_back();
  return out;
}

}  // namespace

graphics::Size stateSize(Shape shape, bool composite, uint8_t flow, const DiagramText::Block &title,
                         const DiagramText::Block *description) {
  switch (shape) {
    case Shape::start: return {14, 14};
    case Shape::end: return {18, 18};
    case Shape::fork:
    case Shape::join: return flow >= 2 ? graphics::Size{8, 70} : graphics::Size{70, 8};
    case Shape::choice: return {28, 28};
    case Shape::plain: break;
  }
  if (composite) return {0, 0};
  const double below = description ? 12 + description->size.height : 0;
  const double descriptionWidth = description ? description->size.width + 30 : 0;
  return {std::max({title.size.width + 30, descriptionWidth, 50.0}), title.size.height + 16 + below};
}

namespace {

// Each fork and join bar made as long as its lines need to leave one side
// of it apart: at its least length, a bar many lines leave crowds them at
// its ends, where they set off along one another.
void lengthenBars(Graph &g, const DiagramSource &source, const std::vector<uint8_t> &flow) {
  std::map<int, std::pair<size_t, size_t>> lines;  // per bar: lines out, lines in
  for (size_t k = 0; k < g.edges.edges.size(); ++k) {
    const LayeredLayout::Edge &e = g.edges.edges[k];
    if (e.from == e.to || source.elements[g.edges.elements[k]].kind != transition) continue;
    ++lines[int(e.from)].first;
    ++lines[int(e.to)].second;
  }
  for (const auto &[v, count] : lines) {
    const uint32_t element = g.elementOf[size_t(v)];
    const Shape shape = shapeOf(source.elements[element].shape);
    if ((shape != Shape::fork && shape != Shape::join) || g.cluster[size_t(v)]) continue;
    LayeredLayout::Node &bar = g.nodes[size_t(v)];
    double &length = flow[element] >= 2 ? bar.height : bar.width;
    length = std::max(length, LayeredLayout::sideFor(std::max(count.first, count.second)));
  }
}

// `alone`: sideways composites are laid out alone too (see below).
Graph read(const DiagramSource &source, const DiagramText &text, bool alone) {
  Graph g;
  const auto &elements = source.elements;
  const uint32_t count = uint32_t(elements.size());
  // Class statements name one class each.
  g.styles = DiagramStyles::read(source, {classDef, classAssign, styleStatement, true});
  const std::vector<uint8_t> flow = flowDirections(source);

  std::vector<bool> composite(count, false);
  for (const LumardDiagramElement &e : elements)
    if ((e.kind == state || e.kind == region) && e.parent < count) composite[e.parent] = true;

  const DiagramText titles = GraphDrawing::titleText(text);
  std::unordered_map<uint32_t, int> nodeOf;
  for (uint32_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != state && e.kind != note && e.kind != region) continue;
    const int v = int(g.nodes.size());
    nodeOf[i] = v;
    g.elementOf.push_back(i);
    DiagramText::Block title;
    graphics::Size size{0, 0};
    if (e.kind == note) {
      title = text.block(source.text(e.label), false, false);
      size = {title.size.width + 20, title.size.height + 16};
    } else if (e.kind == state) {
      title = (composite[i] ? titles : text).block(source.text(e.label), false, composite[i]);
      const Shape shape = shapeOf(e.shape);
      const DiagramText::Block *description = nullptr;
      if (shape == Shape::plain && !composite[i]) {
        if (std::string d = source.text(e.style); !d.empty())
          description = &g.descriptions.emplace(v, text.block(d, false, false)).first->second;
      }
      size = stateSize(shape, composite[i], flow[i], title, description);
    }
    g.titles.push_back(std::move(title));
    g.nodes.push_back({size.width, size.height, std::nullopt});
  }

  // States and regions nest in states and regions; notes stand apart.
  const int n = int(g.nodes.size());
  std::vector<int> parents(size_t(n), -1);
  for (int v = 0; v < n; ++v) {
    const LumardDiagramElement &e = elements[g.elementOf[v]];
    if (e.kind == note || e.parent >= count) continue;
    const uint8_t kind = elements[e.parent].kind;
    if (kind != state && kind != region) continue;
    if (auto found = nodeOf.find(e.parent); found != nodeOf.end()) parents[v] = found->second;
  }
  GraphDrawing::Nesting nesting = GraphDrawing::nest(g.nodes, std::move(parents));
  g.cluster = std::move(nesting.cluster);
  g.depth = std::move(nesting.depth);
  for (int v = 0; v < n; ++v) {
    const LumardDiagramElement &e = elements[g.elementOf[v]];
    if (!g.cluster[v] || e.kind != state) continue;
    g.nodes[v].title = GraphDrawing::titleBand(g.titles[v]);
    g.titleRoom[v] = g.nodes[v].title.height;
    // Down the page a composite takes the direction it stands in where it
    // has none of its own: one that no transition crosses is then laid out
    // alone and stands as one box, its members together in a frame close
    // round them, and a rank too wide for the page wraps it into a row like
    // any box. Sideways ranks never wrap, and a box takes its whole length
    // in one rank's column, widening it for every state beside it: there
    // it does so only when asked (`alone`).
    const LayeredLayout::Direction standing = GraphDrawing::direction(flow[g.elementOf[v]]);
    if (e.extra != noDirection) g.directions[v] = GraphDrawing::direction(e.extra);
    else if (alone || !GraphDrawing::sideways(standing)) g.directions[v] = standing;
  }

  auto nodeAt = [&](uint32_t element) {
    auto found = nodeOf.find(element);
    return found == nodeOf.end() ? -1 : found->second;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const LumardDiagramElement &e = elements[i];
    DiagramText::Block label;
    int from = -1, to = -1;
    if (e.kind == note) {
      // A note on the left ranks before its state, one on the right after.
      from = nodeAt(i);
      to = nodeAt(e.a);
      if (e.extra != 0) std::swap(from, to);
    } else if (e.kind == transition) {
      from = nodeAt(e.a);
      to = nodeAt(e.b);
      label = text.block(source.text(e.label), false, false);
    }
    if (from < 0 || to < 0) continue;
    g.edges.add(from, to, i, std::move(label));
    // A transition's head is at its target; a note's connector has none.
    g.edges.edges.back().marked = {false, e.kind == transition};
  }
  lengthenBars(g, source, flow);

  g.spans = spans(g.nodes);
  g.flow = flow;
  return g;
}

// Fills what the engine places, detouring the transitions between a
// composite and one of its own members that `detoured` marks (by edge).
void plan(Graph &g, const std::vector<bool> &detoured) {
  g.engineNodes = g.nodes;
  g.engineEdges.clear();
  g.laid.clear();
  g.detours.clear();
  for (size_t k = 0; k < g.edges.edges.size(); ++k) {
    const LayeredLayout::Edge &e = g.edges.edges[k];
    const Graph::Nested nested = g.nested(e.from, e.to);
    if ((e.from == e.to && g.cluster[size_t(e.from)]) || (nested != Graph::Nested::none && !detoured[k])) {
      g.laid.push_back(-1);
      continue;
    }
    g.laid.push_back(int(g.engineEdges.size()));
    if (nested == Graph::Nested::none) {
      g.engineEdges.push_back(e);
      continue;
    }
    const int64_t composite = nested == Graph::Nested::outward ? e.from : e.to;
    const int64_t member = nested == Graph::Nested::outward ? e.to : e.from;
    const int64_t label = int64_t(g.engineNodes.size()), beside = label + 1;
    g.engineNodes.push_back({e.labelSize.width, e.labelSize.height, composite, {}});
    g.engineNodes.push_back({0, 0, g.nodes[size_t(composite)].parent, {}});
    const bool fromMember = g.flow[g.elementOf[size_t(composite)]] != 1;
    const int64_t chain[] = {fromMember ? member : beside, label, fromMember ? beside : member};
    g.engineEdges.push_back({chain[0], chain[1], e.minLength, e.weight, {}});
    g.engineEdges.push_back({chain[1], chain[2], e.minLength, e.weight, {}});
    g.detours[k] = {int(label), fromMember};
  }
  // The lines drawn on a composite's frame are as many links as the
  // engine's: past the budget's links, or its columns between one pair,
  // they are named, not drawn.
  std::vector<LayeredLayout::Edge> straight;
  std::vector<size_t> which;
  for (size_t k = 0; k < g.laid.size(); ++k)
    if (g.laid[k] < 0) {
      straight.push_back(g.edges.edges[k]);
      which.push_back(k);
    }
  const std::vector<bool> kept =
      BoundedGraph::links(straight, std::vector<bool>(g.nodes.size(), true), DiagramBudget::links);
  for (size_t i = 0; i < which.size(); ++i)
    if (!kept[i]) g.laid[which[i]] = Graph::straightLeftOut;
}

Route reversed(Route points) {
  std::reverse(points.begin(), points.end());
  return points;
}

// The route of a transition from composite `outer` to itself, with its
// label point: a loop on the frame's right side by its title, clear of the
// members and of lines to them, `down` below the first such loop.
std::pair<Route, Point> selfLoop(const Rect &f, const DiagramText::Block &label, double down) {
  const double x = f.maxX(), y = f.minY() + std::min(f.size.height / 2, 20.0) + down;
  return {{{x, y - 10}, {x + 24, y - 18}, {x + 24, y + 18}, {x, y + 10}}, {x + 24 + 6 + label.size.width / 2, y}};
}

// How far below a composite's loop the next one stands: the loop's height
// or its label's, and a gap, so that each loop, head and label has its
// own place rather than all drawn on one another.
double loopPitch(const DiagramText::Block &label) { return std::max(36.0, label.size.height) + 8; }

// The length of a transition's head.
constexpr double headLength = 8.3;

// Whether a label over its own line leaves less than 12 of the line in
// sight, or covers its head: a short line between a frame and a member
// then reads as no line at all.
bool hidesItsLine(Route line, const Rect &label) {
  if (line.size() < 2) return false;
  const Point tip = FlowchartLayout::shorten(line.back(), line[line.size() - 2], headLength);
  const Rect head = rectSpanning(line.back(), tip).insetBy(-4, -4);
  // The stroke stops where the head begins.
  const auto [inside, total] = FlowchartLayout::lengthWithin(line, label);
  return total - inside < 12 || head.intersects(label);
}

// The straight line of a transition between composite `outer` and its
// member `member` that the engine does not place: from the frame side
// nearest the member to the member's outline. The `nth` such line between
// the two takes the nth nearest side where the member's end facing the
// nearest is too short for two lines apart (a fork's bar): drawn on one
// another, two transitions each way read as one.
Route straightRoute(int outer, int member, bool outward, const DiagramSource &source, const Graph &g,
                    const std::vector<Rect> &frames, size_t nth) {
  // Two heads' widths and the room the spread keeps from the corners.
  constexpr double twoLines = 2 * 14;
  const Rect &f = frames[size_t(outer)], &m = frames[size_t(member)];
  std::array<std::pair<double, Point>, 3> sides{{{m.minX() - f.minX(), Point{f.minX(), m.midY()}},
                                                 {f.maxX() - m.maxX(), Point{f.maxX(), m.midY()}},
                                                 {f.maxY() - m.maxY(), Point{m.midX(), f.maxY()}}}};
  std::stable_sort(sides.begin(), sides.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  const bool across = sides[0].second.y == f.maxY();
  const bool roomy = (across ? m.width() : m.height()) >= twoLines;
  const Point side = sides[roomy ? 0 : nth % sides.size()].second;
  Route points{side, boundary(member, frames, source.elements, g.elementOf, side)};
  return outward ? points : reversed(std::move(points));
}

// Where the label of a straight line goes: on its middle, or just beside
// it where there the label would hide the line, on the side where it meets
// fewer of the other lines (`others`): a line running beside its partner
// keeps its label on its own side.
Point straightLabel(const Route &points, const DiagramText::Block &label, const std::vector<Route> &others) {
  const Point mid{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2};
  if (label.empty() || !hidesItsLine(points, GraphDrawing::labelBox(label, mid))) return mid;
  const double dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
  const double length = std::max(std::hypot(dx, dy), 0.001);
  const Point unit{dx / length, dy / length}, normal{-unit.y, unit.x};
  const Rect box = GraphDrawing::labelBox(label, mid);
  const double along = std::fabs(unit.x) * box.width() / 2 + std::fabs(unit.y) * box.height() / 2;
  const double across = std::fabs(normal.x) * box.width() / 2 + std::fabs(normal.y) * box.height() / 2 + 1;
  // Beside the line, its end short of where the head begins.
  const double at = std::min(length / 2, length - headLength - 1 - along);
  auto beside = [&](double sign) {
    return Point{points[0].x + unit.x * at + sign * normal.x * across, points[0].y + unit.y * at + sign * normal.y * across};
  };
  auto meets = [&](Point p) {
    const Rect b = GraphDrawing::labelBox(label, p);
    int count = 0;
    for (const Route &r : others) count += FlowchartLayout::lengthWithin(r, b).first > 0;
    return count;
  };
  return meets(beside(-1)) < meets(beside(1)) ? beside(-1) : beside(1);
}

// The route of a transition between a composite and one of its own
// members, from its source to its target, and its label point: the
// engine's two routes joined in the label's node, the part inside the
// composite kept.
std::pair<Route, std::optional<Point>> detourRoute(size_t k, const DiagramSource &source, const Graph &g,
                                                   const NestedLayout::Output &laid, const std::vector<Rect> &frames,
                                                   const Graph::Detour &detour) {
  const size_t at = size_t(g.laid[k]);
  if (at + 1 >= laid.edges.size() || size_t(detour.labelNode) >= laid.frames.size()) return {};
  const Route &first = laid.edges[at].points, &second = laid.edges[at + 1].points;
  if (first.size() < 2 || second.size() < 2) return {};
  const Rect &holder = laid.frames[size_t(detour.labelNode)];
  const Point middle{holder.midX(), holder.midY()};
  Route chain(first.begin(), first.end() - 1);
  chain.push_back(middle);
  chain.insert(chain.end(), second.begin() + 1, second.end());
  if (!detour.fromMember) chain = reversed(std::move(chain));

  const int64_t from = g.edges.edges[k].from, to = g.edges.edges[k].to;
  const bool outward = g.nested(from, to) == Graph::Nested::outward;
  const int64_t composite = outward ? from : to, member = outward ? to : from;
  Route points = FlowchartLayout::keepWithin(chain, frames[size_t(composite)]);
  if (points.size() < 2) return {};
  // A composite member's end is already on its frame.
  if (!g.cluster[size_t(member)]) points.front() = boundary(int(member), frames, source.elements, g.elementOf, points[1]);
  if (outward) points = reversed(std::move(points));
  std::optional<Point> label;
  if (!g.edges.labels[k].empty()) label = middle;
  return {std::move(points), label};
}

using FlowchartLayout::extent;

// A transition's or note connector's line as drawn: its points, its label
// point, and the nodes its ends lie on (a composite where the line stops
// at its frame), or -1 for an end no other line's may crowd (a loop on a
// composite's frame).
struct Fitted {
  Route points;
  std::optional<Point> label;
  std::array<int, 2> on{-1, -1};
  bool straight = false;  // drawn straight from a composite's frame: its label is placed on the final line
};

// The route of edge `k` fitted to its ends, and its label point: the
// engine's, or one of its own for a transition inside a composite.
Fitted fittedRoute(size_t k, const DiagramSource &source, const Graph &g, const NestedLayout::Output &laid,
                   const std::vector<Rect> &frames, size_t nth) {
  const int64_t from = g.edges.edges[k].from, to = g.edges.edges[k].to;
  if (g.laid[k] < 0 && from == to) {
    double down = 0;
    for (size_t j = 0; j < k; ++j)
      if (g.laid[j] < 0 && g.edges.edges[j].from == from && g.edges.edges[j].to == from)
        down += loopPitch(g.edges.labels[j]);
    auto [points, at] = selfLoop(frames[size_t(from)], g.edges.labels[k], down);
    return {std::move(points), at};
  }
  if (g.laid[k] < 0) {
    const bool outward = g.nested(from, to) == Graph::Nested::outward;
    return {straightRoute(int(outward ? from : to), int(outward ? to : from), outward, source, g, frames, nth),
            std::nullopt, {int(from), int(to)}, true};
  }
  if (auto detour = g.detours.find(k); detour != g.detours.end()) {
    auto [points, at] = detourRoute(k, source, g, laid, frames, detour->second);
    return {std::move(points), at, {int(from), int(to)}};
  }
  const size_t at = size_t(g.laid[k]);
  if (at >= laid.edges.size()) return {};
  std::vector<Point> points = laid.edges[at].points;
  if (points.size() < 2) return {};
  const NestedLayout::Ends ends = laid.ends[at];
  // An end the engine moved onto a member of a composite stops at the
  // composite's frame.
  const bool cutEnd = g.cluster[size_t(to)] && ends.to != to;
  const bool cutBegin = g.cluster[size_t(from)] && ends.from != from;
  if (cutEnd) points = FlowchartLayout::cut(points, frames[size_t(to)]);
  if (cutBegin) points = reversed(FlowchartLayout::cut(reversed(std::move(points)), frames[size_t(from)]));
  if (points.size() < 2) return {};
  if (!cutEnd) points.back() = boundary(int(ends.to), frames, source.elements, g.elementOf, points[points.size() - 2]);
  if (!cutBegin) points.front() = boundary(int(ends.from), frames, source.elements, g.elementOf, points[1]);
  return {std::move(points), laid.edges[at].label,
          {int(cutBegin ? from : ends.from), int(cutEnd ? to : ends.to)}};
}

// Whether the layout placed edge `k`: both its ends, and its route where the
// engine lays one out.
bool placedEdge(size_t k, const Graph &g, const BoundedGraph::Placed &placed) {
  const LayeredLayout::Edge &e = g.edges.edges[k];
  if (!placed.node[size_t(e.from)] || !placed.node[size_t(e.to)]) return false;
  const int at = g.laid[k];
  if (at == Graph::straightLeftOut) return false;
  return at < 0 || (placed.edge[size_t(at)] && (!g.detours.count(k) || placed.edge[size_t(at) + 1]));
}

// Whether the line drawn through `points` runs through a simple state
// other than the ones its ends lie on; past the meter, it does.
bool runsThroughAState(const Route &points, std::array<int, 2> ends, const Graph &g, const std::vector<bool> &placed,
                       const std::vector<Rect> &frames) {
  if (!DiagramBudget::draw(g.nodes.size())) return true;
  const Route line = FlowchartLayout::flattened(FlowchartLayout::curve(points, "basis"));
  const Rect bounds = extent(line).insetBy(-1, -1);
  for (int v = 0; v < int(g.nodes.size()); ++v) {
    if (v == ends[0] || v == ends[1] || g.cluster[size_t(v)] || !placed[size_t(v)]) continue;
    const Rect box = frames[size_t(v)].insetBy(1, 1);
    if (!bounds.intersects(box)) continue;
    for (size_t i = 1; i < line.size(); ++i)
      if (FlowchartLayout::crosses(line[i - 1], line[i], box)) return true;
  }
  return false;
}

// Where a simple state with a description draws the rule between its name
// and the description; none without one.
std::optional<double> ruleAt(const Graph &g, int v, const Rect &f) {
  if (!g.descriptions.count(v)) return std::nullopt;
  return f.minY() + 8 + g.titles[size_t(v)].size.height + 6;
}

// A label the engine set by a bend of its route stands off the curve drawn
// through the bend, as near another line as its own: it moves onto its
// line as drawn, where it covers no state, no other label, no other line
// and no line's end. Past the meter, labels stay.
void labelsOnDrawnLines(std::vector<Fitted> &fitted, const Graph &g, const BoundedGraph::Placed &placed,
                        const std::vector<Rect> &frames) {
  const size_t n = fitted.size();
  std::vector<Route> drawn(n);
  std::vector<Rect> bounds(n);
  for (size_t k = 0; k < n; ++k)
    if (fitted[k].points.size() >= 2) {
      drawn[k] = FlowchartLayout::flattened(FlowchartLayout::curve(fitted[k].points, "basis"));
      bounds[k] = extent(drawn[k]);
    }
  for (size_t k = 0; k < n; ++k) {
    const DiagramText::Block &label = g.edges.labels[k];
    if (!fitted[k].label || label.empty() || drawn[k].empty() || fitted[k].straight) continue;
    const Point at = *fitted[k].label, on = GraphDrawing::nearestOn(drawn[k], at);
    if (std::hypot(on.x - at.x, on.y - at.y) <= 4) continue;
    const auto clear = [&](Point p) {
      if (!DiagramBudget::draw(frames.size() + n)) return false;
      const Rect box = GraphDrawing::labelBox(label, p), reach = box.insetBy(-12, -12);
      for (size_t v = 0; v < frames.size(); ++v)
        if (placed.node[v] && !g.cluster[v] && frames[v].intersects(box)) return false;
      for (size_t j = 0; j < n; ++j) {
        // Nor by any line's end, where its head stands.
        if (!drawn[j].empty() && (reach.contains(drawn[j].front()) || reach.contains(drawn[j].back()))) return false;
        if (j == k || drawn[j].empty()) continue;
        if (fitted[j].label && !g.edges.labels[j].empty() &&
            GraphDrawing::labelBox(g.edges.labels[j], *fitted[j].label).intersects(box))
          return false;
        if (FlowchartLayout::crossesLine(drawn[j], bounds[j].insetBy(-1, -1), box)) return false;
      }
      return true;
    };
    fitted[k].label = GraphDrawing::onDrawnLine(drawn[k], at, clear);
  }
}

// Whether node `v` is drawn as a mark (a start or end dot, a choice's
// diamond) rather than a box with sides.
bool isMark(int v, const DiagramSource &source, const Graph &g) {
  const LumardDiagramElement &e = source.elements[g.elementOf[size_t(v)]];
  if (e.kind != state || g.cluster[size_t(v)]) return false;
  const Shape shape = shapeOf(e.shape);
  return shape == Shape::start || shape == Shape::end || shape == Shape::choice;
}

// Heads' ends (`head`) on the rim of mark `v` moved round it where one
// stands too near another end to stand apart, the ends of lines leaving the
// mark left where they are (all left be where no head is crowded): a mark
// has no sides to spread them along, and ends either side of a corner of
// its box were taken for ends on two sides. `toward` holds the next point
// of each end's route, which orders ends at one spot.
void spreadRoundMark(const std::vector<Point *> &ends, const std::vector<Point> &toward, const std::vector<bool> &head,
                     int v, const DiagramSource &source, const Graph &g, const std::vector<Rect> &frames) {
  // Two heads' tips this far apart on the rim stand clear of each other.
  constexpr double tips = 12;
  bool crowded = false;
  for (size_t i = 0; i < ends.size(); ++i)
    for (size_t j = i + 1; j < ends.size(); ++j)
      crowded |= (head[i] || head[j]) && std::hypot(ends[i]->x - ends[j]->x, ends[i]->y - ends[j]->y) < tips;
  if (!crowded) return;
  const Rect &f = frames[size_t(v)];
  const Point centre{f.midX(), f.midY()};
  const bool diamond = shapeOf(source.elements[g.elementOf[size_t(v)]].shape) == Shape::choice;
  // The rim's nearest reach from the centre: a diamond's sides' middles.
  const double inner = std::min(f.width(), f.height()) / 2 / (diamond ? std::sqrt(2.0) : 1.0);
  const double apart = 2 * std::asin(std::min(1.0, tips / 2 / std::max(inner, 1.0)));
  std::vector<RoundPorts::End> round;
  for (size_t i = 0; i < ends.size(); ++i)
    round.push_back({std::atan2(ends[i]->y - centre.y, ends[i]->x - centre.x),
                     std::atan2(toward[i].y - centre.y, toward[i].x - centre.x)});
  const std::vector<double> angles = RoundPorts::spread(round, apart);
  const double far = f.width() + f.height();
  for (size_t i = 0; i < ends.size(); ++i) {
    if (!head[i] || std::fabs(angles[i] - round[i].angle) < 1e-9) continue;
    const Point aim{centre.x + far * std::cos(angles[i]), centre.y + far * std::sin(angles[i])};
    *ends[i] = boundary(v, frames, source.elements, g.elementOf, aim);
  }
}

// After a route's end moved from `was`, the points of a last leg that ran
// straight down or across to `was` move across with it: left where they
// were, the leg runs on along a line that leaves the mark from there.
void carryStraightLeg(Route &points, Point was) {
  const Point moved{points.back().x - was.x, points.back().y - was.y};
  if (points.size() < 3) return;
  const Point before = points[points.size() - 2];
  const bool down = std::fabs(before.x - was.x) <= 0.5, across = std::fabs(before.y - was.y) <= 0.5;
  if (down == across) return;
  for (size_t i = points.size() - 1; i-- > 0;) {
    Point &q = points[i];
    if (down ? std::fabs(q.x - was.x) > 0.5 : std::fabs(q.y - was.y) > 0.5) break;
    (down ? q.x : q.y) += down ? moved.x : moved.y;
  }
}

// The route's last leg made to leave a mark's rim straight out from its
// `centre` for `length`, so that a head drawn along it faces into the mark
// rather than slanting across its rim; a line from behind the rim there
// turns in to it over that stub. Unchanged where the point before the end
// lies near straight out.
Route radialEnd(Route points, Point centre, double length) {
  const Point end = points.back(), before = points[points.size() - 2];
  const double reach = std::hypot(end.x - centre.x, end.y - centre.y);
  if (reach < 1e-9 || length < 6) return points;
  const Point n{(end.x - centre.x) / reach, (end.y - centre.y) / reach};
  const double leg = std::hypot(before.x - end.x, before.y - end.y);
  const double along = leg > 0 ? ((before.x - end.x) * n.x + (before.y - end.y) * n.y) / leg : 0;
  // A leg within 30 degrees of straight out already has its head face in.
  if (along >= std::cos(M_PI / 6)) return points;
  points.pop_back();
  points.push_back({end.x + length * n.x, end.y + length * n.y});
  points.push_back({end.x + 0.7 * length * n.x, end.y + 0.7 * length * n.y});
  points.push_back(end);
  return points;
}

// Lines whose curves would sag along another line's leg turn square at
// the bends that take them there (FlowchartLayout::squareBendsBeside()).
void squareBendsBeside(std::vector<Fitted> &fitted) {
  constexpr double near = 3;  // a stroke's width and a little air either side
  std::vector<Route> routes;
  std::vector<bool> curved;
  for (const Fitted &f : fitted) {
    routes.push_back(f.points);
    curved.push_back(!f.straight);
  }
  FlowchartLayout::squareBendsBeside(routes, curved, near, FlowchartLayout::stem(headLength));
  for (size_t k = 0; k < fitted.size(); ++k) fitted[k].points = std::move(routes[k]);
}

// Every placed edge's line (none for the rest), with the ends crowding one
// side of a state or frame set a head's width apart along it, and those
// crowding a mark's rim set apart round it: two lines
// between the same two states, one each way, drawn on one another read as
// one. Straight lines from a frame take their labels last, beside their
// partners rather than over them.
std::vector<Fitted> fittedRoutes(const DiagramSource &source, const Graph &g, const BoundedGraph::Placed &placed,
                                 const std::vector<Rect> &frames) {
  // Apart by a head's width and a little: two heads side by side stay clear.
  constexpr double apart = 14;
  const size_t n = g.edges.edges.size();
  std::vector<Fitted> out(n);
  std::map<int, std::vector<Point *>> endsAt;
  // Per mark, the ends there of lines the engine routed, the next point of
  // each one's route, and whether it is a head (a straight line from a
  // frame moves only along its side, so spreads along the sides).
  std::map<int, std::vector<Point *>> roundAt;
  std::map<int, std::vector<Point>> towardAt;
  std::map<int, std::vector<bool>> headAt;
  std::map<std::pair<int64_t, int64_t>, size_t> straightBetween;
  for (size_t k = 0; k < n; ++k) {
    if (!placedEdge(k, g, placed)) continue;
    const LayeredLayout::Edge &e = g.edges.edges[k];
    const size_t nth = g.laid[k] < 0 ? straightBetween[std::minmax(e.from, e.to)]++ : 0;
    out[k] = fittedRoute(k, source, g, placed.laid, frames, nth);
    if (out[k].points.size() < 2) continue;
    if (out[k].on[0] >= 0) endsAt[out[k].on[0]].push_back(&out[k].points.front());
    if (out[k].on[1] >= 0) endsAt[out[k].on[1]].push_back(&out[k].points.back());
    Route &points = out[k].points;
    for (int end : {0, 1}) {
      const int v = out[k].on[size_t(end)];
      if (v < 0 || out[k].straight || !isMark(v, source, g)) continue;
      roundAt[v].push_back(end ? &points.back() : &points.front());
      towardAt[v].push_back(end ? points[points.size() - 2] : points[1]);
      headAt[v].push_back(end && source.elements[g.edges.elements[k]].kind == transition);
    }
  }
  std::vector<Route> unspread(n);
  for (size_t k = 0; k < n; ++k) unspread[k] = out[k].points;
  for (auto &[v, ends] : endsAt) {
    // The lines leaving a mark spread along its sides as before; then its
    // heads round its rim, clear of those.
    const std::vector<Point *> &round = roundAt[v];
    std::vector<Point *> along;
    for (Point *p : ends) {
      const auto at = std::find(round.begin(), round.end(), p);
      if (at == round.end() || !headAt[v][size_t(at - round.begin())]) along.push_back(p);
    }
    if (along.size() >= 2) FlowchartLayout::spreadEnds(along, frames[size_t(v)], apart);
    if (round.size() >= 2) spreadRoundMark(round, towardAt[v], headAt[v], v, source, g, frames);
    // A one-line description puts the rule at the middle, where a line to
    // a neighbour in the same rank leaves.
    if (const std::optional<double> rule = ruleAt(g, v, frames[size_t(v)]))
      FlowchartLayout::offRules(ends, frames[size_t(v)], {*rule}, apart);
  }
  for (size_t k = 0; k < n; ++k) {
    Route &points = out[k].points;
    if (points.size() < 2) continue;
    if (out[k].straight) {
      // A straight line stays square to its frame: both ends move as its
      // end on the member moved, where heads crowd, else as the one on the
      // frame, no farther than the member's side reaches.
      const bool outward = g.nested(out[k].on[0], out[k].on[1]) == Graph::Nested::outward;
      const size_t memberEnd = outward ? 1 : 0, frameEnd = 1 - memberEnd;
      const Point onMember{points[memberEnd].x - unspread[k][memberEnd].x,
                           points[memberEnd].y - unspread[k][memberEnd].y};
      const Point onFrame{points[frameEnd].x - unspread[k][frameEnd].x, points[frameEnd].y - unspread[k][frameEnd].y};
      Point d = onMember.x != 0 || onMember.y != 0 ? onMember : onFrame;
      const Rect &m = frames[size_t(out[k].on[memberEnd])];
      const Point e = unspread[k][memberEnd];
      d = {std::clamp(e.x + d.x, std::min(e.x, m.minX() + 7), std::max(e.x, m.maxX() - 7)) - e.x,
           std::clamp(e.y + d.y, std::min(e.y, m.minY() + 7), std::max(e.y, m.maxY() - 7)) - e.y};
      points = {{unspread[k][0].x + d.x, unspread[k][0].y + d.y}, {unspread[k][1].x + d.x, unspread[k][1].y + d.y}};
    }
    // A moved end goes back onto the outline as drawn (a circle, a
    // corner); a moved end or a head met aslant on a flat side has its last
    // leg turn square to it, so the head faces into the state rather than
    // dipping across its edge.
    for (int end : {0, 1}) {
      const int v = out[k].on[size_t(end)];
      const size_t at = end ? points.size() - 1 : 0;
      if (v < 0) continue;
      const Rect &f = frames[size_t(v)];
      const bool moved = points[at] != unspread[k][end ? unspread[k].size() - 1 : 0];
      if (!moved && !end) continue;
      if (moved && !g.cluster[size_t(v)]) points[at] = boundary(v, frames, source.elements, g.elementOf, points[at]);
      if (out[k].straight) continue;
      if (!end) points = reversed(std::move(points));
      const double stem = std::min(moved ? 16.0 : 10.0, 0.6 * FlowchartLayout::lengthWithin(points, {}).second);
      if (end && moved && isMark(v, source, g)) {
        // A head moved round a mark's rim faces into it, its straight last
        // leg moved with it.
        carryStraightLeg(points, unspread[k].back());
        points = radialEnd(std::move(points), {f.midX(), f.midY()}, stem);
        continue;
      }
      const Point p = points.back(), q = points[points.size() - 2];
      const bool flat = std::min({std::fabs(p.x - f.minX()), std::fabs(p.x - f.maxX()), std::fabs(p.y - f.minY()),
                                  std::fabs(p.y - f.maxY())}) <= 0.5;
      if (flat && std::min(std::fabs(q.x - p.x), std::fabs(q.y - p.y)) > 0.5)
        points = FlowchartLayout::squareEnd(std::move(points), f, stem);
      if (!end) points = reversed(std::move(points));
    }
    // A move that takes the line through a state leaves it as it was.
    if (points != unspread[k] && runsThroughAState(points, out[k].on, g, placed.node, frames))
      points = unspread[k];
  }
  std::vector<Rect> bounds(n);
  for (size_t k = 0; k < n; ++k) bounds[k] = extent(out[k].points);
  for (size_t k = 0; k < n; ++k) {
    const DiagramText::Block &label = g.edges.labels[k];
    if (!out[k].straight || out[k].points.size() < 2 || label.empty()) continue;
    // The lines a label beside this one might meet; past the meter, none.
    std::vector<Route> near;
    const Rect reach = bounds[k].insetBy(-label.size.width - 10, -label.size.height - 10);
    if (DiagramBudget::draw(n))
      for (size_t j = 0; j < n; ++j)
        if (j != k && out[j].points.size() >= 2 && bounds[j].intersects(reach)) near.push_back(out[j].points);
    out[k].label = straightLabel(out[k].points, label, near);
  }
  squareBendsBeside(out);
  labelsOnDrawnLines(out, g, placed, frames);
  return out;
}

// What misleads a reader in a layout: per edge, whether it is a
// transition between a composite and one of its own members drawn straight
// whose line runs through another state or a label, whose label meets a
// state, a label or a line, or hides its own line; and how many times a line runs through a
// state it does not end at, those straight lines counted too.
struct Faults {
  std::vector<bool> straight;
  int count = 0;
};

Faults faults(const DiagramSource &source, const Graph &g, const BoundedGraph::Placed &placed,
              const std::vector<Rect> &frames) {
  const size_t n = g.edges.edges.size();
  Faults out{std::vector<bool>(n, false), 0};
  bool straight = false;
  for (size_t k = 0; k < n; ++k)
    straight |= (g.laid[k] < 0 && g.edges.edges[k].from != g.edges.edges[k].to) || g.detours.count(k);
  if (!straight) return out;  // nothing to lay out again
  std::vector<Route> routes(n);
  std::vector<std::optional<Rect>> boxes(n);
  std::vector<bool> hidden(n, false);  // by its own label, as drawn: the head set back on the route
  std::vector<Fitted> fitted = fittedRoutes(source, g, placed, frames);
  for (size_t k = 0; k < n; ++k) {
    auto &[points, at, on, straightLine] = fitted[k];
    if (at && !g.edges.labels[k].empty()) boxes[k] = GraphDrawing::labelBox(g.edges.labels[k], *at);
    hidden[k] = boxes[k] && hidesItsLine(points, *boxes[k]);
    routes[k] = std::move(points);
  }
  // Each drawn line and its bounds, which pass over most boxes at once.
  std::vector<Rect> extents(n);
  for (size_t k = 0; k < n; ++k) {
    routes[k] = FlowchartLayout::flattened(FlowchartLayout::curve(routes[k], "basis"));
    extents[k] = extent(routes[k]);
  }
  auto runsThrough = [&](size_t k, const Rect &box) {
    const Route &r = routes[k];
    if (r.empty() || !extents[k].insetBy(-1, -1).intersects(box)) return false;
    for (size_t i = 1; i < r.size(); ++i)
      if (FlowchartLayout::crosses(r[i - 1], r[i], box.insetBy(1, 1))) return true;
    return false;
  };
  for (size_t k = 0; k < n; ++k) {
    const int64_t from = g.edges.edges[k].from, to = g.edges.edges[k].to;
    // Each line is looked at against every state and line: once the
    // diagram's meter is dry, the faults found so far stand.
    if (!DiagramBudget::draw(g.nodes.size() + n)) break;
    if (routes[k].size() < 2) continue;
    if (g.laid[k] >= 0 || from == to) {
      for (int v = 0; v < int(g.nodes.size()); ++v)
        out.count += v != from && v != to && !g.cluster[size_t(v)] && placed.node[size_t(v)] &&
                     runsThrough(k, frames[size_t(v)]);
      // A detour may hide its own line too: then the straight line may mislead less.
      out.count += g.detours.count(k) && hidden[k];
      continue;
    }
    const int member = g.nested(from, to) == Graph::Nested::outward ? int(to) : int(from);
    bool bad = hidden[k];
    for (int v = 0; v < int(g.nodes.size()) && !bad; ++v) {
      const bool holds = v == member || (g.cluster[size_t(v)] && g.within(member, v)) || !placed.node[size_t(v)];
      bad = (!holds && runsThrough(k, frames[size_t(v)])) ||
            (boxes[k] && !g.cluster[size_t(v)] && boxes[k]->intersects(frames[size_t(v)]));
    }
    for (size_t j = 0; j < n && !bad; ++j) {
      if (j == k) continue;
      bad = (boxes[j] && runsThrough(k, *boxes[j])) ||
            (boxes[k] && (runsThrough(j, *boxes[k]) || (boxes[j] && boxes[k]->intersects(*boxes[j]))));
    }
    out.straight[k] = bad;
    out.count += bad;
  }
  return out;
}

// "A to B (label)" for a transition.
std::string entry(const DiagramSource &source, const LumardDiagramElement &e) {
  std::string out = name(e.a, source) + " to " + name(e.b, source);
  if (const std::string label = source.text(e.label); !label.empty()) out += " (" + label + ")";
  return out;
}

// Transitions the layout left out are named, not drawn.
std::vector<std::string> drawEdges(GraphDrawing::Canvas &c, const DiagramSource &source, const Graph &g,
                                   const BoundedGraph::Placed &placed, std::vector<Fitted> fitted) {
  std::vector<std::string> entries;
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  for (size_t k = 0; k < g.edges.edges.size(); ++k) {
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    if (!placedEdge(k, g, placed)) {
      if (e.kind != note) entries.push_back(entry(source, e));
      continue;
    }
    auto &[points, labelAt, on, straight] = fitted[k];
    if (points.size() < 2) continue;
    if (e.kind == note) {
      c.shape(FlowchartLayout::curve(points, "basis"), std::nullopt, edge, 1, {3, 3});
      continue;
    }
    const Point tip = FlowchartLayout::shorten(points.back(), points[points.size() - 2], headLength);
    c.shape(FlowchartLayout::curve(points, "basis"), std::nullopt, edge, 1.3);
    c.add(FlowchartLayout::head(1, tip, points.back(), 1.3, edge));
    if (labelAt && !g.edges.labels[k].empty()) c.edgeLabel(g.edges.labels[k], *labelAt);
    entries.push_back(entry(source, e));
  }
  return entries;
}

// A composite's title a line crosses where it cannot step aside: drawn
// after the lines, on a ground of its own, so that the line breaks round
// it as round a transition's label rather than striking it.
struct CrossedTitle {
  const DiagramText::Block *title;
  Point centre;
  DiagramPaint ground, ink;
};

// Draws the composites and regions; returns the titles to draw over the lines.
std::vector<CrossedTitle> drawClusters(GraphDrawing::Canvas &c, const DiagramSource &source, const Graph &g,
                                       const std::vector<Rect> &frames, const std::vector<Rect> &titles,
                                       const std::vector<bool> &placed, const std::vector<Fitted> &fitted) {
  std::vector<CrossedTitle> crossed;
  // The drawn lines, sampled once and only when a titled composite asks.
  std::vector<Route> drawn;
  bool sampled = false;
  const auto drawnLines = [&]() -> const std::vector<Route> & {
    if (!sampled)
      for (const Fitted &f : fitted)
        if (f.points.size() >= 2) drawn.push_back(FlowchartLayout::samples(FlowchartLayout::curve(f.points, "basis")));
    sampled = true;
    return drawn;
  };
  std::vector<int> clusters;
  for (int v = 0; v < int(g.nodes.size()); ++v)
    if (g.cluster[v] && placed[size_t(v)]) clusters.push_back(v);
  for (int v : GraphDrawing::outermostFirst(std::move(clusters), g.depth)) {
    const uint32_t element = g.elementOf[size_t(v)];
    const Rect &f = frames[size_t(v)];
    if (source.elements[element].kind == region) {
      // Separators and frames in the line colour, which stands out from the
      // cluster fill in every theme; the rule colour all but vanishes on it.
      c.shape(Path::rect(f.insetBy(2, 2)), std::nullopt, DiagramPaint::of(Role::edge), 1, {4, 3});
      continue;
    }
    // The "default" class leaves composite frames alone.
    auto own = g.styles.elements.find(element);
    const CSSStyle style = own == g.styles.elements.end() ? CSSStyle() : own->second;
    c.shape(Path::roundedRect(f, 6, 6), style.fill.value_or(DiagramPaint::of(Role::clusterFill)),
            style.stroke.value_or(DiagramPaint::of(Role::edge)), style.strokeWidth.value_or(1),
            style.dash.value_or(std::vector<double>{}));
    const DiagramText::Block &title = g.titles[size_t(v)];
    double x = GraphDrawing::titleMidX(titles, v, f);
    const Point centre{x, f.minY() + 4 + title.size.height / 2};
    c.label(title.plain, f);
    if (title.empty()) continue;
    // Aside from the lines that cross its band into the composite.
    x = GraphDrawing::titleClearOf(drawnLines(), Rect{{f.minX(), f.minY() + 4}, {f.width(), title.size.height}},
                                   title.size.width, x);
    const Point at{x, centre.y};
    const Rect box = Rect{{x - title.size.width / 2, f.minY() + 4}, title.size}.insetBy(1, 1);
    const bool struck = std::any_of(drawnLines().begin(), drawnLines().end(), [&](const Route &line) {
      for (size_t i = 1; i < line.size(); ++i)
        if (FlowchartLayout::crosses(line[i - 1], line[i], box)) return true;
      return false;
    });
    const DiagramPaint ink = DiagramStyles::textPaint(style);
    // On the paper transition labels stand on; a composite of a colour of
    // its own keeps it, which its title's ink was chosen against.
    if (struck) crossed.push_back({&title, at, style.fill.value_or(DiagramPaint::of(Role::labelBackground)), ink});
    else c.add(title.items(at, ink));
  }
  return crossed;
}

// A simple state's rounded box with its name, and its description under a
// separator.
void drawPlain(GraphDrawing::Canvas &c, const Graph &g, int v, const Rect &f, const CSSStyle &style) {
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  const DiagramPaint ink = DiagramStyles::textPaint(style);
  c.shape(Path::roundedRect(f, 6, 6), style.fill.value_or(DiagramPaint::of(Role::nodeFill)), stroke,
          style.strokeWidth.value_or(1.2), style.dash.value_or(std::vector<double>{}));
  const DiagramText::Block &title = g.titles[size_t(v)];
  auto description = g.descriptions.find(v);
  if (description == g.descriptions.end()) {
    c.add(title.items({f.midX(), f.midY()}, ink));
    return;
  }
  c.add(title.items({f.midX(), f.minY() + 8 + title.size.height / 2}, ink));
  const double s = *ruleAt(g, v, f);
  c.rule({f.minX(), s}, {f.maxX(), s}, stroke, 1);
  const DiagramText::Block &d = description->second;
  c.add(d.items({f.midX(), s + 6 + d.size.height / 2}, ink));
}

// Draws the states and notes the layout placed; returns the simple states'
// names, placed or not.
std::vector<std::string> drawNodes(GraphDrawing::Canvas &c, const DiagramSource &source, const Graph &g,
                                   const std::vector<Rect> &frames, const std::vector<bool> &placed) {
  std::vector<std::string> names;
  for (int v = 0; v < int(g.nodes.size()); ++v) {
    if (g.cluster[v]) continue;
    const uint32_t element = g.elementOf[size_t(v)];
    const LumardDiagramElement &e = source.elements[element];
    if (!placed[size_t(v)]) {
      if (e.kind == state && shapeOf(e.shape) == Shape::plain) names.push_back(source.text(e.label));
      continue;
    }
    const Rect &f = frames[size_t(v)];
    if (e.kind == note) {
      c.note(g.titles[size_t(v)], f);
      continue;
    }
    const CSSStyle style = g.styles.of(element);
    const DiagramPaint solid = style.fill.value_or(DiagramPaint::of(Role::edge));
    switch (e.kind == region ? Shape::plain : shapeOf(e.shape)) {
      case Shape::fork:
      case Shape::join: c.shape(Path::roundedRect(f, 2, 2), solid, std::nullopt, 0); break;
      case Shape::choice:
        c.shape(NodeShape(NodeShape::rhombus).path(f), style.fill.value_or(DiagramPaint::of(Role::nodeFill)),
                style.stroke.value_or(DiagramPaint::of(Role::nodeStroke)), 1.2);
        break;
      case Shape::start: c.shape(Path::ellipse(f), solid, std::nullopt, 0); break;
      case Shape::end:
        c.shape(Path::ellipse(f.insetBy(0.75, 0.75)), DiagramPaint::of(Role::labelBackground), solid, 1.5);
        c.shape(Path::ellipse(f.insetBy(4, 4)), solid, std::nullopt, 0);
        break;
      case Shape::plain:
        drawPlain(c, g, v, f, style);
        // A region without members is a bare zero-size box.
        if (e.kind == region) break;
        c.label(g.titles[size_t(v)].plain, f);
        names.push_back(source.text(e.label));
        break;
    }
  }
  return names;
}

// What the layout left out, counted below the drawing.
void addMoreLines(DiagramScene &scene, const DiagramText &text, const DiagramSource &source, const Graph &g,
                  const BoundedGraph::Placed &placed) {
  size_t states = 0, notes = 0, transitions = 0;
  for (size_t v = 0; v < g.nodes.size(); ++v)
    if (!placed.node[v]) (source.elements[g.elementOf[v]].kind == note ? notes : states) += 1;
  for (size_t k = 0; k < g.edges.edges.size(); ++k)
    transitions += source.elements[g.edges.elements[k]].kind != note && !placedEdge(k, g, placed);
  DiagramBudget::addMoreLineBelowItems(scene, text, states, u"state", u"states");
  DiagramBudget::addMoreLineBelowItems(scene, text, notes, u"note", u"notes");
  DiagramBudget::addMoreLineBelowItems(scene, text, transitions, u"transition", u"transitions");
}

}  // namespace

Shape shapeOf(uint8_t raw) { return raw <= 5 ? Shape(raw) : Shape::plain; }

Point boundary(int node, const std::vector<Rect> &frames, const std::vector<LumardDiagramElement> &elements,
               const std::vector<uint32_t> &elementOf, Point toward) {
  const Rect &f = frames[size_t(node)];
  const LumardDiagramElement &e = elements[elementOf[size_t(node)]];
  NodeShape outline = NodeShape::rect;
  if (e.kind == state) {
    const Shape shape = shapeOf(e.shape);
    if (shape == Shape::start || shape == Shape::end) outline = NodeShape::ellipse;
    else if (shape == Shape::choice) outline = NodeShape::rhombus;
    // A plain state and a composite are drawn with corners rounded 6 round:
    // an end at the box's corner stood off the drawn arc.
    else if (shape == Shape::plain) return onRoundedCorner(f, outline.boundary(f, toward), 6);
  }
  return outline.boundary(f, toward);
}

std::string name(uint32_t element, const DiagramSource &source) {
  if (element >= source.elements.size()) return "";
  const LumardDiagramElement &e = source.elements[element];
  if (e.kind == state && shapeOf(e.shape) == Shape::start) return "start";
  if (e.kind == state && shapeOf(e.shape) == Shape::end) return "end";
  return source.text(e.label);
}

std::vector<uint8_t> flowDirections(const DiagramSource &source) {
  const auto &elements = source.elements;
  std::vector<int> parents(elements.size(), -1);
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i].parent < elements.size()) parents[i] = int(elements[i].parent);
  const Ancestry tree(std::move(parents));
  const uint8_t diagram = GraphDrawing::headerCode(source);
  std::vector<uint8_t> flow(elements.size(), diagram);
  for (int v : tree.order) {
    const int p = tree.parent[size_t(v)];
    if (p < 0) continue;
    const LumardDiagramElement &up = elements[size_t(p)];
    const bool own = up.kind == state && up.extra != noDirection;
    flow[size_t(v)] = own ? (up.extra <= 3 ? up.extra : 0) : flow[size_t(p)];
  }
  return flow;
}

namespace {

// A layout of the graph and the transitions it detours.
struct Attempt {
  std::vector<bool> detoured;
  BoundedGraph::Placed placed;
  std::vector<Rect> frames;
  Faults faults;
};

struct Laid {
  Graph g;
  Attempt best;
};

// The graph read with `text` and laid out. A transition between a
// composite and one of its members is drawn straight from the frame, which
// leaves the rest of the layout as it is, unless that misleads; then the
// engine lays it out again with it detoured, at most twice, and the layout
// that misleads least is kept.
Laid layOut(const DiagramSource &source, const DiagramText &text, const LayeredLayout::Options &options,
           bool alone) {
  Graph g = read(source, text, alone);
  std::optional<Attempt> best;
  std::vector<bool> detoured(g.edges.edges.size(), false);
  for (int pass = 0; pass < 3 && (pass == 0 || !DiagramBudget::dry()); ++pass) {
    plan(g, detoured);
    Attempt a{detoured, BoundedGraph::layout(g.engineNodes, g.engineEdges, g.directions, g.titleRoom, options), {}, {}};
    a.frames = a.placed.laid.frames;
    GraphDrawing::giveTitleRoom(a.frames, g.titleRoom);
    a.faults = faults(source, g, a.placed, a.frames);
    bool more = false;
    for (size_t k = 0; k < detoured.size(); ++k)
      if (a.faults.straight[k] && !detoured[k]) detoured[k] = more = true;
    if (!best || a.faults.count < best->faults.count) best = std::move(a);
    if (!more) break;
  }
  plan(g, best->detoured);
  return {std::move(g), std::move(*best)};
}

// Whether some composite has no direction of its own and stands sideways.
bool sidewaysComposite(const DiagramSource &source) {
  const std::vector<uint8_t> flow = flowDirections(source);
  const auto &elements = source.elements;
  for (const LumardDiagramElement &e : elements) {
    if ((e.kind != state && e.kind != region) || e.parent >= elements.size()) continue;
    const LumardDiagramElement &up = elements[e.parent];
    if (up.kind == state && up.extra == noDirection && GraphDrawing::sideways(GraphDrawing::direction(flow[e.parent])))
      return true;
  }
  return false;
}

double widthOf(const Laid &laid) { return laid.best.placed.laid.size.width; }

// Sideways, ranks stand side by side each as wide as its widest label:
// narrower labels, not rows, bring such a drawing within the width.
Laid narrowestLaid(const DiagramSource &source, const DiagramText &text, const LayeredLayout::Options &options,
                   bool alone) {
  Laid laid = layOut(source, text, options, alone);
  const double legible = options.fitWidth;
  if (!GraphDrawing::sideways(options.direction) || widthOf(laid) <= legible) return laid;
  std::optional<Laid> again;
  SidewaysWrap::narrowest(
      text, laid.g.engineNodes.size(), widthOf(laid), legible,
      [&](const DiagramText &narrower) {
        again = layOut(source, narrower, options, alone);
        return widthOf(*again);
      },
      [&] { laid = std::move(*again); });
  return laid;
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  const LayeredLayout::Options options = GraphDrawing::options(source, 40, text.font.size());
  Laid laid = narrowestLaid(source, text, options, false);
  // A sideways composite laid out alone takes its whole length in one
  // column, which may lengthen the row of columns or, where its members
  // had stretched the ranks they shared, shorten it: a drawing too wide
  // for the page tries it, and the narrower stands.
  if (widthOf(laid) > options.fitWidth && GraphDrawing::sideways(options.direction) && sidewaysComposite(source)) {
    Laid alone = narrowestLaid(source, text, options, true);
    if (widthOf(alone) < widthOf(laid)) laid = std::move(alone);
  }
  const Graph &g = laid.g;
  const BoundedGraph::Placed &placed = laid.best.placed;
  const std::vector<Rect> &frames = laid.best.frames;

  DiagramScene scene(placed.laid.size);
  GraphDrawing::Canvas c{scene};
  std::vector<Fitted> fitted = fittedRoutes(source, g, placed, frames);
  const std::vector<CrossedTitle> crossed = drawClusters(c, source, g, frames, placed.laid.titles, placed.node, fitted);
  const std::vector<std::string> transitions = drawEdges(c, source, g, placed, std::move(fitted));
  for (const CrossedTitle &t : crossed) {
    const Rect box{{t.centre.x - t.title->size.width / 2, t.centre.y - t.title->size.height / 2}, t.title->size};
    c.shape(Path::roundedRect(box.insetBy(-3, -1), 3, 3), t.ground, std::nullopt, 0);
    c.add(t.title->items(t.centre, t.ink));
  }
  const std::vector<std::string> states = drawNodes(c, source, g, frames, placed.node);
  addMoreLines(scene, text, source, g, placed);

  scene.description = GraphDrawing::description(
      source, "State diagram", {{"States", states, ", "}, {"Transitions", transitions, "; "}});
  return scene;
}

}  // namespace lumard::StateLayout
