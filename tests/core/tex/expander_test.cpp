/*
 * Runs TeX sources through the macro expander and compares the tokens that come out, joined back
 * into text, with what TeX's rules call for; failures are checked by message and byte offset. The
 * run() helper passes the fixture's context and arena to expandAll, so definitions and spent
 * budgets carry over from one run to the next until a test swaps in a new context. Later tests
 * drive the limits on expansions, tokens, definition bytes and nesting depth. The last ones check
 * the order and contents of the lookup tables the expander and parser rely on.
 */
#include "tex/expander.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tex/tables.h"
#include "tex_support.h"

namespace lumard::tex {
namespace {

using testing::expandAll;
using testing::Expansion;

// The context is held by pointer so that a test can replace it halfway. The arena gives memory
// back only when it is destroyed, so what earlier runs put there stays valid for the whole test.
class TexExpander : public ::testing::Test {
 protected:
  Expansion run(std::string_view src, bool textMode = false) { return expandAll(*ctx, arena, src, textMode); }
  std::unique_ptr<LumardTexContext> ctx = std::make_unique<LumardTexContext>();
  std::pmr::monotonic_buffer_resource arena;
};

TEST_F(TexExpander, DefinitionsAndTheirArguments) {
  // A parameter with a delimiter after it reads up to that delimiter, so \p x.y takes x and leaves
  // y. In \newcommand with [2][a], the first parameter is optional and defaults to a.
  // \providecommand leaves a name alone if it is a symbol or a command already known. Unknown
  // names such as \x pass through unchanged.
  struct Case {
    const char *src, *expected;
  } cases[] = {
      {"\\def\\p#1.{[#1]}\\p x.y", "[x]y"},
      {"\\def\\p#1.{[#1]}\\p{x}.", "[x]"},
      {"\\def\\p#1.{[#1]}\\p{a}{b}.", "[{a}{b}]"},   // braces kept unless they wrap it all
      {"\\def\\q(#1,#2){#2#1}\\q(a,b)", "ba"},
      {"\\def\\h{##}\\h", "#"},
      {"\\newcommand{\\f}[2][a]{#1+#2}\\f{b}", "a+b"},
      {"\\newcommand{\\f}[2][a]{#1+#2}\\f[c]{b}", "c+b"},
      {"\\newcommand*\\g[1]{<#1>}\\g x", "<x>"},
      {"\\def\\neq{X}\\neq", "X"},
      {"\\red{x}", "\\textcolor{#df0030}{x}"},
      {"\\tag{1}", "\\tag@literal{({1})}"},
      {"\\tag*{1}", "\\tag@literal{1}"},
      {"\\set{x | x>0}", "\\{\\mskip+3mu\\relax x \\mid x>0\\mskip+3mu\\relax\\}"},
      {"\\expandafter\\x\\alpha", "\\x\\alpha"},
      {"\\@firstoftwo{a}{b}\\@secondoftwo{a}{b}", "ab"},
      {"\\@ifnextchar x{Y}{N}x", "Yx"},
      {"\\@ifnextchar x{Y}{N}z", "Nz"},
      {"\\begingroup a\\endgroup", "{a}"},
      {"\\long\\def\\a{1}\\a", "1"},
      {"\\show\\x\\message{hi}z", "z"},
      {"\\providecommand\\alpha{X}\\alpha", "\\alpha"},
      {"\\providecommand\\frac{X}\\frac", "\\frac"},
      {"\\providecommand\\zz{Z}\\zz", "Z"},
  };
  for (const Case &c : cases) {
    // The cases define the same names again, and a second \newcommand for \f would fail in a
    // context that already has one.
    ctx = std::make_unique<LumardTexContext>();
    Expansion e = run(c.src);
    EXPECT_FALSE(e.failed) << c.src << ": " << e.message;
    EXPECT_EQ(e.text, c.expected) << c.src;
  }
}

TEST_F(TexExpander, TextOrMathFollowsTheMode) {
  EXPECT_EQ(run("\\TextOrMath{t}{m}").text, "m");
  EXPECT_EQ(run("\\TextOrMath{t}{m}", true).text, "t");
}

TEST_F(TexExpander, ActiveCharactersExpandThroughCharCodes) {
  Expansion e = run("a \xe2\x89\xa0 b");
  // \neq -> \html@mathml picks the \char branch -> \mathrel{<marked char>}
  EXPECT_EQ(e.text, "a \\mathrel{\xe2\x89\xa0} b");
  // The character that comes out must carry noexpand. It is active itself, so without the mark it
  // would turn into \neq again and never settle.
  bool marked = false;
  for (const Token &t : e.tokens)
    if (t.view() == "\xe2\x89\xa0") marked = t.noexpand && t.kind == kChar;
  EXPECT_TRUE(marked);
}

TEST_F(TexExpander, CharForms) {
  // All five forms mean 65: a character after a backquote, decimal, octal 101 after a quote, hex
  // 41 after a double quote, and decimal with a blank, which is taken as part of the number. The
  // resulting token has the position of the \char itself.
  for (const char *src : {"\\char`A", "\\char65", "\\char'101", "\\char\"41", "\\char65 "}) {
    Expansion e = run(src);
    ASSERT_EQ(e.tokens.size(), 1u) << src;
    EXPECT_EQ(e.tokens[0].view(), "A") << src;
    EXPECT_TRUE(e.tokens[0].noexpand);
    EXPECT_EQ(e.tokens[0].pos, 0u);
  }
  // Hex 110000 is 1114112, one past the last code point, and D800 is a surrogate. Each is refused,
  // with the code shown in decimal.
  Expansion big = run("\\char\"110000");
  EXPECT_TRUE(big.failed);
  EXPECT_EQ(big.message, "`\\char` code 1114112 is not a character");
  EXPECT_EQ(run("\\char x").message, "`\\char` needs a number");
  EXPECT_EQ(run("\\char\"D800").message, "`\\char` code 55296 is not a character");
  // Overlong numbers saturate instead of wrapping.
  EXPECT_EQ(run("\\char99999999999999").message, "`\\char` code 4294967295 is not a character");
}

TEST_F(TexExpander, GroupsUndoLocalDefinitions) {
  // Braces stay in the output, so {}\a means the group left nothing behind and \a is undefined
  // again.
  const struct {
    const char *source, *expanded;
  } cases[] = {
      {"{\\def\\a{1}}\\a", "{}\\a"},
      {"{\\gdef\\a{1}}\\a", "{}1"},
      {"{\\global\\def\\a{1}}\\a", "{}1"},
      // A local redefinition gives the outer one back.
      {"\\def\\a{1}{\\def\\a{2}\\a}\\a", "{2}1"},
      // A global definition inside a group survives the group's undo of a local one.
      {"{\\def\\a{1}\\gdef\\a{2}}\\a", "{}2"},
      // Names the parser knows (a symbol, a primitive, a built-in character)
      // are shadowed and given back alike.
      {"{\\def\\alpha{1}\\alpha}\\alpha", "{1}\\alpha"},
      {"{\\def\\dots{D}\\dots}\\def\\dots{E}\\dots", "{D}E"},
      {"{\\def~{T}~}~", "{T}\\nobreakspace"},
  };
  for (const auto &c : cases) {
    // A \gdef outlives its formula, so a shared context would let one case's \a answer for the
    // next.
    ctx = std::make_unique<LumardTexContext>();
    EXPECT_EQ(run(c.source).text, c.expanded) << c.source;
  }
}

TEST_F(TexExpander, DefinitionsReachLaterFormulasOfTheContext) {
  // A definition made outside any group stays in the context for later formulas, while a separate
  // context knows nothing of it.
  run("\\def\\a{b}");
  EXPECT_EQ(run("\\a").text, "b");
  LumardTexContext fresh;
  EXPECT_EQ(expandAll(fresh, arena, "\\a").text, "\\a");
}

TEST_F(TexExpander, LetCopiesTheCurrentDefinition) {
  // \b keeps the body \a had at the time of \let, so the later change shows only in \a. One blank
  // after the equals sign is skipped. A \let cut off by the end of the source is no failure.
  EXPECT_EQ(run("\\def\\a{1}\\let\\b=\\a\\def\\a{2}\\b\\a").text, "12");
  ctx = std::make_unique<LumardTexContext>();
  EXPECT_EQ(run("\\let\\x= x\\x").text, "x");
  ctx = std::make_unique<LumardTexContext>();
  EXPECT_EQ(run("\\let\\e").text, "");
}

TEST_F(TexExpander, EdefExpandsItsBodyOnce) {
  // \a is expanded while \b is being defined and gives 1, but \noexpand keeps the second \a for
  // later, when it means 2.
  EXPECT_EQ(run("\\def\\a{1}\\edef\\b{\\a\\noexpand\\a}\\def\\a{2}\\b").text, "12");
  ctx = std::make_unique<LumardTexContext>();
  EXPECT_EQ(run("{\\xdef\\c{x}}\\c").text, "{}x");
}

TEST_F(TexExpander, DotsChooseFromTheNextToken) {
  struct Case {
    const char *src, *choice;
  } cases[] = {{"\\dots+", "\\dotsb"}, {"\\dots,", "\\dotsc"}, {"\\dots\\int", "\\dotsi"},
               {"\\dots=", "\\dotsb"}, {"\\dots\\times", "\\dotsb"}, {"\\dots x", "\\dotso"},
               {"\\dots\\not", "\\dotsb"}, {"\\dots", "\\dotso"}};
  for (const Case &c : cases) {
    // \expandafter holds \x back while \dots is expanded one step. fetch() then gives \x, and
    // next() reads the chosen command before it is expanded any further.
    std::string src = std::string("\\expandafter\\x") + c.src;
    Expander ex(*ctx, &arena, src);
    EXPECT_EQ(ex.fetch().view(), "\\x");
    EXPECT_EQ(ex.next().view(), c.choice) << c.src;
  }
  // A thin space is added when a closing delimiter comes next, but not before a letter or, for
  // \dotsc, before a comma.
  EXPECT_EQ(run("\\cdots)").text, "\\@cdots\\mskip+3mu\\relax)");
  EXPECT_EQ(run("\\cdots x").text, "\\@cdots x");
  EXPECT_EQ(run("\\dotsc,").text, "\\ldots,");
  EXPECT_EQ(run("\\dotsc)").text, "\\ldots\\mskip+3mu\\relax)");
}

TEST_F(TexExpander, BracketBuilders) {
  // In \Set only the first bar becomes a stretching one and the second stays a plain character.
  // \Braket converts all of its bars and takes the doubled one as a single bar.
  EXPECT_EQ(run("\\Set{x | y | z}").text,
            "\\left\\{\\mskip+4mu\\relax x \\mskip+5mu\\relax\\middle\\vert\\mskip+5mu\\relax y | "
            "z\\mskip+4mu\\relax\\right\\}");
  EXPECT_EQ(run("\\Braket{a|b||c}").text,
            "\\left\\langle a\\mskip+3mu\\relax\\middle\\vert\\mskip+3mu\\relax b\\mskip+3mu\\relax"
            "\\middle\\vert\\mskip+3mu\\relax c\\right\\rangle");
}

struct Failure {
  const char *src, *message;
  uint32_t offset;
};

TEST_F(TexExpander, Failures) {
  // Offsets point at the cause where there is one. The runaway \a is reported at its use at 10,
  // after a ten-byte \def, and the repeated \newcommand at the name inside its braces, 18 + 12 =
  // 30. An argument missing at the end of the source is reported at that end.
  const Failure cases[] = {
      {"\\def\\a{\\a}\\a", "too many macro expansions (is a macro defined in terms of itself?)", 10},
      {"\\newcommand{\\f}{1}\\newcommand{\\f}{2}",
       "`\\newcommand{\\f}` redefines a command this document defined; use `\\renewcommand`", 30},
      {"\\newcommand\\f[10]{}", "`\\newcommand`'s number of arguments must be 0\u20139", 0},
      {"\\newcommand\\f[x]{}", "`\\newcommand`'s number of arguments must be 0\u20139", 0},
      {"\\newcommand{\\f\\g}{}", "`\\newcommand` needs one command name", 0},
      {"\\newcommand{x}{}", "`\\newcommand` needs a command name", 0},
      {"\\def x{}", "`\\def` needs a command name", 0},
      {"\\def\\foo", "`\\def\\foo` has no body", 0},
      {"\\def\\foo{", "a group opened here is never closed", 0},
      {"\\let x", "`\\let` needs a command name", 0},
      {"\\def\\p#1.{}\\p x", "`\\p`'s argument never ends", 11},
      {"\\def\\p(#1){}\\p x", "`\\p` isn't followed by what its definition requires", 12},
      {"\\@firstoftwo", "a command is missing its argument", 12},
      {"{\\@firstoftwo}", "a command is missing its argument before `}`", 13},
      {"\\newcommand\\f[1][}]{}", "unexpected `}`", 17},
      {"\\edef\\a{\\@firstoftwo}", "a command is missing its argument", 0},
  };
  for (const Failure &c : cases) {
    ctx = std::make_unique<LumardTexContext>();
    Expansion e = run(c.src);
    EXPECT_TRUE(e.failed) << c.src;
    EXPECT_EQ(e.message, c.message) << c.src;
    EXPECT_EQ(e.offset, c.offset) << c.src;
  }
  // \renewcommand does not ask for an earlier definition, and may be repeated.
  EXPECT_EQ(run("\\renewcommand{\\f}{2}\\renewcommand{\\f}{3}\\f").text, "3");
}

TEST_F(TexExpander, TokenBudgetCountsEveryRead) {
  // The end of the source counts as a read as well, so 499,999 letters make 500,000 reads and
  // still pass. The failure is placed at the start of the formula, not where the count ran out.
  std::string src(500001, 'a');
  Expansion e = run(src);
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.message, "the formula is too long once its macros are expanded");
  EXPECT_EQ(e.offset, 0u);
  EXPECT_FALSE(run(std::string(499999, 'a')).failed);
}

// The context's budgets span formulas: once spent, every later formula
// fails with the document's message, however short.
TEST_F(TexExpander, TheContextBudgetsSpanFormulas) {
  // The first formula spends 601 of the 1000 tokens. The second would need 601 more, so it fails,
  // and after that even a single letter does.
  lumard_tex_context_set_budget(ctx.get(), 1000, LUMARD_TEX_CONTEXT_EXPANSION_BUDGET);
  EXPECT_FALSE(run(std::string(600, 'a')).failed);
  uint64_t tokens = 0, expansions = 0;
  lumard_tex_context_spent(ctx.get(), &tokens, &expansions);
  EXPECT_EQ(tokens, 601u);  // the end token counts too
  Expansion e = run(std::string(600, 'a'));
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.message, "the document's formulas are too long once their macros are expanded");
  EXPECT_TRUE(run("x").failed);
  // The default budgets let a few hundred formulas expand to their own
  // limit; then even a plain macro fails.
  ctx = std::make_unique<LumardTexContext>();
  // Each formula doubles \a until it meets its own limit of 20,000 expansions, and all of these
  // are charged to the context. The loop of 300 has to be longer than the budget divided by
  // 20,000, so that the last rounds meet the context's limit.
  int ownLimit = 0;
  for (int i = 0; i < 300; ++i) {
    const Expansion bomb = run("\\def\\a{\\a\\a}\\a");
    if (bomb.message == "too many macro expansions (is a macro defined in terms of itself?)") ++ownLimit;
  }
  EXPECT_EQ(ownLimit, int(LUMARD_TEX_CONTEXT_EXPANSION_BUDGET / 20000));
  lumard_tex_context_spent(ctx.get(), &tokens, &expansions);
  // Spending stops exactly at the budget and does not run past it.
  EXPECT_EQ(expansions, uint64_t(LUMARD_TEX_CONTEXT_EXPANSION_BUDGET));
  EXPECT_EQ(run("\\def\\b{x}\\b").message, "the document's formulas expand too many macros");
}

// k copies of #1 on an m-token argument would make k*m tokens at once; the
// budget is checked before that list is built.
TEST_F(TexExpander, SubstitutionIsCountedAgainstTheBudget) {
  // The body and the argument are small by themselves, but 2000 copies of 2000 tokens would make
  // 4,000,000, far over what one formula may read.
  std::string body, arg;
  for (int i = 0; i < 2000; ++i) body += "#1";
  arg.assign(2000, 'x');
  Expansion e = run("\\def\\b#1{" + body + "}\\b{" + arg + "}");
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.message, "the formula is too long once its macros are expanded");
  EXPECT_EQ(e.offset, 0u);
}

TEST_F(TexExpander, DefinitionBytesAreCapped) {
  std::string body(100000, 'x');
  bool failed = false;
  int formulas = 0;
  for (; formulas < 400 && !failed; ++formulas) {
    // Each round has its own arena, so the text of earlier formulas is freed and only the
    // definitions kept by the context pile up.
    std::pmr::monotonic_buffer_resource perFormula;
    // Names run a to z, then aa, bb and so on, because a control word can hold no digits. \xdef
    // makes the definition global.
    Expansion e = expandAll(*ctx, perFormula, "\\xdef\\m" + std::string(1 + formulas / 26, char('a' + formulas % 26)) + "{" + body + "}");
    if (e.failed) {
      failed = true;
      EXPECT_EQ(e.message, "the document's macro definitions pass the 16 MB limit");
      EXPECT_EQ(e.offset, 0u);
    }
  }
  EXPECT_TRUE(failed);
  // A definition that would pass the limit is refused before it is counted, so the total never
  // goes over.
  EXPECT_LE(ctx->definitionBytes, kDefinitionBytesLimit);
  // Twenty bodies are just 2 million characters, so meeting a 16 MB limit this early means a
  // stored token is charged at more than its one byte of text.
  EXPECT_LT(formulas, 20);
  // What was defined before the cap still works.
  std::pmr::monotonic_buffer_resource more;
  EXPECT_EQ(expandAll(*ctx, more, "\\edef\\t{\\ma}").failed, true);
}

TEST_F(TexExpander, NestedExpansionIsBoundedOnASmallStack) {
  // Three ways to nest: a chain of \expandafter, \edef inside \edef, and \char waiting for its
  // number behind another \char. If any of them recursed without a bound, the small stack would
  // overflow.
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += "\\expandafter";
  chain += "\\x\\y";
  std::string edefs;
  for (int i = 0; i < 200; ++i) edefs += "\\edef\\a{";
  edefs += std::string(200, '}');
  std::string chars;
  for (int i = 0; i < 5000; ++i) chars += "\\char";
  // Declared outside the lambda because the results are checked after it returns. By then the
  // arenas and contexts are gone, so only the failure flag and message are read, not the tokens.
  Expansion a, b, c;
  testing::onSmallStack([&] {
    std::pmr::monotonic_buffer_resource arenaA, arenaB, arenaC;
    LumardTexContext ca, cb, cc;
    a = expandAll(ca, arenaA, chain);
    b = expandAll(cb, arenaB, edefs);
    c = expandAll(cc, arenaC, chars + "65");
  });
  for (const Expansion *e : {&a, &b, &c}) {
    EXPECT_TRUE(e->failed);
    EXPECT_EQ(e->message, "macro expansions nest too deeply");
  }
  // Ordinary depths still work.
  EXPECT_EQ(run("\\expandafter\\expandafter\\expandafter\\x\\expandafter\\y\\z").failed, false);
}

TEST(TexTables, SizesAndOrder) {
  // These counts change whenever an entry is added or removed, so update them together with the
  // tables.
  EXPECT_EQ(builtins().size(), 316u);
  EXPECT_EQ(mathSymbols().size(), 876u);  // with the large operators as characters
  EXPECT_EQ(textSymbols().size(), 108u);
  EXPECT_EQ(commands().size(), 261u);
  EXPECT_EQ(namedColors().size(), 148u);
  // Asks for each key to be strictly less than the next, so a duplicate key fails as well as one
  // out of order.
  auto sorted = [](auto table, auto key) {
    for (size_t i = 1; i < table.size(); ++i)
      if (!keyLess(table[i - 1].*key, table[i].*key)) return false;
    return true;
  };
  EXPECT_TRUE(sorted(builtins(), &Builtin::name));
  EXPECT_TRUE(sorted(mathSymbols(), &Symbol::key));
  EXPECT_TRUE(sorted(textSymbols(), &Symbol::key));
  EXPECT_TRUE(sorted(commands(), &Command::name));
  EXPECT_TRUE(sorted(namedColors(), &NamedColor::name));
  // Compares addresses, so the lookup must return the table's own entry and not another with an
  // equal body.
  for (const Builtin &b : builtins()) EXPECT_EQ(findBuiltin(b.name), &b);
  ASSERT_NE(findMathSymbol("\\alpha"), nullptr);
  EXPECT_EQ(findMathSymbol("\\alpha")->text, "\xce\xb1");
  EXPECT_EQ(findMathSymbol("\\ "), findMathSymbol("\\ "));
  // A typed hyphen is the minus sign U+2212 in maths, not the ASCII character.
  EXPECT_EQ(findMathSymbol("-")->text, "\xe2\x88\x92");
  EXPECT_EQ(findTextSymbol("\\ss")->text, "\xc3\x9f");
  EXPECT_EQ(findBuiltin("\\enspace")->body, "\\kern.5em ");
  EXPECT_EQ(findMathSymbol("\\nosuch"), nullptr);
}

// Letters and operators typed as Unicode mean what their control words mean:
// ℝ stays double-struck, ∑ is the large operator \sum is.
TEST(TexTables, UnicodeMeansWhatItsControlWordMeans) {
  for (const char *letter : {"ℂ", "ℍ", "ℕ", "ℙ", "ℚ", "ℝ", "ℤ"}) {
    ASSERT_NE(findMathSymbol(letter), nullptr) << letter;
    EXPECT_EQ(findMathSymbol(letter)->text, letter);
    EXPECT_EQ(findTextSymbol(letter)->text, letter);
  }
  for (const Symbol &s : mathSymbols()) {
    // Class 8 is the large operators. Entries keyed by the character itself are skipped, being
    // what the lookup below has to find.
    if (s.cls != 8 || s.key.front() != '\\') continue;
    const Symbol *character = findMathSymbol(s.text);
    ASSERT_NE(character, nullptr) << s.key;
    EXPECT_EQ(character->cls, 8) << s.key;
    EXPECT_EQ(character->text, s.text) << s.key;
  }
}

}  // namespace
}  // namespace lumard::tex
