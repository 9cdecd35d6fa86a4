// Moving drawn items: a whole scene's in the renderer, a part's in the
// layouts that build from pieces.
#pragma once

#include <span>

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

// Every coordinate of the items shifted by (dx, dy): paths translated,
// baselines and rectangles offset; paints, widths and dashes kept.
void shiftItems(std::span<DiagramItem> items, double dx, double dy);

}  // namespace lumard
