// Entity-relationship and requirement diagrams reach the document's diagram sources; broken
// ones carry the parser's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/diagram/DocumentDiagrams.h"
#include "engine/document/MarkdownDocument.h"
#include "host/PreviewViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/PreviewHost.h"

namespace lumard {
namespace {

namespace fs = std::filesystem;

TEST(ErRequirementBlocks, ValidAndBrokenDiagramsParse) {
  ui::PreviewHost host([] { return std::make_shared<PreviewViewController>(fs::path(LUMARD_SOURCE_DIR) / "resources"); });
  const auto result = host.runHeadless(LUMARD_FIXTURES_DIR "/mermaid/er-requirement.md");
  ASSERT_TRUE(result.ok()) << result.errorDescription();
  const auto controller = std::static_pointer_cast<PreviewViewController>(result.controller);
  const auto &flow = controller->page()->flow();
  auto diagrams = flow->document->diagrams();
  std::vector<std::string> out;
  // The sources are indexed by document node, with null for a node that is no diagram, so walking
  // the nodes lists the diagrams in node order.
  for (uint32_t i = 0; i < flow->document->nodes().size(); ++i) {
    const DiagramSource *s = (*diagrams)[i];
    if (!s) continue;
    std::string o = std::string(DiagramSource::kindName(s->kind));
    if (s->error) o += " " + std::to_string(s->error->line) + ":" + std::to_string(s->error->column) + " " + s->error->message;
    out.push_back(o + " " + std::to_string(s->elements.size()));
  }
  EXPECT_EQ(out, (std::vector<std::string>{
                     "entity relationship diagram 22",
                     "requirement diagram 8",
                     "entity relationship diagram 3:3 `end` without a subgraph 4",
                     "requirement diagram 5:1 a relation is `a - kind -> b` 2",
                 }));
  // Runs the work still waiting on the main queue while the host, the controller and the page are
  // alive.
  dispatch::MainQueue::shared().runUntilIdle();
}

}  // namespace
}  // namespace lumard
