// lumard_parse on hostile inline input, about 1 MB each: these stay linear.
#include "../../tests/core/md/pathological_inputs.h"

#include <lumard/lumard.h>

#include <benchmark/benchmark.h>

namespace {

void parsePathological(benchmark::State &state, const std::string &text) {
  for (auto _ : state) {
    LumardDoc *doc = nullptr;
    lumard_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &doc);
    benchmark::DoNotOptimize(doc);
    lumard_doc_free(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

const bool registered = [] {
  static const auto inputs = lumard::test::pathologicalInputs(1 << 20);
  for (const auto &input : inputs)
    benchmark::RegisterBenchmark((std::string("Pathological/") + input.name).c_str(),
                                 [&input](benchmark::State &state) { parsePathological(state, input.text); })
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
