// Lists and footnotes: marker styles, nesting, wide markers, empty and
// labelled items, and notes written before the next heading.
#include <gtest/gtest.h>

#include <string>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

TEST(LatexLists, MarkersAlternateBetweenNeighbours) {
  std::string three = "\\begin{itemize}\\item a\\end{itemize}\n\\begin{itemize}\\item b\\end{itemize}\n"
                      "\\begin{itemize}\\item c\\end{itemize}";
  EXPECT_EQ(markdownOf(three), "* a\n\n- b\n\n* c\n");
  // Neighbouring lists stay apart in the Markdown core.
  EXPECT_EQ(treeOf(three), "document(ul(li(p('a'))) ul(li(p('b'))) ul(li(p('c'))))");
  expectAll({
      {"\\begin{enumerate}\\item a\\item b\\end{enumerate}\\begin{enumerate}\\item c\\item d\\end{enumerate}",
       "1) a\n2) b\n\n1. c\n2. d\n"},
      {"\\begin{itemize}\\item a\n\\begin{itemize}\\item b\n\\end{itemize}\n\\item c\\end{itemize}",
       "* a\n  * b\n* c\n"},
      {"\\begin{enumerate}\\item\\item b\\end{enumerate}", "1)\n2) b\n"},
      {"\\begin{itemize}\\item a\\item\\end{itemize}", "* a\n*\n"},
      {"\\begin{itemize}\\item[x] a\\end{itemize}", "* <strong>x</strong> a\n"},
      {"\\begin{description}\\item[Term] def \\item plain\\end{description}",
       "* <strong>Term</strong> def\n* plain\n"},
      {"\\begin{enumerate}\\item[(i)] a\\end{enumerate}", "* <strong>\\(i\\)</strong> a\n"},
      {"a \\item b", "a\n\nb\n"},
  });
}

TEST(LatexLists, TenthItemIndentsByFour) {
  std::string items;
  for (int i = 1; i <= 9; ++i) items += "\\item x ";
  std::string md = markdownOf("\\begin{enumerate}" + items + "\\item ten\\\\ more\n\npara\\end{enumerate}");
  EXPECT_NE(md.find("9) x\n10) ten\\\n    more\n\n    para\n"), std::string::npos) << md;
  Parsed parsed(md);
  EXPECT_EQ(parsed.tree().substr(parsed.tree().find("li(p('ten'")), "li(p('ten' br 'more') p('para'))))");
}

TEST(LatexLists, NestedBlocksStayInTheirItem) {
  std::string source = "\\begin{itemize}\\item a\n\\begin{quote}q\n\nr\\end{quote}\n"
                       "\\begin{enumerate}\\item n\\end{enumerate}\\item b\\end{itemize}";
  EXPECT_EQ(markdownOf(source), "* a\n\n  > q\n  >\n  > r\n  1) n\n* b\n");
  EXPECT_EQ(treeOf(source), "document(ul(li(p('a') quote(p('q') p('r')) ol1(li(p('n')))) li(p('b'))))");
}

// An item met inside a quote of the previous item ends the paragraph only;
// nothing it opens outlives the list.
TEST(LatexLists, ItemInsideAQuoteOfAnItem) {
  std::string md = markdownOf(
      "\\begin{itemize}\\item a\\begin{quote}q\\item r\\end{quote}\\item b\\end{itemize}after");
  EXPECT_EQ(md, "* a\n\n  > q\n  >\n  > r\n* b\n\nafter\n");
  // An item begun inside a quote ends with the quote.
  EXPECT_EQ(treeOf("\\begin{itemize}\\begin{quote}\\item a\\end{quote} b\\end{itemize} after"),
            "document(quote(ul(li(p('a')))) p('b') p('after'))");
}

TEST(LatexFootnotes, NotesBeforeTheNextHeading) {
  std::string md = markdownOf("\\section{A}x\\footnote{first} y\\footnote{second}\n\\section{B}z");
  EXPECT_EQ(md, "# 1 A\n\nx<sup>1</sup> y<sup>2</sup>\n\n<small><sup>1</sup> first</small>\n\n"
                "<small><sup>2</sup> second</small>\n\n# 2 B\n\nz\n");
  EXPECT_EQ(markdownOf("x\\footnote{at the end}"), "x<sup>1</sup>\n\n<small><sup>1</sup> at the end</small>\n");
  // A note in a heading keeps its mark; its text waits for the next flush.
  EXPECT_EQ(markdownOf("\\section{B\\footnote{n}}text\\section{C}"),
            "# 1 B<sup>1</sup>\n\ntext\n\n<small><sup>1</sup> n</small>\n\n# 2 C\n");
  EXPECT_EQ(markdownOf("\\footnotemark\\footnotemark\\footnotetext{A}"),
            "<sup>1</sup><sup>2</sup>\n\n<small><sup>2</sup> A</small>\n");
  EXPECT_EQ(markdownOf("a\\thanks{t}"), "a<sup>1</sup>\n\n<small><sup>1</sup> t</small>\n");
  EXPECT_EQ(markdownOf("x\\footnote{a\n\nb}"), "x<sup>1</sup>\n\n<small><sup>1</sup> a b</small>\n");
}

// An endnote is a note like a footnote: a mark in the text, the note after.
TEST(LatexFootnotes, EndnotesAreNotes) {
  EXPECT_EQ(markdownOf("Endnotes\\endnote{An endnote.} pose no problem"),
            "Endnotes<sup>1</sup> pose no problem\n\n<small><sup>1</sup> An endnote\\.</small>\n");
  EXPECT_EQ(markdownOf("a\\footnote{f} b\\endnote[7]{e}"),
            "a<sup>1</sup> b<sup>2</sup>\n\n<small><sup>1</sup> f</small>\n\n<small><sup>2</sup> e</small>\n");
}

}  // namespace
}  // namespace lumard::test
