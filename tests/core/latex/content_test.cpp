// The content loop: dashes, quotes, accents, control symbols, styles,
// environments and unknown commands.
#include <gtest/gtest.h>

#include <string>

#include "core/latex/latex_support.h"
#include "latex/accents.h"
#include "latex/tables.h"

namespace lumard::test {
namespace {

// Pins the exact Markdown the LaTeX translator writes for small pieces of running text. The first
// two tests query the lookup tables directly; the others hand source and result pairs to
// expectAll, which translates each source as a document of its own, so numbers and notes do not
// carry from one case to the next. The comparison is of whole strings, so the closing line feed
// and the Markdown escapes count too.
TEST(LatexTables, SizesAsListed) {
  latex::TableSizes sizes = latex::tableSizes();
  // These counts pin the tables' sizes: a row added or removed has to be matched by a new number
  // here.
  EXPECT_EQ(sizes.environments, 68u);  // with the front matter's opening
  EXPECT_EQ(sizes.theorems, 20u);
  EXPECT_EQ(sizes.symbols, 100u);  // with the TeX logos manuals name
  EXPECT_EQ(sizes.styled, 12u);
  EXPECT_EQ(sizes.fonts, 9u);
  EXPECT_EQ(sizes.ignored, 113u);  // with \rule
  EXPECT_EQ(latex::precomposedCount(), 314u);
  // Environment names are looked up only at 4 to 15 bytes.
  EXPECT_EQ(latex::environmentKind("thebibliography"), latex::EnvironmentKind::bibliography);
  // At 3 bytes this name is one short of the range, while thebibliography above fills it with 15.
  EXPECT_FALSE(latex::environmentKind("abc"));
  // In LaTeX \addcontentsline takes three arguments and the next command none. Zero is still a
  // found entry, distinct from the empty result of an unknown name.
  EXPECT_EQ(*latex::ignoredCommand("addcontentsline"), 3);
  EXPECT_EQ(*latex::ignoredCommand("IEEEoverridecommandlockouts"), 0);
}

TEST(LatexAccents, MarksAndPrecomposedLetters) {
  EXPECT_EQ(latex::precomposed('\'', "e"), "é");
  EXPECT_EQ(latex::precomposed('c', "c"), "ç");
  EXPECT_EQ(latex::precomposed('v', "Z"), "Ž");
  EXPECT_EQ(latex::precomposed('H', "o"), "ő");
  EXPECT_EQ(latex::precomposed('^', "ȷ"), "ĵ");
  EXPECT_EQ(latex::precomposed('u', "ı"), "ĭ");
  EXPECT_EQ(latex::precomposed('t', "o"), "");  // no single character
  // An empty result means no single character exists, so \v{\i} comes out as the base followed by
  // U+030C in the Accents test below.
  EXPECT_EQ(latex::precomposed('v', "ı"), "");
  EXPECT_EQ(*latex::accentMark('t'), U'\u0361');
  EXPECT_FALSE(latex::accentMark('x'));
}

TEST(LatexContent, DashesQuotesAndSymbols) {
  // Hyphens are taken three at a time first: four give an em dash and one left over, which is
  // escaped like the single hyphen in a-b.
  expectAll({
      {"a--b", "a–b\n"},
      {"a---b", "a—b\n"},
      {"a----b", "a—\\-b\n"},
      {"a-b", "a\\-b\n"},
      {"``word''", "“word”\n"},
      {"`word'", "‘word’\n"},
      {"a~b", "a\u00A0b\n"},
      {"\\S 2 \\textbackslash{} \\LaTeXe", "§2 \\\\ LaTeX2ε\n"},
      {"x\\xspace y", "xy\n"},  // a control word takes the blanks after it
      {"50\\% \\$5 \\#1 \\_ \\& \\{\\}", "50% \\$5 \\#1 \\_ \\& \\{\\}\n"},
      {"a\\,b a\\ b a\\!b", "a\u2009b a b ab\n"},
      {"\\ae\\ss{} \\o", "æß ø\n"},
  });
}

TEST(LatexContent, Accents) {
  // A mark follows its whole base, so \t{oo} puts it after both letters, and an empty base leaves
  // the mark alone.
  expectAll({
      {"\\'e", "é\n"},
      {"\\'{}", "\u0301\n"},
      {"\\c c", "ç\n"},
      {"\\v{\\i}", "ı\u030C\n"},
      {"\\\"{o}\\^{\\j}", "öĵ\n"},
      {"\\t{oo}", "oo\u0361\n"},
      {"\\'{*a*}", "\\*a\\*\u0301\n"},         // the base is escaped, never syntax
      {"\\'{<u>}", "\\<u\\>\u0301\n"},
      {"\\'{abcdefghij}", "abcdefghij\n"},     // 9 bytes or more: no accent
  });
}

TEST(LatexContent, GroupsStylesAndBreaks) {
  // A style that spans a blank line is closed before it and opened again after it, since inline
  // tags belong to one paragraph. Doubled line breaks collapse into one, and a break at the end of
  // a paragraph is dropped.
  expectAll({
      {"{\\bf a} b", "<strong>a</strong> b\n"},
      {"\\bf a\n\nb", "<strong>a</strong>\n\n<strong>b</strong>\n"},
      {"\\textbf{a\n\nb}", "<strong>a</strong>\n\n<strong>b</strong>\n"},
      {"x \\textbf{} y", "x <strong></strong> y\n"},
      {"\\textbf{}y", "y\n"},
      {"\\textit{a \\texttt{b}}", "<em>a <code>b</code></em>\n"},
      {"a\\\\[2pt] b", "a\\\nb\n"},
      {"a\\\\\\\\b\\\\", "a\\\nb\n"},
      {"a\\newline b\\par c", "a\\\nb\n\nc\n"},
      {"a } b \\end{x} c", "a b c\n"},
      {"\\vspace{3pt}\\usepackage[x]{y}\\setlength{\\a}{1pt}z", "z\n"},
      {"$x^2$ and $a$$b$", "$`x^2`$ and $`a`$$`b`$\n"},
  });
}

TEST(LatexContent, Environments) {
  // Inside a comment environment even \end{x} is skipped; only its own \end brings the text back.
  expectAll({
      {"\\begin{proof}x\\end{proof}", "<em>Proof.</em> x ∎\n"},
      {"\\begin{abstract}Short.\\end{abstract}",
       "<div align=\"center\"><strong>Abstract</strong></div>\n\nShort\\.\n"},
      {"a\\begin{quote}q\n\nr\\end{quote}b", "a\n\n> q\n>\n> r\n\nb\n"},
      {"\\begin{quote}\\begin{quote}deep\\end{quote}\\end{quote}", "> > deep\n"},
      {"\\begin{center}c\\end{center}", "<div align=\"center\">\n\nc\n\n</div>\n"},
      {"\\begin{flushright}r\\end{flushright}", "<div align=\"right\">\n\nr\n\n</div>\n"},
      {"\\begin{comment}hidden \\end{x}\\end{comment}shown", "shown\n"},
      {"\\begin{minipage}[t]{0.5\\textwidth}in\\end{minipage} out", "in out\n"},
      {"\\begin{figure}[h]fig\\end{figure}", "<div align=\"center\">\n\nfig\n\n</div>\n"},
  });
}

TEST(LatexContent, UnknownNamesAreListedOnce) {
  // Unknown names lose their markup but keep the text in their braces. The starred lemma counts as
  // known, so it gets no note.
  expectAll({
      {"\\begin{foo}a\\end{foo} \\begin{foo}b\\end{foo}",
       "a b\n\n<small>Not rendered: `foo environment`</small>\n"},
      {"\\foo[opt]{a}{b} \\foo", "a b\n\n<small>Not rendered: `\\foo`</small>\n"},
      {"\\foo\n\n{x}", "x\n\n<small>Not rendered: `\\foo`</small>\n"},
      {"\\begin{lemma*}l\\end{lemma*}", "<strong>Lemma</strong>. <em>l</em>\n"},
  });
}

}  // namespace
}  // namespace lumard::test
