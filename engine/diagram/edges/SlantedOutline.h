// Lines coming in square to a box's side onto a straight outline with
// slanted sides within the box (a lean, a trapezoid, a hexagon): where
// such a line meets the outline, how squarely, and over which stretch of
// each side it meets it squarely enough to carry a head.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/diagram/scene/NodeShape.h"
#include "platform/graphics/Geometry.h"

namespace lumard::FlowchartLayout {

// Whether `shape`'s straight outline in `o` has slanted sides beside flat
// ones along its box: a line square to the box's side meets such a side
// aslant. A rhombus meets its box only at its points, where lines come in
// aimed at its middle; a stadium's polygon stands for its round ends,
// curves met from the middle too.
bool slantedSides(const NodeShape &shape, const graphics::Rect &o);

// The point of side `side` of `o` (0 left, 1 right, 2 top, 3 bottom) at
// `at` along it.
graphics::Point onBoxSide(const graphics::Rect &o, int side, double at);

// Where a line coming in square over side `side` of `o`, `at` along it,
// first meets the outline `polygon`, and how steeply (the sine of the
// angle between line and outline there); none where it misses.
struct Landing {
  graphics::Point at;
  double steep = 0;
};
std::optional<Landing> landSquare(const std::vector<graphics::Point> &polygon, const graphics::Rect &o, int side,
                                  double at);

// The stretch of side `side` of `o` over which lines coming in square
// meet the outline `polygon` at 45 degrees or more: met more aslant, a
// head lies more along the outline than into it, and its barb dips across
// it. The whole side where no part is met so.
std::pair<double, double> sideReach(const std::vector<graphics::Point> &polygon, const graphics::Rect &o, int side);

}  // namespace lumard::FlowchartLayout
