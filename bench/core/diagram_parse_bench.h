// The two measures every diagram parser's benchmark takes: a list of typical
// diagrams parsed in turn (time per diagram), and one generated input of the
// benchmark's size (throughput, as the size doubles).
#pragma once

#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumard::bench {

inline void parseEach(benchmark::State &state, const std::vector<std::string> &list) {
  size_t bytes = 0;
  for (const std::string &d : list) bytes += d.size();
  for (auto _ : state) {
    for (const std::string &d : list) {
      LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(d.data()), d.size());
      benchmark::DoNotOptimize(r);
      lumard_diagram_free(r);
    }
  }
  state.counters["us/diagram"] = benchmark::Counter(double(list.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// `make` builds an input of about the given size that must parse.
inline void parseSized(benchmark::State &state, std::string (*make)(size_t)) {
  const std::string text = make(size_t(state.range(0)));
  for (auto _ : state) {
    LumardDiagramResult *r = lumard_diagram_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    benchmark::DoNotOptimize(r);
    uint64_t len = 0;
    uint32_t line = 0, column = 0;
    if (lumard_diagram_error(r, &len, &line, &column)) state.SkipWithError("the input did not parse");
    lumard_diagram_free(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

}  // namespace lumard::bench
