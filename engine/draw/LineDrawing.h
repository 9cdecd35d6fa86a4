// Drawing one laid-out line of a block at its baseline origin: the rounded
// backgrounds of inline code, inline formulas and images, and every text run
// in the colour its role calls for, with its baseline shift, link underline
// and strike line. Reads only immutable values; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/style/PageColors.h"
#include "engine/style/TextRole.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/text/Line.h"

namespace lumard::LineDrawing {

// The decoded picture of an image node, or none while it is not loaded.
using ImageForNode = std::function<std::optional<graphics::Image>(uint32_t node)>;

// Draws `line` with its baseline starting at `at` (page coordinates, y
// down). The context's text matrix must stand glyphs upright in that space
// (a vertical flip). `baseColor` is the block's colour for plain text;
// with `linkBare` false, bare URLs are drawn as plain text.
void drawLine(const text::Line &line, graphics::Point at, const graphics::Color &baseColor,
              const PageColors &colors, bool linkBare, const ImageForNode &images, graphics::Context &context);

// One rounded background per stretch of adjacent inline-code runs, sized by
// the stretch's first font.
void drawCodeBackgrounds(const text::Line &line, const std::vector<text::GlyphRun> &runs, graphics::Point at,
                         const PageColors &colors, graphics::Context &context);

// The role a run's "LumardRole" names; text for none or an unknown value.
TextRole roleOf(const text::GlyphRun &run);
// Whether the run is drawn as a link with this bare-link setting.
bool isLink(const text::GlyphRun &run, bool linkBare);
// The colour a text run is drawn in.
graphics::Color colorOf(const text::GlyphRun &run, const graphics::Color &baseColor, const PageColors &colors,
                        bool linkBare);

}  // namespace lumard::LineDrawing
