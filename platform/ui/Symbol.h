// A few small pictograms drawn as vectors, named like the system symbols
// that buttons ask for: "doc.on.doc" (copy) and "checkmark".
#pragma once

#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace lumard::ui {

bool hasSymbol(std::string_view name);
// Draws the symbol scaled into the largest centred square of `rect` (y
// down), stroked in `color`. Unknown names draw nothing.
void drawSymbol(graphics::Context& context, std::string_view name, const graphics::Rect& rect,
                const graphics::Color& color);

}  // namespace lumard::ui
