/*
 * Builds code blocks as hand-made node trees, runs them through TextBuilder::code and checks that
 * highlighting adds role numbers by UTF-16 unit, while the font, colour source and tab interval
 * stay those of plain code.
 */
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "NodeTree.h"
#include "engine/flow/TextBuilder.h"
#include "engine/style/AttributeKeys.h"

namespace lumard::test {
namespace {

using text::AttributedString;

double roleAt(const AttributedString &s, long i) {
  // -1 marks a missing attribute, which keeps it apart from the base role 0.
  return s.attributesAt(i).number(AttributeKey::lumardRole).value_or(-1);
}

// The code block's info string chooses the language; the roles land on
// exactly the highlighted units and everything else keeps the code
// attributes.
TEST(CodeHighlight, RolesOverTheHighlightedRanges) {
  NodeTree t;
  uint32_t code = t.withAux(0, Kind::codeBlock, "x", "{.python} title");
  t.node(code, Kind::text, "def f(\xF0\x9F\x98\x80):");
  t.node(code, Kind::text, "  return 1 # c");
  const PageLayoutStyle style = readerStyle();
  TextBuilder builder(t.document(), style, {});
  AttributedString s = builder.code(code);
  ASSERT_EQ(s.text(), u"def f(\U0001F600):\n  return 1 # c");
  // One entry per UTF-16 unit: the emoji takes two of the eight zeros between "f" and "return", so
  // ranges counted in code points or bytes would put the second line's roles in the wrong place.
  const int roles[] = {4, 4, 4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 0, 7, 0, 6, 6, 6};
  ASSERT_EQ(std::size(roles), size_t(s.length()));
  for (long i = 0; i < s.length(); ++i) {
    EXPECT_EQ(roleAt(s, i), roles[i]) << i;
    const text::Attributes &a = s.attributesAt(i);
    EXPECT_EQ(*a.font, style.mono);
    EXPECT_TRUE(a.foregroundFromContext);
    EXPECT_DOUBLE_EQ(a.tabInterval, builder.tabInterval);
  }
}

TEST(CodeHighlight, UnknownLanguageAndIndentedCodeKeepTheBaseRole) {
  NodeTree t;
  uint32_t unknown = t.withAux(0, Kind::codeBlock, "x", "text");
  t.node(unknown, Kind::text, "def f(): return 1");
  uint32_t indented = t.node(0, Kind::codeBlock, "x", uint8_t(MarkdownDocument::Flag::indented));
  t.node(indented, Kind::text, "def f(): return 1");
  TextBuilder builder(t.document(), readerStyle(), {});
  for (uint32_t node : {unknown, indented}) {
    AttributedString s = builder.code(node);
    // A single run means no attribute changes inside the block, so the role at unit 0 speaks for
    // the whole text.
    EXPECT_EQ(s.runCount(), 1u);
    EXPECT_EQ(roleAt(s, 0), 0);
  }
}

}  // namespace
}  // namespace lumard::test
