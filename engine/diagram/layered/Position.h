// Coordinate assignment: rank y from the rank heights, x by the method of
// Brandes and Köpf (four alignments, compacted, balanced).
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "engine/diagram/layered/Order.h"

namespace lumard::LayeredLayout::Position {

struct Adjacency {
  std::vector<std::vector<NodeId>> predecessors, successors;
  explicit Adjacency(const Graph &g);
};

using Conflicts = std::unordered_set<uint64_t>;

void run(Graph &g);
void positionY(Graph &g, const Layering &layering);
std::vector<double> positionX(const Graph &g, const Layering &layering, const Adjacency &adjacency);
Conflicts findType1Conflicts(const Graph &g, const Layering &layering, const Adjacency &adjacency);
Conflicts findType2Conflicts(const Graph &g, const Layering &layering, const Adjacency &adjacency);
std::pair<std::vector<NodeId>, std::vector<NodeId>> verticalAlignment(const Graph &g, const Layering &layering,
                                                                      const Conflicts &conflicts,
                                                                      const std::vector<std::vector<NodeId>> &neighbours);
std::vector<double> horizontalCompaction(const Graph &g, const Layering &layering, const std::vector<NodeId> &root,
                                         const std::vector<NodeId> &align, bool reverseSep);
// w is on v's left unless `reversed`; a left border's inset counts when it
// is the left one.
double sep(const Graph &g, NodeId v, NodeId w, bool reversed = false);

}  // namespace lumard::LayeredLayout::Position

namespace lumard::LayeredLayout::CoordinateSystem {

void swapWidthHeight(Graph &g);
void undo(Graph &g);

}  // namespace lumard::LayeredLayout::CoordinateSystem
