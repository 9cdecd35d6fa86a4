// Parses the formulas of the sample documents (one per line of the
// fixture) with one context, as a document's math is parsed.
#include <benchmark/benchmark.h>
#include <lumard/tex.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> formulas() {
  std::vector<std::string> out;
  std::ifstream in(LUMARD_SOURCE_DIR "/tests/fixtures/tex/formulas.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

void BM_TexParseFormulas(benchmark::State &state) {
  const std::vector<std::string> list = formulas();
  size_t bytes = 0;
  for (const std::string &f : list) bytes += f.size();
  for (auto _ : state) {
    LumardTexContext *ctx = lumard_tex_context_new();
    for (const std::string &f : list) {
      LumardTexResult *r =
          lumard_tex_parse(ctx, reinterpret_cast<const uint8_t *>(f.data()), f.size(), false);
      benchmark::DoNotOptimize(r);
      lumard_tex_free(r);
    }
    lumard_tex_context_free(ctx);
  }
  state.counters["formulas/s"] =
      benchmark::Counter(double(list.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_TexParseFormulas);

}  // namespace
