// Drawing a typeset formula box in its own coordinates: origin at the left
// end of its baseline, y upwards, identity text matrix. Callers place and
// flip the box; this draws its operations in order in their inks.
#pragma once

#include "engine/math/MathBox.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"

namespace lumard {

// The pieces of a glyph assembly filled as one shape: where they overlap,
// their anti-aliased edges do not add up into beads at the joins.
graphics::Path assemblyShape(const MathDrawOp::Glyphs &assembly);

// `text` and `error` resolve the text and error inks of the operations.
void drawMathBox(const MathBox &box, graphics::Context &context, const graphics::Color &text,
                 const graphics::Color &error);

// Runs `draw` with the box's coordinates set up at `baseline` (the left end
// of the box's baseline in the caller's y-down space): the state saved, the
// space flipped so y points up, and the text matrix made the identity; the
// state, text matrix and text position are put back afterwards.
template <typename Draw>
void inMathSpace(graphics::Context &context, graphics::Point baseline, Draw &&draw) {
  const graphics::AffineTransform textMatrix = context.textMatrix();
  const graphics::Point textPosition = context.textPosition();
  context.save();
  context.translate(baseline.x, baseline.y);
  context.scale(1, -1);
  context.setTextMatrix(graphics::AffineTransform::identity());
  draw();
  context.restore();
  context.setTextMatrix(textMatrix);
  context.setTextPosition(textPosition);
}

}  // namespace lumard
