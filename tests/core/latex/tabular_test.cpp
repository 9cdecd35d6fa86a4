// Tables: column specifications, rows and cells, merged cells, captions,
// and the caps on what a specification or a merged cell may ask for.
#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "core/latex/latex_support.h"
#include "core/mermaid/worker_limits.h"
#include "latex/tabular.h"

namespace lumard::test {
namespace {

std::string aligns(std::string_view spec) {
  std::pmr::unsynchronized_pool_resource arena;
  auto letters = latex::columnAligns(&arena, spec);
  return std::string(letters.begin(), letters.end());
}

TEST(LatexTabular, ColumnSpecifications) {
  struct Case {
    const char *spec;
    std::string aligns;
  } cases[] = {
      {"|l|c|r|", "lcr"},
      {"LCR", "lcr"},
      {"*{3}{c}", "ccc"},
      {"p{3cm}l", "ll"},
      {"@{}lS@{}", "lr"},
      {"m{1cm}b{2cm}X J", "llll"},
      {">{\\bfseries}l<{x}!{:}r", "lr"},
      {"*{ 2 }{lr}", "lrlr"},
      {"*{x}{c}", "c"},
      {"*{0}{c}l", "l"},
      {"*c", "c"},
      {"*{2}", ""},
      {"*{2}{*{2}{c}r}", "ccrccr"},
      {"*{99}{c}", std::string(64, 'c')},
      {"S[table-format=2.1]{}", "r"},
      {"X[l]c", "lc"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(aligns(c.spec), c.aligns) << c.spec;
}

TEST(LatexTabular, ColumnsAreCapped) {
  EXPECT_EQ(aligns("*{64}{*{64}{*{64}{*{64}{c}}}}").size(), latex::kMaxTableColumns);
  // Repeats nested past the cap add nothing, however deep.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "*{1}{";
  deep += "c";
  EXPECT_EQ(aligns(deep), "");
  EXPECT_EQ(aligns("*{1}{*{1}{c}}"), "c");
  std::string md = markdownOf("\\begin{tabular}{c}\\multicolumn{4000000000}{c}{x} & y\\\\ z\\end{tabular}");
  size_t header = md.find('\n');
  EXPECT_EQ(md.substr(0, 6), "| x | ");
  // The merged cell fills the table to the cap; the cell after it is kept.
  EXPECT_EQ(std::count(md.begin(), md.begin() + header, '|'), int(latex::kMaxTableColumns) + 2);
  EXPECT_NE(md.find("| y |\n"), std::string::npos);
  EXPECT_LT(md.size(), size_t(20000));
}

// Tables nested deeply, wide rows padded into many rows: the translation
// finishes within the output cap.
TEST(LatexTabular, HostileTables) {
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "\\begin{tabular}{l}a&";
  for (int depth : {5000, 0}) {
    std::string source = nested;
    for (int i = 0; i < depth; ++i) source += "\\end{tabular}";
    Translated t = translateLatex(source);
    EXPECT_EQ(t.status, LUMARD_OK);
    EXPECT_EQ(t.text.substr(0, 6), "| a | ");
  }
  std::string wide = "\\begin{tabular}{l}" + std::string(50000, '&') + "\\\\";
  for (int i = 0; i < 20000; ++i) wide += "a\\\\";
  Translated t = translateLatex(wide + "\\end{tabular}");
  EXPECT_EQ(t.status, LUMARD_OK);
  EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
  EXPECT_NE(t.text.find("too long to show"), std::string::npos);
}

// Each row widened to 1,000 columns by a merged cell: the table's text is
// bounded by the output cap, and so are the work and memory spent on it.
TEST(LatexTabular, MergedCellsStayWithinTheOutputCap) {
  if (test::sanitized()) GTEST_SKIP() << "2 MB of merged cells: too slow under the sanitizers";
  std::string source = "\\begin{tabular}{c}\n";
  for (int i = 0; i < 80000; ++i) source += "\\multicolumn{1000}{c}{x}\\\\\n";
  source += "\\end{tabular}\n";
  mermaid::testing::underMemoryLimit([&] {
    Translated t = translateLatex(source);
    ASSERT_EQ(t.status, LUMARD_OK);
    EXPECT_LE(t.text.size(), size_t(LUMARD_MAX_INPUT));
    EXPECT_EQ(t.text.substr(0, 10), "| x |  |  ");
    EXPECT_NE(t.text.find("too long to show"), std::string::npos);
  });
  // A merged cell's padding, as written before: to the column cap, and
  // rows padded to the widest.
  EXPECT_EQ(markdownOf("\\begin{tabular}{l}\\multicolumn{3}{c}{a} & b\\\\ c\\end{tabular}"),
            "| a |  |  | b |\n| :--- | :--- | :--- | :--- |\n| c |  |  |  |\n");
}

TEST(LatexTabular, Tables) {
  struct Case {
    const char *source, *markdown;
  } cases[] = {
      {"\\begin{tabular}{|l|c|r|}\\hline a & b & c \\\\ \\hline 1 & 2 & 3 \\\\ \\hline\\end{tabular}",
       "| a | b | c |\n| :--- | :---: | ---: |\n| 1 | 2 | 3 |\n"},
      {"\\begin{tabular}{lll}\\multicolumn{2}{c}{Both} & x\\end{tabular}", "| Both |  | x |\n| :--- | :--- | :--- |\n"},
      {"\\begin{tabular}{l}a|b & $x|y$ & \\textbar\\end{tabular}",
       "| a\\|b | $`x\\|y`$ | \\| |\n| :--- | :--- | :--- |\n"},
      {"\\begin{tabular}{ll}\\toprule A & B\\\\\\cmidrule(lr){1-2} \\specialrule{1pt}{2pt}{2pt}"
       "a \\& b & c \\\\[2pt] \\multirow{2}[t]{*}{M} & \\\\ \\bottomrule\\end{tabular}",
       "| A | B |\n| :--- | :--- |\n| a \\& b | c |\n| M |  |\n"},
      // Extra cells widen the table with l columns, short rows are padded.
      {"\\begin{tabular}{c}a & b\\\\ c\\end{tabular}", "| a | b |\n| :---: | :--- |\n| c |  |\n"},
      {"\\begin{tabular*}{\\textwidth}[t]{@{\\extracolsep{\\fill}}rl}x&y\\end{tabular*}",
       "| x | y |\n| ---: | :--- |\n"},
      {"\\begin{tabularx}{5cm}{Xr}\\textbf{x}&\\emph{y}\\end{tabularx}",
       "| <strong>x</strong> | <em>y</em> |\n| :--- | ---: |\n"},
      // A nested table is its cells' text.
      {"\\begin{tabular}{ll}a & \\begin{tabular}{c}b & c\\\\d\\end{tabular}\\\\ e & f\\end{tabular}",
       "| a | b c d |\n| :--- | :--- |\n| e | f |\n"},
      {"\\begin{tabular}{l}\\hline\\end{tabular}after", "after\n"},
      {"\\begin{tabular}{l}a & b", "| a | b |\n| :--- | :--- |\n"},
      // Without a specification the text is read as it stands.
      {"x\\begin{tabular}", "x\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
}

// A comment runs to the end of its line and is gone before rows and cells
// are split: it makes no row and no cell. `\%`, and `%` in verbatim text and
// addresses, are text.
TEST(LatexTabular, CommentsMakeNoRowsOrCells) {
  struct Case {
    const char *source, *markdown;
  } cases[] = {
      {"\\begin{tabular}{ccc}\nA&B&C\\\\\n%x&y&z\\\\\n1&2&3\\\\\n\\end{tabular}",
       "| A | B | C |\n| :---: | :---: | :---: |\n| 1 | 2 | 3 |\n"},
      {"\\begin{tabular}{ll}\na & b % & c \\\\ d\n\\\\ 1 &  % x\n  2\n\\end{tabular}",
       "| a | b |\n| :--- | :--- |\n| 1 | 2 |\n"},
      {"\\begin{tabular}{ll}\n5\\% & 6\\%\\\\% gone & gone\n7 & 8\n\\end{tabular}",
       "| 5% | 6% |\n| :--- | :--- |\n| 7 | 8 |\n"},
      {"\\begin{tabular}{lll}\n\\verb|%| & \\url{a%20b} & \\verb*+%+ % note\n\\end{tabular}",
       "| `%` | [a%20b](<a%20b>) | `%` |\n| :--- | :--- | :--- |\n"},
      {"\\begin{tabular}{l}\n\\begin{verbatim}\n%\\\\\n\\end{verbatim}\\\\ x\n\\end{tabular}",
       "| `%\\\\` |\n| :--- |\n| x |\n"},
      // A commented-out end is no end, nor is one in verbatim text.
      {"\\begin{tabular}{l}\na\\\\\n% \\end{tabular}\nb\n\\end{tabular}", "| a |\n| :--- |\n| b |\n"},
      {"\\begin{tabular}{l}\na \\verb|\\end{tabular}|\\\\ b\n\\end{tabular} c",
       "| a `\\end{tabular}` |\n| :--- |\n| b |\n\nc\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(markdownOf(c.source), c.markdown) << c.source;
}

TEST(LatexTabular, PlaceInTheDocument) {
  // The caption row is converted before the table and is no row of it.
  EXPECT_EQ(markdownOf("Before\n\\begin{longtable}{lr}\\caption{Results} continued\\\\ A & B\\\\\\endhead 1 & 2\n"
                       "\\end{longtable}\nAfter"),
            "Before\n\n<strong>Table 1:</strong> Results\n\ncontinued\n\n| A | B |\n| :--- | ---: |\n| 1 | 2 |\n\n"
            "After\n");
  // In a heading the cells are text.
  EXPECT_EQ(markdownOf("\\section*{T \\begin{tabular}{l}a&b\\end{tabular}}"), "# T a b\n");
  EXPECT_EQ(markdownOf("\\begin{quote}\\begin{tabular}{l}a\\end{tabular}\\end{quote}"),
            "> | a |\n> | :--- |\n");
}

}  // namespace
}  // namespace lumard::test
