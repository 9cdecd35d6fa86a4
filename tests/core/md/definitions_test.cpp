// Link reference definitions: what is taken off a paragraph, what is
// recorded, and what the reference map keeps.
#include <gtest/gtest.h>

#include <string>

#include "core/md/block_run.h"
#include "core/md/tree_dump.h"
#include "md/definitions.h"

namespace {

using lumard::test::BlockRun;
using lumard::test::blockTree;

std::string normalized(std::string_view label) {
  std::string out;
  if (!lumard::md::normalizeLabel(reinterpret_cast<const uint8_t *>(label.data()), label.size(), out))
    return "<rejected>";
  return out;
}

TEST(Labels, Normalization) {
  EXPECT_EQ(normalized("  Foo \t\r\n  BAR  "), "foo bar");
  EXPECT_EQ(normalized("\xC3\x84pfel"), "\xC3\x84pfel");  // ASCII case only
  EXPECT_EQ(normalized(" \n "), "");
  EXPECT_EQ(normalized(std::string(999, 'A')), std::string(999, 'a'));
  EXPECT_EQ(normalized(std::string(1000, 'a')), "<rejected>");
}

TEST(Definitions, RecordedRangesAndTheFirstDestinationWins) {
  BlockRun r("[Foo]: /a  \n[foo]:\n  /b\n[BAR]: <c d> \"t\"  \n[baz]: e(f(g)) 'x'\nrest\n");
  ASSERT_EQ(r.definitions.size(), 4u);
  auto text = [&](size_t i) { return r.source.substr(r.definitions[i].start, r.definitions[i].len); };
  EXPECT_EQ(text(0), "[Foo]: /a");
  EXPECT_EQ(text(1), "[foo]:\n  /b");
  EXPECT_EQ(text(2), "[BAR]: <c d> \"t\"");
  EXPECT_EQ(text(3), "[baz]: e(f(g)) 'x'");
  EXPECT_EQ(r.destination("foo"), "/a");
  EXPECT_EQ(r.destination("bar"), "c d");
  EXPECT_EQ(r.destination("baz"), "e(f(g))");
  uint32_t p = r.find(LUMARD_PARAGRAPH);
  EXPECT_EQ(r.text(p), "rest");
  EXPECT_EQ(r.queued(p), "rest");
  for (const LumardDefinition &d : r.definitions) EXPECT_EQ(d.parent, 0u);
}

TEST(Definitions, TitlesOnTheNextLine) {
  BlockRun r("[a]: /u\n\"title\"\n[b]: /v\n\"t\" x\n");
  ASSERT_EQ(r.definitions.size(), 2u);
  EXPECT_EQ(r.source.substr(r.definitions[0].start, r.definitions[0].len), "[a]: /u\n\"title\"");
  // A title with more after it is no title: the definition ends before it.
  EXPECT_EQ(r.source.substr(r.definitions[1].start, r.definitions[1].len), "[b]: /v");
  EXPECT_EQ(r.queued(r.find(LUMARD_PARAGRAPH)), "\"t\" x");
}

TEST(Definitions, WhatIsNoDefinition) {
  const char *cases[] = {
      "[a]: /u 'open\n\nclosed'\n",  // the title would run over a blank line
      "[a]:\n",                      // no destination
      "[a]: <b\n",                   // unclosed angle brackets
      "[a]: b(c\n",                  // unbalanced parentheses
      "[a] : /u\n",                  // no colon right after the label
      "[]: /u\n",                    // empty label
      "[ \t]: /u\n",                 // blank label
      "[a[b]: /u\n",                 // bracket inside the label
      "[a]: /u x\n",                 // text after the destination
  };
  for (const char *text : cases) {
    BlockRun r(text);
    EXPECT_TRUE(r.definitions.empty()) << testing::PrintToString(text);
    EXPECT_NE(r.find(LUMARD_PARAGRAPH), LUMARD_NONE) << testing::PrintToString(text);
  }
}

TEST(Definitions, ContainerIsTheParent) {
  BlockRun r("> [a]: /q\n\n- [b]: /l\n");
  ASSERT_EQ(r.definitions.size(), 2u);
  EXPECT_EQ(r.definitions[0].parent, r.find(LUMARD_QUOTE));
  EXPECT_EQ(r.definitions[1].parent, r.find(LUMARD_LIST_ITEM));
  EXPECT_EQ(blockTree("> [a]: /q\n\n- [b]: /l\n"), "quote ul(li)");
}

TEST(Definitions, LongLabelsAreRejectedNotCut) {
  // A label one byte over the limit is no definition at all, so nothing a
  // shorter label could reach is ever stored.
  const std::string head(999, 'x');
  BlockRun over("[" + head + "y]: /long\n");
  EXPECT_TRUE(over.definitions.empty());
  EXPECT_TRUE(over.references.empty());

  BlockRun at("[" + head + "]: /fits\n");
  ASSERT_EQ(at.definitions.size(), 1u);
  EXPECT_EQ(at.destination(head), "/fits");
}

}  // namespace
