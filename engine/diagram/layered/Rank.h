// Network-simplex ranking: an integer rank for every node without children
// such that each edge spans at least its minlen and Σ weight × span is small.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout::Rank {

// The ranking problem, built fresh from the graph. Parallel edges are merged.
struct Network {
  std::vector<NodeId> ids;
  std::vector<RankValue> rank;
  std::vector<int32_t> from, to;
  std::vector<RankValue> minlen;
  std::vector<double> weight;
  std::vector<std::vector<int32_t>> inEdges, outEdges;

  explicit Network(const Graph &g);
  size_t nodeCount() const { return ids.size(); }
  size_t edgeCount() const { return from.size(); }
  RankValue slack(int32_t e) const { return rank[to[e]] - rank[from[e]] - minlen[e]; }
};

// Why the method stopped.
enum class Stop : uint8_t {
  noNodes,         // nothing to rank
  optimal,         // no tree edge has a negative cut value
  noEnteringEdge,  // a leaving edge without a replacement
  treeIncomplete,  // the tight tree could not span the network
  pivotLimit,      // 16 × (nodes + edges) + 256 exchanges made
  workBudget,      // the work budget ran out; the last feasible ranks stand
};

const char *name(Stop stop);

struct Options {
  // Edge visits over the feasible tree and all pivots. Ranks are feasible
  // after every shift and exchange, so stopping early keeps them valid.
  // About ten seconds at worst; a 5,000-node diagram needs about half.
  int64_t workBudget = 150'000'000;
};

struct Stats {
  int64_t pivots = 0;
  int64_t work = 0;
  Stop stop = Stop::noNodes;
};

// Ranks of the network's nodes by the method; the network's ranks are updated.
Stats solve(Network &net, const Options &options = {});

// Writes a rank into every alive node without children.
Stats run(Graph &g, const Options &options = {});

}  // namespace lumard::LayeredLayout::Rank

namespace lumard::LayeredLayout {

// Shifts ranks so that the least is 0.
void normalizeRanks(Graph &g);

// How far a ranked graph reaches along the flow, as positioning will lay
// it: every rank from the first to the last as thick as the widest box or
// edge label standing in it (none for a cluster's border), and the rank
// separation between each two.
double rankedLength(const Graph &g);

// Closes empty ranks that are not multiples of the nesting factor.
void removeEmptyRanks(Graph &g);

// Moves the cluster borders of a rank that holds nothing else into an empty
// neighbouring rank, and closes the rank they leave: a frame's side then
// stands where only lines pass, not a rank gap further on. Call once the
// nesting edges are gone.
void foldBorderRanks(Graph &g);

}  // namespace lumard::LayeredLayout
