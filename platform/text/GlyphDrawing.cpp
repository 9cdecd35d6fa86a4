#include "platform/text/GlyphDrawing.h"

#include <cairo.h>

#include "platform/graphics/CairoLimits.h"

#include <vector>

namespace lumard::text {

namespace {

// Cairo's font matrix maps its glyph space (y down) into text space (y up),
// with the font's own matrix (given for y-up glyph space) applied.
cairo_matrix_t fontMatrix(const Font& font) {
  const FontMatrix& m = font.matrix();
  const double s = font.size();
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m.a * s, m.b * s, -m.c * s, -m.d * s, 0, 0);
  return matrix;
}

cairo_font_options_t* fontOptions(const Font& font) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Positions come from HarfBuzz, unhinted; hinting would move outlines off them.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  if (!font.cairoVariations().empty()) cairo_font_options_set_variations(options, font.cairoVariations().c_str());
  return options;
}

// Shows the glyphs together, or one by one when `each` is set.
void show(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
          std::span<const graphics::Point> positions, bool each) {
  const std::size_t count = std::min(glyphs.size(), positions.size());
  if (count == 0) return;
  std::vector<cairo_glyph_t> cairoGlyphs(count);
  for (std::size_t i = 0; i < count; ++i) cairoGlyphs[i] = {glyphs[i], positions[i].x, positions[i].y};
  const graphics::AffineTransform tm = context.textMatrix();
  const graphics::Point position = context.textPosition();
  const graphics::AffineTransform text{tm.a, tm.b, tm.c, tm.d, tm.tx + position.x, tm.ty + position.y};
  const cairo_matrix_t matrix = fontMatrix(font);
  // Cairo's errors are permanent: a singular text or font matrix (a text
  // matrix of scale 0, a font matrix that flattens glyphs) would end all
  // later drawing on the surface, so such glyphs draw nothing. drawWithCairo
  // checks the text matrix against the current transform; the font matrix
  // is checked here, alone and as the scaled font will combine it.
  if (!graphics::cairo_limits::isUsableMatrix(matrix)) return;
  // A face Cairo could not open carries an error that setting it would
  // hand on to the context, just as permanently.
  cairo_font_face_t* face = font.cairoFace();
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) return;
  context.drawWithCairo(text, [&](cairo_t* cr) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_t scaled;
    cairo_matrix_multiply(&scaled, &matrix, &ctm);
    if (!graphics::cairo_limits::isUsableMatrix(scaled)) return;
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_matrix(cr, &matrix);
    cairo_font_options_t* options = fontOptions(font);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
      if (!each)
        cairo_show_glyphs(cr, cairoGlyphs.data(), static_cast<int>(count));
      else
        for (cairo_glyph_t& glyph : cairoGlyphs) cairo_show_glyphs(cr, &glyph, 1);
    }
    cairo_restore(cr);
  });
}

}  // namespace

void drawGlyphs(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                std::span<const graphics::Point> positions) {
  show(context, font, glyphs, positions, false);
}

void drawGlyphsEach(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                    std::span<const graphics::Point> positions) {
  // Under a soft mask each paint is masked as one group: glyph by glyph
  // keeps overlapping edges as they were.
  if (context.masked()) {
    const std::size_t count = std::min(glyphs.size(), positions.size());
    for (std::size_t i = 0; i < count; ++i) show(context, font, glyphs.subspan(i, 1), positions.subspan(i, 1), false);
    return;
  }
  show(context, font, glyphs, positions, true);
}

void drawGlyphRun(graphics::Context& context, const GlyphRun& run) {
  if (run.glyphs.empty()) return;
  drawGlyphs(context, run.font, run.glyphs, run.positions);
}

namespace {

// Underline rectangles in text space (y up) under a run.
void drawUnderline(graphics::Context& context, const GlyphRun& run) {
  const FontMetrics& m = run.font.metrics();
  double thickness = std::max(m.underlineThickness, run.font.size() / 20);
  if (run.attributes->underline == UnderlineStyle::thick) thickness *= 2;
  const double top = -m.underlinePosition;
  std::vector<graphics::Rect> rects = {{run.x, top - thickness, run.width, thickness}};
  if (run.attributes->underline == UnderlineStyle::doubleLine) {
    rects.push_back({run.x, top - 3 * thickness, run.width, thickness});
  }
  const graphics::AffineTransform tm = context.textMatrix();
  const graphics::Point position = context.textPosition();
  context.save();
  context.concat({tm.a, tm.b, tm.c, tm.d, tm.tx + position.x, tm.ty + position.y});
  for (const graphics::Rect& r : rects) context.fillRect(r);
  context.restore();
}

}  // namespace

void drawLine(graphics::Context& context, const Line& line, const RunColor& colorFor) {
  const graphics::Color base = context.fillColor();
  for (const GlyphRun& run : line.glyphRuns()) {
    std::optional<graphics::Color> color = colorFor ? colorFor(run) : std::nullopt;
    context.setFillColor(color ? *color : base);
    drawGlyphRun(context, run);
    if (run.attributes && run.attributes->underline != UnderlineStyle::none && run.width > 0) {
      drawUnderline(context, run);
    }
  }
  context.setFillColor(base);
  const graphics::AffineTransform tm = context.textMatrix();
  const graphics::Point position = context.textPosition();
  context.setTextPosition({position.x + tm.a * line.width(), position.y + tm.b * line.width()});
}

}  // namespace lumard::text
