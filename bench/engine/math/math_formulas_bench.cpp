// Real formulas parsed, typeset and drawn into a small bitmap, one formula
// after another: the rate bench/math_katex_compare.sh sets beside KaTeX's.
// The formulas come one a line from $LUMARD_MATH_FORMULAS (the script
// gathers them; a line starting "$$ " is a display formula); without it a
// few built-in ones stand in. The box cache is
// emptied each round; the font cache stays warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/math/MathBoxDrawing.h"
#include "engine/math/MathLayoutCache.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/FontCatalog.h"

namespace {

using namespace lumard;

std::vector<std::string> formulas() {
  std::vector<std::string> out;
  if (const char *path = std::getenv("LUMARD_MATH_FORMULAS")) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(line);
  }
  if (out.empty())
    out = {"x^2+y^2=z^2", "\\frac{a}{b}", "\\sum_{i=1}^n i = \\frac{n(n+1)}{2}", "\\sqrt{x+1}",
           "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}", "\\int_0^1 f(x)\\,dx", "\\left(\\frac{1}{2}\\right)"};
  return out;
}

void BM_MathFormulasParseTypesetDraw(benchmark::State &state) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::string> sources = formulas();
  const auto font = MathFont::at(16);
  if (!font) {
    state.SkipWithError("no math font");
    return;
  }
  // Text faces made once and resized, as the page hands them over.
  const text::Font body = *text::Font::system("sans", 16), bold = *text::Font::system("sans", 16, 700),
                   italic = *text::Font::system("sans", 16, 400, true), mono = *text::Font::system("monospace", 16);
  const auto textFont = [&](bool isBold, bool isItalic, bool isMono, double size) {
    return (isMono ? mono : isBold ? bold : isItalic ? italic : body).withSize(size);
  };
  std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(400, 100, true);
  for (auto _ : state) {
    MathCaches::clear();
    LumardTexContext *context = lumard_tex_context_new();
    for (const std::string &source : sources) {
      const bool display = source.rfind("$$ ", 0) == 0;
      const MathList list = MathList::parse(display ? source.substr(3) : source, display, context);
      const MathBox box = MathTypesetter(list, font, textFont, 1).layout();
      inMathSpace(*canvas, {4, 60}, [&] {
        drawMathBox(box, *canvas, graphics::Color::rgb(0, 0, 0), graphics::Color::rgb(1, 0, 0));
      });
    }
    lumard_tex_context_free(context);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sources.size()));
}

BENCHMARK(BM_MathFormulasParseTypesetDraw)->Unit(benchmark::kMillisecond);

}  // namespace
