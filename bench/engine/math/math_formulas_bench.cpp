// Real formulas parsed, typeset and drawn into a small bitmap, one formula
// after another: the rate bench/math_katex_compare.sh sets beside KaTeX's.
// The three stages are also measured alone on the same formulas, so the
// whole can be split into parse, typeset and draw.
// The formulas come one a line from $LUMARD_MATH_FORMULAS (the script
// gathers them; a line starting "$$ " is a display formula); without it a
// few built-in ones stand in. The box cache is
// emptied each round; the font cache stays warm.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// What every stage needs: the formulas, the math font and the text faces
// (made once and resized, as the page hands them over).
struct Setup {
  std::vector<std::string> sources = formulas();
  std::shared_ptr<const MathFont> font;
  std::optional<text::Font> body, bold, italic, mono;

  Setup() {
    FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    font = MathFont::at(16);
    body = text::Font::system("sans", 16), bold = text::Font::system("sans", 16, 700);
    italic = text::Font::system("sans", 16, 400, true), mono = text::Font::system("monospace", 16);
  }
  MathTypesetter::TextFont textFont() const {
    return [this](bool isBold, bool isItalic, bool isMono, double size) {
      return (isMono ? *mono : isBold ? *bold : isItalic ? *italic : *body).withSize(size);
    };
  }
  static bool display(const std::string &source) { return source.rfind("$$ ", 0) == 0; }
  static std::string_view formula(const std::string &source) {
    return display(source) ? std::string_view(source).substr(3) : std::string_view(source);
  }
  std::vector<MathList> parsed() const {
    std::vector<MathList> lists;
    lists.reserve(sources.size());  // the lists' moves as a vector grows are no part of parsing
    LumardTexContext *context = lumard_tex_context_new();
    for (const std::string &source : sources) lists.push_back(MathList::parse(formula(source), display(source), context));
    lumard_tex_context_free(context);
    return lists;
  }
  std::vector<MathBox> typeset(const std::vector<MathList> &lists) const {
    std::vector<MathBox> boxes;
    for (const MathList &list : lists) boxes.push_back(MathTypesetter(list, font, textFont(), 1).layout());
    return boxes;
  }
};

void draw(const MathBox &box, graphics::BitmapContext &canvas) {
  inMathSpace(canvas, {4, 60}, [&] {
    drawMathBox(box, canvas, graphics::Color::rgb(0, 0, 0), graphics::Color::rgb(1, 0, 0));
  });
}

void BM_MathFormulasParseTypesetDraw(benchmark::State &state) {
  const Setup setup;
  if (!setup.font) return state.SkipWithError("no math font");
  const MathTypesetter::TextFont textFont = setup.textFont();
  std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(400, 100, true);
  for (auto _ : state) {
    MathCaches::clear();
    LumardTexContext *context = lumard_tex_context_new();
    for (const std::string &source : setup.sources) {
      const MathList list = MathList::parse(Setup::formula(source), Setup::display(source), context);
      draw(MathTypesetter(list, setup.font, textFont, 1).layout(), *canvas);
    }
    lumard_tex_context_free(context);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.sources.size()));
}

void BM_MathFormulasParse(benchmark::State &state) {
  const Setup setup;
  for (auto _ : state) benchmark::DoNotOptimize(setup.parsed());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.sources.size()));
}

void BM_MathFormulasTypeset(benchmark::State &state) {
  const Setup setup;
  if (!setup.font) return state.SkipWithError("no math font");
  const std::vector<MathList> lists = setup.parsed();
  for (auto _ : state) {
    MathCaches::clear();
    benchmark::DoNotOptimize(setup.typeset(lists));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.sources.size()));
}

void BM_MathFormulasDraw(benchmark::State &state) {
  const Setup setup;
  if (!setup.font) return state.SkipWithError("no math font");
  const std::vector<MathBox> boxes = setup.typeset(setup.parsed());
  std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(400, 100, true);
  for (auto _ : state)
    for (const MathBox &box : boxes) draw(box, *canvas);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.sources.size()));
}

BENCHMARK(BM_MathFormulasParseTypesetDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathFormulasParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathFormulasTypeset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathFormulasDraw)->Unit(benchmark::kMillisecond);

}  // namespace
