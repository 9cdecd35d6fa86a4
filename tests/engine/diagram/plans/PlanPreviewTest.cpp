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

TEST(PlanPreview, FixtureDrawsChartsAndShowsTheTaskFailure) {
  const std::vector<std::string> diagrams =
      test::mermaidFences(test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/plans.md"));
  ASSERT_GE(diagrams.size(), 3u);
  const PageLayoutStyle style = test::readerStyle();
  const DiagramScene gantt = DiagramRenderer::scene(DiagramSource::parse(diagrams[0]), style);
  EXPECT_EQ(gantt.description.find(u"A release. Gantt chart: Design 2024-01-01 to 2024-01-13, Review "), 0u);
  EXPECT_EQ(gantt.labels.size(), 8u);  // two sections, six bars
  const DiagramScene journey = DiagramRenderer::scene(DiagramSource::parse(diagrams[1]), style);
  EXPECT_EQ(journey.description.find(u"My working day. User journey: Make tea (score 5), "), 0u);
  EXPECT_EQ(journey.labels.size(), 7u);
  EXPECT_EQ(DiagramRenderer::scene(DiagramSource::parse(diagrams[2]), style).description,
            u"Mermaid error on line 3: a task is `name : metadata`");
  int drawn = 0;
  for (const std::string &d : diagrams) {
    const DiagramSource source = DiagramSource::parse(d);
    using Kind = DiagramSource::Kind;
    if (source.kind != Kind::gitgraph && source.kind != Kind::cynefin && source.kind != Kind::info) continue;
    ++drawn;
    const std::u16string description = DiagramRenderer::scene(source, style).description;
    EXPECT_EQ(description.find(u"isn't drawn"), std::u16string::npos) << d;
    EXPECT_EQ(description.find(u"Mermaid error"), std::u16string::npos) << d;
  }
  EXPECT_EQ(drawn, 5);
}

}  // namespace
}  // namespace lumard
