// Glyph coverage images exactly as Cairo's image backend draws them, kept
// per thread so that glyphs can be composited straight into a bitmap (see
// GlyphCompositor.h) without a Cairo call each.
//
// Cairo (1.16) draws a glyph of an outline font as one 8-bit coverage image
// per glyph and device size, placed at the glyph's device origin rounded to
// the nearest whole pixel (halves rounding up): the same image wherever the
// glyph lands. The image is taken from Cairo itself, by drawing the glyph
// once into a cleared 8-bit surface, so its rasterising settings need not be
// known here.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/Font.h"

namespace lumard::text {

// A glyph's coverage: `width` x `height` bytes, rows `stride` bytes apart
// (a multiple of eight, padded with zeros, and eight more zeros after the
// last row, so that coverage can be read eight bytes at a time), whose top
// left pixel lies `left`, `top` pixels from the glyph's rounded origin.
struct GlyphImage {
  int left = 0, top = 0;
  int width = 0, height = 0;
  int stride = 0;
  const std::uint8_t* coverage = nullptr;
  bool empty() const { return width == 0 || height == 0; }
};

// The images of one face at one device size and shape: a font (file,
// variations, size and slant) under the linear part of a device matrix.
class GlyphImages {
 public:
  // Null: Cairo is to draw this glyph itself (an image too large to keep,
  // or one Cairo would not draw alike here). Valid until the next find.
  const GlyphImage* find(Glyph glyph) {
    if (glyph < entries_.size() && entries_[glyph].state == State::kept) return &entries_[glyph].image;
    return findSlowly(glyph);
  }
  // How far past the visible area a glyph origin may lie and still be drawn:
  // Cairo drops glyphs whose origins lie further away than this, in device
  // pixels, from everything it may draw on.
  double reach() const { return reach_; }

  struct Key {
    const FontFile* file;
    std::string variations;
    cairo_matrix_t font;  // Cairo's font matrix
    double xx, yx, xy, yy;  // device matrix without its translation
  };
  GlyphImages(Key key, Font font, double reach) : key_(std::move(key)), font_(std::move(font)), reach_(reach) {}
  const Key& key() const { return key_; }
  std::size_t bytes() const { return bytes_; }

 private:
  enum class State : std::uint8_t { unknown, kept, byCairo };
  struct Entry {
    State state = State::unknown;
    GlyphImage image;
  };
  const GlyphImage* findSlowly(Glyph glyph);
  std::optional<GlyphImage> render(Glyph glyph);
  std::optional<GlyphImage> crop(cairo_surface_t* surface, int originX, int originY);
  std::uint8_t* store(std::size_t size);

  Key key_;
  Font font_;  // any font of the key: for its ink bounds and Cairo face
  double reach_;
  std::vector<Entry> entries_;  // by glyph; grown only by findSlowly
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;  // never moved: images point into them
  std::size_t chunkUsed_ = 0, chunkSize_ = 0;
  std::size_t bytes_ = 0;
};

// This thread's images of `font` drawn under the device matrix `ctm` (its
// translation ignored); none when the font's glyphs cannot be composited
// directly (colour glyphs, a face Cairo cannot open, a matrix Cairo would
// refuse, subpixel rendering). Valid until the next call on this thread.
GlyphImages* glyphImagesFor(const Font& font, const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm);

// Counts the times this thread's images were emptied (which ends every
// GlyphImages handed out before).
std::uint64_t glyphImagesGeneration();

// Cairo's font options for drawing a font (shared by every drawing path so
// that the images here are the glyphs Cairo would draw).
void setFontOptions(cairo_t* cr, const Font& font);

}  // namespace lumard::text
