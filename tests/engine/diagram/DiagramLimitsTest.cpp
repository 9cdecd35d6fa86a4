// The bounds that keep one huge diagram from costing the page: the error
// box's listing, the quote of a failure, Gantt tick labels, running out of
// memory in a layout, and the page below a diagram over the size limit.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "DrawingSupport.h"
#include "engine/diagram/plans/PlanDates.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/draw/PageSnapshot.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

DiagramScene sceneOf(const std::string &text) {
  return DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle());
}

size_t textLines(const DiagramScene &scene) {
  size_t n = 0;
  for (const DiagramItem &item : scene.items) n += std::holds_alternative<DiagramTextLine>(item.payload);
  return n;
}

std::vector<std::u16string> split(const std::u16string &text) {
  std::vector<std::u16string> out;
  size_t start = 0;
  for (size_t end; (end = text.find(u'\n', start)) != std::u16string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

TEST(DiagramLimits, AnErrorBoxListsTheFirstLinesCutAndTellsHowManyMore) {
  std::string source = "sequenceDiagram\n";
  for (int i = 0; i < 500; ++i) source += "  A->>B: m" + std::to_string(i) + "\n";
  source += "   \n" + std::string(5000, 'w') + " oops\n";
  const std::vector<std::u16string> shown = split(DiagramRenderer::listed(unicode::decodeUtf8(source)));
  // 200 source lines, then the count of the rest (blank lines not counted).
  ASSERT_EQ(shown.size(), 201u);
  EXPECT_EQ(shown.front(), u"sequenceDiagram");
  EXPECT_EQ(shown[199], u"A->>B: m198");
  EXPECT_EQ(shown.back(), u"\u2026 and 302 more lines");
  const DiagramScene box = DiagramRenderer::message("Mermaid error on line 503: oops", unicode::decodeUtf8(source),
                                                    test::readerStyle(), true);
  // The message's lines and the listing's.
  const size_t message = textLines(DiagramRenderer::message("Mermaid error on line 503: oops", u"", test::readerStyle(), true));
  EXPECT_EQ(textLines(box), message + 201);
  // The whole source is still the box's label, to find and copy.
  ASSERT_EQ(box.labels.size(), 1u);
  EXPECT_EQ(box.labels[0].text, unicode::decodeUtf8(source));
}

TEST(DiagramLimits, AListedLineIsCutAtAHundredCharacters) {
  // Surrogate pairs are never split.
  std::u16string longLine;
  for (int i = 0; i < 150; ++i) longLine += u"\U0001F600";
  EXPECT_EQ(DiagramRenderer::listed(u"gitGraph\n" + longLine + u"\n" + longLine.substr(0, 200)),
            u"gitGraph\n" + longLine.substr(0, 200) + u"\u2026\n" + longLine.substr(0, 200) + u"\n");
}

TEST(DiagramLimits, AFailureQuotesAtMostFortyBytesOfAHugeWord) {
  const DiagramSource source = DiagramSource::parse("gitGraph\n" + std::string(200000, 'x') + "\n");
  ASSERT_TRUE(source.error);
  EXPECT_LT(source.error->message.size(), 100u) << source.error->message.substr(0, 120);
  const DiagramScene box = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_LT(box.size.height, 400);
  // No wider than a page shows at its own size, so the message stays legible.
  EXPECT_LT(box.size.width, 1000);
  EXPECT_EQ(box.labels.at(0).text, source.source);
}

TEST(DiagramLimits, GanttTickLabelsAreCutBeforeTheyAreTypeset) {
  std::string format;
  for (int i = 0; i < 20000; ++i) format += "%Y";
  EXPECT_EQ(PlanLayouts::formatDate(0, "%Y-%m-%d", 100), "1970-01-01");
  const std::string cut = PlanLayouts::formatDate(0, format, 100);
  std::string years;
  for (int i = 0; i < 25; ++i) years += "1970";
  EXPECT_EQ(cut, years + "\u2026");
  const DiagramScene scene =
      sceneOf("gantt\ndateFormat YYYY-MM-DD\ntickInterval 1week\naxisFormat " + format + "\nsection S\nt :2020-01-01, 200d\n");
  EXPECT_EQ(scene.description.find(u"Mermaid error"), std::u16string::npos);
  EXPECT_LT(scene.size.height, 1000);
}

TEST(DiagramLimits, RunningOutOfMemoryInALayoutGivesTheErrorBox) {
  const DiagramSource source = DiagramSource::parse("sequenceDiagram\nA->>B: hi\n");
  for (int which = 0; which < 2; ++which) {
    const DiagramScene scene = DiagramRenderer::withinMemory(source, test::readerStyle(), [&]() -> DiagramScene {
      if (which == 0) throw std::bad_alloc();
      throw std::length_error("vector");
    });
    EXPECT_EQ(scene.description, u"Mermaid error on line 1: the diagram is too large");
    EXPECT_EQ(scene.labels.at(0).text, source.source);
  }
  // A layout that fits is left alone.
  const DiagramScene fine = DiagramRenderer::withinMemory(source, test::readerStyle(), [] { return DiagramScene({3, 4}); });
  EXPECT_EQ(fine.size, (graphics::Size{3, 4}));
}

TEST(DiagramLimits, ThePageBelowADiagramOverTheSizeLimitAppears) {
  std::string diagram = "sequenceDiagram\n";
  while (diagram.size() < 1200000) diagram += "A->>B: hello there\n";
  const std::string markdown = "# Title\n\n```mermaid\n" + diagram + "```\n\nThe text after it.\n";
  const auto layout = test::layoutOf(markdown, 800);
  ASSERT_FALSE(layout->laid.empty());
  const size_t last = layout->laid.size() - 1;
  ASSERT_EQ(layout->flow->blocks()[last].kind.tag, FlowBlock::Kind::Tag::paragraph);
  // The box lists 200 lines, not 63,000: the paragraph is a few screens down.
  EXPECT_LT(layout->tops[last], 8000);
  const graphics::Size size{800, layout->tops[last] + 60};
  const std::optional<graphics::Image> image = PageSnapshot::render(*layout, test::lightColors(), true, size, 1);
  ASSERT_TRUE(image);
  bool ink = false;
  const PageColors colors = test::lightColors();
  for (int y = int(layout->tops[last]); y < int(size.height) && !ink; ++y)
    for (int x = 40; x < 300 && !ink; ++x) ink = !test::colorAt(*image, x, y, colors.paper);
  EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace lumard
