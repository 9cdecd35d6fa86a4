// Block structure: CommonMark examples, pipe tables, and the block rules
// where this parser goes its own way (math blocks, task items, tabs).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/md/tree_dump.h"
#include "md/block.h"

namespace {

using lumard::test::blockTree;
using lumard::test::Parsed;

struct Case {
  int example;
  const char *markdown;
  const char *tree;
};

// Block-structure examples of the CommonMark 0.31.2 specification (npm
// package commonmark-spec, spec.txt), numbered as there, with the expected
// HTML reduced to the block tree of tree_dump.h. Left out because this
// parser deliberately differs:
//   200  `[foo]: <>`: an empty destination in angle brackets is no definition;
//   259, 260  list item continuation is measured in columns from the start of
//        the line, so quote markers at other columns than on the item's first
//        line change what belongs to the item;
//   320  one flag remembers whether the last line was blank, so a blank line
//        inside a quote in an item makes its list loose.
const Case kCommonMark[] = {
    // Tabs
    {1, "\tfoo\tbaz\t\tbim\n", "code[1]"},
    {3, "    a\ta\n    ὐ\ta\n", "code[2]"},
    {4, "  - foo\n\n\tbar\n", "ul:loose(li(p p))"},
    {5, "- foo\n\n\t\tbar\n", "ul:loose(li(p code[1]))"},
    {6, ">\t\tfoo\n", "quote(code[1])"},
    {7, "-\t\tfoo\n", "ul(li(code[1]))"},
    {9, " - foo\n   - bar\n\t - baz\n", "ul(li(p ul(li(p ul(li(p))))))"},
    {10, "#\tFoo\n", "h1"},
    // Precedence
    {42, "- `one\n- two`\n", "ul(li(p) li(p))"},
    // Thematic breaks
    {43, "***\n---\n___\n", "hr hr hr"},
    {44, "+++\n", "p"},
    {48, "    ***\n", "code[1]"},
    {50, "_____________________________________\n", "hr"},
    {55, "_ _ _ _ a\n\na------\n\n---a---\n", "p p p"},
    {57, "- foo\n***\n- bar\n", "ul(li(p)) hr ul(li(p))"},
    {58, "Foo\n***\nbar\n", "p hr p"},
    {59, "Foo\n---\nbar\n", "h2 p"},
    // ATX headings
    {63, "####### foo\n", "p"},
    {64, "#5 bolt\n\n#hashtag\n", "p p"},
    {66, "# foo *bar* \\*baz\\*\n", "h1"},
    {68, " ### foo\n  ## foo\n   # foo\n", "h3 h2 h1"},
    {69, "    # foo\n", "code[1]"},
    {71, "## foo ##\n  ###   bar    ###\n", "h2 h3"},
    {73, "### foo ###     \n", "h3"},
    {77, "****\n## foo\n****\n", "hr h2 hr"},
    // Setext headings
    {81, "Foo *bar\nbaz*\n====\n", "h1"},
    {83, "Foo\n-------------------------\n\nFoo\n=\n", "h2 h1"},
    {84, "   Foo\n---\n\n  Foo\n-----\n\n  Foo\n  ===\n", "h2 h2 h1"},
    {85, "    Foo\n    ---\n\n    Foo\n---\n", "code[4] hr"},
    {86, "Foo\n   ----      \n", "h2"},
    {87, "Foo\n    ---\n", "p"},
    {88, "Foo\n= =\n\nFoo\n--- -\n", "p p hr"},
    {92, "> Foo\n---\n", "quote(p) hr"},
    // Indented code blocks
    {107, "    a simple\n      indented code block\n", "code[2]"},
    {108, "  - foo\n\n    bar\n", "ul:loose(li(p p))"},
    {109, "1.  foo\n\n    - bar\n", "ol:loose(li(p ul(li(p))))"},
    {110, "    <a/>\n    *hi*\n\n    - one\n", "code[4]"},
    {112, "    chunk1\n      \n      chunk2\n", "code[3]"},
    {113, "Foo\n    bar\n\n", "p"},
    {114, "    foo\nbar\n", "code[1] p"},
    {117, "\n    \n    foo\n    \n\n", "code[1]"},
    // Fenced code blocks
    {119, "```\n<\n >\n```\n", "code[2]"},
    {121, "``\nfoo\n``\n", "p"},
    {126, "```\n", "code[0]"},
    {127, "`````\n\n```\naaa\n", "code[3]"},
    {128, "> ```\n> aaa\n\nbbb\n", "quote(code[1]) p"},
    {135, "```\naaa\n  ```\n", "code[1]"},
    {140, "foo\n```\nbar\n```\nbaz\n", "p code[1] p"},
    {141, "foo\n---\n~~~\nbar\n~~~\n# baz\n", "h2 code[1] h1"},
    // Link reference definitions
    {192, "[foo]: /url \"title\"\n\n[foo]\n", "p"},
    {199, "[foo]:\n\n[foo]\n", "p p"},
    {207, "[foo]: /url\n", ""},
    {211, "    [foo]: /url \"title\"\n\n[foo]\n", "code[1] p"},
    {214, "# [Foo]\n[foo]: /url\n> bar\n", "h1 quote(p)"},
    {215, "[foo]: /url\nbar\n===\n[foo]\n", "h1 p"},
    {218, "[foo]\n\n> [foo]: /url\n", "p quote"},
    // Paragraphs
    {219, "aaa\n\nbbb\n", "p p"},
    {222, "  aaa\n bbb\n", "p"},
    {225, "    aaa\nbbb\n", "code[1] p"},
    // Blank lines
    {227, "  \n\naaa\n  \n\n# aaa\n\n  \n", "p h1"},
    // Block quotes
    {228, "> # Foo\n> bar\n> baz\n", "quote(h1 p)"},
    {231, "    > # Foo\n    > bar\n    > baz\n", "code[3]"},
    {233, "> bar\nbaz\n> foo\n", "quote(p)"},
    {234, "> foo\n---\n", "quote(p) hr"},
    {235, "> - foo\n- bar\n", "quote(ul(li(p))) ul(li(p))"},
    {236, ">     foo\n    bar\n", "quote(code[1]) code[1]"},
    {237, "> ```\nfoo\n```\n", "quote(code[0]) p code[0]"},
    {239, ">\n", "quote"},
    // List items
    {255, "- one\n\n two\n", "ul(li(p)) p"},
    {256, "- one\n\n  two\n", "ul:loose(li(p p))"},
    {257, " -    one\n\n     two\n", "ul(li(p)) code[1]"},
    {261, "-one\n\n2.two\n", "p p"},
    {264, "- Foo\n\n      bar\n\n\n      baz\n", "ul:loose(li(p code[4]))"},
    {265, "123456789. ok\n", "ol(li(p))"},
    {266, "1234567890. not ok\n", "p"},
    {270, "- foo\n\n      bar\n", "ul:loose(li(p code[1]))"},
    {280, "-\n\n  foo\n", "ul(li) p"},
    {281, "- foo\n-\n- bar\n", "ul(li(p) li li(p))"},
    {286, " 1.  A paragraph\n     with two lines.\n\n         indented code\n\n     > A block quote.\n", "ol:loose(li(p code[1] quote(p)))"},
    {287, "  1.  A paragraph\n      with two lines.\n\n          indented code\n\n      > A block quote.\n", "ol:loose(li(p code[1] quote(p)))"},
    {300, "- # Foo\n- Bar\n  ---\n  baz\n", "ul(li(h1) li(h2 p))"},
    // Lists
    {301, "- foo\n- bar\n+ baz\n", "ul(li(p) li(p)) ul(li(p))"},
    {302, "1. foo\n2. bar\n3) baz\n", "ol(li(p) li(p)) ol(li(p))"},
    {303, "Foo\n- bar\n- baz\n", "p ul(li(p) li(p))"},
    {305, "The number of windows in my house is\n1.  The number of doors is 6.\n", "p ol(li(p))"},
    {306, "- foo\n\n- bar\n\n\n- baz\n", "ul:loose(li(p) li(p) li(p))"},
    {307, "- foo\n  - bar\n    - baz\n\n\n      bim\n", "ul(li(p ul(li(p ul:loose(li(p p))))))"},
    {308, "- foo\n- bar\n\n<!-- -->\n\n- baz\n- bim\n", "ul(li(p) li(p)) html[1] ul(li(p) li(p))"},
    {310, "- a\n - b\n  - c\n   - d\n  - e\n - f\n- g\n", "ul(li(p) li(p) li(p) li(p) li(p) li(p) li(p))"},
    {311, "1. a\n\n  2. b\n\n   3. c\n", "ol:loose(li(p) li(p) li(p))"},
    {312, "- a\n - b\n  - c\n   - d\n    - e\n", "ul(li(p) li(p) li(p) li(p))"},
    {313, "1. a\n\n  2. b\n\n    3. c\n", "ol:loose(li(p) li(p)) code[1]"},
    {314, "- a\n- b\n\n- c\n", "ul:loose(li(p) li(p) li(p))"},
    {317, "- a\n- b\n\n  [ref]: /url\n- d\n", "ul:loose(li(p) li(p) li(p))"},
    {318, "- a\n- ```\n  b\n\n\n  ```\n- c\n", "ul(li(p) li(code[3]) li(p))"},
    {319, "- a\n  - b\n\n    c\n- d\n", "ul(li(p ul:loose(li(p p))) li(p))"},
    // HTML blocks
    {148, "<table><tr><td>\n<pre>\n**Hello**,\n\n_world_.\n</pre>\n</td></tr></table>\n", "html[3] p html[1]"},
    {152, "<DIV CLASS=\"foo\">\n\n*Markdown*\n\n</DIV>\n", "html[1] p html[1]"},
    {155, "<div>\n*foo*\n\n*bar*\n", "html[2] p"},
    {156, "<div id=\"foo\"\n*hi*\n", "html[2]"},
    {161, "<div></div>\n``` c\nint x = 33;\n```\n", "html[4]"},
    {162, "<a href=\"foo\">\n*bar*\n</a>\n", "html[3]"},
    {163, "<Warning>\n*bar*\n</Warning>\n", "html[3]"},
    {168, "<del>*foo*</del>\n", "p"},
    {170, "<script type=\"text/javascript\">\n// JavaScript example\n\ndocument.getElementById(\"demo\").innerHTML = \"Hello JavaScript!\";\n</script>\nokay\n", "html[5] p"},
    {171, "<textarea>\n\n*foo*\n\n_bar_\n\n</textarea>\n", "html[7]"},
    {173, "<style\n  type=\"text/css\">\n\nfoo\n", "html[4]"},
    {174, "> <div>\n> foo\n\nbar\n", "quote(html[2]) p"},
    {175, "- <div>\n- foo\n", "ul(li(html[1]) li(p))"},
    {177, "<!-- foo -->*bar*\n*baz*\n", "html[1] p"},
    {178, "<script>\nfoo\n</script>1. *bar*\n", "html[3]"},
    {179, "<!-- Foo\n\nbar\n   baz -->\nokay\n", "html[4] p"},
    {180, "<?php\n\n  echo '>';\n\n?>\nokay\n", "html[5] p"},
    {181, "<!DOCTYPE html>\n", "html[1]"},
    {183, "  <!-- foo -->\n\n    <!-- foo -->\n", "html[1] code[1]"},
    {184, "  <div>\n\n    <div>\n", "html[1] code[1]"},
    {185, "Foo\n<div>\nbar\n</div>\n", "p html[3]"},
    {187, "Foo\n<a href=\"bar\">\nbaz\n", "p"},
    {190, "<table>\n\n<tr>\n\n<td>\nHi\n</td>\n\n</tr>\n\n</table>\n", "html[1] html[1] html[3] html[1] html[1]"},
};

TEST(CommonMarkBlocks, TreesMatchTheSpecification) {
  for (const Case &c : kCommonMark) EXPECT_EQ(blockTree(c.markdown), c.tree) << "example " << c.example;
}

// The pipe-table examples of the GitHub-flavoured Markdown specification
// 0.29 (its examples 198-205), reduced the same way.
const Case kTables[] = {
    {198, "| foo | bar |\n| --- | --- |\n| baz | bim |\n", "table(tr(th th) tr(td td))"},
    {199, "| abc | defghi |\n:-: | -----------:\nbar | baz\n", "table(tr(th th) tr(td td))"},
    {200, "| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |\n", "table(tr(th) tr(td) tr(td))"},
    {201, "| abc | def |\n| --- | --- |\n| bar | baz |\n> bar\n", "table(tr(th th) tr(td td)) quote(p)"},
    {202, "| abc | def |\n| --- | --- |\n| bar | baz |\nbar\n\nbar\n", "table(tr(th th) tr(td td) tr(td td)) p"},
    {203, "| abc | def |\n| --- |\n| bar |\n", "p"},
    {204, "| abc | def |\n| --- | --- |\n| bar |\n| bar | baz | boo |\n", "table(tr(th th) tr(td td) tr(td td))"},
    {205, "| abc | def |\n| --- | --- |\n", "table(tr(th th))"},
};

TEST(PipeTables, TreesMatchTheSpecification) {
  for (const Case &c : kTables) EXPECT_EQ(blockTree(c.markdown), c.tree) << "example " << c.example;
}

// Rules of this parser beyond (or against) CommonMark.
const Case kOwnRules[] = {
    // Math blocks: `$$` lines, one-line `$$x$$`, and fences whose info is math.
    {0, "$$\nx\n\ny\n$$\n", "math[3]"},
    {0, "$$x$$\n", "math[1]"},
    {0, "$$ $$\n", "math[0]"},
    {0, "$$x$$ a\n", "p"},
    {0, "$$$$\n", "p"},
    {0, "```math foo\nx\n```\n", "math[1]"},
    {0, "```mathx\nx\n```\n", "code[1]"},
    {0, "a\n$$\nx\n$$\n", "p math[1]"},
    {0, "> $$\n> x\n", "quote(math[1])"},
    // Tabs are never split: a tab after `>` is consumed whole.
    {0, ">\tfoo\n", "quote(p)"},
    {0, ">\t\tfoo\n", "quote(code[1])"},
    // Lists: marker changes start new lists; an empty item ends at a blank.
    {0, "1. a\n1) b\n", "ol(li(p)) ol(li(p))"},
    {0, "- a\n+ b\n", "ul(li(p)) ul(li(p))"},
    {0, "-\n\n  foo\n", "ul(li) p"},
    {0, "a\n2. b\n", "p"},
    {0, "> a\n2. b\n", "quote(p) ol(li(p))"},
    {0, "a\n    - b\n", "p"},
    {0, "-     code\n", "ul(li(code[1]))"},
    {0, "- a\n- b\n\nc\n", "ul(li(p) li(p)) p"},
    // Tables: too few delimiter cells, and rows that lack or add cells.
    {0, "| a | b | c |\n| - | - |\n", "p"},
    {0, "| a | b |\n| - | - |\n| 1 | 2 | 3 |\n| 1 |\nplain\n", "table(tr(th th) tr(td td) tr(td td) tr(td td))"},
    {0, "a | b\n-|-\n\nc\n", "table(tr(th th)) p"},
    {0, "x\n| a | b |\n| - | - |\n", "p"},
    // Definitions alone before an underline leave the underline to itself.
    {0, "[a]: /u\n===\n", "p"},
    {0, "[a]: /u\n---\n", "hr"},
    // Indented code keeps inner blank lines, not trailing ones.
    {0, "    a\n\n\n    b\n\n\n", "code[4]"},
};

TEST(OwnRules, Trees) {
  for (const Case &c : kOwnRules) EXPECT_EQ(blockTree(c.markdown), c.tree) << testing::PrintToString(c.markdown);
}

TEST(OwnRules, ThirtyTwoMarkersOpenThirtyOneQuotes) {
  std::string expected = "p";
  for (int i = 0; i < 31; ++i) expected = "quote(" + expected + ")";
  EXPECT_EQ(blockTree(std::string(32, '>') + " x\n"), expected);
  EXPECT_EQ(blockTree(std::string(40, '>') + "\n"), expected);
}

}  // namespace
