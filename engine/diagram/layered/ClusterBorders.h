// Cluster borders: rank spans from the top and bottom border nodes, a left
// and a right border node on every rank a cluster spans, and the cluster's
// box taken from them once they are placed.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// minRank and maxRank of every cluster from its top and bottom borders.
void assignRankMinMax(Graph &g);

// The side borders of v's subtree, children first; the pipeline calls it for
// every top-level node.
void addBorderSegments(Graph &g, NodeId v);

// Cluster boxes from their placed border nodes, which are then removed.
void removeBorderNodes(Graph &g);

}  // namespace lumard::LayeredLayout
