/*
 * Draws named pictograms whose outlines are laid out in a unit square. drawSymbol moves and scales
 * the context so that this square fills the middle of the target rectangle, sets the stroke style
 * and picks the outline by name.
 */
#include "platform/ui/Symbol.h"

#include <algorithm>

#include "platform/graphics/Path.h"

namespace lumard::ui {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

namespace {

// Two overlapping sheets, the front one whole, the back one peeking out at
// the top left; drawn in a unit square.
void copySymbol(graphics::Context& c) {
  const double w = 0.62, h = 0.72, r = 0.12;
  Path back;
  back.moveTo({0.08, 0.08 + h - 0.16});
  back.lineTo({0.08, 0.08 + r});
  back.addArcTo({0.08, 0.08}, {0.08 + r, 0.08}, r);
  back.lineTo({0.08 + w - 0.16, 0.08});
  c.stroke(back);
  c.stroke(Path::roundedRect({0.30, 0.22, w, h}, r, r));
}

void checkmark(graphics::Context& c) {
  Path tick;
  tick.moveTo({0.12, 0.55});
  tick.lineTo({0.40, 0.82});
  tick.lineTo({0.88, 0.18});
  c.stroke(tick);
}

}  // namespace

bool hasSymbol(std::string_view name) { return name == "doc.on.doc" || name == "checkmark"; }

void drawSymbol(graphics::Context& context, std::string_view name, const Rect& rect,
                const graphics::Color& color) {
  if (!hasSymbol(name)) return;
  Rect r = rect.standardized();
  double side = std::min(r.width(), r.height());
  // Written as a negation so that a NaN side is turned away along with zero.
  if (!(side > 0)) return;
  context.save();
  context.translate(r.midX() - side / 2, r.midY() - side / 2);
  context.scale(side, side);
  context.setStrokeColor(color);
  context.setLineWidth(std::max(1.2, side / 10) / side);
  context.setLineCap(graphics::LineCap::round);
  context.setLineJoin(graphics::LineJoin::round);
  if (name == "checkmark") checkmark(context);
  else copySymbol(context);
  context.restore();
}

}  // namespace lumard::ui
