// Placing a read flowchart: the layered layout over nodes, clusters and
// edges, then the lane arrangement for swimlane diagrams.
#include "engine/diagram/flowchart/FlowchartLayout.h"

#include <algorithm>

namespace lumard::FlowchartLayout {

namespace {

// The first leaf under a cluster, depth first with children in node order;
// the node itself when it has no children.
std::vector<int> firstLeaves(const Graph &g) {
  const int n = int(g.nodes.size());
  std::vector<std::vector<int>> children(g.nodes.size());
  for (int v = 0; v < n; ++v)
    if (g.nodes[v].parent) children[size_t(*g.nodes[v].parent)].push_back(v);
  std::vector<int> leaf(size_t(n), -1);
  // Deepest first, so every child's leaf is known before its parent's.
  std::vector<int> byDepth(g.nodes.size());
  for (int v = 0; v < n; ++v) byDepth[v] = v;
  std::stable_sort(byDepth.begin(), byDepth.end(), [&](int a, int b) { return g.depth[a] > g.depth[b]; });
  for (int v : byDepth) leaf[v] = children[v].empty() ? v : leaf[children[v].front()];
  return leaf;
}

}  // namespace

Placement place(const Graph &g) {
  LayeredLayout::Options options;
  options.direction = g.direction;
  options.nodeSeparation = g.nodeSpacing;
  options.edgeSeparation = 20;
  options.rankSeparation = g.rankSpacing;
  options.margin = 8;
  const LayeredLayout::Result laid = LayeredLayout::layout(g.nodes, g.edges, options);
  Placement p;
  p.frames = laid.frames;
  p.routes = laid.edges;
  p.size = laid.size;
  const std::vector<int> leaf = firstLeaves(g);
  for (const auto &[from, to] : g.edgeEnds) p.ends.emplace_back(leaf[from], leaf[to]);

  if (g.kind == DiagramSource::Kind::swimlane && !g.lanes.empty()) {
    std::map<int, graphics::Size> titles;
    for (int lane : g.lanes) titles[lane] = g.labels[lane].size;
    SwimlaneLayout::Output lanes = SwimlaneLayout::arrange(p.frames, p.ends, g.laneOf, g.lanes, titles, g.horizontal);
    p.frames = std::move(lanes.frames);
    p.routes = std::move(lanes.edges);
    p.bands = std::move(lanes.bands);
    p.size = lanes.size;
  }
  return p;
}

}  // namespace lumard::FlowchartLayout
