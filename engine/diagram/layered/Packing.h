// Packing a placement into a width. The balanced placement keeps long lines
// straight across many ranks, each in a lane of its own, and so can stand
// twice as wide as its widest rank: a page fitting that to its column
// shrinks every text. Packed, the drawing keeps the order within each rank
// and the picture's proportions as far as it can, and gives up straightness
// of long lines only where the width asks for it.
#pragma once

#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "engine/diagram/layered/Order.h"

namespace lumard::LayeredLayout::Position {

// When the boxes at `xs` (indexed by node id) stand wider than `width`, moves
// them as little as it takes, each rank in its order at its separations and
// each cluster's side one straight line, for the drawing to stand within
// `width` (or as narrow as its widest rank, when that is wider). Returns
// whether it moved anything; a graph too large to pack in a bounded time
// stays as it is.
bool packInto(const Graph &g, const Layering &layering, std::vector<double> &xs, double width);

// How far over its width a packed drawing may stand: the search stops
// within it, and a width that close fits.
constexpr double packSlack = 1;

}  // namespace lumard::LayeredLayout::Position
