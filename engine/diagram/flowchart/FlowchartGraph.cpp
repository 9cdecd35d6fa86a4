// Reading a flowchart's element list: direction and spacings, class and
// style tables, metadata, nodes with their labels, shapes and sizes,
// parents, lanes, edges, and the clusters' own directions.
#include <algorithm>
#include <cmath>

#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/layered/RankBands.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/CNumber.h"

namespace lumard::FlowchartLayout {

namespace {

using Direction = LayeredLayout::Direction;
using Kind = DiagramSource::Kind;

// These numbers are compared as they are with the kind carried by each element of the source, so
// they must stay equal to the numbers used there.
enum ElementKind : uint8_t {
  header = 0, node = 1, edge = 2, subgraph = 3, classDef = 4, linkStyle = 5, classAssign = 6, property = 7,
  styleElement = 8,
};

bool isSubgraph(const LumardDiagramElement &e) { return e.kind == subgraph; }

void readStyles(const DiagramSource &source, Graph &g) {
  DiagramStyles::Table table = DiagramStyles::read(source, {classDef, classAssign, styleElement});
  g.classes = std::move(table.classes);
  g.elementStyles = std::move(table.elements);
  // A property is an element of its own: a is the index of the element it belongs to, its id is
  // the key and its label the value. One that points past the list is dropped, and a later
  // property with the same key replaces the earlier.
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == property && e.a < source.elements.size()) g.properties[e.a][source.text(e.id)] = source.text(e.label);
}

}  // namespace

// An element without properties gets one shared empty map, so a lookup neither adds an entry to
// the graph nor returns a reference to a temporary.
const std::map<std::string, std::string> &propertiesOf(const Graph &g, uint32_t element) {
  static const std::map<std::string, std::string> none;
  auto found = g.properties.find(element);
  return found == g.properties.end() ? none : found->second;
}

// An absent key gives nullopt, while a key with empty text gives an empty string.
std::optional<std::string> propertyOf(const Graph &g, uint32_t element, const std::string &key) {
  const auto &p = propertiesOf(g, element);
  auto found = p.find(key);
  if (found == p.end()) return std::nullopt;
  return found->second;
}

namespace {

bool smallShape(NodeShape s) {
  return s == NodeShape::fork || s == NodeShape::smallCircle || s == NodeShape::filledCircle ||
         s == NodeShape::hourglass || s == NodeShape::bolt;
}

// One node's label, shape and size.
void addNode(const DiagramSource &source, const DiagramText &text, Graph &g, uint32_t index) {
  const LumardDiagramElement &e = source.elements[index];
  // The new node's index is the size before the push. Each call adds exactly one entry to
  // nodeElements, styles, labels, shapes and nodes, so one index serves them all; nodeOf leads
  // from the element back to it.
  const int n = int(g.nodes.size());
  g.nodeOf[index] = n;
  g.nodeElements.push_back(index);
  CSSStyle style;
  // An element's own style is taken whole; the default class only stands in where there is none,
  // and the two are not merged here.
  if (auto own = g.elementStyles.find(index); own != g.elementStyles.end()) style = own->second;
  else if (auto fallback = g.classes.find("default"); fallback != g.classes.end()) style = fallback->second;
  g.styles.push_back(style);

  const bool collapsed = g.collapsed.count(index) > 0;
  std::string label = source.text(e.label);
  if (auto stereotype = propertyOf(g, index, "stereotype")) label = "«" + *stereotype + "»\n" + label;
  DiagramText::Block block = text.block(label, (e.flags & 1) != 0, style.bold || collapsed);
  const graphics::Size ls = block.size;

  NodeShape shape = NodeShape::rect;
  graphics::Size size{0, 0};
  // An open subgraph keeps a zero size and the plain rectangle. Testing it first keeps its shape
  // or picture properties from being applied to it.
  if (isSubgraph(e) && !collapsed) {
  } else if (collapsed) {
    shape = NodeShape::stackedRect;
    size = shape.size(ls);
  } else if (propertyOf(g, index, "shape") == "json") {
    DiagramText::Block title = text.block(propertyOf(g, index, "title").value_or(""), false, true);
    // The title stands over the body: a title of 80 by 16 and a body of 100 by 60 give 124 by 104.
    size = {std::max(title.size.width, ls.width) + 24, title.size.height + ls.height + 28};
    g.jsonTitles.emplace(n, std::move(title));
  } else if (std::optional<Picture> picture = Picture::from(propertiesOf(g, index))) {
    const double pad = picture->form.empty() ? 0 : 20;
    // A picture with a form gets 20 more each way, and a label adds its height and a gap of 6. A
    // picture of 48 by 48 with a form and a label of 60 by 16 takes 68 by 90. The size is read
    // before the picture is moved away below.
    size = {std::max(picture->size.width + pad, ls.width),
            picture->size.height + pad + (block.empty() ? 0 : ls.height + 6)};
    g.pictures.emplace(n, std::move(*picture));
  } else {
    // Shape 255 means the shape is given by name in the properties, with a rectangle if there is
    // no name; other values go through the code table. The call is qualified because the local
    // variable hides the function.
    shape = e.shape == 255 ? NodeShape::named(propertyOf(g, index, "shape").value_or("rect")) : FlowchartLayout::shape(e.shape);
    if (g.kind == Kind::usecase && shape == NodeShape::round) shape = NodeShape::ellipse;
    size = shape.size(ls);
    // Small shapes show no label that only repeats the id, and any other
    // below them: inside, it would sit on the dot and spill over it.
    const bool small = smallShape(shape) || (e.shape == 255 && (shape == NodeShape::doubleCircle ||
                                                                shape == NodeShape::crossedCircle));
    // Double and crossed circles count as small only when chosen by name, and then only for
    // dropping a repeated id; another label stays inside them.
    if (small && source.text(e.label) == source.text(e.id)) {
      block = text.block("", false, false);
      size = shape.size({0, 0});
    } else if (smallShape(shape) && !block.empty()) {
      const graphics::Size own = shape.size({0, 0});
      // The shape's own size is kept because the node's box now covers the caption too: a dot of
      // 14 by 14 with a label of 40 by 16 gets a box of 40 by 36.
      g.captioned.emplace(n, own);
      size = {std::max(own.width, block.size.width), own.height + 6 + block.size.height};
    }
  }
  g.labels.push_back(std::move(block));
  g.shapes.push_back(shape);
  g.nodes.push_back({size.width, size.height, std::nullopt, {}});
  g.nodes.back().oval = shape == NodeShape::ellipse || shape == NodeShape::circle;
  // A stick figure's lines leave it on ways of their own round its name,
  // from where the layout turns them out under it.
  if (auto picture = g.pictures.find(n); picture != g.pictures.end())
    g.nodes.back().linesTurnOut = picture->second.content.kind == Picture::Content::Kind::actor;
}

// A node as long on the sides its links leave and enter by as they need
// to stand apart there (a round shape as long both ways): a box as narrow
// as a one-letter name squeezed their ends, and heads, onto one another,
// or left the layout's lines coming in aslant along one another.
void widenForPorts(Graph &g) {
  // Lines leave by one side and come in by the other, mostly.
  std::vector<size_t> out(g.nodes.size(), 0), in(g.nodes.size(), 0), lines(g.nodes.size(), 0);
  // Needs the finished list of edges. Self-loops are not counted, and the busier side decides:
  // three lines out and two in ask for room for three.
  for (const auto &[from, to] : g.edgeEnds)
    if (from != to) ++out[size_t(from)], ++in[size_t(to)];
  for (size_t v = 0; v < g.nodes.size(); ++v) lines[v] = std::max(out[v], in[v]);
  // Lanes are no longer marked as clusters by now, so the cluster test below would not leave them
  // out.
  for (int lane : g.lanes) lines[size_t(lane)] = 0;
  for (size_t v = 0; v < g.nodes.size(); ++v) {
    if (g.cluster[v] || lines[v] == 0 || g.pictures.count(int(v)) || g.captioned.count(int(v)) ||
        g.shapes[v] == NodeShape::fork)
      continue;
    LayeredLayout::Node &n = g.nodes[v];
    const double side = LayeredLayout::sideFor(lines[v]);
    const bool round = g.shapes[v] == NodeShape::circle || g.shapes[v] == NodeShape::doubleCircle ||
                       g.shapes[v] == NodeShape::rhombus;
    // Across the page lines meet the left and right sides, so height is what counts; down the page
    // it is width. Sizes only ever grow.
    if (g.horizontal || round) n.height = std::max(n.height, side);
    if (!g.horizontal || round) n.width = std::max(n.width, side);
  }
}

}  // namespace

// The part of a node's box that its shape fills. A captioned shape sits centred at the top: 14
// wide in a box 40 wide, it starts 13 from the left.
graphics::Rect outline(const Graph &g, int v, const graphics::Rect &frame) {
  if (auto picture = g.pictures.find(v); picture != g.pictures.end())
    return picture->second.frameIn(frame, g.labels[v]);
  if (auto shape = g.captioned.find(v); shape != g.captioned.end())
    return {frame.midX() - shape->second.width / 2, frame.minY(), shape->second.width, shape->second.height};
  return frame;
}

// Gives a point only for a label standing apart from its shape; nullopt means there is no label,
// an actor, or a label that is not a caption.
std::optional<graphics::Point> captionCentre(const Graph &g, int v, const graphics::Rect &frame) {
  const DiagramText::Block &label = g.labels[size_t(v)];
  if (label.empty()) return std::nullopt;
  if (auto picture = g.pictures.find(v); picture != g.pictures.end()) {
    if (picture->second.content.kind == Picture::Content::Kind::actor) return std::nullopt;
    return picture->second.labelCentreIn(frame, label);
  }
  if (!g.captioned.count(v)) return std::nullopt;
  // The gap of 6 must match the one addNode put into the height: for a dot 14 high and a label 16
  // high the centre lies 28 down, and the caption ends at 36, the bottom of the box.
  return graphics::Point{frame.midX(), outline(g, v, frame).maxY() + 6 + label.size.height / 2};
}

double titleRoom(const DiagramText::Block &title) { return title.empty() ? 0 : title.size.height + 8; }

// A missing, unreadable or non-finite value gives 50, others are held to 0 to 1000, so -5 becomes
// 0. The finite test comes first because clamping would let a NaN through.
double spacing(const std::map<std::string, std::string> &config, const std::string &key) {
  auto found = config.find(key);
  if (found == config.end()) return 50;
  std::optional<double> v = unicode::readCNumber(found->second);
  if (!v || !std::isfinite(*v)) return 50;
  return std::clamp(*v, 0.0, 1000.0);
}

Graph read(const DiagramSource &source, const DiagramText &text) {
  Graph g;
  g.kind = source.kind;
  g.textSize = text.font.size();
  const auto &elements = source.elements;
  const int count = int(elements.size());
  g.direction = GraphDrawing::direction(GraphDrawing::headerCode(source));
  g.vertical = g.direction == Direction::topToBottom || g.direction == Direction::bottomToTop;
  g.horizontal = !g.vertical;
  const auto config = source.config();
  g.nodeSpacing = spacing(config, "config.flowchart.nodeSpacing");
  g.rankSpacing = spacing(config, "config.flowchart.rankSpacing");
  if (auto curve = config.find("config.flowchart.curve"); curve != config.end()) g.curve = curve->second;
  for (const auto &[role, color] : DiagramThemeVariables::overrides(config))
    if (role.kind == DiagramRole::Kind::nodeFill || role.kind == DiagramRole::Kind::clusterFill)
      g.themedFills.insert(role.kind);

  // Must come before the collapsed test and addNode, which both look up properties.
  readStyles(source, g);
  for (uint32_t i = 0; i < uint32_t(count); ++i)
    if (isSubgraph(elements[i]) && propertyOf(g, i, "view") == "collapsed") g.collapsed.insert(i);

  // Each element's parent, depth and outermost collapsed ancestor, once.
  std::vector<int> parents(size_t(count), -1);
  for (int i = 0; i < count; ++i)
    if ((elements[i].kind == node || isSubgraph(elements[i])) && elements[i].parent < uint32_t(count))
      parents[i] = int(elements[i].parent);
  const Ancestry elementTree(std::move(parents));
  std::vector<int> outermost(size_t(count), -1);  // among the element and its ancestors
  // Relies on the order putting parents before children. If collapsed A holds collapsed B, which
  // holds C, all three get A.
  for (int v : elementTree.order) {
    const int p = elementTree.parent[v];
    if (p >= 0 && outermost[p] >= 0) outermost[v] = outermost[p];
    else if (g.collapsed.count(uint32_t(v))) outermost[v] = v;
  }
  // Asks from the parent upwards, so a collapsed subgraph does not hide itself and still gets its
  // box.
  auto hiddenBy = [&](uint32_t v) { return elementTree.parent[v] >= 0 ? outermost[elementTree.parent[v]] : -1; };

  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    const LumardDiagramElement &e = elements[i];
    const bool eligible = isSubgraph(e) || (e.kind == node && !(e.flags & 4));
    if (eligible && hiddenBy(i) < 0) addNode(source, text, g, i);
  }
  const int n = int(g.nodes.size());
  std::vector<int> nodeParents(size_t(n), -1);
  for (int v = 0; v < n; ++v) {
    const int p = elementTree.parent[g.nodeElements[v]];
    if (p < 0) continue;
    if (auto found = g.nodeOf.find(uint32_t(p)); found != g.nodeOf.end()) nodeParents[v] = found->second;
  }
  // A cluster is a node that holds another node here, so an empty or collapsed subgraph is not
  // one.
  g.cluster.assign(size_t(n), false);
  for (int p : nodeParents)
    if (p >= 0) g.cluster[p] = true;

  g.laneOf.assign(size_t(n), std::nullopt);
  if (g.kind == Kind::swimlane) {
    std::vector<bool> isLane(size_t(n), false);
    // In a swimlane chart the outermost clusters become the lanes.
    for (int v = 0; v < n; ++v)
      if (g.cluster[v] && nodeParents[v] < 0) {
        g.lanes.push_back(v);
        isLane[v] = true;
      }
    const Ancestry nodeTree(nodeParents);
    for (int v : nodeTree.order) {
      const int p = nodeParents[v];
      if (p < 0 || isLane[v]) continue;
      g.laneOf[v] = isLane[p] ? std::optional<int>(p) : g.laneOf[p];
    }
    // Members are cut loose only after laneOf is filled from the old parents. With lane L holding
    // cluster K holding node N, both have lane L; K becomes a root and N stays in K.
    for (int v = 0; v < n; ++v)
      if (nodeParents[v] >= 0 && isLane[nodeParents[v]]) nodeParents[v] = -1;
    for (int lane : g.lanes) g.cluster[lane] = false;
  }
  for (int v = 0; v < n; ++v)
    if (nodeParents[v] >= 0) g.nodes[v].parent = nodeParents[v];
  g.depth = Ancestry(nodeParents).depths();

  // Finds the node an edge's end attaches to: its own, or else the outermost collapsed subgraph
  // around it; -1 if neither exists.
  auto endpoint = [&](uint32_t v) -> int {
    if (v >= uint32_t(count)) return -1;
    if (auto found = g.nodeOf.find(v); found != g.nodeOf.end()) return found->second;
    const int hider = hiddenBy(v);
    if (hider < 0) return -1;
    auto found = g.nodeOf.find(uint32_t(hider));
    return found == g.nodeOf.end() ? -1 : found->second;
  };
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != edge) continue;
    const int from = endpoint(e.a), to = endpoint(e.b);
    if (from < 0 || to < 0) continue;
    // An edge wholly within a collapsed subgraph would turn into a loop on its box, so it is
    // dropped. A loop drawn on a visible node stays.
    if (from == to && !(g.nodeOf.count(e.a) && g.nodeOf.count(e.b))) continue;
    std::string label = source.text(e.label);
    if (g.kind == Kind::usecase && (label == "include" || label == "extend")) label = "«" + label + "»";
    DiagramText::Block block = text.block(label, (e.flags & 128) != 0, false);
    const graphics::Size labelSize =
        block.empty() ? graphics::Size{0, 0} : graphics::Size{block.size.width + 8, block.size.height + 4};
    // The four edge lists grow together, so skipped edges leave no gap between them. An extra of 0
    // is raised to 1.
    g.edges.push_back({from, to, std::max<int64_t>(1, e.extra), 1, labelSize});
    g.edgeEnds.emplace_back(from, to);
    g.edgeElements.push_back(i);
    g.edgeLabels.push_back(std::move(block));
  }

  // Lanes down the page widen their boxes too: their elbows' ends spread
  // along a side and squeezed a box's heads onto one another. Lanes across
  // the page keep their boxes' heights: a taller box there let a leg
  // across the flow run through it.
  if (g.kind != Kind::swimlane || !g.horizontal) widenForPorts(g);
  std::vector<bool> isLane(size_t(n), false);
  for (int lane : g.lanes) isLane[lane] = true;
  for (int v = 0; v < n; ++v) {
    const LumardDiagramElement &e = elements[g.nodeElements[v]];
    if (!isSubgraph(e) || isLane[v]) continue;
    // 255 means the subgraph states no direction, and then it has no entry.
    if (e.extra != 255) g.directions[v] = GraphDrawing::direction(e.extra);
    g.titleRoom[v] = titleRoom(g.labels[v]);
    // A title of 80 by 16 reserves 96 by 24; without a title nothing is reserved.
    if (!g.labels[v].empty()) g.nodes[v].title = {g.labels[v].size.width + 16, g.titleRoom[v]};
  }
  return g;
}

}  // namespace lumard::FlowchartLayout
