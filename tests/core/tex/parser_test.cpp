/*
 * Runs TeX formulas through the exported parser and checks the resulting trees, node fields, error
 * messages and byte offsets. Most tests wrap a formula in Parsed, which owns the parse result,
 * then compare its render() text or pick out one node with at() and read the raw fields that
 * render() does not print. The context passed to Parsed carries macro definitions from one formula
 * to the next, so tests choose between sharing one and making a new one. Further tests cover the
 * depth limit on a small thread stack, the tree checker on damaged copies, and a file of sample
 * formulas.
 */
#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tex_support.h"
#include "tree.h"

namespace lumard::tex {
namespace {

using testing::bitsFloat;
using testing::Parsed;

// GoogleTest builds a new fixture object for each test, so a macro defined in one test cannot
// reach another. Parsed objects local to a test body are gone before TearDown frees the context.
class TexParse : public ::testing::Test {
 protected:
  void SetUp() override { ctx = lumard_tex_context_new(); }
  void TearDown() override { lumard_tex_context_free(ctx); }
  LumardTexContext *ctx = nullptr;
};

TEST_F(TexParse, EmptyFormulaIsTheRootAlone) {
  Parsed p(ctx, "");
  ASSERT_EQ(p.count, 1u);
  EXPECT_EQ(p[0].kind, LUMARD_TEX_LIST);
  EXPECT_EQ(p[0].start, 0u);
  EXPECT_EQ(p[0].len, 0u);
  EXPECT_EQ(p.pool.size(), 0u);
  EXPECT_FALSE(p.failed);
  // The values 7 and 9 are markers: without an error the call returns null and must leave both
  // outputs as they were. Parsed relies on this to keep its offset at 0.
  size_t len = 7;
  uint32_t off = 9;
  EXPECT_EQ(lumard_tex_error(p.r, &len, &off), nullptr);
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(off, 9u);
  EXPECT_EQ(lumard_tex_root(p.r), 0u);
  // Both free functions must accept null; a crash here is the only way these two lines can fail.
  lumard_tex_free(nullptr);
  lumard_tex_context_free(nullptr);
}

TEST_F(TexParse, Trees) {
  // The outermost brackets in an expected tree are the root list. Script nodes hold base,
  // subscript and superscript in that order, whatever the source order, and an absent part is an
  // empty list: "f''" gives [f], [] and the two primes.
  struct Case {
    const char *src, *tree;
  } cases[] = {
      {"x^2_3", "[scripts[[x] [3] [2]]]"},
      {"x_3^2", "[scripts[[x] [3] [2]]]"},
      {"f''", "[scripts[[f] [] [\xe2\x80\xb2 \xe2\x80\xb2]]]"},
      {"f'^2", "[scripts[[f] [] [\xe2\x80\xb2 2]]]"},
      {"^2", "[scripts[[] [] [2]]]"},
      {"a \\over b", "[frac[[a] [b]]]"},
      {"{a \\over b} \\over c", "[frac[[[frac[[a] [b]]]] [c]]]"},
      {"\\bf a \\over b", "[frac[[font[a]] [b]]]"},
      {"a \\bf b c", "[a font[b c]]"},
      {"{\\bf a} b", "[[font[a]] b]"},
      {"a \\color{red} b {c} d", "[a color[b [c] d]]"},
      {"\\foo", "[raw(\\foo)]"},
      {"\\not=", "[=\xcc\xb8]"},
      {"\\frac12", "[frac[[1] [2]]]"},
      {"\\sqrt{x}", "[sqrt[[x] []]]"},
      {"\\sqrt[3]{x}", "[sqrt[[x] [3]]]"},
      {"\\sin x", "[op[text[s i n]] x]"},
      {"\\operatorname*{arg}", "[op[font[[a r g]]]]"},
      {"\\overset{!}{=}", "[overunder[[=] [!]]]"},
      {"\\text{a b}", "[text[a _ b]]"},
      {"\\text{``a''}", "[text[\xe2\x80\x9c a \xe2\x80\x9d]]"},
      {"\\text{a--b---c}", "[text[a \xe2\x80\x93 b \xe2\x80\x94 c]]"},
      {"\\text{x $y$}", "[text[x _ style[[y]]]]"},
      {"\\xrightarrow{f}", "[xarrow[[f] []]]"},
      {"\\xlongequal[a]{b}", "[xarrow[[b] [a]]]"},
      {"\\overbrace{x}^{n}", "[overunder[[x] [n]]]"},
      {"\\verb|a b|", "[text[a _ b]]"},
      {"\\verb*|a b|", "[text[a \xe2\x90\xa3 b]]"},
      {"\\@char{65}", "[A]"},
      {"\\includegraphics[width=2cm]{a.png}", "[raw(\\includegraphics)]"},
      {"\\label{x}y", "[[] [x] y]"},
      {"\\alpha\\Gamma-*|", "[\xce\xb1 \xce\x93 \xe2\x88\x92 \xe2\x88\x97 \xe2\x88\xa3]"},
      {"\xce\x91\xe2\x84\x9d", "[A \xe2\x84\x9d]"},
      {"\\left( a \\middle| b \\right)", "[leftright[[a delim [b]]]]"},
      {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", "[array[row[cell[a] cell[b]] row[cell[c] cell[d]]]]"},
      {"\\begin{foo}x&y\\end{foo}z", "[raw(\\begin{foo}x&y\\end{foo}) z]"},
      {"\\begin{CD}A @>f>> B\\end{CD}", "[array[row[cell[A] cell[xarrow[[f] []]] cell[B]]]]"},
      {"\\tag{1}x=1", "[array[row[cell[[] x = 1] tag[[( [1] )]]]]]"},
      {"\\mathbin{x}", "[classed[[x]]]"},
      {"\\cancel{x}", "[enclose[[x]]]"},
      {"\\fcolorbox{red}{blue}{x}", "[enclose[text[x]]]"},
      {"\\pmod{7}", "[[] choice[[_] [_] [_] [_]] ( [font[m o d]] _ 7 )]"},
  };
  for (const Case &c : cases) {
    Parsed p(ctx, c.src);
    // A failed parse still yields a tree, so the error is checked apart from the rendering.
    EXPECT_FALSE(p.failed) << c.src << ": " << p.error;
    EXPECT_EQ(p.render(), c.tree) << c.src;
  }
}

// A formula typed in Unicode parses as the same formula in control words:
// its large operators take their limits as those do.
TEST_F(TexParse, UnicodeOperatorsAreTheirControlWords) {
  const struct {
    const char *unicode, *words;
  } pairs[] = {
      {"\xe2\x88\x91_{n=1}^\xe2\x88\x9e a_n", "\\sum_{n=1}^\\infty a_n"},
      {"\xe2\x88\xab_0^1 f", "\\int_0^1 f"},
      {"\xe2\x8b\x83_i A_i \xe2\x8b\x82_j B_j", "\\bigcup_i A_i \\bigcap_j B_j"},
      {"\xe2\x88\x8f \xe2\x88\xae \xe2\xa8\x81", "\\prod \\oint \\bigoplus"},
  };
  for (const auto &pair : pairs) {
    Parsed unicode(ctx, pair.unicode), words(ctx, pair.words);
    EXPECT_EQ(unicode.render(), words.render()) << pair.unicode;
  }
  // An integral takes its scripts at its side, a sum above and below.
  Parsed integral(ctx, "\xe2\x88\xab x"), sum(ctx, "\xe2\x88\x91 x");
  // render() prints no flags, so equal renderings above say nothing about where the limits go; the
  // node itself has to be read.
  EXPECT_EQ(integral[integral.at({0})].flags, 2u);
  EXPECT_EQ(sum[sum.at({0})].flags, 0u);
  EXPECT_EQ(sum[sum.at({0})].kind, LUMARD_TEX_LARGE_OP);
}

// amsmath's multline and flalign are arrays, starred or not; an environment
// the parser does not know keeps its whole source.
TEST_F(TexParse, LongEquationsAndUnknownEnvironments) {
  for (const char *name : {"multline", "multline*", "flalign", "flalign*"}) {
    Parsed p(ctx, std::string("\\begin{") + name + "}a+b+c\\\\+d+e\\end{" + name + "}");
    EXPECT_FALSE(p.failed) << name << ": " << p.error;
    EXPECT_EQ(p[p.at({0})].kind, LUMARD_TEX_ARRAY) << name;
    // The star does not change the value: "multline*" also starts with "multline" and expects 22,
    // and both forms of flalign expect 14.
    EXPECT_EQ(p[p.at({0})].a, std::string_view(name).starts_with("multline") ? 22u : 14u) << name;
  }
  // The inner \end{foo} must not close the outer environment. The raw text runs to the second one,
  // and y is parsed normally after it.
  Parsed p(ctx, "x \\begin{foo} a \\begin{foo} b \\end{foo} \\end{foo} y");
  EXPECT_EQ(p.render(), "[x raw(\\begin{foo} a \\begin{foo} b \\end{foo} \\end{foo}) y]");
}

TEST_F(TexParse, Fields) {
  {
    Parsed p(ctx, "x^2_3");
    // With both scripts present the flags are 3; the superscript alone, as in "f''" below, gives
    // 2.
    EXPECT_EQ(p[p.at({0})].flags, 3u);
  }
  {
    Parsed p(ctx, "f''");
    // The path reads: first child of the root (the scripts node), its slot 2 (the superscript
    // list), then the first prime in it.
    uint32_t prime = p.at({0, 2, 0});
    EXPECT_EQ(p[prime].code, 0x2032u);
    EXPECT_EQ(p[prime].flags, 4u);
    EXPECT_EQ(p[p.at({0})].flags, 2u);
  }
  {
    Parsed p(ctx, "a \\choose b");
    const LumardTexNode &f = p[p.at({0})];
    EXPECT_EQ(f.flags, 1u);
    // The delimiters \choose implies are stored as code points, "(" in code and ")" in b. The node
    // starts at byte 2, where \choose itself stands, not at its numerator.
    EXPECT_EQ(f.code, 0x28u);
    EXPECT_EQ(f.b, 0x29u);
    EXPECT_EQ(f.start, 2u);
  }
  {
    Parsed p(ctx, "a \\above 2pt b");
    EXPECT_EQ(p[p.at({0})].flags, 2u);
    // Lengths are stored as the bits of a float in an integer field. Here 2pt becomes 0.2, so ten
    // points make one unit.
    EXPECT_FLOAT_EQ(bitsFloat(p[p.at({0})].a), 0.2f);
  }
  {
    Parsed p(ctx, "\\sum\\limits_{i}");
    // \limits marks the operator inside the base list, not the scripts node around it, hence the
    // three steps.
    EXPECT_EQ(p[p.at({0, 0, 0})].flags, 1u);
    Parsed q(ctx, "\\int x");
    EXPECT_EQ(q[q.at({0})].flags, 2u);
  }
  {
    Parsed p(ctx, "\\not=");
    const LumardTexNode &s = p[p.at({0})];
    // The node begins at \not, not at the "=" it strikes, and code keeps the plain "=" although
    // the rendered text carries the combining slash.
    EXPECT_EQ(s.start, 0u);
    EXPECT_EQ(s.code, uint32_t('='));
  }
  {
    Parsed p(ctx, "\\foo");
    EXPECT_EQ(p[p.at({0})].a, 0u);
  }
  {
    Parsed p(ctx, "\\alpha\\Gamma");
    EXPECT_EQ(p[p.at({0})].flags, 0u);
    EXPECT_EQ(p[p.at({1})].flags, 4u);
  }
  {
    Parsed p(ctx, "-");
    // A lone minus has no operands yet is still classed as binary, so the parser reports the
    // symbol's own class without adjusting it to its neighbours.
    EXPECT_EQ(p[p.at({0})].cls, LUMARD_TEX_BIN);
    Parsed q(ctx, "\\space\\ldots");
    EXPECT_EQ(q[q.at({0})].kind, LUMARD_TEX_SPACE);
    EXPECT_FLOAT_EQ(bitsFloat(q[q.at({0})].a), 0.25f);
    EXPECT_EQ(q[q.at({1})].cls, LUMARD_TEX_INNER);
  }
  {
    Parsed p(ctx, "\\text{a b}");
    EXPECT_EQ(p[p.at({0})].font, 15u);
    // Child 1 of "a b" is the space between the letters, one source byte long.
    EXPECT_EQ(p[p.at({0, 1})].flags, 1u);
    EXPECT_EQ(p[p.at({0, 1})].len, 1u);
    Parsed q(ctx, "\\textbf{x}");
    EXPECT_EQ(q[q.at({0})].font, 16u);
  }
  {
    Parsed p(ctx, "\\sin x\\lim");
    EXPECT_EQ(p[p.at({0})].flags, 2u);
    EXPECT_EQ(p[p.at({0, 0})].font, 2u);
    // Child 2 is \lim, after \sin and x. It has flags 0, as a sum does, while \sin has 2 like an
    // integral.
    EXPECT_EQ(p[p.at({2})].flags, 0u);
  }
}

TEST_F(TexParse, DisplayIsForcedAtTheTopLevelOnly) {
  EXPECT_TRUE(Parsed(ctx, "\\displaystyle x").display());
  // The switch ends with its group, so it cannot set the style of the whole formula. In the last
  // case \tag forces display even though the caller did not ask for it.
  EXPECT_FALSE(Parsed(ctx, "{\\displaystyle x}").display());
  EXPECT_TRUE(Parsed(ctx, "x", true).display());
  EXPECT_TRUE(Parsed(ctx, "\\tag{1}x=1").display());
}

TEST_F(TexParse, DefinitionsCarryToLaterFormulas) {
  // This result is freed at the end of the statement; the definition survives because it lives in
  // the context.
  Parsed(ctx, "\\def\\a{b}");
  EXPECT_EQ(Parsed(ctx, "\\a").render(), "[b]");
  LumardTexContext *fresh = lumard_tex_context_new();
  EXPECT_EQ(Parsed(fresh, "\\a").render(), "[raw(\\a)]");
  lumard_tex_context_free(fresh);
}

// The offset counts bytes into src. A second script or fraction is reported where the repeat
// stands, byte 10 for the second \over in "a \over b \over c", while something left open is
// reported at its opener.
struct Failure {
  const char *src, *message;
  uint32_t offset;
};

TEST_F(TexParse, Failures) {
  const Failure cases[] = {
      {"a}", "unexpected `}`", 1},
      {"\\right)", "`\\right` without a matching `\\left`", 0},
      {"\\end{x}", "`\\end` without a matching `\\begin`", 0},
      {"x^2^3", "double superscript", 3},
      {"x_1_2", "double subscript", 3},
      {"f^2'", "double superscript", 3},
      {"a \\over b \\over c", "only one `\\over`-style fraction per group", 10},
      {"x\\limits", "`\\limits` must follow an operator", 1},
      {"a & b", "unexpected `&`", 2},
      {"\\frac{a}", "`\\frac` is missing its argument", 0},
      {"\\sqrt[3 x", "an optional argument opened here is never closed", 5},
      {"#", "`#` outside a macro definition", 0},
      {"$", "unexpected `$` in math", 0},
      {"{a", "a group opened here is never closed", 0},
      {"\\middle|", "unexpected `\\middle`", 0},
      {"\\text{$x}", "math started here is never closed", 6},
  };
  for (const Failure &c : cases) {
    Parsed p(ctx, c.src);
    EXPECT_TRUE(p.failed) << c.src;
    EXPECT_EQ(p.error, c.message) << c.src;
    EXPECT_EQ(p.offset, c.offset) << c.src;
  }
  Parsed p(ctx, "a}");
  // What was parsed before the error stays in the tree, while the root's length still spans the
  // whole source, both bytes of it.
  EXPECT_EQ(p.render(), "[a]");
  EXPECT_EQ(p[0].len, 2u);
}

TEST_F(TexParse, NestingLimit) {
  Parsed deep(ctx, std::string(401, '{') + std::string(401, '}'));
  EXPECT_EQ(deep.error, "the formula nests too deeply");
  // The error points at the start of the formula, not at the brace that went over the limit.
  EXPECT_EQ(deep.offset, 0u);
  Parsed ok(ctx, std::string(399, '{') + std::string(399, '}'));
  EXPECT_FALSE(ok.failed) << ok.error;
}

// Unbraced arguments and switch chains recurse or nest without a group;
// each level counts, so they fail cleanly even on a worker's stack.
TEST_F(TexParse, DeepInputsFailCleanlyOnASmallStack) {
  std::string hats, sqrts, fracs, rms, groups, lefts;
  for (int i = 0; i < 100000; ++i) hats += "\\hat";
  hats += "x";
  for (int i = 0; i < 100000; ++i) sqrts += "\\sqrt";
  sqrts += "x";
  // No argument ever follows, so the depth error must come before the one for a missing argument;
  // likewise the \left chain below is never closed.
  for (int i = 0; i < 50000; ++i) fracs += "\\frac";
  for (int i = 0; i < 100000; ++i) rms += "\\rm ";
  rms += "x";
  for (int i = 0; i < 100000; ++i) lefts += "\\left(";
  // Each round opens two braces, so 399 rounds make 798 nested groups with scripts and fractions
  // between them.
  for (int i = 0; i < 399; ++i) groups += "x^{\\frac{";
  // The thread only records outcomes. onSmallStack joins it before returning, so these locals
  // outlive the lambda's references and are fully written when read below.
  std::string results[6];
  bool sound[6] = {};
  testing::onSmallStack([&] {
    const std::string *inputs[] = {&hats, &sqrts, &fracs, &rms, &lefts, &groups};
    for (int i = 0; i < 6; ++i) {
      LumardTexContext *c = lumard_tex_context_new();
      Parsed p(c, *inputs[i]);
      results[i] = p.error;
      // Even the tree left by a failed parse must be well formed and within the depth limit.
      sound[i] = lumard_tex_check(p.nodes, p.count, 0, p.pool.size(), LUMARD_TEX_MAX_TREE_DEPTH) == 1;
      lumard_tex_context_free(c);
    }
  }, testing::workerStack());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(results[i], "the formula nests too deeply") << i;
    EXPECT_TRUE(sound[i]) << i;
  }
}

TEST_F(TexParse, CheckRejectsInconsistentTrees) {
  Parsed p(ctx, "\\frac{a}{b}+c");
  // The parser's nodes are read-only, so damage goes into copies. Each case starts again from the
  // intact nodes and so tests one defect.
  std::vector<LumardTexNode> nodes(p.nodes, p.nodes + p.count);
  const size_t poolLen = p.pool.size();
  EXPECT_EQ(lumard_tex_check(nodes.data(), nodes.size(), 0, poolLen, LUMARD_TEX_MAX_TREE_DEPTH), 1);
  // The same valid tree fails under a depth limit of 2, because a symbol in the numerator lies
  // below the root, the fraction and a list.
  EXPECT_EQ(lumard_tex_check(nodes.data(), nodes.size(), 0, poolLen, 2), 0);
  EXPECT_EQ(lumard_tex_check(nodes.data(), nodes.size(), 99, poolLen, 100), 0);
  auto broken = nodes;
  broken[0].first_child = 1000;   // out of range
  EXPECT_EQ(lumard_tex_check(broken.data(), broken.size(), 0, poolLen, 100), 0);
  broken = nodes;
  // The first child becomes its own next sibling, so a plain sibling walk like the one in render()
  // would never end.
  broken[broken[0].first_child].next_sibling = broken[0].first_child;   // a cycle
  EXPECT_EQ(lumard_tex_check(broken.data(), broken.size(), 0, poolLen, 100), 0);
  broken = nodes;
  for (auto &n : broken)
    if (n.kind == LUMARD_TEX_SYMBOL) n.a = 1u << 30;   // pool slice outside the pool
  EXPECT_EQ(lumard_tex_check(broken.data(), broken.size(), 0, poolLen, 100), 0);
}

// The records cross a C interface, where callers depend on their layout. A change of size fails
// here, though swapping two fields of equal size would not.
TEST(TexRecords, LayoutIsFixed) {
  EXPECT_EQ(sizeof(LumardTexNode), 32u);
  EXPECT_EQ(sizeof(LumardTexResult), 72u);
}

}  // namespace
}  // namespace lumard::tex

namespace lumard::tex {
namespace {

// Everyday formulas of the sample documents parse without an error.
TEST(TexSamples, FixtureFormulasParse) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/tex/formulas.txt");
  // One context serves the whole file, so a definition on one line stays in force for the lines
  // after it.
  LumardTexContext *ctx = lumard_tex_context_new();
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    testing::Parsed p(ctx, line);
    EXPECT_FALSE(p.failed) << line << ": " << p.error << " at " << p.offset;
    ++count;
  }
  lumard_tex_context_free(ctx);
  // If the file cannot be opened the loop runs zero times and nothing else fails, so the count
  // guards against an empty pass.
  EXPECT_GT(count, 50);
}

}  // namespace
}  // namespace lumard::tex
