// Random graphs for the layered layout's benchmarks: a fixed seed per size,
// 1.5 edges per node, each to one of the next 20 nodes (one in twenty goes
// back instead), boxes 40–120 wide and 30–50 high.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "engine/diagram/layered/LayeredLayout.h"

namespace lumard::bench {

struct LayeredGraph {
  std::vector<LayeredLayout::Node> nodes;
  std::vector<LayeredLayout::Edge> edges;
};

inline LayeredGraph randomLayeredGraph(int nodeCount, uint32_t seed = 20261214) {
  std::mt19937 random(seed + uint32_t(nodeCount));
  auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  LayeredGraph graph;
  for (int i = 0; i < nodeCount; ++i) graph.nodes.push_back({double(uniform(40, 120)), double(uniform(30, 50)), {}, {}});
  if (nodeCount < 2) return graph;
  for (int i = 0; i < nodeCount * 3 / 2; ++i) {
    int from = uniform(0, nodeCount - 1);
    int step = uniform(1, 20);
    int to = uniform(0, 19) == 0 ? std::max(0, from - step) : std::min(nodeCount - 1, from + step);
    if (to == from) to = from == 0 ? 1 : from - 1;
    LayeredLayout::Edge edge;
    edge.from = from;
    edge.to = to;
    graph.edges.push_back(edge);
  }
  return graph;
}

}  // namespace lumard::bench
