// Fuzz target: a Mermaid text parsed, rendered into its scene and drawn,
// and the same bytes typeset as a Markdown label (emphasis, "fa:" icons,
// "$$" formulas) and drawn. Every size must be finite and every item's
// bounds with it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"

using namespace lumard;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool finite(graphics::Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }

void draw(const std::vector<DiagramItem> &items, const DiagramOverrides &overrides, graphics::Context &canvas) {
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const graphics::AffineTransform ctm = canvas.ctm();
  canvas.save();
  for (const DiagramItem &item : items) item.draw(canvas, colors, overrides);
  canvas.restore();
  check(canvas.ctm() == ctm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const PageLayoutStyle style = [] {
    FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
    return PageLayoutStyle::readerDefault();
  }();
  std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true);
  if (!canvas) return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  const DiagramSource source = DiagramSource::parse(bytes);
  const DiagramScene scene = DiagramRenderer::scene(source, style);
  check(finite(scene.size));
  // A message box always has its text among the labels; an empty drawn
  // diagram (a tree view without nodes) may have none.
  if (source.error) check(!scene.labels.empty());
  draw(scene.items, scene.overrides, *canvas);

  const DiagramText text = DiagramRenderer::labelText(style);
  const DiagramText::Block block = text.block(bytes, true, false);
  check(finite(block.size));
  check(block.baselines.size() == block.lines.size());
  const std::vector<DiagramItem> items = block.items({80, 60}, DiagramPaint::of(DiagramRole::Kind::text));
  for (const DiagramItem &item : items)
    if (const auto *symbol = std::get_if<DiagramSymbol>(&item.payload))
      check(std::isfinite(symbol->in.minX()) && finite(symbol->in.size));
  draw(items, {}, *canvas);
  return 0;
}
