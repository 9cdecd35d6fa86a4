/*
 * Turns encoded bytes into an upright premultiplied image no larger than asked. decodeImage first
 * checks the format and that the file is whole, then feeds a GdkPixbuf loader, which calls
 * onSizePrepared once the dimensions are known. That callback either refuses the image or sets the
 * reduced size, and reports back through a shared Request. The finished pixbuf is then turned
 * upright and converted by toImage.
 */
#include "platform/graphics/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/ImageFormat.h"

namespace lumard::graphics {

namespace {

// Lives on decodeImage's stack while the loader holds a pointer to it, so it must outlast every
// call that feeds or closes the loader.
struct Request {
  int maxPixelSize;
  int sourceWidth = 0;
  int sourceHeight = 0;
  bool refused = false;
};

// Called once the header is read. Asking for a size of 0 × 0 stops the
// loader before it allocates anything.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->sourceWidth = width;
  request->sourceHeight = height;
  // The product is taken in 64 bits, as two large int sides could overflow.
  if (width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height > kMaxImageSourcePixels) {
    request->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  int longSide = std::max(width, height);
  if (longSide <= request->maxPixelSize) return;
  // With a limit of 1000, 4000 × 3000 gives k = 0.25 and 1000 × 750. The floor of 1 below matters
  // for thin images, whose short side could round to 0.
  double k = static_cast<double>(request->maxPixelSize) / longSide;
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * k))),
                             std::max(1, static_cast<int>(std::lround(height * k))));
}

// GdkPixbuf holds straight RGB(A) bytes; images hold premultiplied ARGB words.
Image toImage(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (hasAlpha ? 4 : 3) ||
      !cairo_limits::isValidSurfaceSize(w, h)) {
    return {};
  }
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride, as GdkPixbuf may pad them.
    const guint8* row = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      const guint8* p = row + static_cast<size_t>(x) * channels;
      uint32_t a = hasAlpha ? p[3] : 255;
      // Rounds to the nearest value: c = 200 with a = 128 gives (25600 + 127) / 255 = 100. The
      // result never exceeds a, as premultiplied words require.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[static_cast<size_t>(y) * w + x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  return Image::fromPremultipliedArgb(w, h, std::move(out));
}

}  // namespace

std::optional<DecodedImage> decodeImage(const uint8_t* bytes, size_t length, int maxPixelSize) {
  // Only these formats: GdkPixbuf would otherwise pick any installed module
  // (XPM, TGA, ANI, SVG, ...) for whatever the bytes look like.
  std::optional<RasterFormat> format = sniffRasterFormat(bytes, length);
  if (!format || maxPixelSize < 1 || !isComplete(*format, bytes, length)) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName(*format), nullptr);
  if (!loader) return std::nullopt;

  Request request{std::min(maxPixelSize, cairo_limits::kMaxSurfaceSide)};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &request);
  // Fed in pieces so that a refused header stops the work early.
  constexpr size_t kChunk = 64 * 1024;
  bool ok = true;
  for (size_t at = 0; ok && at < length && !request.refused; at += kChunk) {
    ok = gdk_pixbuf_loader_write(loader, bytes + at, std::min(kChunk, length - at), nullptr);
  }
  // The close comes first in the condition so that it runs even after a failed write; a loader has
  // to be closed before its last reference goes.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !request.refused;

  std::optional<DecodedImage> result;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    // Returns a reference of our own, released below, whereas `pixbuf` belongs to the loader and
    // must not be released or used after it.
    GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    const char* orientation = gdk_pixbuf_get_option(pixbuf, "orientation");
    // Orientations 5 to 8 include a quarter turn. A 4000 × 3000 source with orientation 6 is
    // therefore reported as 3000 × 4000, taken from the header because the pixbuf may already be
    // scaled down.
    bool turned = orientation && std::atoi(orientation) >= 5;
    Image image = upright ? toImage(upright) : Image();
    if (!image.isNull()) {
      Size size{static_cast<double>(turned ? request.sourceHeight : request.sourceWidth),
                static_cast<double>(turned ? request.sourceWidth : request.sourceHeight)};
      result = DecodedImage{size, std::move(image)};
    }
    if (upright) g_object_unref(upright);
  }
  g_object_unref(loader);
  return result;
}

std::optional<DecodedImage> decodeImage(const std::vector<uint8_t>& bytes, int maxPixelSize) {
  return decodeImage(bytes.data(), bytes.size(), maxPixelSize);
}

}  // namespace lumard::graphics
