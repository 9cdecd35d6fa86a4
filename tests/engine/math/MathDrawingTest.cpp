// A formula drawn in one batch (glyphs gathered per font and colour, Cairo
// set up once) gives exactly the pixels of its operations drawn one at a
// time, at whole and fractional scales.
#include <gtest/gtest.h>

#include <string>

#include "DrawingSupport.h"
#include "MathSupport.h"
#include "engine/math/MathBoxDrawing.h"
#include "engine/math/MathTypesetter.h"

namespace lumard::test {
namespace {

// The generic families may resolve to different faces on different machines. That does no harm
// here, since both pictures come from one box and are only compared with each other.
text::Font textFont(bool bold, bool italic, bool mono, double at) {
  return *text::Font::system(mono ? "monospace" : "sans", at, bold ? 700 : 400, italic);
}

// Parses in display style. The context is freed before layout starts, so the layout rests on the
// list alone.
MathBox typeset(const std::string &source) {
  LumardTexContext *context = lumard_tex_context_new();
  const MathList list = MathList::parse(source, true, context);
  lumard_tex_context_free(context);
  return MathTypesetter(list, mathFontAt(16), textFont, 1).layout();
}

// Makes a fresh page 8 points larger than the box each way and sets the origin about 4 points in.
// The 4.3 and 4.1 keep the origin off whole points, so glyph edges meet the pixel grid at
// fractions even at scale 1.
graphics::Image drawn(const MathBox &box, double scale, bool batched) {
  graphics::BitmapContext context = pageContext(box.width + 8, box.ascent + box.descent + 8, scale);
  const graphics::Color text = graphics::Color::rgb(0.1, 0.2, 0.3), error = graphics::Color::rgb(1, 0, 0);
  inMathSpace(context, {4.3, box.ascent + 4.1}, [&] {
    if (batched)
      drawMathBox(box, context, text, error);
    else
      for (const MathDrawOp &op : box.ops()) op.draw(context, text, error);
  });
  return context.makeImage();
}

TEST(MathDrawing, BatchedPixelsAreThoseOfTheOperationsOneByOne) {
  const std::string sources[] = {
      "\\sum_{i=1}^{n} x_i^2 = \\frac{n(n+1)(2n+1)}{6}",  // scripts close by their bases
      "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}",
      "ff\\!f\\!\\!f\\!\\!\\!fj VAVAV \\mathit{fffj} x_{i_{j_k}}",  // overlapping glyphs
      "\\color{red}{a}b\\color{blue}{c}d \\textcolor{green}{\\text{text}} x",
      "\\sin x + \\operatorname{arg\\,max}_\\theta \\text{with \\textit{words}} \\undefinedmacro{z}",
      "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} \\overbrace{a+b+c}^{3} \\sqrt[3]{\\frac{1}{x}}",
      "\\colorbox{yellow}{x+y} \\fcolorbox{red}{yellow}{z} \\cancel{x+y} \\boxed{E = mc^2}",
      "\\left(\\begin{array}{c|c} 1 & 2 \\\\ \\hline 3 & 4 \\end{array}\\right)",
  };
  for (const std::string &source : sources) {
    const MathBox box = typeset(source);
    // At 1.37 even whole-point distances end between pixels, where a rounding difference between
    // the two ways would show.
    for (double scale : {1.0, 1.37, 2.0}) {
      SCOPED_TRACE(source + " at " + std::to_string(scale));
      const graphics::Image batched = drawn(box, scale, true), alone = drawn(box, scale, false);
      // The loops below take their bounds from one image and read both, so the sizes have to agree
      // first.
      ASSERT_EQ(batched.width(), alone.width());
      ASSERT_EQ(batched.height(), alone.height());
      size_t inked = 0, differing = 0;
      for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
          inked += alone.pixel(x, y) != 0;
          differing += batched.pixel(x, y) != alone.pixel(x, y);
        }
      // Two blank pages would also be equal, so the match only counts if something was drawn.
      EXPECT_GT(inked, 0u);
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace
}  // namespace lumard::test
