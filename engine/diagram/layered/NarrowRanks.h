// Ranks laid side by side (left to right or right to left) stand as
// columns, each as wide as its widest box or edge label, and the columns
// add up across the page. A ranking that keeps lines short may leave a
// wide box alone in a column of narrow ones while a rank it could stand
// in just as well is already wide: the drawing grows by the box's width
// for nothing. Here such boxes move, within the room their edges leave
// them, to ranks where they widen the columns least.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// After ranking, before edge labels take ranks of their own: where the
// columns of the ranks (boxes without children, and the labels of edges
// at their middle ranks) stand wider together than `width`, moves boxes
// that have room along the rank axis to ranks within the drawing's span
// where the columns' sum is least, each edge still spanning at least its
// minlen. A width of 0 moves nothing. The work is bounded: a graph too
// large is left as ranked.
void narrowRanks(Graph &g, double width);

}  // namespace lumard::LayeredLayout
