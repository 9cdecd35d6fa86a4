// The plan fixture as the preview shows it: the Gantt chart, the journey,
// the Git graphs, Cynefin framework and info block drawn, the parser's
// failure in an error box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

// Picks diagrams by their position among the fixture's fences: 0 is the Gantt chart, 1 the
// journey, 2 the chart with the faulty task. Reordering the fences in plans.md breaks this test
// and the next one.
TEST(PlanPreview, FixtureDrawsChartsAndShowsTheTaskFailure) {
  const std::vector<std::string> diagrams =
      test::mermaidFences(test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/plans.md"));
  // Stops here on a short fixture, before the indexing below could run past the end.
  ASSERT_GE(diagrams.size(), 3u);
  const PageLayoutStyle style = test::readerStyle();
  const DiagramScene gantt = DiagramRenderer::scene(DiagramSource::parse(diagrams[0]), style);
  // Position 0 makes this a prefix check: the title, then the kind of chart, then the first tasks.
  // The rest of the description is left open.
  EXPECT_EQ(gantt.description.find(u"A release. Gantt chart: Design 2024-01-01 to 2024-01-13, Review "), 0u);
  EXPECT_EQ(gantt.labels.size(), 8u);  // two sections, six bars
  const DiagramScene journey = DiagramRenderer::scene(DiagramSource::parse(diagrams[1]), style);
  EXPECT_EQ(journey.description.find(u"My working day. User journey: Make tea (score 5), "), 0u);
  EXPECT_EQ(journey.labels.size(), 7u);
  // Compared whole, since the description of a diagram that fails to parse is just the message
  // with its line.
  EXPECT_EQ(DiagramRenderer::scene(DiagramSource::parse(diagrams[2]), style).description,
            u"Mermaid error on line 3: a task is `name : metadata`");
  int drawn = 0;
  for (const std::string &d : diagrams) {
    const DiagramSource source = DiagramSource::parse(d);
    using Kind = DiagramSource::Kind;
    // Chosen by kind rather than by index, so these fences may stand anywhere in the fixture.
    if (source.kind != Kind::gitgraph && source.kind != Kind::cynefin && source.kind != Kind::info) continue;
    ++drawn;
    const std::u16string description = DiagramRenderer::scene(source, style).description;
    EXPECT_EQ(description.find(u"isn't drawn"), std::u16string::npos) << d;
    EXPECT_EQ(description.find(u"Mermaid error"), std::u16string::npos) << d;
  }
  // Keeps the loop from passing without having checked anything. A fence of one of these three
  // kinds added to or removed from plans.md changes this count.
  EXPECT_EQ(drawn, 8);
}

// The cases that once lost tasks: every task in the description, the
// block descriptions read.
TEST(PlanPreview, FixtureKeepsEveryTask) {
  const std::vector<std::string> diagrams =
      test::mermaidFences(test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/plans.md"));
  // Covers the indices 8 to 10 used below.
  ASSERT_GE(diagrams.size(), 13u);
  const PageLayoutStyle style = test::readerStyle();
  const DiagramSource ganttSource = DiagramSource::parse(diagrams[8]);
  const DiagramScene gantt = DiagramRenderer::scene(ganttSource, style);
  // One fragment for each of the seven bars, searched for anywhere, so their order isn't checked.
  // Several names begin like a keyword, such as "sectioning" or "excludes check", and must still
  // be read as tasks.
  for (const char16_t *task : {u"Design \"v2 2024-01-01 to 2024-01-03", u"sectioning off the site 2024-01-03",
                               u"weekday planning", u"excludes check", u"A task whose long name",
                               u"A very long task name", u"Review 2024-01-13 to 2024-01-15"})
    EXPECT_NE(gantt.description.find(task), std::u16string::npos) << std::string(gantt.description.begin(), gantt.description.end());
  EXPECT_EQ(gantt.labels.size(), 2u + 7u);  // sections and bars
  const DiagramScene journey = DiagramRenderer::scene(DiagramSource::parse(diagrams[9]), style);
  EXPECT_EQ(journey.labels.size(), 5u + 3u);  // cards and bands
  EXPECT_NE(journey.description.find(u"User journey: Make \"tea (score 5), Find the boxes in the attic behind the old "
                                     u"suitcases (score 3), sectioning (score 3), titles review (score 2), Unpack (score 4)"),
            std::u16string::npos);
  const DiagramScene git = DiagramRenderer::scene(DiagramSource::parse(diagrams[10]), style);
  EXPECT_NE(git.description.find(u"commit a much longer commit label than usual on main"), std::u16string::npos);
  // The same three diagrams as above: Gantt chart, journey and Git graph. One accessibility
  // description among a diagram's elements is enough.
  for (size_t i = 8; i <= 10; ++i) {
    const DiagramSource source = DiagramSource::parse(diagrams[i]);
    bool described = false;
    for (const LumardDiagramElement &e : source.elements) described |= e.kind == LUMARD_DIAGRAM_ACC_DESCR;
    EXPECT_TRUE(described) << diagrams[i];
  }
}

}  // namespace
}  // namespace lumard
