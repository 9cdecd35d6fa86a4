// The LaTeX fixtures the preview snapshots show, read back through the
// Markdown core: the blocks and inlines each is meant to give.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

// Translates whole LaTeX documents from the fixtures folder and checks what a reader would see.
// One test adds a reference for each label in a table of numbers taken from LaTeX, then reads the
// numbers back out of the Markdown. The other two parse the translation again and check node
// counts, tree shape and chosen phrases, so they depend on the fixtures' wording.
std::string fixture(const std::string &name) {
  // A file that cannot be opened gives an empty string and no error, so CodeAndMath and
  // ListsAndReferences assert that there is text before they go on.
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/latex/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t countOf(const Parsed &parsed, uint8_t kind) {
  size_t n = 0;
  for (const LumardNode &node : parsed.nodes()) n += node.kind == kind;
  return n;
}

// The number a reference to each label shows, as the translator gives it.
std::map<std::string, std::string> referencedNumbers(std::string source, const std::vector<std::string> &labels) {
  // Blank lines make each check a paragraph of its own, which comes out as one line. It carries
  // the label's index rather than its name, so escapes in the name cannot disturb the reading.
  std::string checks;
  for (size_t i = 0; i < labels.size(); ++i)
    checks += "\n\nLABELCHECK " + std::to_string(i) + ": \\ref{" + labels[i] + "}";
  // The checks must stand inside the document's body, so they go before the last \end{document},
  // or at the end of a source without one.
  size_t end = source.rfind("\\end{document}");
  source.insert(end == std::string::npos ? source.size() : end, checks + "\n");
  std::istringstream lines(markdownOf(source));
  std::map<std::string, std::string> numbers;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LABELCHECK ", 0) != 0) continue;
    size_t colon = line.find(": ");
    std::string shown = line.substr(colon + 2);
    // A linked reference such as [3\.2](<#b>) is cut down to 3\.2; one without a link, such as an
    // equation's, is kept whole.
    if (shown.front() == '[') shown = shown.substr(1, shown.find("](") - 1);
    std::string plain;
    // Drops each escaping backslash and keeps the character after it, so 3\.2 becomes 3.2 and can
    // be compared with LaTeX's plain number.
    for (size_t i = 0; i < shown.size(); ++i) plain += shown[i] == '\\' && i + 1 < shown.size() ? shown[++i] : shown[i];
    // The prefix is 11 characters long, so in "LABELCHECK 3: " the colon is at 12 and one digit is
    // read.
    numbers[labels[std::stoul(line.substr(11, colon - 11))]] = plain;
  }
  return numbers;
}

// The numbers LaTeX gives the fixtures' labels (read from TeX Live's .aux
// by scripts/latex-numbers) are the numbers their references show.
TEST(LatexFixtures, NumbersAgreeWithLatex) {
  // Not yet: a nested item's label and a label after an unnumbered heading
  // take LaTeX's enclosing number.
  const std::set<std::string> differ = {"article.tex item:c", "book.tex sec:un"};
  std::ifstream table(std::string(LUMARD_FIXTURES_DIR) + "/latex/numbers/expected.tsv");
  // Grouped by file, so that a fixture is translated once for all its labels.
  std::map<std::string, std::map<std::string, std::string>> expected;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, label, number;
    std::getline(fields, file, '\t');
    std::getline(fields, label, '\t');
    std::getline(fields, number, '\t');
    expected[file][label] = number;
  }
  // Without this a missing table would read as no lines, and the loop below would pass with
  // nothing compared.
  ASSERT_GE(expected.size(), 5u);
  for (const auto &[file, numbers] : expected) {
    std::vector<std::string> labels;
    for (const auto &entry : numbers) labels.push_back(entry.first);
    std::map<std::string, std::string> ours = referencedNumbers(fixture("numbers/" + file), labels);
    for (const auto &[label, number] : numbers) {
      if (differ.count(file + " " + label)) continue;
      // A label whose check line was not found reads as an empty string here, so it is reported as
      // a mismatch instead of stopping the test.
      EXPECT_EQ(ours[label], number) << file << " " << label;
    }
  }
}

TEST(LatexFixtures, CodeAndMath) {
  std::string source = fixture("code-math.tex");
  ASSERT_FALSE(source.empty());
  // Code and math blocks share one sequence, so their order is checked along with their languages.
  EXPECT_EQ(infoStrings(source), (std::vector<std::string>{"python", "", "latex", "math", "math", "math", "math"}));
  Parsed parsed(markdownOf(source));
  EXPECT_EQ(countOf(parsed, LUMARD_CODE_SPAN), 2u);
  EXPECT_EQ(countOf(parsed, LUMARD_LINK), 3u);
  EXPECT_EQ(countOf(parsed, LUMARD_MATH_INLINE), 1u);
  EXPECT_EQ(countOf(parsed, LUMARD_HEADING), 4u);
  std::string md = parsed.source();
  // Equation numbers are written into the formula as \tag, so they are looked for as text.
  for (const char *tag : {"\\tag{1}", "a &= b + c \\tag{2}", "f &= g \\tag{3}", "r + s \\tag{4}"})
    EXPECT_NE(md.find(tag), std::string::npos) << tag;
}

TEST(LatexFixtures, ListsAndReferences) {
  std::string source = fixture("lists-refs.tex");
  ASSERT_FALSE(source.empty());
  Parsed parsed(markdownOf(source));
  std::string tree = parsed.tree();
  // Nested lists inside their item; the description list stays apart.
  EXPECT_NE(tree.find("li(p('Second point, with details' ':') ol1(li(p('one detail;')) li(p('another detail' '.'))))"),
            std::string::npos)
      << tree;
  EXPECT_EQ(countOf(parsed, LUMARD_LIST), 3u);
  EXPECT_EQ(countOf(parsed, LUMARD_IMAGE), 3u);
  EXPECT_EQ(countOf(parsed, LUMARD_MATH_BLOCK), 1u);
  const std::string &md = parsed.source();
  // The theorem and the lemma share one counter, giving 3.1 and then 3.2. The last phrase refers
  // twice to one label, by number and by title.
  for (const char *text : {"[Figure 1](<#fig:plots>)", "[Table 1](<#tab:numbers>)", "[1a](<#fig:left>)",
                           "[1b](<#fig:right>)", "<strong>Theorem 3\\.1</strong> (Sum)", "[Lemma 3\\.2](<#lem:help>)",
                           "<small><sup>2</sup> Description terms are bold\\.</small>", "(1)",
                           "[Section 1](<#sec:lists>) and [Lists](<#sec:lists>)"})
    EXPECT_NE(md.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace lumard::test
