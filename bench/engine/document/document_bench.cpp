// The document model on a generated 1 MiB page: opening it (parse and heading
// collection), flattening every block's inline content, and resolving an
// anchor near the end (which recomputes every heading's slug).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/document/MarkdownDocument.h"

namespace {

using lumard::MarkdownDocument;

// The size is checked only before a section is added, so the text can run past the requested bytes
// by part of a section. The throughput figures therefore use the real size of the string.
std::string page(size_t bytes) {
  static const char *const kParagraphs[] = {
      "Plain prose with *emphasis*, **strong words**, `code` and a [link](https://example.com/a?b=c).\n"
      "A second line with an autolink www.example.org and an entity &copy; plus :tada:.\n\n",
      "Caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text, ~~struck~~ and ***both*** with "
      "![an image](pic.png) inside.  \nAfter a hard break.\n\n",
      "- item one with *style*\n- item two with [ref][r]\n  continued\n\n",
      "| a | b |\n|---|---|\n| *x* | `y` |\n| z | w |\n\n",
      "<div id=\"box\">\n\n<b>bold</b> and <sup>up</sup>\n\n</div>\n\n",
  };
  // The definition that the [ref][r] links in the list paragraph resolve to; without it they would
  // be parsed as plain text.
  std::string text = "[r]: https://example.com/ref\n\n";
  for (int i = 0; text.size() < bytes; ++i) {
    // Titles repeat after 50 sections, so the same heading text occurs many times and slugs need a
    // number to stay distinct.
    text += "## Section " + std::to_string(i % 50) + ": Notes & Ideas\n\n";
    // Each section holds all five paragraphs once, starting one further along each time: for i = 3
    // the order is 3, 4, 0, 1, 2.
    for (int j = 0; j < 5; ++j) text += kParagraphs[(i + j) % 5];
  }
  return text;
}

// Built on the first call and kept for the whole program, so the benchmarks here all work on the
// same string.
const std::string &megabyte() {
  static const std::string text = page(1 << 20);
  return text;
}

void BM_Open(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownDocument::make(megabyte()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(megabyte().size()));
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_InlineTextOfEveryBlock(benchmark::State &state) {
  auto doc = MarkdownDocument::make(megabyte());
  using Kind = MarkdownDocument::Kind;
  for (auto _ : state) {
    // Starts again at zero in each iteration. The sum exists to give the flattened text a use, so
    // that the work cannot be optimized away.
    size_t length = 0;
    for (uint32_t n = 0; n < doc->nodes().size(); ++n) {
      Kind kind = doc->kind(n);
      if (kind == Kind::paragraph || kind == Kind::heading || kind == Kind::tableCell)
        length += doc->inlineText(n, false, {}, nullptr).size();
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(megabyte().size()));
}
BENCHMARK(BM_InlineTextOfEveryBlock)->Unit(benchmark::kMillisecond);

void BM_AnchorTargetOfTheLastRepeat(benchmark::State &state) {
  auto doc = MarkdownDocument::make(megabyte());
  // The anchor of a repeated "Section 49: Notes & Ideas" heading: the colon and the ampersand are
  // dropped, and the spaces around the ampersand leave two hyphens. The final 20 is the repeat
  // number.
  for (auto _ : state) benchmark::DoNotOptimize(doc->anchorTarget(u"section-49-notes--ideas-20"));
  state.counters["headings"] = double(doc->headings().size());
}
BENCHMARK(BM_AnchorTargetOfTheLastRepeat)->Unit(benchmark::kMillisecond);

}  // namespace
