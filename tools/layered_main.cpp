// lumard-layered: the layered layout's developer program. Reads a graph as
// JSON (a file, or "-" for standard input) and writes what one stage of the
// pipeline made of it as JSON on standard output.
//
//   lumard-layered rank FILE    ranks, reversed edges, objective, pivots
//   lumard-layered order FILE   each rank's nodes in order, crossing counts
//   lumard-layered layout FILE  frames, routes, label points and size
//
// Input: {"options": {"direction", "nodeSeparation", "edgeSeparation",
// "rankSeparation", "margin"}, "nodes": [{"width", "height", "parent"}],
// "edges": [{"from", "to", "minLength", "weight", "labelSize": [w, h]}]};
// everything but the lists is optional.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/diagram/layered/BuildGraph.h"
#include "engine/diagram/layered/Pipeline.h"

namespace {

using nlohmann::json;
using namespace lumard::LayeredLayout;

struct InputGraph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  Options options;
};

double number(const json &object, const char *key, double fallback) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return it->get<double>();
}

int64_t integer(const json &object, const char *key, int64_t fallback) {
  double value = number(object, key, double(fallback));
  if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9e15)
    throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
  return int64_t(value);
}

Direction direction(const std::string &name) {
  if (name == "topToBottom" || name == "TB") return Direction::topToBottom;
  if (name == "bottomToTop" || name == "BT") return Direction::bottomToTop;
  if (name == "leftToRight" || name == "LR") return Direction::leftToRight;
  if (name == "rightToLeft" || name == "RL") return Direction::rightToLeft;
  throw std::runtime_error("unknown direction \"" + name + "\"");
}

InputGraph readGraph(const json &doc) {
  InputGraph input;
  if (!doc.is_object()) throw std::runtime_error("the graph is not a JSON object");
  if (auto it = doc.find("options"); it != doc.end()) {
    const json &o = *it;
    if (auto d = o.find("direction"); d != o.end()) input.options.direction = direction(d->get<std::string>());
    input.options.nodeSeparation = number(o, "nodeSeparation", 50);
    input.options.edgeSeparation = number(o, "edgeSeparation", 20);
    input.options.rankSeparation = number(o, "rankSeparation", 50);
    input.options.margin = number(o, "margin", 8);
  }
  for (const json &n : doc.value("nodes", json::array())) {
    Node node;
    node.width = number(n, "width", 0);
    node.height = number(n, "height", 0);
    if (n.contains("parent") && !n["parent"].is_null()) node.parent = integer(n, "parent", -1);
    input.nodes.push_back(node);
  }
  for (const json &e : doc.value("edges", json::array())) {
    Edge edge;
    edge.from = integer(e, "from", -1);
    edge.to = integer(e, "to", -1);
    edge.minLength = integer(e, "minLength", 1);
    edge.weight = number(e, "weight", 1);
    if (auto size = e.find("labelSize"); size != e.end() && size->is_array() && size->size() == 2)
      edge.labelSize = {(*size)[0].get<double>(), (*size)[1].get<double>()};
    input.edges.push_back(edge);
  }
  return input;
}

json rankCommand(const InputGraph &input) {
  if (std::string problem = checkPlainInput(input.nodes, input.edges); !problem.empty())
    throw std::runtime_error(problem);
  Graph g = buildPlainGraph(input.nodes, input.edges, input.options);
  PipelineReport report = runPipeline(g, Stage::ranked);

  json ranks = json::array();
  for (size_t v = 0; v < input.nodes.size(); ++v) {
    const NodeLabel &node = g.nodes[v];
    ranks.push_back(node.rank ? json(*node.rank) : json(nullptr));
  }
  // Input edge i holds label i; its alive graph edge may be the reversed one.
  json reversed = json::array();
  double objective = 0;
  for (EdgeId e : g.edgeIDs()) {
    LabelId label = g.edgeLabels[e];
    if (size_t(label) >= input.edges.size()) continue;
    if (g.labels[label].reversed) reversed.push_back(label);
    const NodeLabel &tail = g.nodes[g.edgeSource[e]], &head = g.nodes[g.edgeTarget[e]];
    if (tail.rank && head.rank && g.edgeSource[e] != g.edgeTarget[e])
      objective += g.labels[label].weight * double(*head.rank - *tail.rank);
  }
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
  static const char *const kinds[] = {"node", "edge", "label", "border", "proxy", "loop", "root"};
  const NodeLabel &n = g.nodes[v];
  std::string kind = kinds[size_t(n.dummy)];
  if (n.borderType == NodeLabel::BorderSide::left) kind = "left";
  if (n.borderType == NodeLabel::BorderSide::right) kind = "right";
  return kind + " " + std::to_string(v);
}

json orderCommand(const InputGraph &input) {
  if (std::string problem = checkPlainInput(input.nodes, input.edges); !problem.empty())
    throw std::runtime_error(problem);
  Graph g = buildPlainGraph(input.nodes, input.edges, input.options);
  PipelineReport report = runPipeline(g, Stage::ordered);
  // Crossings of the edges that become routes: border chains left out.
  Graph routes = g;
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
  return json{{"ranks", ranks},
              {"initialCrossings", report.ordering.initialCount},
              {"bestCrossings", report.ordering.bestCount},
              {"routeCrossings", routeCrossings},
              {"sweeps", report.ordering.sweeps},
              {"stoppedByBudget", report.ordering.outOfBudget},
              {"simplified", report.simplified}};
}

json layoutCommand(const InputGraph &input) {
  Result result = layout(input.nodes, input.edges, input.options);
  json frames = json::array(), edges = json::array();
  for (const auto &f : result.frames) frames.push_back({f.origin.x, f.origin.y, f.size.width, f.size.height});
  for (const auto &route : result.edges) {
    json points = json::array();
    for (auto p : route.points) points.push_back({p.x, p.y});
    edges.push_back({{"points", points}, {"label", route.label ? json{route.label->x, route.label->y} : json(nullptr)}});
  }
  return json{{"frames", frames}, {"edges", edges}, {"size", {result.size.width, result.size.height}}};
}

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
  std::string command = argc == 3 ? argv[1] : "";
  if (command != "rank" && command != "order" && command != "layout") {
    std::cerr << "usage: lumard-layered rank|order|layout FILE|-\n";
    return 2;
  }
  try {
    InputGraph input = readGraph(json::parse(readAll(argv[2])));
    json out = command == "rank" ? rankCommand(input) : command == "order" ? orderCommand(input) : layoutCommand(input);
    std::cout << out.dump() << "\n";
  } catch (const std::exception &error) {
    std::cerr << "lumard-layered: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
