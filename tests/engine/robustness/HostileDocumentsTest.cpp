// Hostile documents laid out whole and to a first screen, then drawn: a
// letter under thousands of combining marks in every place text goes,
// emoji joined without end, one-line code blocks dense in tokens, pages of
// large diagrams and formulas past their token limit. Each is made just
// large enough to pass the bound that keeps its full size fast, and the
// test checks that bound on what the page holds: what one shaping call
// receives, how long a line is, how far code colours reach, which diagrams
// a page lays out and how much of a formula read as source shows.
// test-hostile-asan runs these cases with the bounding code under
// AddressSanitizer and UndefinedBehaviorSanitizer (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DrawingSupport.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/draw/PageSnapshot.h"
#include "engine/flow/TextBuilder.h"
#include "engine/math/PageMath.h"

namespace lumard {
namespace {

using Tag = FlowBlock::Kind::Tag;

constexpr double kWidth = 800;
// Drawn from the top: each case's bounded text lies there.
constexpr double kDrawnHeight = 1500;
// One shaping call holds a cluster cut after 30 non-starters or 32 scalars:
// a run of glyphs is one call's text, at most two units a scalar.
constexpr long kMaxRunUnits = 64;
constexpr long kMaxLineUnits = 4096;

std::shared_ptr<const PageFlow> flowOf(const std::string &page) {
  return std::make_shared<const PageFlow>(MarkdownDocument::make(page), test::readerStyle(), PageFlow::NodeSet{},
                                          nullptr);
}

// Both passes a preview makes of a document, each drawn.
std::vector<std::shared_ptr<const PageLayout>> laidAndDrawn(const std::string &page) {
  auto flow = flowOf(page);
  std::vector<std::shared_ptr<const PageLayout>> layouts{PageLayout::firstScreen(flow, kWidth, 600),
                                                         PageLayout::full(flow, kWidth, [] { return false; })};
  for (const auto &layout : layouts) {
    const std::optional<graphics::Image> image = PageSnapshot::render(
        *layout, test::lightColors(), true, {kWidth, std::min(layout->totalHeight, kDrawnHeight)}, 1);
    EXPECT_TRUE(image);
  }
  return layouts;
}

::testing::AssertionResult boundedLine(const text::Line &line) {
  if (line.range().length > kMaxLineUnits)
    return ::testing::AssertionFailure() << "a line of " << line.range().length << " units";
  for (const text::GlyphRun &run : line.glyphRuns())
    if (run.range.length > kMaxRunUnits)
      return ::testing::AssertionFailure() << "a glyph run of " << run.range.length << " units at "
                                           << run.range.location;
  return ::testing::AssertionSuccess();
}

// Every line the page's text blocks and diagrams hold, shaped as drawing
// shapes it.
void expectBoundedLines(const PageLayout &layout) {
  const PageFlow &flow = *layout.flow;
  size_t lines = 0;
  for (size_t i = 0; i < flow.blocks().size(); ++i) {
    if (flow.blocks()[i].kind.tag == Tag::diagram) {
      const auto scene = flow.textBuilder->diagrams->scene(flow.blocks()[i].kind.node);
      ASSERT_TRUE(scene);
      for (const DiagramItem &item : scene->items) {
        if (const auto *text = std::get_if<DiagramTextLine>(&item.payload)) {
          EXPECT_TRUE(boundedLine(*text->line)) << "diagram " << i;
          ++lines;
        }
      }
      continue;
    }
    const auto render = layout.render(i);
    if (!render) continue;
    for (size_t k = 0; k < render->lineCount(); ++k, ++lines)
      EXPECT_TRUE(boundedLine(render->line(k))) << "block " << i << " line " << k;
  }
  EXPECT_GT(lines, 0u);
}

std::string marks(size_t count) {
  std::string out = "a";
  for (size_t i = 0; i < count; ++i) out += "\u0301";
  return out;
}

struct TextCase {
  const char *name;
  std::string page;
};

// A hundredth of the full sizes: a cluster of 300 marks in each place text
// is shaped, 30,000 marks (more than a line holds) and 1,000 joined emoji.
std::vector<TextCase> textCases() {
  const std::string cluster = marks(300);
  std::string zwj = "\U0001F469";
  for (int i = 1; i < 1'000; ++i) zwj += "\u200D\U0001F469";
  return {
      {"paragraph", cluster + "\n"},
      {"heading", "# " + cluster + "\n"},
      {"code block", "```\n" + cluster + "\n```\n"},
      {"table cell", "| h |\n|-|\n| " + cluster + " |\n"},
      {"diagram label", "```mermaid\nflowchart LR\n  A[\"" + cluster + "\"]\n```\n"},
      {"LaTeX paragraph", MarkdownDocument::page("marks.tex", cluster + "\n")},
      {"three million marks", marks(3'000'000 / 100) + "\n"},
      {"joined emoji", zwj + "\n"},
  };
}

// No shaping call receives more than a bounded piece of an endless
// cluster, and no line holds more than 4,096 units of zero-width marks.
TEST(HostileDocuments, EndlessClustersAreShapedAPieceAtATime) {
  for (const TextCase &c : textCases()) {
    SCOPED_TRACE(c.name);
    for (const auto &layout : laidAndDrawn(c.page)) expectBoundedLines(*layout);
  }
}

// A one-line code block dense in tokens, just longer than the colours
// reach: the text past them is one plain run, and runs of one role share
// their attributes.
TEST(HostileDocuments, CodeColoursStopShortOfAHugeLine) {
  constexpr long reach = 1 << 18;
  const struct {
    const char *language;
    std::string token;
  } cases[] = {{"json", "1,"}, {"css", "a{"}, {"html", "<a "}, {"ruby", "%w("}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    std::string line;
    while (line.size() < size_t(reach) * 11 / 10) line += c.token;
    const auto layouts = laidAndDrawn(std::string("```") + c.language + "\n" + line + "\n```\n");
    const PageLayout &layout = *layouts.back();
    const size_t code = test::blockOf(layout, Tag::code);
    const std::optional<text::AttributedString> text = layout.flow->makeText(code);
    ASSERT_TRUE(text);
    ASSERT_GT(text->runCount(), 2u) << "coloured";
    EXPECT_LE(text->run(text->runCount() - 1).range.location, reach);
    std::set<const text::Attributes *> distinct;
    for (size_t r = 0; r < text->runCount(); ++r) distinct.insert(text->run(r).attributes.get());
    EXPECT_LE(distinct.size(), 12u);
    EXPECT_GT(layout.render(code)->lineCount(), 0u);
  }
}

// A page of diagrams whose sources pass the page's budget together: those
// within it are laid out, and the first past it and every one after shows
// a box saying so over its source.
TEST(HostileDocuments, APageOfLargeDiagramsLaysOutWhatItsBudgetHolds) {
  std::string filler;
  while (filler.size() < DiagramBudget::pageSource * 4 / 10) filler += "%% a comment line of the source\n";
  std::string er = "erDiagram\n", block = "block-beta\n";
  for (int i = 0; i < 550; ++i) er += "A ||--o{ B : has\n";
  for (int i = 0; i < 440; ++i) block += "  b" + std::to_string(i) + "[\"block " + std::to_string(i) + "\"]\n";
  for (const std::string &diagram : {er, block}) {
    std::string page;
    for (int k = 0; k < 7; ++k)
      page += "# Diagram " + std::to_string(k) + "\n\n```mermaid\n" + diagram + filler + "```\n\n";
    for (const auto &layout : laidAndDrawn(page)) {
      const PageFlow &flow = *layout->flow;
      size_t taken = 0;
      size_t boxed = 0;
      for (const FlowBlock &b : flow.blocks()) {
        if (b.kind.tag != Tag::diagram) continue;
        const auto scene = flow.textBuilder->diagrams->scene(b.kind.node);
        ASSERT_TRUE(scene);
        taken += diagram.size() + filler.size();
        const bool past = taken > DiagramBudget::pageSource;
        EXPECT_EQ(scene->description.find(u"isn't drawn") != std::u16string::npos, past) << "after " << taken;
        boxed += past;
      }
      EXPECT_EQ(boxed, 5u);
    }
  }
}

// A display formula past the token limit shows as the first 2,000 units of
// its source, not a line of all of it.
TEST(HostileDocuments, AFormulaPastItsLimitShowsTheStartOfItsSource) {
  auto repeated = [](const std::string &piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  const std::string row = repeated("&", 1'000) + "\\\\";
  const struct {
    const char *name;
    std::string formula;
  } cases[] = {
      {"matrix", "\\begin{matrix}" + repeated(row, 510) + "\\end{matrix}"},
      {"colours", repeated("\\color{red}x", 75'000)},
      {"scripts", repeated("x_{a}^{b}", 60'000)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto layouts = laidAndDrawn("$$" + c.formula + "$$\n");
    const PageLayout &layout = *layouts.back();
    const FlowBlock &block = layout.flow->blocks()[test::blockOf(layout, Tag::math)];
    const std::optional<MathBox> box =
        layout.flow->textBuilder->math->displayBox(block.kind.node, layout.flow->style.fontSize);
    ASSERT_TRUE(box);
    // 2,000 characters of monospaced type and an ellipsis.
    EXPECT_LT(box->width, 2'001 * layout.flow->style.fontSize);
    EXPECT_GT(box->width, 200 * layout.flow->style.fontSize);
  }
}

}  // namespace
}  // namespace lumard
