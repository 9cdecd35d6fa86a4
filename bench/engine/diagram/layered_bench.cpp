// The layered layout over random graphs of 100, 1,000 and 5,000 nodes:
// ranking (cycle removal, nesting graph, network simplex, empty ranks), then
// ordering, then the whole layout.
#include <benchmark/benchmark.h>

#include "LayeredGraphs.h"
#include "engine/diagram/layered/BuildGraph.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "engine/diagram/layered/Pipeline.h"

namespace {

using namespace lumard;

void BM_LayeredRank(benchmark::State &state) {
  bench::LayeredGraph input = bench::randomLayeredGraph(int(state.range(0)));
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
  bench::LayeredGraph input = bench::randomLayeredGraph(int(state.range(0)));
  LayeredLayout::PipelineReport report;
  for (auto _ : state) {
    state.PauseTiming();
    LayeredLayout::Graph g = LayeredLayout::buildPlainGraph(input.nodes, input.edges, {});
    state.ResumeTiming();
    report = LayeredLayout::runPipeline(g, LayeredLayout::Stage::ordered);
    benchmark::DoNotOptimize(g.nodes.data());
  }
  state.counters["sweeps"] = double(report.ordering.sweeps);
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
