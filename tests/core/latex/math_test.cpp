// Math: inline forms, math fences, equation numbers and tags, rows of the
// aligned environments, and the labels of numbered formulas.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "core/latex/latex_support.h"
#include "latex/reader.h"

namespace lumard::test {
namespace {

// A formula that holds a backtick falls back to plain dollars, because the dollar-backtick form
// would end at that backtick. A blank formula writes nothing. In the two-line case the line feed
// becomes a space beside the blank already there, hence two spaces before y.
TEST(LatexMath, Inline) {
  expectAll({
      {"$x$", "$`x`$\n"},
      {"$a`b$", "$a`b$\n"},
      {"a $ $ b", "a b\n"},
      {"$a$$b$", "$`a`$$`b`$\n"},
      {"\\(x\n y\\label{q}\\)", "$`x  y`$\n"},
      {"\\begin{math}z\\end{math}", "$`z`$\n"},
      {"$a\\$b$", "$`a\\$b`$\n"},
  });
  // Both written forms must parse back to the same kind of math node.
  EXPECT_EQ(treeOf("$x$ and $a`b$"), "document(p($('x') ' and ' $('a`b')))");
}

// A starred form, \nonumber or the source's own \tag each keep the automatic number away. Inside a
// heading a display turns into inline math, since a fence cannot stand in a heading's line.
TEST(LatexMath, UnnumberedDisplays) {
  expectAll({
      {"$$y$$", "```math\ny\n```\n"},
      {"\\[z\\label{e}\\]", "```math\nz\n```\n"},
      {"\\begin{equation*}a\\end{equation*}", "```math\na\n```\n"},
      {"\\begin{equation}a\\nonumber\\end{equation}", "```math\na\n```\n"},
      {"\\begin{equation}a \\tag{*}\\end{equation}", "```math\na \\tag{*}\n```\n"},
      {"\\begin{displaymath}d\\end{displaymath}", "```math\nd\n```\n"},
      {"\\section{T $$q$$}", "# 1 T $`q`$\n"},
  });
  // The display ends the paragraph before it, and the text after it starts a new one.
  EXPECT_EQ(treeOf("a $$y$$ b"), "document(p('a') math('y') p('b'))");
}

TEST(LatexMath, NumberedEquations) {
  // The label is taken out of the formula, and the number follows as a \tag line of its own inside
  // the fence.
  EXPECT_EQ(markdownOf("\\begin{equation}\\label{e} E=mc^2 \\end{equation} \\begin{equation}b\\end{equation}"),
            "```math\nE=mc^2\n\\tag{1}\n```\n\n```math\nb\n\\tag{2}\n```\n");
  // The \notag row uses up no number, so the rows get 1, none and 2. The closing row break adds no
  // fourth row.
  EXPECT_EQ(markdownOf("\\begin{align}\na &= b \\\\\nc &= d \\notag \\\\\ne &= f \\\\\n\\end{align}"),
            "```math\n\\begin{align*}\na &= b \\tag{1} \\\\\nc &= d  \\\\\ne &= f \\tag{2}\n\\end{align*}\n```\n");
  // A multline is written as gather* with a single number, placed on its last row.
  EXPECT_EQ(markdownOf("\\begin{multline}a\\\\b\\\\c\\\\\\end{multline}"),
            "```math\n\\begin{gather*}\na \\\\\nb \\\\\nc \\tag{1}\n\\end{gather*}\n```\n");
  // The second & of an eqnarray row is dropped, so the blanks on both sides of it remain as two.
  EXPECT_EQ(markdownOf("\\begin{eqnarray}a & = & b\\end{eqnarray}"),
            "```math\n\\begin{align*}\na & =  b \\tag{1}\n\\end{align*}\n```\n");
  // The column count is passed through as the start of the body.
  EXPECT_EQ(markdownOf("\\begin{alignat*}{2}a &= b & c &= d\\end{alignat*}"),
            "```math\n\\begin{alignat*}\n{2}a &= b & c &= d\n\\end{alignat*}\n```\n");
  // An empty row between two breaks is still a row and takes number 2; only an empty last row is
  // dropped.
  EXPECT_EQ(markdownOf("\\begin{gather}a\\\\\\\\b\\end{gather}"),
            "```math\n\\begin{gather*}\na \\tag{1} \\\\\n \\tag{2} \\\\\nb \\tag{3}\n\\end{gather*}\n```\n");
  EXPECT_EQ(treeOf("\\begin{align}a\\\\b\\end{align}"), "document(math('\\begin{align*}' 'a \\tag{1} \\\\' "
                                                          "'b \\tag{2}' '\\end{align*}'))");
}

// A commented-out row of an aligned formula is no row and takes no number.
TEST(LatexMath, CommentedRowsTakeNoNumber) {
  EXPECT_EQ(markdownOf("\\begin{align}\na&=b \\\\\n% c&=d \\\\\ne&=f\n\\end{align}"),
            "```math\n\\begin{align*}\na&=b \\tag{1} \\\\\ne&=f \\tag{2}\n\\end{align*}\n```\n");
  // The break inside the comment splits nothing, while \% starts no comment, so the break after it
  // does end its row.
  EXPECT_EQ(markdownOf("\\begin{gather}\na \\\\ % b \\\\\n  c \\% \\\\ d\\\\%\n\\end{gather}"),
            "```math\n\\begin{gather*}\na \\tag{1} \\\\\nc \\% \\tag{2} \\\\\nd \\tag{3}\n\\end{gather*}\n```\n");
  // A label in a comment names nothing.
  EXPECT_EQ(markdownOf("\\begin{align}a % \\label{x}\n\\\\ b\\label{y}\\end{align}\\ref{x} \\ref{y}"),
            "```math\n\\begin{align*}\na \\tag{1} \\\\\nb \\tag{2}\n\\end{align*}\n```\n\n?? 2\n");
}

TEST(LatexMath, BookNumbersAndChapters) {
  // The equation before any chapter is plain 1. Each chapter restarts the count, so the second
  // equation of the third chapter is 3.2.
  std::string md = markdownOf(
      "\\begin{equation}p\\end{equation}\\chapter{A}\\chapter{B}\\chapter{C}"
      "\\begin{equation}x\\end{equation}\\begin{equation}y\\end{equation}");
  EXPECT_NE(md.find("p\n\\tag{1}"), std::string::npos) << md;
  EXPECT_NE(md.find("y\n\\tag{3.2}"), std::string::npos) << md;
}

// A multline is one formula: a label on its first row names its number.
TEST(LatexMath, MultlineLabelsNameTheFormula) {
  // The plain equation takes 1, so the multline is 2: printed on its last row, though the label
  // stands on its first.
  std::string md = markdownOf("\\section{S}\\begin{equation}a\\end{equation}"
                              "\\begin{multline}\\label{m} p \\\\ q\\end{multline}\\eqref{m}");
  EXPECT_NE(md.find("q \\tag{2}"), std::string::npos) << md;
  EXPECT_NE(md.find("\n\n(2)\n"), std::string::npos) << md;
}

// In a book's appendix the chapter is a letter, in equation numbers too.
TEST(LatexMath, AppendixChapterLetters) {
  // \appendix restarts the chapters as letters, so the second chapter is A, and its equation and
  // its figure are both A.1.
  std::string md = markdownOf("\\chapter{A}\\appendix\\chapter{B}\\begin{equation}\\label{e}x\\end{equation}"
                              "\\begin{figure}\\caption{c}\\end{figure}\\ref{e}");
  EXPECT_NE(md.find("\\tag{A.1}"), std::string::npos) << md;
  EXPECT_NE(md.find("<strong>Figure A\\.1:</strong>"), std::string::npos) << md;
  EXPECT_NE(md.find("\n\nA\\.1\n"), std::string::npos) << md;
}

// The fence mend: a line of backticks in a formula must not close it.
TEST(LatexMath, FenceOutrunsBackticks) {
  // The formula has a line of three backticks, so the fence grows to four; a fence closes only on
  // a run at least as long as its opening.
  std::string source = "$$a\n```\nb$$ after";
  EXPECT_EQ(markdownOf(source), "````math\na\n```\nb\n````\n\nafter\n");
  EXPECT_EQ(treeOf(source), "document(math('a' '```' 'b') p('after'))");
}

TEST(LatexMath, SplitRows) {
  std::pmr::monotonic_buffer_resource arena;
  // Copies each row into a string of its own, so that whole lists can be compared.
  auto rows = [&](std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view row : latex::splitRows(&arena, text)) out.emplace_back(row);
    return out;
  };
  using Rows = std::vector<std::string>;
  EXPECT_EQ(rows("a \\\\ b"), (Rows{"a ", " b"}));
  // The optional length after a break goes with the break. A break at the very end leaves an empty
  // last row here, unlike in the written formulas above.
  EXPECT_EQ(rows("a\\\\[2pt] b\\\\"), (Rows{"a", " b", ""}));
  // A break inside a nested environment or a brace group belongs to that inner text. An escaped
  // brace opens no group, so the breaks after it still split.
  EXPECT_EQ(rows("x \\begin{aligned} p \\\\ q \\end{aligned} \\\\ r"),
            (Rows{"x \\begin{aligned} p \\\\ q \\end{aligned} ", " r"}));
  EXPECT_EQ(rows("{r \\\\ s} \\\\ \\{ t \\\\ u"), (Rows{"{r \\\\ s} ", " \\{ t ", " u"}));
  EXPECT_EQ(rows(""), (Rows{""}));
}

TEST(LatexMath, StripCommand) {
  std::pmr::monotonic_buffer_resource arena;
  std::string_view text = "a\\label {x}b\\labels c";
  // The last argument says whether the command's braces go with it. Blanks before the brace are
  // allowed, and a longer word such as \labels is left alone.
  EXPECT_EQ(latex::stripCommand(&arena, text, "label", true), "ab\\labels c");
  EXPECT_EQ(latex::stripCommand(&arena, "a\\notag\\notagx", "notag", false), "a\\notagx");
  // With nothing to strip, the result must point at the input's own bytes, so pointers are
  // compared and not text.
  std::string_view none = "nothing here";
  EXPECT_EQ(latex::stripCommand(&arena, none, "label", true).data(), none.data());  // no copy
}

}  // namespace
}  // namespace lumard::test
