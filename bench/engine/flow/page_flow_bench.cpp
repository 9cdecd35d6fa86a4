// Building the flow of generated 1 MiB and 8 MiB documents (parsed once,
// outside the timing): the walk over the block tree, image and formula
// checks and block geometry; and the texts of the first blocks, which the
// first screen needs at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Sequence.h"
#include "engine/style/FontCatalog.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/flow/PageFlow.h"
#include "engine/style/PageLayoutStyle.h"

namespace {

using lumard::bench::Sequence;

const char *const kWords[] = {"flow", "block", "box",   "event", "quote", "list", "item",  "heading",
                              "code", "table", "image", "text",  "runs",  "font", "größe", "日本"};

std::string line(Sequence &s) {
  std::string out;
  for (uint32_t i = 0, n = 5 + s.next(12); i < n; ++i) {
    if (i) out += ' ';
    const std::string w = kWords[s.next(sizeof kWords / sizeof *kWords)];
    switch (s.next(12)) {
      case 0: out += "**" + w + "**"; break;
      case 1: out += "`" + w + "`"; break;
      case 2: out += "[" + w + "](https://example.com/" + w + ")"; break;
      case 3: out += "$" + w + "^2$"; break;
      default: out += w;
    }
  }
  return out + ".\n";
}

std::string document(size_t bytes) {
  Sequence s;
  std::string out;
  for (;;) {
    std::string section;
    section += std::string(1 + s.next(4), '#') + " " + line(s) + "\n";
    section += line(s) + line(s) + "\n";
    switch (s.next(6)) {
      case 0:
        for (uint32_t i = 0, n = 2 + s.next(5); i < n; ++i) {
          section += "- " + line(s);
          if (s.next(3) == 0) section += "  1. [x] " + line(s) + "  2. " + line(s);
        }
        break;
      case 1: section += "> " + line(s) + ">\n> > " + line(s); break;
      case 2: section += "```cpp\nint main() {\n\treturn 0;\n}\n```\n"; break;
      case 3: section += std::string("| a | b |\n|---|---|\n| ") + kWords[s.next(8)] + " | `x` |\n"; break;
      case 4: section += "<details><summary>More</summary>\n\n" + line(s) + "\n</details>\n"; break;
      default: section += "$$\nx^2\n$$\n"; break;
    }
    section += "\n";
    // Stays within the size a document may have.
    if (out.size() + section.size() > bytes) break;
    out += section;
  }
  return out;
}

const lumard::PageLayoutStyle &style() {
  static const lumard::PageLayoutStyle style = [] {
    lumard::FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    return lumard::PageLayoutStyle::readerDefault();
  }();
  return style;
}

void BuildFlow(benchmark::State &state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  auto doc = lumard::MarkdownDocument::make(document(bytes));
  size_t blocks = 0;
  for (auto _ : state) {
    lumard::PageFlow flow(doc, style());
    blocks = flow.blocks().size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc->source().size()));
}
BENCHMARK(BuildFlow)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The texts of the first 200 blocks, about what a first screen asks for.
void FirstTexts(benchmark::State &state) {
  auto doc = lumard::MarkdownDocument::make(document(1 << 20));
  lumard::PageFlow flow(doc, style());
  const size_t count = std::min<size_t>(200, flow.blocks().size());
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(flow.makeText(i));
  }
}
BENCHMARK(FirstTexts)->Unit(benchmark::kMillisecond);

// The text of one long block: a two-column table of n rows (range 1 = 0) or
// a paragraph of n inline code spans (range 1 = 1). Linear building makes
// the 16,000 case about four times the 4,000 case.
void LongBlockText(benchmark::State &state) {
  const int64_t n = state.range(0);
  std::string source;
  if (state.range(1) == 0) {
    source = "| a | b |\n|---|---|\n";
    for (int64_t i = 0; i < n; ++i) source += "| cell " + std::to_string(i) + " | `x` |\n";
  } else {
    for (int64_t i = 0; i < n; ++i) source += "`c" + std::to_string(i % 10) + "` ";
    source += "\n";
  }
  auto doc = lumard::MarkdownDocument::make(source);
  lumard::PageFlow flow(doc, style());
  for (auto _ : state) benchmark::DoNotOptimize(flow.makeText(0));
}
BENCHMARK(LongBlockText)
    ->ArgsProduct({{4000, 16000}, {0, 1}})
    ->ArgNames({"n", "codeSpans"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
