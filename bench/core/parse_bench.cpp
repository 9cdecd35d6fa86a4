// Parse speed on realistic Markdown: generated documents of 1 MiB and 8 MiB
// that mix prose with inline markup, headings, nested lists, task items,
// quotes, fenced and indented code, tables, math, raw HTML and reference
// definitions in proportions typical of READMEs and notes.
//
// Peers parse the same bytes in the same run when their packages are
// installed: md4c's bare parse (empty callbacks) and its HTML renderer, and
// cmark-gfm's tree with the GFM extensions. Each peer reports `lumard_x`,
// how many times faster lumard_parse was than it on the same bytes, parsed
// in turn with it, and every benchmark reports the page faults one parse
// takes. Times are thread CPU times.
#include <lumard/lumard.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#ifdef LUMARD_BENCH_MD4C
#include <md4c-html.h>
#include <md4c.h>
#endif
#ifdef LUMARD_BENCH_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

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

// CPU time of this thread, faults included: on a shared machine it is
// steadier than wall time.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// lumard_parse and a peer take turns on one C heap: with glibc's default
// thresholds, what one frees is handed back to the system and the other
// faults it in again, which measures the allocator rather than the parsers.
const bool heapKept = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return true;
}();

const std::string &documentOf(int64_t size) {
  static std::map<int64_t, std::string> docs;
  auto it = docs.find(size);
  if (it == docs.end()) it = docs.emplace(size, document(size_t(size))).first;
  return it->second;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// One lumard_parse of `text`; false when it fails.
bool lumardOnce(const std::string &text, size_t &nodes) {
  LumardDoc *doc = nullptr;
  if (lumard_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &doc) != LUMARD_OK) return false;
  lumard_doc_nodes(doc, &nodes);
  benchmark::DoNotOptimize(nodes);
  lumard_doc_free(doc);
  return true;
}

// Times `parseOnce` (thread CPU time, set as the iteration's manual time)
// and reports its rate and page faults per parse. With `compare`, each
// iteration also parses the same bytes with lumard_parse, untimed, and
// `lumard_x` is the median time of `parseOnce` over lumard's median:
// interleaving the two keeps the load of a shared machine out of the ratio.
template <typename F>
void measure(benchmark::State &state, bool compare, F parseOnce) {
  const std::string &text = documentOf(state.range(0));
  std::vector<double> theirs, ours;
  long faults = 0;
  size_t nodes = 0;
  for (auto _ : state) {
    long f = minorFaults();
    double a = threadSeconds();
    parseOnce(text);
    double b = threadSeconds();
    faults += minorFaults() - f;
    state.SetIterationTime(b - a);
    theirs.push_back(b - a);
    if (compare) {
      if (!lumardOnce(text, nodes)) state.SkipWithError("lumard_parse failed");
      ours.push_back(threadSeconds() - b);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB/s"] = benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["faults"] = state.iterations() ? double(faults) / double(state.iterations()) : 0;
  if (compare) state.counters["lumard_x"] = median(theirs) / median(ours);
}

void parse(benchmark::State &state) {
  size_t nodes = 0;
  measure(state, false, [&](const std::string &text) {
    if (!lumardOnce(text, nodes)) state.SkipWithError("lumard_parse failed");
  });
  state.counters["nodes"] = double(nodes);
}

BENCHMARK(parse)->Name("parse/1MiB")->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(parse)->Name("parse/8MiB")->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef LUMARD_BENCH_MD4C
// The extensions lumard reads too: tables, strikethrough, task lists, bare
// autolinks and dollar math.
constexpr unsigned kMd4cFlags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;

int md4cBlock(MD_BLOCKTYPE, void *, void *) { return 0; }
int md4cSpan(MD_SPANTYPE, void *, void *) { return 0; }
int md4cText(MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; }

void md4cParse(benchmark::State &state) {
  MD_PARSER parser{};
  parser.flags = kMd4cFlags;
  parser.enter_block = parser.leave_block = md4cBlock;
  parser.enter_span = parser.leave_span = md4cSpan;
  parser.text = md4cText;
  measure(state, true, [&](const std::string &text) {
    if (md_parse(text.data(), MD_SIZE(text.size()), &parser, nullptr)) state.SkipWithError("md_parse failed");
  });
}

void md4cHtml(benchmark::State &state) {
  std::string html;
  measure(state, true, [&](const std::string &text) {
    html.clear();
    int status = md_html(
        text.data(), MD_SIZE(text.size()),
        [](const MD_CHAR *s, MD_SIZE n, void *out) { static_cast<std::string *>(out)->append(s, n); }, &html,
        kMd4cFlags, 0);
    if (status) state.SkipWithError("md_html failed");
    benchmark::DoNotOptimize(html.data());
  });
}

BENCHMARK(md4cParse)->Name("md4c_parse/1MiB")->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(md4cParse)->Name("md4c_parse/8MiB")->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(md4cHtml)->Name("md4c_html/1MiB")->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(md4cHtml)->Name("md4c_html/8MiB")->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

#ifdef LUMARD_BENCH_CMARK_GFM
void cmarkGfm(benchmark::State &state) {
  cmark_gfm_core_extensions_ensure_registered();
  measure(state, true, [&](const std::string &text) {
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
      if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, ext);
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node *root = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(root);
    cmark_node_free(root);
    cmark_parser_free(parser);
  });
}

BENCHMARK(cmarkGfm)->Name("cmark_gfm/1MiB")->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(cmarkGfm)->Name("cmark_gfm/8MiB")->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
