/*
 * Feeds short TeX sources through a Lumard context and checks the tree of LumardTexNode records
 * that comes out, or the error text and byte offset where parsing has to fail. A Parsed object
 * runs the parse; at() turns a path of child positions into a node index, operator[] gives that
 * node, and render() gives the shape of the tree as text. The numeric fields a, b, code, font and
 * flags mean different things for different constructs, so they are checked beside the source that
 * sets them. Parses within one test share its context, and with it the macros defined so far.
 */
#include <lumard/tex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tree.h"

namespace lumard::tex {
namespace {

using testing::bitsFloat;
using testing::Parsed;

// GoogleTest builds a new fixture for each test, so macros defined in one test cannot reach
// another. The fixture owns ctx; Parsed objects are locals of the test body and are gone before
// TearDown frees it.
class TexCommands : public ::testing::Test {
 protected:
  void SetUp() override { ctx = lumard_tex_context_new(); }
  void TearDown() override { lumard_tex_context_free(ctx); }
  LumardTexContext *ctx = nullptr;
};

// The offset is a byte position in src: for "a & b" it is 2, the place of the ampersand.
struct Failure {
  const char *src, *message;
  uint32_t offset;
};

// Uses EXPECT and not ASSERT, so one wrong case does not hide those after it; src is streamed to
// tell which case failed.
void expectFailures(LumardTexContext *ctx, std::initializer_list<Failure> cases) {
  for (const Failure &c : cases) {
    Parsed p(ctx, c.src);
    EXPECT_TRUE(p.failed) << c.src;
    EXPECT_EQ(p.error, c.message) << c.src;
    EXPECT_EQ(p.offset, c.offset) << c.src;
  }
}

TEST_F(TexCommands, Fractions) {
  {
    // The delimiters are stored as code points, 0x28 and 0x29 being the two parentheses. The font
    // field holds the forced style plus one, so \binom, which forces none, has 0 and \dbinom has
    // 1.
    Parsed p(ctx, "\\binom{n}{k}\\dbinom{n}{k}");
    const LumardTexNode &f = p[p.at({0})];
    EXPECT_EQ(f.flags, 1u);
    EXPECT_EQ(f.code, 0x28u);
    EXPECT_EQ(f.b, 0x29u);
    EXPECT_EQ(f.font, 0u);
    EXPECT_EQ(p[p.at({1})].font, 1u);
  }
  {
    // The delimiters may stand without braces. Style 2 is stored as 3, since 0 is kept for no
    // forced style. The 0pt thickness gives flags 3, which is the 1 of \binom plus a further 2.
    Parsed p(ctx, "\\genfrac(]{0pt}{2}{a}{b}");
    const LumardTexNode &f = p[p.at({0})];
    EXPECT_EQ(f.code, 0x28u);
    EXPECT_EQ(f.b, 0x5Du);
    EXPECT_EQ(f.flags, 3u);
    EXPECT_EQ(f.a, 0u);
    EXPECT_EQ(f.font, 3u);
    EXPECT_EQ(p.render(), "[frac[[a] [b]]]");
  }
  {
    // Empty arguments leave the defaults, so flags stay 0. \tfrac12 takes single tokens as its
    // arguments, 1 over 2.
    Parsed p(ctx, "\\genfrac{}{}{}{}{a}{b}\\cfrac{1}{x}\\tfrac12");
    EXPECT_EQ(p[p.at({0})].flags, 0u);
    EXPECT_EQ(p[p.at({1})].flags, 4u);
    EXPECT_EQ(p[p.at({1})].font, 1u);
    EXPECT_EQ(p[p.at({2})].font, 2u);
  }
  // The offset is that of \genfrac itself, not of the bad argument.
  expectFailures(ctx, {{"\\genfrac{}{}{x}{}{a}{b}", "`\\genfrac` has an invalid thickness", 0}});
}

TEST_F(TexCommands, AccentsArrowsAndAnnotations) {
  {
    Parsed p(ctx, "\\widehat{ab}\\underleftarrow{x}\\vec x\\'e");
    EXPECT_EQ(p[p.at({0})].flags, 2u);
    EXPECT_EQ(p[p.at({0})].code, 0x302u);
    EXPECT_EQ(p[p.at({1})].flags, 3u);
    EXPECT_EQ(p[p.at({1})].code, 0x2190u);
    EXPECT_EQ(p[p.at({2})].code, 0x20D7u);
    EXPECT_EQ(p[p.at({3})].code, 0x301u);
  }
  {
    Parsed p(ctx, "\\xrightarrow{f}\\xlongequal[a]{b}\\xfoo");
    EXPECT_EQ(p[p.at({0})].code, 0x2192u);
    EXPECT_EQ(p[p.at({0})].cls, LUMARD_TEX_REL);
    EXPECT_EQ(p[p.at({1})].code, 0x3Du);
  }
  {
    Parsed p(ctx, "\\overset{!}{=}\\underset{n}{\\sum}\\stackrel{a}{b}");
    EXPECT_EQ(p[p.at({0})].cls, LUMARD_TEX_REL);
    EXPECT_EQ(p[p.at({0})].code, 0u);
    EXPECT_EQ(p[p.at({1})].flags, 1u);
    EXPECT_EQ(p[p.at({1})].cls, LUMARD_TEX_OP);
    EXPECT_EQ(p[p.at({2})].cls, LUMARD_TEX_REL);
  }
  {
    // \@binrel gives its second argument the class of the first, so the same x is a relation after
    // = and ordinary, class 0, after a.
    Parsed p(ctx, "\\mathbin{x}\\@binrel{=}{x}\\@binrel{a}{x}");
    EXPECT_EQ(p[p.at({0})].cls, LUMARD_TEX_BIN);
    EXPECT_EQ(p[p.at({1})].cls, LUMARD_TEX_REL);
    EXPECT_EQ(p[p.at({2})].cls, 0u);
  }
  {
    Parsed p(ctx, "\\overline{x}\\underline{y}\\underbrace{z}_{n}");
    EXPECT_EQ(p[p.at({0})].code, 0x203Eu);
    EXPECT_EQ(p[p.at({1})].flags, 1u);
    EXPECT_EQ(p[p.at({2})].code, 0x23DFu);
    EXPECT_EQ(p.render(), "[overunder[[x]] overunder[[y]] overunder[[z] [n]]]");
  }
}

// Each named colour macro takes one argument, whatever its colour's digits
// ("##" in a body is a literal "#", not a parameter).
TEST_F(TexCommands, ColourMacrosTakeOneArgument) {
  // The name lacks its backslash. The colour is what \textcolor would be given, mostly hex digits
  // but also a plain colour name for gray.
  struct Case {
    const char *name, *colour;
  } cases[] = {
      {"red", "#df0030"}, {"blue", "#6495ed"}, {"gray", "gray"}, {"pink", "#ff00af"},
      {"redA", "#fca9a9"}, {"redB", "#ff8482"}, {"redC", "#f9685d"}, {"redD", "#e84d39"},
      {"redE", "#bc2612"}, {"blueA", "#ccfaff"}, {"blueB", "#80f6ff"}, {"blueC", "#63d9ea"},
      {"blueD", "#11accd"}, {"blueE", "#0c7f99"}, {"goldA", "#ffd0a9"}, {"goldB", "#ffbb71"},
      {"goldC", "#ff9c39"}, {"goldD", "#e07d10"}, {"goldE", "#a75a05"}, {"grayA", "#f6f7f7"},
      {"grayB", "#f0f1f2"}, {"grayC", "#e3e5e6"}, {"grayD", "#d6d8da"}, {"grayE", "#babec2"},
      {"grayF", "#888d93"}, {"grayG", "#626569"}, {"grayH", "#3b3e40"}, {"grayI", "#21242c"},
      {"green", "#28ae7b"}, {"mintA", "#f5f9e8"}, {"mintB", "#edf2df"}, {"mintC", "#e0e5cc"},
      {"tealA", "#94fff5"}, {"tealB", "#26edd5"}, {"tealC", "#01d1c1"}, {"tealD", "#01a995"},
      {"tealE", "#208170"}, {"greenA", "#b6ffb0"}, {"greenB", "#8af281"}, {"greenC", "#74cf70"},
      {"greenD", "#1fab54"}, {"greenE", "#0d923f"}, {"kaBlue", "#314453"}, {"orange", "#ffa500"},
      {"purple", "#9d38bd"}, {"kaGreen", "#71B307"}, {"maroonA", "#ffbde0"},
      {"maroonB", "#ff92c6"}, {"maroonC", "#ed5fa6"}, {"maroonD", "#ca337c"},
      {"maroonE", "#9e034e"}, {"purpleA", "#ddd7ff"}, {"purpleB", "#c6b9fc"},
      {"purpleC", "#aa87ff"}, {"purpleD", "#7854ab"}, {"purpleE", "#543b78"},
  };
  for (const Case &c : cases) {
    // The trailing +y shows where the macro stops reading: a macro that took more than one
    // argument would swallow the plus sign.
    std::string src = std::string("\\") + c.name + "{x}+y";
    Parsed p(ctx, src);
    // The same formula written with \textcolor serves as the expected result, so the tree's shape
    // need not be spelled out for each colour.
    Parsed want(ctx, std::string("\\textcolor{") + c.colour + "}{x}+y");
    EXPECT_FALSE(p.failed) << src << ": " << p.error;
    EXPECT_EQ(p.render(), want.render()) << src;
    EXPECT_EQ(p[p.at({0})].a, want[want.at({0})].a) << src;
    // The last six characters are the end of the colour node, then + and y as its siblings, then
    // the end of the list.
    EXPECT_EQ(p.render().substr(p.render().size() - 6), "] + y]") << src;
  }
}

TEST_F(TexCommands, TextVerbTagsAndCharacters) {
  {
    // The span covers the command, both bars and the three characters between them: 5 + 1 + 3 + 1
    // = 10. The x after it is ordinary maths again, and render() shows the blank as an underscore.
    Parsed p(ctx, "\\verb|a b|x");
    EXPECT_EQ(p[p.at({0})].font, 19u);
    EXPECT_EQ(p[p.at({0})].len, 10u);
    EXPECT_EQ(p.render(), "[text[a _ b] x]");
  }
  {
    // From macro material \verb cannot read the source: shown raw.
    Parsed p(ctx, "\\def\\v{\\verb|x|}\\v");
    EXPECT_FALSE(p.failed);
    EXPECT_EQ(p.render().substr(0, 11), "[raw(\\verb)");
  }
  // Also when the macro's last token is the \verb itself, nothing left pending.
  for (const char *src : {"\\newcommand\\vb{\\verb}\\vb!ab!cd!", "\\def\\vc{\\verb}\\vc|x|"}) {
    Parsed p(ctx, src);
    EXPECT_FALSE(p.failed) << src << ": " << p.error;
    EXPECT_EQ(p.render().substr(0, 11), "[raw(\\verb)") << src;
    // EXPECT_FALSE above does not stop the loop, so the node is read only once the parse is known
    // to have worked. Here a is 1 for a raw command; a raw environment has 2.
    if (!p.failed) EXPECT_EQ(p[p.at({0})].a, 1u) << src;
  }
  {
    // Underscores between digits are skipped: 1_000 is 1000, or U+03E8, whose UTF-8 bytes are CF
    // A8.
    Parsed p(ctx, "\\@char{65}\\@char{1_000}");
    EXPECT_EQ(p.render(), "[A \xcf\xa8]");
  }
  {
    // Naming both sides is the same as naming none, 0; t alone gives 1 and b alone gives 2.
    Parsed p(ctx, "\\smash[b]{y}\\smash[tb]{y}\\smash[t]{y}\\smash{y}");
    EXPECT_EQ(p[p.at({0})].a, 2u);
    EXPECT_EQ(p[p.at({1})].a, 0u);
    EXPECT_EQ(p[p.at({2})].a, 1u);
    EXPECT_EQ(p[p.at({3})].a, 0u);
  }
  {
    // Sizes are float bits in em, at 10pt to the em. So 2pt is 0.2, 1in is 72.27pt or 7.227, and
    // 1bp is 72.27/72pt or 0.100375. The optional raise goes in code, 1pt giving 0.1, and is 0
    // when left out.
    Parsed p(ctx, "\\rule{1em}{2pt}\\rule[1pt]{1in}{1bp}");
    EXPECT_EQ(p[p.at({0})].code, 0u);
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({0})].a), 1.0f);
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({0})].b), 0.2f);
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({1})].code), 0.1f);
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({1})].a), 7.227f);
    EXPECT_NEAR(bitsFloat(p[p.at({1})].b), 0.100375, 1e-6);
  }
  {
    Parsed p(ctx, "\\raisebox{2ex}{a}\\phantom{x}\\hphantom{x}\\mathrlap{x}\\pmb{x}\\vcenter{x}");
    // An ex counts as 0.431em, so 2ex is 0.862.
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({0})].a), 0.862f);
    EXPECT_EQ(p[p.at({2})].a, 1u);
    EXPECT_EQ(p[p.at({3})].a, 1u);
    EXPECT_EQ(p.render(), "[raise[[a]] phantom[[x]] phantom[[x]] lap[[x]] bold[[x]] vcenter[[x]]]");
  }
  // 55296 is 0xD800, a surrogate, which is a number but not a character. For the repeated \tag the
  // offset is that of the second one, since the first fills bytes 0 to 6.
  expectFailures(ctx, {
                          {"\\verb|ab", "`\\verb` is never closed", 0},
                          {"\\verb", "`\\verb` needs a delimiter", 0},
                          {"\\@char{55296}", "not a character", 0},
                          {"\\@char{x}", "`\\@char` needs a number", 0},
                          {"\\@char{-5}", "`\\@char` needs a number", 0},
                          {"\\tag{1}\\tag{2}", "a row can have only one `\\tag`", 7},
                          {"\\hline", "`\\hline` outside an array", 0},
                          {"\\frac", "`\\frac` is missing its argument", 0},
                      });
  // \includegraphics does not fail the formula; it becomes a raw node like the \verb ones above.
  Parsed inc(ctx, "\\includegraphics[width=2cm]{a.png}");
  EXPECT_FALSE(inc.failed);
  EXPECT_EQ(inc[inc.at({0})].a, 1u);
}

TEST_F(TexCommands, Environments) {
  {
    Parsed p(ctx, "\\begin{matrix}a&b\\\\c&d\\end{matrix}");
    const LumardTexNode &a = p[p.at({0})];
    EXPECT_EQ(a.a, 2u);
    EXPECT_EQ(a.b, 2u);
    EXPECT_EQ(a.start, 0u);
    EXPECT_EQ(a.len, 34u);   // the whole formula, up to the end of \end{matrix}
  }
  EXPECT_EQ(Parsed(ctx, "\\begin{pmatrix}1\\\\\\end{pmatrix}").render(), "[array[row[cell[1]]]]");
  {
    // An empty body still makes one row with one cell, so there is a column count of 1 and not 0.
    Parsed p(ctx, "\\begin{pmatrix}\\end{pmatrix}");
    EXPECT_EQ(p.render(), "[array[row[cell]]]");
    EXPECT_EQ(p[p.at({0})].b, 1u);
  }
  {
    // For an array node, code and font are the start and length of the column specification, to be
    // read through text().
    Parsed p(ctx, "\\begin{array}{c|c}a&b\\end{array}");
    const LumardTexNode &a = p[p.at({0})];
    EXPECT_EQ(a.font, 3u);
    EXPECT_EQ(p.text(a.code, a.font), "c|c");
    EXPECT_EQ(a.a, 0u);
  }
  {
    // The starred matrix takes an optional alignment, and without it the specification has length
    // 0. The cases environment has ll although its source names no columns.
    Parsed p(ctx, "\\begin{bmatrix*}[r]1\\end{bmatrix*}\\begin{bmatrix*}1\\end{bmatrix*}\\begin{cases}a&b\\end{cases}");
    EXPECT_EQ(p.text(p[p.at({0})].code, p[p.at({0})].font), "r");
    EXPECT_EQ(p[p.at({1})].font, 0u);
    EXPECT_EQ(p.text(p[p.at({2})].code, p[p.at({2})].font), "ll");
  }
  {
    // The argument counts pairs of columns, so 2 gives 4 columns even though the body fills two
    // cells.
    Parsed p(ctx, "\\begin{alignat}{2}a&=b\\end{alignat}");
    EXPECT_EQ(p[p.at({0})].b, 4u);
    EXPECT_EQ(p[p.at({0})].flags, 4u);
  }
  {
    Parsed p(ctx, "\\begin{align}a\\\\[2pt]b\\end{align}");
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({0, 0})].a), 0.2f);
    EXPECT_TRUE(p.display());
    Parsed q(ctx, "\\begin{matrix}a\\cr[2pt]b\\end{matrix}");
    EXPECT_EQ(q.render(), "[array[row[cell[a]] row[cell[[ 2 p t ] b]]]]");
  }
  {
    Parsed p(ctx, "\\begin{array}{c}\\hline a\\\\\\hdashline\\hline b\\end{array}");
    EXPECT_EQ(p[p.at({0, 0})].b, 1u);
    EXPECT_EQ(p[p.at({0, 0})].flags, 1u);
    EXPECT_EQ(p[p.at({0, 1})].b, 2u);
    EXPECT_EQ(p[p.at({0, 1})].flags, 3u);
  }
  {
    // The tag becomes an extra child after the row's cells, with its parentheses added. The row
    // with \nonumber has no tag node and carries flags 8.
    Parsed p(ctx, "\\begin{align}a\\tag{1}\\\\b\\nonumber\\end{align}");
    EXPECT_EQ(p.render(), "[array[row[cell[a []] tag[[( [1] )]]] row[cell[b []]]]]");
    EXPECT_EQ(p[p.at({0, 1})].flags, 8u);
  }
  EXPECT_TRUE(Parsed(ctx, "\\begin{align}x\\end{align}").display());
  // An align asks for display even from inside a \frac argument, but not from inside plain nested
  // braces, as the next line shows.
  EXPECT_TRUE(Parsed(ctx, "\\frac{\\begin{align}x\\end{align}}{2}").display());
  EXPECT_FALSE(Parsed(ctx, "{{\\begin{align}x\\end{align}}}").display());
  {
    // An unknown environment is kept raw up to its own \end. Its ampersand is therefore not
    // parsed, where a bare one outside an array is an error.
    Parsed p(ctx, "\\begin{foo}x&y\\end{foo}z");
    EXPECT_FALSE(p.failed);
    EXPECT_EQ(p.render(), "[raw(\\begin{foo}x&y\\end{foo}) z]");
    EXPECT_EQ(p[p.at({0})].a, 2u);
  }
  {
    // Objects and arrows alternate as columns, so A, the arrow f and B make three cells. In the
    // arrow row g stands under A, the cell under the horizontal arrow is empty, and @. leaves the
    // one under B empty too.
    Parsed p(ctx, "\\begin{CD}A @>f>> B \\\\ @VgVV @. \\\\ C @= D\\end{CD}");
    EXPECT_FALSE(p.failed) << p.error;
    EXPECT_EQ(p[p.at({0})].a, 21u);
    EXPECT_EQ(p.render(),
              "[array[row[cell[A] cell[xarrow[[f] []]] cell[B]] "
              "row[cell[[style[g]] big [style]] cell cell] "
              "row[cell[C] cell[xarrow[[] []]] cell[D]]]]");
  }
  // Bad spacing is reported at its \\: \begin{align} takes 13 bytes and a one more, hence 14. A
  // mismatched \end is reported at that \end, while an environment that never ends points back to
  // its \begin.
  expectFailures(ctx, {
                          {"\\begin{alignat}{x}a\\end{alignat}", "`alignat` needs a column count", 0},
                          {"\\begin{align}a\\\\[x]b\\end{align}", "invalid row spacing", 14},
                          {"\\begin{matrix}a\\end{pmatrix}", "`\\begin{matrix}` ended by `\\end{pmatrix}`", 15},
                          {"\\begin{matrix}a", "`\\begin{matrix}` is never ended", 0},
                          {"\\begin{foo}x", "`\\begin{foo}` is never ended", 0},
                          {"\\begin{CD}x", "`\\begin{CD}` is never ended", 0},
                          {"a & b", "unexpected `&`", 2},
                      });
}

// Spans never reach past the source, even for material made by macros.
TEST_F(TexCommands, SpansStayInsideTheSource) {
  for (const char *src : {"\\def\\m{\\begin{matrix}a\\end{matrix}}\\m", "\\begin{matrix}a\\end{matrix}",
                          "\\def\\l{\\left(x\\right)}\\l", "\\newcommand\\v[1]{\\text{#1}}\\v{abc}"}) {
    Parsed p(ctx, src);
    EXPECT_FALSE(p.failed) << src << p.error;
    size_t len = std::string_view(src).size();
    // Widened to size_t before adding, so a start and length that pass 32 bits together cannot
    // wrap round and seem to fit.
    for (size_t i = 0; i < p.count; ++i) EXPECT_LE(size_t(p[i].start) + p[i].len, len) << src << " node " << i;
  }
}

TEST_F(TexCommands, Dimensions) {
  // The amount stays in the unit written and is not turned into em. The unit is an index, which
  // the cases show to be 0 for em, 1 for ex, 2 for mu, 3 for pt and 6 for mm. A comma works as a
  // decimal point, a sign with no digits means one unit, and a stretch part such as plus 1fil does
  // not change the size.
  struct Case {
    const char *src;
    float amount;
    uint32_t unit;
  } cases[] = {
      {"\\kern 3pt", 3.0f, 3}, {"\\kern{-1.5em}", -1.5f, 0}, {"\\kern 2,5mm", 2.5f, 6},
      {"\\kern3 pt", 3.0f, 3}, {"\\mkern18mu", 18.0f, 2},    {"\\hspace{1em}", 1.0f, 0},
      {"\\kern-ex", -1.0f, 1}, {"\\kern 3pt plus 1fil", 3.0f, 3},
  };
  for (const Case &c : cases) {
    Parsed p(ctx, c.src);
    EXPECT_FALSE(p.failed) << c.src << ": " << p.error;
    const LumardTexNode &s = p[p.at({0})];
    EXPECT_EQ(s.kind, LUMARD_TEX_SPACE) << c.src;
    EXPECT_FLOAT_EQ(bitsFloat(s.a), c.amount) << c.src;
    EXPECT_EQ(s.b, c.unit) << c.src;
  }
  // The message quotes the size as it was read, so a missing unit, a second decimal point and an
  // unknown unit can be told apart.
  expectFailures(ctx, {{"\\kern 3", "`\\kern` needs a size like `1em`, not `3`", 0},
                       {"\\kern{1.2.3pt}", "`\\kern` needs a size like `1em`, not `1.2.3pt`", 0},
                       {"\\kern 3xy", "`\\kern` needs a size like `1em`, not `3xy`", 0}});
}

// Numbers too large for layout are held at TeX's largest dimension and
// are always finite.
TEST_F(TexCommands, HugeDimensionsAreClamped) {
  // The largest dimension is about 16384pt, or 1638.4em at 10pt to the em, and the clamp keeps the
  // sign.
  Parsed p(ctx, "\\rule{99999999999999999999999999999999in}{-99999999999999999999999999999999pt}\\kern 99999999999999999999999999999999cm");
  ASSERT_FALSE(p.failed) << p.error;
  float w = bitsFloat(p[p.at({0})].a), h = bitsFloat(p[p.at({0})].b);
  EXPECT_TRUE(std::isfinite(w) && std::isfinite(h));
  EXPECT_NEAR(w, 1638.4f, 0.01f);
  EXPECT_NEAR(h, -1638.4f, 0.01f);
  float k = bitsFloat(p[p.at({1})].a);
  EXPECT_TRUE(std::isfinite(k));
  // The kern keeps its own unit, so k is in centimetres, about 575.8. Multiplying by 72.27/2.54
  // gives points, and dividing by 10 gives em.
  EXPECT_NEAR(k * 72.27f / 2.54f / 10.0f, 1638.4f, 0.1f);
}

TEST_F(TexCommands, Colours) {
  // The colour is packed as red, green, blue, alpha from the top byte down. Short forms double
  // each digit, so #0f08 is 00 FF 00 88; without an alpha part it is FF. The hash is optional, and
  // names ignore case.
  struct Case {
    const char *src;
    uint32_t rgba;
  } cases[] = {
      {"\\textcolor{red}{x}", 0xFF0000FFu},     {"\\textcolor{#0f08}{x}", 0x00FF0088u},
      {"\\textcolor{ABCDEF}{x}", 0xABCDEFFFu},  {"\\textcolor{aliceblue}{x}", 0xF0F8FFFFu},
      {"\\textcolor{AliceBlue}{x}", 0xF0F8FFFFu}, {"\\textcolor{#abc}{x}", 0xAABBCCFFu},
      {"\\textcolor{#11223344}{x}", 0x11223344u}, {"\\color{rebeccapurple}x", 0x663399FFu},
      {"\\red{x}", 0xDF0030FFu},
  };
  for (const Case &c : cases) {
    Parsed p(ctx, c.src);
    EXPECT_FALSE(p.failed) << c.src << ": " << p.error;
    EXPECT_EQ(p[p.at({0})].a, c.rgba) << c.src;
  }
  // Hex colours may have 3, 4, 6 or 8 digits, so five are refused.
  expectFailures(ctx, {{"\\textcolor{#12345}{x}", "`#12345` is not a color", 0},
                       {"\\textcolor{nosuch}{x}", "`nosuch` is not a color", 0},
                       {"\\color{}x", "`` is not a color", 0}});
  {
    // The first argument of \fcolorbox is the frame, kept in b, and the second is the fill, kept
    // in a. The boxes set their contents as text, while \cancel keeps maths and has no colours of
    // its own.
    Parsed p(ctx, "\\fcolorbox{red}{blue}{x}\\cancel{x}\\colorbox{#0f0}{y}");
    const LumardTexNode &f = p[p.at({0})];
    EXPECT_EQ(f.code, 2u);
    EXPECT_EQ(f.b, 0xFF0000FFu);
    EXPECT_EQ(f.a, 0x0000FFFFu);
    EXPECT_EQ(p[p.at({0, 0})].font, 15u);
    const LumardTexNode &c = p[p.at({1})];
    EXPECT_EQ(c.code, 4u);
    EXPECT_EQ(c.a, 0u);
    EXPECT_EQ(c.b, 0u);
    EXPECT_EQ(p[p.at({2})].a, 0x00FF00FFu);
    EXPECT_EQ(p.render(), "[enclose[text[x]] enclose[[x]] enclose[text[y]]]");
  }
}

TEST_F(TexCommands, Delimiters) {
  // Each side is a code point, with 0 for the empty delimiter written as a dot.
  struct Case {
    const char *src;
    uint32_t left, right;
  } cases[] = {
      {"\\left( x \\right.", 0x28, 0},
      {"\\left\\langle x\\right\\rangle", 0x27E8, 0x27E9},
      {"\\left\\ulcorner x\\right\\urcorner", 0x231C, 0x231D},
      {"\\left\\{ x\\right\\}", 0x7B, 0x7D},
      {"\\left\\lvert x\\right\\Vert", 0x2223, 0x2225},
      {"\\left\\lgroup x\\right\\rmoustache", 0x27EE, 0x23B1},
  };
  for (const Case &c : cases) {
    Parsed p(ctx, c.src);
    EXPECT_FALSE(p.failed) << c.src << ": " << p.error;
    EXPECT_EQ(p[p.at({0})].code, c.left) << c.src;
    EXPECT_EQ(p[p.at({0})].b, c.right) << c.src;
    EXPECT_EQ(p[p.at({0})].cls, LUMARD_TEX_INNER);
  }
  {
    // A \middle delimiter is a sibling of the material around it, so the inner list is a,
    // delimiter, b, delimiter, c and the delimiters sit at 1 and 3. Its length of 7 covers the
    // word \middle without the bar.
    Parsed p(ctx, "\\left( a \\middle| b \\middle\\vert c \\right)");
    EXPECT_EQ(p.render(), "[leftright[[a delim [b] delim [c]]]]");
    EXPECT_EQ(p[p.at({0, 0, 1})].code, uint32_t('|'));
    EXPECT_EQ(p[p.at({0, 0, 1})].len, 7u);
    EXPECT_EQ(p[p.at({0, 0, 3})].code, 0x2223u);
    EXPECT_EQ(p[p.at({0})].len, 41u);   // from \left to the end of the \right command
  }
  {
    // The size is in a: 1 for big, 2 for Big, 4 for Bigg. The class comes from the last letter of
    // the command and not from the character: l opens, m is a relation, r closes, and no letter
    // leaves it ordinary.
    Parsed p(ctx, "\\Biggl(\\bigm|\\big/\\Bigr)");
    EXPECT_EQ(p[p.at({0})].a, 4u);
    EXPECT_EQ(p[p.at({0})].cls, 4u);
    EXPECT_EQ(p[p.at({1})].a, 1u);
    EXPECT_EQ(p[p.at({1})].cls, 3u);
    EXPECT_EQ(p[p.at({2})].cls, 0u);
    EXPECT_EQ(p[p.at({3})].a, 2u);
    EXPECT_EQ(p[p.at({3})].cls, 5u);
  }
  // The bare brace is reported at the brace, five bytes in, while the others point at the start of
  // the command.
  expectFailures(ctx, {{"\\left{ x\\right)", "use `\\{` or `\\}` as a delimiter", 5},
                       {"\\left\\setminus x\\right)", "`\\setminus` is not a delimiter", 0},
                       {"\\left( x", "`\\left` without a matching `\\right`", 0},
                       {"\\bigl\\sum", "`\\sum` is not a delimiter", 0}});
}

}  // namespace
}  // namespace lumard::tex
