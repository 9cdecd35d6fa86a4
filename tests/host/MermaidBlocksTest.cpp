// Mermaid blocks reach the page as diagram blocks: valid ones drawn by their
// layout (or as the box saying their kind isn't drawn yet), broken and
// oversized ones as error boxes, each parsed once into the document's
// diagram sources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/document/MarkdownDocument.h"
#include "engine/diagram/DocumentDiagrams.h"
#include "host/PreviewViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/PreviewHost.h"

namespace lumard {
namespace {

namespace fs = std::filesystem;

TEST(MermaidBlocks, ValidBrokenAndOversizedBlocksShowAsDiagramBoxes) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/mermaid/blocks.md", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  // Builds a block of valid pie slices that fails by its size alone. The init directive comes
  // first so that the test can see its theme survive in the config although the diagram is
  // refused.
  std::string big = "\n```mermaid\n%%{init: {\"theme\": \"forest\"}}%%\npie\n";
  while (big.size() < 1100000) big += "  \"slice\" : 1\n";
  text += big + "```\n";

  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("lumard-mermaid-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / "blocks.md";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the preview reads it.
  std::ofstream(path, std::ios::binary) << text;

  ui::PreviewHost host([] { return std::make_shared<PreviewViewController>(fs::path(LUMARD_SOURCE_DIR) / "resources"); });
  const auto result = host.runHeadless(path.string());
  ASSERT_TRUE(result.ok()) << result.errorDescription();
  const auto controller = std::static_pointer_cast<PreviewViewController>(result.controller);
  const auto &flow = controller->page()->flow();
  size_t diagramBlocks = 0;
  // Each comparison adds 0 or 1. Broken and oversized blocks must count as well, which is why the
  // total is 4 although only one source below has no error.
  for (const FlowBlock &b : flow->blocks()) diagramBlocks += b.kind.tag == FlowBlock::Kind::Tag::diagram;
  EXPECT_EQ(diagramBlocks, 4u);

  auto diagrams = flow->document->diagrams();
  std::vector<std::string> outcomes;
  for (uint32_t i = 0; i < flow->document->nodes().size(); ++i) {
    const DiagramSource *s = (*diagrams)[i];
    if (!s) continue;
    // Each outcome grows in a fixed order: kind, error position and message, title, then the first
    // config entry only. A part that is absent adds nothing.
    std::string o = std::string(DiagramSource::kindName(s->kind));
    if (s->error) o += " " + std::to_string(s->error->line) + ":" + std::to_string(s->error->column) + " " + s->error->message;
    if (auto title = s->title()) o += " titled " + *title;
    if (!s->config().empty()) o += " " + s->config().begin()->first + "=" + s->config().begin()->second;
    outcomes.push_back(o);
  }
  // The first entry shows a title and a config value without an error. The last shows an error
  // together with the theme from its init directive, so a refused diagram still knows its kind and
  // config.
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "flowchart titled Orders config.flowchart.curve=basis",
                          "diagram 2:1 not a Mermaid diagram type",
                          "diagram 1:1 not a Mermaid diagram type",
                          "pie chart 1:1 the diagram is too large config.theme=forest",
                      }));
  // Queued work is run out first, so that nothing left on the queue runs after the folder is gone.
  dispatch::MainQueue::shared().runUntilIdle();
  fs::remove_all(folder);
}

// Every Mermaid source of a previewed file: its kind and error, if any.
std::vector<std::string> previewedDiagrams(const fs::path &path) {
  ui::PreviewHost host([] { return std::make_shared<PreviewViewController>(fs::path(LUMARD_SOURCE_DIR) / "resources"); });
  const auto result = host.runHeadless(path.string());
  // ASSERT_TRUE can't be used here, as it returns without a value and this function returns a
  // vector. The failure is recorded instead, and the check below leaves with an empty list before
  // the controller's page is touched.
  EXPECT_TRUE(result.ok()) << result.errorDescription();
  std::vector<std::string> out;
  if (!result.ok()) return out;
  const auto controller = std::static_pointer_cast<PreviewViewController>(result.controller);
  const auto &flow = controller->page()->flow();
  auto diagrams = flow->document->diagrams();
  for (uint32_t i = 0; i < flow->document->nodes().size(); ++i) {
    const DiagramSource *s = (*diagrams)[i];
    if (!s) continue;
    // The count of elements ends each text, so "flowchart 18" is an error-free flowchart of 18
    // elements.
    out.push_back(std::string(DiagramSource::kindName(s->kind)) + (s->error ? " " + s->error->message : "") + " " +
                  std::to_string(s->elements.size()));
  }
  dispatch::MainQueue::shared().runUntilIdle();
  return out;
}

TEST(MermaidBlocks, FlowchartsAndSequencesParse) {
  // A bare .mmd file has no fences and must come out as exactly one diagram, while the Markdown
  // files give one entry for each block.
  EXPECT_EQ(previewedDiagrams(LUMARD_FIXTURES_DIR "/mermaid/flowchart.mmd"),
            std::vector<std::string>{"flowchart 18"});
  EXPECT_EQ(previewedDiagrams(LUMARD_FIXTURES_DIR "/mermaid/dialects.md"),
            (std::vector<std::string>{"flowchart 7", "swimlane diagram 6", "agent flow 6", "use case diagram 17"}));
  EXPECT_EQ(previewedDiagrams(LUMARD_FIXTURES_DIR "/mermaid/sequence.md"),
            (std::vector<std::string>{"sequence diagram 14", "ZenUML diagram 9"}));
}

}  // namespace
}  // namespace lumard
