#include "platform/text/GlyphCompositor.h"

#include "platform/graphics/CoverageBlending.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace lumard::text {

namespace {

// A solid colour's premultiplied pixel as Cairo hands it to pixman, read
// back from Cairo rather than recomputed.
std::uint32_t paintedPixel(double red, double green, double blue, double alpha) {
  struct Probe {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Probe() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  thread_local Probe probe;
  cairo_set_operator(probe.cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(probe.cr, red, green, blue, alpha);
  cairo_paint(probe.cr);
  cairo_surface_flush(probe.surface);
  std::uint32_t pixel;
  std::memcpy(&pixel, cairo_image_surface_get_data(probe.surface), sizeof pixel);
  return pixel;
}

// The same, remembered for the last few colours.
std::uint32_t pixelOf(double red, double green, double blue, double alpha) {
  struct Known {
    double red = -1, green = -1, blue = -1, alpha = -1;
    std::uint32_t pixel = 0;
  };
  constexpr std::size_t kept = 8;
  thread_local Known known[kept];
  thread_local std::size_t next = 0;
  for (const Known& k : known)
    if (k.red == red && k.green == green && k.blue == blue && k.alpha == alpha) return k.pixel;
  Known& k = known[next];
  next = (next + 1) % kept;
  k = {red, green, blue, alpha, paintedPixel(red, green, blue, alpha)};
  return k.pixel;
}

// Cairo's rounding of a glyph origin: to the nearest whole pixel, halves up.
long rounded(double v) { return floorOf(v + 0.5); }

// Device coordinates beyond this are left to Cairo (far inside the range of
// its 24.8 fixed point; surfaces end at 32,767 pixels).
constexpr double originLimit = 1 << 20;

GlyphCompositor::Box imageBox(const PlacedGlyph& g) {
  const long x = rounded(g.x) + g.image.left, y = rounded(g.y) + g.image.top;
  return {x, y, x + g.image.width, y + g.image.height};
}

GlyphCompositor::Box intersection(const GlyphCompositor::Box& a, const GlyphCompositor::Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool intersects(const GlyphCompositor::Box& a, const GlyphCompositor::Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

std::optional<GlyphCompositor> GlyphCompositor::over(cairo_t* cr) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return std::nullopt;
  cairo_surface_t* surface = cairo_get_group_target(cr);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
  double sx, sy, ox, oy;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  cairo_surface_get_device_offset(surface, &ox, &oy);
  if (sx != 1 || sy != 1 || ox != 0 || oy != 0) return std::nullopt;

  GlyphCompositor compositor;
  // The clip in device space: whole-pixel rectangles or nothing.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &ctm);
  bool usable = clips->status == CAIRO_STATUS_SUCCESS && std::size_t(clips->num_rectangles) <= maxClips;
  compositor.extents_ = {0, 0, 0, 0};
  for (int i = 0; usable && i < clips->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clips->rectangles[i];
    const double edges[] = {r.x, r.y, r.x + r.width, r.y + r.height};
    for (double e : edges) usable = usable && e == std::floor(e) && std::abs(e) <= originLimit;
    if (!usable) break;
    const Box box{long(r.x), long(r.y), long(r.x + r.width), long(r.y + r.height)};
    if (box.empty()) continue;
    Box& e = compositor.extents_;
    e = compositor.clipCount_ == 0 ? box
                                   : Box{std::min(e.x0, box.x0), std::min(e.y0, box.y0), std::max(e.x1, box.x1),
                                         std::max(e.y1, box.y1)};
    compositor.clips_[compositor.clipCount_++] = box;
  }
  cairo_rectangle_list_destroy(clips);
  if (!usable) return std::nullopt;
  // Cairo may still hold drawing of its own for the surface, or snapshots
  // of it that must keep the pixels as they were.
  cairo_surface_flush(surface);
  compositor.surface_ = cairo_surface_reference(surface);
  compositor.data_ = cairo_image_surface_get_data(surface);
  compositor.stride_ = cairo_image_surface_get_stride(surface);
  if (!compositor.data_) return std::nullopt;
  compositor.setColor(0, 0, 0, 1);
  return compositor;
}

GlyphCompositor::GlyphCompositor(GlyphCompositor&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      data_(other.data_),
      stride_(other.stride_),
      clips_(other.clips_),
      clipCount_(other.clipCount_),
      extents_(other.extents_),
      dirty_(other.dirty_),
      pixel_(other.pixel_) {}

GlyphCompositor::~GlyphCompositor() {
  if (!surface_) return;
  if (!dirty_.empty())
    cairo_surface_mark_dirty_rectangle(surface_, int(dirty_.x0), int(dirty_.y0), int(dirty_.x1 - dirty_.x0),
                                       int(dirty_.y1 - dirty_.y0));
  cairo_surface_destroy(surface_);
}

void GlyphCompositor::setColor(double red, double green, double blue, double alpha) {
  pixel_ = pixelOf(red, green, blue, alpha);
}

bool GlyphCompositor::inRange(double x, double y) { return std::abs(x) < originLimit && std::abs(y) < originLimit; }

bool GlyphCompositor::reachable(double x0, double y0, double x1, double y1, double reach) const {
  if (clipCount_ == 0) return false;
  if (!(reach < 1e9)) return true;
  // Cairo's quick box, rounded outwards.
  const Box around{floorOf(x0 - reach), floorOf(y0 - reach), ceilOf(x1 + reach), ceilOf(y1 + reach)};
  return intersects(around, extents_);
}

void GlyphCompositor::touch(const Box& box) {
  dirty_ = dirty_.empty() ? box
                          : Box{std::min(dirty_.x0, box.x0), std::min(dirty_.y0, box.y0), std::max(dirty_.x1, box.x1),
                                std::max(dirty_.y1, box.y1)};
}

void GlyphCompositor::composite(const std::uint8_t* coverage, long stride, const Box& box) {
  for (std::size_t c = 0; c < clipCount_; ++c) {
    const Box part = intersection(box, clips_[c]);
    if (part.empty()) continue;
    touch(part);
    graphics::blendCoverage(pixel_, coverage + (part.y0 - box.y0) * stride + (part.x0 - box.x0), stride,
                            reinterpret_cast<std::uint32_t*>(data_ + part.y0 * stride_) + part.x0, stride_,
                            part.x1 - part.x0, part.y1 - part.y0);
  }
}

void GlyphCompositor::draw(const PlacedGlyph& glyph, double reach) {
  if (!reachable(glyph.x, glyph.y, glyph.x, glyph.y, reach) || glyph.image.empty()) return;
  composite(glyph.image.coverage, glyph.image.stride, imageBox(glyph));
}

namespace {

// Whether some pixel has coverage from both glyphs, whose boxes are given.
bool shareInk(const PlacedGlyph& a, const GlyphCompositor::Box& ba, const PlacedGlyph& b,
              const GlyphCompositor::Box& bb) {
  const GlyphCompositor::Box both = intersection(ba, bb);
  for (long y = both.y0; y < both.y1; ++y) {
    const std::uint8_t* ma = a.image.coverage + (y - ba.y0) * a.image.stride - ba.x0;
    const std::uint8_t* mb = b.image.coverage + (y - bb.y0) * b.image.stride - bb.x0;
    for (long x = both.x0; x < both.x1; ++x)
      if (ma[x] && mb[x]) return true;
  }
  return false;
}

// Runs longer than this are left to Cairo rather than checked.
constexpr std::size_t maxRun = 256;

// Whether any pixel has coverage from two of the glyphs, whose boxes are
// given: a sweep over the boxes from left to right (runs come nearly in that
// order already).
bool anyShareInk(std::span<const PlacedGlyph> glyphs, const GlyphCompositor::Box* boxes) {
  std::array<std::uint16_t, maxRun> order;
  std::size_t count = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].image.empty()) continue;
    std::size_t at = count++;
    for (; at > 0 && boxes[order[at - 1]].x0 > boxes[i].x0; --at) order[at] = order[at - 1];
    order[at] = static_cast<std::uint16_t>(i);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const GlyphCompositor::Box& a = boxes[order[i]];
    for (std::size_t j = i + 1; j < count && boxes[order[j]].x0 < a.x1; ++j) {
      const GlyphCompositor::Box& b = boxes[order[j]];
      if (intersects(a, b) && shareInk(glyphs[order[i]], a, glyphs[order[j]], b)) return true;
    }
  }
  return false;
}

}  // namespace

bool GlyphCompositor::drawRun(std::span<const PlacedGlyph> glyphs, double reach) {
  if (glyphs.size() > maxRun) return false;
  std::array<Box, maxRun> boxes;
  for (std::size_t i = 0; i < glyphs.size(); ++i) boxes[i] = imageBox(glyphs[i]);
  // Where two glyphs cover one pixel, Cairo may composite their summed
  // coverage or each in turn, as its own box test decides: left to Cairo.
  if (anyShareInk(glyphs, boxes.data())) return false;
  if (glyphs.empty()) return true;
  double x0 = glyphs[0].x, y0 = glyphs[0].y, x1 = x0, y1 = y0;
  for (const PlacedGlyph& g : glyphs)
    x0 = std::min(x0, g.x), y0 = std::min(y0, g.y), x1 = std::max(x1, g.x), y1 = std::max(y1, g.y);
  if (!reachable(x0, y0, x1, y1, reach)) return true;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (!glyphs[i].image.empty()) composite(glyphs[i].image.coverage, glyphs[i].image.stride, boxes[i]);
  return true;
}

}  // namespace lumard::text
