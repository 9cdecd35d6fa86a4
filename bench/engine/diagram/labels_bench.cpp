// The label text of a typical 20-label diagram (plain words, some emphasis,
// two icons, one formula), typeset and placed as a layout does it, and the
// scene lookup of a page drawing a 1 MiB diagram source that is already
// cached. The layouts must lay out a typical diagram in 1 ms; the reference
// renderer takes about 30 ms for such a diagram.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/diagram/PageDiagrams.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/style/FontCatalog.h"

namespace {

using namespace lumard;

PageLayoutStyle style() {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  return PageLayoutStyle::readerDefault();
}

const char *const typicalLabels[20] = {
    "Start",          "Read the order",   "Is the order valid?",     "yes",
    "no",             "Check stock",      "**In stock**",            "Reserve items",
    "Notify _buyer_", "fa:fa-truck Ship", "Send invoice",            "Payment received?",
    "Retry payment",  "Cancel order",     "fa:fa-envelope Email",    "Update the ledger",
    "Archive",        "Done",             "Total $$\\sum_i p_i$$",   "End of the day report for the team",
};

void typeset(const DiagramText &text, const char *const *labels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const DiagramText::Block block = text.block(labels[i], true, false);
    std::vector<DiagramItem> items = block.items({100, 50}, DiagramPaint::of(DiagramRole::Kind::text));
    benchmark::DoNotOptimize(items.data());
  }
}

// A new label typesetter per diagram, as the renderer makes one.
void BM_DiagramLabels20(benchmark::State &state) {
  const PageLayoutStyle page = style();
  for (auto _ : state) typeset(DiagramRenderer::labelText(page), typicalLabels, 20);
}
BENCHMARK(BM_DiagramLabels20)->Unit(benchmark::kMicrosecond);

// The same labels without icons and the formula.
void BM_DiagramLabels20Plain(benchmark::State &state) {
  const PageLayoutStyle page = style();
  const char *plain[20];
  for (int i = 0; i < 20; ++i) plain[i] = typicalLabels[i];
  plain[9] = "Ship";
  plain[14] = "Email";
  plain[18] = "Total";
  for (auto _ : state) typeset(DiagramRenderer::labelText(page), plain, 20);
}
BENCHMARK(BM_DiagramLabels20Plain)->Unit(benchmark::kMicrosecond);

// A page asking again for the scene of a 1 MiB diagram (hashed once when
// the source was parsed).
void BM_DiagramCacheHit1MiB(benchmark::State &state) {
  std::string markdown = "```mermaid\nflowchart TD\n";
  while (markdown.size() < (1u << 20)) markdown += "  node" + std::to_string(markdown.size()) + "[A label] --> B\n";
  markdown += "```\n";
  auto document = MarkdownDocument::make(markdown);
  auto diagrams = PageDiagrams::make(*document, style());
  uint32_t node = 0;
  const auto nodes = document->nodes();
  while (node < nodes.size() && nodes[node].kind != uint8_t(MarkdownDocument::Kind::codeBlock)) ++node;
  if (!diagrams || !diagrams->scene(node)) {
    state.SkipWithError("no diagram");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(diagrams->scene(node).get());
}
BENCHMARK(BM_DiagramCacheHit1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
