/*
 * Lays out TeX array-like environments and compares the resulting glyph positions, strokes and box
 * sizes with values worked out from glyph advances and multiples of the font size. Source text
 * goes through the parser and the typesetter into a box, which the helpers flatten to glyphs or
 * strokes in drawing order; the tests index those lists directly, so a change in drawing order
 * breaks them as surely as a change in spacing. The column test instead calls the specification
 * reader directly. The last test skips the parser, builds its node list by hand and lays it out in
 * a forked child under an address-space limit, so it needs a Linux-style /proc.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "MathSupport.h"
#include "engine/math/MathTypesetter.h"

namespace lumard::test {
namespace {

using Env = MathTypesetter::Env;
using A = MathTypesetter::ColumnAlign;
// Expected distances are multiples of this em, so 0.5 * size is 10 and a row pitch of 1.2 * size
// is 24.
constexpr double size = 20;
// The thickness expected of a rule: 0.04 * 20 = 0.8.
constexpr double lw = 0.04 * size;

// The second flag is ignored: both of its values give the same face. Weight is 700 for bold and
// 400 otherwise.
text::Font textFont(bool bold, bool, bool mono, double at) {
  return *text::Font::system(mono ? "DejaVu Sans Mono" : "DejaVu Sans", at, bold ? 700 : 400);
}

// The context is freed before layout, so the parsed list has to stand without it. A parse error is
// reported as a non-fatal failure naming the first 60 characters of the source, and layout still
// runs on whatever was parsed.
MathBox typeset(const std::string &source, bool display = false) {
  LumardTexContext *context = lumard_tex_context_new();
  const MathList list = MathList::parse(source, display, context);
  lumard_tex_context_free(context);
  EXPECT_FALSE(list.error) << source.substr(0, 60) << ": " << (list.error ? list.error->message : "");
  return MathTypesetter(list, mathFontAt(size), textFont, 1).layout();
}

const MathFont &font() { return *mathFontAt(size); }
// Height of the math axis above the baseline, which is y = 0 in a box. Grids and their delimiters
// are expected to be centred on it.
double axis() { return font().value(MathTable::axisHeight, {MathStyle::text, false}); }

struct Placed {
  uint16_t glyph;
  graphics::Point at;
  text::Font font;
};
// One drawing operation may carry several glyphs, so this unrolls them into one entry a glyph,
// keeping the drawing order. A left delimiter comes before the cells, the cells follow row by row,
// and a right delimiter comes last.
std::vector<Placed> glyphs(const MathBox &box) {
  std::vector<Placed> out;
  for (const MathDrawOp &op : box.flattened())
    if (auto *g = std::get_if<MathDrawOp::Glyphs>(&op.op))
      for (size_t i = 0; i < g->glyphs.size(); ++i) out.push_back({g->glyphs[i], g->positions[i], g->font});
  return out;
}
std::vector<MathDrawOp::Stroke> strokes(const MathBox &box) {
  std::vector<MathDrawOp::Stroke> out;
  for (const MathDrawOp &op : box.flattened())
    if (auto *s = std::get_if<MathDrawOp::Stroke>(&op.op)) out.push_back(*s);
  return out;
}
// Tests the path's own bounds, which leave out the stroke's thickness; a vertical rule 0.8 thick
// therefore still has width 0.
bool vertical(const MathDrawOp::Stroke &s) { return s.path.bounds().size.width == 0; }
double advance(const Placed &p) { return font().metrics(p.glyph, p.font).advance; }

TEST(MathArray, ColumnSpecifications) {
  // `count` is the number of columns the grid has. A specification that names fewer is padded:
  // "lr" with 3 columns gives left, right, center. One that names more keeps its extra alignments,
  // as "ccc" with 2 does.
  struct Case {
    Env env;
    std::string spec;
    size_t count;
    std::vector<A> alignments;
    // One entry for each column boundary, count + 1 in total: entry i is the rule before column i
    // and the last one closes the grid. 0 is no rule, 1 a solid one from "|", 2 a dashed one from
    // ":", so "l:r" gives {0, 2, 0}.
    std::vector<int> rules;
  };
  const Case cases[] = {
      {Env::array, "|l|c|", 2, {A::left, A::center}, {1, 1, 1}},
      {Env::array, "l:r", 2, {A::left, A::right}, {0, 2, 0}},
      {Env::array, "||c", 1, {A::center}, {1, 0}},  // a second bar adds no rule
      {Env::array, "ccc", 2, {A::center, A::center, A::center}, {0, 0, 0}},
      {Env::array, "lr", 3, {A::left, A::right, A::center}, {0, 0, 0, 0}},
      {Env::darray, "p{2cm}c", 2, {A::left, A::center}, {0, 0, 0}},
      // Unknown characters are ignored and their braced arguments skipped.
      {Env::subarray, "@{}l*{3}{c}>{\\bf r}r|", 2, {A::left, A::right}, {0, 0, 1}},
      {Env::array, "m{1em}b{2em}", 2, {A::left, A::left}, {0, 0, 0}},
      {Env::matrix, "r", 2, {A::right, A::right}, {0, 0, 0}},
      {Env::pmatrix, "", 2, {A::center, A::center}, {0, 0, 0}},
      {Env::bmatrix, "lr", 1, {A::center}, {0, 0}},
      {Env::cases, "ll", 2, {A::left, A::left}, {0, 0, 0}},
      {Env::align, "", 4, {A::right, A::left, A::right, A::left}, {0, 0, 0, 0, 0}},
      {Env::gather, "|c|", 1, {A::center}, {0, 0}},
  };
  for (const Case &c : cases) {
    const MathTypesetter::ColumnSpec spec = MathTypesetter::columnSpec(c.env, c.spec, c.count);
    EXPECT_EQ(spec.alignments, c.alignments) << c.spec;
    EXPECT_EQ(spec.rules, c.rules) << c.spec;
  }
}

TEST(MathArray, MatrixCentredWithDelimiters) {
  const MathBox box = typeset("\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}");
  const std::vector<Placed> g = glyphs(box);
  ASSERT_EQ(g.size(), 6u);  // ( a b c d )
  // With y upwards and the baseline at 0, the box's middle is half of ascent minus descent.
  EXPECT_NEAR((box.ascent - box.descent) / 2, axis(), 1e-9);
  const double paren = advance(g[0]);
  // A column is as wide as its widest cell, and the narrower cell is centred in it. Glyphs 1 and 3
  // are a and c, the first column; 2 and 4 are b and d.
  const double col0 = std::max(advance(g[1]), advance(g[3]));
  const double col1 = std::max(advance(g[2]), advance(g[4]));
  // A delimiter is set off from the grid by 0.1 em, here 2, on both sides.
  const double x0 = paren + 0.1 * size;
  EXPECT_NEAR(g[1].at.x, x0 + (col0 - advance(g[1])) / 2, 1e-9);
  EXPECT_NEAR(g[3].at.x, x0 + (col0 - advance(g[3])) / 2, 1e-9);
  const double x1 = x0 + col0 + size;  // a 1 em gap
  EXPECT_NEAR(g[2].at.x, x1 + (col1 - advance(g[2])) / 2, 1e-9);
  EXPECT_NEAR(g[5].at.x, x1 + col1 + 0.1 * size, 1e-9);
  EXPECT_NEAR(box.width, x1 + col1 + 0.1 * size + advance(g[5]), 1e-9);
  EXPECT_EQ(g[1].at.y, g[2].at.y);
  EXPECT_NEAR(g[1].at.y - g[3].at.y, 1.2 * size, 1e-9);  // struts alone for single letters
  // Each delimiter family draws its pair.
  for (const char *env : {"bmatrix", "Bmatrix", "vmatrix", "Vmatrix"}) {
    // Three operations: the left delimiter, the letter and the right delimiter.
    const std::string e(env);
    EXPECT_EQ(typeset("\\begin{" + e + "}a\\end{" + e + "}").flattened().size(), 3u) << env;
  }
  EXPECT_EQ(typeset("\\begin{matrix}a\\end{matrix}").flattened().size(), 1u);
}

TEST(MathArray, RulesAndPadding) {
  const MathBox box = typeset("\\begin{array}{|l|c|}a&b\\end{array}");
  const std::vector<Placed> g = glyphs(box);
  const std::vector<MathDrawOp::Stroke> s = strokes(box);
  ASSERT_EQ(s.size(), 3u);
  // Half an em of padding plus 2 lw for the outer rule: 10 + 1.6 = 11.6.
  EXPECT_NEAR(g[0].at.x, 0.5 * size + 2 * lw, 1e-9);
  // Outer rules at the box's edges, the inner one centred in its gap.
  EXPECT_NEAR(s[0].path.bounds().minX(), lw / 2, 1e-9);
  // A stroke is centred on its path, so a rule flush with the box's edge has its path lw / 2 = 0.4
  // inside it.
  EXPECT_NEAR(s[2].path.bounds().minX(), box.width - lw / 2, 1e-9);
  const double col0End = g[0].at.x + advance(g[0]);
  // With one row, each letter fills its column, so the glyph edges are the column edges and the
  // distances on both sides of the rule can be compared.
  EXPECT_NEAR(s[1].path.bounds().minX() - col0End, g[1].at.x - s[1].path.bounds().minX(), 1e-9);
  for (const auto &stroke : s) {
    EXPECT_TRUE(vertical(stroke));
    EXPECT_NEAR(stroke.width, lw, 1e-9);
    EXPECT_FALSE(stroke.dashed);
  }
  const std::vector<MathDrawOp::Stroke> dashed = strokes(typeset("\\begin{array}{l:r}a&b\\end{array}"));
  ASSERT_EQ(dashed.size(), 1u);
  EXPECT_TRUE(dashed[0].dashed);

  // Two horizontal rules before a row are 3 lw apart.
  const std::vector<MathDrawOp::Stroke> h = strokes(typeset("\\begin{array}{c}\\hline\\hline a\\end{array}"));
  ASSERT_EQ(h.size(), 2u);
  // The first rule drawn is the upper one, and y grows upwards, so the difference is positive: 3 *
  // 0.8 = 2.4.
  EXPECT_NEAR(h[0].path.bounds().minY() - h[1].path.bounds().minY(), 3 * lw, 1e-9);
  EXPECT_TRUE(strokes(typeset("\\begin{array}{c}\\hdashline a\\end{array}"))[0].dashed);
}

// A closing "\\ \hline" draws its rule at the grid's bottom: the box and
// the vertical rules end there, with no strut below.
TEST(MathArray, ClosingRuleEndsTheGrid) {
  const MathBox open = typeset("\\begin{array}{|c|}\\hline a\\end{array}");
  const MathBox closed = typeset("\\begin{array}{|c|}\\hline a\\\\\\hline\\end{array}");
  EXPECT_NEAR(closed.ascent + closed.descent, open.ascent + open.descent, 1e-9);
  std::vector<MathDrawOp::Stroke> s = strokes(closed);
  ASSERT_EQ(s.size(), 4u);  // two horizontal, two vertical
  // Horizontal rules are drawn before vertical ones, from the top down: s[0] is the opening rule,
  // s[1] the closing one, s[2] and s[3] the sides.
  const double bottomRule = s[1].path.bounds().minY();
  EXPECT_NEAR(bottomRule, -closed.descent, 1e-9);
  EXPECT_NEAR(s[2].path.bounds().minY(), bottomRule, 1e-9);
  EXPECT_NEAR(s[3].path.bounds().minY(), bottomRule, 1e-9);
}

TEST(MathArray, ColumnsFromRows) {
  const double a = typeset("a").width, b = typeset("b").width, xyz = typeset("xyz").width;
  // Three columns named, two cells a row: two columns.
  EXPECT_NEAR(typeset("\\begin{array}{ccc}a&b\\end{array}").width, size + a + size + b, 1e-9);
  // A p column is left-aligned at its natural width.
  const MathBox p = typeset("\\begin{array}{p{2cm}c}a&b\\\\xyz&b\\end{array}");
  // The glyphs are a, b, x, y, z, b, so indices 0 and 2 start the two cells of the first column.
  // Its width comes from "xyz"; the 2cm of the specification plays no part.
  const std::vector<Placed> g = glyphs(p);
  EXPECT_NEAR(g[0].at.x, 0.5 * size, 1e-9);
  EXPECT_NEAR(g[2].at.x, 0.5 * size, 1e-9);
  EXPECT_NEAR(g[1].at.x, 0.5 * size + xyz + size, 1e-9);
  EXPECT_NEAR(p.width, size + xyz + size + b, 1e-9);
}

TEST(MathArray, AlignSpacing) {
  // A math unit is 1/18 em, so the 5 mu on either side of a relation is about 5.56.
  const double mu = size / 18;
  const MathBox box = typeset("\\begin{align}a&=b&c&=d\\end{align}", true);
  const std::vector<Placed> g = glyphs(box);
  ASSERT_EQ(g.size(), 6u);
  const double wa = advance(g[0]), weq = advance(g[1]), wb = advance(g[2]), wc = advance(g[3]);
  EXPECT_NEAR(g[0].at.x, 0, 1e-9);
  EXPECT_NEAR(g[1].at.x, wa + 5 * mu, 1e-9);  // the relation after an empty ordinary
  // A right-aligned column and the left-aligned one after it touch, with nothing but the
  // relation's own spacing between them. The 2 em gap, 40, comes between one such pair and the
  // next.
  const double secondEnd = wa + 5 * mu + weq + 5 * mu + wb;
  EXPECT_NEAR(g[3].at.x, secondEnd + 2 * size, 1e-9);
  EXPECT_NEAR(g[4].at.x, secondEnd + 2 * size + wc + 5 * mu, 1e-9);
  // Extra depth below each row: a quarter em.
  const MathBox two = typeset("\\begin{aligned}a\\\\a\\end{aligned}");
  const std::vector<Placed> rows = glyphs(two);
  EXPECT_NEAR(rows[0].at.y - rows[1].at.y, 1.2 * size + 0.25 * size, 1e-9);
  // gather and alignat have no gaps.
  const MathBox gather = typeset("\\begin{gathered}a&b\\end{gathered}");
  EXPECT_NEAR(gather.width, typeset("a").width + typeset("b").width, 1e-9);
}

// A long equation steps from the left margin to the right: the first line
// starts at the left, the last ends at the right, the lines between are
// centred, and the widest line leaves a quad beside it.
TEST(MathArray, MultlineSteps) {
  for (const char *source : {"\\begin{multline}a+b+c\\\\d\\\\+e\\end{multline}",
                             "\\begin{multline*}a+b+c\\\\d\\\\+e\\end{multline*}"}) {
    const MathBox box = typeset(source, true);
    const std::vector<Placed> g = glyphs(box);
    // "a+b+c" gives glyphs 0 to 4, "d" is glyph 5, and "+e" gives 6 and 7.
    ASSERT_EQ(g.size(), 8u) << source;
    const double first = typeset("a+b+c", true).width;
    const double middle = typeset("d", true).width;
    EXPECT_NEAR(box.width, first + 2 * size, 1e-6) << source;
    EXPECT_NEAR(g[0].at.x, 0, 1e-6) << source;
    EXPECT_NEAR(g[5].at.x, (box.width - middle) / 2, 1e-6) << source;
    EXPECT_NEAR(box.width - (g[7].at.x + advance(g[7])), 0, 0.05 * size) << source;
  }
  // flalign is read as align.
  EXPECT_NEAR(typeset("\\begin{flalign}a&=b\\end{flalign}", true).width,
              typeset("\\begin{align}a&=b\\end{align}", true).width, 1e-9);
}

TEST(MathArray, RowSpacing) {
  const std::vector<Placed> plain = glyphs(typeset("\\begin{array}{c}a\\\\b\\end{array}"));
  const std::vector<Placed> spaced = glyphs(typeset("\\begin{array}{c}a\\\\[1em]b\\end{array}"));
  // Subtracting the plain pitch cancels the struts and leaves what [1em] adds, 20. The same amount
  // has to show up in the total height checked below.
  EXPECT_NEAR((spaced[0].at.y - spaced[1].at.y) - (plain[0].at.y - plain[1].at.y), size, 1e-9);
  const MathBox tall = typeset("\\begin{array}{c}a\\\\[1em]b\\end{array}");
  const MathBox low = typeset("\\begin{array}{c}a\\\\b\\end{array}");
  EXPECT_NEAR(tall.ascent + tall.descent - (low.ascent + low.descent), size, 1e-9);
}

TEST(MathArray, CasesBraceOnTheLeft) {
  const MathBox box = typeset("\\begin{cases}a&b\\\\c&d\\\\e&f\\end{cases}");
  const std::vector<MathDrawOp> ops = box.flattened();
  const auto &brace = std::get<MathDrawOp::Glyphs>(ops[0].op);
  // A tall brace may be assembled from several glyphs, so its extent is gathered over the whole
  // operation, starting from values that the first glyph replaces.
  double top = -1e9, bottom = 1e9;
  for (size_t i = 0; i < brace.glyphs.size(); ++i) {
    const MathFont::GlyphMetrics m = font().metrics(brace.glyphs[i], brace.font);
    top = std::max(top, brace.positions[i].y + m.ascent);
    bottom = std::min(bottom, brace.positions[i].y - m.descent);
  }
  // Three rows of 24 make 72; the brace must cover that and may exceed it by a tenth, up to 79.2.
  const double grid = 3 * 1.2 * size;
  EXPECT_GE(top - bottom, grid - 1e-6);
  EXPECT_LE(top - bottom, grid * 1.1);
  EXPECT_NEAR((top + bottom) / 2, axis(), 1e-6);
  // Nothing after the cells: no right delimiter.
  const std::vector<Placed> g = glyphs(box);
  EXPECT_EQ(g.size(), brace.glyphs.size() + 6);
  EXPECT_GE(g[brace.glyphs.size()].at.x, 0.1 * size);
  const std::vector<Placed> r = glyphs(typeset("\\begin{rcases}a\\end{rcases}"));
  // A cell with no delimiter before it starts at 0, without the 0.1 em gap; the brace follows it.
  EXPECT_EQ(r[0].at.x, 0);
  EXPECT_GT(r[1].at.x, 0);
}

TEST(MathArray, Tags) {
  const MathBox box = typeset("\\tag{1}x=1", true);
  ASSERT_EQ(box.tags.size(), 1u);
  const std::vector<Placed> g = glyphs(box);
  // A tag is kept apart from the drawing, as a position whose y is the baseline of the row it
  // belongs to.
  EXPECT_NEAR(box.tags[0].y, g[0].at.y, 1e-9);
  const MathBox x = typeset("x=1", true);
  // A row is at least as tall as its strut: 16.8 above the baseline and 7.2 below, together the
  // usual 24.
  const double ascent = std::max(x.ascent, 0.84 * size), descent = std::max(x.descent, 0.36 * size);
  // The row is centred on the axis, which puts its top at half its height above the axis; the
  // baseline lies one ascent below that. With the strut alone this is 12 + axis - 16.8, or axis -
  // 4.8.
  EXPECT_NEAR(g[0].at.y, (ascent + descent) / 2 + axis() - ascent, 1e-9);
  // Each row's tag sits at its own baseline.
  const MathBox rows = typeset("\\begin{align}a\\tag{1}\\\\b\\tag{2}\\end{align}", true);
  ASSERT_EQ(rows.tags.size(), 2u);
  const std::vector<Placed> r = glyphs(rows);
  EXPECT_NEAR(rows.tags[0].y, r[0].at.y, 1e-9);
  EXPECT_NEAR(rows.tags[1].y, r[1].at.y, 1e-9);
}

TEST(MathArray, SmallMatrix) {
  const MathBox box = typeset("\\begin{smallmatrix}a&a\\\\a&a\\end{smallmatrix}");
  const std::vector<Placed> g = glyphs(box);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].font.size(), font().script.size());
  // The row pitch shrinks by 5/7, from 24 to about 17.14, while the column gap below is 0.5556 of
  // the full size, about 11.11, not of the script size.
  EXPECT_NEAR(g[0].at.y - g[2].at.y, 1.2 * size * 5 / 7, 1e-9);
  EXPECT_NEAR(g[1].at.x - g[0].at.x, advance(g[0]) + 0.5556 * size, 1e-9);
}

// A matrix of single-letter cells as the parser would hand it over, built
// directly: the parser's token budget stops short of 100,000 cells.
MathList matrixList(uint32_t columns, uint32_t rows) {
  MathList list;
  list.strings = {'a'};
  // Appends a node as the last child of `parent`. `last` is the tail of that parent's child chain,
  // held by the caller: `none` makes the new node the first child, otherwise it is linked behind
  // the tail. Nodes refer to each other by index, which stays valid when the vector grows.
  auto add = [&](uint8_t kind, uint32_t parent, uint32_t &last) {
    LumardTexNode n{};
    n.kind = kind;
    n.first_child = n.next_sibling = MathList::none;
    const uint32_t index = uint32_t(list.nodes.size());
    list.nodes.push_back(n);
    if (last == MathList::none)
      list.nodes[parent].first_child = index;
    else
      list.nodes[last].next_sibling = index;
    last = index;
    return index;
  };
  // The root list must be node 0, since the array is added with parent 0.
  list.nodes.push_back(LumardTexNode{LUMARD_TEX_LIST, 0, 0, 0, MathList::none, MathList::none, 0, 0, 0, 0, 0});
  uint32_t top = MathList::none, lastRow = MathList::none;
  const uint32_t array = add(LUMARD_TEX_ARRAY, 0, top);
  list.nodes[array].a = LUMARD_TEX_ENV_MATRIX;
  list.nodes[array].b = columns;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t row = add(LUMARD_TEX_ROW, array, lastRow);
    uint32_t lastCell = MathList::none;
    // The first row is full and the others hold one cell, so the grid has columns + rows - 1 cells
    // although its extent is columns * rows.
    for (uint32_t c = 0; c < (r == 0 ? columns : 1); ++c) {
      const uint32_t cell = add(LUMARD_TEX_CELL, row, lastCell);
      // A fresh tail for each cell: the symbol is its sole child, so the updated value is not
      // needed again.
      uint32_t none = MathList::none;
      const uint32_t symbol = add(LUMARD_TEX_SYMBOL, cell, none);
      list.nodes[symbol].code = 'a';
      list.nodes[symbol].b = 1;
    }
  }
  // Worked out last, because it reads the finished nodes and strings.
  list.form = MathList::formOf(list.nodes, list.strings);
  return list;
}

// Memory stays proportional to the cells: a row of 100,000 cells over a
// column of 100,000 rows, which a dense grid would hold in 10^10 slots.
TEST(MathArray, SparseGrid) {
  const auto run = [&] {
    const MathBox box = MathTypesetter(matrixList(100000, 100000), mathFontAt(size), textFont, 1).layout();
    EXPECT_TRUE(std::isfinite(box.width) && std::isfinite(box.ascent));
    // 100,000 cells in the first row and one in each of the other 99,999.
    EXPECT_EQ(glyphs(box).size(), 199999u);
  };
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
  // and could print it a second time.
  fflush(nullptr);
  // An address-space limit cannot be confined to one test within a process, so the layout runs in
  // a child and the parent keeps its own limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The address space now, plus a margin far below what a dense grid
    // of one byte a slot would take.
    long pages = 0;
    // The first field of statm is the total program size in pages. The margin of 768 MiB is about
    // 0.8 * 10^9 bytes, against 10^10 for the dense grid.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(768) << 20);
    rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    run();
    // Failed expectations in the child stay in its own memory, so the exit status carries them to
    // the parent. _exit leaves without running exit handlers or the remaining tests.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A fatal check, because the exit status read next has a meaning only when the child ended by
  // exiting.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lumard::test
