// Glyph images composited straight into a Cairo image surface, pixel for
// pixel as Cairo (1.16, with pixman) composites them, without the cost of a
// Cairo call per glyph or run: a formula's glyphs are many and small.
//
// Cairo composites a glyph as a solid colour drawn OVER the target through
// the glyph's 8-bit coverage, in pixman's arithmetic: every channel
// c = s·m + c·(1 − a·m), each product rounded as pixman rounds it. A run of
// glyphs whose boxes may overlap is drawn through one coverage mask, the
// glyphs' coverages summed (saturating) first; a run without overlap is the
// same as its glyphs drawn one by one.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/text/GlyphImages.h"

namespace lumard::text {

// A glyph image with its origin in device space (not yet rounded).
struct PlacedGlyph {
  GlyphImage image;
  double x, y;
};

// floor and ceil for values well inside the range of long (whole pixels of
// glyph boxes, without a library call).
inline long floorOf(double v) {
  const long i = static_cast<long>(v);
  return i - (v < static_cast<double>(i));
}
inline long ceilOf(double v) {
  const long i = static_cast<long>(v);
  return i + (v > static_cast<double>(i));
}

class GlyphCompositor {
 public:
  // A compositor on what `cr` draws into, when Cairo would composite glyphs
  // there this way: an ARGB32 or RGB24 image surface without a device
  // transform, drawn in OVER, clipped (if at all) to whole-pixel
  // rectangles. None otherwise.
  static std::optional<GlyphCompositor> over(cairo_t* cr);
  ~GlyphCompositor();
  GlyphCompositor(GlyphCompositor&& other) noexcept;
  GlyphCompositor& operator=(GlyphCompositor&&) = delete;
  GlyphCompositor(const GlyphCompositor&) = delete;
  GlyphCompositor& operator=(const GlyphCompositor&) = delete;

  // The colour of what follows, as cairo_set_source_rgba takes it.
  void setColor(double red, double green, double blue, double alpha);

  // Whether an origin is near enough to the surface for compositing here;
  // Cairo alone handles coordinates beyond its limits.
  static bool inRange(double x, double y);

  // One glyph, or one run as one cairo_show_glyphs call would draw it;
  // `reach` is GlyphImages::reach of their face. False, and nothing drawn,
  // for a run Cairo must draw itself (glyphs sharing a pixel).
  void draw(const PlacedGlyph& glyph, double reach);
  bool drawRun(std::span<const PlacedGlyph> glyphs, double reach);

  struct Box {
    long x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
  };

 private:
  static constexpr std::size_t maxClips = 8;
  GlyphCompositor() = default;

  // Cairo's quick test: a glyph (or run) whose origins lie further than
  // `reach` from everything drawable is not drawn at all.
  bool reachable(double x0, double y0, double x1, double y1, double reach) const;
  void composite(const std::uint8_t* coverage, long stride, const Box& box);
  void touch(const Box& box);

  cairo_surface_t* surface_ = nullptr;
  std::uint8_t* data_ = nullptr;
  long stride_ = 0;
  std::array<Box, maxClips> clips_{};
  std::size_t clipCount_ = 0;
  Box extents_{};  // of the clips
  Box dirty_{0, 0, 0, 0};
  std::uint32_t pixel_ = 0;  // the colour, premultiplied
};

}  // namespace lumard::text
