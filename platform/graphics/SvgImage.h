// An SVG document parsed with librsvg, with no base location: it can reach
// no file or network resource, only what it holds itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace lumard::graphics {

class SvgImage {
 public:
  // None when the bytes are not a well-formed SVG document or its size
  // (width and height, else the view box) is not positive.
  static std::optional<SvgImage> load(const uint8_t* bytes, size_t length);
  static std::optional<SvgImage> load(const std::vector<uint8_t>& bytes);

  // Intrinsic size in CSS pixels (96 per inch), which the page treats as points.
  Size size() const { return size_; }
  // The whole document stretched over a transparent bitmap of that many
  // pixels, upright; a null image when the size is outside 1...32767.
  Image render(int pixelWidth, int pixelHeight) const;

 private:
  struct Handle;
  std::shared_ptr<Handle> handle_;
  Size size_;
};

}  // namespace lumard::graphics
