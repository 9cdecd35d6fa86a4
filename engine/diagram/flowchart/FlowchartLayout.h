// Flowcharts and their use-case, swimlane and agent-flow variants: the
// element list read into styled, sized nodes, clusters and edges
// (FlowchartGraph), placed by the nested layered layout and, for swimlane
// diagrams, the lane arrangement (FlowchartPlacement), then drawn into a
// scene with its labels and description (FlowchartDrawing). Pure and
// re-entrant: every working table lives inside one call.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/flowchart/SwimlaneLayout.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/scene/Picture.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::FlowchartLayout {

// What the element list says, as the layout and the drawing need it. Nodes
// are numbered in element order; -1 stands for "none" in node lists.
struct Graph {
  DiagramSource::Kind kind = DiagramSource::Kind::flowchart;
  LayeredLayout::Direction direction = LayeredLayout::Direction::topToBottom;
  bool vertical = true;
  bool horizontal = false;
  double nodeSpacing = 50;
  double rankSpacing = 50;
  std::string curve = "basis";
  double textSize = 0;  // the labels' font size, the smallest text drawn
  bool reorderCyclesToFit = true;  // see LayeredLayout::Options

  std::map<std::string, CSSStyle> classes;
  std::unordered_map<uint32_t, CSSStyle> elementStyles;  // from class and style statements
  std::unordered_map<uint32_t, std::map<std::string, std::string>> properties;
  std::unordered_set<uint32_t> collapsed;
  std::set<DiagramRole::Kind> themedFills;  // fill roles a theme variable sets

  // Per node.
  std::unordered_map<uint32_t, int> nodeOf;  // element to node
  std::vector<uint32_t> nodeElements;
  std::vector<LayeredLayout::Node> nodes;
  std::vector<DiagramText::Block> labels;
  std::vector<NodeShape> shapes;
  std::vector<CSSStyle> styles;  // the element's entry, else class "default", else none
  std::map<int, Picture> pictures;
  std::map<int, DiagramText::Block> jsonTitles;
  // Small fixed-size shapes with a label of their own, drawn below them as a
  // caption: the shape's size.
  std::map<int, graphics::Size> captioned;
  std::vector<bool> cluster;
  std::vector<int> depth;  // ancestors through the final parent links
  std::vector<int> lanes;  // swimlane diagrams only
  std::vector<std::optional<int>> laneOf;

  // Per edge.
  std::vector<LayeredLayout::Edge> edges;
  std::vector<std::pair<int, int>> edgeEnds;
  std::vector<uint32_t> edgeElements;
  std::vector<DiagramText::Block> edgeLabels;

  // Per cluster laid out in a direction of its own, and the room its title
  // takes above its contents.
  std::map<int64_t, LayeredLayout::Direction> directions;
  std::map<int64_t, double> titleRoom;
};

struct Placement {
  std::vector<graphics::Rect> frames;  // clusters without their title room
  std::vector<graphics::Rect> titles;  // a cluster's title band, else empty
  std::vector<LayeredLayout::Route> routes;
  std::vector<std::pair<int, int>> ends;  // the nodes each route is attached to
  std::vector<SwimlaneLayout::Band> bands;
  graphics::Size size;
  bool reorderable = false;  // see LayeredLayout::Result
};

// A spacing of the configuration: the whole value must be a number; absent,
// unreadable or not finite gives 50; the rest is kept within 0...1000.
double spacing(const std::map<std::string, std::string> &config, const std::string &key);

// The height a cluster keeps free above its contents for its title.
double titleRoom(const DiagramText::Block &title);

// An element's metadata properties (`@{ key: value }`), and one of them.
const std::map<std::string, std::string> &propertiesOf(const Graph &g, uint32_t element);
std::optional<std::string> propertyOf(const Graph &g, uint32_t element, const std::string &key);

// Where node v's outline (or picture) sits in its frame: edges end on it.
graphics::Rect outline(const Graph &graph, int v, const graphics::Rect &frame);
// Where the middle of node `v`'s label stands when it hangs outside the
// outline (over or under a picture, under a small shape); none when it
// stands inside, or under a stick figure, whose lines go round it.
std::optional<graphics::Point> captionCentre(const Graph &graph, int v, const graphics::Rect &frame);

Graph read(const DiagramSource &source, const DiagramText &text);
Placement place(const Graph &graph);
DiagramScene draw(const DiagramSource &source, const Graph &graph, const Placement &placement);

// Past this many nodes, subgraphs and edges a graph takes the layout well
// over a second (and a picture of it reads as a smudge): it is answered with
// an error instead of drawn.
inline constexpr size_t kMaxPlacedItems = 20000;
// "the diagram is too large" at the line of the element past the limit, or
// none for a graph the layout places.
std::optional<DiagramSource::Error> tooLarge(const DiagramSource &source);
// The placed frames with every cluster's title room given back.
std::vector<graphics::Rect> drawnFrames(const Graph &graph, const Placement &placement);

// Each edge as drawn (none for an invisible one): its route cut at the
// cluster frames it stops at and ended on its nodes' outlines, in the legs
// its curve draws, with no end stub; its label's centre; its curve.
struct EdgeLine {
  std::vector<graphics::Point> points;
  std::optional<graphics::Point> label;
  std::string curve;
  // The nodes whose outlines its ends lie on; -1 for an end cut at a
  // cluster's frame, on a picture or a loop's.
  int startNode = -1, endNode = -1;
};
std::vector<EdgeLine> edgeLines(const DiagramSource &source, const Graph &graph, const Placement &placement,
                                const std::vector<graphics::Rect> &frames);

// The whole road for kinds flowchart, usecase, swimlane and agentflow.
DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::FlowchartLayout
