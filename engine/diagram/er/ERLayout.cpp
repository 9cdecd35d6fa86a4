// Reading an entity-relationship diagram into engine nodes and edges,
// placing them with the nested layered layout, then drawing groups,
// relationships and tables, with the labels and the description.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/SidewaysWrap.h"
#include "engine/diagram/edges/EndFitting.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/layered/NestedLayout.h"
#include "platform/unicode/Utf.h"

namespace lumard::ERLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

// How much farther out than the layout's loop a loop reaches, for its
// markers (a ring stands 27 out).
constexpr double kLoopRoom = 24;

enum ElementKind : uint8_t { header = 0, entity = 1, attribute = 2, relationship = 3, group = 4 };

// An entity's alias, else its name.
std::string displayName(const DiagramSource &source, const LumardDiagramElement &e) {
  std::string label = source.text(e.label);
  return label.empty() ? source.text(e.id) : label;
}

// The engine's view of the diagram: one node per group and entity, in
// element order, one edge per relationship between two of them.
struct Graph {
  std::vector<uint32_t> elementOf;  // per node
  std::map<uint32_t, int> nodeOf;
  std::vector<LayeredLayout::Node> nodes;
  std::vector<std::optional<Table>> tables;             // entities
  std::vector<std::optional<DiagramText::Block>> titles;  // groups
  GraphDrawing::Nesting nesting;
  std::map<int64_t, double> titleRoom;  // clusters
  GraphDrawing::Edges edges;            // relationships
};

Graph read(const DiagramSource &source, const DiagramText &text, double cellWidth) {
  Graph g;
  const std::vector<LumardDiagramElement> &elements = source.elements;
  std::map<uint32_t, std::vector<LumardDiagramElement>> attributes;
  for (const LumardDiagramElement &e : elements)
    if (e.kind == attribute) attributes[e.parent].push_back(e);

  const DiagramText titles = GraphDrawing::titleText(text);
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != group && e.kind != entity) continue;
    g.nodeOf[i] = int(g.elementOf.size());
    g.elementOf.push_back(i);
    if (e.kind == group) {
      g.titles.push_back(titles.block(source.text(e.label), false, true));
      g.tables.emplace_back();
      g.nodes.push_back({});
    } else {
      g.tables.emplace_back(Table{});  // measured below, once the nesting is known
      g.titles.emplace_back();
      g.nodes.push_back({});
    }
  }

  // Parents through the ancestry, which drops links that close a cycle, so
  // depths come in one pass and the engine gets a forest.
  const int count = int(g.nodes.size());
  std::vector<int> parents(size_t(count), -1);
  for (int v = 0; v < count; ++v)
    if (auto p = g.nodeOf.find(elements[g.elementOf[v]].parent); p != g.nodeOf.end()) parents[v] = p->second;
  g.nesting = GraphDrawing::nest(g.nodes, std::move(parents));
  // Only a table the layout may place is measured; the others are named.
  const std::vector<bool> placeable = BoundedGraph::placeable(g.nodes);
  for (int v = 0; v < count; ++v) {
    if (!g.tables[v]) continue;
    const LumardDiagramElement &e = elements[g.elementOf[v]];
    if (!placeable[size_t(v)]) {
      g.tables[v]->title.plain = DiagramText::plain(displayName(source, e));
      continue;
    }
    auto own = attributes.find(g.elementOf[v]);
    g.tables[v] = measure(displayName(source, e), own == attributes.end() ? std::vector<LumardDiagramElement>{} : own->second,
                          source, text, cellWidth);
    g.nodes[v] = {g.tables[v]->size.width, g.tables[v]->size.height, g.nodes[v].parent};
  }
  for (int v = 0; v < count; ++v) {
    if (!g.titles[v]) continue;
    const graphics::Size title = g.titles[v]->size;
    // An empty group is a box around its title; only clusters keep room
    // above their members.
    if (g.nesting.cluster[v]) {
      g.nodes[v].title = GraphDrawing::titleBand(*g.titles[v]);
      g.titleRoom[v] = g.nodes[v].title.height;
    } else g.nodes[v] = {title.width + 32, title.height + 32, g.nodes[v].parent};
  }

  for (uint32_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != relationship) continue;
    auto a = g.nodeOf.find(e.a), b = g.nodeOf.find(e.b);
    if (a == g.nodeOf.end() || b == g.nodeOf.end()) continue;
    g.edges.add(a->second, b->second, i, text.block(source.text(e.label), false, false));
    // A line turning onto its way across a gap within its marker's stem
    // bent the marker aside, along the lines beside it.
    const auto stemOf = [](uint8_t raw) {
      return FlowchartLayout::stem(markerLength(cardinality(raw).value_or(Cardinality::none)));
    };
    g.edges.edges.back().stems = {stemOf(uint8_t(e.shape >> 4)), stemOf(uint8_t(e.shape & 15))};
  }
  return g;
}

void drawGroups(GraphDrawing::Canvas &c, const Graph &g, const DiagramStyles::Table &styles, const std::vector<Rect> &frames,
                const std::vector<Rect> &titles, const std::vector<bool> &placed) {
  std::vector<int> groups;
  for (int v = 0; v < int(g.nodes.size()); ++v)
    if (g.titles[v] && placed[size_t(v)]) groups.push_back(v);
  for (int v : GraphDrawing::outermostFirst(std::move(groups), g.nesting.depth)) {
    // "default" is for entities only; of a group's style only its colours
    // count.
    auto own = styles.elements.find(g.elementOf[v]);
    const CSSStyle style = own == styles.elements.end() ? CSSStyle() : own->second;
    c.group(frames[v], *g.titles[v], GraphDrawing::titleMidX(titles, v, frames[v]), style);
  }
}

// A relationship back to its own table: a loop off the side the layout
// put it beside, its ends a foot's width and more apart (and as far apart
// as the layout's, which stand a foot's room wider for each loop nested
// inside), each leg running straight out for its marker, as far out as the
// layout's loop and the room kept for it (read()) reach. `laid` is the
// layout's loop.
Route loopLine(const Route &laid, const Rect &table) {
  if (laid.size() < 3) return laid;
  // The side the layout's loop stands beyond, and how far; its middle.
  Point mean{0, 0}, far{0, 0};
  for (Point p : laid) {
    mean = {mean.x + p.x / double(laid.size()), mean.y + p.y / double(laid.size())};
    far = {std::max(far.x, std::max(table.minX() - p.x, p.x - table.maxX())),
           std::max(far.y, std::max(table.minY() - p.y, p.y - table.maxY()))};
  }
  const bool across = std::max(table.minY() - mean.y, mean.y - table.maxY()) >
                      std::max(table.minX() - mean.x, mean.x - table.maxX());  // above or below
  const double out = across ? (mean.y < table.midY() ? -1 : 1) : (mean.x < table.midX() ? -1 : 1);
  const double edge = across ? (out < 0 ? table.minY() : table.maxY()) : (out < 0 ? table.minX() : table.maxX());
  const double reach = (across ? far.y : far.x) + kLoopRoom - 4;
  const double low = across ? table.minX() : table.minY(), high = across ? table.maxX() : table.maxY();
  const double half = (high - low) / 2;
  const double laidApart = std::abs(across ? laid.front().x - laid.back().x : laid.front().y - laid.back().y) / 2;
  const double apart = std::min(half - 4, std::max({12.0, half / 2, laidApart}));
  const double mid = std::clamp(across ? mean.x : mean.y, low + apart + 4, std::max(low + apart + 4, high - apart - 4));
  const auto at = [&](double along, double off) {
    return across ? Point{along, edge + out * off} : Point{edge + out * off, along};
  };
  return {at(mid - apart, 0), at(mid - apart, reach), at(mid + apart, reach), at(mid + apart, 0)};
}

// The route fitted to its ends: cut at a group's frame where the engine
// attached it to a member, else ended on the node's border.
Route fitted(Route points, const Graph &g, const NestedLayout::Ends &ends, int from, int to,
             const std::vector<Rect> &frames) {
  const bool cutEnd = g.nesting.cluster[to] && ends.to != to;
  const bool cutStart = g.nesting.cluster[from] && ends.from != from;
  if (cutEnd) points = FlowchartLayout::cut(points, frames[to]);
  if (cutStart) {
    std::reverse(points.begin(), points.end());
    points = FlowchartLayout::cut(points, frames[from]);
    std::reverse(points.begin(), points.end());
  }
  if (points.size() < 2) return {};
  const NodeShape rect(NodeShape::rect);
  if (!cutEnd) points.back() = rect.boundary(frames[to], points[points.size() - 2]);
  if (!cutStart) points.front() = rect.boundary(frames[from], points[1]);
  return points;
}

// The relationships' lines as drawn: each half of a route its own curve
// (dashed apart), flattened.
std::vector<Route> drawnLines(const std::vector<std::pair<size_t, Route>> &drawn) {
  std::vector<Route> out;
  for (const auto &[k, points] : drawn) {
    Route line;
    const auto [first, second] = ERLayout::split(points);
    for (const Route &half : {first, second})
      if (half.size() >= 2) {
        const Route flat = FlowchartLayout::flattened(FlowchartLayout::curve(half, "basis"));
        line.insert(line.end(), flat.begin(), flat.end());
      }
    out.push_back(std::move(line));
  }
  return out;
}

// Where each drawn relationship's label stands (per entry of `drawn`):
// where the layout put it, unless the curve, cutting the corner the layout
// set it at, runs off it, or another line runs under it and a reader
// cannot tell whose it is. Such a label moves along its own line as drawn
// to the nearest place clear of tables, of every line's ends (where the
// markers stand), of the other labels and of the other lines.
std::vector<std::optional<Point>> labelPlaces(const Graph &g, const BoundedGraph::Placed &bounded,
                                              const std::vector<Rect> &frames,
                                              const std::vector<std::pair<size_t, Route>> &drawn) {
  const NestedLayout::Output &placed = bounded.laid;
  const std::vector<Route> lines = drawnLines(drawn);
  std::vector<Rect> reach;
  for (const Route &line : lines) reach.push_back(FlowchartLayout::extent(line));
  std::vector<std::optional<Point>> at(drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i)
    if (const size_t k = drawn[i].first; placed.edges[k].label && !g.edges.labels[k].empty()) at[i] = placed.edges[k].label;
  const auto crossedBy = [&](size_t j, const Rect &box) {
    return FlowchartLayout::crossesLine(lines[j], reach[j].insetBy(-1, -1), box);
  };
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (!at[i] || lines[i].empty()) continue;
    const DiagramText::Block &label = g.edges.labels[drawn[i].first];
    const Point on = GraphDrawing::nearestOn(lines[i], *at[i]);
    const Rect box = GraphDrawing::labelBox(label, *at[i]);
    bool under = false;
    for (size_t j = 0; j < lines.size() && !under; ++j) under = j != i && crossedBy(j, box);
    if (std::hypot(on.x - at[i]->x, on.y - at[i]->y) <= 4 && !under) continue;
    const auto clear = [&](Point p) {
      // A marker reaches 27 along its line from the end.
      const Rect moved = GraphDrawing::labelBox(label, p), near = moved.insetBy(-29, -29);
      for (size_t v = 0; v < frames.size() && v < g.tables.size(); ++v)
        if (g.tables[v] && bounded.node[v] && frames[v].intersects(moved)) return false;
      for (size_t j = 0; j < lines.size(); ++j) {
        if (!lines[j].empty() && (near.contains(lines[j].front()) || near.contains(lines[j].back()))) return false;
        if (j == i) continue;
        if (at[j] && GraphDrawing::labelBox(g.edges.labels[drawn[j].first], *at[j]).intersects(moved)) return false;
        if (crossedBy(j, moved)) return false;
      }
      return true;
    };
    at[i] = GraphDrawing::onDrawnLine(lines[i], *at[i], clear);
  }
  return at;
}

// "A to B (label)" for a relationship.
std::string entry(const DiagramSource &source, const LumardDiagramElement &e) {
  std::string out = displayName(source, source.elements[e.a]) + " to " + displayName(source, source.elements[e.b]);
  if (const std::string text = source.text(e.label); !text.empty()) out += " (" + text + ")";
  return out;
}

// Every line first, then every end marker, then every label: a marker's
// ring hides the lines under it, whichever relationship they belong to.
// Relationships the layout left out are named, not drawn.
std::vector<std::string> drawRelationships(GraphDrawing::Canvas &c, const DiagramSource &source, const Graph &g,
                                           const BoundedGraph::Placed &bounded, const std::vector<Rect> &frames) {
  const NestedLayout::Output &placed = bounded.laid;
  std::vector<std::string> entries;
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  std::vector<std::pair<size_t, Route>> drawn;
  for (size_t k = 0; k < g.edges.edges.size() && k < placed.edges.size(); ++k) {
    if (!bounded.edge[k]) {
      entries.push_back(entry(source, source.elements[g.edges.elements[k]]));
      continue;
    }
    const int from = int(g.edges.edges[k].from), to = int(g.edges.edges[k].to);
    const bool loop = from == to && !g.nesting.cluster[size_t(from)];
    Route points = loop ? loopLine(placed.edges[k].points, frames[size_t(from)])
                        : fitted(placed.edges[k].points, g, placed.ends[k], from, to, frames);
    if (points.size() >= 2) drawn.push_back({k, std::move(points)});
  }
  // Ends crowding one side of a table stand a marker's width apart, and
  // leave it square for their markers' length.
  std::vector<FlowchartLayout::LineEnds> lines;
  for (const auto &[k, points] : drawn) {
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    const int from = int(g.edges.edges[k].from), to = int(g.edges.edges[k].to);
    lines.push_back({points, from, to,
                     {markerLength(cardinality(e.shape >> 4).value_or(Cardinality::none)),
                      markerLength(cardinality(e.shape & 15).value_or(Cardinality::none))},
                     true, from == to && !g.nesting.cluster[size_t(from)]});
  }
  std::vector<int> tables;
  std::map<int, std::vector<double>> rows;
  for (int v = 0; v < int(frames.size()) && v < int(g.nodes.size()); ++v)
    if (g.tables[v]) {
      tables.push_back(v);
      rows[v] = rules(*g.tables[v], frames[size_t(v)]);
    }
  // A foot is 16 wide: a side holds as many as stand 18 apart. Ends stand
  // off the rows' lines, which would seem to run on out of the table.
  const std::vector<Route> ended = FlowchartLayout::fitEnds(lines, frames, tables, 18, 20, rows);
  for (size_t i = 0; i < drawn.size(); ++i) drawn[i].second = ended[i];
  const std::vector<double> dashed{5, 4};
  for (const auto &[k, points] : drawn) {
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    const auto [first, second] = ERLayout::split(points);
    if (first.size() >= 2)
      c.shape(FlowchartLayout::curve(first, "basis"), std::nullopt, edge, 1.3, (e.flags & 1) ? dashed : std::vector<double>{});
    if (second.size() >= 2)
      c.shape(FlowchartLayout::curve(second, "basis"), std::nullopt, edge, 1.3, (e.flags & 2) ? dashed : std::vector<double>{});
  }
  for (const auto &[k, points] : drawn) {
    const LumardDiagramElement &e = source.elements[g.edges.elements[k]];
    const Rect &a = frames[g.edges.edges[k].from], &b = frames[g.edges.edges[k].to];
    c.add(marker(cardinality(e.shape >> 4).value_or(Cardinality::none), points[0], points[1],
                 sideAt(a, points[0])));
    c.add(marker(cardinality(e.shape & 15).value_or(Cardinality::none), points.back(), points[points.size() - 2],
                 sideAt(b, points.back())));
  }
  const std::vector<std::optional<Point>> labels = labelPlaces(g, bounded, frames, drawn);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const size_t k = drawn[i].first;
    if (labels[i]) c.edgeLabel(g.edges.labels[k], *labels[i]);
    entries.push_back(entry(source, source.elements[g.edges.elements[k]]));
  }
  return entries;
}

std::vector<std::string> drawTables(GraphDrawing::Canvas &c, const Graph &g, const DiagramStyles::Table &styles,
                                    const std::vector<Rect> &frames, const std::vector<bool> &placed) {
  std::vector<std::string> names;
  for (int v = 0; v < int(g.nodes.size()); ++v) {
    if (!g.tables[v]) continue;
    const Table &table = *g.tables[v];
    names.push_back(unicode::encodeUtf8(table.title.plain));
    if (!placed[size_t(v)]) continue;
    c.add(draw(table, frames[v], styles.of(g.elementOf[v])));
    c.label(table.title.plain, frames[v]);
  }
  return names;
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  const DiagramStyles::Table styles = DiagramStyles::read(source, {5, 6, 7});
  LayeredLayout::Options options = GraphDrawing::options(source, 70, cellSize(text));
  options.nodeSeparation = 40;
  // Nested loops' legs stand as far apart as ends crowding a side do
  // (fitEnds() below): a foot is 16 wide.
  options.loopGap = 20;
  const bool across = GraphDrawing::sideways(options.direction);
  const auto layOut = [&](const DiagramText &with) {
    Graph graph = read(source, with, SidewaysWrap::rowWidth(with, text));
    // A loop asks room beyond its table for its markers: its label stands
    // that much farther out (loopLine()), beside the table down the page,
    // under it across.
    for (LayeredLayout::Edge &e : graph.edges.edges)
      if (e.from == e.to) (across ? e.labelSize.height : e.labelSize.width) += 2 * kLoopRoom;
    GraphDrawing::roomForLoops(graph.nodes, graph.edges.edges, options.direction, options.loopGap);
    BoundedGraph::Placed laid = BoundedGraph::layout(graph.nodes, graph.edges.edges, {}, graph.titleRoom, options);
    return std::pair{std::move(graph), std::move(laid)};
  };
  auto [g, bounded] = layOut(text);
  // Sideways, ranks stand side by side each as wide as its widest label:
  // narrower labels, not rows, bring such a drawing within the width.
  const double legible = options.fitWidth;
  if (across && bounded.laid.size.width > legible) {
    std::optional<decltype(layOut(text))> again;
    SidewaysWrap::narrowest(
        text, g.nodes.size(), bounded.laid.size.width, legible,
        [&](const DiagramText &narrower) {
          again = layOut(narrower);
          return again->second.laid.size.width;
        },
        [&] {
          g = std::move(again->first);
          bounded = std::move(again->second);
        });
  }
  const NestedLayout::Output &placed = bounded.laid;

  // Group frames come back without their title room.
  std::vector<Rect> frames = placed.frames;
  GraphDrawing::giveTitleRoom(frames, g.titleRoom);

  DiagramScene scene(placed.size);
  GraphDrawing::Canvas c{scene};
  drawGroups(c, g, styles, frames, placed.titles, bounded.node);
  const std::vector<std::string> relationships = drawRelationships(c, source, g, bounded, frames);
  std::vector<std::string> entities = drawTables(c, g, styles, frames, bounded.node);
  size_t entitiesLeftOut = 0;
  for (size_t v = 0; v < g.nodes.size(); ++v) entitiesLeftOut += !bounded.node[v] && g.tables[v].has_value();
  DiagramBudget::addMoreLineBelowItems(scene, text, entitiesLeftOut, u"entity", u"entities");
  DiagramBudget::addMoreLineBelowItems(scene, text, bounded.nodesLeftOut - entitiesLeftOut, u"group", u"groups");
  DiagramBudget::addMoreLineBelowItems(scene, text, bounded.edgesLeftOut, u"relationship", u"relationships");

  // Byte order of UTF-8 is the order of the scalar values.
  std::sort(entities.begin(), entities.end());
  scene.description = GraphDrawing::description(
      source, "Entity relationship diagram",
      {{"Entities", std::move(entities), ", "}, {"Relationships", relationships, "; "}});
  return scene;
}

}  // namespace lumard::ERLayout
