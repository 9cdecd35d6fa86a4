// Boxes placed side by side from a first one outward leave gaps where a
// box was pushed past others that later moved or never came: slid left,
// each as far as its row allows, the whole stands narrower and reads at a
// larger scale, with every box where its lines expect it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::Compaction {

// Box `right` stays at least `gap` right of box `left` (or as far as it
// was, where that is less).
struct Order {
  size_t left, right;
  double gap;
};

// Moves boxes left, never right nor up or down, none left of the leftmost:
// two boxes whose rows meet (their heights grown by `rowSlack`) keep their
// order at least `apart` apart (or as far as they were), every order holds,
// and the boxes of one `together` set (an id per box) move as one.
void slideLeft(std::vector<graphics::Rect> &boxes, const std::vector<Order> &orders, const std::vector<size_t> &together,
               double apart, double rowSlack);

}  // namespace lumard::Compaction
