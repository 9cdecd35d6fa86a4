// Drawing glyphs, glyph runs and lines into a graphics context, in Core
// Graphics' text model: a glyph position p in text space lands at
// textPosition + textMatrix(p) in user space, and glyphs stand upright in a
// y-up text space. In a y-down context, set the text matrix to a vertical
// flip (scale 1, -1) first.
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/text/Line.h"

#include <functional>
#include <optional>
#include <span>

namespace lumard::text {

// Glyphs of a font at text-space positions, in the context's fill colour
// (colour glyphs such as emoji keep their own colours). The font's own matrix
// (an oblique slant) is applied here: callers do not add it to the text
// matrix.
void drawGlyphs(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                std::span<const graphics::Point> positions);

// The same glyphs composited one at a time, as that many drawGlyphs calls
// would (overlapping anti-aliased edges add up alike), with the font and
// state set up once: for many single glyphs of one font and colour.
void drawGlyphsEach(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                    std::span<const graphics::Point> positions);

// One run of a line, at the text position (its positions are relative to the
// line's origin); run delegates draw nothing.
void drawGlyphRun(graphics::Context& context, const GlyphRun& run);

// Every run of the line at the text position, each in the colour the caller
// gives for it (none: the context's fill colour), with the underlines its
// attributes ask for; then the text position moves past the line.
using RunColor = std::function<std::optional<graphics::Color>(const GlyphRun&)>;
void drawLine(graphics::Context& context, const Line& line, const RunColor& colorFor = {});

}  // namespace lumard::text
