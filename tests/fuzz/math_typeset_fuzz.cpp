// Fuzz target: formulas parsed, typeset and drawn. The input's lines are
// formulas of one document (one macro context), alternately inline and
// display. Every box must be finite, and drawing must leave the context
// as it found it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/math/MathBoxDrawing.h"
#include "engine/math/MathTypesetter.h"
#include "engine/style/FontCatalog.h"

using namespace lumard;

namespace {

bool finite(const MathBox &box) {
  return std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.descent) &&
         std::isfinite(box.italic);
}

void typesetOne(LumardTexContext *context, std::string_view source, bool display, graphics::Context &canvas) {
  const MathList list = MathList::parse(source, display, context);
  // Created on the first call and kept for the process, so the font directory must be set before
  // this function first runs.
  static const auto font = MathFont::at(16);
  if (!font) std::abort();
  const auto textFont = [](bool bold, bool italic, bool mono, double size) {
    return *text::Font::system(mono ? "monospace" : "sans", size, bold ? 700 : 400, italic);
  };
  const MathBox box = MathTypesetter(list, font, textFont, 1).layout();
  if (!finite(box)) std::abort();
  for (const MathTag &tag : box.tags)
    if (!finite(tag.box)) std::abort();
  for (const MathBox &piece : box.segments())
    if (!finite(piece)) std::abort();
  // The same canvas serves every formula of an input, so a transform left behind would shift the
  // ones after it. The comparison below is exact, with no rounding allowance.
  const graphics::AffineTransform ctm = canvas.ctm();
  inMathSpace(canvas, {4, 40}, [&] {
    drawMathBox(box, canvas, graphics::Color::rgb(0, 0, 0), graphics::Color::rgb(1, 0, 0));
  });
  if (!(canvas.ctm() == ctm)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The static initialiser runs once per process, ahead of the first typesetOne call, which looks
  // up and caches its font.
  static const bool fonts = [] {
    FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    return true;
  }();
  (void)fonts;
  std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(200, 60, true);
  if (!canvas) return 0;
  std::string_view all(reinterpret_cast<const char *>(data), size);
  // One context spans all lines, so a formula can be affected by those before it. It is made anew
  // for each input, which keeps a failure reproducible from that input alone.
  LumardTexContext *context = lumard_tex_context_new();
  if (!context) return 0;
  bool display = false;
  // The last line has no line feed, so nl is npos and substr takes the remainder. Empty input
  // therefore typesets one empty formula, and "a\n" typesets two, the second empty and in display
  // mode.
  for (;;) {
    const size_t nl = all.find('\n');
    typesetOne(context, all.substr(0, nl), display, *canvas);
    display = !display;
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  lumard_tex_context_free(context);
  return 0;
}
