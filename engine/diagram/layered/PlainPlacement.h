// The fallback for graphs too big to lay out in full: each rank a row of
// nodes in id order at the separations, straight routes, cluster boxes
// around their members.
#pragma once

#include <cstdint>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// About this many nodes and ranks together (dummies and side borders
// included, each rank counted once as well), and no more.
inline constexpr int64_t kNodeCap = 1'000'000;

// The nodes the full pipeline would hold once long edges, loops and cluster
// sides have their dummies, counted from the ranks and cluster spans of a
// ranked graph (proxies removed, cluster spans assigned). Stops counting
// past `stopAt`.
int64_t countPlacedNodes(const Graph &g, int64_t stopAt);

// What the full pipeline costs, measured against the cap: the placed nodes
// and the ranks, since each rank has structures of its own (a chain of long
// edges has as many ranks as dummies). Stops counting past `stopAt`.
int64_t layoutSize(const Graph &g, int64_t stopAt);

// Places a ranked graph plainly in the requested direction: leaves at their
// ranks, clusters around their members, loops back as edges, every route
// left empty for the border points to join.
void placePlainly(Graph &g);

}  // namespace lumard::LayeredLayout
