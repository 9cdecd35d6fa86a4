// Flowcharts from text to scene (parse, layout, drawing items, as the
// renderer makes them on a cache miss): a corpus one diagram at a time, with
// the median and 95th percentile per diagram, and generated flowcharts of
// 100, 1,000 and 5,000 nodes. The corpus is the repository's flowchart
// fixtures plus every .mmd file in the folder named by
// LUMARD_FLOWCHART_CORPUS (scripts/flowchart-corpus gathers one).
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
#include "engine/style/FontCatalog.h"

namespace {

using namespace lumard;

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

bool flowchartFamily(const std::string &text) {
  const DiagramSource::Kind k = DiagramSource::parse(text).kind;
  using K = DiagramSource::Kind;
  return k == K::flowchart || k == K::usecase || k == K::swimlane || k == K::agentflow;
}

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (const char *name : {"/tests/fixtures/flowchart.md", "/tests/fixtures/mermaid/dialects.md"}) {
    std::istringstream in(readFile(std::string(LUMARD_SOURCE_DIR) + name));
    std::string line, body;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!inside && line == "```mermaid") {
        inside = true;
        body.clear();
      } else if (inside && line == "```") {
        inside = false;
        if (flowchartFamily(body)) out.push_back(body);
      } else if (inside) {
        body += line + "\n";
      }
    }
  }
  if (const char *folder = std::getenv("LUMARD_FLOWCHART_CORPUS")) {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".mmd") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
      if (std::string text = readFile(file); flowchartFamily(text)) out.push_back(text);
  }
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
void BM_FlowchartCorpus(benchmark::State &state) {
  const std::vector<std::string> texts = corpus();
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
BENCHMARK(BM_FlowchartCorpus)->Unit(benchmark::kMillisecond);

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

}  // namespace
