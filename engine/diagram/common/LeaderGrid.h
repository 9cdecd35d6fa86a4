// Leaders that may bend: from a round mark to the nearest place a label
// stands free, on a grid of small cells over the drawing, passing no text
// and no leader drawn before, and other marks only where no way round is
// as short. For labels whose straight leaders every way out meets a text
// (a crowd of points walled in by titles, axis texts and other names),
// which would otherwise go unnamed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard {

class LeaderGrid {
 public:
  // A grid over `bounds`, its cells `cell` wide, or wider where `bounds`
  // would take more than `kMostCells`.
  LeaderGrid(const graphics::Rect &bounds, double cell);
  static constexpr size_t kMostCells = 160'000;

  // What neither a leader nor a label may cross: texts, names, leaders.
  void block(const graphics::Rect &r);
  void blockLine(graphics::Point a, graphics::Point b);
  // What a leader may cross at a cost, but a label not: other marks.
  void mark(const graphics::Rect &r);

  struct Led {
    graphics::Rect frame;
    std::vector<graphics::Point> points;  // from the mark's ring to the frame's near side
  };
  // The label frame of `size` whose leader from the mark of `radius` at
  // `at` is shortest, the frame standing on the side the leader arrives
  // from. `free` has the last word on a frame, `straight` on each straight
  // piece the grid's steps are pulled into. None when no place is reached
  // (or the diagram's work meter runs dry).
  std::optional<Led> route(graphics::Point at, double radius, graphics::Size size,
                           const std::function<bool(const graphics::Rect &)> &free,
                           const std::function<bool(graphics::Point, graphics::Point)> &straight) const;

 private:
  struct Span {
    int x0, y0, x1, y1;  // inclusive; empty when x0 > x1
  };
  Span cellsOf(const graphics::Rect &r) const;
  graphics::Point centreOf(int x, int y) const;
  size_t at(int x, int y) const { return size_t(y) * size_t(cols_) + size_t(x); }

  graphics::Rect bounds_;
  double cell_;
  int cols_, rows_;
  std::vector<uint8_t> blocked_, marked_;
};

}  // namespace lumard
