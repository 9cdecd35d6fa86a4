/*
 * Wraps premultiplied words as an immutable bitmap, reads single pixels back and saves the whole
 * as PNG. A factory that rejects its input returns the null image, which the readers and the
 * encoder test for before they touch the pixels.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/PngEncoder.h"

namespace lumard::graphics {

Image Image::fromPremultipliedArgb(int width, int height, std::vector<uint32_t> pixels) {
  Image image;
  if (!cairo_limits::isValidSurfaceSize(width, height) ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return image;
  }
  auto words = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
  image.width_ = width;
  image.height_ = height;
  // Points at the first word but shares ownership of the vector, so the words live as long as any
  // copy of the image.
  image.pixels_ = std::shared_ptr<const uint32_t>(words, words->data());
  return image;
}

Image Image::fromPremultipliedArgb(int width, int height, std::shared_ptr<const uint32_t> pixels) {
  Image image;
  if (!pixels || !cairo_limits::isValidSurfaceSize(width, height)) return image;
  image.width_ = width;
  image.height_ = height;
  image.pixels_ = std::move(pixels);
  return image;
}

uint32_t Image::pixel(int x, int y) const {
  if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_.get()[static_cast<size_t>(y) * width_ + x];
}

Color Image::colorAt(int x, int y) const {
  uint32_t p = pixel(x, y);
  double a = (p >> 24) / 255.0;
  if (a == 0) return Color::clear();
  // Word 0x80400000 gives red 64/128 = 0.5. The cap holds a channel larger than its alpha at 1.
  auto channel = [&](int shift) { return std::min(((p >> shift) & 0xff) / 255.0 / a, 1.0); };
  return {channel(16), channel(8), channel(0), a};
}

std::vector<uint8_t> Image::encodePng() const {
  if (isNull()) return {};
  return graphics::encodePng(pixels(), width_, height_);
}

bool Image::writePng(const std::string& path) const {
  std::vector<uint8_t> bytes = encodePng();
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failure to flush buffered bytes shows up
  // only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace lumard::graphics
