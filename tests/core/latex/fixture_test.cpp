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

}  // namespace
}  // namespace lumard::test
