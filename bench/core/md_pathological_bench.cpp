// lumard_parse on hostile inline input at 256 KiB and 1 MiB: these stay
// linear, so each input's rate is about the same at both sizes.
#include "../../tests/core/md/pathological_inputs.h"

#include <lumard/lumard.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
  static std::vector<std::vector<lumard::test::PathologicalInput>> sets;
  sets.reserve(2);
  for (size_t size : {size_t(1) << 18, size_t(1) << 20}) {
    const auto &inputs = sets.emplace_back(lumard::test::pathologicalInputs(size));
    for (const auto &input : inputs)
      benchmark::RegisterBenchmark(
          (std::string("Pathological/") + input.name + "/" + std::to_string(size >> 10) + "KiB").c_str(),
          [&input](benchmark::State &state) { parsePathological(state, input.text); })
          ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
