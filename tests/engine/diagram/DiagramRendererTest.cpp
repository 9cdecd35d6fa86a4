/*
 * Follows a Mermaid source from parsing to a finished scene, then checks how scenes are kept and
 * shared. The renderer tests build small scenes by hand and read the moved geometry back, so the
 * expected sizes follow from margins, line widths and title heights. Message boxes and theme
 * colours are tested from parsed or hand-filled input. The last tests start from a whole Markdown
 * document, where the index of a code block's node is the key for asking for its scene, from
 * several threads and under the page's budget.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FlowSupport.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramCache.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/document/MarkdownDocument.h"

namespace lumard {
namespace {

using graphics::Path;
using graphics::Rect;

// The rectangle has a fill but no stroke paint. The line width still counts towards the bounds
// that normalized measures, which lets a test widen an item without drawing an outline.
DiagramItem box(Rect r, double lineWidth = 0) {
  return {DiagramShape{std::make_shared<const Path>(Path::rect(r)), DiagramPaint::of(DiagramRole::Kind::nodeFill),
                       std::nullopt, lineWidth, {}}};
}

// Gives the path's own bounds, without the line width. std::get throws if the item is not a shape,
// so pass only items made by box.
Rect boundsOf(const DiagramItem &item) { return std::get<DiagramShape>(item.payload).path->bounds(); }

TEST(DiagramRenderer, NormalizedAddsTheMarginAroundTheItems) {
  // The 500 by 500 given here must not survive: with items present the size comes from their
  // bounds, 100 + 2 * 4 = 108 by 30 + 2 * 4 = 38.
  DiagramScene scene({500, 500});
  scene.items.push_back(box(Rect{{10, 20}, {100, 30}}));
  scene.labels.push_back({u"x", Rect{{10, 20}, {5, 5}}});
  const DiagramScene out = DiagramRenderer::normalized(scene, 4);
  EXPECT_EQ(out.size, (graphics::Size{108, 38}));
  EXPECT_EQ(boundsOf(out.items[0]).origin, (graphics::Point{4, 4}));
  // Labels must shift by the same (-6, -16) as the items, or the text to find and copy would no
  // longer lie over the drawing.
  EXPECT_EQ(out.labels[0].frame.origin, (graphics::Point{4, 4}));
  // Line width 4 adds 2 on every side.
  DiagramScene stroked({1, 1});
  stroked.items.push_back(box(Rect{{0, 0}, {100, 30}}, 4));
  EXPECT_EQ(DiagramRenderer::normalized(stroked, 0).size, (graphics::Size{104, 34}));
  // No items: the size the layout gave stays.
  EXPECT_EQ(DiagramRenderer::normalized(DiagramScene({70, 20}), 4).size, (graphics::Size{70, 20}));
}

TEST(DiagramRenderer, TitledMovesTheSceneUnderACentredTitle) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  DiagramScene scene({40, 20});
  scene.items.push_back(box(Rect{{0, 0}, {40, 20}}));
  scene.description = u"flowchart";
  const DiagramScene out = DiagramRenderer::titled(scene, "Sales by region", text);
  // Typeset with the same text settings as the title, so the expected height follows the font
  // instead of being a fixed number. The 12 below is the gap between title and scene.
  const DiagramText::Block title = text.block("Sales by region", false, true);
  EXPECT_EQ(out.size.height, 20 + title.size.height + 12);
  EXPECT_EQ(out.size.width, std::max(40.0, title.size.width));
  EXPECT_EQ(boundsOf(out.items[0]).minY(), title.size.height + 12);
  EXPECT_EQ(out.description, u"Sales by region. flowchart");
  // The title goes into the description and adds no label of its own.
  EXPECT_TRUE(out.labels.empty());
}

// A title wraps at the diagram's width, at least a label's: one line over
// a wide chart, several over a narrow one.
TEST(DiagramRenderer, TitlesWrapAtTheDiagramsWidth) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const std::string title = "Quarterly revenue by product line 2024";  // wider than a label's 200 points
  // The box is a shape, so the text lines counted are the title's alone.
  const auto titleLines = [&](double width) {
    DiagramScene scene({width, 20});
    scene.items.push_back(box(Rect{{0, 0}, {width, 20}}));
    const DiagramScene out = DiagramRenderer::titled(scene, title, text);
    size_t lines = 0;
    for (const DiagramItem &item : out.items) lines += std::holds_alternative<DiagramTextLine>(item.payload);
    return lines;
  };
  EXPECT_EQ(titleLines(726), 1u);
  // 40 points is below a label's width, so the title must break just as block breaks it when given
  // no width.
  EXPECT_EQ(titleLines(40), text.block(title, false, true).lines.size());
  EXPECT_GT(titleLines(40), 1u);
}

TEST(DiagramRenderer, MessageBoxes) {
  const PageLayoutStyle style = test::readerStyle();
  DiagramSource broken = DiagramSource::parse("flowchart LR\n  A --> B\n  A --> (((\n");
  ASSERT_TRUE(broken.error);
  // The parser's own line and wording are replaced, so the expected description does not hang on
  // how it reports this error.
  broken.error->line = 3;
  broken.error->message = "syntax error";
  const DiagramScene scene = DiagramRenderer::scene(broken, style);
  EXPECT_EQ(scene.description, u"Mermaid error on line 3: syntax error");
  ASSERT_FALSE(scene.items.empty());
  // The frame must be the first item: items are drawn in order, and the text has to lie over it.
  const DiagramShape &frame = std::get<DiagramShape>(scene.items[0].payload);
  EXPECT_EQ(frame.stroke, DiagramPaint::of(DiagramRole::Kind::error));
  ASSERT_EQ(scene.labels.size(), 1u);
  EXPECT_EQ(scene.labels[0].text, broken.source);
  // Width: the wider block plus 24, then the 4-point margin.
  const DiagramScene raw = DiagramRenderer::message("Short", u"a much longer line of source text", style, false);
  const DiagramText::Block m = DiagramRenderer::labelText(style).block("Short", false, true);
  EXPECT_GT(raw.size.width, m.size.width + 24);
  // With the last argument false the box is a notice, not an error, and its frame takes the
  // cluster's stroke.
  EXPECT_EQ(std::get<DiagramShape>(raw.items[0].payload).stroke, DiagramPaint::of(DiagramRole::Kind::clusterStroke));

  // The listing keeps icon names as text: only its lines are drawn, so an
  // icon there would leave a gap.
  const std::u16string iconSource = u"flowchart\n  A[fa:fa-car Car]";
  const DiagramScene listing = DiagramRenderer::message("Not yet", iconSource, style, false);
  for (const DiagramItem &item : listing.items) EXPECT_FALSE(std::holds_alternative<DiagramSymbol>(item.payload));
  const auto &last = std::get<DiagramTextLine>(listing.items.back().payload);
  EXPECT_EQ(last.line->range(), (text::TextRange{0, 16}));  // "A[fa:fa-car Car]", trimmed

  // Every kind has its layout now; a source the parser does not support
  // still gets the box naming its kind.
  DiagramSource unsupported;
  // Filled in by hand without parsing, so no error is set and the kind alone leads to the notice.
  unsupported.kind = DiagramSource::Kind::cynefin;
  unsupported.source = u"cynefin-beta\n";
  const DiagramScene notYet = DiagramRenderer::scene(unsupported, style);
  EXPECT_EQ(notYet.description, u"This Cynefin diagram isn't drawn yet. Its Mermaid source:");
  EXPECT_TRUE(notYet.overrides.empty());
}

TEST(DiagramRenderer, ThemeVariables) {
  const std::map<std::string, std::string> config{
      {"config.themeVariables.primaryColor", "nonsense"},
      {"config.themeVariables.mainBkg", "#ff0000"},
      {"config.themeVariables.pie3", "#00ff00"},
      {"config.themeVariables.cScale2", "#0000ff"},
      {"config.themeVariables.pie1", "#123456"},
      {"config.themeVariables.textColor", "white"},
  };
  // Six variables leave four entries. The value that is no colour is dropped, and pie3 and cScale2
  // meet on series 2, where cScale2 wins. The pie names count from 1 and the cScale names from 0,
  // so pie1 is series 0.
  const DiagramOverrides o = DiagramThemeVariables::overrides(config);
  EXPECT_EQ(o.at(DiagramRole::of(DiagramRole::Kind::nodeFill)), graphics::Color::hex(0xff0000));
  EXPECT_EQ(o.at(DiagramRole::series(2)), graphics::Color::hex(0x0000ff));
  EXPECT_EQ(o.at(DiagramRole::series(0)), graphics::Color::hex(0x123456));
  EXPECT_EQ(o.at(DiagramRole::of(DiagramRole::Kind::text)), graphics::Color::hex(0xffffff));
  EXPECT_EQ(o.count(DiagramRole::of(DiagramRole::Kind::edge)), 0u);
  EXPECT_EQ(o.size(), 4u);
}

TEST(DiagramCache, EmptiesWholePastCapacity) {
  DiagramCache cache;
  auto scene = std::make_shared<const DiagramScene>();
  std::vector<std::u16string> sources;
  // Each source has a different length, so no two keys are equal and count grows by one with each
  // put.
  for (int i = 0; i < 514; ++i) sources.push_back(u"graph " + std::u16string(size_t(i), u'x'));
  for (int i = 0; i < 513; ++i) cache.put({sources[i], std::hash<std::u16string>{}(sources[i]), 1, 15}, scene);
  EXPECT_EQ(cache.count(), 513u);
  // The 514th entry finds 513 held: the cache is emptied first and the new scene stored after, so
  // it is the one left.
  cache.put({sources[513], std::hash<std::u16string>{}(sources[513]), 1, 15}, scene);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.get({sources[513], std::hash<std::u16string>{}(sources[513]), 1, 15}));
  // The last number is part of the key: the same source with 16 in place of 15 is a miss.
  EXPECT_FALSE(cache.get({sources[513], std::hash<std::u16string>{}(sources[513]), 1, 16}));
}

TEST(PageDiagrams, BlocksGetCachedScenesSharedAcrossThreads) {
  auto doc = MarkdownDocument::make("```mermaid\npie title T\n\"a\": 1\n```\n\n```mermaid\nnot a diagram\n```\n");
  auto diagrams = PageDiagrams::make(*doc, test::readerStyle());
  ASSERT_TRUE(diagrams);
  std::vector<uint32_t> blocks;
  for (uint32_t i = 0; i < doc->nodes().size(); ++i)
    if (doc->nodes()[i].kind == uint8_t(MarkdownDocument::Kind::codeBlock)) blocks.push_back(i);
  ASSERT_EQ(blocks.size(), 2u);
  // Sized before the threads start: each writes only its own slot, so no lock is needed, and the
  // slots must not move while they run.
  std::vector<std::shared_ptr<const DiagramScene>> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = diagrams->scene(blocks[0]); });
  for (std::thread &t : threads) t.join();
  for (const auto &s : seen) ASSERT_TRUE(s);
  // Compares pointers: asking again must give the same scene object, not an equal one laid out
  // anew.
  EXPECT_EQ(diagrams->scene(blocks[0]), diagrams->scene(blocks[0]));
  EXPECT_GT(seen[0]->size.width, 0);
  const auto unknown = diagrams->scene(blocks[1]);
  ASSERT_TRUE(unknown);
  EXPECT_NE(unknown->description.find(u"Mermaid error"), std::u16string::npos);
  // An index far past the document's nodes gives null.
  EXPECT_FALSE(diagrams->scene(0xFFFFFF));
}


// A page lays out its diagrams, in document order, while their sources fit
// its budget together; one past it shows a box saying so over its source,
// and a small one after it still fits. Which ones are left out hangs on the
// document alone, not on which a layout reached first.
TEST(PageDiagrams, APageLaysOutItsDiagramsWhileTheyFitItsBudget) {
  // Each large source takes just over 60% of the budget: one fits, two together do not. Comment
  // lines add the length, so the chart stays a single slice.
  std::string filler;
  while (filler.size() < DiagramBudget::pageSource * 6 / 10) filler += "%% a comment line of the source\n";
  const std::string large = "```mermaid\npie title Large\n" + filler + "\"a\": 1\n```\n\n";
  auto doc = MarkdownDocument::make(large + large + "```mermaid\npie title Small\n\"a\": 1\n```\n");
  std::vector<uint32_t> blocks;
  for (uint32_t i = 0; i < doc->nodes().size(); ++i)
    if (doc->nodes()[i].kind == uint8_t(MarkdownDocument::Kind::codeBlock)) blocks.push_back(i);
  ASSERT_EQ(blocks.size(), 3u);
  auto diagrams = PageDiagrams::make(*doc, test::readerStyle());
  ASSERT_TRUE(diagrams);
  // The second block is asked for first, before any layout, and is still the one refused.
  const auto refused = diagrams->scene(blocks[1]);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->description.find(u"isn't drawn"), std::u16string::npos);
  EXPECT_EQ(diagrams->laidScene(blocks[1]), refused);
  const auto small = diagrams->scene(blocks[2]);
  ASSERT_TRUE(small);
  // The refused source is not charged to the budget: about 60% plus the small one fits, where 120%
  // would leave no room.
  EXPECT_EQ(small->description.find(u"isn't drawn"), std::u16string::npos);
  EXPECT_FALSE(diagrams->laidScene(blocks[0]));  // within the budget, laid out only when asked
  EXPECT_TRUE(diagrams->has(blocks[0]));
  EXPECT_FALSE(diagrams->has(0));
}

}  // namespace
}  // namespace lumard
