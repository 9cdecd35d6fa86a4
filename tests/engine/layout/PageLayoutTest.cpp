// Page layout: stacking, look-ups, the render cache, block layout, tables
// and the two passes, on flows of parsed Markdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "FlowSupport.h"
#include "engine/diagram/DocumentDiagrams.h"
#include "engine/diagram/render/DiagramCache.h"
#include "engine/layout/PageLayout.h"
#include "engine/layout/TableCells.h"
#include "engine/layout/TableLayout.h"
#include "engine/layout/TextMeasurer.h"
#include "platform/text/Typesetter.h"
#include "platform/unicode/Utf.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using test::readerStyle;

std::shared_ptr<const PageFlow> flowOf(const std::string &markdown,
                                       std::shared_ptr<const ImageLookup> images = nullptr) {
  return std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), readerStyle(), PageFlow::NodeSet{},
                                          std::move(images));
}

std::vector<LaidBlock> layAll(const PageFlow &flow, double width) {
  std::vector<LaidBlock> laid;
  for (size_t i = 0; i < flow.blocks().size(); ++i) laid.push_back(PageLayout::layoutBlock(flow, i, width));
  return laid;
}

double bottom(const PageLayout &layout, size_t i) { return layout.tops[i] + layout.laid[i].height; }

// A page of two million one-line headings holds a block record and a laid
// block for each: their size is most of its memory, so what few blocks have
// (an image link, a list marker, a label, a picture, a table's rules) lies
// out of line, the geometry's name is a byte and the small fields share words.
TEST(PageLayout, BlockRecordsStaySmall) {
  EXPECT_LE(sizeof(FlowBlock), 192u);
  EXPECT_LE(sizeof(LaidBlock), 64u);
  // Out of line, still a value: a copy owns its own text and picture.
  FlowBlock block = flowOf("x\n")->blocks()[0];
  block.marker = std::u16string(u"1.");
  block.kind = FlowBlock::Kind::image(3, {20, 10}, u"https://example.com");
  FlowBlock copy = block;
  block.marker = std::nullopt;
  ASSERT_TRUE(copy.marker);
  EXPECT_EQ(*copy.marker, u"1.");
  EXPECT_EQ(copy.kind, FlowBlock::Kind::image(3, {20, 10}, u"https://example.com"));
  EXPECT_NE(copy.kind, FlowBlock::Kind::image(3, {20, 10}, std::nullopt));
  LaidBlock laid;
  laid.image = graphics::Rect(1, 2, 3, 4);
  const LaidBlock kept = laid;
  laid.image = std::nullopt;
  EXPECT_EQ(kept.image, graphics::Rect(1, 2, 3, 4));
  EXPECT_FALSE(laid.image);
  laid.rules.push_back(graphics::Rect(0, 5, 10, 1));
  const LaidBlock ruled = laid;
  laid.rules.push_back(graphics::Rect(0, 9, 10, 1));
  ASSERT_EQ(ruled.rules.size(), 1u);
  EXPECT_EQ(ruled.rules[0], graphics::Rect(0, 5, 10, 1));
  EXPECT_TRUE(kept.rules.empty());
  // Every name reads back as itself; a name outside the set as "".
  for (std::string_view name : GeometryKind::names) EXPECT_EQ(std::string_view(GeometryKind(name)), name);
  EXPECT_EQ(std::string_view(GeometryKind("h7")), "");
}

// The full pass lays blocks on every core at once: a block's lines come from
// its chunk's buffer, one after the previous block's, not from a heap
// request of their own that every thread would queue for. They stay the
// same lines, and a copy of a laid block outlives its layout.
TEST(PageLayout, FullPassKeepsLinesInChunkBuffers) {
  std::string markdown;
  for (int i = 0; i < 600; ++i) markdown += "# h" + std::to_string(i) + "\n";
  const auto flow = flowOf(markdown);
  LaidBlock copy;
  {
    const auto layout = PageLayout::full(flow, 800, {});
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->laid.size(), 600u);
    const std::vector<LaidBlock> alone = layAll(*flow, layout->contentWidth);
    size_t adjacent = 0;
    for (size_t i = 0; i < 600; ++i) {
      ASSERT_EQ(layout->laid[i].lines.size(), 1u);
      EXPECT_EQ(layout->laid[i].lines[0].range, alone[i].lines[0].range);
      EXPECT_EQ(layout->laid[i].lines[0].origin, alone[i].lines[0].origin);
      if (i > 0 && layout->laid[i].lines.data() == layout->laid[i - 1].lines.data() + 1) ++adjacent;
    }
    EXPECT_GE(adjacent, 600u - 3);  // all but where a chunk begins
    copy = layout->laid[599];
  }
  ASSERT_EQ(copy.lines.size(), 1u);
  EXPECT_EQ(copy.lines[0].range.length, 4);
}

TEST(PageStacking, EmptyPage) {
  auto flow = flowOf("");
  auto layout = PageLayout::full(flow, 800, [] { return false; });
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->tops.empty());
  EXPECT_TRUE(layout->quoteBars.empty());
  EXPECT_DOUBLE_EQ(layout->totalHeight, 136);
  EXPECT_EQ(layout->firstBlock(0), 0u);
  EXPECT_EQ(layout->top(0), std::nullopt);
}

TEST(PageStacking, AdjacentMarginsCollapseToTheLargest) {
  auto flow = flowOf("# Title\n\nOne paragraph.\n\nAnother.\n");
  auto layout = PageLayout::full(flow, 800, {});
  const auto &b = flow->blocks();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_DOUBLE_EQ(layout->tops[0], 40 + b[0].marginTop);
  for (size_t i = 1; i < b.size(); ++i) {
    EXPECT_DOUBLE_EQ(layout->tops[i], bottom(*layout, i - 1) + std::max(b[i - 1].marginBottom, b[i].marginTop));
  }
  EXPECT_DOUBLE_EQ(layout->totalHeight, bottom(*layout, 2) + b[2].marginBottom + 96);
}

TEST(PageStacking, ZeroHeightBlockTakesNoRoomAndItsMarginsMerge) {
  auto flow = flowOf("First.\n\nSecond.\n\nThird.\n");
  std::vector<LaidBlock> laid = layAll(*flow, 600);
  laid[1] = LaidBlock::empty;
  const auto stacked = PageLayout::position(*flow, laid, 50);
  const auto &b = flow->blocks();
  const double afterFirst = stacked.tops[0] + laid[0].height;
  EXPECT_DOUBLE_EQ(stacked.tops[1], afterFirst + std::max(b[0].marginBottom, b[1].marginTop));
  const double merged = std::max({b[0].marginBottom, b[1].marginTop, b[1].marginBottom, b[2].marginTop});
  EXPECT_DOUBLE_EQ(stacked.tops[2], afterFirst + merged);
}

// An HTML block that shows nothing (an anchor to link to) takes no room,
// and links to its anchor still land where it stands.
TEST(PageStacking, AnHtmlBlockShowingNothingTakesNoRoom) {
  auto plain = PageLayout::full(flowOf("Para.\n\n### H\n\nText.\n"), 800, {});
  for (const char *html : {"<a name=\"api\"></a>", "<a id=\"api\"></a> <span></span>", "<p><a name=\"api\"></a></p>",
                           "<div><a name=\"api\"></a></div>"}) {
    auto flow = flowOf(std::string("Para.\n\n") + html + "\n\n### H\n\nText.\n");
    auto layout = PageLayout::full(flow, 800, {});
    EXPECT_DOUBLE_EQ(layout->totalHeight, plain->totalHeight) << html;
    const auto target = flow->document->anchorTarget(u"api");
    ASSERT_TRUE(target) << html;
    EXPECT_TRUE(flow->blockIndex(*target)) << html;
  }
}

TEST(PageStacking, NestedQuotesCloseInnermostFirst) {
  auto flow = flowOf("> outer\n>\n> > inner\n\nafter\n");
  auto layout = PageLayout::full(flow, 800, {});
  ASSERT_EQ(layout->quoteBars.size(), 2u);
  std::vector<const FlowBox *> quotes;
  for (const FlowBox &box : flow->boxes()) {
    if (box.kind == FlowBox::Kind::quote) quotes.push_back(&box);
  }
  ASSERT_EQ(quotes.size(), 2u);
  const QuoteBar &inner = layout->quoteBars[0];
  const QuoteBar &outer = layout->quoteBars[1];
  EXPECT_DOUBLE_EQ(inner.x, layout->contentX + quotes[1]->left);
  EXPECT_DOUBLE_EQ(outer.x, layout->contentX + quotes[0]->left);
  EXPECT_GT(inner.x, outer.x);
  EXPECT_LE(outer.top, layout->tops[0]);
  EXPECT_LE(outer.top, inner.top);
  EXPECT_GE(outer.bottom, inner.bottom);
  EXPECT_GE(inner.bottom, bottom(*layout, 1));
  EXPECT_LT(outer.bottom, layout->tops[2]);
}

TEST(PageStacking, LookUps) {
  auto flow = flowOf("# A\n\npara one\n\n## B\n\npara two\n");
  auto layout = PageLayout::full(flow, 800, {});
  ASSERT_EQ(flow->blocks().size(), 4u);
  // firstBlock: the first whose bottom is at or below y.
  EXPECT_EQ(layout->firstBlock(-100), 0u);
  EXPECT_EQ(layout->firstBlock(bottom(*layout, 1)), 1u);
  EXPECT_EQ(layout->firstBlock(bottom(*layout, 1) + 0.01), 2u);
  EXPECT_EQ(layout->firstBlock(layout->totalHeight), 4u);
  const auto none = layout->blocks(graphics::Rect(0, layout->totalHeight, 800, 100));
  EXPECT_EQ(none.first, none.second);
  const auto middle = layout->blocks(graphics::Rect(0, layout->tops[1] + 1, 800, layout->tops[2] - layout->tops[1]));
  EXPECT_EQ(middle, (std::pair<size_t, size_t>{1, 3}));
  EXPECT_EQ(layout->headingTop(1), layout->tops[2]);
  EXPECT_EQ(layout->headingTop(2), std::nullopt);
  EXPECT_EQ(layout->headingTop(-1), std::nullopt);
  // Source offsets: before the first block maps to its top; inside a block
  // proportionally; past the end to the last block's bottom.
  const auto &doc = *flow->document;
  const long long s2 = doc[flow->blocks()[2].node].start;
  EXPECT_EQ(layout->top(-5), layout->tops[0]);
  EXPECT_EQ(layout->top(s2), layout->tops[2]);
  EXPECT_DOUBLE_EQ(*layout->top(1 << 20), bottom(*layout, 3));
  EXPECT_DOUBLE_EQ(layout->blockX(1), layout->contentX + flow->blocks()[1].indent);
}

TEST(PageLayoutRender, CachesTextBlocksAndEvictsTheOldest) {
  std::string markdown = "---\n\n";
  for (int i = 0; i < 601; ++i) markdown += "Paragraph " + std::to_string(i) + "\n\n";
  auto flow = flowOf(markdown);
  auto layout = PageLayout::full(flow, 800, {});
  ASSERT_EQ(flow->blocks().size(), 602u);
  EXPECT_EQ(layout->render(0), nullptr);  // the rule has no text
  auto first = layout->render(1);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->lineCount(), layout->laid[1].lines.size());
  EXPECT_GT(first->line(0).width(), 0);
  EXPECT_EQ(layout->render(1), first);
  for (size_t i = 2; i < 602; ++i) layout->render(i);
  EXPECT_NE(layout->render(1), first);  // evicted by the 601st and made again
  EXPECT_EQ(layout->render(601), layout->render(601));
}

// A long block is shaped a part at a time; its lines are the ones the
// whole text's typesetter makes, in any order asked.
TEST(PageLayoutRender, LongBlocksGiveTheLinesOfTheWholeText) {
  std::string markdown = "```\n";
  for (int i = 0; i < 2000; ++i) markdown += "line " + std::to_string(i) + " of a long code block\n";
  markdown += "```\n";
  auto flow = flowOf(markdown);
  auto layout = PageLayout::full(flow, 800, {});
  auto render = layout->render(0);
  ASSERT_TRUE(render);
  ASSERT_GT(render->text.length(), 20000);
  const text::Typesetter whole(render->text);
  for (size_t k : {render->lineCount() - 1, size_t(0), render->lineCount() / 2, size_t(1)}) {
    const text::Line &line = render->line(k);
    const text::Line expected = whole.line(line.range());
    EXPECT_EQ(line.range().location, layout->laid[0].lines[k].range.location);
    EXPECT_DOUBLE_EQ(line.width(), expected.width());
    ASSERT_EQ(line.glyphRuns().size(), expected.glyphRuns().size());
    EXPECT_EQ(line.glyphRuns()[0].stringIndices, expected.glyphRuns()[0].stringIndices);
  }
}

// A paragraph of tens of thousands of formulas is made only as far as its
// lines are asked for, a doubling prefix at a time.
TEST(PageLayoutRender, AHugeBlockIsMadeAsFarAsItsLinesAreAsked) {
  std::string markdown;
  for (int i = 0; i < 60000; ++i) markdown += "$x^2$ ";
  auto flow = flowOf(markdown + "\n");
  auto layout = PageLayout::full(flow, 400, {});
  const auto &lines = layout->laid[0].lines;
  ASSERT_GT(lines.size(), 2 * PageLayout::renderedLines);
  auto top = layout->render(0, 1);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->lineCount(), PageLayout::renderedLines);
  EXPECT_LT(top->text.length(), lines.back().range.end());
  EXPECT_EQ(layout->render(0, 3), top);
  auto lower = layout->render(0, PageLayout::renderedLines + 1);
  EXPECT_EQ(lower->lineCount(), 2 * PageLayout::renderedLines);
  EXPECT_EQ(lower->line(PageLayout::renderedLines).range().location, lines[PageLayout::renderedLines].range.location);
  EXPECT_EQ(layout->render(0, 1), lower);  // the render holding more is kept
  EXPECT_EQ(layout->render(0)->lineCount(), lines.size());
}

TEST(BlockLayout, PicturesFitTheColumn) {
  auto images = std::make_shared<test::FakeImages>();
  images->loaded = {{"a.png", {300, 200}}};
  auto flow = flowOf("![a](a.png)\n", images);
  ASSERT_EQ(flow->blocks()[0].kind.tag, FlowBlock::Kind::Tag::image);
  const FlowBlock &block = flow->blocks()[0];
  const double sides = block.indent + block.paddingLeft + block.paddingRight;
  LaidBlock wide = PageLayout::layoutBlock(*flow, 0, 600 + sides);
  EXPECT_EQ(wide.image, graphics::Rect(0, 0, 300, 200));
  EXPECT_DOUBLE_EQ(wide.height, 200);
  LaidBlock narrow = PageLayout::layoutBlock(*flow, 0, 150 + sides);
  ASSERT_TRUE(narrow.image);
  EXPECT_DOUBLE_EQ(narrow.image->size.width, 150);
  EXPECT_DOUBLE_EQ(narrow.image->size.height, 100);
  // Never narrower than 40 points.
  LaidBlock tiny = PageLayout::layoutBlock(*flow, 0, 1);
  EXPECT_DOUBLE_EQ(tiny.image->size.width, 40);
}

TEST(BlockLayout, TextLinesAreCentredInTheirLineBoxes) {
  auto flow = flowOf("---\n\nSome words that will wrap over several lines of this narrow column here.\n\n#\n");
  const FlowBlock &p = flow->blocks()[1];
  LaidBlock rule = PageLayout::layoutBlock(*flow, 0, 600);
  EXPECT_DOUBLE_EQ(rule.height, 1);
  LaidBlock laid = PageLayout::layoutBlock(*flow, 1, 150);
  ASSERT_GT(laid.lines.size(), 2u);
  const double a = p.baseFont.ascent(), d = p.baseFont.descent(), L = p.lineHeight;
  for (size_t k = 0; k < laid.lines.size(); ++k) {
    EXPECT_DOUBLE_EQ(laid.lines[k].origin.y, a + (L - (a + d)) / 2 + p.paddingTop + double(k) * L);
  }
  EXPECT_DOUBLE_EQ(laid.height, p.paddingTop + double(laid.lines.size()) * L + p.paddingBottom);
  EXPECT_EQ(laid.lines.back().range.end(), long(flow->makeText(1)->length()));
  // A heading without inline content: its paddings only.
  const FlowBlock &h = flow->blocks()[2];
  LaidBlock empty = PageLayout::layoutBlock(*flow, 2, 600);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_DOUBLE_EQ(empty.height, h.paddingTop + h.paddingBottom);
}

TEST(BlockLayout, AParagraphOfOneLongWordIsBrokenByTheTypesetter) {
  auto flow = flowOf("https://example.com/a/very/long/address/that/is/wider/than/the/column/" + std::string(80, 'x') +
                     "\n\n```\nshort\n" + std::string(120, 'y') + "\n```\n");
  for (size_t i : {0u, 1u}) EXPECT_GT(PageLayout::layoutBlock(*flow, i, 200).lines.size(), 2u) << i;
}

TEST(BlockLayout, RefusedScriptsAreBrokenByTheTypesetter) {
  auto flow = flowOf("混合 text 漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字\n");
  LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 120);
  const auto expected = PageLayout::typesetterBreaks(*flow->makeText(0), 120, 0);
  ASSERT_EQ(laid.lines.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(laid.lines[k].range, expected[k]);
}

TEST(BlockLayout, WrappedCodeLinesHangAndSourceLinesStartAtZero) {
  auto flow = flowOf("```\naaaa bbbb cccc dddd eeee ffff gggg hhhh\nnext\n```\n");
  const FlowBlock &code = flow->blocks()[0];
  ASSERT_GT(code.hangingIndent, 0);
  LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 160 + code.paddingLeft + code.paddingRight);
  ASSERT_GE(laid.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(laid.lines[0].origin.x, 0);
  for (size_t k = 1; k + 1 < laid.lines.size(); ++k) EXPECT_DOUBLE_EQ(laid.lines[k].origin.x, code.hangingIndent);
  EXPECT_DOUBLE_EQ(laid.lines.back().origin.x, 0);  // "next" starts its own source line
  EXPECT_EQ(laid.lines.back().range, (text::TextRange{40, 4}));
}

// A wrapped line continues past its own indentation (a tab to the next
// fourth cell), so it never reads as a shallower level; the fast measurer
// and the typesetter agree.
TEST(BlockLayout, WrappedCodeLinesContinuePastTheirIndentation) {
  for (const char *lead : {"    ", "\t", "  \t"}) {
    for (const char *word : {"aaaa", "\xE6\xBC\xA2\xE5\xAD\x97"}) {  // the typesetter takes the CJK text
      std::string line = lead;
      for (int i = 0; i < 10; ++i) line += std::string(word) + " ";
      auto flow = flowOf("```\n" + line + "\nnext\n```\n");
      const FlowBlock &code = flow->blocks()[0];
      LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 200 + code.paddingLeft + code.paddingRight);
      ASSERT_GE(laid.lines.size(), 3u) << lead << word;
      EXPECT_DOUBLE_EQ(laid.lines[0].origin.x, 0);
      const double cell = code.hangingIndent / 2;
      for (size_t k = 1; k + 1 < laid.lines.size(); ++k)
        EXPECT_DOUBLE_EQ(laid.lines[k].origin.x, code.hangingIndent + 4 * cell) << lead << word << k;
      EXPECT_DOUBLE_EQ(laid.lines.back().origin.x, 0);
    }
  }
  // Deep indentation leaves half the width for text.
  auto deep = flowOf("```\n" + std::string(60, ' ') + "aaaa bbbb cccc dddd eeee ffff\n```\n");
  const FlowBlock &code = deep->blocks()[0];
  LaidBlock laid = PageLayout::layoutBlock(*deep, 0, 200 + code.paddingLeft + code.paddingRight);
  ASSERT_GE(laid.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(laid.lines[1].origin.x, 100);
}

TEST(BlockLayout, InlineImagesGrowTheirLine) {
  auto images = std::make_shared<test::FakeImages>();
  images->loaded = {{"i.png", {40, 40}}};
  auto flow = flowOf("first words ![i](i.png) and a long tail of text that wraps onto the next lines\n", images);
  const FlowBlock &p = flow->blocks()[0];
  ASSERT_TRUE(p.hasImages);
  LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 200);
  ASSERT_GE(laid.lines.size(), 2u);
  const double a = p.baseFont.ascent(), L = p.lineHeight;
  const double grow = 40 - a;
  ASSERT_GT(grow, 0);
  EXPECT_DOUBLE_EQ(laid.lines[0].ascent, 40);
  EXPECT_DOUBLE_EQ(laid.lines[0].lineHeight, L + grow);
  const double plainSecond = a + (L - (a + p.baseFont.descent())) / 2 + p.paddingTop + L;
  EXPECT_DOUBLE_EQ(laid.lines[1].origin.y, plainSecond + grow);
  EXPECT_DOUBLE_EQ(laid.height, p.paddingTop + double(laid.lines.size()) * L + grow + p.paddingBottom);
}

TEST(BlockLayout, BoldAndPlainPartsMakeOneUnbreakableWord) {
  auto flow = flowOf("x **bold**plain\n");
  TextMeasurer measurer(*flow->textBuilder);
  const double size = flow->blocks()[0].content.size;
  const double whole = measurer.width("bold", {true, false, false, size}, 0) +
                       measurer.width("plain", {false, false, false, size}, 0);
  const uint32_t node = flow->blocks()[0].node;
  const auto range = measurer.widthRange(*flow->document, node, size, false, 0);
  EXPECT_DOUBLE_EQ(range.min, whole);
  // It moves to its own line whole, never split at the style change; when
  // even that line is too narrow the typesetter takes over.
  EXPECT_EQ(measurer.breakInlines(*flow->document, node, size, false, 0, whole + 1),
            (TextMeasurer::Lines{{0, 2}, {2, 9}}));
  EXPECT_EQ(measurer.breakInlines(*flow->document, node, size, false, 0, whole - 5), std::nullopt);
}

// A table large enough to be measured in chunks over the cores gets each
// cell's width range and lines exactly as one walk per cell gives them.
TEST(TableLayout, CellsMeasuredInChunksAsOneByOne) {
  const char *words[] = {"alpha", "well-known term", "`code span`", "*emphasis* and more", "\xE6\xBC\xA2\xE5\xAD\x97",
                         "3.14159", "a b c d e f g"};
  std::string markdown = "| one | two | three |\n|---|---|---|\n";
  for (int r = 0; r < 1500; ++r) {
    markdown += "| r" + std::to_string(r) + " " + words[r % 7] + " | " + words[(r + 3) % 7] + " | x" +
                std::to_string(r * 7) + " |\n";
  }
  auto flow = flowOf(markdown);
  ASSERT_EQ(flow->blocks().size(), 1u);
  const MarkdownDocument &document = *flow->document;
  std::vector<std::vector<uint32_t>> cells;
  std::vector<CellRow> rows;
  for (uint32_t row : document.children(flow->blocks()[0].node)) {
    cells.emplace_back();
    for (uint32_t cell : document.children(row)) cells.back().push_back(cell);
  }
  for (const auto &row : cells) rows.push_back({row.data(), row.size(), 14, &row == &cells[0], 0.1});
  TextMeasurer measurer(*flow->textBuilder);
  const TableCells measured(document, rows, measurer);
  ASSERT_GT(measured.count(), TableCells::cellsPerChunk);
  size_t c = 0;
  for (const CellRow &row : rows) {
    for (size_t j = 0; j < row.count; ++j, ++c) {
      const auto range = measurer.widthRange(document, row.cells[j], row.size, row.bold, row.kern);
      EXPECT_EQ(measured.range(c).min, range.min) << c;
      EXPECT_EQ(measured.range(c).max, range.max) << c;
      for (double width : {20.0, 75.0, 400.0}) {
        EXPECT_EQ(measured.lines(c, width),
                  measurer.breakInlines(document, row.cells[j], row.size, row.bold, row.kern, width))
            << c << " at " << width;
      }
    }
  }
}

// The first screen of a huge table lays only the rows it reaches, their
// cells alone setting the columns, and estimates the rest from its share of
// the source: the same work whatever lies below, a height near the whole's.
TEST(TableLayout, FirstScreenOfAHugeTableLaysTheRowsItReaches) {
  const auto table = [](int rows) {
    std::string markdown = "| name | value |\n|---|---|\n";
    for (int r = 0; r < rows; ++r) markdown += "| row " + std::to_string(r % 10) + " | some words |\n";
    return flowOf(markdown);
  };
  std::vector<size_t> firstRules;
  // Each is past the size a table is laid whole at, the second well past.
  const std::vector<int> sizes = test::sanitized() ? std::vector{3'000, 6'000} : std::vector{5'000, 20'000};
  for (int rows : sizes) {
    auto flow = table(rows);
    ASSERT_EQ(flow->blocks().size(), 1u);
    auto first = PageLayout::firstScreen(flow, 800, 600);
    const LaidBlock &top = first->laid[0];
    EXPECT_TRUE(top.isPartial);
    EXPECT_FALSE(first->isComplete);
    EXPECT_LT(top.rules.size(), 100u) << rows;
    EXPECT_GT(top.lines.size(), 0u);
    firstRules.push_back(top.rules.size());
    auto full = PageLayout::full(flow, 800, [] { return false; });
    const LaidBlock &whole = full->laid[0];
    ASSERT_EQ(whole.rules.size(), size_t(rows) + 1);
    EXPECT_FALSE(whole.isPartial);
    EXPECT_NEAR(top.height, whole.height, whole.height * 0.05) << rows;
    // The rows laid are the whole's own.
    for (size_t r = 0; r < top.rules.size(); ++r) EXPECT_EQ(top.rules[r], whole.rules[r]) << r;
  }
  EXPECT_EQ(firstRules[0], firstRules[1]);
  // A table of normal size is laid whole on a first screen.
  auto small = PageLayout::firstScreen(table(40), 800, 100);
  const LaidBlock &laid = small->laid[0];
  EXPECT_FALSE(laid.isPartial);
  EXPECT_EQ(laid.rules.size(), 41u);
}

// A first screen alone (a snapshot of the page's top, a thumbnail) builds
// only a prefix of the blocks, with every box closed; it lays them as the
// whole flow's first screen does, and builds the flow whole when the screen
// outruns the prefix.
TEST(PageLayout, FirstScreenOfAFlowCutShort) {
  struct Case {
    std::string markdown;
    size_t limit;
    size_t built;    // blocks in the cut flow
    bool truncated;  // whether the flow stopped before the document's end
  };
  const int many = test::sanitized() ? 3'000 : 20'000;
  std::string headings, quoted, items;
  for (int i = 0; i < many; ++i) {
    headings += "# h\n";
    quoted += "> - item " + std::to_string(i) + "\n>   > deeper\n";
    items += "1. x\n   - y\n";
  }
  const size_t limit = PageFlow::firstScreenBlockLimit(600);
  const std::vector<Case> cases = {
      {headings, limit, limit, true},
      {quoted, limit, limit, true},
      {items, limit, limit, true},
      {"# a\n\nb\n\n- c\n", limit, 3, false},
  };
  for (const Case &c : cases) {
    auto document = MarkdownDocument::make(c.markdown);
    auto cut = PageFlow::firstBlocks(document, readerStyle(), c.limit);
    auto whole = std::make_shared<const PageFlow>(document, readerStyle());
    EXPECT_EQ(cut->blocks().size(), c.built) << c.markdown.substr(0, 20);
    EXPECT_EQ(cut->isTruncated(), c.truncated);
    int depth = 0;
    for (const FlowEvent &event : cut->events()) {
      if (event.kind == FlowEvent::Kind::open) ++depth;
      if (event.kind == FlowEvent::Kind::close) --depth;
      ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    auto first = PageLayout::firstScreen(cut, 800, 600);
    auto reference = PageLayout::firstScreen(whole, 800, 600);
    EXPECT_EQ(first->isComplete, !c.truncated);
    EXPECT_EQ(first->laid.size(), c.built);
    // Every block the screen reaches stands where the whole flow puts it.
    for (size_t i = 0; i < first->laid.size() && reference->tops[i] < 600 + 200; ++i) {
      EXPECT_EQ(first->tops[i], reference->tops[i]) << i;
      EXPECT_EQ(first->laid[i].height, reference->laid[i].height) << i;
    }
  }
  // A screen taller than the few blocks built lays the whole flow.
  auto few = PageFlow::firstBlocks(MarkdownDocument::make(headings), readerStyle(), 5);
  ASSERT_TRUE(few->isTruncated());
  auto tall = PageLayout::firstScreen(few, 800, 600);
  EXPECT_EQ(tall->flow->blocks().size(), size_t(many));
  EXPECT_FALSE(tall->flow->isTruncated());
}

TEST(TableLayout, ColumnWidths) {
  struct Case {
    std::vector<double> minimum, natural;
    double available;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{50, 50}, {100, 300}, 800, {200, 600}},
      {{100, 100}, {150, 350}, 300, {100 + 100.0 / 6, 100 + 500.0 / 6}},
      {{100, 120}, {150, 350}, 150, {100, 120}},
      {{100, 100}, {100, 100}, 150, {100, 100}},  // no slack: the minimums stand
      {{0, 0}, {0, 0}, 100, {50, 50}},            // nothing to measure: shared evenly
  };
  for (const Case &c : cases) {
    const auto widths = TableLayout::columnWidths(c.minimum, c.natural, c.available);
    ASSERT_EQ(widths.size(), c.expected.size());
    for (size_t j = 0; j < widths.size(); ++j) EXPECT_NEAR(widths[j], c.expected[j], 1e-9) << c.available;
  }
}

TEST(TableLayout, RowsCellsAndRules) {
  auto flow = flowOf("| a | b | c |\n|---|:-:|--:|\n| x | y | right |\n| only |\n");
  const double E = flow->style.fontSize * 0.92;
  const double ell = flow->style.lineHeight * E;
  LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 700);
  ASSERT_EQ(laid.rules.size(), 3u);
  // Header lines are 0.9 as tall; body cells have two vertical paddings.
  ASSERT_EQ(laid.lines.size(), 9u);  // the short row is padded with empty cells
  EXPECT_DOUBLE_EQ(laid.lines[0].lineHeight, ell * 0.9);
  EXPECT_DOUBLE_EQ(laid.lines[3].lineHeight, ell);
  EXPECT_DOUBLE_EQ(laid.rules[0].origin.y, 0.9 * E + ell * 0.9);
  EXPECT_DOUBLE_EQ(laid.rules[1].origin.y, laid.rules[0].origin.y + 1 + 0.9 * E + ell);
  EXPECT_DOUBLE_EQ(laid.height, laid.rules[2].origin.y + 1);
  // Natural widths filled out to the column; rules as wide as the table.
  EXPECT_NEAR(laid.rules[0].size.width, 700 - flow->blocks()[0].indent, 1e-9);
  // Ranges index the table text: rows by "\n", cells by "\t".
  const std::u16string text = flow->makeText(0)->text();
  const auto cell = [&](size_t k) { return text.substr(size_t(laid.lines[k].range.location), size_t(laid.lines[k].range.length)); };
  EXPECT_EQ(cell(5), u"right");
  EXPECT_EQ(cell(6), u"only");
  EXPECT_EQ(laid.lines[1].align, 1);
  EXPECT_EQ(laid.lines[5].align, 2);
  EXPECT_GT(laid.lines[5].origin.x, laid.lines[4].origin.x);
  EXPECT_DOUBLE_EQ(laid.lines[6].origin.x, laid.lines[3].origin.x);  // the short row's first column
}

// A table that whole words would make wider than the column breaks its too
// wide words after `/`, `-`, `.`, `?`, `&` or `=`, as a web view does, and
// stays within the column; one that fits keeps every word whole.
TEST(TableLayout, TooWideWordsBreakAtTheirMarksOnlyWhenTheTableDoesNotFit) {
  const std::u16string url = u"https://www.example.com/blog/2018/10/02/some-long-integration-article/?a=1&b=2";
  const std::string markdown = "| name | kind | year | link |\n|---|---|---|---|\n| first entry | article | 2018 | " +
                               unicode::encodeUtf8(url) + " |\n| e.g. | x.y | 3.14 | plain words |\n";
  auto flow = flowOf(markdown);
  const std::u16string text = flow->makeText(0)->text();
  const auto lineText = [&](const LineBox &line) {
    return text.substr(size_t(line.range.location), size_t(line.range.length));
  };
  for (double width : {300.0, 420.0, 560.0}) {
    LaidBlock laid = PageLayout::layoutBlock(*flow, 0, width);
    const double column = width - flow->blocks()[0].indent;
    EXPECT_LE(laid.rules[0].size.width, column + 1e-9) << width;
    const long at = long(text.find(url));
    std::u16string joined;
    size_t urlLines = 0;
    for (const LineBox &line : laid.lines) {
      if (line.range.location < at || line.range.location >= at + long(url.size())) continue;
      const std::u16string piece = lineText(line);
      ++urlLines;
      joined += piece;
      EXPECT_LE(line.origin.x + text::Typesetter(flow->makeText(0)->substring(line.range)).width({0, line.range.length}),
                column + 1)
          << width;
      if (joined.size() < url.size()) EXPECT_NE(std::u16string(u"/-.?&=").find(piece.back()), std::u16string::npos);
    }
    EXPECT_EQ(joined, url) << width;
    EXPECT_GT(urlLines, 1u) << width;
    // Short words with marks in other columns stay whole.
    for (const LineBox &line : laid.lines) EXPECT_NE(lineText(line), u"e.") << width;
  }
  // Wide enough for whole words: the address stays on one line.
  LaidBlock wide = PageLayout::layoutBlock(*flow, 0, 2000);
  size_t whole = 0;
  for (const LineBox &line : wide.lines) whole += lineText(line) == url;
  EXPECT_EQ(whole, 1u);
}

// A table too narrow for its longest word breaks that word only: a shorter
// one in the same column takes room from the wider neighbour and stays
// whole.
TEST(TableLayout, AColumnTakesRoomFromItsNeighbourBeforeBreakingAWord) {
  auto flow = flowOf(
      "| File | Kind | Purpose |\n|---|---|---|\n| `.circleci/config.yml` | CI | Runs the checks on every push. |\n"
      "| `.github/workflows/release-please.yml` | CI | Makes releases. |\n| `package.json` | npm | Lists the "
      "dependencies. |\n");
  const std::u16string text = flow->makeText(0)->text();
  const LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 400);
  std::vector<std::u16string> lines;
  for (const LineBox &line : laid.lines) lines.push_back(text.substr(size_t(line.range.location), size_t(line.range.length)));
  const auto has = [&](const std::u16string &piece) { return std::find(lines.begin(), lines.end(), piece) != lines.end(); };
  EXPECT_TRUE(has(u".circleci/config.yml"));
  EXPECT_FALSE(has(u".github/workflows/release-please.yml"));  // too long for any column: broken
  EXPECT_LE(laid.rules[0].size.width, 400 - flow->blocks()[0].indent + 1e-9);
}

TEST(TableLayout, OneShortCell) {
  auto flow = flowOf("| a |\n|---|\n");
  const double E = flow->style.fontSize * 0.92;
  const double ell = flow->style.lineHeight * E * 0.9;  // a header row
  LaidBlock laid = PageLayout::layoutBlock(*flow, 0, 600);
  EXPECT_DOUBLE_EQ(laid.height, 0.9 * E + ell + 1);
}

TEST(LayoutPasses, TextColumn) {
  auto flow = flowOf("text\n");
  const double measure = flow->style.measureCharacters * flow->style.ch;
  auto narrow = PageLayout::firstScreen(flow, measure, 500);
  EXPECT_DOUBLE_EQ(narrow->contentX, 48);
  EXPECT_DOUBLE_EQ(narrow->contentWidth, measure - 96);
  auto wide = PageLayout::firstScreen(flow, measure + 400, 500);
  EXPECT_DOUBLE_EQ(wide->contentX, std::floor((400 - 96) / 2.0 + 48));
  EXPECT_DOUBLE_EQ(wide->contentWidth, measure);
  auto tiny = PageLayout::firstScreen(flow, 50, 500);
  EXPECT_DOUBLE_EQ(tiny->contentWidth, 40);
}

void firstScreenOfAHugeParagraph(std::shared_ptr<const PageFlow> flow);

TEST(LayoutPasses, AHugeFirstParagraphShowsItsTopLinesFirstAndDrawsThemAsTheWholeText) {
  std::string words;
  for (int i = 0; i < 6000; ++i) words += "lorem ipsum ";
  // Words alone, measured word by word; words and then one word of 120,000
  // characters, broken by the typesetter in windows.
  for (const std::string &paragraph : {words + words, words + std::string(120000, 'x')}) {
    SCOPED_TRACE(paragraph.size());
    firstScreenOfAHugeParagraph(flowOf(paragraph + "\n\nAfter.\n"));
  }
}

void firstScreenOfAHugeParagraph(std::shared_ptr<const PageFlow> flow) {
  auto first = PageLayout::firstScreen(flow, 800, 400);
  auto full = PageLayout::full(flow, 800, [] { return false; });
  ASSERT_TRUE(full);
  EXPECT_FALSE(first->isComplete);
  const LaidBlock &top = first->laid[0];
  const LaidBlock &whole = full->laid[0];
  EXPECT_TRUE(top.isPartial);
  EXPECT_FALSE(whole.isPartial);
  ASSERT_GT(top.lines.size(), 10u);
  ASSERT_LT(top.lines.size(), 100u);
  for (size_t k = 0; k < top.lines.size(); ++k) EXPECT_EQ(top.lines[k].range, whole.lines[k].range) << k;
  EXPECT_NEAR(top.height, whole.height, whole.height * 0.2);

  // Lines drawn from windows of the text are the whole text's lines.
  const text::AttributedString text = *flow->makeText(0);
  const text::Typesetter typesetter(text);
  auto same = [&](const text::Line &line, text::TextRange range) {
    const text::Line expected = typesetter.line(range);
    EXPECT_EQ(line.range(), expected.range());
    EXPECT_NEAR(line.width(), expected.width(), 1e-6);
    ASSERT_EQ(line.glyphRuns().size(), expected.glyphRuns().size());
    for (size_t r = 0; r < line.glyphRuns().size(); ++r) EXPECT_EQ(line.glyphRuns()[r].glyphs, expected.glyphRuns()[r].glyphs);
  };
  const auto topRender = first->render(0);
  ASSERT_TRUE(topRender);
  for (size_t k : {size_t(0), top.lines.size() - 1}) same(topRender->line(k), top.lines[k].range);
  const auto wholeRender = full->render(0);
  const size_t n = whole.lines.size();
  for (size_t k : {size_t(0), n / 3, n / 2, n - 2, n - 1}) same(wholeRender->line(k), whole.lines[k].range);
}

TEST(LayoutPasses, FirstScreenLaysOutWhatItShowsAndEstimatesTheRest) {
  std::string markdown;
  for (int i = 0; i < 200; ++i) markdown += "A paragraph of some words, number " + std::to_string(i) + ".\n\n";
  markdown += std::string(1000, 'x') + "\n";
  auto flow = flowOf(markdown);
  auto first = PageLayout::firstScreen(flow, 800, 0);
  EXPECT_FALSE(first->isComplete);
  // Height 0: blocks until their heights and margins reach 200.
  double sum = 0;
  size_t exact = 0;
  while (sum < 200) {
    const FlowBlock &b = flow->blocks()[exact];
    sum += first->laid[exact].height + b.marginTop + b.marginBottom;
    ++exact;
  }
  EXPECT_FALSE(first->laid[exact - 1].lines.empty());
  EXPECT_TRUE(first->laid[exact].lines.empty());
  // The last paragraph: 1,000 characters at half an em per character.
  const FlowBlock &last = flow->blocks().back();
  const double t = std::max(first->contentWidth - last.indent - last.paddingLeft - last.paddingRight, 40.0);
  const double lines = std::ceil(1000 / std::max(t / (last.baseFont.size() * 0.5), 1.0));
  EXPECT_DOUBLE_EQ(first->laid.back().height, last.paddingTop + last.paddingBottom + last.lineHeight * lines);

  auto full = PageLayout::full(flow, 800, [] { return false; });
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isComplete);
  for (size_t i = 0; i < exact; ++i) EXPECT_DOUBLE_EQ(full->tops[i], first->tops[i]);
  auto tall = PageLayout::firstScreen(flow, 800, 1e9);
  EXPECT_TRUE(tall->isComplete);
  EXPECT_DOUBLE_EQ(tall->totalHeight, full->totalHeight);
}

// A diagram is laid out when a layout reaches it: one below the first
// screen costs that screen (and a thumbnail, which builds only the first
// blocks) nothing, and is estimated, at most a square; the full layout
// lays it out and gives it its scene's height, fitted to the column.
TEST(LayoutPasses, ADiagramBelowTheFirstScreenIsEstimatedNotLaidOut) {
  const std::string above = "```mermaid\npie title Above the first screen\n\"a\": 1\n```\n\n";
  const std::string below = "```mermaid\npie title Below the first screen\n\"a\": 1\n\"b\": 2\n```\n";
  std::string markdown = above;
  for (int i = 0; i < 300; ++i) markdown += "A paragraph of some words, number " + std::to_string(i) + ".\n\n";
  auto document = MarkdownDocument::make(markdown + below);
  const auto sources = document->diagrams();
  ASSERT_EQ(sources->sources.size(), 2u);
  auto one = sources->sources.begin(), two = std::next(one);
  if (two->first < one->first) std::swap(one, two);
  const DiagramSource *upper = &one->second, *lower = &two->second;
  const PageLayoutStyle style = readerStyle();
  const auto laid = [&](const DiagramSource &source) {
    return DiagramCache::shared().get({source.source, source.sourceHash, style.faceID, style.fontSize});
  };
  auto screen = PageLayout::firstScreen(
      PageFlow::firstBlocks(document, style, PageFlow::firstScreenBlockLimit(600)), 800, 600);
  EXPECT_TRUE(laid(*upper));
  EXPECT_FALSE(laid(*lower));
  EXPECT_GT(screen->laid.back().height, 0);
  EXPECT_LE(screen->laid.back().height, screen->contentWidth);

  auto flow = std::make_shared<const PageFlow>(document, style);
  auto full = PageLayout::full(flow, 800, [] { return false; });
  ASSERT_TRUE(full);
  const auto scene = laid(*lower);
  ASSERT_TRUE(scene);
  const double scale = std::min(full->contentWidth / scene->size.width, 1.0);
  EXPECT_DOUBLE_EQ(full->laid.back().height, scene->size.height * scale);
  // A flow built once it is laid out knows its size, and estimates it so.
  auto again = PageLayout::firstScreen(std::make_shared<const PageFlow>(document, style), 800, 600);
  EXPECT_DOUBLE_EQ(again->laid.back().height, full->laid.back().height);
}

// A full layout to a depth (a snapshot cut there) lays out exactly the
// blocks that reach it, as the whole page's layout lays them, and estimates
// the rest; what it lays does not hang on which worker took which chunk.
TEST(LayoutPasses, FullLayoutToADepthLaysWhatReachesItAndEstimatesTheRest) {
  std::string markdown;
  const int paragraphs = test::sanitized() ? 1500 : 3000;  // a dozen chunks and more
  for (int i = 0; i < paragraphs; ++i) markdown += "A paragraph of some words, number " + std::to_string(i) + ".\n\n";
  auto flow = flowOf(markdown);
  auto whole = PageLayout::full(flow, 800, {});
  ASSERT_TRUE(whole);
  for (double depth : {1.0, 500.0, 3000.0, 20000.0}) {
    SCOPED_TRACE(depth);
    auto cut = PageLayout::full(flow, 800, {}, depth);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->isComplete);
    // Exact down to the first block whose heights reach the depth.
    double reached = 0;
    size_t exact = 0;
    while (reached < depth) reached += whole->laid[exact++].height;
    for (size_t i = 0; i < exact; ++i) {
      ASSERT_EQ(cut->laid[i].lines.size(), whole->laid[i].lines.size()) << i;
      EXPECT_DOUBLE_EQ(cut->tops[i], whole->tops[i]) << i;
    }
    EXPECT_GE(bottom(*cut, exact - 1), depth);
    size_t laid = 0;
    for (const LaidBlock &block : cut->laid) laid += !block.lines.empty();
    EXPECT_EQ(laid, exact);
  }
  // A depth past the page's bottom lays it all.
  auto deep = PageLayout::full(flow, 800, {}, whole->totalHeight + 1);
  EXPECT_TRUE(deep->isComplete);
  EXPECT_DOUBLE_EQ(deep->totalHeight, whole->totalHeight);
}

// A huge paragraph laid to a depth: only the lines that reach it, the
// whole layout's own, and the block's height estimated past them.
TEST(LayoutPasses, FullLayoutToADepthLaysOnlyTheTopLinesOfAHugeParagraph) {
  std::string words;
  for (int i = 0; i < 12000; ++i) words += "lorem ipsum ";
  auto flow = flowOf(words + "\n\nAfter.\n");
  auto whole = PageLayout::full(flow, 800, {});
  auto cut = PageLayout::full(flow, 800, {}, 600);
  ASSERT_TRUE(whole && cut);
  const LaidBlock &top = cut->laid[0];
  EXPECT_TRUE(top.isPartial);
  EXPECT_FALSE(cut->isComplete);
  const double lineHeight = flow->blocks()[0].lineHeight;
  EXPECT_GE(double(top.lines.size()) * lineHeight, 600);
  EXPECT_LE(top.lines.size(), size_t(600 / lineHeight) + 2);
  ASSERT_GT(whole->laid[0].lines.size(), 10 * top.lines.size());
  for (size_t k = 0; k < top.lines.size(); ++k) EXPECT_EQ(top.lines[k].range, whole->laid[0].lines[k].range) << k;
  EXPECT_NEAR(top.height, whole->laid[0].height, whole->laid[0].height * 0.2);
  EXPECT_TRUE(cut->laid[1].lines.empty());
}

TEST(LayoutPasses, CancelledFullLayoutGivesNothing) {
  std::string markdown;
  for (int i = 0; i < 1000; ++i) markdown += "para " + std::to_string(i) + "\n\n";
  auto flow = flowOf(markdown);
  EXPECT_EQ(PageLayout::full(flow, 800, [] { return true; }), nullptr);
  std::atomic<int> asked{0};
  EXPECT_EQ(PageLayout::full(flow, 800, [&] { return asked++ >= 2; }), nullptr);
  // A huge paragraph asks between its windows, or every few thousand
  // words, not only before it.
  std::string words;
  for (int i = 0; i < 20000; ++i) words += "lorem ipsum ";
  for (const std::string &paragraph : {std::string(200000, 'x'), words}) {
    std::atomic<int> calls{0};
    EXPECT_EQ(PageLayout::full(flowOf(paragraph + "\n"), 800, [&] { return calls++ >= 1; }), nullptr);
    EXPECT_TRUE(PageLayout::full(flowOf(paragraph + "\n"), 800, [] { return false; }));
  }
  // An empty flow never asks.
  bool consulted = false;
  auto empty = PageLayout::full(flowOf(""), 800, [&] { return consulted = true; });
  ASSERT_TRUE(empty);
  EXPECT_FALSE(consulted);
}

}  // namespace
}  // namespace lumard
