// Leaf blocks and container ranges, checked through the block pass alone:
// node ranges, flags and the content each leaf queues for the inline pass.
#include <gtest/gtest.h>

#include "core/md/block_run.h"

namespace {

using lumard::test::BlockRun;
using Texts = std::vector<std::string>;

// Runs short Markdown strings through BlockRun and compares the resulting block nodes with
// expected values. A test looks a node up by kind, with an optional zero-based occurrence, then
// reads its fields by index. Two views of a leaf are kept apart: text() gives the source bytes of
// its range, while queued() gives the trimmed lines meant for inline parsing, or "<not queued>"
// when there are none. childTexts() does for a node's children what text() does for one node.
TEST(Paragraphs, QueueTheirLinesWithoutTrailingWhiteSpace) {
  BlockRun r("  a  \n   b\t \n\nc\n");
  uint32_t p = r.find(LUMARD_PARAGRAPH);
  EXPECT_EQ(r.text(p), "a  \n   b\t ");
  // Both lines lose their indentation, but only the last loses its trailing white space: the two
  // spaces after `a` must survive because they make a hard break.
  EXPECT_EQ(r.queued(p), "a  \nb");
  EXPECT_EQ(r.queued(r.find(LUMARD_PARAGRAPH, 1)), "c");
}

TEST(Paragraphs, LazyLinesJoinTheParagraphButNotTheQuote) {
  BlockRun r("> a\nb\n> c\n");
  uint32_t quote = r.find(LUMARD_QUOTE);
  uint32_t p = r.find(LUMARD_PARAGRAPH);
  EXPECT_EQ(r.queued(p), "a\nb\nc");
  EXPECT_EQ(r[p].parent, quote);
  EXPECT_EQ(r.text(quote), "> a\nb\n> c");
  BlockRun tail("> a\nb\n");
  // A lazy line does not extend the quote by itself. Above, `b` lies inside the quote's range only
  // because `> c` reached the quote after it.
  EXPECT_EQ(tail.text(tail.find(LUMARD_QUOTE)), "> a");
}

TEST(Containers, RangesCoverEveryLineThatReachedThem) {
  // Fenced code lines reach the quote and the item as much as any other.
  BlockRun r("> ```\n> x\n> ```\n");
  EXPECT_EQ(r.text(r.find(LUMARD_QUOTE)), "> ```\n> x\n> ```");
  // The code range starts after the quote marker and stops before the closing fence, which the
  // quote's own range still covers.
  EXPECT_EQ(r.text(r.find(LUMARD_CODE_BLOCK)), "```\n> x");

  BlockRun l("- a\n\n  b\n- c\n\nd\n");
  // The empty line after `- c` still reaches the list and its last item, so both ranges end just
  // past that newline; `d` reaches neither.
  EXPECT_EQ(l.text(l.find(LUMARD_LIST)), "- a\n\n  b\n- c\n");
  EXPECT_EQ(l.text(l.find(LUMARD_LIST_ITEM)), "- a\n\n  b");
  EXPECT_EQ(l.text(l.find(LUMARD_LIST_ITEM, 1)), "- c\n");
  EXPECT_EQ(l[l.find(LUMARD_LIST)].aux, 1u);

  BlockRun o("  7) x\n");
  uint32_t list = o.find(LUMARD_LIST);
  EXPECT_EQ(o[list].flags, LUMARD_FLAG_ORDERED | LUMARD_FLAG_TIGHT);
  // For an ordered list, aux is the number of its first marker.
  EXPECT_EQ(o[list].aux, 7u);
  // The two spaces before the marker belong to the list, unlike a paragraph's indentation.
  EXPECT_EQ(o[list].start, 0u);
  // An item's level holds its bullet character, as with '+' below, and 0 when the list is ordered.
  EXPECT_EQ(o[o.find(LUMARD_LIST_ITEM)].level, 0u);
  BlockRun b("+ x\n");
  EXPECT_EQ(b[b.find(LUMARD_LIST_ITEM)].level, '+');
}

TEST(Headings, AtxContentAndRanges) {
  struct {
    const char *line;
    const char *content;  // nullptr: nothing queued
  } cases[] = {
      {"# foo ##", "foo"}, {"## foo#", "foo#"}, {"### ###", nullptr}, {"#", nullptr},
      {"# #", nullptr},    {"#\tfoo\t#\t", "foo"}, {"# foo \\#", "foo \\#"}, {"  ## a  b  ", "a  b"},
  };
  // A closing run of `#` is dropped only after a space or tab, so `foo#` stays whole, and an
  // escaped `\#` is content with its backslash kept.
  for (const auto &c : cases) {
    BlockRun r(c.line);
    uint32_t h = r.find(LUMARD_HEADING);
    ASSERT_NE(h, LUMARD_NONE) << c.line;
    // The range runs from the first `#` to the end of the line, so closing hashes and trailing
    // spaces count even though they are not queued.
    EXPECT_EQ(r.text(h), std::string(c.line).substr(std::string(c.line).find('#'))) << c.line;
    EXPECT_EQ(r.queued(h), c.content ? c.content : "<not queued>") << c.line;
  }
}

TEST(Headings, SetextTakesTheParagraphAfterItsDefinitions) {
  BlockRun r("[a]: /u\nFoo  \nbar\n  ===  \n");
  uint32_t h = r.find(LUMARD_HEADING);
  EXPECT_EQ(r[h].level, 1u);
  // The definition line is outside the heading, while the underline is inside its range but not in
  // its queued content.
  EXPECT_EQ(r.text(h), "Foo  \nbar\n  ===  ");
  EXPECT_EQ(r.queued(h), "Foo  \nbar");
  EXPECT_EQ(r.definitions.size(), 1u);
  EXPECT_EQ(r.headings, 1u);
}

TEST(TaskItems, MarkerIsTakenOffTheFirstParagraph) {
  // The marker needs a space or tab after it, even at the end of its line.
  BlockRun done("- [x] done\n- [ ]\tlater\n- [X] \n  next\n- [ ] \n- a\n\n  [x] b\n- [x]\n  c\n");
  uint32_t item[6];
  for (int i = 0; i < 6; ++i) item[i] = done.find(LUMARD_LIST_ITEM, size_t(i));
  EXPECT_EQ(done[item[0]].flags, LUMARD_FLAG_TASK | LUMARD_FLAG_CHECKED);
  EXPECT_EQ(done[item[1]].flags, LUMARD_FLAG_TASK);
  EXPECT_EQ(done[item[2]].flags, LUMARD_FLAG_TASK | LUMARD_FLAG_CHECKED);
  EXPECT_EQ(done[item[3]].flags, 0u);  // a lone marker is text
  EXPECT_EQ(done[item[4]].flags, 0u);  // not the item's first block
  EXPECT_EQ(done[item[5]].flags, 0u);  // nothing after `]`

  uint32_t p0 = done[item[0]].first_child;
  EXPECT_EQ(done.text(p0), "done");
  EXPECT_EQ(done.queued(p0), "done");
  EXPECT_EQ(done.queued(done[item[1]].first_child), "later");
  uint32_t p2 = done[item[2]].first_child;
  EXPECT_EQ(done.queued(p2), "next");
  // The range now starts after the marker and the one space behind it, which here is at the
  // newline; the emptied first line is not queued.
  EXPECT_EQ(done.text(p2), "\n  next");
  EXPECT_EQ(done.queued(done[item[3]].first_child), "[ ]");
  EXPECT_EQ(done.queued(done[item[5]].first_child), "[x]\nc");
}

TEST(Tables, CellsAlignmentsAndMissingCells) {
  BlockRun r("| a | b \\| c | d |\n|:-|:-:|-:|\n| 1 |\n2 | 3 | 4 | 5\n");
  uint32_t table = r.find(LUMARD_TABLE);
  EXPECT_EQ(r.text(table), r.source.substr(0, r.source.size() - 1));
  uint32_t header = r[table].first_child;
  EXPECT_EQ(r[header].flags, LUMARD_FLAG_HEADER);
  // An escaped pipe does not split a cell, and its backslash stays in the cell's range.
  EXPECT_EQ(r.childTexts(header), (Texts{"a", "b \\| c", "d"}));
  uint32_t cell = r[header].first_child;
  // The levels follow the delimiter row: `:-` is 1, `:-:` is 2 and `-:` is 3.
  for (uint8_t align : {1, 2, 3}) {
    EXPECT_EQ(r[cell].level, align);
    cell = r[cell].next_sibling;
  }
  uint32_t short_ = r[header].next_sibling;
  EXPECT_EQ(r.text(short_), "| 1 |");
  EXPECT_EQ(r.childTexts(short_), (Texts{"1", "", ""}));
  uint32_t missing = r[r[short_].first_child].next_sibling;
  // A cell the row lacks is still a node, empty and placed at the row's end, so each row has as
  // many cells as the header. The surplus `5` in the next row gets no node.
  EXPECT_EQ(r[missing].start, r[short_].start + r[short_].len);
  EXPECT_EQ(r.queued(missing), "<not queued>");
  uint32_t long_ = r[short_].next_sibling;
  EXPECT_EQ(r.childTexts(long_), (Texts{"2", "3", "4"}));
  EXPECT_EQ(r.queued(r[long_].first_child), "2");
}

TEST(Tables, AtMostSixtyFourColumns) {
  std::string header, delimiter;
  for (int i = 0; i < 65; ++i) header += "|a", delimiter += "|-";
  EXPECT_EQ(BlockRun(header + "\n" + delimiter + "\n").find(LUMARD_TABLE), LUMARD_NONE);
  // Each column is two characters in both lines, so cutting two leaves 64 columns. One column more
  // gives no table at all, not a clipped one.
  header.resize(header.size() - 2), delimiter.resize(delimiter.size() - 2);
  EXPECT_NE(BlockRun(header + "\n" + delimiter + "\n").find(LUMARD_TABLE), LUMARD_NONE);
}

TEST(CodeBlocks, FencedInfoRangeAndIndentation) {
  BlockRun r("  ```  js  x  \n   a\n  b\n    c\n\n  ````\n");
  uint32_t code = r.find(LUMARD_CODE_BLOCK);
  EXPECT_EQ(r[code].flags, 0u);
  EXPECT_EQ(r.source.substr(r[code].aux, r[code].aux_len), "js  x");
  EXPECT_EQ(r.text(code), "```  js  x  \n   a\n  b\n    c\n");
  // The fence is indented by two, so up to two spaces come off each line: three leave one before
  // `a`, and four leave two before `c`.
  EXPECT_EQ(r.childTexts(code), (Texts{" a", "b", "  c", ""}));

  BlockRun math("```math  a b\nx\n```\n");
  uint32_t m = math.find(LUMARD_MATH_BLOCK);
  // Level 1 marks math from a fence; the dollar form below has level 0.
  EXPECT_EQ(math[m].level, 1u);
  EXPECT_EQ(math.source.substr(math[m].aux, math[m].aux_len), "math  a b");

  BlockRun bare("~~~\n```\n");
  uint32_t c = bare.find(LUMARD_CODE_BLOCK);
  EXPECT_EQ(bare[c].aux_len, 0u);
  // Backticks cannot close a tilde fence, so they are content and the block runs to the end of
  // input.
  EXPECT_EQ(bare.childTexts(c), (Texts{"```"}));
}

TEST(CodeBlocks, IndentedBlankLinesInsideButNotAtTheEnd) {
  BlockRun r("    a\n\n  \n\tb\n\n");
  uint32_t code = r.find(LUMARD_CODE_BLOCK);
  EXPECT_EQ(r[code].flags, LUMARD_FLAG_INDENTED);
  EXPECT_EQ(r.text(code), "a\n\n  \n\tb");
  // The line of two spaces gives an empty child, as its indentation is removed, though the block's
  // range still spans those spaces.
  EXPECT_EQ(r.childTexts(code), (Texts{"a", "", "", "b"}));
}

TEST(MathBlocks, DollarForms) {
  BlockRun one("$$ x $$  \n");
  uint32_t m = one.find(LUMARD_MATH_BLOCK);
  EXPECT_EQ(one[m].level, 0u);
  EXPECT_EQ(one.text(m), "$$ x ");
  EXPECT_EQ(one.childTexts(m), (Texts{" x "}));

  BlockRun multi("  $$\n   a\n  b \\$$\n c $$ \nafter\n");
  m = multi.find(LUMARD_MATH_BLOCK);
  EXPECT_EQ(multi.text(m), "$$\n   a\n  b \\$$\n c $$ ");
  // The escaped `\$$` does not close the block. The text before the real closer is kept as a last
  // line, `c `, while the block's range covers that whole line.
  EXPECT_EQ(multi.childTexts(m), (Texts{" a", "b \\$$", "c "}));
  EXPECT_NE(multi.find(LUMARD_PARAGRAPH), LUMARD_NONE);
}

TEST(HtmlBlocks, LinesAndEnds) {
  BlockRun r("  <div>\n  a\n\n<!-- x\ny -->\nz\n");
  uint32_t div = r.find(LUMARD_HTML_BLOCK);
  EXPECT_EQ(r.text(div), "  <div>\n  a");
  EXPECT_EQ(r.childTexts(div), (Texts{"  <div>", "  a"}));
  uint32_t comment = r.find(LUMARD_HTML_BLOCK, 1);
  EXPECT_EQ(r.childTexts(comment), (Texts{"<!-- x", "y -->"}));
  // The comment ends on the line holding `-->`, so `z` is a paragraph without a blank line
  // between; the div needed one to end.
  EXPECT_EQ(r.queued(r.find(LUMARD_PARAGRAPH)), "z");
}

TEST(InlineQueue, LeavesInTheOrderTheyComplete) {
  BlockRun r("p1\n# h\n> q\n\n| a | b |\n|---|---|\n| c | |\n\nlast\n");
  std::vector<std::string> order;
  for (const auto &e : r.queue.entries) order.push_back(r.queued(e.node));
  // `p1` comes before `h` although it is the heading's line that ends it.
  EXPECT_EQ(order, (Texts{"p1", "h", "q", "a", "b", "c", "last"}));
}

}  // namespace
