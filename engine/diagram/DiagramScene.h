// One laid-out diagram, in points with the origin at the top left. Until the
// diagram layouts land a scene records its size and what the page text reads
// of it: the accessibility summary and the searchable labels.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard {

struct DiagramScene {
  // A searchable label text and its frame in scene coordinates.
  struct Label {
    std::u16string text;
    graphics::Rect frame;
  };

  graphics::Size size;
  std::u16string description;  // the scene's accessibility summary
  std::vector<Label> labels;   // in scene order
};

}  // namespace lumard
