// Diagrams from text to scene (parse, layout, drawing items, as the
// renderer makes them on a cache miss), one benchmark per diagram family:
// its corpus one diagram at a time, with the median and 95th percentile per
// diagram; and generated flowcharts of 100, 1,000 and 5,000 nodes. A
// family's corpus is every diagram of its kinds in the repository's
// fixtures (fenced in .md files, whole in .mmd files) plus every .mmd file
// of those kinds under the folder named by LUMARD_DIAGRAM_CORPUS
// (scripts/diagram-corpus gathers one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/sequence/SequenceLayout.h"
#include "engine/style/FontCatalog.h"
#include "tests/engine/support/DiagramFixtures.h"

namespace {

using namespace lumard;

using test::readFile;

using Kinds = std::vector<DiagramSource::Kind>;

bool ofKinds(const std::string &text, const Kinds &kinds) {
  return std::find(kinds.begin(), kinds.end(), DiagramSource::parse(text).kind) != kinds.end();
}

// Every .md and .mmd file under `folder`, in name order.
std::vector<std::filesystem::path> files(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> out;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const auto extension = it->path().extension();
    if (it->is_regular_file() && (extension == ".md" || extension == ".mmd")) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The diagrams of a file: its Mermaid fences, or a .mmd file whole.
std::vector<std::string> diagrams(const std::filesystem::path &file) {
  const std::string text = readFile(file);
  if (file.extension() == ".mmd") return {text};
  return test::mermaidFences(text);
}

std::vector<std::string> corpus(const Kinds &kinds) {
  std::vector<std::filesystem::path> sources = files(std::string(LUMARD_SOURCE_DIR) + "/tests/fixtures");
  if (const char *folder = std::getenv("LUMARD_DIAGRAM_CORPUS"))
    for (auto &file : files(folder))
      if (file.extension() == ".mmd") sources.push_back(file);
  std::vector<std::string> out;
  for (const auto &file : sources)
    for (std::string &text : diagrams(file))
      if (ofKinds(text, kinds)) out.push_back(std::move(text));
  return out;
}

const PageLayoutStyle &style() {
  static const PageLayoutStyle s = [] {
    FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    return PageLayoutStyle::readerDefault();
  }();
  return s;
}

// Each diagram's fastest pass over the iterations stands for it; the
// counters are the median and 95th percentile of those, in microseconds.
void BM_Corpus(benchmark::State &state, Kinds kinds) {
  const std::vector<std::string> texts = corpus(kinds);
  std::vector<double> best(texts.size(), 1e300);
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(texts[i]), style());
      benchmark::DoNotOptimize(scene);
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  std::sort(best.begin(), best.end());
  if (best.empty()) return;
  state.counters["diagrams"] = double(best.size());
  state.counters["median_us"] = best[best.size() / 2];
  state.counters["p95_us"] = best[std::min(best.size() - 1, best.size() * 95 / 100)];
}
using K = DiagramSource::Kind;
// One line per family: its name and kinds.
BENCHMARK_CAPTURE(BM_Corpus, flowchart, Kinds{K::flowchart, K::usecase, K::swimlane, K::agentflow})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, pie, Kinds{K::pie})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, gantt, Kinds{K::gantt})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Corpus, sequence, Kinds{K::sequence, K::zenuml})->Unit(benchmark::kMillisecond);

// A flowchart of n labelled nodes: a chain plus about half as many edges
// again to one of the next ten nodes, a subgraph around every 25.
std::string generated(int n) {
  std::mt19937 random(20261214u + uint32_t(n));
  std::string text = "flowchart TD\n";
  for (int i = 0; i < n; ++i) {
    if (i % 25 == 0) text += "subgraph g" + std::to_string(i / 25) + "[Group " + std::to_string(i / 25) + "]\n";
    text += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "]\n";
    if (i % 25 == 24 || i == n - 1) text += "end\n";
  }
  for (int i = 0; i + 1 < n; ++i) text += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  for (int i = 0; i < n / 2; ++i) {
    const int from = int(random() % uint32_t(n));
    const int to = std::min(n - 1, from + 1 + int(random() % 10));
    if (to != from) text += "n" + std::to_string(from) + " -->|" + std::to_string(i) + "| n" + std::to_string(to) + "\n";
  }
  return text;
}

void BM_FlowchartGenerated(benchmark::State &state) {
  const std::string text = generated(int(state.range(0)));
  for (auto _ : state) {
    DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), style());
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_FlowchartGenerated)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Hostile sequence diagrams: fragments nested n deep around n messages, and
// n neighbours each pushed apart by a long message.
// Layout alone, in the linear passes and the plain ones they replace.
std::string hostileSequence(int shape, int n) {
  std::string text = "sequenceDiagram\n";
  if (shape == 0) {
    for (int i = 0; i < n; ++i) text += "loop\n";
    for (int i = 0; i < n; ++i) text += "A->>B:\n";
    for (int i = 0; i < n; ++i) text += "end\n";
  } else {
    for (int i = 0; i < n; ++i) text += "p" + std::to_string(i) + "->>p" + std::to_string(i + 1) + ": a message long enough to push its neighbour\n";
  }
  return text;
}

void BM_SequenceHostile(benchmark::State &state) {
  const DiagramSource source = DiagramSource::parse(hostileSequence(int(state.range(0)), int(state.range(1))));
  const DiagramText text = DiagramRenderer::labelText(style());
  const auto passes = state.range(2) ? SequenceLayout::Passes::direct : SequenceLayout::Passes::linear;
  for (auto _ : state) {
    DiagramScene scene = SequenceLayout::scene(source, text, passes);
    benchmark::DoNotOptimize(scene);
  }
}
// Arguments: shape (0 nested fragments, 1 pushed columns), n, passes (0
// linear, 1 direct); the largest of each shape that fits in 1 MiB.
BENCHMARK(BM_SequenceHostile)
    ->ArgsProduct({{0}, {5000, 50000}, {0, 1}})
    ->ArgsProduct({{1}, {5000, 15000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
