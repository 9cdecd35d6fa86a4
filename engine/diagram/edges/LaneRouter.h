// Routes of right-angled legs between boxes placed on a grid of their own
// (C4 elements and the like): each route leaves one box square to a side,
// runs in the lanes between the other boxes, keeping clear of every one,
// and enters the other box square to a side. Later routes avoid running
// along the legs of earlier ones where another lane serves.
#pragma once

#include <optional>
#include <vector>

#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/edges/EdgeRoutines.h"

namespace lumard {

class LaneRouter {
 public:
  // `boxes` are every box a route must not cross, its own two included;
  // `lane` is how far from a box a route runs beside it.
  LaneRouter(std::vector<graphics::Rect> boxes, double lane);

  // A route from box `from` to box `to` (indices into the boxes): its first
  // point on the outline of `from`, its last on that of `to`. None when no
  // lane joins them or when the router's work budget is spent; the caller
  // then draws a route of its own.
  std::optional<Route> route(size_t from, size_t to);

  // Whether the segment from `p` to `q` passes through a box other than
  // `from` and `to`, farther in than `by`.
  bool blocked(graphics::Point p, graphics::Point q, size_t from, size_t to, double by = 1) const;

 private:
  struct Grid;
  bool used(graphics::Point p, graphics::Point q) const;
  void remember(const Route &route);

  std::vector<graphics::Rect> boxes_;
  RectIndex index_;
  double lane_;
  double budget_;  // grid points left to search, over all routes
  // The legs of earlier routes: horizontal ones by y, vertical ones by x.
  std::vector<std::pair<graphics::Point, graphics::Point>> legs_;
  RectIndex legIndex_;
  std::vector<graphics::Point> ports_;  // where earlier routes meet their boxes
};

}  // namespace lumard
