// Drawing glyphs, glyph runs and lines into a graphics context, in Core
// Graphics' text model: a glyph position p in text space lands at
// textPosition + textMatrix(p) in user space, and glyphs stand upright in a
// y-up text space. In a y-down context, set the text matrix to a vertical
// flip (scale 1, -1) first.
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/text/GlyphCompositor.h"
#include "platform/text/Line.h"

#include <array>
#include <functional>
#include <optional>
#include <span>

#include <cairo.h>

namespace lumard::text {

// Glyphs of a font at text-space positions, in the context's fill colour
// (colour glyphs such as emoji keep their own colours). The font's own matrix
// (an oblique slant) is applied here: callers do not add it to the text
// matrix.
void drawGlyphs(graphics::Context& context, const Font& font, std::span<const Glyph> glyphs,
                std::span<const graphics::Point> positions);

// One run of a line, at the text position (its positions are relative to the
// line's origin); run delegates draw nothing.
void drawGlyphRun(graphics::Context& context, const GlyphRun& run);

// Every run of the line at the text position, each in the colour the caller
// gives for it (none: the context's fill colour), with the underlines its
// attributes ask for; then the text position moves past the line.
using RunColor = std::function<std::optional<graphics::Color>(const GlyphRun&)>;
void drawLine(graphics::Context& context, const Line& line, const RunColor& colorFor = {});

// Single glyphs, lines and filled or stroked paths drawn one after another
// with Cairo's state set up once rather than once per operation, and the
// pending single glyphs shown in one run per font and colour. The pixels
// are those of the same operations drawn one at a time: glyphs wait only
// while their images share no pixel with any other waiting glyph, so the
// order they are composited in makes no difference, and Cairo's way of
// compositing a run (glyph by glyph, or through one mask that sums the
// coverage where glyph boxes overlap) gives every pixel the one glyph's
// coverage it would have alone. Anything else shows the waiting glyphs
// first.
// Lives inside Context::drawWithCairo, on a context that draws calls alike
// (Context::drawsCallsAlike); text positions are those of an identity text
// matrix at the origin. Fonts and lines handed in outlive the batch.
class GlyphBatch {
 public:
  // `alpha` is the context's, multiplying every colour.
  GlyphBatch(cairo_t* cr, double alpha);
  // Draws what is pending and puts Cairo's state back.
  ~GlyphBatch();
  GlyphBatch(const GlyphBatch&) = delete;
  GlyphBatch& operator=(const GlyphBatch&) = delete;

  // User space to device space; at first the context's.
  const graphics::AffineTransform& transform() const { return transform_; }
  // False, and nothing drawn until the next call, when `t` would collapse
  // user space (as Context::concat would).
  bool setTransform(const graphics::AffineTransform& t);
  // The colour of what follows.
  void setColor(const graphics::Color& color) {
    if (color == color_) return;
    color_ = color;
    compositorColorSet_ = false;
  }

  void addGlyph(const Font& font, Glyph glyph, graphics::Point position);
  // As drawLine would draw the line in the current colour at `origin`.
  void addLine(const Line& line, graphics::Point origin);
  void fill(const graphics::Path& path);
  // With the given width and dash lengths (none: the line style as found).
  void stroke(const graphics::Path& path, double width, std::span<const double> dash);
  // Shows the waiting glyphs.
  void flush();

 private:
  // Device pixels [x0, x1) x [y0, y1) that a glyph's image may cover.
  struct PixelBox {
    long x0, y0, x1, y1;
  };
  struct Waiting {
    cairo_glyph_t glyph;
    PixelBox box;
    std::size_t run;
  };
  struct Run {
    const Font* font;
    graphics::Color color;
  };
  static constexpr std::size_t maxWaiting = 64;
  static constexpr std::size_t maxRuns = 8;

  bool useFont(const Font& font);
  void useColor(const graphics::Color& color);
  // Hands Cairo the batch's transform, which it gets only when it draws.
  void useMatrix();
  graphics::Point toDevice(graphics::Point p) const;
  // Glyphs composited straight into the bitmap; false where Cairo must
  // draw them.
  GlyphImages* imagesOf(const Font& font);
  void useCompositorColor();
  bool composite(const Font& font, Glyph glyph, graphics::Point position);
  bool compositeRun(const GlyphRun& run);
  void showRun(const GlyphRun& run);
  void showAlone(const Font& font, Glyph glyph, graphics::Point position);
  std::optional<PixelBox> pixelBox(const Font& font, Glyph glyph, graphics::Point position) const;
  bool overlapsWaiting(const PixelBox& box) const;
  // The waiting run for the font and current colour; none when the font
  // cannot draw or no run is left.
  std::optional<std::size_t> runFor(const Font& font);

  cairo_t* cr_;
  double alpha_;
  graphics::AffineTransform transform_;
  bool collapsed_ = false;
  graphics::Color color_;
  // What Cairo is set to.
  std::optional<graphics::Color> source_;
  const Font* font_ = nullptr;
  bool fontUsable_ = false;
  bool fontChecked_ = false;  // fontUsable_ holds for the current transform
  std::array<Waiting, maxWaiting> waiting_;
  std::size_t waitingCount_ = 0;
  std::array<Run, maxRuns> runs_;
  std::size_t runCount_ = 0;
  bool matrixSet_ = true;
  // Set when the target takes composited glyphs (then nothing waits).
  std::optional<GlyphCompositor> compositor_;
  bool compositorColorSet_ = false;  // the compositor has color_
  // The images of the last few fonts under the transform.
  struct Known {
    const Font* font;
    GlyphImages* images;
  };
  std::array<Known, 4> known_;
  std::size_t knownCount_ = 0;
};

}  // namespace lumard::text
