// Raster image decoding (PNG, JPEG, GIF, WebP) straight to the
// size it will be shown at, with the EXIF orientation applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace lumard::graphics {

// Images with more source pixels than this are refused from their header,
// before any pixel memory is taken (64 megapixels: 256 MiB decoded).
constexpr int64_t kMaxImageSourcePixels = 64ll * 1024 * 1024;

struct DecodedImage {
  // The image's own size in pixels, width and height swapped for the
  // orientations that turn it by a quarter.
  Size size;
  // Premultiplied, upright, at most `maxPixelSize` on its long side (never
  // enlarged); the first frame of an animation.
  Image image;
};

// None for another format, a broken or truncated file, a size of zero, more
// than kMaxImageSourcePixels, or a maxPixelSize below 1.
std::optional<DecodedImage> decodeImage(const uint8_t* bytes, size_t length, int maxPixelSize);
std::optional<DecodedImage> decodeImage(const std::vector<uint8_t>& bytes, int maxPixelSize);

}  // namespace lumard::graphics
