// Where a line from a box's centre leaves the box when its corners are
// rounded: the drawn arc, not the square corner the box's frame has.
#pragma once

#include "platform/graphics/Geometry.h"

namespace lumard {

// Where the line from the centre of `r` through `p`, a point of its edge,
// leaves `r` when its corners are rounded `radius` round: `p` itself on a
// straight part of the edge, else the point on the corner's arc.
graphics::Point onRoundedCorner(const graphics::Rect &r, graphics::Point p, double radius);

}  // namespace lumard
