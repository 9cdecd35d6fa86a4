// Parse speed on realistic Markdown: generated documents of 1 MiB and 8 MiB
// that mix prose with inline markup, headings, nested lists, task items,
// quotes, fenced and indented code, tables, math, raw HTML and reference
// definitions in proportions typical of READMEs and notes.
#include <lumard/lumard.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Deterministic pseudo-random choices, so every run parses the same bytes.
class Dice {
 public:
  uint32_t next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state_ >> 33) % n;
  }

 private:
  uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

const char *const kWords[] = {
    "the",    "parser", "reads",  "every",   "line",  "once",   "and",    "keeps", "a",      "stack",
    "of",     "open",   "blocks", "while",   "text",  "flows",  "into",   "nodes", "layout", "measures",
    "words",  "before", "lines",  "break",   "page",  "view",   "draws",  "with",  "fonts",  "colour",
    "quick",  "look",   "shows",  "preview", "café",  "naïve",  "日本語", "größe", "emoji",  "table",
};

std::string sentence(Dice &d) {
  std::string s;
  uint32_t n = 6 + d.next(14);
  for (uint32_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    std::string w = kWords[d.next(sizeof kWords / sizeof *kWords)];
    switch (d.next(24)) {
      case 0: s += "*" + w + "*"; break;
      case 1: s += "**" + w + "**"; break;
      case 2: s += "`" + w + "()`"; break;
      case 3: s += "[" + w + "](https://example.com/" + w + ")"; break;
      case 4: s += "[" + w + "][ref" + std::to_string(d.next(50)) + "]"; break;
      case 5: s += "~~" + w + "~~"; break;
      case 6: s += "$x_" + std::to_string(d.next(9)) + "$"; break;
      case 7: s += ":smile:"; break;
      case 8: s += "&amp;"; break;
      case 9: s += "<kbd>" + w + "</kbd>"; break;
      default: s += w;
    }
  }
  return s + ".";
}

std::string paragraph(Dice &d) {
  std::string s;
  uint32_t lines = 1 + d.next(5);
  for (uint32_t i = 0; i < lines; ++i) s += sentence(d) + "\n";
  return s;
}

void section(Dice &d, std::string &out) {
  out += std::string(1 + d.next(3), '#') + " " + sentence(d) + "\n\n";
  out += paragraph(d) + "\n";
  switch (d.next(8)) {
    case 0:
      for (uint32_t i = 0, n = 2 + d.next(6); i < n; ++i) {
        out += "- " + sentence(d) + "\n";
        if (d.next(3) == 0) out += "  - [x] " + sentence(d) + "\n  - [ ] " + sentence(d) + "\n";
      }
      break;
    case 1:
      for (uint32_t i = 0, n = 2 + d.next(5); i < n; ++i) out += std::to_string(i + 1) + ". " + sentence(d) + "\n";
      break;
    case 2:
      out += "```cpp\n";
      for (uint32_t i = 0, n = 3 + d.next(12); i < n; ++i)
        out += "    auto v" + std::to_string(i) + " = parse(bytes, " + std::to_string(d.next(1000)) + ");\n";
      out += "```\n";
      break;
    case 3:
      out += "| Name | Value | Notes |\n|:-----|------:|:-----:|\n";
      for (uint32_t i = 0, n = 2 + d.next(8); i < n; ++i)
        out += "| " + std::string(kWords[d.next(40)]) + " | " + std::to_string(d.next(99999)) + " | " +
               sentence(d) + " |\n";
      break;
    case 4:
      out += "> " + sentence(d) + "\n> " + sentence(d) + "\n>\n> - " + sentence(d) + "\n";
      break;
    case 5:
      out += "$$\n\\sum_{i=0}^{n} x_i^2 = \\frac{a}{b}\n$$\n";
      break;
    case 6:
      out += "<details>\n<summary>" + sentence(d) + "</summary>\n\n" + paragraph(d) + "\n</details>\n";
      break;
    default:
      out += "    indented(code);\n    more(code);\n";
  }
  out += "\n";
  if (d.next(6) == 0) out += "[ref" + std::to_string(d.next(50)) + "]: https://example.com/ref \"Title\"\n\n";
  if (d.next(10) == 0) out += "---\n\n";
}

std::string document(size_t size) {
  Dice d;
  std::string out;
  out.reserve(size + 4096);
  while (out.size() < size) section(d, out);
  // Cut at a line end at or before the size.
  size_t end = out.rfind('\n', size - 1);
  out.resize(end + 1);
  return out;
}

void parse(benchmark::State &state) {
  const std::string text = document(size_t(state.range(0)));
  size_t nodes = 0;
  for (auto _ : state) {
    LumardDoc *doc = nullptr;
    if (lumard_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &doc) != LUMARD_OK) {
      state.SkipWithError("parse failed");
      break;
    }
    lumard_doc_nodes(doc, &nodes);
    benchmark::DoNotOptimize(nodes);
    lumard_doc_free(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB/s"] = benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["nodes"] = double(nodes);
}

BENCHMARK(parse)->Name("parse/1MiB")->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(parse)->Name("parse/8MiB")->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
