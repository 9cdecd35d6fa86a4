// Where the circles of a Venn diagram whose unions name its overlaps
// stand, and where a label stands in one region of them: a set that shares
// unions with many others grows so that they all fit around its rim, each
// overlapping it and, sharing no union, not each other; a label stands in
// the part that exactly its sets cover.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::VennPlacement {

// Partner tables are n × n: whether sets a and b share a union.
using Partners = std::vector<bool>;

constexpr double kRadius = 110;

// The least width, along the line between their centres, of the lens two
// partners overlap by when that line runs at `angle`: room for what their
// union's label needs there (0 for nothing).
using LensNeed = std::function<double(size_t a, size_t b, double angle)>;

// Each set's radius: at least `least` (what its own text needs), and
// larger for a set with more partners than fit around its circle, each
// overlapping it by its lens.
std::vector<double> radii(const std::vector<double> &least, const Partners &partners, const LensNeed &need);

// Centres about the origin: partners overlap by a lens of about a third of
// the smaller circle, or what their label needs, the others stand clear
// where they can. Where not all of that holds, either every pair of
// partners overlaps, also where that brings two others together
// (`partnersLast`), or every other pair stands clear.
std::vector<graphics::Point> centres(const std::vector<double> &radii, const Partners &partners, const LensNeed &need,
                                     bool partnersLast);

struct Circle {
  graphics::Point centre;
  double radius;
};

// The first frame of `size` that `free` accepts in the region inside
// exactly the circles `inside` names: of those that fit there, the ones
// comfortably clear of the outlines nearest `preferred` first, then the
// snug ones, widest clearance first; unless `fitting`, then every other
// place tried, nearest `preferred` first. None when `free` accepts none.
std::optional<graphics::Rect> firstPlace(const std::vector<Circle> &circles, const std::vector<bool> &inside,
                                         graphics::Size size, graphics::Point preferred, bool fitting,
                                         const std::function<bool(const graphics::Rect &)> &free);

// Whether a frame of `size` fits somewhere in that region.
bool fits(const std::vector<Circle> &circles, const std::vector<bool> &inside, graphics::Size size);

// How far inside that region a frame of `size` keeps at best, of the
// places of a grid of `steps` over it: negative by how far the best one
// crosses an outline where none fits. With `othersEither` the region is
// inside at least the circles named, clear of the others' outlines.
double room(const std::vector<Circle> &circles, const std::vector<bool> &inside, graphics::Size size, int steps,
            bool othersEither = false);

}  // namespace lumard::VennPlacement
