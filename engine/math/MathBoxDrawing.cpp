#include "engine/math/MathBoxDrawing.h"

namespace lumard {

void drawMathBox(const MathBox &box, graphics::Context &context, const graphics::Color &text,
                 const graphics::Color &error) {
  for (const MathDrawOp &op : box.ops()) op.draw(context, text, error);
}

}  // namespace lumard
