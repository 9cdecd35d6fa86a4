// The command dispatcher: boxes and font changes, inline verbatim, links,
// quotes, the title separator, the missing-file note, and the commands
// whose arguments must not leak into the page.
#include <gtest/gtest.h>

#include <string>

#include "core/latex/latex_support.h"
#include "latex/reader.h"

namespace lumard::test {
namespace {

TEST(LatexCommands, TableHoldsItsNames) { EXPECT_EQ(latex::commandTableSize(), 90u); }

TEST(LatexCommands, Dispatch) {
  expectAll({
      {"\\textsc{Small Caps}", "Small Caps\n"},
      {"\\makebox[3cm][l]{x}", "x\n"},
      {"\\verb|a{b|", "`a{b`\n"},
      {"\\verb*+x+", "`x`\n"},
      {"\\verb|a``b|", "```a``b```\n"},
      {"\\verb|`a|", "`` `a ``\n"},
      {"\\verb\xC3\xA9x\xC3\xA9 y", "`x` y\n"},  // a two-byte delimiter is one character
      {"\\lstinline[language=C]{int x;}", "`int x;`\n"},
      {"\\lstinline!int x;!", "`int x;`\n"},
      {"\\lstinline{a%b}", "`a%b`\n"},
      {"\\mintinline{c}{int y;} \\mintinline{c}|z|", "`int y;` `z`\n"},
      {"\\href{a\\%b}{text}", "[text](<a%b>)\n"},
      {"\\href{http://x.org/a b\\_c}{\\emph{t}}", "[<em>t</em>](<http://x.org/ab_c>)\n"},
      {"\\href{a<b}{text}", "text\n"},
      {"\\url{http://x.org/a%20b} next", "[http\\://x\\.org/a%20b](<http://x.org/a%20b>) next\n"},
      {"\\url{a{b}c}d", "[a\\{b\\}c](<a{b}c>)d\n"},
      {"\\nolinkurl{x.org}", "[x\\.org](<x.org>)\n"},
      {"\\enquote{x}", "“x”\n"},
      {"a \\and b", "a  · b\n"},
      {"\\LumardMissingFile{chap*1}", "<small>Included file “chap\\*1” isn’t available here.</small>\n"},
      {"a\\newline b\\linebreak[3] c", "a\\\nb\\\nc\n"},
      {"\\textcolor{red}{x}\\colorbox{blue}{y}", "xy\n"},
      {"\\footnotemark\\footnotemark", "<sup>1</sup><sup>2</sup>\n"},
      {"a\\textcolor^\\", "a\n"},  // an argument that is a backslash ending the text
  });
}

// Commands whose converters write elsewhere read their arguments, so no
// key, option or label shows in the text.
TEST(LatexCommands, ArgumentsDoNotLeak) {
  std::string md = markdownOf(
      "a\\label{l} \\ref{l} \\cite[p. 5]{k} \\citet{k} \\nocite{*} \\includegraphics[width=3cm]{img} "
      "\\newtheorem{thm}[x]{Theorem}[section] \\theoremstyle{remark} \\graphicspath{{figs/}} "
      "\\bibliographystyle{plain} \\addbibresource[x]{refs.bib} \\hyperref[l]{} z");
  for (const char *leak : {"width", "Theorem", "section", "remark", "figs", "refs", "plain"})
    EXPECT_EQ(md.find(leak), std::string::npos) << leak << " in " << md;
  EXPECT_NE(md.find('z'), std::string::npos);
}

// An unknown command's arguments stay in the text, each a piece of its own.
TEST(LatexCommands, UnknownCommandKeepsItsBracedText) {
  EXPECT_EQ(markdownOf("a \\foo[opt]{a}{b} \\foo c"), "a a b c\n\n<small>Not rendered: `\\foo`</small>\n");
  EXPECT_EQ(markdownOf("\\foo{6}{(Editors)}"), "6 \\(Editors\\)\n\n<small>Not rendered: `\\foo`</small>\n");
  EXPECT_EQ(markdownOf("\\foo{}{b}"), "b\n\n<small>Not rendered: `\\foo`</small>\n");
  EXPECT_EQ(markdownOf("\\foo\n\n{x}"), "x\n\n<small>Not rendered: `\\foo`</small>\n");
}

// \string writes the name of the control sequence after it and never runs
// it: manuals name commands so.
TEST(LatexCommands, StringWritesANameAsText) {
  expectAll({
      {"The command {\\tt\\string\\colnumbers} can be", "The command <code>\\\\colnumbers</code> can be\n"},
      {"\\string\\{ and \\string~ x", "\\\\\\{ and \\~ x\n"},
      {"\\newcommand{\\foo}{X}\\string\\foo y", "\\\\fooy\n"},
  });
  // A command named in a footnote is no heading of its own.
  std::string md = markdownOf("\\section{S} \\subsection{V\\footnote{in \\texttt{\\string\\section[Foo]\\{Foo\\}}}} "
                              "\\subsection{After} \\section{Next}");
  for (const char *text : {"## 1.1 V", "## 1.2 After", "# 2 Next", "\\\\section\\[Foo\\]\\{Foo\\}"})
    EXPECT_NE(md.find(text), std::string::npos) << text << " not in\n" << md;
  // Nor does a named \chapter make an article a book.
  EXPECT_NE(markdownOf("\\string\\chapter \\section{A}").find("# 1 A"), std::string::npos);
}

// Commands that only shape the page read their arguments and show none,
// and the commands manuals name stay named.
TEST(LatexCommands, ArgumentsOfShapeAndNamesOfCommands) {
  expectAll({
      {"a \\rule{2cm}{0.4pt} b \\rule[-1ex]{0pt}{3.5ex}c", "a b c\n"},
      {"\\begin{tabular}{ll}\\rule[-1ex]{0pt}{3.5ex} Article title & 16 pt.\\\\\\end{tabular}",
       "| Article title | 16 pt\\. |\n| :--- | :--- |\n"},
      {"Use \\cn{boldsymbol}, \\cs{section} or \\cmd{\\emph}.", "Use `\\boldsymbol`, `\\section` or `\\emph`\\.\n"},
      {"\\AmS-\\LaTeX, \\AmS-\\TeX{} and \\AmSTeX", "AmS\\-LaTeX, AmS\\-TeX and AmS-TeX\n"},
  });
}

// The url mend: `%` inside an address is not a comment, so the address
// keeps its closing brace and the text after it.
TEST(LatexCommands, AddressesAreReadVerbatim) {
  EXPECT_EQ(markdownOf("\\url{http://x.org/a%20b} next {c}"),
            "[http\\://x\\.org/a%20b](<http://x.org/a%20b>) next c\n");
  EXPECT_EQ(markdownOf("\\href{http://x.org/%7e}{here} after"), "[here](<http://x.org/%7e>) after\n");
  EXPECT_EQ(treeOf("\\url{http://x.org/a%20b} next"), "document(p(a('http' '://x' '.org/a%20b') ' next'))");
}

TEST(LatexCommands, CodeSpansAndLinksParseAsSuch) {
  EXPECT_EQ(treeOf("\\verb|a{b| \\lstinline!int x;! \\href{a\\%b}{text}"),
            "document(p(codespan ' ' codespan ' ' a('text')))");
}

}  // namespace
}  // namespace lumard::test
