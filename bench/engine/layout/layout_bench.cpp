// Page layout of generated 1 MiB and 8 MiB documents at 800 points: the
// first screen, the full layout on all cores and the same blocks on one
// core. Reports the shared word-width cache's hit rate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/style/FontCatalog.h"
#include "engine/layout/PageLayout.h"
#include "engine/layout/TextMeasurer.h"
#include "engine/layout/WordWidthCache.h"

namespace {

using namespace lumard;

std::string page(size_t bytes) {
  static const char *const kParagraphs[] = {
      "Plain prose with *emphasis*, **strong words**, `code` and a [link](https://example.com/a?b=c). "
      "It goes on for a while so that the paragraph wraps over several lines of the text column, "
      "as most paragraphs of real documents do.\n\n",
      "- item one with *style* and a few more words\n- item two with [a reference][r]\n  continued here\n\n",
      "| name | value | notes |\n|---|--:|---|\n| *alpha* | `1.5` | first row |\n| beta | 22 | a longer note "
      "that wraps |\n\n",
      "> A quoted paragraph that says something worth quoting, with **bold** words.\n\n",
      "```cpp\nint main(int argc, char **argv) {\n\treturn argc > 1 ? 0 : 1;  // a comment that is long enough to "
      "wrap in the column\n}\n```\n\n",
  };
  // Defines the target of the [a reference][r] links in the list paragraph.
  std::string text = "[r]: https://example.com/ref\n\n";
  // The loop stops at the first section boundary at or past the requested size, and the resize
  // below trims the rest. The cut may fall in the middle of a paragraph, but the text is pure
  // ASCII, so it cannot split a character.
  for (int i = 0; text.size() < bytes; ++i) {
    text += "## Section " + std::to_string(i) + "\n\n";
    for (int j = 0; j < 5; ++j) text += kParagraphs[(i + j) % 5];
  }
  text.resize(bytes);  // exactly the size asked for: 8 MiB is the largest file opened
  return text;
}

std::shared_ptr<const PageFlow> flowOf(size_t bytes) {
  // Set before the page style and the flow are created, since both follow on the same line and
  // depend on the fonts being found.
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  return std::make_shared<const PageFlow>(MarkdownDocument::make(page(bytes)), PageLayoutStyle::readerDefault());
}

// The first call builds both documents, whichever size it asks for, and later calls return the
// same flows. Any argument other than 1 selects the 8 MiB one.
const std::shared_ptr<const PageFlow> &flow(int64_t mebibytes) {
  static const auto one = flowOf(1 << 20);
  static const auto eight = flowOf(8 << 20);
  return mebibytes == 1 ? one : eight;
}

// The cache's totals run on across benchmarks, so the caller takes a snapshot before its loop and
// only the difference counts. If lookups go from 1,000 to 1,500 and hits from 900 to 1,350, the
// rate is 450 / 500 = 0.9. With no lookups at all it reports 1 instead of dividing by zero.
void reportCache(benchmark::State &state, WordWidthCache::Stats before) {
  const auto after = WordWidthCache::shared().stats();
  const double lookups = double(after.lookups - before.lookups);
  state.counters["shared_hit_rate"] = lookups > 0 ? double(after.hits - before.hits) / lookups : 1.0;
  state.counters["blocks"] = double(flow(state.range(0))->blocks().size());
}

void BM_FirstScreen(benchmark::State &state) {
  // Fetched before the snapshot and the loop, so that building the flow is neither timed nor
  // counted in the hit rate.
  const auto &f = flow(state.range(0));
  const auto before = WordWidthCache::shared().stats();
  for (auto _ : state) benchmark::DoNotOptimize(PageLayout::firstScreen(f, 800, 1000));
  reportCache(state, before);
}

void BM_FullAllCores(benchmark::State &state) {
  const auto &f = flow(state.range(0));
  const auto before = WordWidthCache::shared().stats();
  for (auto _ : state) benchmark::DoNotOptimize(PageLayout::full(f, 800, [] { return false; }));
  reportCache(state, before);
}

void BM_FullOneCore(benchmark::State &state) {
  const auto &f = flow(state.range(0));
  // layoutBlock takes the width of the content column, while firstScreen and full are given the
  // whole page width of 800 and no column width.
  const double width = f->style.contentFrame(800).width;
  const auto before = WordWidthCache::shared().stats();
  for (auto _ : state) {
    // One measurer serves all blocks of an iteration and is made anew for the next, so nothing it
    // holds itself carries over. The shared cache is not emptied and does carry over.
    TextMeasurer measurer(*f->textBuilder);
    std::vector<LaidBlock> laid;
    // Reserving up front keeps the moves of laid blocks in a growing vector out of the measured
    // time.
    laid.reserve(f->blocks().size());
    for (size_t i = 0; i < f->blocks().size(); ++i) laid.push_back(PageLayout::layoutBlock(*f, i, width, measurer));
    // Runs only after the loop has laid out all blocks, in index order, so the result covers the
    // whole document as the full layout does.
    benchmark::DoNotOptimize(PageLayout::position(*f, laid, 48));
  }
  reportCache(state, before);
}

BENCHMARK(BM_FirstScreen)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
// Judged by wall-clock time, because the CPU time of the calling thread would leave out work done
// on other cores.
BENCHMARK(BM_FullAllCores)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullOneCore)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
