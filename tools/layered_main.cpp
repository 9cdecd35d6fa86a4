// lumard-layered: the layered layout's developer program. Reads a graph as
// JSON (a file, or "-" for standard input) and writes what one stage of the
// pipeline made of it as JSON on standard output.
//
//   lumard-layered rank FILE    ranks, reversed edges, objective, pivots
//   lumard-layered order FILE   each rank's nodes in order, crossing counts
//   lumard-layered layout FILE  frames, routes, label points and size
//   lumard-layered layout --png OUT.png FILE   the same, and a picture of it
//
// Input: {"options": {"direction", "nodeSeparation", "edgeSeparation",
// "rankSeparation", "margin"}, "nodes": [{"width", "height", "parent",
// "direction", "titleRoom"}], "edges": [{"from", "to", "minLength", "weight",
// "labelSize": [w, h]}]}; everything but the lists is optional. A node with
// a "direction" or "titleRoom" makes `layout` use the nested layout, whose
// output also lists each edge's attached `ends`.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "LayeredPicture.h"
#include "engine/diagram/layered/BuildGraph.h"
#include "engine/diagram/layered/NestedLayout.h"
#include "engine/diagram/layered/Pipeline.h"

namespace {

using nlohmann::json;
using namespace lumard::LayeredLayout;
namespace graphics = lumard::graphics;

// The parsed input. Nodes and edges are known by their position in the lists: a parent, an edge's
// ends and the keys of both maps are indices into `nodes`.
struct InputGraph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  Options options;
  // Holds only the nodes that give a direction of their own; the whole graph's direction is in
  // `options`.
  std::map<int64_t, Direction> directions;
  std::map<int64_t, double> titleRoom;
  // Set once a node gives a direction or a title room. Only layoutCommand looks at it; the rank
  // and order commands use the plain graph either way.
  bool nested = false;
};

// A missing key and an explicit null both give the fallback. A value of another type throws, so
// "12" in quotes is an error, not 12.
double number(const json &object, const char *key, double fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return it->get<double>();
}

// Reads through a double, so 3 and 3.0 are both accepted and 3.5 throws.
int64_t integer(const json &object, const char *key, int64_t fallback) {
  double value = number(object, key, double(fallback));
  // The bound of 9e15 lies just below 2^53, where doubles stop holding every whole number, so an
  // accepted value is exact and the cast below cannot overflow.
  if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9e15)
    throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
  return int64_t(value);
}

// Takes the long or the two-letter name, matched exactly with its case; any other name throws
// instead of falling back to a default.
Direction direction(const std::string &name) {
  if (name == "topToBottom" || name == "TB") return Direction::topToBottom;
  if (name == "bottomToTop" || name == "BT") return Direction::bottomToTop;
  if (name == "leftToRight" || name == "LR") return Direction::leftToRight;
  if (name == "rightToLeft" || name == "RL") return Direction::rightToLeft;
  throw std::runtime_error("unknown direction \"" + name + "\"");
}

// Checks the types of the values it reads but not whether indices exist: an edge to node 99 in a
// graph of two nodes gets through here. The rank and order commands run checkPlainInput for that.
InputGraph readGraph(const json &doc) {
  InputGraph input;
  if (!doc.is_object()) throw std::runtime_error("the graph is not a JSON object");
  // Without an options object the defaults of Options stand. With one, even an empty one, the
  // fallbacks below are written over them.
  if (auto it = doc.find("options"); it != doc.end()) {
    const json &o = *it;
    if (auto d = o.find("direction"); d != o.end()) input.options.direction = direction(d->get<std::string>());
    input.options.nodeSeparation = number(o, "nodeSeparation", 50);
    input.options.edgeSeparation = number(o, "edgeSeparation", 20);
    input.options.rankSeparation = number(o, "rankSeparation", 50);
    input.options.margin = number(o, "margin", 8);
  }
  // A missing list reads as an empty one. The entries must be kept in file order, since their
  // position becomes their index.
  for (const json &n : doc.value("nodes", json::array())) {
    Node node;
    node.width = number(n, "width", 0);
    node.height = number(n, "height", 0);
    // The -1 is never used, as a missing or null parent does not reach the call; such a node keeps
    // Node's own default.
    if (n.contains("parent") && !n["parent"].is_null()) node.parent = integer(n, "parent", -1);
    // Taken before the push_back below, so it is the position this node is about to get: 2 for the
    // third node.
    int64_t index = int64_t(input.nodes.size());
    if (auto d = n.find("direction"); d != n.end() && !d->is_null()) {
      input.directions[index] = direction(d->get<std::string>());
      input.nested = true;
    }
    // Being present is what counts: a title room of 0 still selects the nested layout.
    if (n.contains("titleRoom") && !n["titleRoom"].is_null()) {
      input.titleRoom[index] = number(n, "titleRoom", 0);
      input.nested = true;
    }
    input.nodes.push_back(node);
  }
  for (const json &e : doc.value("edges", json::array())) {
    Edge edge;
    // A missing end becomes -1, which is no node's index, so the edge is not quietly tied to node
    // 0.
    edge.from = integer(e, "from", -1);
    edge.to = integer(e, "to", -1);
    edge.minLength = integer(e, "minLength", 1);
    edge.weight = number(e, "weight", 1);
    // A label size that is not a list of two is ignored and leaves the default, while a list of
    // two with a non-number in it throws.
    if (auto size = e.find("labelSize"); size != e.end() && size->is_array() && size->size() == 2)
      edge.labelSize = {(*size)[0].get<double>(), (*size)[1].get<double>()};
    input.edges.push_back(edge);
  }
  return input;
}

// Runs the pipeline as far as ranking and reports on the input's own nodes and edges. The input is
// checked before the graph is built from its indices.
json rankCommand(const InputGraph &input) {
  if (std::string problem = checkPlainInput(input.nodes, input.edges); !problem.empty())
    throw std::runtime_error(problem);
  Graph g = buildPlainGraph(input.nodes, input.edges, input.options);
  PipelineReport report = runPipeline(g, Stage::ranked);

  json ranks = json::array();
  // The input nodes come first in the graph under their own indices, so this loop passes over
  // nodes added after them. A node without a rank is written as null.
  for (size_t v = 0; v < input.nodes.size(); ++v) {
    const NodeLabel &node = g.nodes[v];
    ranks.push_back(node.rank ? json(*node.rank) : json(nullptr));
  }
  // Input edge i holds label i; its alive graph edge may be the reversed one.
  json reversed = json::array();
  // The sum of weight times rank span over the input's edges: an edge of weight 2 from rank 1 to
  // rank 4 adds 6.
  double objective = 0;
  for (EdgeId e : g.edgeIDs()) {
    LabelId label = g.edgeLabels[e];
    // A label numbered past the input's edges belongs to none of them and counts in neither
    // result.
    if (size_t(label) >= input.edges.size()) continue;
    if (g.labels[label].reversed) reversed.push_back(label);
    const NodeLabel &tail = g.nodes[g.edgeSource[e]], &head = g.nodes[g.edgeTarget[e]];
    if (tail.rank && head.rank && g.edgeSource[e] != g.edgeTarget[e])
      objective += g.labels[label].weight * double(*head.rank - *tail.rank);
  }
  // Sorted so that the list follows the input's edge order, not the order in which the graph holds
  // its edges.
  std::sort(reversed.begin(), reversed.end());
  return json{{"ranks", ranks},
              {"reversed", reversed},
              {"objective", objective},
              {"pivots", report.ranking.pivots},
              {"work", report.ranking.work},
              {"stop", Rank::name(report.ranking.stop)}};
}

// A rank entry: an input node as its index, anything else as "kind id".
json nodeEntry(const Graph &g, NodeId v, size_t inputCount) {
  if (size_t(v) < inputCount) return v;
  // Indexed by the numeric value of `dummy`, so the words must stay in the enum's order and a new
  // enumerator needs a word here.
  static const char *const kinds[] = {"node", "edge", "label", "border", "proxy", "loop", "root"};
  const NodeLabel &n = g.nodes[v];
  std::string kind = kinds[size_t(n.dummy)];
  // A border node with a side shows the side instead of the word "border": node 12 on the left
  // becomes "left 12".
  if (n.borderType == NodeLabel::BorderSide::left) kind = "left";
  if (n.borderType == NodeLabel::BorderSide::right) kind = "right";
  return kind + " " + std::to_string(v);
}

// Runs the pipeline through ordering and writes the layers as they then stand, including the nodes
// that the pipeline added.
json orderCommand(const InputGraph &input) {
  if (std::string problem = checkPlainInput(input.nodes, input.edges); !problem.empty())
    throw std::runtime_error(problem);
  Graph g = buildPlainGraph(input.nodes, input.edges, input.options);
  PipelineReport report = runPipeline(g, Stage::ordered);
  // Crossings of the edges that become routes: border chains left out.
  Graph routes = g;
  // Edges are removed from the copy only; `g` keeps them for the layer matrix built next.
  for (EdgeId e : routes.edgeIDs())
    if (routes.nodes[routes.edgeSource[e]].dummy == NodeLabel::Dummy::border) routes.removeEdge(e);
  Layering layering = buildLayerMatrix(g);
  double routeCrossings = Order::crossCount(routes, layering);
  json ranks = json::array();
  for (const auto &layer : layering) {
    json row = json::array();
    for (NodeId v : layer) row.push_back(nodeEntry(g, v, input.nodes.size()));
    ranks.push_back(row);
  }
  // The initial and best counts are the ordering's own, while routeCrossings was counted above
  // without the border edges, so it need not equal bestCrossings.
  return json{{"ranks", ranks},
              {"initialCrossings", report.ordering.initialCount},
              {"bestCrossings", report.ordering.bestCount},
              {"routeCrossings", routeCrossings},
              {"sweeps", report.ordering.sweeps},
              {"stoppedByBudget", report.ordering.outOfBudget},
              {"simplified", report.simplified}};
}

// Two numbers in braces become a JSON array, [x, y], not an object.
json point(graphics::Point p) { return {p.x, p.y}; }

// Nodes some node names as parent: drawn as frames.
std::vector<uint8_t> clusterFlags(const std::vector<Node> &nodes) {
  // A parent that is negative, past the end or the node itself marks nothing. With nodes 1 and 2
  // both naming 0 as parent, the flags are 1, 0, 0.
  std::vector<uint8_t> cluster(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); ++i)
    if (auto p = nodes[i].parent; p && *p >= 0 && size_t(*p) < nodes.size() && size_t(*p) != i) cluster[size_t(*p)] = 1;
  return cluster;
}

// Relies on frame i being input node i and route e being input edge e, because cluster flags and
// label sizes are looked up by those positions.
void drawPicture(const InputGraph &input, const std::vector<graphics::Rect> &frames, const std::vector<Route> &routes,
                 graphics::Size size, const std::string &path) {
  lumard::tools::Picture picture;
  picture.size = size;
  std::vector<uint8_t> cluster = clusterFlags(input.nodes);
  for (size_t i = 0; i < frames.size(); ++i) (cluster[i] ? picture.clusters : picture.boxes).push_back(frames[i]);
  for (size_t e = 0; e < routes.size(); ++e) {
    lumard::tools::PictureRoute route{routes[e].points, std::nullopt};
    graphics::Size label = input.edges[e].labelSize;
    // The label point is the centre: at (100, 50) a label of 40 by 20 gets its origin at (80, 40).
    // A label with no size in either direction gets no rectangle.
    if (routes[e].label && (label.width > 0 || label.height > 0))
      route.label = graphics::Rect{routes[e].label->x - label.width / 2, routes[e].label->y - label.height / 2,
                                   label.width, label.height};
    picture.routes.push_back(std::move(route));
  }
  if (!lumard::tools::writePicture(picture, path)) throw std::runtime_error("cannot write " + path);
}

// Lays the graph out with the nested or the plain layout, then brings both results into the same
// variables so that the JSON and the picture are made in one way.
json layoutCommand(const InputGraph &input, const std::string &png) {
  std::vector<graphics::Rect> frameList;
  std::vector<Route> routes;
  graphics::Size size;
  bool simplified = false;
  // Stays null for the plain layout, which keeps "ends" out of the output. The nested layout makes
  // it an array, so there the key appears even when the graph has no edges.
  json ends = nullptr;
  if (input.nested) {
    lumard::NestedLayout::Output out =
        lumard::NestedLayout::layout(input.nodes, input.edges, input.directions, input.titleRoom, input.options);
    ends = json::array();
    for (const auto &pair : out.ends) ends.push_back({pair.from, pair.to});
    frameList = std::move(out.frames);
    routes = std::move(out.edges);
    size = out.size;
    simplified = out.simplified;
  } else {
    Result result = layout(input.nodes, input.edges, input.options);
    frameList = std::move(result.frames);
    routes = std::move(result.edges);
    size = result.size;
    simplified = result.simplified;
  }
  json frames = json::array(), edges = json::array();
  for (const auto &f : frameList) frames.push_back({f.origin.x, f.origin.y, f.size.width, f.size.height});
  for (const auto &route : routes) {
    json points = json::array();
    for (auto p : route.points) points.push_back(point(p));
    edges.push_back({{"points", points}, {"label", route.label ? point(*route.label) : json(nullptr)}});
  }
  // Drawn before the JSON is returned, so if the picture cannot be written the exception leaves
  // standard output empty.
  if (!png.empty()) drawPicture(input, frameList, routes, size, png);
  json out{{"frames", frames}, {"edges", edges}, {"size", {size.width, size.height}}, {"simplified", simplified}};
  if (!ends.is_null()) out["ends"] = ends;
  return out;
}

// Reads the whole input into memory, the file in binary mode so that its bytes arrive unchanged.
// An empty file gives an empty string, which json::parse then rejects.
std::string readAll(const std::string &path) {
  if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string png;
  // The option is recognised only straight after `layout`. Dropping it and its value turns "layout
  // --png a.png g.json" into "layout g.json", so the check below handles both forms alike.
  if (args.size() == 4 && args[0] == "layout" && args[1] == "--png") {
    png = args[2];
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  // Any other number of arguments leaves the command empty, which leads to the usage text and
  // status 2.
  std::string command = args.size() == 2 ? args[0] : "";
  if (command != "rank" && command != "order" && command != "layout") {
    std::cerr << "usage: lumard-layered rank|order|layout FILE|-\n"
                 "       lumard-layered layout --png OUT.png FILE|-\n";
    return 2;
  }
  // Errors in reading, parsing and checking arrive here as exceptions and end in status 1. The
  // result is printed only once it is complete, so a failed command writes no partial JSON.
  try {
    InputGraph input = readGraph(json::parse(readAll(args[1])));
    json out = command == "rank" ? rankCommand(input) : command == "order" ? orderCommand(input) : layoutCommand(input, png);
    std::cout << out.dump() << "\n";
  } catch (const std::exception &error) {
    std::cerr << "lumard-layered: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
