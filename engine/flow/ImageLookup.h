// What building and drawing a flow ask of an image loader: the URL an image
// reference stands for, whether it failed, its natural size and its bitmap
// when it is loaded. The page's image loader implements it; a flow without
// one shows every image as its placeholder text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace lumard {

// A decoded image: its natural size (pixels of a raster image with its
// orientation applied, points of an SVG image) and the bitmap to draw.
struct LoadedImage {
  graphics::Size size;
  graphics::Image image;

  // What keeping it costs: the bitmap's bytes.
  size_t cost() const { return image.byteCount(); }
};

class ImageLookup {
 public:
  virtual ~ImageLookup() = default;

  // The URL of an image reference, or none when it stands for nothing
  // loadable.
  virtual std::optional<std::string> resolve(std::u16string_view source) const = 0;
  // Whether loading the URL failed; a failed URL is never tried again.
  virtual bool failed(const std::string &url) const = 0;
  // The natural size of a loaded image (pixels of raster images, points of
  // SVG); none while it is not loaded, in which case a load may start.
  virtual std::optional<graphics::Size> naturalSize(const std::string &url) const = 0;
  // The decoded image to draw, when it is at hand; otherwise none, and a load
  // may start. A lookup that only sizes images has none.
  virtual std::shared_ptr<const LoadedImage> loaded(const std::string &url) const {
    (void)url;
    return nullptr;
  }

  // A length from an HTML width or height attribute: "50%" of reference,
  // "120" or "120px" (above 0 only); anything else gives none.
  static std::optional<double> length(std::optional<std::u16string_view> value, double reference);
};

}  // namespace lumard
