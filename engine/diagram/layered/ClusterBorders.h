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

// Room for cluster titles, in the placement's axes (after a horizontal
// layout swapped widths and heights): in a vertical layout the border node
// on the title's side takes the title's size, so its rank grows and the
// nodes and routes beside it keep clear; in a horizontal one every left
// border keeps the title's height free inside its cluster, and the top and
// bottom borders widen a box its title is wider than.
void reserveTitleRoom(Graph &g);

// In a vertical layout with titled clusters, the places of every node (by
// id) before reserveTitleRoom(): what centreMembersUnderTitles() keeps the
// members' spacing to. Empty otherwise.
std::vector<double> naturalPlaces(Graph &g);

// Once placed, in a vertical layout: members of a cluster narrower than its
// title move under the title's middle, with the routes among them, keeping
// their `natural` spacing, and the box keeps to what the title's rank
// needs. Routes entering beside the title keep their place on its rank,
// clear of it.
void centreMembersUnderTitles(Graph &g, const std::vector<double> &natural = {});

// Cluster boxes from their placed border nodes, which are then removed: a
// box reaches every side border and holds its title band.
void removeBorderNodes(Graph &g);

}  // namespace lumard::LayeredLayout
