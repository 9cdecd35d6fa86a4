/*
 * Turns Markdown into a page flow, builds a PageText from it and checks the three things that rest
 * on its block strings: their content, searching them, and copying a selection as plain text or
 * Markdown. Positions are a block index plus a UTF-16 offset into that block's string, so search,
 * selection and copying must agree on those strings exactly. Later tests go around the flow and
 * hand made-up blocks straight to pagesearch::find and the pagecopy functions, which allows
 * formula ranges and diagrams to be placed at chosen offsets.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FlowSupport.h"
#include "engine/text/PageCopy.h"
#include "engine/text/PageSearch.h"
#include "engine/text/PageText.h"
#include "platform/unicode/Utf.h"

namespace lumard::test {
namespace {

using Match = PageText::Match;

// Tests that also need block kinds or list markers keep the returned flow and pass it to PageText;
// the others hand it over as a temporary.
std::shared_ptr<const PageFlow> flowOf(const std::string &markdown) {
  return std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), readerStyle());
}

std::string utf8(const std::u16string &text) { return unicode::encodeUtf8(text); }

// Arguments are block, offset, block, offset. The two ends are taken as given and not sorted, so
// select(1, 6, 0, 6) makes a backwards selection.
TextSelection select(long b0, long o0, long b1, long o1) { return {{b0, o0}, {b1, o1}}; }

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, which
// then shows up as wrong diagram counts in the tests that use it.
std::string readFixture(const std::string &name) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(PageText, BlockStringsAreTheLaidTexts) {
  // Every block with text has the string the text builder lays out, so
  // offsets agree between selection, drawing and copying.
  auto flow = flowOf(readFixture("sample.md") + "\n| a | *b* |\n|---|---|\n| c\\|d | `e` |\n\nx  \ny ![i](p.png)\n");
  const PageText page(flow);
  // An assertion, not an expectation, because the loop uses one index for both lists.
  ASSERT_EQ(page.blocks.size(), flow->blocks().size());
  for (size_t i = 0; i < page.blocks.size(); ++i) {
    SCOPED_TRACE(i);
    // A diagram block has no laid text: its string is its scene's labels.
    if (flow->blocks()[i].kind.tag == FlowBlock::Kind::Tag::diagram) {
      EXPECT_EQ(page.blocks[i], u"Markdown\nParse\nLayout\nPage");
      continue;
    }
    const std::optional<text::AttributedString> laid = flow->makeText(i);
    // A block for which makeText gives nothing still holds a place as an empty string, which keeps
    // the block indices of page and flow in step.
    EXPECT_EQ(page.blocks[i], laid ? laid->text() : std::u16string());
  }
  EXPECT_EQ(page.diagramLabels.size(), 1u);  // the Mermaid fence's flowchart
  EXPECT_EQ(page.formulas.size(), 2u);  // the inline formula's paragraph and the display formula
}

TEST(PageText, FindReachesDiagramSources) {
  // Error boxes are found by their source, icon names and formulas as
  // written; drawn diagrams by their labels (a treemap's leaf).
  auto flow = flowOf(readFixture("diagrams.md"));
  const PageText page(flow);
  EXPECT_EQ(page.diagramLabels.size(), 3u);
  for (const char16_t *query : {u"fa:fa-car Start", u"$$x^2 > 4$$", u"B --> (((", u"North"}) {
    // With a limit of 10, a second match would still be reported, so a size of 1 shows that the
    // query occurs once on the whole page.
    const pagesearch::Result found = pagesearch::find(page.blocks, page.formulas, query, 10);
    ASSERT_EQ(found.matches.size(), 1u) << utf8(query);
    EXPECT_EQ(flow->blocks()[size_t(found.matches[0].block)].kind.tag, FlowBlock::Kind::Tag::diagram);
  }
}

TEST(PageText, StringsByContent) {
  auto flow = flowOf("# Title\n\ncode:\n\n```\nline 1\n\n\tend\n```\n\n| h1 | h2 |\n|----|----|\n| a | b |\n\nx  \ny\n");
  const PageText page(flow);
  ASSERT_EQ(page.blocks.size(), 5u);
  EXPECT_EQ(page.blocks[0], u"Title");
  // Code keeps its blank line and its tab but loses the newline before the closing fence.
  EXPECT_EQ(page.blocks[2], u"line 1\n\n\tend");
  // Cells are separated by tabs and rows by newlines; the delimiter row leaves no trace.
  EXPECT_EQ(page.blocks[3], u"h1\th2\na\tb");
  // A hard break is a U+2028 inside the block's string, not a newline; plain text copying turns it
  // into one.
  EXPECT_EQ(page.blocks[4], u"x\u2028y");
}

TEST(PageText, EmptyPage) {
  const PageText page(flowOf(""));
  EXPECT_TRUE(page.blocks.empty());
  // A page without blocks has to answer searches and selections of block 0 with empty results
  // instead of indexing into nothing.
  EXPECT_EQ(page.find(u"a"), PageText::FindResult{});
  EXPECT_EQ(page.plainText(select(0, 0, 0, 1)), u"");
  EXPECT_EQ(page.markdown(select(0, 0, 0, 1)), u"");
}

TEST(PageText, FindsCaseInsensitivelyWithoutOverlap) {
  const PageText page(flowOf("aaaa\n\nThe WORD, a word.\n\nStraße\n"));
  // The search resumes after a match, so "aaaa" gives offsets 0 and 2 but not 1.
  EXPECT_EQ(page.find(u"aa").matches, (std::vector<Match>{{0, {0, 2}}, {0, {2, 2}}}));
  EXPECT_EQ(page.find(u"word").matches, (std::vector<Match>{{1, {4, 4}}, {1, {12, 4}}}));
  // Case folding makes the seven-letter query equal to a six-unit word. The range measures the
  // block's text, hence length 6, and must not be derived from the query's length.
  EXPECT_EQ(page.find(u"STRASSE").matches, (std::vector<Match>{{2, {0, 6}}}));
  EXPECT_EQ(page.find(u""), PageText::FindResult{});
  EXPECT_EQ(page.find(u"absent"), PageText::FindResult{});
}

// `pairs` paragraphs of "foo foo", then `singles` of "foo": more than one
// chunk of blocks.
std::string foos(int pairs, int singles) {
  std::string out;
  for (int i = 0; i < pairs; ++i) out += "foo foo\n\n";
  for (int i = 0; i < singles; ++i) out += "foo\n\n";
  return out;
}

// Strictly ascending order is required, so a match reported twice fails as well. Lists of none or
// one pass. A failed assertion here leaves only this helper, and the calling test goes on.
void expectInOrder(const std::vector<Match> &matches) {
  for (size_t i = 1; i < matches.size(); ++i) {
    const Match &a = matches[i - 1], &b = matches[i];
    ASSERT_TRUE(a.block < b.block || (a.block == b.block && a.range.location < b.range.location)) << i;
  }
}

TEST(PageText, CapsAtFiveThousandMatches) {
  // 2500 paragraphs with two matches each make exactly 5000: reaching the cap does not count as
  // capped.
  const PageText exact(flowOf(foos(2500, 0)));
  PageText::FindResult found = exact.find(u"FOO");
  EXPECT_EQ(found.matches.size(), 5000u);
  EXPECT_FALSE(found.capped);
  expectInOrder(found.matches);

  // The 5001st match sets the flag and is dropped. What stays are the first 5000 in page order,
  // ending with the second "foo" of block 2499, at offset 4.
  const PageText over(flowOf(foos(2500, 1)));
  found = over.find(u"foo");
  EXPECT_EQ(found.matches.size(), 5000u);
  EXPECT_TRUE(found.capped);
  expectInOrder(found.matches);
  EXPECT_EQ(found.matches.back(), (Match{2499, {4, 3}}));

  // One block with more matches than the cap.
  std::string line;
  // Matches start every three units, so the 5000th starts at 4999 * 3 = 14997. The cap has to hold
  // within a block, not just between blocks.
  for (int i = 0; i < 6000; ++i) line += "ab ";
  found = PageText(flowOf(line)).find(u"AB");
  EXPECT_EQ(found.matches.size(), 5000u);
  EXPECT_TRUE(found.capped);
  EXPECT_EQ(found.matches.back(), (Match{0, {4999 * 3, 2}}));
}

TEST(PageText, FindsFormulasByTheirTeX) {
  // A formula is one match over its characters, in text order with the
  // matches of the text around it.
  const std::vector<std::u16string> blocks = {u"alpha \uFFFC alpha", u"no match", u"$$"};
  // Keyed by block index; each formula has its range in the block's text, its TeX and whether it
  // is a display formula. The first covers the placeholder at offset 6, the second an empty range
  // at 0.
  const std::map<long, std::vector<PageTextFormula>> formulas = {
      {0, {{{6, 1}, u"\\Alpha + 1", false}}},
      {2, {{{0, 0}, u"\\alpha", true}}},
  };
  const pagesearch::Result found = pagesearch::find(blocks, formulas, u"ALPHA", 5000);
  // A formula's match carries the formula's own range, not the place of the query within the TeX,
  // so block 2 yields a match of length 0.
  EXPECT_EQ(found.matches, (std::vector<Match>{{0, {0, 5}}, {0, {6, 1}}, {0, {8, 5}}, {2, {0, 0}}}));
  EXPECT_FALSE(found.capped);
}

TEST(PageText, FindsEveryChunk) {
  // Hits at the first, a middle and the last block show that matches carry indices into the whole
  // list, and that the results of separate chunks are joined in block order.
  std::vector<std::u16string> blocks(1000, u"x");
  blocks[0] = u"needle";
  blocks[511] = u"a needle";
  blocks[999] = u"NEEDLE needle";
  const pagesearch::Result found = pagesearch::find(blocks, {}, u"needle", 5000);
  EXPECT_EQ(found.matches, (std::vector<Match>{{0, {0, 6}}, {511, {2, 6}}, {999, {0, 6}}, {999, {7, 6}}}));
}

TEST(PageText, EightMebibyteFindIsCapped) {
  // A page as large as a preview takes, with far more matches than the cap.
  std::string source;
  // Each paragraph holds the word at offsets 2 and 38, so the 5000th match is the second one in
  // block 2499. The loop stops before the source would exceed maxFileSize.
  const std::string paragraph = "A needle in the haystack, and another Needle here.\n\n";
  while (source.size() + paragraph.size() <= MarkdownDocument::maxFileSize) source += paragraph;
  auto flow = flowOf(source);
  const PageText page(flow);
  const PageText::FindResult found = page.find(u"needle");
  ASSERT_EQ(found.matches.size(), 5000u);
  EXPECT_TRUE(found.capped);
  expectInOrder(found.matches);
  EXPECT_EQ(found.matches.front(), (Match{0, {2, 6}}));
  EXPECT_EQ(found.matches.back(), (Match{2499, {38, 6}}));
}

TEST(PageText, CopiesPartialParagraphsAndListItems) {
  auto flow = flowOf("Hello world\n\nSecond para\n\n- one\n- two  \n  lines\n");
  const PageText page(flow);
  ASSERT_EQ(page.blocks.size(), 4u);
  // The marker is read from the flow so that the expected strings do not depend on its exact form.
  // Were it empty, the comparisons below would say nothing about markers.
  const std::string marker = markerOf(flow->blocks()[2]);
  ASSERT_FALSE(marker.empty());
  EXPECT_EQ(utf8(page.plainText(select(0, 6, 1, 6))), "world\n\nSecond");
  // Backwards selections read the same.
  EXPECT_EQ(utf8(page.plainText(select(1, 6, 0, 6))), "world\n\nSecond");
  // A selection that starts after the item's first character leaves the marker out.
  EXPECT_EQ(utf8(page.plainText(select(2, 1, 2, 3))), "ne");
  // Starting at offset 0 brings the marker along. The second item is "two", U+2028 and "lines", 3
  // + 1 + 5 = 9 units, so offset 9 is its end.
  EXPECT_EQ(utf8(page.plainText(select(2, 0, 3, 9))), marker + " one\n\n" + markerOf(flow->blocks()[3]) + " two\nlines");
  EXPECT_EQ(utf8(page.plainText(select(1, 3, 1, 3))), "");
  // A selection kept from an earlier flow: clamped, never trusted.
  EXPECT_EQ(utf8(page.plainText(select(3, 3, 9, 2))), "\nlines");
  // With both ends past the last block nothing is left to copy, while the line above keeps the
  // part that still exists.
  EXPECT_EQ(utf8(page.plainText(select(7, 0, 9, 2))), "");
  EXPECT_EQ(utf8(page.plainText(select(0, 6, 0, 99))), "world");
}

TEST(PageText, SelectAllCopiesEveryBlock) {
  auto flow = flowOf("# Head\n\n1. first\n2. second\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| c | d |\n\n---\n\nEnd.\n");
  const PageText page(flow);
  ASSERT_EQ(page.blocks.size(), 7u);
  const long last = long(page.blocks.size()) - 1;
  const std::string all = utf8(page.plainText(select(0, 0, last, long(page.blocks[size_t(last)].size()))));
  // The rule between table and last paragraph has no text and adds nothing here, not even an extra
  // blank line. The Markdown copy below does keep its "---".
  EXPECT_EQ(all, "Head\n\n" + markerOf(flow->blocks()[1]) + " first\n\n" + markerOf(flow->blocks()[2]) +
                     " second\n\ncode\n\na\tb\nc\td\n\nEnd.");
  EXPECT_EQ(utf8(page.markdown(select(0, 0, last, 4))), "# Head\n\n1. first\n2. second\n\n```\ncode\n```\n\n"
                                                       "| a | b |\n|---|---|\n| c | d |\n\n---\n\nEnd.");
}

TEST(PageText, MarkdownOfTheTopLevelParts) {
  const std::string source =
      "Intro\n\n- outer\n  - inner **item**\n  - more\n- last\n\n\n\n> quoted\n> text\n\nEnd\n";
  auto flow = flowOf(source);
  const PageText page(flow);
  ASSERT_EQ(page.blocks.size(), 7u);
  // Two selected characters in a nested item bring the whole outermost list, since Markdown is
  // copied from the source in complete top-level parts.
  EXPECT_EQ(utf8(page.markdown(select(2, 2, 2, 4))), "- outer\n  - inner **item**\n  - more\n- last");
  // Ending at offset 0 of the list's first item is enough to include the list.
  EXPECT_EQ(utf8(page.markdown(select(0, 1, 1, 0))), "Intro\n\n- outer\n  - inner **item**\n  - more\n- last");
  EXPECT_EQ(utf8(page.markdown(select(5, 0, 5, 3))), "> quoted\n> text");
  EXPECT_EQ(utf8(page.markdown(select(6, 0, 6, 1))), "End");
  // An end beyond the page is pulled back to the last block. The surplus blank lines of the source
  // do not appear between or after the copied parts.
  EXPECT_EQ(utf8(page.markdown(select(5, 0, 40, 1))), "> quoted\n> text\n\nEnd");
  EXPECT_EQ(utf8(page.markdown(select(40, 0, 41, 1))), "");
}

TEST(PageText, DiagramLabelsBecomeLines) {
  DiagramScene scene;
  scene.labels = {{u"Start", {1, 2, 30, 10}}, {u"", {0, 0, 5, 5}}, {u"two\nlines", {4, 40, 30, 20}}};
  const PageText::DiagramText text = PageText::diagramText(scene);
  // A label without text is dropped, and a newline inside a label becomes a space, so that each
  // line stands for one label.
  EXPECT_EQ(text.text, u"Start\ntwo lines");
  // "Start" takes 0 to 5 and the joining newline sits at 5, so the second label starts at 6 and is
  // 9 long. Each rectangle stays with its label.
  EXPECT_EQ(text.labels, (std::vector<DiagramLabel>{{{0, 5}, {1, 2, 30, 10}}, {{6, 9}, {4, 40, 30, 20}}}));
  EXPECT_EQ(PageText::diagramText(DiagramScene{}).text, u"");
}

// Blocks for the copy steps, which do not depend on a flow.
struct CopyPage {
  // The tests fill this by position: text, formulas, list marker, diagram source. The last two
  // stay unset for blocks that have none.
  struct Entry {
    std::u16string text;
    std::vector<PageTextFormula> formulas;
    std::optional<std::u16string> marker;
    std::optional<std::u16string> diagram;
  };
  std::vector<Entry> entries;

  std::string copy(const TextSelection &selection) const {
    return utf8(pagecopy::plainText(selection, long(entries.size()), [&](long i) {
      const Entry &e = entries[size_t(i)];
      pagecopy::Block b;
      b.text = e.text;
      // This points into the entry itself, which is held by reference, so entries must not change
      // while plainText runs.
      if (!e.formulas.empty()) b.formulas = &e.formulas;
      if (e.marker) b.marker = *e.marker;
      if (e.diagram) b.diagramSource = *e.diagram;
      return b;
    }));
  }
};

TEST(PageCopy, DisplayFormulasAndDiagrams) {
  CopyPage page;
  // Blocks 1 and 5 are display formulas and block 3 a diagram without labels; all three have empty
  // text, so offset 0 is both their start and their end. Block 2 has 9 units of label text.
  page.entries = {
      {u"Before", {}, {}, {}},
      {u"", {{{0, 0}, u"x^2", true}}, {}, {}},
      {u"Start\nEnd", {}, {}, u"graph TD\n  A-->B"},
      {u"", {}, {}, u"pie"},
      {u"After", {}, {}, {}},
      {u"", {{{0, 0}, u"e = mc^2", true}}, {}, {}},
  };
  // Inside the selection both are copied whole, the diagram even when the
  // selection starts inside it.
  EXPECT_EQ(page.copy(select(0, 2, 4, 2)), "fore\n\n$$\nx^2\n$$\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n"
                                           "```mermaid\npie\n```\n\nAf");
  EXPECT_EQ(page.copy(select(2, 3, 3, 0)), "```mermaid\ngraph TD\n  A-->B\n```\n\n```mermaid\npie\n```");
  // Ending inside a diagram's labels leaves it out; ending at their end
  // takes it.
  EXPECT_EQ(page.copy(select(0, 0, 2, 4)), "Before\n\n$$\nx^2\n$$");
  EXPECT_EQ(page.copy(select(0, 0, 2, 9)), "Before\n\n$$\nx^2\n$$\n\n```mermaid\ngraph TD\n  A-->B\n```");
  // Select all: the display formula that ends the page is copied too, as is
  // a label-less diagram that ends the selection.
  EXPECT_EQ(page.copy(select(4, 0, 5, 0)), "After\n\n$$\ne = mc^2\n$$");
  EXPECT_EQ(page.copy(select(0, 0, 3, 0)),
            "Before\n\n$$\nx^2\n$$\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n```mermaid\npie\n```");
  // An empty selection copies nothing, even when it stands on a display formula.
  EXPECT_EQ(page.copy(select(5, 0, 5, 0)), "");
}

TEST(PageCopy, InlineFormulasAsTeXOnce) {
  CopyPage page;
  // The first formula spans two placeholders, at 2 and 3. "z" has an empty range and is not a
  // display formula, so it must leave nothing behind, while "w" at the same offset is copied.
  page.entries = {{u"a \uFFFC\uFFFC b \uFFFC", {{{2, 2}, u"x+y", false}, {{7, 0}, u"z", false}, {{7, 1}, u"w", false}},
                   u"1.", {}}};
  EXPECT_EQ(page.copy(select(0, 0, 0, 8)), "1. a $x+y$ b $w$");
  // Partly selected: the formula once, the text around it as selected.
  EXPECT_EQ(page.copy(select(0, 3, 0, 5)), "$x+y$ ");
  EXPECT_EQ(page.copy(select(0, 1, 0, 3)), " $x+y$");
  // Null stands for a block without formulas: the selected text comes back unchanged.
  EXPECT_EQ(pagecopy::withTeX(u"abc", {1, 1}, nullptr), u"b");
}

TEST(PageCopy, MermaidFenceOutrunsBackquotes) {
  EXPECT_EQ(utf8(pagecopy::mermaidFence(u"graph LR")), "```mermaid\ngraph LR\n```");
  // The fence is one backquote longer than the longest run inside, and at least three: runs of two
  // and three need four here, and a run of five below needs six.
  EXPECT_EQ(utf8(pagecopy::mermaidFence(u"A[\"``x``\"]\n```\nB")), "````mermaid\nA[\"``x``\"]\n```\nB\n````");
  EXPECT_EQ(utf8(pagecopy::mermaidFence(u"`````")), "``````mermaid\n`````\n``````");
}

}  // namespace
}  // namespace lumard::test
