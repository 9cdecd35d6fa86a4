// Crossing reduction: the position of every node within its rank, from a
// depth-first start and alternating barycentre sweeps, keeping the order with
// the fewest weighted crossings.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "engine/diagram/layered/LayerGraph.h"

namespace lumard::LayeredLayout {

using Layering = std::vector<std::vector<NodeId>>;

// The current layering: per rank, its nodes by order.
Layering buildLayerMatrix(const Graph &g);

}  // namespace lumard::LayeredLayout

namespace lumard::LayeredLayout::Order {

struct Options {
  // Entries visited over all sweeps; past it the best order so far stands.
  int64_t workBudget = 1'000'000'000;
};

struct Stats {
  int sweeps = 0;
  double initialCount = 0;  // crossings of the depth-first order
  double bestCount = 0;
  int64_t work = 0;
  bool outOfBudget = false;
};

Stats run(Graph &g, const Options &options = {});

Layering initOrder(const Graph &g);
void assignOrder(Graph &g, const Layering &layering);
// The layer graphs of the ranks in the list, leaving out every rank with
// nothing to order (one node, no cluster).
std::vector<LayerGraph> buildLayerGraphs(const Graph &g, const std::vector<RankValue> &ranks, bool inEdges);
LayerGraph buildLayerGraph(const Graph &g, RankValue rank, bool inEdges, std::span<const NodeId> nodes);
// Returns the entries visited.
int64_t sweep(Graph &g, const std::vector<LayerGraph> &layerGraphs, bool switchBias);
double crossCount(const Graph &g, const Layering &layering);

// Sorting the children of one layer-graph node.
struct BarycenterEntry {
  int32_t v;
  std::optional<double> barycenter, weight;
};

struct Entry {
  std::vector<int32_t> vs;
  int64_t i;
  std::optional<double> barycenter, weight;
};

struct SubgraphResult {
  std::vector<int32_t> vs;
  std::optional<double> barycenter, weight;
};

using PairList = std::vector<std::pair<int32_t, std::vector<Entry>>>;

std::vector<BarycenterEntry> barycenter(const Graph &g, const LayerGraph &lg, const std::vector<int32_t> &movable);
std::vector<Entry> resolveConflicts(const std::vector<BarycenterEntry> &entries, const ConstraintGraph &cg,
                                    const LayerGraph &lg);
// Files dummies of parallel edges with equal barycentres under each other;
// true when other entries tie.
bool pairPass(const Graph &g, const LayerGraph &lg, std::vector<Entry> &entries, PairList &pairs);
SubgraphResult sort(const std::vector<Entry> &entries, const PairList &pairs, bool biasRight);
std::pair<SubgraphResult, bool> sortSubgraph(const Graph &g, const LayerGraph &lg, int32_t v, const ConstraintGraph &cg,
                                             bool biasRight);

}  // namespace lumard::LayeredLayout::Order
