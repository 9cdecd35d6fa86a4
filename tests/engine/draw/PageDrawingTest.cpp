// Page drawing: probe pixels where the page puts paper, quote bars, code
// backgrounds, rules, table rules, list markers, task boxes and the
// selection and find highlights, in light and dark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "DrawingSupport.h"
#include "engine/draw/PageDrawing.h"
#include "engine/draw/PageSnapshot.h"

namespace lumard {
namespace {

using graphics::Color;
using graphics::Image;
using graphics::Rect;
using test::colorAt;
using test::countDrawn;
using test::countNear;
using test::countOther;
using test::layoutOf;
using Tag = FlowBlock::Kind::Tag;

constexpr double kScale = 2;

// The top `height` points of the page, at 2 pixels per point.
Image snapshot(const PageLayout &layout, const PageColors &colors, double height = 0) {
  if (height == 0) height = layout.totalHeight;
  std::optional<Image> image = PageSnapshot::render(layout, colors, true, {layout.viewWidth, height}, kScale);
  EXPECT_TRUE(image);
  return image ? *image : Image();
}

// Draws with decorations into a transparent page, at 2 pixels per point.
Image drawn(const PageLayout &layout, const PageColors &colors, const PageDecorations &decorations,
            std::optional<Rect> rect = std::nullopt) {
  graphics::BitmapContext context = test::pageContext(layout.viewWidth, layout.totalHeight, kScale);
  PageDrawing::draw(layout, colors, true, decorations, context,
                    rect.value_or(Rect{0, 0, layout.viewWidth, layout.totalHeight}));
  return context.makeImage();
}

struct Theme {
  const char *name;
  PageColors colors;
};

std::vector<Theme> themes() { return {{"light", test::lightColors()}, {"dark", test::darkColors()}}; }

TEST(PageDrawing, PaperQuoteBarsCodeRulesAndTables) {
  auto layout = layoutOf(
      "Intro.\n\n> Quoted words.\n\n```\ncode line\n```\n\n---\n\n| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n");
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->quoteBars.size(), 1u);
  const size_t code = test::blockOf(*layout, Tag::code);
  const size_t rule = test::blockOf(*layout, Tag::rule);
  const size_t table = test::blockOf(*layout, Tag::table);
  ASSERT_FALSE(layout->laid[table].rules.empty());
  for (const Theme &theme : themes()) {
    SCOPED_TRACE(theme.name);
    const PageColors &c = theme.colors;
    const Image image = snapshot(*layout, c);
    // Paper in the margins and below the last block.
    EXPECT_TRUE(colorAt(image, 4, 4, c.paper, kScale));
    EXPECT_TRUE(colorAt(image, layout->viewWidth - 4, layout->totalHeight - 4, c.paper, kScale));
    // The quote bar: 3 points wide beside the quote.
    const QuoteBar &bar = layout->quoteBars[0];
    const double mid = (bar.top + bar.bottom) / 2;
    EXPECT_TRUE(colorAt(image, bar.x + 1.5, mid, c.quoteRule, kScale));
    EXPECT_TRUE(colorAt(image, bar.x + 3.5, mid, c.paper, kScale));
    // The code block: filled, with a 1-point border in the rule colour.
    const double top = layout->tops[code], left = layout->blockX(code), width = layout->blockWidth(code);
    const double height = layout->laid[code].height;
    EXPECT_TRUE(colorAt(image, left + 4, top + height / 2, c.codeBackground, kScale));
    EXPECT_TRUE(colorAt(image, left + width - 4, top + height / 2, c.codeBackground, kScale));
    EXPECT_TRUE(colorAt(image, left + 0.75, top + height / 2, c.rule, kScale));
    EXPECT_TRUE(colorAt(image, left + width / 2, top + height - 0.25, c.rule, kScale));
    EXPECT_TRUE(colorAt(image, left - 1, top + height / 2, c.paper, kScale));
    // The thematic break: one point of rule colour across the block.
    EXPECT_TRUE(colorAt(image, layout->blockX(rule) + 20, layout->tops[rule] + 0.5, c.rule, kScale));
    EXPECT_TRUE(colorAt(image, layout->blockX(rule) + 20, layout->tops[rule] + 1.5, c.paper, kScale));
    // Table grid lines where the layout put them.
    for (const Rect &r : layout->laid[table].rules) {
      const Rect onPage = r.offsetBy(layout->blockX(table), layout->tops[table]);
      EXPECT_TRUE(colorAt(image, onPage.midX(), onPage.midY(), c.rule, kScale));
    }
  }
}

TEST(PageDrawing, TextTakesTheThemeTextColour) {
  auto layout = layoutOf("Plain words in a paragraph.\n");
  const size_t para = test::blockOf(*layout, Tag::paragraph);
  const LineBox &line = layout->laid[para].lines.at(0);
  const double baseline = layout->tops[para] + line.origin.y;
  const Rect ink{layout->blockX(para), baseline - line.ascent, 150, line.ascent};
  for (const Theme &theme : themes()) {
    SCOPED_TRACE(theme.name);
    const Image image = snapshot(*layout, theme.colors);
    EXPECT_GT(countNear(image, ink, theme.colors.text, kScale, 0.02), 20);
  }
}

TEST(PageDrawing, TaskBoxesBulletsAndNumbers) {
  auto layout = layoutOf("- [x] done\n- [ ] open\n\n* bullet\n\n1. one\n2. two\n");
  const PageColors c = test::lightColors();
  const Image image = snapshot(*layout, c);
  const auto &blocks = layout->flow->blocks();
  int tasks = 0, bullets = 0, numbers = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i].marker) continue;
    const std::u16string &marker = *blocks[i].marker;
    const double left = layout->blockX(i);
    const double y = layout->tops[i] + layout->laid[i].lines.at(0).origin.y;
    const double u = blocks[i].baseFont.size();
    if (marker == u"\u2611" || marker == u"\u2610") {
      ++tasks;
      // The box: a square outline whose left side crosses the symbol's
      // rectangle halfway down; a checked box is in the link colour with a
      // tick inside, an open one muted and empty.
      const Rect r{left - 1.35 * u, y - 0.82 * u, 0.95 * u, 0.95 * u};
      const bool checked = marker == u"\u2611";
      const Color ink = checked ? c.link : c.muted;
      EXPECT_GT(countNear(image, Rect{r.minX(), r.midY() - 1, r.width() * 0.25, 2}, ink, kScale), 0);
      EXPECT_GT(countNear(image, Rect{r.midX() - 1, r.minY(), 2, r.height() * 0.25}, ink, kScale), 0);
      const int tick = countNear(image, Rect{r.minX() + 0.3 * r.width(), r.minY() + 0.3 * r.height(),
                                             0.4 * r.width(), 0.4 * r.height()},
                                 ink, kScale);
      if (checked) {
        EXPECT_GT(tick, 10);
        EXPECT_TRUE(colorAt(image, r.minX() + 0.44 * r.width(), r.minY() + 0.67 * r.height(), c.link, kScale, 0.05));
      } else {
        EXPECT_EQ(tick, 0);
      }
      // Nothing of the box reaches the item's text.
      EXPECT_EQ(countOther(image, Rect{r.maxX() + 0.5, r.minY(), left - r.maxX() - 1, r.height()}, c.paper, kScale),
                0);
    } else if (marker == u"\u2022") {
      ++bullets;
      // A filled circle whose centre lies left of the block, in the text colour.
      const double a = layout->flow->style.body.ascent();
      const double d = std::round((2 * a / 3 + 1) * 0.5);
      EXPECT_TRUE(colorAt(image, left - 0.5 * u - d / 2, y - 0.5 * a + d / 2, c.text, kScale, 0.05));
      EXPECT_TRUE(colorAt(image, left - 0.5 * u + 1, y - 0.5 * a + d / 2, c.paper, kScale));
    } else {
      ++numbers;
      // "1." ends half an em left of the block edge.
      const Rect before{left - 0.5 * u - 14, y - u, 14, u};
      const Rect after{left - 0.5 * u + 0.5, y - u, 0.5 * u - 0.5, u + 4};
      EXPECT_GT(countNear(image, before, c.text, kScale, 0.05), 4);
      EXPECT_EQ(countOther(image, after, c.paper, kScale), 0) << "ink right of the number";
    }
  }
  EXPECT_EQ(tasks, 2);
  EXPECT_EQ(bullets, 1);
  EXPECT_EQ(numbers, 2);
}

TEST(PageDrawing, SelectionAndMatchHighlightsLieUnderTheText) {
  auto layout = layoutOf("mmmm mmmm mmmm mmmm\n\nnnnn nnnn\n");
  const PageColors c = test::lightColors();
  const size_t para = 0;
  const auto render = layout->render(para);
  ASSERT_TRUE(render);
  const LineBox &box = layout->laid[para].lines.at(0);
  const text::Line &line = render->line(0);
  const double x = layout->blockX(para) + layout->laid[para].contentInset + box.origin.x;
  const double baseline = layout->tops[para] + box.origin.y;
  const double h = box.lineHeight > 0 ? box.lineHeight : layout->flow->blocks()[para].lineHeight;
  const double boxTop = baseline - (box.ascent + (h - (box.ascent + box.descent)) * 0.5);
  // Above the x-height of "m" nothing but the highlight is drawn.
  const double probeY = boxTop + 1.5;

  PageDecorations decorations;
  decorations.selection = TextSelection{{0, 5}, {0, 9}};  // the second word
  decorations.matches[0] = {{10, 4}, {15, 4}};
  decorations.current = PageTextMatch{0, {15, 4}};
  const Image image = drawn(*layout, c, decorations);

  const double o5 = line.offsetForStringIndex(5), o9 = line.offsetForStringIndex(9);
  const double o10 = line.offsetForStringIndex(10), o14 = line.offsetForStringIndex(14);
  const double o15 = line.offsetForStringIndex(15), o19 = line.offsetForStringIndex(19);
  EXPECT_TRUE(colorAt(image, x + (o5 + o9) / 2, probeY, c.selection, kScale));
  EXPECT_TRUE(colorAt(image, x + (o10 + o14) / 2, probeY, c.match, kScale));
  EXPECT_TRUE(colorAt(image, x + (o15 + o19) / 2, probeY, c.matchCurrent, kScale));
  // The current match's position bar: the bottom 2 points of its box.
  EXPECT_TRUE(colorAt(image, x + (o15 + o19) / 2, boxTop + h - 1, c.position, kScale));
  // The unselected first word has no highlight behind it.
  EXPECT_EQ(countDrawn(image, Rect{x + 1, probeY - 0.5, o5 - 3, 1}, kScale), 0);
  // The second paragraph has nothing selected or found.
  const double top1 = layout->tops[1];
  EXPECT_EQ(countNear(image, Rect{layout->blockX(1), top1, 200, layout->laid[1].height}, c.selection, kScale), 0);
}

// A selection across a display formula tints it as it tints text (and as
// copying takes it); one that ends before it leaves it untinted.
TEST(PageDrawing, ASelectedDisplayFormulaIsTinted) {
  auto layout = layoutOf("Before.\n\n$$x = 1 + \\frac{1}{2}$$\n\nAfter.\n");
  const size_t formula = test::blockOf(*layout, Tag::math);
  ASSERT_LT(formula, layout->laid.size());
  ASSERT_TRUE(layout->laid[formula].image);
  const PageColors c = test::lightColors();
  PageDecorations across, before;
  across.selection = TextSelection{{0, 2}, {long(formula) + 1, 3}};
  before.selection = TextSelection{{0, 2}, {0, 5}};
  // The selection colour is translucent: probe along the formula's middle.
  const auto tinted = [&](const PageDecorations &decorations) {
    const Image image = drawn(*layout, c, decorations);
    const double y = layout->tops[formula] + layout->laid[formula].height / 2;
    int count = 0;
    for (double x = 0; x < layout->viewWidth; x += 0.5) count += bool(colorAt(image, x, y, c.selection, kScale));
    return count;
  };
  EXPECT_GT(tinted(across), 20);
  EXPECT_EQ(tinted(before), 0);
}

TEST(PageDrawing, EmptyAndZeroWidthSelectionsOnALine) {
  auto layout = layoutOf("mmmm mmmm\n\nsecond line here\n");
  const PageColors c = test::lightColors();
  // The selection starts in block 0 past its end and ends at the start of
  // block 1: it meets no line of either, so nothing is highlighted.
  PageDecorations decorations;
  decorations.selection = TextSelection{{0, 9}, {1, 0}};
  const Image image = drawn(*layout, c, decorations);
  EXPECT_EQ(countNear(image, Rect{0, 0, layout->viewWidth, layout->totalHeight}, c.selection, kScale, 0.01), 0);
}

TEST(PageDrawing, ASelectionOfNoWidthIsStillTwoPointsWide) {
  // A zero-width space selected alone: its caret offsets coincide.
  auto layout = layoutOf("mmm\u200Bmm\n");
  const auto render = layout->render(0);
  ASSERT_TRUE(render);
  const text::Line &line = render->line(0);
  const LineBox &box = layout->laid[0].lines.at(0);
  const double x = layout->blockX(0) + layout->laid[0].contentInset + box.origin.x;
  const double baseline = layout->tops[0] + box.origin.y;
  const double o = line.offsetForStringIndex(3);
  ASSERT_DOUBLE_EQ(line.offsetForStringIndex(4), o);
  PageDecorations decorations;
  decorations.selection = TextSelection{{0, 3}, {0, 4}};
  const PageColors c = test::lightColors();
  const Image image = drawn(*layout, c, decorations);
  EXPECT_TRUE(colorAt(image, x + o + 1, baseline - box.ascent + 0.5, c.selection, kScale));
  EXPECT_FALSE(colorAt(image, x + o + 2.5, baseline - box.ascent + 0.5, c.selection, kScale));
}

TEST(PageDrawing, OnlyBlocksNearTheRectangleAreDrawn) {
  auto layout = layoutOf("Above.\n\n---\n\nBelow.\n");
  const size_t rule = test::blockOf(*layout, Tag::rule);
  const double top = layout->tops[rule];
  const double probeX = layout->blockX(rule) + 20;
  const PageColors c = test::lightColors();
  // Drawing is not clipped here, so what is drawn shows even outside the
  // rectangle: a block 3 points below it is drawn, one 5 points below is not.
  EXPECT_TRUE(colorAt(drawn(*layout, c, {}, Rect{0, 0, 800, top - 3}), probeX, top + 0.5, c.rule, kScale));
  EXPECT_EQ(countDrawn(drawn(*layout, c, {}, Rect{0, 0, 800, top - 5}), Rect{probeX, top, 1, 1}, kScale), 0);
}

TEST(PageDrawing, AQuoteBarTouchingTheRectangleIsDrawn) {
  auto layout = layoutOf("> quoted\n\nafter\n\nmore\n");
  ASSERT_EQ(layout->quoteBars.size(), 1u);
  const QuoteBar bar = layout->quoteBars[0];
  const PageColors c = test::lightColors();
  const Image touching = drawn(*layout, c, {}, Rect{0, bar.bottom, 800, 50});
  EXPECT_TRUE(colorAt(touching, bar.x + 1.5, (bar.top + bar.bottom) / 2, c.quoteRule, kScale));
  const Image below = drawn(*layout, c, {}, Rect{0, bar.bottom + 0.5, 800, 50});
  EXPECT_EQ(countDrawn(below, Rect{bar.x, bar.top, 3, bar.bottom - bar.top}, kScale), 0);
}

TEST(PageDrawing, DrawPageFillsPaperAndDrawsNothingElseWithoutALayout) {
  const PageColors c = test::darkColors();
  graphics::BitmapContext context = test::pageContext(100, 80);
  PageDrawing::drawPage(PageDrawInputs{nullptr, c}, context, Rect{10, 10, 50, 40});
  const Image image = context.makeImage();
  EXPECT_TRUE(colorAt(image, 30, 30, c.paper));
  EXPECT_EQ(countDrawn(image, Rect{0, 0, 100, 10}), 0);
  EXPECT_EQ(countDrawn(image, Rect{70, 0, 30, 80}), 0);
}

TEST(PageDrawing, SymbolsOfNoSizeDrawNothing) {
  graphics::BitmapContext context = test::pageContext(40, 40);
  for (const Rect &r : {Rect{10, 10, 0, 10}, Rect{10, 10, NAN, 10}, Rect{10, 10, INFINITY, INFINITY}}) {
    PageDrawing::drawSymbol(PageDrawing::Symbol::checkmarkSquare, r, {0, 0, 0, 1}, context);
  }
  EXPECT_EQ(countDrawn(context.makeImage(), Rect{0, 0, 40, 40}), 0);
  EXPECT_EQ(cairo_status(context.cairo()), CAIRO_STATUS_SUCCESS);
}

// The horizontal extent of ink (anything but paper) in a band of the page.
std::pair<double, double> inkExtent(const Image &image, const Rect &band, const Color &paper) {
  double lo = 1e9, hi = -1e9;
  for (int x = int(band.minX() * kScale); x < int(band.maxX() * kScale); ++x) {
    if (countOther(image, Rect{x / kScale, band.minY(), 1 / kScale, band.height()}, paper, kScale, 0.2) == 0)
      continue;
    lo = std::min(lo, x / kScale);
    hi = std::max(hi, (x + 1) / kScale);
  }
  return {lo, hi};
}

TEST(PageDrawing, AlignedLinesShiftWithinTheirAlignWidth) {
  auto layout = layoutOf("| left | centre | right |\n|:--|:-:|--:|\n| ab | cd | ef |\n");
  const size_t table = test::blockOf(*layout, Tag::table);
  const PageColors c = test::lightColors();
  const Image image = snapshot(*layout, c);
  const LaidBlock &laid = layout->laid[table];
  int checked = 0;
  for (const LineBox &box : laid.lines) {
    if (box.alignWidth <= 0) continue;
    const double x0 = layout->blockX(table) + laid.contentInset + box.origin.x;
    const double baseline = layout->tops[table] + box.origin.y;
    const auto [lo, hi] = inkExtent(image, Rect{x0 - 2, baseline - box.ascent * 0.6, box.alignWidth + 4, 2}, c.paper);
    ASSERT_LT(lo, hi);
    switch (box.align) {
      case 0:
        EXPECT_NEAR(lo, x0, 2.5);
        break;
      case 1:
        EXPECT_NEAR((lo + hi) / 2, x0 + box.alignWidth / 2, 2.5);
        break;
      case 2:
        EXPECT_NEAR(hi, x0 + box.alignWidth, 2.5);
        break;
    }
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

TEST(PageDrawing, DrawingFromSeveralThreadsMatchesDrawingAlone) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/sample.md", std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  auto layout = layoutOf(source.str());
  const PageColors c = test::darkColors();
  // Every thread shapes the blocks' lines through the shared render cache.
  std::vector<Image> images(6);
  std::vector<std::thread> threads;
  for (Image &image : images) threads.emplace_back([&] { image = snapshot(*layout, c); });
  for (std::thread &t : threads) t.join();
  const Image alone = snapshot(*layout, c);
  for (const Image &image : images) {
    ASSERT_EQ(image.byteCount(), alone.byteCount());
    EXPECT_EQ(std::memcmp(image.pixels(), alone.pixels(), alone.byteCount()), 0);
  }
}

}  // namespace
}  // namespace lumard
