/*
 * These tests parse short TeX strings into a MathList, lay the list out with MathTypesetter and
 * check the resulting MathBox: its width, ascent, descent, line breaks, tags and drawing
 * operations. Expected widths are built from the measured widths of single symbols plus spacing in
 * mu, so they don't depend on the font's metrics. Parsing and layout are separate steps, which
 * lets some tests alter or damage the list in between. The text line cache is shared by the whole
 * process, so the test that checks sharing clears it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "MathSupport.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"

namespace lumard::test {
namespace {

constexpr double size = 20;
// An em has 18 mu: at size 20 one mu is about 1.11, and the 4 mu on each side of a plus about
// 4.44.
constexpr double mu = size / 18;

text::Font textFont(bool bold, bool, bool mono, double at) {
  return *text::Font::system(mono ? "DejaVu Sans Mono" : "DejaVu Sans", at, bold ? 700 : 400);
}

// Each call has its own context, so a macro defined in one source can't reach the next. The
// context is freed before the list is used, so a list must not depend on it.
MathList parse(const std::string &source, bool display = false) {
  LumardTexContext *context = lumard_tex_context_new();
  MathList list = MathList::parse(source, display, context);
  lumard_tex_context_free(context);
  return list;
}

MathBox typeset(const MathList &list) { return MathTypesetter(list, mathFontAt(size), textFont, 1).layout(); }
MathBox typeset(const std::string &source, bool display = false) { return typeset(parse(source, display)); }

double width(const std::string &source) { return typeset(source).width; }

// The x of each glyph operation, in order.
std::vector<double> glyphXs(const MathBox &box) {
  // Lines of text add nothing here, and an operation with several glyphs adds one x for each.
  std::vector<double> xs;
  for (const MathDrawOp &op : box.flattened())
    if (auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
      for (const graphics::Point &p : g->positions) xs.push_back(p.x);
  return xs;
}

// The whole box must be one line in error ink. A formula that shows only an unknown command in
// that ink and typesets the rest has more operations and gives false.
bool isErrorLine(const MathBox &box) {
  if (box.ops().size() != 1) return false;
  auto *line = std::get_if<MathDrawOp::Line>(&box.ops()[0].op);
  return line && line->ink.kind == MathInk::Kind::error;
}

TEST(MathTypesetter, BinarySpacingAndBreaks) {
  const double a = width("a"), plus = width("+"), b = width("b"), eq = width("=");
  const MathBox sum = typeset("a+b");
  EXPECT_EQ(glyphXs(sum), (std::vector<double>{0, a + 4 * mu, a + plus + 8 * mu}));
  EXPECT_DOUBLE_EQ(sum.width, a + plus + b + 8 * mu);
  ASSERT_EQ(sum.breaks.size(), 1u);
  // The 2 matches the glyphs ahead of the break, "a" and "+"; the x beside it is where "b" starts,
  // past the space that follows the sign.
  EXPECT_EQ(sum.breaks[0].first, 2u);
  EXPECT_DOUBLE_EQ(sum.breaks[0].second, a + plus + 8 * mu);
  EXPECT_TRUE(typeset("a+b", true).breaks.empty());

  // A binary sign first or last is ordinary.
  EXPECT_DOUBLE_EQ(width("+a"), plus + a);
  EXPECT_DOUBLE_EQ(width("a+"), a + plus);
  // The minus after "=" is ordinary: the only break is after the relation.
  const MathBox rel = typeset("a=-b");
  ASSERT_EQ(rel.breaks.size(), 1u);
  EXPECT_EQ(rel.breaks[0].first, 2u);
  // The relation has 5 mu on each side, 10 in all, and the minus adds none before "b".
  EXPECT_DOUBLE_EQ(rel.breaks[0].second, a + eq + 10 * mu);
  // An empty group changes nothing.
  const MathBox empty = typeset("a{}+b");
  EXPECT_DOUBLE_EQ(empty.width, sum.width);
  EXPECT_EQ(empty.breaks, sum.breaks);
}

TEST(MathTypesetter, SpacesAndColour) {
  EXPECT_DOUBLE_EQ(width("a\\,b"), width("a") + width("b") + 3 * mu);
  const MathBox red = typeset("\\color{red}{x+y}");
  const MathBox plain = typeset("x+y");
  EXPECT_EQ(glyphXs(red), glyphXs(plain));
  // std::get throws on another kind of operation, so this loop also requires that the coloured
  // group leaves only glyphs at the top level.
  for (const MathDrawOp &op : red.ops()) {
    const auto &g = std::get<MathDrawOp::Glyphs>(op.op);
    EXPECT_EQ(g.ink.kind, MathInk::Kind::custom);
    EXPECT_EQ(g.ink.color, graphics::Color::rgb(1, 0, 0));
  }
  // A switch without an argument applies to the rest of its list.
  const MathBox rest = typeset("a \\color{blue} b+c");
  // The four are a, b, + and c: the switch itself draws nothing.
  ASSERT_EQ(rest.ops().size(), 4u);
  EXPECT_EQ(std::get<MathDrawOp::Glyphs>(rest.ops()[0].op).ink.kind, MathInk::Kind::text);
  EXPECT_EQ(std::get<MathDrawOp::Glyphs>(rest.ops()[3].op).ink.kind, MathInk::Kind::custom);
}

TEST(MathTypesetter, Alphabets) {
  struct Case {
    std::u32string in;
    uint8_t variant;
    bool italic;
    std::u32string out;
  };
  // Unicode's block of mathematical letters has gaps where a letter already had a code point,
  // hence U+211D, U+212C and U+210E for R, B and h. Input without a mapped form comes back
  // unchanged, as "ab" and variant 200 do. With variant 0, italic slants small Greek but leaves
  // capital gamma upright.
  const Case cases[] = {
      {U"R", 9, true, U"\u211D"},          {U"B", 10, true, U"\u212C"},         {U"h", 0, true, U"\u210E"},
      {U"h", 1, true, U"\u210E"},          {U"1", 3, true, U"\U0001D7CF"},      {U"1", 10, true, U"1"},
      {U"x", 0, true, U"\U0001D465"},      {U"x", 0, false, U"x"},              {U"x", 2, true, U"x"},
      {U"\u0393", 0, true, U"\u0393"},     {U"\u0393", 1, true, U"\U0001D6E4"}, {U"\u03B1", 0, true, U"\U0001D6FC"},
      {U"\u03C2", 0, true, U"\U0001D70D"}, {U"A", 14, false, U"\U0001D400"},    {U"A", 14, true, U"\U0001D468"},
      {U"ab", 3, true, U"ab"},             {U"A", 200, true, U"A"},
  };
  for (const Case &c : cases) EXPECT_EQ(MathTypesetter::alphabet(c.in, c.variant, c.italic), c.out) << int(c.variant);
  // Through the parser: double-struck, calligraphic and upright capital Greek.
  auto glyphOf = [](const std::string &source) {
    const MathBox box = typeset(source);
    // No glyph id is negative, so a box without a single glyph fails the comparisons below.
    return box.glyph ? int(box.glyph->second) : -1;
  };
  const auto font = mathFontAt(size);
  EXPECT_EQ(glyphOf("\\mathbb{R}"), int(*MathFont::glyph(U'\u211D', font->text)));
  EXPECT_EQ(glyphOf("\\mathcal{B}"), int(*MathFont::glyph(U'\u212C', font->text)));
  EXPECT_EQ(glyphOf("\\Gamma"), int(*MathFont::glyph(U'\u0393', font->text)));
  EXPECT_EQ(glyphOf("\\alpha"), int(*MathFont::glyph(U'\U0001D6FC', font->text)));
}

TEST(MathTypesetter, Tags) {
  const MathBox display = typeset("x \\tag{1}", true);
  ASSERT_EQ(display.tags.size(), 1u);
  const double tagWidth = display.tags[0].box.width;
  MathList list = parse("x \\tag{1}");
  ASSERT_TRUE(list.display);  // the parser makes a tagged formula display
  // Clearing the flag by hand reaches the inline layout, which the parser's own result would not.
  list.display = false;
  const MathBox inlineBox = typeset(list);
  EXPECT_TRUE(inlineBox.tags.empty());
  // The display width leaves the tag out, so the inline box is wider by the gap of 20 and the tag.
  EXPECT_DOUBLE_EQ(inlineBox.width, display.width + size + tagWidth);  // one em to the right
}

TEST(MathTypesetter, PhantomsAndSmash) {
  const MathBox x = typeset("x");
  const MathBox h = typeset("\\hphantom{x}");
  EXPECT_DOUBLE_EQ(h.width, x.width);
  EXPECT_EQ(h.ascent, 0);
  EXPECT_EQ(h.descent, 0);
  EXPECT_TRUE(h.ops().empty());
  const MathBox v = typeset("\\vphantom{x}");
  EXPECT_EQ(v.width, 0);
  EXPECT_DOUBLE_EQ(v.ascent, x.ascent);
  const MathBox y = typeset("y");
  const MathBox smashed = typeset("\\smash[b]{y}");
  EXPECT_DOUBLE_EQ(smashed.ascent, y.ascent);
  EXPECT_EQ(smashed.descent, 0);
  // Without a descender in "y" the zero descent above would prove nothing.
  EXPECT_GT(y.descent, 0);
}

TEST(MathTypesetter, ErrorsShowTheSource) {
  EXPECT_TRUE(isErrorLine(typeset("\\frac{a}{")));
  // Unknown commands show in place, the rest is typeset.
  const MathBox unknown = typeset("\\foo + 1");
  ASSERT_GE(unknown.ops().size(), 2u);
  EXPECT_EQ(std::get<MathDrawOp::Line>(unknown.ops()[0].op).ink.kind, MathInk::Kind::error);

  // A fraction left with one child, and a link out of range: the source.
  MathList fraction = parse("\\frac{a}{b}");
  ASSERT_FALSE(fraction.error);
  // Cutting the link after the first child leaves the numerator without a denominator.
  for (LumardTexNode &n : fraction.nodes)
    if (n.kind == LUMARD_TEX_FRACTION) fraction.nodes[n.first_child].next_sibling = MathList::none;
  EXPECT_TRUE(isErrorLine(typeset(fraction)));
  MathList outOfRange = parse("a+b");
  // 999 is far past the few nodes of "a+b", so the index must be checked before it is followed.
  outOfRange.nodes[outOfRange.root].first_child = 999;
  EXPECT_TRUE(isErrorLine(typeset(outOfRange)));
  MathList emptyList;
  EXPECT_TRUE(isErrorLine(typeset(emptyList)));
}

// A formula too long to read shows the start of its source on one line: a
// megabyte of it would be a line of millions of glyphs.
TEST(MathTypesetter, ALongSourceShowsItsStartAndAnEllipsis) {
  const MathBox shortError = typeset("\\frac{a}{");
  std::string source;
  // Nine characters 60,000 times make 540,000.
  for (int i = 0; i < 60000; ++i) source += "x_{a}^{b}";
  const MathBox longError = typeset(source);
  ASSERT_TRUE(isErrorLine(shortError));
  ASSERT_TRUE(isErrorLine(longError));
  const auto &line = std::get<MathDrawOp::Line>(longError.ops()[0].op).line;
  EXPECT_LT(line->range().length, 2100);
  // The short error's source also has nine characters, so a ninth of its width is the average for
  // one.
  EXPECT_LT(longError.width, 2100 * shortError.width / 9);
}

// Text shaped once is shared by every formula that shows it, until the
// math caches are emptied; the boxes stay the same either way.
TEST(MathTypesetter, LinesOfTextAreShared) {
  // Comparing these compares which line object is held, not its text.
  auto lineOf = [](const MathBox &box) { return std::get<MathDrawOp::Line>(box.ops()[0].op).line; };
  MathCaches::clear();
  const MathBox first = typeset("\\foo");
  const MathBox again = typeset("\\foo");
  EXPECT_EQ(lineOf(first), lineOf(again));
  MathCaches::clear();
  const MathBox fresh = typeset("\\foo");
  EXPECT_NE(lineOf(fresh), lineOf(first));
  EXPECT_EQ(fresh.width, first.width);
  EXPECT_EQ(fresh.ascent, first.ascent);
  EXPECT_EQ(fresh.descent, first.descent);
}

// The deepest formulas the parser accepts typeset on a worker thread.
TEST(MathTypesetter, DeepestFormulas) {
  std::vector<std::string> sources;
  // For example, "x^{" and "}" at depth 2 give "x^{x^{x}}".
  auto nest = [](const std::string &open, const std::string &close, int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "x";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  sources.push_back(nest("{", "}", 399));
  sources.push_back(nest("x^{", "}", 399));
  sources.push_back(nest("\\sqrt{", "}", 199));
  sources.push_back(nest("\\frac{1}{", "}", 199));
  sources.push_back(nest("\\left(", "\\right)", 199));
  sources.push_back(nest("\\text{$", "$}", 133));
  // At size 20 this is 32,760 each way: large extents rather than depth.
  sources.push_back("\\rule{1638em}{1638em}");
  std::string huge;
  for (int i = 0; i < 199; ++i) huge += "\\Huge{";
  sources.push_back(huge + "x" + std::string(199, '}'));
  // Threads other than the main one often have a smaller stack, so deep recursion runs out sooner
  // here. The join below keeps the captured sources alive for as long as the worker reads them.
  std::thread worker([&] {
    for (const std::string &source : sources) {
      const MathList list = parse(source);
      // A depth the parser refuses fails here, since laying out its error line would not test deep
      // nesting.
      EXPECT_FALSE(list.error) << source.substr(0, 20);
      const MathBox box = typeset(list);
      EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.descent))
          << source.substr(0, 20);
    }
  });
  worker.join();
}

}  // namespace
}  // namespace lumard::test
