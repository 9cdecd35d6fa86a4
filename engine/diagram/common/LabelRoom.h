// Where a label may stand clear of what a layout has drawn: the rectangles
// taken so far, and the first of a label's candidate places that meets
// none of them. For charts whose marks stand where their data puts them,
// so that two near marks would otherwise put their names on one another.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/diagram/common/RectIndex.h"
#include "platform/graphics/Geometry.h"

namespace lumard {

class LabelRoom {
 public:
  // Frames stand at least `apart` from what is taken.
  explicit LabelRoom(double apart = 0) : apart_(apart) {}

  void take(const graphics::Rect &r);
  // Whether `r` meets nothing taken (touching is not meeting) within
  // `apart`.
  bool free(const graphics::Rect &r) const;
  // The first free one of `places`; none when each meets something.
  std::optional<graphics::Rect> first(std::span<const graphics::Rect> places) const;

  // The places of a frame of `size` around a round mark of `radius` at
  // `at`, `gap` from it, nearest first: below (centred), above, right,
  // left, the four corners, then a line and two further below and above.
  static std::vector<graphics::Rect> around(graphics::Point at, double radius, double gap, graphics::Size size);
  // The places of a line's label of `size`, nearest first: centred on `at`
  // (where the line's label would stand), then on each leg of `route` at
  // its middle, then further toward its ends, then around `at`, 3, 16 and
  // 32 from it.
  static std::vector<graphics::Rect> alongRoute(std::span<const graphics::Point> route, graphics::Point at,
                                                graphics::Size size);

 private:
  double apart_;
  std::vector<graphics::Rect> taken_;
  RectIndex index_{64};  // over taken_: thousands of labels look only near themselves
};

}  // namespace lumard
