// Some rows of a tall bitmap drawn without the memory of the whole one.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphics/Context.h"

namespace lumard::graphics {

// Rows [top, top + count) of a `width`-wide ARGB bitmap, y down, drawn by
// `draw` into `rows` (room for count rows, cleared first). Everything is
// placed as in the whole bitmap, so it lands on the same pixels, and the
// rows outside are clipped away. False when the rows are not within
// 1...32767 or cairo could not set up the drawing.
bool drawRows(uint32_t *rows, int width, int top, int count, const std::function<void(Context &)> &draw);

}  // namespace lumard::graphics
