// The first screen of a document with 10,000 formulas at 800 points: every
// formula parsed, those on the first screen typeset. Cold empties the box
// cache each time; warm keeps it, as a second preview in the process would.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/layout/PageLayout.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/FontCatalog.h"

namespace {

using namespace lumard;

std::string formulas(int count) {
  static const char *const kinds[] = {"a_{%}+b^2", "\\frac{%}{n+1}", "\\sqrt{x+%}", "\\sum_{i=1}^{%} i",
                                      "\\alpha\\beta=\\text{value %}"};
  std::string text = "# Formulas\n\n";
  for (int i = 0; i < count; ++i) {
    std::string f = kinds[i % 5];
    f.replace(f.find('%'), 1, std::to_string(i));
    text += i % 10 == 9 ? "$$\n" + f + "\n$$\n\n" : "Inline $" + f + "$ in a sentence that runs on. ";
    if (i % 10 == 8) text += "\n\n";
  }
  return text;
}

void firstScreen(benchmark::State &state, bool cold) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string text = formulas(10000);
  const PageLayoutStyle style = PageLayoutStyle::readerDefault();
  for (auto _ : state) {
    if (cold) MathCaches::clear();
    auto flow = std::make_shared<const PageFlow>(MarkdownDocument::make(text), style);
    benchmark::DoNotOptimize(PageLayout::firstScreen(flow, 800, 1000));
  }
}

void BM_FirstScreenOf10000FormulasCold(benchmark::State &state) { firstScreen(state, true); }
void BM_FirstScreenOf10000FormulasWarm(benchmark::State &state) { firstScreen(state, false); }

BENCHMARK(BM_FirstScreenOf10000FormulasCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreenOf10000FormulasWarm)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Nested \left( ... \right) groups: each group is set once, so the time
// grows linearly with the depth.
void BM_NestedGroups(benchmark::State &state) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const int depth = int(state.range(0));
  std::string source;
  for (int i = 0; i < depth; ++i) source += "\\left( a + ";
  source += "x";
  for (int i = 0; i < depth; ++i) source += " \\middle| b \\right)";
  LumardTexContext *context = lumard_tex_context_new();
  const MathList list = MathList::parse(source, true, context);
  lumard_tex_context_free(context);
  const auto font = MathFont::at(16);
  const auto textFont = [](bool, bool, bool, double size) { return *text::Font::system("sans", size); };
  for (auto _ : state) benchmark::DoNotOptimize(MathTypesetter(list, font, textFont, 1).layout());
  state.SetComplexityN(depth);
}

BENCHMARK(BM_NestedGroups)->Arg(10)->Arg(30)->Arg(199)->Complexity(benchmark::oN);

}  // namespace
