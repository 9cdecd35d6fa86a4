/*
 * Turns the caller's node and edge lists into a graph store in two steps. The check walks the
 * parent links and the edges and returns the first problem it finds as text; the build then copies
 * the records over in input order. The build tests no index itself, so it relies on lists the
 * check has accepted. Both identify a node by its position in the list.
 */
#include "engine/diagram/layered/BuildGraph.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumard::LayeredLayout {

namespace {

// Infinity passes the > 0 test, so finiteness is tested as well; -3, NaN and infinity all give 0.
double clean(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

std::string checkPlainInput(const std::vector<Node> &nodes, const std::vector<Edge> &edges) {
  int64_t count = int64_t(nodes.size());
  if (count > INT32_MAX / 4) return "too many nodes";
  std::vector<uint8_t> isCluster(nodes.size(), 0);
  for (int64_t i = 0; i < count; ++i) {
    auto parent = nodes[size_t(i)].parent;
    if (!parent) continue;
    if (*parent < 0 || *parent >= count || *parent == i)
      return "node " + std::to_string(i) + " names a parent that is not another node";
    // Being named as a parent is what makes a node a cluster; one without children stays a leaf
    // and may end an edge.
    isCluster[size_t(*parent)] = 1;
  }
  // Parent chains must end: 1 marks the current walk, 2 a node known to end.
  std::vector<uint8_t> state(nodes.size(), 0);
  std::vector<int64_t> walk;
  for (int64_t i = 0; i < count; ++i) {
    walk.clear();
    std::optional<int64_t> v = i;
    while (v && state[size_t(*v)] == 0) {
      state[size_t(*v)] = 1;
      walk.push_back(*v);
      v = nodes[size_t(*v)].parent;
    }
    // With parents 0→1, 1→2 and 2→1, the walk from 0 marks all three, meets 1 again and reports
    // node 1.
    if (v && state[size_t(*v)] == 1) return "the parents of node " + std::to_string(*v) + " form a cycle";
    for (int64_t w : walk) state[size_t(w)] = 2;
  }
  // Sorting recurses once per cluster level: keep to the layout's cap.
  std::vector<int64_t> depth(nodes.size(), 0);
  for (int64_t i = 0; i < count; ++i) {
    walk.clear();
    // Depth 0 means not yet known. The climb marks nothing, so it ends only because cycles were
    // ruled out above.
    for (std::optional<int64_t> v = i; v && depth[size_t(*v)] == 0; v = nodes[size_t(*v)].parent) walk.push_back(*v);
    // Outermost first, so a parent's depth is known before its child's.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
      auto parent = nodes[size_t(*it)].parent;
      depth[size_t(*it)] = parent ? depth[size_t(*parent)] + 1 : 1;
      // A root has depth 1, so a leaf inside 100 nested clusters has 101 and still passes.
      if (depth[size_t(*it)] > 101) return "clusters nest deeper than 100 levels";
    }
  }
  for (size_t e = 0; e < edges.size(); ++e) {
    const Edge &edge = edges[e];
    // Must precede the cluster test, which indexes by these ends. An edge from a leaf to itself is
    // accepted.
    if (edge.from < 0 || edge.from >= count || edge.to < 0 || edge.to >= count)
      return "edge " + std::to_string(e) + " has an end that is not a node";
    if (isCluster[size_t(edge.from)] || isCluster[size_t(edge.to)])
      return "edge " + std::to_string(e) + " has a cluster as an end";
  }
  return "";
}

Graph buildPlainGraph(const std::vector<Node> &nodes, const std::vector<Edge> &edges, const Options &options) {
  Graph g;
  g.direction = options.direction;
  g.nodeSeparation = clean(options.nodeSeparation);
  g.edgeSeparation = clean(options.edgeSeparation);
  g.flatLegsTurnOut = options.flatLegsTurnOut;
  g.flatLegsOnTracks = options.flatLegsOnTracks;
  g.rankSeparation = clean(options.rankSeparation);
  for (const Node &node : nodes) {
    NodeLabel label;
    label.width = clean(node.width);
    label.height = clean(node.height);
    label.linesTurnOut = node.linesTurnOut;
    label.oval = node.oval;
    g.addNode(label);
  }
  // A second pass, since a parent may come later in the list than its child.
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent) g.setParent(NodeId(i), NodeId(*nodes[i].parent));
  for (const Edge &edge : edges) {
    EdgeLabel label;
    label.minlen = std::clamp<int64_t>(edge.minLength, 1, 100);
    label.weight = clean(edge.weight);
    label.width = clean(edge.labelSize.width);
    label.height = clean(edge.labelSize.height);
    g.addEdge(NodeId(edge.from), NodeId(edge.to), g.addLabel(std::move(label)));
  }
  return g;
}

}  // namespace lumard::LayeredLayout
