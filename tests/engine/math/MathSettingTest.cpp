// Formulas set as TeX sets them where simpler rules drew a wrong picture:
// math inside text, colour before \middle, stacked rules, braces, strikes,
// text on fills and assemblies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MathSupport.h"
#include "engine/math/MathTypesetter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace lumard::test {
namespace {

constexpr double size = 20;
constexpr double lw = 0.04 * size;
using C = MathTable::Constant;

text::Font textFont(bool bold, bool, bool mono, double at) {
  return *text::Font::system(mono ? "DejaVu Sans Mono" : "DejaVu Sans", at, bold ? 700 : 400);
}

MathBox typeset(const std::string &source, bool display = false) {
  LumardTexContext *context = lumard_tex_context_new();
  const MathList list = MathList::parse(source, display, context);
  lumard_tex_context_free(context);
  EXPECT_FALSE(list.error) << source;
  return MathTypesetter(list, mathFontAt(size), textFont, 1).layout();
}

size_t count(const MathBox &box, auto predicate) {
  size_t n = 0;
  for (const MathDrawOp &op : box.flattened()) n += std::visit(predicate, op.op) ? 1 : 0;
  return n;
}

bool isGlyphs(const auto &o) { return std::is_same_v<std::decay_t<decltype(o)>, MathDrawOp::Glyphs>; }
bool isLine(const auto &o) { return std::is_same_v<std::decay_t<decltype(o)>, MathDrawOp::Line>; }

// Math inside text is math again: its letters are glyphs of the math font,
// not a line of the text face.
TEST(MathSetting, MathInsideTextUsesTheMathFace) {
  const struct {
    const char *source;
    size_t mathGlyphs;  // at least
  } cases[] = {
      {"\\text{where $\\alpha + x$ holds}", 3},
      {"\\boxed{E = mc^2}", 5},
      {"\\colorbox{yellow}{$x+y$}", 3},
      {"\\fcolorbox{red}{yellow}{$x+y$}", 3},
      {"\\hbox{$x+y$}", 3},
      {"\\fbox{$\\displaystyle \\sum_{k} k$}", 2},
  };
  for (const auto &c : cases) {
    const MathBox box = typeset(c.source);
    EXPECT_GE(count(box, [](const auto &o) { return isGlyphs(o); }), c.mathGlyphs) << c.source;
  }
  // The boxed formula is as wide as the formula plus its frame's padding.
  EXPECT_NEAR(typeset("\\boxed{E = mc^2}").width, typeset("\\displaystyle E = mc^2").width + 0.6 * size, 1e-6);
  // A display switch inside takes effect: the sum grows.
  EXPECT_GT(typeset("\\fbox{$\\displaystyle \\sum_{k} k$}").ascent, typeset("\\fbox{$\\sum_{k} k$}").ascent);
}

MathInk inkOf(const MathDrawOp &op) {
  return std::visit([](const auto &o) -> MathInk {
    if constexpr (requires { o.ink; }) return o.ink;
    return {};
  }, op.op);
}

// \color before \middle colours the bar and what follows, as in any group.
TEST(MathSetting, ColourReachesMiddle) {
  const MathBox box = typeset("\\left( a \\color{red} \\middle| b \\right)");
  const std::vector<MathDrawOp> ops = box.flattened();
  ASSERT_EQ(ops.size(), 5u);
  const graphics::Color red = graphics::Color::rgb(1, 0, 0);
  EXPECT_EQ(inkOf(ops[1]).kind, MathInk::Kind::text);  // a
  EXPECT_EQ(inkOf(ops[2]).color, red);                 // |
  EXPECT_EQ(inkOf(ops[3]).color, red);                 // b
  EXPECT_EQ(inkOf(ops[4]).kind, MathInk::Kind::text);  // )
}

// Rules past the first make room for themselves.
TEST(MathSetting, StackedRulesGrowTheirRow) {
  const MathBox one = typeset("\\begin{array}{c}\\hline \\dfrac{a}{b}\\end{array}");
  const MathBox two = typeset("\\begin{array}{c}\\hline\\hline \\dfrac{a}{b}\\end{array}");
  EXPECT_NEAR(two.ascent + two.descent, one.ascent + one.descent + 3 * lw, 1e-9);
  // The lower rule stays above the numerator's top (3 lw into it before).
  double lowest = INFINITY, numeratorTop = -INFINITY;
  for (const MathDrawOp &op : two.flattened()) {
    if (const auto *s = std::get_if<MathDrawOp::Stroke>(&op.op)) lowest = std::min(lowest, s->path.bounds().minY());
    if (const auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
      numeratorTop = std::max(numeratorTop, g->positions[0].y + g->font.bounds(g->glyphs[0]).maxY());
  }
  EXPECT_GE(lowest, numeratorTop - 1e-6);
  // Sixty rules make a tall box rather than running over what follows.
  std::string many = "\\begin{array}{c}";
  for (int i = 0; i < 60; ++i) many += "\\hline";
  const MathBox tall = typeset(many + " x\\end{array}");
  EXPECT_GT(tall.ascent + tall.descent, 59 * 3 * lw);
}

// A brace stands stretchStackGapBelowMin over its base by its ink, and its
// label the same gap above its tip.
TEST(MathSetting, BracesSitOnTheirInk) {
  const MathBox base = typeset("a+b+c");
  const MathBox bare = typeset("\\overbrace{a+b+c}");
  const auto &font = *mathFontAt(size);
  double inkLow = INFINITY;
  for (const MathDrawOp &op : bare.flattened())
    if (const auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op); g && g->glyphs.size() > 1)
      for (size_t i = 0; i < g->glyphs.size(); ++i)
        inkLow = std::min(inkLow, g->positions[i].y + g->font.bounds(g->glyphs[i]).minY());
  ASSERT_TRUE(std::isfinite(inkLow));
  EXPECT_NEAR(inkLow, base.ascent + font.value(C::stretchStackGapBelowMin, MathStyle{MathStyle::text, false}), 1e-6);
  // Close to LuaLaTeX's 17.35 pt at 10 pt (scaled here).
  EXPECT_NEAR(typeset("\\overbrace{a+b+c}^{3}").ascent, 17.35 * size / 10, 0.05 * 17.35 * size / 10);
}

// A strike overshoots its material, or it would lie on the x's diagonal.
TEST(MathSetting, CancelOvershoots) {
  const MathBox x = typeset("x");
  const MathBox struck = typeset("\\cancel{x}");
  const auto &line = std::get<MathDrawOp::Stroke>(struck.ops().back().op);
  const graphics::Rect r = line.path.bounds();
  EXPECT_NEAR(r.maxY(), x.ascent + 0.2 * size, 1e-9);
  EXPECT_NEAR(r.minY(), -x.descent - 0.2 * size, 1e-9);
  const MathBox wide = typeset("\\cancel{x+y}");
  EXPECT_NEAR(wide.width, typeset("x+y").width + 0.4 * size, 1e-9);
}

// Text on a fixed fill reads on it on light and dark pages; an explicit
// colour still wins.
TEST(MathSetting, TextOnFillsContrasts) {
  const MathBox box = typeset("\\colorbox{yellow}{x^2}");
  const MathInk ink = inkOf(box.flattened().at(1));
  ASSERT_EQ(ink.kind, MathInk::Kind::onFill);
  const graphics::Color black = graphics::Color::rgb(0, 0, 0), white = graphics::Color::rgb(1, 1, 1);
  const graphics::Color darkText = graphics::Color::white(0.1), lightText = graphics::Color::white(0.9);
  EXPECT_EQ(ink.resolve(darkText, {}), darkText);
  EXPECT_EQ(ink.resolve(lightText, {}), black);
  EXPECT_EQ(MathInk::onFill(graphics::Color::rgb(0, 0, 0.5)).resolve(darkText, {}), white);
  EXPECT_EQ(MathInk::onFill(graphics::Color::rgb(0, 0, 0.5)).resolve(lightText, {}), lightText);
  const MathBox red = typeset("\\color{red}{\\colorbox{yellow}{x}}");
  EXPECT_EQ(inkOf(red.flattened().at(1)).color, graphics::Color::rgb(1, 0, 0));
}


// The pieces of an assembly are filled as one shape: where they overlap,
// their anti-aliased edges do not add up. Two pieces drawn on the same
// spot give exactly the picture of one.
TEST(MathSetting, AssemblyPiecesFillAsOneShape) {
  const MathBox brace = typeset("\\overbrace{a+b+c+d+e+f+g}");
  const MathDrawOp::Glyphs *assembly = nullptr;
  const std::vector<MathDrawOp> ops = brace.flattened();
  for (const MathDrawOp &op : ops)
    if (const auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op); g && g->glyphs.size() > 1) assembly = g;
  ASSERT_TRUE(assembly);
  const text::Font &font = assembly->font;
  const text::Glyph piece = assembly->glyphs[0];
  auto picture = [&](size_t copies) {
    auto context = graphics::BitmapContext::create(120, 60);
    EXPECT_TRUE(context);
    MathDrawOp op{MathDrawOp::Glyphs{font, std::vector<text::Glyph>(copies, piece),
                                     std::vector<graphics::Point>(copies, {10.3, 20.6}), MathInk::text()}};
    op.draw(*context, graphics::Color::rgb(0, 0, 0), {});
    return context->makeImage();
  };
  const graphics::Image one = picture(2), two = picture(3);
  size_t inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      ASSERT_EQ(one.pixel(x, y), two.pixel(x, y)) << x << "," << y;
      inked += one.pixel(x, y) != 0;
    }
  EXPECT_GT(inked, 0u);
}

}  // namespace
}  // namespace lumard::test
