// Font look-ups, page styles and page colours: made for every preview, so
// cache hits and value construction should stay cheap.
#include <benchmark/benchmark.h>

#include "engine/style/FontCatalog.h"
#include "engine/style/PageColors.h"
#include "engine/style/PageLayoutStyle.h"

namespace {

void useBundledFonts() { lumard::FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts"); }

void FontCacheHit(benchmark::State &state) {
  useBundledFonts();
  const lumard::FontFace &geist = *lumard::FontCatalog::face("geist");
  lumard::FontCatalog::font(geist, 15, 400, false);
  for (auto _ : state) benchmark::DoNotOptimize(lumard::FontCatalog::font(geist, 15, 400, false));
}
BENCHMARK(FontCacheHit);

// Fonts cached; the two code-font copies and the digit width are made anew.
void ReaderDefaultStyle(benchmark::State &state) {
  useBundledFonts();
  lumard::PageLayoutStyle::readerDefault();
  for (auto _ : state) benchmark::DoNotOptimize(lumard::PageLayoutStyle::readerDefault());
}
BENCHMARK(ReaderDefaultStyle);

void DefaultPageColors(benchmark::State &state) {
  const auto &theme = lumard::page::LumardThemeDefinition::lumardDark();
  for (auto _ : state) benchmark::DoNotOptimize(lumard::PageColors(theme));
}
BENCHMARK(DefaultPageColors);

}  // namespace
