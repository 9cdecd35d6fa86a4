// A picture of a layered layout for a tester to look at: leaf boxes,
// cluster frames (outermost first), routes with an arrow head at their `to`
// end, and label boxes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::tools {

struct PictureRoute {
  std::vector<graphics::Point> points;
  std::optional<graphics::Rect> label;
};

struct Picture {
  graphics::Size size;
  std::vector<graphics::Rect> boxes;
  std::vector<graphics::Rect> clusters;
  std::vector<PictureRoute> routes;
};

// Writes the picture as a PNG at twice its size (less when that would pass
// the bitmap's limit). False when it cannot.
bool writePicture(const Picture &picture, const std::string &path);

}  // namespace lumard::tools
