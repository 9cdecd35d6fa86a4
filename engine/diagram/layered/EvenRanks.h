// Down the page a rank's boxes stand side by side, and so do the clusters
// reaching through it, each as wide as its own widest rank: the drawing is
// as wide as its widest rank. A ranking that keeps lines short sets a box
// with one line in (a leaf, or a composite drawn as one box) in the rank
// right below its source, however crowded that rank already stands, while
// the ranks lower down may hold little. Rows (see WrapRanks) narrow a rank
// of boxes, but not the bands of clusters reaching through it. Here boxes
// move, within the room their edges leave them, out of the widest rank,
// where clusters reach through it, to narrower ones.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// After ranking, before edge labels take ranks of their own, down the page
// only (across it a rank is a column, see NarrowRanks): while the widest
// rank stands wider than `width` (its boxes, the labels at their edges'
// middle ranks, the lanes of the lines passing and the clusters reaching
// through it, each cluster as wide as its own widest rank) and a cluster
// reaches through it, moves a box standing there, or in the widest rank
// of a cluster reaching through it, to the rank within the drawing's span
// and its edges' minlens where the widest rank then stands narrowest, the
// nearest of equals. Moves that in the end leave the widest rank no
// narrower go back. A width of 0 moves nothing; the work is bounded.
// Returns whether a narrower width could move more: where not, every
// narrower width ranks the graph as this one.
bool evenRanks(Graph &g, double width);

}  // namespace lumard::LayeredLayout
