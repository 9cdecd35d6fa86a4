/*
 * Typesets short TeX sources and checks where the glyphs, rules and strokes of each construct
 * land. The usual path is typeset(), which parses and lays out a source, then glyphs(), which
 * flattens the box into a list of glyphs with positions and fonts that the tests index by drawing
 * order. Expected positions are computed from the math font's own constants, metrics and variant
 * tables, so the checks state layout rules instead of fixed coordinates. The final test runs a
 * long list of delimiters, accents and arrows and looks for any that fall back to plain text or
 * lose their mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MathSupport.h"
#include "engine/math/MathTypesetter.h"

namespace lumard::test {
namespace {

using C = MathTable::Constant;
// The em in points. Lengths given below as a fraction of size are fractions of an em, so 0.12 *
// size is 2.4.
constexpr double size = 20;

text::Font textFont(bool bold, bool, bool mono, double at) {
  return *text::Font::system(mono ? "DejaVu Sans Mono" : "DejaVu Sans", at, bold ? 700 : 400);
}

// Parses and lays out in one step. The TeX context is needed for parsing only and is freed before
// layout. A parse error is reported with EXPECT, as gtest's ASSERT macros cannot be used in a
// function that returns a value, so layout still runs after a failure.
MathBox typeset(const std::string &source, bool display = false) {
  LumardTexContext *context = lumard_tex_context_new();
  const MathList list = MathList::parse(source, display, context);
  lumard_tex_context_free(context);
  EXPECT_FALSE(list.error) << source;
  return MathTypesetter(list, mathFontAt(size), textFont, 1).layout();
}

// Glyph operations flattened: glyph id and position.
struct Placed {
  uint16_t glyph;
  graphics::Point at;
  // Kept for each glyph because scripts use a smaller font than their nucleus, and metrics must be
  // read at the size in use.
  text::Font font;
};
// Works on the flattened box, so glyphs of nested boxes are included, in drawing order. Rules,
// strokes and text lines are left out, which is why a count here covers math font glyphs alone.
std::vector<Placed> glyphs(const MathBox &box) {
  std::vector<Placed> out;
  for (const MathDrawOp &op : box.flattened())
    if (auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
      for (size_t i = 0; i < g->glyphs.size(); ++i) out.push_back({g->glyphs[i], g->positions[i], g->font});
  return out;
}

const MathFont &font() { return *mathFontAt(size); }
// Measured in the glyph's own font, so a script's advance comes out at script size.
double advance(const Placed &p) { return font().metrics(p.glyph, p.font).advance; }
double value(C c, MathStyle::Level level) { return font().value(c, {level, false}); }

TEST(MathConstructs, LimitsAndSideScripts) {
  const MathBox display = typeset("\\sum_{i=1}^n", true);
  const std::vector<Placed> d = glyphs(display);
  // The upper limit comes before the lower one in drawing order, although the source writes the
  // lower first.
  ASSERT_EQ(d.size(), 5u);  // sum, n, i, =, 1
  const MathFont::GlyphMetrics sum = font().metrics(d[0].glyph, d[0].font);
  const MathFont::GlyphMetrics n = font().metrics(d[1].glyph, d[1].font);
  const double W = display.width;
  // The box is as wide as its widest row, and each row is centred in it.
  EXPECT_NEAR(d[0].at.x, (W - sum.advance) / 2, 1e-9);
  EXPECT_NEAR(d[1].at.x, sum.italic / 2 + (W - n.advance) / 2, 1e-9);  // the limit shifted by half the italic
  EXPECT_GT(d[1].at.y, 0);
  EXPECT_LT(d[2].at.y, 0);

  const std::vector<Placed> t = glyphs(typeset("\\sum_{i=1}^n"));
  const MathFont::GlyphMetrics small = font().metrics(t[0].glyph, t[0].font);
  EXPECT_NEAR(t[1].at.x, small.advance, 1e-9);                // superscript at the side
  EXPECT_NEAR(t[2].at.x, small.advance - small.italic, 1e-9);  // subscript pulled left

  // Integrals keep side scripts in display.
  const std::vector<Placed> integral = glyphs(typeset("\\int_0^1", true));
  // The superscript is again the second glyph. Starting at the full advance of the sign shows that
  // it stands beside it, not centred above.
  const MathFont::GlyphMetrics i = font().metrics(integral[0].glyph, integral[0].font);
  EXPECT_NEAR(integral[1].at.x, i.advance, 1e-9);
}

TEST(MathConstructs, SubscriptShifts) {
  const std::vector<Placed> x = glyphs(typeset("x_i"));
  ASSERT_EQ(x.size(), 2u);
  const MathFont::GlyphMetrics sub = font().metrics(x[1].glyph, x[1].font);
  const double topMax = value(C::subscriptTopMax, MathStyle::text);
  // The second term keeps the top of a tall subscript from rising above topMax: with an ascent of
  // 10 and a limit of 7 it must drop by at least 3, even if the usual shift is smaller.
  EXPECT_NEAR(x[1].at.y, -std::max(value(C::subscriptShiftDown, MathStyle::text), sub.ascent - topMax), 1e-9);
  // A group nucleus also respects its depth plus the baseline drop.
  const MathBox group = typeset("{(a+b)}");
  const std::vector<Placed> g = glyphs(typeset("{(a+b)}_i"));
  const double drop = group.descent + value(C::subscriptBaselineDropMin, MathStyle::script);
  // An upper bound on y, not an equality, since the other two rules for the shift may push the
  // subscript lower still. The small tolerance absorbs rounding.
  EXPECT_LE(g.back().at.y, -drop + 1e-9);
}

// A math font draws its prime raised already: set as a superscript it would
// shrink and rise again into a tick far above the letter. Primes sit beside
// the nucleus at its size; scripts written with them still attach.
TEST(MathConstructs, PrimesSitBesideTheirNucleusAtItsSize) {
  const std::vector<Placed> f = glyphs(typeset("f"));
  // The slanted f leans past its advance, so the prime starts after the italic correction as well.
  const double fEnd = advance(f[0]) + font().metrics(f[0].glyph, f[0].font).italic;
  const double textSize = f[0].font.size();
  // Three spellings of the same prime, which must all give the same layout.
  for (const char *source : {"f'", "f^\\prime", "f^{\\prime}"}) {
    const std::vector<Placed> g = glyphs(typeset(source));
    ASSERT_EQ(g.size(), 2u) << source;
    EXPECT_DOUBLE_EQ(g[1].font.size(), textSize) << source;
    EXPECT_NEAR(g[1].at.y, 0, 1e-9) << source;
    EXPECT_NEAR(g[1].at.x, fEnd, 1e-9) << source;
  }
  const std::vector<Placed> two = glyphs(typeset("f''"));
  ASSERT_EQ(two.size(), 3u);
  // Further primes follow at the plain advance of the one before, without another italic
  // correction.
  EXPECT_NEAR(two[2].at.x, two[1].at.x + advance(two[1]), 1e-9);
  EXPECT_NEAR(two[2].at.y, 0, 1e-9);

  // A superscript after the primes follows them at script size.
  const std::vector<Placed> squared = glyphs(typeset("f'^2"));
  ASSERT_EQ(squared.size(), 3u);
  EXPECT_NEAR(squared[2].at.x, squared[1].at.x + advance(squared[1]), 1e-9);
  EXPECT_GT(squared[2].at.y, 0);
  EXPECT_LT(squared[2].font.size(), textSize);
  // A subscript goes under them, as beside a letter without primes.
  const std::vector<Placed> x = glyphs(typeset("x_1")), x1 = glyphs(typeset("x'_1"));
  ASSERT_EQ(x1.size(), 3u);
  EXPECT_DOUBLE_EQ(x1[1].font.size(), textSize);
  EXPECT_NEAR(x1[2].at.x, x[1].at.x, 1e-9);
  EXPECT_NEAR(x1[2].at.y, x[1].at.y, 1e-9);
  // In a script the primes take the script's size.
  const std::vector<Placed> inScript = glyphs(typeset("e^{f'}"));
  ASSERT_EQ(inScript.size(), 3u);
  // Glyph 1 is the f and glyph 2 its prime, both inside the superscript, so they share its smaller
  // size and its raised baseline.
  EXPECT_DOUBLE_EQ(inScript[2].font.size(), inScript[1].font.size());
  EXPECT_NEAR(inScript[2].at.y, inScript[1].at.y, 1e-9);
}

TEST(MathConstructs, Radicals) {
  const MathBox root = typeset("\\sqrt{x}");
  // The order of operations matters here: the sign is drawn first and the bar second. std::get
  // throws if an operation is of another kind.
  const MathDrawOp::Glyphs &sign = std::get<MathDrawOp::Glyphs>(root.ops()[0].op);
  const double signWidth = font().metrics(sign.glyphs[0], sign.font).advance;
  const MathDrawOp::Rule &rule = std::get<MathDrawOp::Rule>(root.ops()[1].op);
  // The bar starts where the sign ends and is exactly as wide as the radicand.
  EXPECT_NEAR(rule.rect.origin.x, signWidth, 1e-9);
  EXPECT_NEAR(rule.rect.size.width, typeset("x").width, 1e-9);

  const MathBox cube = typeset("\\sqrt[3]{x}");
  // With a degree, the degree is glyph 0 and the sign glyph 1.
  const std::vector<Placed> g = glyphs(cube);
  const double kb = value(C::radicalKernBeforeDegree, MathStyle::text);
  const double ka = value(C::radicalKernAfterDegree, MathStyle::text);
  const double degreeWidth = font().metrics(g[0].glyph, g[0].font).advance;
  EXPECT_NEAR(g[0].at.x, kb, 1e-9);
  // The kern after the degree is usually negative and pulls the sign back under it. With kerns of
  // 5 and -10 and a degree 6 wide, the sign starts at 1; with -12 the sum would be -1, and the
  // sign stays at 0.
  EXPECT_NEAR(g[1].at.x, std::max(0.0, kb + degreeWidth + ka), 1e-9);
}

TEST(MathConstructs, DelimiterGroups) {
  const MathBox open = typeset("\\left(x\\right.");
  const MathBox paren = typeset("\\left(x\\right)");
  const std::vector<Placed> g = glyphs(open);
  // Only the parenthesis and the x: the dot stands for an empty delimiter, which draws nothing.
  ASSERT_EQ(g.size(), 2u);
  const double parenWidth = font().metrics(g[0].glyph, g[0].font).advance;
  // The empty delimiter still takes up 0.12 em, here 2.4.
  EXPECT_NEAR(open.width, parenWidth + typeset("x").width + 0.12 * size, 1e-9);
  // Taking that space away leaves the part both boxes share, so the closing parenthesis must add
  // width of its own.
  EXPECT_GT(paren.width, open.width - 0.12 * size);
  // Binomial delimiters grow with display style.
  const MathBox textBinom = typeset("\\binom{a}{b}");
  const MathBox displayBinom = typeset("\\binom{a}{b}", true);
  EXPECT_GT(displayBinom.ascent + displayBinom.descent, textBinom.ascent + textBinom.descent);
}

TEST(MathConstructs, StrikesAndFrames) {
  const MathBox struck = typeset("\\sout{x}");
  // The strike is the last operation, so it is drawn over the content.
  const MathDrawOp::Stroke &line = std::get<MathDrawOp::Stroke>(struck.ops().back().op);
  const graphics::Rect bounds = line.path.bounds();
  // The line runs at the height of the math axis, and its thickness is 0.04 em, here 0.8.
  EXPECT_NEAR(bounds.minY(), value(C::axisHeight, MathStyle::text), 1e-9);
  EXPECT_NEAR(line.width, 0.04 * size, 1e-9);
  for (const char *cancel : {"\\cancel{x}", "\\bcancel{x}", "\\xcancel{x}", "\\fbox{x}"}) {
    const MathBox box = typeset(cancel);
    // A stroke may come before or after the content, so either end of the list is accepted.
    EXPECT_TRUE(std::holds_alternative<MathDrawOp::Stroke>(box.ops().back().op) ||
                std::holds_alternative<MathDrawOp::Stroke>(box.ops().front().op))
        << cancel;
  }
  // The background keeps its own colour inside a colour switch.
  const MathBox coloured = typeset("\\color{red}{\\colorbox{yellow}{x}}");
  // The fill comes first and the content after it. The outer red reaches the text ink of the x but
  // leaves the fill yellow.
  const MathDrawOp::Fill &fill = std::get<MathDrawOp::Fill>(coloured.ops()[0].op);
  EXPECT_EQ(fill.ink.color, graphics::Color::rgb(1, 1, 0));
  const MathInk content = std::visit([](const auto &o) -> MathInk {
    if constexpr (requires { o.ink; }) return o.ink;
    return {};
  }, coloured.ops()[1].op);
  EXPECT_EQ(content.color, graphics::Color::rgb(1, 0, 0));
}

TEST(MathConstructs, ArrowsAndBraces) {
  const MathBox arrow = typeset("\\xrightarrow[a]{bcd}");
  const MathBox label = typeset("\\scriptstyle bcd");
  // The label is measured at script style, as it is set over the arrow, and the arrow must exceed
  // it by at least one em, 20 here.
  EXPECT_GE(arrow.width, size + label.width - 1e-9);
  const MathBox brace = typeset("\\overbrace{x+y}^{k}");
  const MathBox bare = typeset("\\overbrace{x+y}");
  // The label has to add at least the minimum gap above the brace, whatever its own height.
  EXPECT_GT(brace.ascent, bare.ascent + value(C::stretchStackGapAboveMin, MathStyle::text) - 1e-9);
  const MathBox bar = typeset("\\overline{x}");
  // Stacked upward: the content, the gap, the rule and the extra space above the rule.
  EXPECT_NEAR(bar.ascent, typeset("x").ascent + value(C::overbarVerticalGap, MathStyle::text) +
                              value(C::overbarRuleThickness, MathStyle::text) +
                              value(C::overbarExtraAscender, MathStyle::text),
              1e-9);
}

TEST(MathConstructs, FractionWithOneChildIsAnError) {
  LumardTexContext *context = lumard_tex_context_new();
  MathList list = MathList::parse("x_i", false, context);
  lumard_tex_context_free(context);
  // Cuts the parsed tree by hand: the scripts node keeps its nucleus but loses the link to the
  // subscript, so it has one child where layout needs more. The result must be one text line in
  // error ink.
  for (LumardTexNode &n : list.nodes)
    if (n.kind == LUMARD_TEX_SCRIPTS) list.nodes[n.first_child].next_sibling = MathList::none;
  const MathBox box = MathTypesetter(list, mathFontAt(size), textFont, 1).layout();
  ASSERT_EQ(box.ops().size(), 1u);
  EXPECT_EQ(std::get<MathDrawOp::Line>(box.ops()[0].op).ink.kind, MathInk::Kind::error);
}

// The first variant of a stretchy glyph that reaches a size.
uint16_t variantFor(char32_t c, double at, bool vertical) {
  const text::Font &f = font().text;
  const uint16_t base = *MathFont::glyph(c, f);
  const auto &map = vertical ? font().mathTable->vertical : font().mathTable->horizontal;
  // Table advances are in font units and have to be scaled before they are compared with a size in
  // points. The first match is the smallest one because variants are listed in growing order. If
  // none is large enough the result is 0, which is no delimiter glyph.
  for (const MathTable::Variant &v : map.at(base).variants)
    if (font().scaled(v.advance, f) >= at) return v.glyph;
  return 0;
}

// The advance of the variant after `glyph` among the hat's (a huge value
// for the last).
int32_t widerVariant(uint16_t glyph) {
  const auto &variants = font().mathTable->horizontal.at(*MathFont::glyph(U'\u0302', font().text)).variants;
  // Written as i + 1 < size, since size() - 1 would wrap around on an empty list.
  for (size_t i = 0; i + 1 < variants.size(); ++i)
    if (variants[i].glyph == glyph) return variants[i + 1].advance;
  // So large that the check for a wider variant holds by itself when the widest one is already in
  // use.
  return 1 << 30;
}

TEST(MathConstructs, BinomialDelimiterSizes) {
  for (const bool display : {false, true}) {
    const MathBox box = typeset("\\binom{a}{b}", display);
    const std::vector<Placed> g = glyphs(box);
    const Placed &open = g.front(), &close = g.back();
    // 2.4 em is 48 in display style and 1.2 em is 24 in text style.
    const double target = (display ? 2.4 : 1.2) * size;
    EXPECT_EQ(open.glyph, variantFor('(', target, true)) << display;
    EXPECT_EQ(close.glyph, variantFor(')', target, true)) << display;
    // The chosen variant is the smallest that reaches the size, centred on the axis.
    const MathFont::GlyphMetrics m = font().metrics(open.glyph, open.font);
    EXPECT_GE(m.ascent + m.descent, target - 1e-9);
    // The middle of a glyph lies (ascent - descent) / 2 above its own baseline. With an ascent of
    // 30, a descent of 10 and an axis at 5, the glyph has to sit at y = -5.
    EXPECT_NEAR(open.at.y + (m.ascent - m.descent) / 2, value(C::axisHeight, MathStyle::text), 1e-9);
    EXPECT_EQ(open.at.x, 0);
  }
}

TEST(MathConstructs, WideAndNarrowHats) {
  const MathBox base = typeset("xyz");
  const MathBox wide = typeset("\\widehat{xyz}");
  const std::vector<Placed> w = glyphs(wide);
  ASSERT_EQ(w.size(), 4u);
  const Placed &mark = w.back();
  // The widest variant within the base (and a tenth of an em), centred
  // inside the base's box: nothing reaches left of the box.
  const double markWidth = advance(mark);
  EXPECT_LE(markWidth, base.width + 0.1 * size + 1e-9);
  // The next variant up would no longer fit, which shows that the chosen one is the widest
  // allowed.
  EXPECT_GT(font().scaled(widerVariant(mark.glyph), font().text), base.width + 0.1 * size);
  EXPECT_GE(mark.at.x, -1e-9);
  EXPECT_NEAR(mark.at.x, (wide.width - markWidth) / 2, 1e-9);
  EXPECT_DOUBLE_EQ(wide.width, base.width);

  // The narrow accent: its attachment point over the base's.
  const MathBox narrow = typeset("\\hat{x}");
  const std::vector<Placed> n = glyphs(narrow);
  ASSERT_EQ(n.size(), 2u);
  const auto &attachments = font().mathTable->topAccentAttachments;
  // The x at which accent and base are lined up: the table's value scaled to the glyph's font or,
  // for a glyph without an entry, the middle of its bounds.
  auto attach = [&](const Placed &p) {
    auto found = attachments.find(p.glyph);
    return found != attachments.end() ? font().scaled(found->second, p.font) : p.font.bounds(p.glyph).midX();
  };
  EXPECT_EQ(n[1].glyph, *MathFont::glyph(U'\u0302', font().text));
  // The base stands at x 0, so moving the mark by the difference puts the two attachment points on
  // top of each other.
  EXPECT_NEAR(n[1].at.x, attach(n[0]) - attach(n[1]), 1e-9);
  // The mark is drawn for a base of accentBaseHeight and rises only by what the base has beyond
  // it: for a height of 9, an ascent of 12 lifts it by 3 and an ascent of 7 by nothing.
  EXPECT_NEAR(n[1].at.y, std::max(typeset("x").ascent - value(C::accentBaseHeight, MathStyle::text), 0.0), 1e-9);
}

// Every delimiter, accent and extensible arrow the parser knows typesets
// from the math font: finite boxes, no error, no fallback text.
TEST(MathConstructs, EveryDelimiterAccentAndArrow) {
  const char *const delimiters[] = {
      "(", ")", "[", "]", "\\{", "\\}", "|", "\\|", "/", "\\backslash", "<", ">", "\\langle", "\\rangle",
      "\\lbrace", "\\rbrace", "\\lbrack", "\\rbrack", "\\lparen", "\\rparen", "\\lfloor", "\\rfloor", "\\lceil",
      "\\rceil", "\\vert", "\\Vert", "\\lvert", "\\rvert", "\\lVert", "\\rVert", "\\lgroup", "\\rgroup",
      "\\ulcorner", "\\urcorner", "\\llcorner", "\\lrcorner", "\\lmoustache", "\\rmoustache", "\\uparrow",
      "\\downarrow", "\\updownarrow", "\\Uparrow", "\\Downarrow", "\\Updownarrow", "\u2308", "\u2309", "\u230A",
      "\u230B", "\u27E8", "\u27E9", "\u27EE", "\u27EF", "\u23B0", "\u23B1",
  };
  const char *const accents[] = {
      "\\bar", "\\hat", "\\vec", "\\dot", "\\ddot", "\\dddot", "\\ddddot", "\\acute", "\\grave", "\\tilde",
      "\\breve", "\\check", "\\mathring", "\\widehat", "\\widecheck", "\\widetilde", "\\utilde", "\\overgroup",
      "\\undergroup", "\\overleftarrow", "\\underleftarrow", "\\overrightarrow", "\\underrightarrow",
      "\\Overrightarrow", "\\overleftrightarrow", "\\underleftrightarrow", "\\overleftharpoon",
      "\\overrightharpoon", "\\overlinesegment", "\\underlinesegment",
  };
  const char *const arrows[] = {
      "\\xrightarrow", "\\xleftarrow", "\\xleftrightarrow", "\\xRightarrow", "\\xLeftarrow",
      "\\xLeftrightarrow", "\\xmapsto", "\\xhookleftarrow", "\\xhookrightarrow", "\\xtwoheadleftarrow",
      "\\xtwoheadrightarrow", "\\xleftharpoonup", "\\xleftharpoondown", "\\xrightharpoonup",
      "\\xrightharpoondown", "\\xtofrom", "\\xrightleftarrows", "\\xleftequilibrium", "\\xleftrightharpoons",
      "\\xrightequilibrium", "\\xrightleftharpoons", "\\xlongequal",
  };
  // Each source with the glyphs of its content alone: the construct must
  // add glyphs of its own (a missing accent or arrow glyph drops the mark).
  std::vector<std::pair<std::string, size_t>> sources;
  for (const char *d : delimiters) {
    // The nested fractions force a tall delimiter and hold the four letters a to d. Their bars are
    // rules and do not count as glyphs.
    sources.emplace_back(std::string("\\left") + d + "\\frac{\\frac{a}{b}}{\\frac{c}{d}}\\right.", 4);
    sources.emplace_back(std::string("\\Bigg") + d, 0);
  }
  for (const char *a : accents) {
    sources.emplace_back(std::string(a) + "{x}", 1);
    sources.emplace_back(std::string(a) + "{xyzw}", 4);
  }
  // One letter below the arrow and seven above make 8.
  for (const char *a : arrows) sources.emplace_back(std::string(a) + "[a]{bcdefgh}", 8);
  std::vector<std::string> fallbacks;
  for (const auto &[source, content] : sources) {
    const MathBox box = typeset(source);
    EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.descent)) << source;
    EXPECT_GT(box.width, 0) << source;
    EXPECT_GT(box.ascent + box.descent, 0) << source;
    // No more glyphs than the content has means that the delimiter, mark or arrow is missing.
    bool fellBack = glyphs(box).size() <= content;
    for (const MathDrawOp &op : box.flattened()) {
      // A text line means that some part was set outside the math font.
      if (std::holds_alternative<MathDrawOp::Line>(op.op)) fellBack = true;
      // Glyph 0 is the font's missing-glyph shape, so a single one counts as a fallback.
      if (auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
        for (uint16_t glyph : g->glyphs) fellBack |= glyph == 0;
    }
    if (fellBack) fallbacks.push_back(source);
  }
  // Failures are gathered and checked once, so one run names every source that fell back.
  EXPECT_TRUE(fallbacks.empty()) << ::testing::PrintToString(fallbacks);
}

}  // namespace
}  // namespace lumard::test
