// Where a line leaves a node's outline from a point beside its middle:
// lines side by side between two shapes leave each from its own place.
#pragma once

#include <vector>

#include "engine/diagram/scene/NodeShape.h"

namespace lumard {

// Where the line from `from`, inside the shape drawn in `r`, toward
// `toward` leaves it (`shape.boundary(r, toward)` from the middle).
graphics::Point exitFrom(NodeShape shape, const graphics::Rect &r, graphics::Point from, graphics::Point toward);
// The same for the closed polygon `corners`: the nearest of its sides the
// line crosses.
graphics::Point exitPolygon(const std::vector<graphics::Point> &corners, graphics::Point from, graphics::Point toward);

}  // namespace lumard
