// The LaTeX fixtures the preview snapshots show, read back through the
// Markdown core: the blocks and inlines each is meant to give.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/latex/latex_support.h"

namespace lumard::test {
namespace {

std::string fixture(const std::string &name) {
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

TEST(LatexFixtures, CodeAndMath) {
  std::string source = fixture("code-math.tex");
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(infoStrings(source), (std::vector<std::string>{"python", "", "latex", "math", "math", "math", "math"}));
  Parsed parsed(markdownOf(source));
  EXPECT_EQ(countOf(parsed, LUMARD_CODE_SPAN), 2u);
  EXPECT_EQ(countOf(parsed, LUMARD_LINK), 3u);
  EXPECT_EQ(countOf(parsed, LUMARD_MATH_INLINE), 1u);
  EXPECT_EQ(countOf(parsed, LUMARD_HEADING), 4u);
  std::string md = parsed.source();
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
  for (const char *text : {"[Figure 1](<#fig:plots>)", "[Table 1](<#tab:numbers>)", "[1a](<#fig:left>)",
                           "[1b](<#fig:right>)", "<strong>Theorem 3\\.1</strong> (Sum)", "[Lemma 3\\.2](<#lem:help>)",
                           "<small><sup>2</sup> Description terms are bold\\.</small>", "(1)",
                           "[Section 1](<#sec:lists>) and [Lists](<#sec:lists>)"})
    EXPECT_NE(md.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace lumard::test
