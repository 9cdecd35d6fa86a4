// The LaTeX translator over generated documents of 1 to 8 MiB: the
// bytes/s reported per size show whether a kind of input stays linear.
#include <benchmark/benchmark.h>
#include <lumard/lumard.h>

#include <string>

namespace {

std::string repeat(const std::string &unit, size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

void translate(benchmark::State &state, const std::string &source) {
  for (auto _ : state) {
    uint8_t *out = nullptr;
    size_t len = 0;
    int32_t status = lumard_latex_translate(reinterpret_cast<const uint8_t *>(source.data()), source.size(),
                                            nullptr, 0, nullptr, 0, &out, &len);
    if (status != LUMARD_OK) state.SkipWithError("translation failed");
    benchmark::DoNotOptimize(out);
    lumard_format_free(out, len);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * source.size()));
}

size_t mebibytes(const benchmark::State &state) { return size_t(state.range(0)) << 20; }

void BM_LatexPlainParagraphs(benchmark::State &state) {
  translate(state, repeat("Some words of plain text, with a comma and a period. % note\nMore text here.\n\n",
                          mebibytes(state)));
}
BENCHMARK(BM_LatexPlainParagraphs)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

// One long paragraph of escaped `>`: the space after each must not rescan it.
void BM_LatexQuoteMarks(benchmark::State &state) {
  std::string text = repeat("> > > ", mebibytes(state) / 2);
  text += "\n\n";
  text += repeat("> > >\n\n", mebibytes(state) / 2);
  translate(state, text);
}
BENCHMARK(BM_LatexQuoteMarks)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

// Deep nesting is read flat past its cap: each stays linear in size.
void BM_LatexOpenBraces(benchmark::State &state) { translate(state, repeat("{", mebibytes(state))); }
BENCHMARK(BM_LatexOpenBraces)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

void BM_LatexNestedQuotes(benchmark::State &state) {
  translate(state, repeat("\\begin{quote}", mebibytes(state)));
}
BENCHMARK(BM_LatexNestedQuotes)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

void BM_LatexUnclosedBold(benchmark::State &state) { translate(state, repeat("\\textbf{a ", mebibytes(state))); }
BENCHMARK(BM_LatexUnclosedBold)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond);

// A document that leans on its own macros, expanded and translated.
void BM_LatexMacroHeavy(benchmark::State &state) {
  std::string text =
      "\\newcommand{\\R}{\\mathbb{R}}\n\\newcommand{\\pair}[2]{(#1, #2)}\n"
      "\\newcommand{\\greet}[2][World]{Hello #1 and #2}\n\\def\\twice#1{#1 #1}\n"
      "\\newenvironment{note}[1]{\\textbf{#1:} }{}\n\\begin{document}\n";
  text += repeat("Take \\pair{a}{b} in $\\R^2$, \\greet{you} and \\greet[Sun]{me}; \\twice{again}.\n"
                 "\\begin{note}{N}text\\end{note}\n\n",
                 mebibytes(state) - text.size() - 32);
  text += "\\end{document}\n";
  translate(state, text);
}
BENCHMARK(BM_LatexMacroHeavy)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
