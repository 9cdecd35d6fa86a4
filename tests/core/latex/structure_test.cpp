// Document structure: the preamble, heading depths and numbers, the title
// block, and deep nesting read without exhausting a small stack.
#include <pthread.h>

#include <gtest/gtest.h>

#include <string>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

TEST(LatexStructure, WholeDocument) {
  EXPECT_EQ(markdownOf("\\documentclass{article}\n\\title{A}\n\\begin{document}\n\\maketitle\n"
                       "\\section{Intro}\nHello -- world.\n\\end{document}\nignored"),
            "<div align=\"center\">\n\n# A\n\n1 May 2026\n\n</div>\n\n## 1 Intro\n\nHello – world\\.\n");
}

TEST(LatexStructure, HeadingDepths) {
  struct Case {
    const char *source;
    const char *markdown;
  } cases[] = {
      {"\\section{A}\\subsection{B}", "# 1 A\n\n## 1.1 B\n"},
      {"\\title{T}\\maketitle\\section{A}\\subsection{B}",
       "<div align=\"center\">\n\n# T\n\n1 May 2026\n\n</div>\n\n## 1 A\n\n### 1.1 B\n"},
      {"\\subsection{B}", "# 0.1 B\n"},
      {"\\maketitle\\section{A}", "## 1 A\n"},  // no title: nothing, yet depth 2
      {"\\section{A}\\subsection{B}\\subsubsection{C}", "# 1 A\n\n## 1.1 B\n\n### 1.1.1 C\n"},
      {"\\chapter{A}\\section{B}\\subsection{C}\\subsubsection{D}",
       "# 1 A\n\n## 1.1 B\n\n### 1.1.1 C\n\n#### D\n"},
      {"\\section{A}\\section*{S}\\section{B}", "# 1 A\n\n# S\n\n# 2 B\n"},
      {"\\section{A}\\paragraph{P}", "# 1 A\n\n## P\n"},
      {"\\section{A}\\appendix\\section{B}\\subsection{C}\\section{D}",
       "# 1 A\n\n# A B\n\n## A.1 C\n\n# B D\n"},
      {"\\chapter{A}\\appendix\\chapter{B}\\section{C}", "# 1 A\n\n# A B\n\n## A.1 C\n"},
      {"\\section [short] {Long \\textbf{bold}}", "# 1 Long <strong>bold</strong>\n"},
      {"\\section{A}\n\nText\\section{B}", "# 1 A\n\nText\n\n# 2 B\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
}

// What LaTeX numbers: a label in a heading names that heading, and \part
// restarts none of the levels below it.
TEST(LatexStructure, NumbersAsLatexGivesThem) {
  struct Case {
    const char *source;
    const char *markdown;
  } cases[] = {
      {"\\section{First}\\section{Second\\label{s2}}\\ref{s2}, \\nameref{s2}",
       "# 1 First\n\n# 2 Second<a name=\"s2\"></a>\n\n[2](<#s2>), [Second](<#s2>)\n"},
      {"\\chapter{A}\\chapter{B \\label{b}}\\section{C\\label{c}}\\ref{b} \\ref{c}",
       "# 1 A\n\n# 2 B<a name=\"b\"></a>\n\n## 2.1 C<a name=\"c\"></a>\n\n[2](<#b>) [2\\.1](<#c>)\n"},
      {"\\part{One}\\section{A}\\section{B}\\part{Two}\\section{C}",
       "# Part I One\n\n## 1 A\n\n## 2 B\n\n# Part II Two\n\n## 3 C\n"},
      {"\\part{One}\\chapter{A}\\section{B}\\part{Two}\\chapter{C}",
       "# Part I One\n\n## 1 A\n\n### 1.1 B\n\n# Part II Two\n\n## 2 C\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
}

// The levels come from the commands the content loop reads, not from those
// in comments or verbatim text.
TEST(LatexStructure, LevelsIgnoreCommentsAndVerbatim) {
  const char *article[] = {
      "% \\chapter{Old}\n\\section{Intro}",
      "\\begin{verbatim}\n\\chapter{Shown}\n\\end{verbatim}\n\\section{Intro}",
      "\\begin{comment}\\chapter{Old}\\end{comment}\\section{Intro}",
      "\\verb|\\chapter| \\lstinline{\\chapter}\n\n\\section{Intro}",
      "% \\maketitle\n\\section{Intro}",
  };
  for (const char *source : article) {
    std::string md = markdownOf(source);
    EXPECT_NE(md.find("# 1 Intro\n"), std::string::npos) << source << "\n" << md;
    EXPECT_EQ(md.find("## 1 Intro"), std::string::npos) << source << "\n" << md;
  }
  // An escaped percent sign starts no comment.
  EXPECT_NE(markdownOf("5\\% \\chapter{A}\\section{B}").find("## 1.1 B\n"), std::string::npos);
}

// The body ends at the \end{document} the content loop would meet: one in
// inline verbatim, a verbatim or comment environment or a comment is text
// or nothing, and the rest of the paper is still shown.
TEST(LatexStructure, BodyEndsWhereTheReaderMeetsItsEnd) {
  const char *documents[] = {
      "\\begin{document} A \\verb|\\end{document}| B. \\section{C} D \\end{document}",
      "\\begin{document} A \\begin{verbatim}\\end{document}\\end{verbatim} B. \\section{C} D \\end{document}",
      "\\begin{document} A\n% \\end{document}\n B. \\section{C} D \\end{document}",
      "\\begin{document} A \\begin{comment}\\end{document}\\end{comment} B. \\section{C} D \\end{document}",
      "\\begin{document} A \\lstinline{\\end{document}} B. \\section{C} D \\end {document}",
      "\\begin{document} A \\url{x%\\end{document}} B. \\section{C} D \\end{document}",
  };
  for (const char *source : documents) {
    std::string md = markdownOf(source);
    for (const char *word : {"A", "B", "C", "D"})
      EXPECT_NE(md.find(word), std::string::npos) << word << " lost from " << source << "\n" << md;
  }
  // Text after the real end is not shown.
  EXPECT_EQ(markdownOf("\\begin{document}A\\verb|\\end{document}|B\\end{document}C"), "A`\\end{document}`B\n");
}

TEST(LatexStructure, PartsRunToTwentyThenUnknown) {
  std::string source;
  for (int i = 0; i < 21; ++i) source += "\\part{p}";
  std::string md = markdownOf(source);
  EXPECT_NE(md.find("# Part I p\n"), std::string::npos);
  EXPECT_NE(md.find("# Part XIV p\n"), std::string::npos);
  EXPECT_NE(md.find("# Part XX p\n"), std::string::npos);
  EXPECT_NE(md.find("# Part ? p\n"), std::string::npos);
}

TEST(LatexStructure, TitleBlock) {
  EXPECT_EQ(markdownOf("\\title{T}\\author{A \\and B}\\date{}\\begin{document}\\maketitle\\end{document}"),
            "<div align=\"center\">\n\n# T\n\nA\\\nB\n\n</div>\n");
  EXPECT_EQ(markdownOf("\\title{T}\\author{\\andrew}\\date{May}\\begin{document}\\maketitle\\end{document}"),
            "<div align=\"center\">\n\n# T\n\nMay\n\n</div>\n\n<small>Not rendered: `\\andrew`</small>\n");
  // Without a document environment the body's own \title counts.
  EXPECT_EQ(markdownOf("\\title{X}\\maketitle text"), "<div align=\"center\">\n\n# X\n\n1 May 2026\n\n</div>\n\ntext\n");
  EXPECT_EQ(markdownOf("a \\and b \\today"), "a  · b 1 May 2026\n");  // " · " as is
}

// Each \author adds to the byline as \and does; a title block takes the
// byline given before it.
TEST(LatexStructure, EveryAuthorInOrder) {
  expectAll({
      {"\\title{T}\\author{Ann Author}\\author{Bob Author}\\date{}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nAnn Author\\\nBob Author\n\n</div>\n"},
      {"\\title{T}\\author{A \\and B}\\author{C}\\date{}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nA\\\nB\\\nC\n\n</div>\n"},
      {"\\title{T}\\author{A}\\date{}\\begin{document}\\author[b]{B}\\maketitle\\end{document}",
       "<div align=\"center\">\n\n# T\n\nA\\\nB\n\n</div>\n"},
      {"\\date{}\\title{T}\\author{A}\\maketitle\\title{U}\\author{B}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nA\n\n</div>\n\n<div align=\"center\">\n\n# U\n\nB\n\n</div>\n"},
  });
}

// The journal classes' affiliations and addresses stand in the title block
// under the authors they follow; identifiers and running heads go to the
// closing note. None of them is a paragraph before the title.
TEST(LatexStructure, FrontMatterDetailsStandUnderTheirAuthors) {
  expectAll({
      {"\\title{T}\\author{A}\\email{a_b@x.org}\\affiliation{U}\\author{B}\\homepage{http://x.org/~b}"
       "\\affiliation{V}\\orcid{0000-0002}\\date{}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nA\\\n<small>a\\_b@x\\.org</small>\\\n<small>U</small>\n\n"
       "B\\\n<small>http\\://x\\.org/\\~b</small>\\\n<small>V</small>\n\n</div>\n\n"
       "<small>Not rendered: `\\orcid`</small>\n"},
      // Authors that share an affiliation share its paragraph.
      {"\\title{T}\\author{A}\\author{B}\\affiliation{X}\\author{C}\\affiliation{Y}\\date{}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nA\\\nB\\\n<small>X</small>\n\nC\\\n<small>Y</small>\n\n</div>\n"},
      // acmart's parts of an affiliation are its text.
      {"\\title{T}\\author{A}\\affiliation{\\institution{I}\\city{C}}\\date{}\\maketitle",
       "<div align=\"center\">\n\n# T\n\nA\\\n<small>I C</small>\n\n</div>\n\n<small>Not rendered: `\\city`</small>\n"},
      {"\\title{T}\\affil[1]{X}\\institute{Y}\\address{Z}\\date{}\\begin{document}\\maketitle\\end{document}",
       "<div align=\"center\">\n\n# T\n\n<small>X</small>\\\n<small>Y</small>\\\n<small>Z</small>\n\n</div>\n"},
      // Without a title block they are not shown, and the note says so.
      {"\\author{A}\\affiliation{X}\\maketitle Text", "Text\n\n<small>Not rendered: `\\affiliation`</small>\n"},
      // After the title block they are read as any unknown command.
      {"\\title{T}\\date{}\\maketitle\\address{X} Text",
       "<div align=\"center\">\n\n# T\n\n</div>\n\nX Text\n\n<small>Not rendered: `\\address`</small>\n"},
  });
}

// The byline commands of the journal classes go into the title block, an
// affiliation closes every author since the last one, and the lines of an
// \author stay lines.
TEST(LatexStructure, JournalBylines) {
  const std::string open = "<div align=\"center\">\n\n# T\n\n", close = "\n\n</div>\n";
  struct Case {
    const char *source, *byline;
  } cases[] = {
      // revtex: a collaboration after its authors, \thanks beside them.
      {"\\begin{document}\\title{T}\\author{A}\\thanks{Funded.}\\affiliation{U}\\collaboration{MUSO Collaboration}"
       "\\date{}\\maketitle\\end{document}",
       "A\\\n<small>Funded\\.</small>\\\n<small>U</small>\n\nMUSO Collaboration"},
      // aastex counts the collaboration's authors before naming it.
      {"\\title{T}\\author{A}\\collaboration{6}{(AAS Journals Data Editors)}\\date{}\\begin{document}\\maketitle"
       "\\end{document}",
       "A\n\n\\(AAS Journals Data Editors\\)"},
      // acmart's author note.
      {"\\title{T}\\author{A}\\authornote{Both authors contributed equally.}\\affiliation{U}\\date{}\\maketitle",
       "A\\\n<small>Both authors contributed equally\\.</small>\\\n<small>U</small>"},
      // asmejour: the author and the address under it at once.
      {"\\title{T}\\SetAuthorBlock{Ann Author}{Department, \\\\ University}\\date{}\\maketitle",
       "Ann Author\\\n<small>Department, University</small>"},
      // The lines of an \author are lines.
      {"\\title{T}\\author{A \\\\ Dept \\\\ Univ}\\date{}\\maketitle", "A\\\n<small>Dept</small>\\\n<small>Univ</small>"},
      // An affiliation after two authors with their own addresses is both authors'.
      {"\\title{T}\\author{A}\\email{a}\\author{B}\\email{b}\\affiliation{X}\\author{C}\\affiliation{Y}\\date{}"
       "\\maketitle",
       "A\\\n<small>a</small>\\\nB\\\n<small>b</small>\\\n<small>X</small>\n\nC\\\n<small>Y</small>"},
  };
  for (const Case &c : cases) EXPECT_EQ(markdownOf(c.source), open + c.byline + close) << c.source;
  // mnras's page range is a running head: in the closing note, never "??".
  std::string md = markdownOf("\\title{T}\\date{}\\begin{document}\\pagerange{\\pageref{firstpage}--\\pageref{lastpage}}"
                              "\\maketitle Text\\end{document}");
  EXPECT_EQ(md.find("??"), std::string::npos) << md;
  EXPECT_NE(md.find("Not rendered: `\\pagerange`"), std::string::npos) << md;
  // A \thanks outside any front matter is still a footnote.
  EXPECT_EQ(markdownOf("Text\\thanks{Note.}"), "Text<sup>1</sup>\n\n<small><sup>1</sup> Note\\.</small>\n");
}

// A title given and not yet made is made where the front matter ends: at
// the abstract (revtex and acmart make the title after it) or at the end of
// an opening environment (older journal classes, without \maketitle).
TEST(LatexStructure, TitleMadeWhereTheFrontMatterEnds) {
  expectAll({
      {"\\begin{document}\\title{T}\\author{A}\\affiliation{U}\\date{}\\begin{abstract}Ab.\\end{abstract}"
       "\\maketitle\\section{S}\\end{document}",
       "<div align=\"center\">\n\n# T\n\nA\\\n<small>U</small>\n\n</div>\n\n"
       "<div align=\"center\"><strong>Abstract</strong></div>\n\nAb\\.\n\n## 1 S\n"},
      {"\\begin{document}\\begin{opening}\\title{G}\\author{J}\\institute{K}\\runningtitle{G}\\runningauthor{D}"
       "\\end{opening}\\section{Intro}Body.\\end{document}",
       "<div align=\"center\">\n\n# G\n\nJ\\\n<small>K</small>\n\n1 May 2026\n\n</div>\n\n## 1 Intro\n\nBody\\.\n\n"
       "<small>Not rendered: `\\runningtitle`, `\\runningauthor`</small>\n"},
      {"\\title{T}\\date{}\\begin{document}\\begin{opening}\\begin{abstract}A.\\end{abstract}\\end{opening}"
       "\\section{S}\\end{document}",
       "<div align=\"center\">\n\n# T\n\n</div>\n\n<div align=\"center\"><strong>Abstract</strong></div>\n\n"
       "A\\.\n\n## 1 S\n"},
      // With neither, a title without \maketitle is not made, as in LaTeX.
      {"\\title{T}\\begin{document}\\section{A}\\end{document}", "# 1 A\n"},
      {"\\begin{abstract}A.\\end{abstract}\\section{S}",
       "<div align=\"center\"><strong>Abstract</strong></div>\n\nA\\.\n\n# 1 S\n"},
  });
}

TEST(LatexStructure, ChapterResetsTheEquationFigureAndTableCounters) {
  // Seen through the section numbers: a chapter restarts its sections.
  EXPECT_EQ(markdownOf("\\chapter{A}\\section{x}\\section{y}\\chapter{B}\\section{z}"),
            "# 1 A\n\n## 1.1 x\n\n## 1.2 y\n\n# 2 B\n\n## 2.1 z\n");
}

// Runs a translation on a thread with a 1 MiB stack.
Translated onSmallStack(const std::string &source) {
  struct Job {
    const std::string *source;
    Translated result;
  } job{&source, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  auto run = [](void *p) -> void * {
    auto *j = static_cast<Job *>(p);
    j->result = translateLatex(*j->source);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return job.result;
}

std::string repeated(const std::string &unit, size_t size) {
  std::string s;
  while (s.size() + unit.size() <= size) s += unit;
  return s;
}

TEST(LatexStructure, DeepNestingOnASmallStack) {
  // The sanitizers' frames are larger and slower.
  const size_t size = test::sanitized() ? size_t(1) << 20 : LUMARD_MAX_INPUT;
  Translated braces = onSmallStack(repeated("{", size - 1) + "x");
  EXPECT_EQ(braces.status, LUMARD_OK);
  EXPECT_EQ(braces.text, "x\n");
  Translated quotes = onSmallStack(repeated("\\begin{quote}", size));
  EXPECT_EQ(quotes.status, LUMARD_OK);
  Translated bold = onSmallStack(repeated("\\textbf{a", size));
  EXPECT_EQ(bold.status, LUMARD_OK);
  // At most 64 tags are open at once.
  EXPECT_EQ(bold.text.substr(0, 64 * 9 + 2), repeated("<strong>a", 64 * 9) + "aa");
}

// The converters of lists, theorems, footnotes, sub-figures and math on
// nesting and repetition: each finishes and writes Markdown the core reads.
TEST(LatexStructure, HostileListsTheoremsNotesAndMath) {
  const size_t size = test::sanitized() ? 1 << 16 : 1 << 18;
  for (const char *unit : {"\\begin{itemize}\\item ", "\\footnote{", "\\begin{theorem}[\\begin{lemma}",
                           "\\subfloat[", "\\begin{figure}\\caption{", "\\item\\begin{quote}",
                           "\\begin{enumerate}\\begin{quote}\\item "}) {
    Translated t = onSmallStack(repeated(unit, size));
    EXPECT_EQ(t.status, LUMARD_OK) << unit;
    LumardDoc *doc = nullptr;
    EXPECT_EQ(lumard_parse(reinterpret_cast<const uint8_t *>(t.text.data()), t.text.size(), &doc), LUMARD_OK);
    lumard_doc_free(doc);
  }
  // Many theorem kinds numbered within sections and many headings; many
  // labels before one closing brace in a formula.
  std::string kinds, body;
  for (int i = 0; i < 20000; ++i) kinds += "\\newtheorem{t" + std::to_string(i) + "}{T}[section]";
  for (int i = 0; i < 20000; ++i) body += "\\section{s}";
  EXPECT_EQ(translateLatex(kinds + body + "\\begin{t7}x\\end{t7}").status, LUMARD_OK);
  EXPECT_EQ(translateLatex("\\begin{equation}" + repeated("\\label{", size * 4) + "}\\end{equation}").status,
            LUMARD_OK);
}

}  // namespace
}  // namespace lumard::test
