#include "engine/math/MathBoxDrawing.h"

namespace lumard {

void drawMathBox(const MathBox &, graphics::Context &, const graphics::Color &, const graphics::Color &) {
  // Boxes carry only their metrics until typesetting lands; their drawing
  // operations (glyphs, rules, lines, strokes, fills) are drawn here, in
  // order, each in its ink, once they exist.
}

}  // namespace lumard
