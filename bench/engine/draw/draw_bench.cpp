// Drawing one 800 x 1000 point screen of a long page at 2 pixels per point:
// with the block renders cached (scrolling back) and with a fresh layout
// whose lines are shaped while drawing (the first draw after a layout).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/style/FontCatalog.h"
#include "engine/draw/PageDrawing.h"
#include "engine/layout/PageLayout.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"

namespace {

using namespace lumard;

std::shared_ptr<const PageFlow> longPage() {
  static const char *const kParagraphs[] = {
      "Plain prose with *emphasis*, **strong words**, `code` and a [link](https://example.com/a?b=c). "
      "It goes on for a while so that the paragraph wraps over several lines of the text column.\n\n",
      "- item one with *style*\n- [x] a done task\n- [ ] an open task\n\n",
      "| name | value |\n|---|--:|\n| *alpha* | `1.5` |\n| beta | 22 |\n\n",
      "> A quoted paragraph with **bold** words and ~~struck~~ ones.\n\n",
      "```cpp\nint main(int argc, char **argv) {\n  return argc > 1 ? 0 : 1;\n}\n```\n\n",
  };
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += "## Section " + std::to_string(i) + "\n\n";
    // All five paragraph kinds appear once in each section, in a rotated order, so any stretch of
    // the page mixes prose, lists, tables, quotes and code.
    for (int j = 0; j < 5; ++j) text += kParagraphs[(i + j) % 5];
  }
  // Has to come before the style and the flow are made, so that the fonts are looked up in the
  // source tree's folder.
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  return std::make_shared<const PageFlow>(MarkdownDocument::make(text), PageLayoutStyle::readerDefault());
}

const PageColors &colors() {
  static const PageColors light(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  return light;
}

// The screen a third of the way down the page.
void drawScreen(const PageLayout &layout, graphics::BitmapContext &context) {
  // The rectangle is in page coordinates. With a total height of 90,000 it starts at y = 30,000,
  // and the translation below moves page y = 30,500 to 500 in the bitmap.
  const graphics::Rect screen{0, layout.totalHeight / 3, 800, 1000};
  // The context is reused for each draw. Without the matching save and restore the translations
  // would add up, and later draws would land outside the bitmap.
  context.save();
  context.translate(0, -screen.minY());
  // Filling the paper first covers the pixels left by the previous draw.
  context.setFillColor(colors().paper);
  context.fillRect(screen);
  PageDrawing::draw(layout, colors(), true, PageDecorations{}, context, screen);
  context.restore();
}

// 1600 x 2000 pixels are the 800 x 1000 point screen at a scale of 2. The scale is set outside
// drawScreen's save and restore, so it holds for all draws.
graphics::BitmapContext screenContext() {
  auto context = graphics::BitmapContext::create(1600, 2000, true);
  context->scale(2, 2);
  // The explicit move is needed because the context sits inside a holder, and returning what the
  // holder contains would otherwise ask for a copy.
  return std::move(*context);
}

void BM_DrawScreenCached(benchmark::State &state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the long page is then parsed only once.
  static const auto flow = longPage();
  const auto layout = PageLayout::full(flow, 800, [] { return false; });
  graphics::BitmapContext context = screenContext();
  drawScreen(*layout, context);  // fills the render cache
  for (auto _ : state) drawScreen(*layout, context);
}
BENCHMARK(BM_DrawScreenCached)->Unit(benchmark::kMillisecond);

void BM_DrawScreenFresh(benchmark::State &state) {
  static const auto flow = longPage();
  graphics::BitmapContext context = screenContext();
  for (auto _ : state) {
    state.PauseTiming();
    // A new layout each time, made with the timer paused. Drawing the same layout again would
    // measure the cached case above, not the first draw.
    const auto layout = PageLayout::full(flow, 800, [] { return false; });
    state.ResumeTiming();
    drawScreen(*layout, context);
  }
}
BENCHMARK(BM_DrawScreenFresh)->Unit(benchmark::kMillisecond);

}  // namespace
