#include "engine/math/MathBoxDrawing.h"

#include <vector>

#include "platform/text/GlyphDrawing.h"

namespace lumard {
namespace {

// Runs of single glyphs in one font and colour, drawn with one set-up
// instead of one per glyph; everything else draws as the operation would.
class Drawer {
 public:
  Drawer(graphics::Context &context, const graphics::Color &text, const graphics::Color &error)
      : context_(context), text_(text), error_(error) {}

  void draw(const std::vector<MathDrawOp> &ops) {
    for (const MathDrawOp &op : ops) {
      const auto *glyphs = std::get_if<MathDrawOp::Glyphs>(&op.op);
      if (glyphs && glyphs->glyphs.size() == 1 && !glyphs->positions.empty()) {
        add(*glyphs);
        continue;
      }
      flush();
      if (const auto *group = std::get_if<MathDrawOp::Group>(&op.op)) {
        context_.save();
        context_.translate(group->offset.x, group->offset.y);
        draw(*group->ops);
        flush();
        context_.restore();
      } else {
        op.draw(context_, text_, error_);
      }
    }
  }

  void flush() {
    if (glyphs_.empty()) return;
    context_.setFillColor(color_);
    context_.setTextPosition({0, 0});
    text::drawGlyphsEach(context_, *font_, glyphs_, positions_);
    glyphs_.clear();
    positions_.clear();
  }

 private:
  void add(const MathDrawOp::Glyphs &op) {
    const graphics::Color color = op.ink.resolve(text_, error_);
    if (!glyphs_.empty() && (color != color_ || op.font != *font_)) flush();
    font_ = &op.font;
    color_ = color;
    glyphs_.push_back(op.glyphs.front());
    positions_.push_back(op.positions.front());
  }

  graphics::Context &context_;
  const graphics::Color &text_;
  const graphics::Color &error_;
  const text::Font *font_ = nullptr;
  graphics::Color color_;
  std::vector<text::Glyph> glyphs_;
  std::vector<graphics::Point> positions_;
};

}  // namespace

void drawMathBox(const MathBox &box, graphics::Context &context, const graphics::Color &text,
                 const graphics::Color &error) {
  Drawer drawer(context, text, error);
  drawer.draw(box.ops());
  drawer.flush();
}

}  // namespace lumard
