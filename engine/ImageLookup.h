// What building a flow asks of an image loader: the URL an image reference
// stands for, whether it failed, and its natural size when it is loaded.
// The page's image loader implements it; a flow without one shows every
// image as its placeholder text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"

namespace lumard {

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

  // A length from an HTML width or height attribute: "50%" of reference,
  // "120" or "120px" (above 0 only); anything else gives none.
  static std::optional<double> length(std::optional<std::u16string_view> value, double reference);
};

}  // namespace lumard
