// Citations, \bibitem lists, and the reference list printed from the
// bibliography files beside the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

namespace fs = std::filesystem;

// Several entries are odd on purpose: art occurs twice, conf has a space in its url, edited has no
// author, thesis has a month but no year, and one key contains a "<".
constexpr const char *kRefs = R"(
@string{acm = "ACM Press"}
@article{art, author = {Smith, John and Jones, Ann}, title = {On Things}, journal = {Journal},
  volume = 12, number = 3, pages = {1--10}, year = 2020, doi = { 10.1/x }, url = {http://x.org}}
@book{knuth, author = {Knuth, Donald E.}, title = {The {TeX}book}, publisher = acm # " New York",
  year = 1984, url = {http://tex.org/a_b}}
@inproceedings{conf, author = {A and B and C}, title = {Talk}, booktitle = {Proc. X}, year = {2001},
  url = {http://bad url}}
@misc{edited, editor = {Doe, Jane}, title = {Edited}}
@phdthesis{thesis, author = {Roe, R.}, title = {Thesis}, school = {MIT}, month = jan}
@misc{art, title = {a second art, ignored}}
@misc{a<b, title = {W}}
@techreport{who, author = {{World Health Organization}}, title = {Report}, year = 2021}
)";

// Gives each test a fresh temporary folder holding refs.bib, which is removed again afterwards.
class LatexCitations : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumard-cite-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    write("refs.bib", kRefs);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // translation opens it.
  void write(const std::string &name, const std::string &text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string markdown(const std::string &source) {
    Translated t = translateLatex(source, "1 May 2026", dir.string());
    // EXPECT and not ASSERT, because the ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_EQ(t.status, LUMARD_OK);
    return t.text;
  }
  // The first paragraph: the citations of a one-line body.
  std::string cited(const std::string &body) {
    // The bibliography command goes in its own paragraph after the body, so the keys resolve while
    // the reference list stays behind the first line feed, where the result is cut.
    std::string out = markdown(body + "\n\n\\bibliography{refs}");
    return out.substr(0, out.find('\n'));
  }

  fs::path dir;
};

// Each body is a document of its own, so numbers start at 1 in every case. A single optional
// argument is the note after the keys; with two, the first goes before them. Empty keys between
// commas are skipped, and an unknown key prints an unlinked question mark. Two authors are joined
// by "and", three become "et al.", and an editor stands in where there is no author. The key with
// "<" gets its number but no link.
TEST_F(LatexCitations, Forms) {
  struct Case {
    const char *source, *markdown;
  } cases[] = {
      {"\\cite{art,knuth}", "\\[[1](<#cite-art>), [2](<#cite-knuth>)\\]"},
      {"\\cite[see][p. 5]{art}", "\\[see [1](<#cite-art>), p\\. 5\\]"},
      {"\\cite[][p. 5]{art}", "\\[ [1](<#cite-art>), p\\. 5\\]"},
      {"\\cite[p. 5]{art}", "\\[[1](<#cite-art>), p\\. 5\\]"},
      {"\\citep*{ art , ,knuth}", "\\[[1](<#cite-art>), [2](<#cite-knuth>)\\]"},
      {"\\cite{}", "\\[\\]"},
      {"\\cite{nokey}", "\\[?\\]"},
      {"\\citet{art}", "Smith and Jones \\[[1](<#cite-art>)\\]"},
      {"\\textcite{conf,knuth}", "A et al. \\[[1](<#cite-conf>)\\], Knuth \\[[2](<#cite-knuth>)\\]"},
      {"\\citet{nokey}", "\\[?\\]"},
      {"\\citeauthor{edited} \\citeyear{art,knuth}", "Doe 2020, 1984"},
      {"\\cite{a<b}", "\\[1\\]"},
      {"x\\nocite{art}y", "xy"},
      {"\\citet{who}", "World Health Organization \\[[1](<#cite-who>)\\]"},  // one braced name
  };
  for (const Case &c : cases) EXPECT_EQ(cited(c.source), c.markdown) << c.source;
}

// The list follows the order of first citation, not that of the file. The unknown key takes no
// number, and naming refs twice prints one list. Where an entry has a doi, as art does, its url is
// left out; conf's url with a space is dropped too. The month of thesis isn't printed, as it has
// no year.
TEST_F(LatexCitations, ReferenceList) {
  std::string out = markdown(
      "\\section{S}\\cite{thesis,art,knuth,conf,edited,missing}\n\n\\bibliography{refs,refs}");
  EXPECT_EQ(out,
            "# 1 S\n\n"
            "\\[[1](<#cite-thesis>), [2](<#cite-art>), [3](<#cite-knuth>), [4](<#cite-conf>), "
            "[5](<#cite-edited>), ?\\]\n\n"
            "# References\n\n"
            "<a name=\"cite-thesis\"></a>\\[1\\] R\\. Roe\\. <em>Thesis</em>\\. MIT\\.\n\n"
            "<a name=\"cite-art\"></a>\\[2\\] John Smith and Ann Jones\\. On Things\\. "
            "<em>Journal</em>, 12(3), 1–10, 2020\\. doi\\:10\\.1/x\n\n"
            "<a name=\"cite-knuth\"></a>\\[3\\] Donald E\\. Knuth\\. <em>The TeXbook</em>\\. "
            "ACM Press New York, 1984\\. [http\\://tex\\.org/a\\_b](<http://tex.org/a_b>)\n\n"
            "<a name=\"cite-conf\"></a>\\[4\\] A, B, and C\\. Talk\\. In <em>Proc\\. X</em>, 2001\\.\n\n"
            "<a name=\"cite-edited\"></a>\\[5\\] Jane Doe\\. Edited\\.\n");
}

TEST_F(LatexCitations, WhatIsPrinted) {
  // Nothing cited: no list, no heading.
  EXPECT_EQ(markdown("Text.\n\n\\bibliography{refs}"), "Text\\.\n");
  // \nocite{*} adds every other entry in file order; each command prints
  // the whole list.
  std::string all = markdown("\\cite{knuth}\\nocite{*}\\printbibliography[title=X]\\printbibliography\n"
                             "\\addbibresource{refs.bib}");
  // Position 0 means the output starts with this text. The resource is named only after the print
  // commands and still serves them, and the title option does not replace the heading.
  EXPECT_EQ(all.find("\\[[1](<#cite-knuth>)\\]\n\n## References"), 0u);
  size_t first = all.find("## References"), second = all.rfind("## References");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(first, second);
  // Cuts out the first of the two lists, so that the order checks can't match anchors in the
  // second.
  std::string list = all.substr(first, second - first);
  // The cited knuth comes first, then the rest in file order: art 2, conf 3, edited 4, thesis 5
  // and a<b 6, the number checked below.
  EXPECT_LT(list.find("cite-knuth"), list.find("cite-art"));
  EXPECT_LT(list.find("cite-art"), list.find("cite-conf"));
  EXPECT_LT(list.find("cite-edited"), list.find("cite-thesis"));
  EXPECT_NE(list.find("<a name=\"cite-a&lt;b\"></a>\\[6\\] W\\."), std::string::npos) << list;
  // This word occurs only in the title of the second art entry, which must lose to the first.
  EXPECT_EQ(list.find("ignored"), std::string::npos);
  // A book-class document prints a Bibliography.
  EXPECT_NE(markdown("\\documentclass{book}\\begin{document}\\chapter{C}\\cite{art}\\bibliography{refs}"
                     "\\end{document}")
                .find("\n# Bibliography\n"),
            std::string::npos);
  // A missing file and no folder are skipped without a trace.
  EXPECT_EQ(markdown("\\cite{art}\\bibliography{nothere}"), "\\[?\\]\n");
  // Without a folder argument the bibliography can't be found, so the key stays unknown.
  EXPECT_EQ(translateLatex("\\cite{art}\\bibliography{refs}").text, "\\[?\\]\n");
}

// The abbreviation pub is defined in a.bib only. In b.bib it is an unknown name and prints as
// "pub", while the month jan works in any file.
TEST_F(LatexCitations, StringsBelongToTheirFile) {
  write("a.bib", "@string{pub = {Defined}} @misc{x, title = pub}");
  write("b.bib", "@misc{y, title = pub # { and } # jan}");
  std::string out = markdown("\\cite{x,y}\\bibliography{a, b}");
  EXPECT_NE(out.find("\\[1\\] Defined\\."), std::string::npos) << out;
  EXPECT_NE(out.find("\\[2\\] pub and January\\."), std::string::npos) << out;
}

// An explicit list takes the place of the files: art is in refs.bib but stays unknown, and no
// second list is printed. An item without a label shows its position, so b is 2 although the item
// before it has a label of its own.
TEST_F(LatexCitations, BibitemLists) {
  std::string out = markdown(
      "\\cite{knuth} \\cite{b} \\cite{art}\n\n"
      "\\begin{thebibliography}{9}\n"
      "\\bibitem[Knu84]{knuth} D. Knuth.\n"
      "\\bibitem{b} Second.\n"
      "\\end{thebibliography}\n\\bibliography{refs}");
  EXPECT_EQ(out,
            "\\[[Knu84](<#cite-knuth>)\\] \\[[2](<#cite-b>)\\] \\[?\\]\n\n"
            "## References\n\n"
            "<a name=\"cite-knuth\"></a>\\[Knu84\\] D\\. Knuth\\.\n\n"
            "<a name=\"cite-b\"></a>\\[2\\] Second\\.\n");
}

}  // namespace
}  // namespace lumard::test

namespace lumard::test {
namespace {

// Hostile bibliographies finish within the output cap.
TEST_F(LatexCitations, HostileInput) {
  std::string doubling = "@string{s0 = \"0123456789abcdef\"}\n";
  for (int i = 1; i <= 40; ++i)
    doubling += "@string{s" + std::to_string(i) + " = s" + std::to_string(i - 1) + " # s" + std::to_string(i - 1) + "}\n";
  // Uncut, s20 alone would be 16 MiB and s40 2^44 bytes.
  doubling += "@misc{big, title = s20 # s40}\n";
  write("doubling.bib", doubling);
  Translated t = translateLatex("\\cite{big}\\bibliography{doubling}", "", dir.string());
  EXPECT_EQ(t.status, LUMARD_OK);
  EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
  // The oversized title must be shortened, not dropped.
  EXPECT_NE(t.text.find("0123456789abcdef"), std::string::npos);

  // 10,000 entries, each cited, then the whole list printed 10,000 times.
  std::string entries, cites, prints;
  for (int i = 0; i < 10000; ++i) {
    std::string key = "k" + std::to_string(i);
    entries += "@article{" + key + ", author = {A" + key + " and B}, title = {T}, journal = {J}, year = 2000}\n";
    cites += "\\cite{" + key + "}";
  }
  // Without a cap this would print 10,000 × 10,000 items, a hundred million.
  for (int i = 0; i < 10000; ++i) prints += "\\printbibliography\n";
  write("many.bib", entries);
  t = translateLatex(cites + "\\nocite{*}\\addbibresource{many.bib}\n" + prints, "", dir.string());
  EXPECT_EQ(t.status, LUMARD_OK);
  EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
  // Keys count from 0 and numbers from 1, so k9999 is number 10000. The citations stand before the
  // lists, so the cap must not cost any of them.
  EXPECT_NE(t.text.find("\\[[10000](<#cite-k9999>)\\]"), std::string::npos);
  // The output must say that something was left out, and not just stop.
  EXPECT_NE(t.text.find("too long to show"), std::string::npos);

  // The same file named 10,000 times is read once.
  std::string names = "\\cite{k1}\\bibliography{many";
  for (int i = 0; i < 10000; ++i) names += ",many";
  t = translateLatex(names + "}", "", dir.string());
  EXPECT_NE(t.text.find("<a name=\"cite-k1\"></a>\\[1\\] Ak1 and B\\."), std::string::npos);
}

}  // namespace
}  // namespace lumard::test

namespace lumard::test {
namespace {

// A file that can't be opened reads as an empty string.
std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture paper: its reference list in the order `bibtex` gives with
// unsrt.bst (first citation, \nocite keys where they stand).
TEST(LatexPaper, ReferencesInBibtexOrder) {
  fs::path folder = fs::path(LUMARD_FIXTURES_DIR) / "latex" / "paper";
  Translated t = translateLatex(readFile(folder / "paper.tex"), "", folder.string());
  ASSERT_EQ(t.status, LUMARD_OK);
  // Starts at the heading, so the checks below see only the list and not the body of the paper.
  std::string list = t.text.substr(t.text.find("## References"));
  size_t at = 0;
  int number = 0;
  for (const char *key : {"knuth", "lamport", "mittelbach", "oetiker", "fear", "companion"}) {
    std::string item = std::string("<a name=\"cite-") + key + "\"></a>\\[" + std::to_string(++number) + "\\]";
    size_t found = list.find(item);
    ASSERT_NE(found, std::string::npos) << item;
    // Finding each item isn't enough: its position must also lie after the previous one, which
    // proves the order. The heading comes first in the list, so even the first item lies beyond 0.
    EXPECT_GT(found, at) << key;
    at = found;
  }
  EXPECT_EQ(list.find("unused"), std::string::npos);
  EXPECT_NE(t.text.find("| Mean of both |  | 10 | – |"), std::string::npos);
  EXPECT_NE(t.text.find("| :--- | ---: | ---: | :---: |"), std::string::npos);
}

}  // namespace
}  // namespace lumard::test
