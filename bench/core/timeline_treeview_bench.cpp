// The timeline and tree-view parsers: typical diagrams (time per diagram,
// median of repetitions) and texts up to 1 MiB (MB/s, steady as the size
// doubles): many periods with events, a deep tree.
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

// Times two parsers side by side: the fixed list mixes timelines and tree views in one figure,
// while the generated texts have a benchmark for each parser. The timeline text grows in rows of
// constant shape, and the tree text grows in indentation as well as rows.
const std::vector<std::string> &typical() {
  static const std::vector<std::string> diagrams = {
      "timeline\n  title History of social media\n  section Early years\n    2002 : LinkedIn\n"
      "    2004 : Facebook : Google\n  section Growth\n    2005 : YouTube\n    2006 : Twitter\n    : Tumblr\n",
      "timeline TD\n  2021 : Launch : Growth\n  2022 : Q1 #38; Q2<br>review\n  2023\n",
      "treeView-beta\n  accTitle: Project layout\n  project/\n    src/\n      main.cpp\n      util.h\n"
      "    docs\n      readme.md icon(fa:book)\n    \"My Files/\"\n    LICENSE\n",
  };
  return diagrams;
}

void BM_TimelineTreeViewTypical(benchmark::State &state) { lumard::bench::parseEach(state, typical()); }
BENCHMARK(BM_TimelineTreeViewTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string periods(size_t size) {
  std::string out = "timeline\n";
  for (size_t i = 0; out.size() + 40 < size; ++i) {
    // Sections start at periods 0, 20, 40 and so on, so their number grows with the periods.
    if (i % 20 == 0) out += "section S" + std::to_string(i) + "\n";
    out += std::to_string(i) + " : launch #38; more : growth<br>again\n";
  }
  return out;
}

std::string deepTree(size_t size) {
  std::string out = "treeView-beta\n";
  // Indentation returns to zero after 999 spaces, or it would soon take up the whole text. A run
  // of 1,000 rows takes 505,500 bytes, so only the 1 MiB text reaches the reset. The test adds the
  // full depth, which is never less than the indentation, so the text stays below the size.
  for (size_t depth = 0; out.size() + depth + 8 < size; ++depth) out += std::string(depth % 1000, ' ') + "node/\n";
  return out;
}

void BM_TimelinePeriods(benchmark::State &state) { lumard::bench::parseSized(state, periods); }
void BM_TreeViewDeep(benchmark::State &state) { lumard::bench::parseSized(state, deepTree); }
BENCHMARK(BM_TimelinePeriods)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeViewDeep)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
