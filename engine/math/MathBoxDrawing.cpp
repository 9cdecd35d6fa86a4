/*
 * Paints a formula box by visiting its operations in list order, so later ones lie over earlier
 * ones. When the context paints calls alike, a single glyph batch on the cairo context takes the
 * whole formula: the painter resolves the ink of each operation, hands its shape to the batch and
 * descends into groups under a composed transform. Otherwise the box's operations are drawn one at
 * a time through the context.
 */
#include "engine/math/MathBoxDrawing.h"

#include <algorithm>
#include <array>
#include <functional>

#include "platform/text/GlyphDrawing.h"

namespace lumard {
namespace {

// Walks the operations, groups opened in place, into one glyph batch: the
// operations' pixels as drawn one by one, with Cairo set up once a formula.
class Painter {
 public:
  Painter(text::GlyphBatch &batch, const graphics::Color &text, const graphics::Color &error)
      : batch_(batch), text_(text), error_(error) {}

  void draw(const std::vector<MathDrawOp> &ops) {
    for (const MathDrawOp &op : ops) std::visit([this](const auto &o) { draw(o); }, op.op);
  }

 private:
  void draw(const MathDrawOp::Glyphs &o) {
    batch_.setColor(o.ink.resolve(text_, error_));
    // The two lists may differ in length: only glyphs that also have a position are drawn, and
    // with none nothing is painted.
    const size_t n = std::min(o.glyphs.size(), o.positions.size());
    if (n == 1) {
      batch_.addGlyph(o.font, o.glyphs[0], o.positions[0]);
    } else if (n > 1) {
      batch_.fill(assemblyShape(o));
    }
  }
  void draw(const MathDrawOp::Rule &o) {
    batch_.setColor(o.ink.resolve(text_, error_));
    batch_.fill(graphics::Path::rect(o.rect));
  }
  void draw(const MathDrawOp::Fill &o) {
    batch_.setColor(o.ink.resolve(text_, error_));
    batch_.fill(graphics::Path::rect(o.rect));
  }
  void draw(const MathDrawOp::Line &o) {
    if (!o.line) return;
    batch_.setColor(o.ink.resolve(text_, error_));
    batch_.addLine(*o.line, o.origin);
  }
  void draw(const MathDrawOp::Stroke &o) {
    batch_.setColor(o.ink.resolve(text_, error_));
    // Dashes scale with the line: a width of 0.4 gives dashes of 1.2 and gaps of 0.8. The span
    // below only points at this array, which must outlive the call.
    const std::array<double, 2> dash{3 * o.width, 2 * o.width};
    batch_.stroke(o.path, o.width, o.dashed ? std::span<const double>(dash) : std::span<const double>());
  }
  void draw(const MathDrawOp::Group &o) {
    const graphics::AffineTransform outer = batch_.transform();
    // The group's offset applies before the outer transform, so nested offsets add up: (10, 0)
    // inside (5, 2) lands at (15, 2). When the transform is refused the group is skipped; the
    // outer one is put back either way, for the operations that follow.
    if (batch_.setTransform(graphics::AffineTransform::translation(o.offset.x, o.offset.y).concatenating(outer)))
      draw(*o.ops);
    batch_.setTransform(outer);
  }

  text::GlyphBatch &batch_;
  const graphics::Color &text_;
  const graphics::Color &error_;
};

}  // namespace

graphics::Path assemblyShape(const MathDrawOp::Glyphs &assembly) {
  graphics::Path shape;
  for (size_t i = 0; i < std::min(assembly.glyphs.size(), assembly.positions.size()); ++i)
    shape.addPath(assembly.font.outline(assembly.glyphs[i]),
                  graphics::AffineTransform::translation(assembly.positions[i].x, assembly.positions[i].y));
  return shape;
}

void drawMathBox(const MathBox &box, graphics::Context &context, const graphics::Color &text,
                 const graphics::Color &error) {
  // Under a mask or in copy mode each operation must be painted on its own.
  if (!context.drawsCallsAlike()) {
    for (const MathDrawOp &op : box.ops()) op.draw(context, text, error);
    return;
  }
  const auto paint = [&](cairo_t *cr) {
    text::GlyphBatch batch(cr, context.alpha());
    Painter(batch, text, error).draw(box.ops());
  };
  // By reference: a std::function holding the lambda itself would allocate.
  context.drawWithCairo(std::ref(paint));
}

}  // namespace lumard
