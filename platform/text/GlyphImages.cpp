#include "platform/text/GlyphImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/graphics/CairoLimits.h"

namespace lumard::text {

namespace {

cairo_font_options_t* newFontOptions(const std::string& variations) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Positions come from HarfBuzz, unhinted; hinting would move outlines off them.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  if (!variations.empty()) cairo_font_options_set_variations(options, variations.c_str());
  return options;
}

// Images bigger than this are left to Cairo: they are rare (huge sizes) and
// would crowd out the rest.
constexpr int maxImageSide = 1024;
// What a thread keeps at most before starting again.
constexpr std::size_t maxBytes = 32u << 20;
constexpr std::size_t maxFaces = 256;
constexpr std::size_t chunkBytes = 64u << 10;

bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

bool matches(const GlyphImages::Key& key, const Font& font, const cairo_matrix_t& fontMatrix,
             const cairo_matrix_t& ctm) {
  return key.file == &font.file() && key.xx == ctm.xx && key.yx == ctm.yx && key.xy == ctm.xy &&
         key.yy == ctm.yy && sameMatrix(key.font, fontMatrix) && key.variations == font.cairoVariations();
}

struct ThreadImages {
  std::vector<std::unique_ptr<GlyphImages>> faces;
  GlyphImages* last = nullptr;
  std::uint64_t generation = 0;
};

ThreadImages& threadImages() {
  thread_local ThreadImages images;
  return images;
}

// How far Cairo's quick test lets a glyph origin lie from the drawable area
// before dropping the glyph: the face's largest advance or line height, at
// the largest scale of the glyph space on the device. Infinite when Cairo
// skips the test (a face without those metrics).
double reachOf(cairo_scaled_font_t* font, const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm) {
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font, &extents);
  // The extents are scaled by the font matrix's basis lengths; Cairo's test
  // uses them in glyph space.
  const double scaleX = std::hypot(fontMatrix.xx, fontMatrix.yx);
  const double det = std::abs(fontMatrix.xx * fontMatrix.yy - fontMatrix.yx * fontMatrix.xy);
  const double scaleY = scaleX > 0 ? det / scaleX : 0;
  if (!(scaleX > 0 && scaleY > 0)) return std::numeric_limits<double>::infinity();
  const double advance = extents.max_x_advance / scaleX, height = extents.height / scaleY;
  cairo_matrix_t scale;
  cairo_matrix_multiply(&scale, &fontMatrix, &ctm);
  const double maxScale = std::max(std::abs(scale.xx) + std::abs(scale.xy), std::abs(scale.yx) + std::abs(scale.yy));
  if (advance == 0 || height == 0 || maxScale == 0) return std::numeric_limits<double>::infinity();
  return std::max(advance, height) * maxScale;
}

// A Cairo context on `surface` set to draw the face as the page would.
cairo_t* drawingContext(cairo_surface_t* surface, const GlyphImages::Key& key, const Font& font, double originX,
                        double originY) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, font.cairoFace());
  cairo_set_font_matrix(cr, &key.font);
  setFontOptions(cr, font);
  cairo_matrix_t ctm;
  cairo_matrix_init(&ctm, key.xx, key.yx, key.xy, key.yy, originX, originY);
  cairo_set_matrix(cr, &ctm);
  return cr;
}

std::unique_ptr<GlyphImages> makeImages(const Font& font, const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm) {
  GlyphImages::Key key{&font.file(), font.cairoVariations(), fontMatrix, ctm.xx, ctm.yx, ctm.xy, ctm.yy};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = drawingContext(surface, key, font, 0, 0);
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
  std::unique_ptr<GlyphImages> images;
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(scaled, options);
    // Subpixel coverage has a value per colour, not one per pixel.
    if (cairo_font_options_get_antialias(options) != CAIRO_ANTIALIAS_SUBPIXEL)
      images = std::make_unique<GlyphImages>(std::move(key), font, reachOf(scaled, fontMatrix, ctm));
    cairo_font_options_destroy(options);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return images;
}

}  // namespace

std::uint64_t glyphImagesGeneration() { return threadImages().generation; }

void setFontOptions(cairo_t* cr, const Font& font) {
  // Fonts without variations share one set of options, made once and only
  // ever read.
  static const cairo_font_options_t* const plain = newFontOptions({});
  if (font.cairoVariations().empty()) return cairo_set_font_options(cr, plain);
  cairo_font_options_t* options = newFontOptions(font.cairoVariations());
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

GlyphImages* glyphImagesFor(const Font& font, const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm) {
  cairo_matrix_t linear = ctm;
  linear.x0 = linear.y0 = 0;
  // Kept images passed the checks below when they were made.
  ThreadImages& thread = threadImages();
  if (thread.last && matches(thread.last->key(), font, fontMatrix, linear)) return thread.last;
  for (const auto& images : thread.faces)
    if (matches(images->key(), font, fontMatrix, linear)) return thread.last = images.get();

  if (font.file().hasColorGlyphs()) return nullptr;
  cairo_font_face_t* face = font.cairoFace();
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_matrix_t scaled;
  cairo_matrix_multiply(&scaled, &fontMatrix, &linear);
  if (!graphics::cairo_limits::isUsableMatrix(fontMatrix) || !graphics::cairo_limits::isUsableMatrix(linear) ||
      !graphics::cairo_limits::isUsableMatrix(scaled))
    return nullptr;
  std::size_t bytes = 0;
  for (const auto& images : thread.faces) bytes += images->bytes();
  if (bytes > maxBytes || thread.faces.size() >= maxFaces) {
    thread.faces.clear();
    ++thread.generation;
  }
  std::unique_ptr<GlyphImages> made = makeImages(font, fontMatrix, linear);
  if (!made) return thread.last = nullptr;
  thread.faces.push_back(std::move(made));
  return thread.last = thread.faces.back().get();
}

const GlyphImage* GlyphImages::findSlowly(Glyph glyph) {
  if (glyph >= entries_.size()) entries_.resize(std::size_t(glyph) + 1);
  Entry& entry = entries_[glyph];
  if (entry.state == State::unknown) {
    const std::optional<GlyphImage> image = render(glyph);
    entry.state = image ? State::kept : State::byCairo;
    if (image) entry.image = *image;
  }
  return entry.state == State::kept ? &entry.image : nullptr;
}

std::uint8_t* GlyphImages::store(std::size_t size) {
  if (size > chunkBytes) {
    chunks_.push_back(std::make_unique<std::uint8_t[]>(size));
    bytes_ += size;
    return chunks_.back().get();
  }
  if (chunkUsed_ + size > chunkSize_) {
    // The current chunk stays where it is (older images point into it);
    // a fresh one takes the rest.
    chunks_.push_back(std::make_unique<std::uint8_t[]>(chunkBytes));
    chunkUsed_ = 0, chunkSize_ = chunkBytes;
    bytes_ += chunkBytes;
    std::uint8_t* at = chunks_.back().get();
    chunkUsed_ = size;
    return at;
  }
  std::uint8_t* at = chunks_.back().get() + chunkUsed_;
  chunkUsed_ += size;
  return at;
}

std::optional<GlyphImage> GlyphImages::render(Glyph glyph) {
  // A box sure to hold the image: Cairo's image covers the outline's control
  // box, which can stand a little outside the ink; an image reaching the
  // box's edge may have been cut off and is left to Cairo.
  const double ppem = std::max(std::hypot(key_.font.xx, key_.font.yx), std::hypot(key_.font.xy, key_.font.yy)) *
                      std::max(std::abs(key_.xx) + std::abs(key_.xy), std::abs(key_.yx) + std::abs(key_.yy));
  const double margin = 4 + std::min(std::ceil(ppem / 8), 64.0);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const graphics::Rect ink = font_.bounds(glyph);
  if (ink.size.width > 0 && ink.size.height > 0) {
    const graphics::Rect device = graphics::AffineTransform{key_.xx, key_.yx, key_.xy, key_.yy, 0, 0}.apply(ink);
    x0 = device.minX(), y0 = device.minY(), x1 = device.maxX(), y1 = device.maxY();
  }
  if (!(x1 - x0 < maxImageSide && y1 - y0 < maxImageSide)) return std::nullopt;
  const int originX = static_cast<int>(margin - std::floor(x0)), originY = static_cast<int>(margin - std::floor(y0));
  const int width = static_cast<int>(std::ceil(x1) - std::floor(x0) + 2 * margin);
  const int height = static_cast<int>(std::ceil(y1) - std::floor(y0) + 2 * margin);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = drawingContext(surface, key_, font_, originX, originY);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  const cairo_glyph_t one{glyph, 0, 0};
  cairo_show_glyphs(cr, &one, 1);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::optional<GlyphImage> image;
  if (drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) image = crop(surface, originX, originY);
  cairo_surface_destroy(surface);
  return image;
}

std::optional<GlyphImage> GlyphImages::crop(cairo_surface_t* surface, int originX, int originY) {
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < width; ++x)
      if (row[x]) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = y;
  }
  if (right < 0) return GlyphImage{};
  if (left == 0 || top == 0 || right == width - 1 || bottom == height - 1) return std::nullopt;
  GlyphImage image{left - originX, top - originY, right - left + 1, bottom - top + 1, 0, nullptr};
  image.stride = (image.width + 7) & ~7;
  // Zeroed: the padding stays so.
  std::uint8_t* out = store(std::size_t(image.stride) * std::size_t(image.height) + 8);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(out + std::size_t(y) * image.stride, data + std::ptrdiff_t(top + y) * stride + left, image.width);
  image.coverage = out;
  return image;
}

}  // namespace lumard::text
