#include "platform/text/GlyphDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/CairoLimits.h"
#include "platform/text/GlyphImages.h"

namespace lumard::text {

using graphics::cairo_limits::isUsableMatrix;
using graphics::cairo_limits::toMatrix;
using graphics::cairo_limits::toTransform;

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

// Whether the font can be set on `cr` with `ctm`. Cairo's errors are
// permanent: a singular text or font matrix (a text matrix of scale 0, a
// font matrix that flattens glyphs) would end all later drawing on the
// surface, so such glyphs draw nothing; so would a face Cairo could not
// open, whose error setting it would hand on to the context.
bool canSetFont(const Font& font, const cairo_matrix_t& matrix, const cairo_matrix_t& ctm) {
  if (!isUsableMatrix(matrix)) return false;
  cairo_font_face_t* face = font.cairoFace();
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t scaled;
  cairo_matrix_multiply(&scaled, &matrix, &ctm);
  return isUsableMatrix(scaled);
}

void setFont(cairo_t* cr, const Font& font, const cairo_matrix_t& matrix) {
  cairo_set_font_face(cr, font.cairoFace());
  cairo_set_font_matrix(cr, &matrix);
  setFontOptions(cr, font);
}

// The run's glyphs at their positions, in a buffer on the stack when they fit.
template <typename Show>
void withCairoGlyphs(std::span<const Glyph> glyphs, std::span<const graphics::Point> positions, Show&& show) {
  const std::size_t count = std::min(glyphs.size(), positions.size());
  if (count == 0) return;
  std::array<cairo_glyph_t, 64> fixed;
  std::vector<cairo_glyph_t> grown;
  cairo_glyph_t* out = fixed.data();
  if (count > fixed.size()) out = (grown.resize(count), grown.data());
  for (std::size_t i = 0; i < count; ++i) out[i] = {glyphs[i], positions[i].x, positions[i].y};
  show(out, static_cast<int>(count));
}

graphics::AffineTransform textSpace(const graphics::Context& context) {
  const graphics::AffineTransform tm = context.textMatrix();
  const graphics::Point position = context.textPosition();
  return {tm.a, tm.b, tm.c, tm.d, tm.tx + position.x, tm.ty + position.y};
}

// Underline rectangles in text space (y up) under a run; none when the run
// asks for none.
std::array<std::optional<graphics::Rect>, 2> underlines(const GlyphRun& run) {
  if (!run.attributes || run.attributes->underline == UnderlineStyle::none || !(run.width > 0)) return {};
  const FontMetrics& m = run.font.metrics();
  double thickness = std::max(m.underlineThickness, run.font.size() / 20);
  if (run.attributes->underline == UnderlineStyle::thick) thickness *= 2;
  const double top = -m.underlinePosition;
  std::array<std::optional<graphics::Rect>, 2> rects;
  rects[0] = graphics::Rect{run.x, top - thickness, run.width, thickness};
  if (run.attributes->underline == UnderlineStyle::doubleLine) rects[1] = graphics::Rect{run.x, top - 3 * thickness, run.width, thickness};
  return rects;
}

}  // namespace

void drawGlyphs(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                std::span<const graphics::Point> positions) {
  const cairo_matrix_t matrix = fontMatrix(font);
  withCairoGlyphs(glyphs, positions, [&](const cairo_glyph_t* cairoGlyphs, int count) {
    context.drawWithCairo(textSpace(context), [&](cairo_t* cr) {
      cairo_matrix_t ctm;
      cairo_get_matrix(cr, &ctm);
      if (!canSetFont(font, matrix, ctm)) return;
      cairo_save(cr);
      setFont(cr, font, matrix);
      if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) cairo_show_glyphs(cr, cairoGlyphs, count);
      cairo_restore(cr);
    });
  });
}

void drawGlyphRun(graphics::Context& context, const GlyphRun& run) {
  if (run.glyphs.empty()) return;
  drawGlyphs(context, run.font, run.glyphs, run.positions);
}

void drawLine(graphics::Context& context, const Line& line, const RunColor& colorFor) {
  const graphics::Color base = context.fillColor();
  for (const GlyphRun& run : line.glyphRuns()) {
    std::optional<graphics::Color> color = colorFor ? colorFor(run) : std::nullopt;
    context.setFillColor(color ? *color : base);
    drawGlyphRun(context, run);
    const auto rects = underlines(run);
    if (!rects[0]) continue;
    context.save();
    context.concat(textSpace(context));
    for (const std::optional<graphics::Rect>& r : rects)
      if (r) context.fillRect(*r);
    context.restore();
  }
  context.setFillColor(base);
  const graphics::AffineTransform tm = context.textMatrix();
  const graphics::Point position = context.textPosition();
  context.setTextPosition({position.x + tm.a * line.width(), position.y + tm.b * line.width()});
}

// Glyph batches.

namespace {

// Cairo draws a glyph as an image of whole pixels: its outline's control
// box (which the ink bounds hold) rounded outwards, at the glyph's origin
// rounded to a whole pixel. The margin covers the rounding of the outline
// to 1/64 pixel and of the bounds to 1/1024 point; the tie band a rounding
// of the origin that may go either way.
constexpr double inkMargin = 1.0 / 16;
constexpr double roundingTie = 1e-6;
// Positions beyond this many pixels are left to Cairo alone.
constexpr double pixelLimit = 1e8;

}  // namespace

GlyphBatch::GlyphBatch(cairo_t* cr, double alpha) : cr_(cr), alpha_(alpha), compositor_(GlyphCompositor::over(cr)) {
  cairo_save(cr_);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  transform_ = toTransform(ctm);
}

GlyphBatch::~GlyphBatch() {
  flush();
  cairo_restore(cr_);
}

namespace {

// Whether `t` is `usable` moved by a moderate translation, which keeps it
// usable: groups of a formula only move, and the full test inverts a matrix.
bool movesUsable(const graphics::AffineTransform& t, const graphics::AffineTransform& usable) {
  if (t.a != usable.a || t.b != usable.b || t.c != usable.c || t.d != usable.d) return false;
  const double det = std::abs(t.a * t.d - t.b * t.c);
  const double largest = std::max({std::abs(t.a), std::abs(t.b), std::abs(t.c), std::abs(t.d)});
  return det >= 1e-6 && largest <= 1e6 && std::abs(t.tx) < 1e9 && std::abs(t.ty) < 1e9;
}

}  // namespace

bool GlyphBatch::setTransform(const graphics::AffineTransform& t) {
  flush();
  collapsed_ = !movesUsable(t, transform_) && !isUsableMatrix(toMatrix(t));
  if (collapsed_) return false;
  if (t != transform_) {
    if (t.a != transform_.a || t.b != transform_.b || t.c != transform_.c || t.d != transform_.d) knownCount_ = 0;
    // Cairo keeps the font set across a new matrix; only whether it can
    // draw under it is to be checked again. Cairo gets the matrix when it
    // next draws: composited glyphs need none.
    fontChecked_ = false;
    matrixSet_ = false;
    transform_ = t;
  }
  return true;
}

void GlyphBatch::useMatrix() {
  if (matrixSet_) return;
  const cairo_matrix_t m = toMatrix(transform_);
  cairo_set_matrix(cr_, &m);
  matrixSet_ = true;
}

graphics::Point GlyphBatch::toDevice(graphics::Point p) const {
  // As Cairo maps a glyph position, so that it rounds to the same pixel.
  const graphics::AffineTransform& t = transform_;
  return {(t.a * p.x + t.c * p.y) + t.tx, (t.b * p.x + t.d * p.y) + t.ty};
}

GlyphImages* GlyphBatch::imagesOf(const Font& font) {
  for (std::size_t i = 0; i < knownCount_; ++i)
    if (known_[i].font == &font || *known_[i].font == font) return known_[i].images;
  const std::uint64_t generation = glyphImagesGeneration();
  GlyphImages* images = glyphImagesFor(font, fontMatrix(font), toMatrix(transform_));
  // Images handed out before the thread's images were emptied are gone.
  if (generation != glyphImagesGeneration()) knownCount_ = 0;
  if (knownCount_ == known_.size()) knownCount_ = 0;
  known_[knownCount_++] = {&font, images};
  return images;
}

void GlyphBatch::useCompositorColor() {
  if (compositorColorSet_) return;
  compositorColorSet_ = true;
  const graphics::Color c = color_.clamped();
  compositor_->setColor(c.red, c.green, c.blue, c.alpha * alpha_);
}

bool GlyphBatch::composite(const Font& font, Glyph glyph, graphics::Point position) {
  GlyphImages* images = imagesOf(font);
  if (!images) return false;
  const GlyphImage* image = images->find(glyph);
  const graphics::Point at = toDevice(position);
  if (!image || !GlyphCompositor::inRange(at.x, at.y)) return false;
  useCompositorColor();
  compositor_->draw({*image, at.x, at.y}, images->reach());
  return true;
}

bool GlyphBatch::compositeRun(const GlyphRun& run) {
  GlyphImages* images = imagesOf(run.font);
  if (!images) return false;
  const std::size_t count = std::min(run.glyphs.size(), run.positions.size());
  std::array<PlacedGlyph, 64> fixed;
  std::vector<PlacedGlyph> grown;
  PlacedGlyph* placed = fixed.data();
  if (count > fixed.size()) placed = (grown.resize(count), grown.data());
  for (std::size_t i = 0; i < count; ++i) {
    const GlyphImage* image = images->find(run.glyphs[i]);
    const graphics::Point at = toDevice(run.positions[i]);
    if (!image || !GlyphCompositor::inRange(at.x, at.y)) return false;
    placed[i] = {*image, at.x, at.y};
  }
  useCompositorColor();
  return compositor_->drawRun({placed, count}, images->reach());
}

void GlyphBatch::useColor(const graphics::Color& color) {
  useMatrix();
  if (source_ && *source_ == color) return;
  source_ = color;
  const graphics::Color c = color.clamped();
  cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha_);
}

bool GlyphBatch::useFont(const Font& font) {
  useMatrix();
  const bool same = font_ && (font_ == &font || *font_ == font);
  if (same && fontChecked_) return fontUsable_;
  // Set on Cairo already when it could draw before the transform changed.
  const bool set = same && fontUsable_;
  font_ = &font;
  fontChecked_ = true;
  const cairo_matrix_t matrix = fontMatrix(font);
  fontUsable_ = canSetFont(font, matrix, toMatrix(transform_));
  if (fontUsable_ && !set) {
    setFont(cr_, font, matrix);
    fontUsable_ = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }
  return fontUsable_;
}

std::optional<GlyphBatch::PixelBox> GlyphBatch::pixelBox(const Font& font, Glyph glyph,
                                                          graphics::Point position) const {
  // A slanted face's bounds hug its outline, tighter than the outline's
  // control box: no box to trust.
  if (!font.matrix().isIdentity()) return std::nullopt;
  const graphics::Rect ink = font.bounds(glyph);
  if (!(ink.size.width > 0 && ink.size.height > 0)) return std::nullopt;
  const graphics::AffineTransform& t = transform_;
  // The ink on the device around the origin, and the origin.
  const graphics::Rect device = graphics::AffineTransform{t.a, t.b, t.c, t.d, 0, 0}.apply(ink);
  const double x0 = device.minX(), y0 = device.minY(), x1 = device.maxX(), y1 = device.maxY();
  const double ox = t.a * position.x + t.c * position.y + t.tx;
  const double oy = t.b * position.x + t.d * position.y + t.ty;
  const double corners[] = {ox + x0, ox + x1, oy + y0, oy + y1};
  for (double v : corners)
    if (!(std::abs(v) < pixelLimit)) return std::nullopt;
  auto low = [](double origin, double edge) {
    return floorOf(origin + 0.5 - roundingTie) + floorOf(edge - inkMargin);
  };
  auto high = [](double origin, double edge) {
    return floorOf(origin + 0.5 + roundingTie) + ceilOf(edge + inkMargin);
  };
  return PixelBox{low(ox, x0), low(oy, y0), high(ox, x1), high(oy, y1)};
}

bool GlyphBatch::overlapsWaiting(const PixelBox& box) const {
  for (std::size_t i = 0; i < waitingCount_; ++i) {
    const PixelBox& o = waiting_[i].box;
    if (box.x0 < o.x1 && o.x0 < box.x1 && box.y0 < o.y1 && o.y0 < box.y1) return true;
  }
  return false;
}

std::optional<std::size_t> GlyphBatch::runFor(const Font& font) {
  for (std::size_t i = 0; i < runCount_; ++i)
    if (runs_[i].color == color_ && (runs_[i].font == &font || *runs_[i].font == font)) return i;
  if (runCount_ == maxRuns) return std::nullopt;
  // Checked (and set on Cairo) once a run, so every run can draw.
  if (!useFont(font)) return std::nullopt;
  runs_[runCount_] = {&font, color_};
  return runCount_++;
}

void GlyphBatch::showAlone(const Font& font, Glyph glyph, graphics::Point position) {
  flush();
  if (!useFont(font)) return;
  useColor(color_);
  const cairo_glyph_t one{glyph, position.x, position.y};
  cairo_show_glyphs(cr_, &one, 1);
}

void GlyphBatch::addGlyph(const Font& font, Glyph glyph, graphics::Point position) {
  if (collapsed_) return;
  if (compositor_) {
    if (!composite(font, glyph, position)) showAlone(font, glyph, position);
    return;
  }
  // A glyph without a box to trust is shown alone.
  const std::optional<PixelBox> box = pixelBox(font, glyph, position);
  if (!box) return showAlone(font, glyph, position);
  if (waitingCount_ == maxWaiting || overlapsWaiting(*box)) flush();
  std::optional<std::size_t> run = runFor(font);
  if (!run && runCount_ == maxRuns) {
    flush();
    run = runFor(font);
  }
  if (run) waiting_[waitingCount_++] = {{glyph, position.x, position.y}, *box, *run};
}

void GlyphBatch::flush() {
  if (waitingCount_ == 0) return;
  std::array<cairo_glyph_t, maxWaiting> glyphs;
  for (std::size_t r = 0; r < runCount_; ++r) {
    int count = 0;
    for (std::size_t i = 0; i < waitingCount_; ++i)
      if (waiting_[i].run == r) glyphs[count++] = waiting_[i].glyph;
    if (count == 0 || !useFont(*runs_[r].font)) continue;
    useColor(runs_[r].color);
    cairo_show_glyphs(cr_, glyphs.data(), count);
  }
  waitingCount_ = 0;
  runCount_ = 0;
}

void GlyphBatch::showRun(const GlyphRun& run) {
  if (run.glyphs.empty()) return;
  if (compositor_ && compositeRun(run)) return;
  if (!useFont(run.font)) return;
  useColor(color_);
  withCairoGlyphs(run.glyphs, run.positions,
                  [&](const cairo_glyph_t* glyphs, int count) { cairo_show_glyphs(cr_, glyphs, count); });
}

void GlyphBatch::addLine(const Line& line, graphics::Point origin) {
  flush();
  const graphics::AffineTransform saved = transform_;
  // As drawLine places it with an identity text matrix.
  if (setTransform(graphics::AffineTransform{1, 0, 0, 1, 0 + origin.x, 0 + origin.y}.concatenating(saved))) {
    for (const GlyphRun& run : line.glyphRuns()) {
      showRun(run);
      for (const std::optional<graphics::Rect>& r : underlines(run))
        if (r) fill(graphics::Path::rect(*r));
    }
  }
  setTransform(saved);
}

void GlyphBatch::fill(const graphics::Path& path) {
  flush();
  if (collapsed_) return;
  useColor(color_);
  if (!graphics::cairo_limits::setPath(cr_, path)) return;
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

void GlyphBatch::stroke(const graphics::Path& path, double width, std::span<const double> dash) {
  flush();
  if (collapsed_) return;
  useColor(color_);
  cairo_save(cr_);
  if (std::isfinite(width) && width >= 0) cairo_set_line_width(cr_, width);
  if (!dash.empty()) graphics::cairo_limits::setDash(cr_, 0, dash);
  if (graphics::cairo_limits::setPath(cr_, path)) graphics::cairo_limits::strokeWithinLimits(cr_);
  cairo_restore(cr_);
}

}  // namespace lumard::text
