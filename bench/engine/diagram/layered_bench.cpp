// The layered layout over random graphs of 100, 1,000 and 5,000 nodes:
// ranking (cycle removal, nesting graph, network simplex, empty ranks), then
// ordering, then the whole layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "LayeredGraphs.h"
#include "engine/diagram/layered/BuildGraph.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "engine/diagram/layered/Pipeline.h"

namespace {

using namespace lumard;

// The graph is rebuilt inside the timed loop, so each run starts from a fresh plain graph and the
// cost of buildPlainGraph is part of the reported time. BM_LayeredOrder differs here: it pauses
// the timer around the build.
void BM_LayeredRank(benchmark::State &state) {
  bench::LayeredGraph input = bench::randomLayeredGraph(int(state.range(0)));
  // Declared outside the loop so that the report of the last iteration is still there for the
  // counters below. They describe one run, not a sum over the iterations.
  LayeredLayout::PipelineReport report;
  for (auto _ : state) {
    LayeredLayout::Graph g = LayeredLayout::buildPlainGraph(input.nodes, input.edges, {});
    report = LayeredLayout::runPipeline(g, LayeredLayout::Stage::ranked);
    benchmark::DoNotOptimize(g.nodes.data());
  }
  state.counters["pivots"] = double(report.ranking.pivots);
  state.counters["work"] = double(report.ranking.work);
  state.SetLabel(LayeredLayout::Rank::name(report.ranking.stop));
}
BENCHMARK(BM_LayeredRank)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Crossing reduction of the same graphs, from their ranked, normalized form.
void BM_LayeredOrder(benchmark::State &state) {
  // Generated once before the loop, so making the random graph is not timed and each iteration
  // works on the same nodes and edges.
  bench::LayeredGraph input = bench::randomLayeredGraph(int(state.range(0)));
  LayeredLayout::PipelineReport report;
  for (auto _ : state) {
    // Keeps the graph build out of the time. Pausing and resuming has a cost of its own, which
    // weighs most on the 100-node case.
    state.PauseTiming();
    LayeredLayout::Graph g = LayeredLayout::buildPlainGraph(input.nodes, input.edges, {});
    state.ResumeTiming();
    report = LayeredLayout::runPipeline(g, LayeredLayout::Stage::ordered);
    benchmark::DoNotOptimize(g.nodes.data());
  }
  state.counters["sweeps"] = double(report.ordering.sweeps);
  // The count at the start and the best count reached, side by side, show how much the ordering
  // gained on this graph.
  state.counters["initial"] = report.ordering.initialCount;
  state.counters["crossings"] = report.ordering.bestCount;
}
BENCHMARK(BM_LayeredOrder)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The whole layout of the same graphs through the public entry.
void BM_LayeredLayout(benchmark::State &state) {
  bench::LayeredGraph input = bench::randomLayeredGraph(int(state.range(0)));
  for (auto _ : state) {
    LayeredLayout::Result result = LayeredLayout::layout(input.nodes, input.edges);
    benchmark::DoNotOptimize(result.frames.data());
  }
}
BENCHMARK(BM_LayeredLayout)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The whole layout of graph files in lumard-layered's JSON format, one
// benchmark per file of the folder LUMARD_LAYERED_GRAPHS names, for the
// comparison with dagre (scripts/layered/bench-dagre) on the same graphs.
bench::LayeredGraph readGraphFile(const std::filesystem::path &path) {
  // A file that cannot be opened leaves a stream with nothing to read, and parse throws on that
  // just as it does on malformed JSON. The "nodes" and "edges" keys are required too, because at()
  // throws when they are missing.
  std::ifstream file(path);
  nlohmann::json doc = nlohmann::json::parse(file);
  bench::LayeredGraph graph;
  for (const auto &n : doc.at("nodes")) {
    // A missing width or height counts as 0. A value that is present but not a number makes
    // value() throw instead of falling back.
    LayeredLayout::Node node{n.value("width", 0.0), n.value("height", 0.0), {}, {}};
    // Both an absent parent and a JSON null leave the field at its default, so exporters may write
    // either for a top-level node.
    if (n.contains("parent") && n["parent"].is_number()) node.parent = n["parent"].get<int64_t>();
    graph.nodes.push_back(node);
  }
  for (const auto &e : doc.at("edges")) {
    LayeredLayout::Edge edge;
    edge.from = e.at("from").get<int64_t>();
    edge.to = e.at("to").get<int64_t>();
    // value() returns the type of its default, so the defaults are typed on purpose. With a plain
    // integer 1 as the default for weight, a weight of 2.5 would be read as 2.
    edge.minLength = e.value("minLength", int64_t(1));
    edge.weight = e.value("weight", 1.0);
    // When present, labelSize must be an array of at least two numbers, because the elements are
    // read by position without a length check. Edges without it keep the default size.
    if (e.contains("labelSize")) edge.labelSize = {e["labelSize"][0].get<double>(), e["labelSize"][1].get<double>()};
    graph.edges.push_back(edge);
  }
  return graph;
}

// The lambda runs while the program's static objects are initialized, which registers the file
// benchmarks before main starts the library. Nothing reads the constant itself, hence the
// attribute.
[[maybe_unused]] const bool registered = [] {
  const char *folder = std::getenv("LUMARD_LAYERED_GRAPHS");
  // Without the variable no file benchmarks are registered, and the random-graph ones above still
  // run.
  if (!folder) return false;
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // The directory iterator promises no order, so sorting keeps the benchmarks in the same sequence
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const auto &path : files) {
    // The library keeps the callback and calls it long after this loop has ended. Capturing a
    // shared pointer keeps the graph alive until then, and copies of the callback share one graph
    // instead of duplicating it.
    auto graph = std::make_shared<bench::LayeredGraph>(readGraphFile(path));
    // The name uses the file name without its extension: "flow.json" becomes
    // BM_LayeredLayoutFile/flow, which is also what a benchmark filter has to match.
    benchmark::RegisterBenchmark(("BM_LayeredLayoutFile/" + path.stem().string()).c_str(),
                                 [graph](benchmark::State &state) {
                                   for (auto _ : state) {
                                     LayeredLayout::Result result = LayeredLayout::layout(graph->nodes, graph->edges);
                                     benchmark::DoNotOptimize(result.frames.data());
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
