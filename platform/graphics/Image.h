// An immutable bitmap: 8-bit premultiplied ARGB, shared cheaply by copy and
// safe to draw from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"

namespace lumard::graphics {

class Image {
 public:
  // A null image (no pixels).
  Image() = default;

  // Pixels as 32-bit words 0xAARRGGBB (alpha premultiplied), rows top to
  // bottom without padding. A null image when a side is not in 1...32767 or
  // the pixel count does not match.
  static Image fromPremultipliedArgb(int width, int height, std::vector<uint32_t> pixels);
  // The same from a buffer of width × height words that the image then
  // shares, unchanged, without a copy.
  static Image fromPremultipliedArgb(int width, int height, std::shared_ptr<const uint32_t> pixels);

  bool isNull() const { return !pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
  size_t byteCount() const { return bytesPerRow() * static_cast<size_t>(height_); }
  const uint32_t* pixels() const { return pixels_.get(); }
  // The premultiplied word at (x, y) from the top left; 0 outside the image.
  uint32_t pixel(int x, int y) const;
  // The colour at (x, y) with alpha divided out.
  Color colorAt(int x, int y) const;

  // PNG bytes; empty for a null image or on failure.
  std::vector<uint8_t> encodePng() const;
  bool writePng(const std::string& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<const uint32_t> pixels_;
};

}  // namespace lumard::graphics
