// The page text of a generated 8 MiB document: building it (every block
// string, in parallel chunks), and find over it: a rare word, a common one
// that reaches the 5,000-match cap, and a non-ASCII query that folds every
// block the slow way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Sequence.h"
#include "engine/style/FontCatalog.h"
#include "engine/document/MarkdownDocument.h"
#include "engine/flow/PageFlow.h"
#include "engine/style/PageLayoutStyle.h"
#include "engine/text/PageText.h"

namespace {

using lumard::bench::Sequence;

// document() indexes this table with the literal 16 for its table rows, so it must keep at least
// sixteen entries. No entry contains "zebra", so the rare query in Find has nothing to match and
// runs through the whole text.
const char *const kWords[] = {"page", "text", "find", "match", "block", "chunk", "query", "Needle",
                              "copy", "select", "offset", "range", "straße", "größe", "日本", "word"};

// Between 5 and 18 words, each taking two draws: one for the word, one for its markup, of which
// three values in ten give bold, code or a link. Adding or dropping a draw shifts the sequence and
// so changes the rest of the document.
std::string line(Sequence &s) {
  std::string out;
  for (uint32_t i = 0, n = 5 + s.next(14); i < n; ++i) {
    if (i) out += ' ';
    const std::string w = kWords[s.next(sizeof kWords / sizeof *kWords)];
    switch (s.next(10)) {
      case 0: out += "**" + w + "**"; break;
      case 1: out += "`" + w + "`"; break;
      case 2: out += "[" + w + "](https://example.com/" + w + ")"; break;
      default: out += w;
    }
  }
  return out + ".\n";
}

// Appends whole sections until the next one would not fit, then drops that one, so the result
// never exceeds `bytes` and never ends inside a fence or table.
std::string document(size_t bytes) {
  Sequence s;
  std::string out;
  for (;;) {
    std::string section = "## " + line(s) + "\n" + line(s) + line(s) + "\n";
    switch (s.next(4)) {
      case 0:
        for (uint32_t i = 0, n = 2 + s.next(5); i < n; ++i) section += "- " + line(s);
        break;
      case 1: section += "```\nint main() {\n\treturn 0; // needle\n}\n```\n"; break;
      case 2: section += std::string("| a | b |\n|---|---|\n| ") + kWords[s.next(16)] + " | `x` |\n"; break;
      default: section += "> " + line(s); break;
    }
    section += "\n";
    if (out.size() + section.size() > bytes) break;
    out += section;
  }
  return out;
}

// Built on the first call and shared by the benchmarks, which call it ahead of their timing loops.
// The font directory has to be set before readerDefault() looks up its fonts.
std::shared_ptr<const lumard::PageFlow> flow() {
  static const std::shared_ptr<const lumard::PageFlow> made = [] {
    lumard::FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    auto doc = lumard::MarkdownDocument::make(document(lumard::MarkdownDocument::maxFileSize));
    return std::make_shared<const lumard::PageFlow>(doc, lumard::PageLayoutStyle::readerDefault());
  }();
  return made;
}

void BuildPageText(benchmark::State &state) {
  const auto f = flow();
  for (auto _ : state) {
    lumard::PageText text(f);
    benchmark::DoNotOptimize(text.blocks.data());
  }
  state.counters["blocks"] = double(f->blocks().size());
  // Throughput counts bytes of Markdown source, not of the page text made from it.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->document->source().size()));
}
// Wall-clock time, because the CPU time measured by default is the main thread's and would miss
// work done on others.
BENCHMARK(BuildPageText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page text is built once, outside the timing; the counters hold the last iteration's result.
void Find(benchmark::State &state, std::u16string query) {
  const lumard::PageText text(flow());
  size_t matches = 0;
  bool capped = false;
  for (auto _ : state) {
    const lumard::PageText::FindResult found = text.find(query);
    matches = found.matches.size();
    capped = found.capped;
  }
  state.counters["matches"] = double(matches);
  state.counters["capped"] = capped ? 1 : 0;
}
BENCHMARK_CAPTURE(Find, rare, std::u16string(u"zebra"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Find, capped, std::u16string(u"NEEDLE"))->Unit(benchmark::kMillisecond)->UseRealTime();
// Full Unicode case folding turns ß into ss, which is how this query can meet "straße" in kWords.
BENCHMARK_CAPTURE(Find, folded, std::u16string(u"STRASSE"))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
