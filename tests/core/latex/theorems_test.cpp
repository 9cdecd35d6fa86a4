// Theorem-like environments: heads, shared counters, numbering within
// sections, styles, notes and references.
#include <gtest/gtest.h>

#include <string>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

// Runs small LaTeX documents through the translator and compares the Markdown that comes out,
// mostly as whole strings, so spacing and escapes such as `\\.` count too. The helper here puts
// declarations in the preamble and the theorems in the body. Each call builds a separate document,
// so numbering starts again at 1 in each case.
std::string document(const std::string &preamble, const std::string &body) {
  return "\\documentclass{article}\n" + preamble + "\n\\begin{document}\n" + body + "\n\\end{document}\n";
}

TEST(LatexTheorems, Heads) {
  // The `c_str()` pointers refer to temporary strings that live only until this full expression
  // ends, so the cases must stay inside the call; moved to a named array they would dangle.
  expectAll({
      {document("\\newtheorem{thm}{Theorem}", "\\begin{thm}A.\\end{thm}\\begin{thm}\nB\n\\end{thm}").c_str(),
       "<strong>Theorem 1</strong>. <em>A\\.</em>\n\n<strong>Theorem 2</strong>. <em>B</em>\n"},
      {document("\\newtheorem{thm}{Theorem}\\newtheorem{lem}[thm]{Lemma}",
                "\\begin{thm}a\\end{thm}\\begin{lem}b\\end{lem}\\begin{thm}c\\end{thm}")
           .c_str(),
       "<strong>Theorem 1</strong>. <em>a</em>\n\n<strong>Lemma 2</strong>. <em>b</em>\n\n"
       "<strong>Theorem 3</strong>. <em>c</em>\n"},
      {document("\\theoremstyle{definition}\\newtheorem{defn}{Definition}", "\\begin{defn}up\\end{defn}").c_str(),
       "<strong>Definition 1</strong>. up\n"},
      {document("\\newtheorem*{rem}{Remark}", "\\begin{rem}r\\end{rem}").c_str(),
       "<strong>Remark</strong>. <em>r</em>\n"},
      {document("\\newtheorem{thm}{Theorem}", "\\begin{thm}[Fermat] x\\end{thm}").c_str(),
       "<strong>Theorem 1</strong> (Fermat). <em>x</em>\n"},
      {document("\\newtheorem{thm}{Theorem}[chap]", "\\section{S}\\begin{thm}x\\end{thm}").c_str(),
       "# 1 S\n\n<strong>Theorem 1</strong>. <em>x</em>\n"},
      {"\\begin{theorem*}t\\end{theorem*}\\begin{remark}r\\end{remark}",
       "<strong>Theorem</strong>. <em>t</em>\n\n<strong>Remark</strong>. r\n"},
      {document("\\newtheorem{thm}{Theorem}", "\\begin{thm}\n\nx\\end{thm}").c_str(),
       "<strong>Theorem 1</strong>. <em></em>\n\n<em>x</em>\n"},  // the style spans the blank line
      // A declared theorem comes before the built-in comment environment.
      {document("\\newtheorem{comment}{Comment}", "\\begin{comment}Reviewer text.\\end{comment}").c_str(),
       "<strong>Comment 1</strong>. <em>Reviewer text\\.</em>\n"},
      {"\\begin{comment}Hidden.\\end{comment}Shown.", "Shown\\.\n"},
  });
}

// Section A holds no proposition, so the first ones appear in section 2 as 2.1 and 2.2. Section C
// starts the count again at 3.1, while subsection D neither resets it nor adds a level, giving
// 3.2.
TEST(LatexTheorems, NumberedWithinSections) {
  std::string md = markdownOf(document(
      "\\newtheorem{prop}{Proposition}[section]",
      "\\section{A}\\section{B}\\begin{prop}p\\end{prop}\\begin{prop}q\\end{prop}\\section{C}"
      "\\begin{prop}r\\end{prop}\\subsection{D}\\begin{prop}s\\end{prop}"));
  // One search string spans both heads, so it also checks that nothing but a blank line separates
  // the two propositions.
  EXPECT_NE(md.find("<strong>Proposition 2\\.1</strong>. <em>p</em>\n\n<strong>Proposition 2\\.2</strong>"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("<strong>Proposition 3\\.1</strong>"), std::string::npos) << md;
  EXPECT_NE(md.find("<strong>Proposition 3\\.2</strong>"), std::string::npos) << md;
}

TEST(LatexTheorems, References) {
  // `\\cref{t}` comes before its label, so the name and number must be resolved from later text.
  std::string md = markdownOf(document("\\newtheorem{thm}{Theorem}\\newtheorem*{rem}{Remark}",
                                       "\\cref{t} \\begin{thm}\\label{t}x\\end{thm}\\begin{rem}\\label{r}y\\end{rem}"
                                       "\\ref{r}"));
  // The starred remark has no number of its own; a reference to its label shows 1, the number of
  // the theorem before it.
  EXPECT_EQ(md, "[Theorem 1](<#t>)\n\n<a name=\"t\"></a><strong>Theorem 1</strong>. <em>x</em>\n\n"
                "<a name=\"r\"></a><strong>Remark</strong>. <em>y</em>\n\n[1](<#r>)\n");
  // Parsing the Markdown again shows that the link and the anchor are read as nodes, not as
  // literal text. The 39 is the exact length of the expected prefix and must change with it.
  Parsed parsed(md);
  EXPECT_EQ(parsed.tree().substr(0, 39), "document(p(a('Theorem 1')) p(span:span ");
}

}  // namespace
}  // namespace lumard::test
