// Where a label may stand clear of what a layout has drawn: the rectangles
// taken so far, and the first of a label's candidate places that meets
// none of them. For charts whose marks stand where their data puts them,
// so that two near marks would otherwise put their names on one another.
#pragma once

#include <functional>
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
  // `apart`, leaving out the lines taken for `owner` (none: -1).
  bool free(const graphics::Rect &r, int owner = -1) const;
  // How many of the frames and lines taken `r` meets (within `apart`).
  size_t met(const graphics::Rect &r) const;
  // The first free one of `places`; none when each meets something.
  std::optional<graphics::Rect> first(std::span<const graphics::Rect> places) const;

  // Takes the room a line from `a` to `b` crosses: later frames keep off
  // it, but those placed for its `owner` (a label on its own line).
  void takeLine(graphics::Point a, graphics::Point b, int owner = -1);
  // Whether a line from `a` to `b` crosses nothing taken, leaving out
  // what lies wholly within `own` (the mark the line starts from).
  bool freeLine(graphics::Point a, graphics::Point b, const std::optional<graphics::Rect> &own = std::nullopt) const;
  // Whether the segments a-b and c-d cross (ends that touch do not).
  static bool linesCross(graphics::Point a, graphics::Point b, graphics::Point c, graphics::Point d);

  // The places of a frame of `size` around a round mark of `radius` at
  // `at`, `gap` from it, nearest first: below (centred), above, right,
  // left, the four corners (the first `kBeside`, touching the mark's
  // ring), then a line and two further below and above.
  static std::vector<graphics::Rect> around(graphics::Point at, double radius, double gap, graphics::Size size);
  static constexpr size_t kBeside = 8;

  // A frame away from its mark, read by a leader line from the mark's edge
  // to the frame's near side.
  struct Led {
    graphics::Rect frame;
    graphics::Point from, to;  // the leader's ends
  };
  // The nearest free frame of `size` beyond the places beside a round mark
  // of `radius` at `at`, in rings up to `farthest` from its edge, whose
  // leader crosses nothing taken in `lines` (this room, without); at each
  // distance those that `preferred` accepts first. None when every place
  // in reach is taken.
  std::optional<Led> led(graphics::Point at, double radius, graphics::Size size, double farthest,
                         const std::function<bool(const graphics::Rect &)> &preferred = {},
                         const LabelRoom *lines = nullptr) const;
  // The places of a line's label of `size`, nearest first: centred on `at`
  // (where the line's label would stand), then on each leg of `route` at
  // its middle, then further toward its ends, then around `at`, 3, 16 and
  // 32 from it.
  static std::vector<graphics::Rect> alongRoute(std::span<const graphics::Point> route, graphics::Point at,
                                                graphics::Size size);
  // The places of a line's label of `size` just beside the straight legs
  // of `route` (across or along the page), either side, `gap` off: at each
  // leg's middle, then further toward its ends.
  static std::vector<graphics::Rect> besideRoute(std::span<const graphics::Point> route, graphics::Size size,
                                                 double gap);

 private:
  struct Segment {
    graphics::Point a, b;
    int owner;
  };
  bool meetsLine(const graphics::Rect &r, int owner = -1) const;

  double apart_;
  std::vector<graphics::Rect> taken_;
  std::vector<Segment> lines_;
  RectIndex lineIndex_{64};  // over the lines' bounds
  RectIndex index_{64};  // over taken_: thousands of labels look only near themselves
};

}  // namespace lumard
