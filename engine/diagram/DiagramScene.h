// One laid-out diagram, in points with the origin at the top left. Until the
// diagram layouts land a scene records only its size.
#pragma once

#include "platform/graphics/Geometry.h"

namespace lumard {

struct DiagramScene {
  graphics::Size size;
};

}  // namespace lumard
