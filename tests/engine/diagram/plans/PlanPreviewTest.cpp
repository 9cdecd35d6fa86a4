// The plan fixture as the preview shows it: a placeholder for the charts
// still pending, the parser's failure in an error box, and the Git graphs,
// Cynefin framework and info block drawn.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "FlowSupport.h"

namespace lumard {
namespace {

std::vector<std::string> mermaidFences(const std::string &page) {
  std::vector<std::string> out;
  const std::string open = "```mermaid\n";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    const size_t close = page.find("```", at);
    out.push_back(page.substr(at, close - at));
    at = close;
  }
  return out;
}

TEST(PlanPreview, FixtureShowsPlaceholdersAndTheTaskFailure) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/plans.md");
  std::stringstream page;
  page << in.rdbuf();
  const std::vector<std::string> diagrams = mermaidFences(page.str());
  ASSERT_GE(diagrams.size(), 3u);
  const PageLayoutStyle style = test::readerStyle();
  EXPECT_EQ(DiagramRenderer::scene(DiagramSource::parse(diagrams[0]), style).description.find(
                u"This Gantt chart isn't drawn yet"),
            0u);
  EXPECT_FALSE(DiagramSource::parse(diagrams[1]).error);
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
