// The nesting graph: a root, a top and a bottom border node per cluster and
// weighted edges that hold each cluster's members between its borders while
// ranks are assigned; taken down again after ranking.
#pragma once

#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout::NestingGraph {

// Depth of every node id existing now: top level 1, a child its parent's + 1.
std::vector<int64_t> treeDepths(const Graph &g);

void run(Graph &g);

// Removes the root with its edges, then every nesting edge.
void cleanup(Graph &g);

}  // namespace lumard::LayeredLayout::NestingGraph
