// Labels and references, figure and table captions with sub-figures, and
// images found beside the document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

namespace fs = std::filesystem;

// Checks what labels, references, captions and images turn into. The label tests join small floats
// from this helper with references and look for the resulting numbers, links and anchors; the
// caption comes before the label because a label takes the number last given. References may stand
// before the label they name. The image tests give the translator a temporary folder as the
// document's own, since which path is written depends on the files found there.
std::string figure(const std::string &caption, const std::string &label) {
  return "\\begin{figure}\\caption{" + caption + "}\\label{" + label + "}\\end{figure}\n";
}

TEST(LatexLabels, References) {
  std::string figures = figure("One", "f1") + figure("Two", "f2");
  // \ref shows the bare number, while \cref puts the kind in front and inside the link.
  std::string md = markdownOf(figures + "see \\ref{f1}, \\cref{f2}");
  EXPECT_NE(md.find("\n\nsee [1](<#f1>), [Figure 2](<#f2>)\n"), std::string::npos) << md;
  // Anchors are raw HTML (the float's div holds its anchor element);
  // references are links.
  EXPECT_EQ(treeOf(figure("One", "f1") + "\\ref{f1}"),
            "document(div(p(span:span strong('Figure 1:') ' One')) p(a('1')))");

  expectAll({
      {"\\ref{a,b}\\begin{figure}\\caption{c}\\label{a}\\end{figure}", "[1](<#a>), ??\n\n<div align=\"center\">\n\n"
                                                                          "<a name=\"a\"></a><strong>Figure 1:</strong> c\n\n</div>\n"},
      {"\\ref{nothing} \\pageref{} x", "?? x\n"},
      {"\\begin{equation}\\label{e}a\\end{equation} \\cref{e}", "```math\na\n\\tag{1}\n```\n\nEquation 1\n"},
      {"$$1$$\\begin{equation}b\\end{equation}\\begin{equation}c\\end{equation}\\begin{equation}d\\end{equation}"
       "\\begin{equation}e\\label{e}\\end{equation}\\eqref{e}",
       "```math\n1\n```\n\n```math\nb\n\\tag{1}\n```\n\n```math\nc\n\\tag{2}\n```\n\n```math\nd\n\\tag{3}\n```\n\n"
       "```math\ne\n\\tag{4}\n```\n\n(4)\n"},
  });
}

// jmlr's references name their kind themselves; no label key shows.
TEST(LatexLabels, NamedReferences) {
  // Here the kind stands outside the link, and two keys make it plural with a link for each
  // number.
  std::string md = markdownOf("\\section{Math}\\label{sec:math}\\section{More}\\label{sec:more}" + figure("One", "f1") +
                              "See \\sectionref{sec:math}, \\sectionref{sec:math,sec:more}, \\figureref{f1} and "
                              "\\equationref{nothing}.");
  EXPECT_NE(md.find("See Section [1](<#sec:math>), Sections [1](<#sec:math>) and [2](<#sec:more>), "
                    "Figure [1](<#f1>) and Equation ??\\."),
            std::string::npos)
      << md;
}

TEST(LatexLabels, FirstDefinitionWinsAndUnsafeNamesGetNoLink) {
  // The second figure's label is ignored but the figure still counts, so the third one is number
  // 3. A name with a space can be referred to by number, yet gets neither anchor nor link.
  std::string md = markdownOf(figure("One", "f") + figure("Two", "f") + figure("Three", "my fig") +
                              "\\ref{f} \\ref{my fig} \\hyperref[f]{go} \\hyperref[my fig]{stay} \\hyperref{x}");
  EXPECT_NE(md.find("\n\n[1](<#f>) 3 [go](<#f>) stay x\n"), std::string::npos) << md;
  EXPECT_EQ(md.find("name=\"my fig\""), std::string::npos) << md;
  // Named references take the heading's title.
  EXPECT_NE(markdownOf("\\nameref{s} \\section{Intro \\emph{x}}\\label{s}").find("[Intro <em>x</em>](<#s>)"),
            std::string::npos);
}

TEST(LatexLabels, CaptionNumbers) {
  // With chapters, figures are numbered within the chapter: the second one in chapter three is
  // 3.2, its point escaped in both caption and link.
  std::string book = "\\chapter{A}\\chapter{B}\\chapter{C}" + figure("x", "a") + figure("y", "b") + "\\ref{b}";
  std::string md = markdownOf(book);
  EXPECT_NE(md.find("<strong>Figure 3\\.2:</strong> y"), std::string::npos) << md;
  EXPECT_NE(md.find("[3\\.2](<#b>)"), std::string::npos) << md;

  // The sub-figures come before the caption, yet their labels already need its number: figure 2
  // gives 2a, 2b and 2c.
  std::string subfloats =
      figure("First", "f1") +
      "\\begin{figure}\\subfloat[a]{A}\\label{s1}\\subfloat[b]{B}\\label{s2}\\subfloat[c]{C}\\label{s3}"
      "\\caption{Second}\\label{f2}\\end{figure}\\ref{s1} \\ref{s2} \\ref{s3} \\ref{f2}";
  md = markdownOf(subfloats);
  // The float's four anchors are written together before its first caption, not beside the part
  // each one names.
  EXPECT_NE(md.find("A\n\n<a name=\"s1\"></a><a name=\"s2\"></a><a name=\"s3\"></a><a name=\"f2\"></a>(a) a\n\n"
                    "B\n\n(b) b\n\nC\n\n(c) c\n\n<strong>Figure 2:</strong> Second"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("[2a](<#s1>) [2b](<#s2>) [2c](<#s3>) [2](<#f2>)"), std::string::npos) << md;

  // The mend: a label inside the sub-figure's body names the sub-figure.
  md = markdownOf("\\section{S}\\begin{figure}\\subfloat[a]{A\\label{in}}\\subfloat[b]{B\\label{in2}}"
                  "\\subfloat{C\\label{bare}}\\end{figure}\\ref{in} \\ref{in2} \\ref{bare}");
  // A \subfloat without a caption takes no letter, so the label inside it shares 1b with the one
  // before. The figure counts as 1 even with no \caption.
  EXPECT_NE(md.find("[1a](<#in>) [1b](<#in2>) [1b](<#bare>)"), std::string::npos) << md;

  // Letters stop at z: the 26th and the 27th sub-figure both show it.
  std::string many = "\\begin{figure}";
  for (int i = 0; i < 27; ++i) many += "\\subfloat[s]{}";
  md = markdownOf(many + "\\end{figure}");
  EXPECT_NE(md.find("(y) s\n\n(z) s\n\n(z) s\n"), std::string::npos) << md;

  // A \captionof outside a float is numbered and can be referred to, here without a link. Tables
  // and figures count apart, so both are 1 in the second case.
  expectAll({
      {"\\captionof{table}{x}\\label{t}\\cref{t}", "<strong>Table 1:</strong> x\n\nTable 1\n"},
      {"\\begin{table}\\caption{t}\\end{table}\\begin{figure}\\caption{f}\\end{figure}",
       "<div align=\"center\">\n\n<strong>Table 1:</strong> t\n\n</div>\n\n<div align=\"center\">\n\n"
       "<strong>Figure 1:</strong> f\n\n</div>\n"},
  });
}

// Gives each test an empty folder of its own and removes it with its contents afterwards, so files
// made by one test cannot be found by another.
class LatexImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/lumard-images-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  void touch(const fs::path &name) {
    // Makes figs for figs/graph.png; for a bare name the parent is the test's folder, which
    // already exists.
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << "x";
  }
  std::string translate(const std::string &source) {
    // markdownOf passes no folder, so tests that need files found must come through here. The date
    // only fills the argument before the folder.
    Translated t = translateLatex(source, "1 May 2026", dir.string());
    EXPECT_EQ(t.status, LUMARD_OK);
    return t.text;
  }
  fs::path dir;
};

TEST_F(LatexImages, ResolvedBesideTheDocument) {
  // Both names exist with two extensions, to show which is preferred: pdf over eps, and png over
  // jpg.
  touch("plot.pdf");
  touch("plot.eps");
  touch("figs/graph.png");
  touch("figs/graph.jpg");
  EXPECT_EQ(translate("\\includegraphics[width=5cm]{plot}"), "![plot](<plot.pdf>)\n");
  EXPECT_EQ(translate("\\graphicspath{{figs/}}\\includegraphics{graph}"), "![graph](<figs/graph.png>)\n");
  EXPECT_EQ(translate("\\includegraphics{missing}"), "![missing](<missing>)\n");
  EXPECT_EQ(translate("\\includegraphics{figs/graph.jpg}"), "![graph\\.jpg](<figs/graph.jpg>)\n");
  EXPECT_EQ(translate("\\includegraphics{a<b}"), "a\\<b\n");
  // The alternative text is the last part of the path; its underscore starts a second text node.
  EXPECT_EQ(treeOf("\\includegraphics{x/y_z}"), "document(p(img('y' '_z')))");
}

// The image mend: a folder named again adds no look-ups, and past the
// translation's budget of look-ups images keep their path as written.
TEST_F(LatexImages, LookupsAreBounded) {
  touch("plot.png");
  std::string repeated;
  // If repeated folders counted, 1000 missing images times 2000 folders would be two million
  // look-ups, and plot would no longer be found.
  for (int i = 0; i < 2000; ++i) repeated += "\\graphicspath{{a/}}";
  for (int i = 0; i < 1000; ++i) repeated += "\\includegraphics{nothing}";
  EXPECT_NE(translate(repeated + "\\includegraphics{plot}").find("![plot](<plot.png>)"), std::string::npos);

  std::string many = "\\graphicspath{";
  // These 12000 folders all differ, so one missing image uses up the budget, and plot keeps its
  // bare name although plot.png exists.
  for (int i = 0; i < 12000; ++i) many += "{d" + std::to_string(i) + "/}";
  many += "}\\includegraphics{nothing}\\includegraphics{plot}";
  EXPECT_NE(translate(many).find("![plot](<plot>)"), std::string::npos);
}

}  // namespace
}  // namespace lumard::test
