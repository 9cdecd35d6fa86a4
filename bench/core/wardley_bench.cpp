// The Wardley map parser: one generated map (MB/s, steady as the size
// doubles) of components, links and flows resolved after the last line,
// evolve arrows, pipelines, notes and annotations.
#include <benchmark/benchmark.h>

#include <string>

#include "diagram_parse_bench.h"

namespace {

std::string wardleyMap(size_t size) {
  std::string out = "wardley-beta\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string name = "Component " + std::to_string(i);
    out += "component " + name + " [0." + std::to_string(i % 97) + ", 0." + std::to_string(i % 89) + "]" +
           (i % 5 == 0 ? " label [-20, 4] (inertia)" : "") + "\n";
    if (i > 0) out += name + (i % 3 ? " -> Component " : " +'sells'> Component ") + std::to_string(i / 2) + "; why\n";
    if (i % 11 == 0) out += "evolve " + name + " 0.8\n";
    if (i % 50 == 0) out += "pipeline " + name + " {\n  component Part " + std::to_string(i) + " [0.3]\n}\n";
    if (i % 40 == 0) out += "note \"Note " + std::to_string(i) + "\" [0.2, 0.3]\nannotation " + std::to_string(i) +
                            ",[[0.1, 0.2], [0.3, 0.4]] \"Why\"\n";
  }
  return out;
}

void BM_WardleyParse(benchmark::State &state) { lumard::bench::parseSized(state, wardleyMap); }
BENCHMARK(BM_WardleyParse)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
