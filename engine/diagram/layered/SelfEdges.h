// Self loops, parked before ranking and drawn beside their node, and the
// proxies that give a labelled edge's label a rank of its own.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

void removeSelfEdges(Graph &g);
void insertSelfEdges(Graph &g);
void positionSelfEdges(Graph &g);
// How far out from its node a node's first loop reaches: its line shows
// well past its markers at both ends, and it reads as a loop, not as one
// more marker beside the node.
inline constexpr double loopReach = 30;
// The least length of the side a node's loops stand on (its right side as
// ranks run down, its bottom as they run across) that holds `loops` of them
// one round another, their legs `gap` apart (Options::loopGap); a shorter
// side sends the later ones out by its corners, onto the sides where lines
// from other ranks end. 0 for one loop.
double loopSideLength(size_t loops, double gap = 12);

void injectEdgeLabelProxies(Graph &g);
void removeEdgeLabelProxies(Graph &g);
// A labelled edge cut at a cluster's frame keeps its label on the drawn
// part of its route. Where ranks lie between the frames, the label takes
// the middle one; where the frames' spans touch or overlap, the first rank
// past the upper frame, or, when the edge ends inside that frame's span,
// its own rank. Needs the clusters' rank spans.
void placeLabelsBetweenFrames(Graph &g);
// Then, after the dummy chains are parented: a label dummy (or, when no
// rank lies past the upper frame, the whole chain) that stands inside a
// frame the route is cut at moves out of it, beside it.
void liftLabelsOutOfFrames(Graph &g);

}  // namespace lumard::LayeredLayout
