// Right-angled routes that keep out of a diagram's boxes: they run along
// lines a clearance beside the boxes (the gutters between them, a ring
// round them all) and turn as seldom as they can. For layouts whose own
// placing leaves gutters (a block grid, side-placed services) but whose
// plain lines would cross boxes they do not join.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/edges/EdgeRoutines.h"

namespace lumard {

class GutterRouter {
 public:
  // Where a route may leave or enter a box: `at` on its outline, `out` the
  // unit axis direction away from it, `reach` how far the end leg runs out
  // before the route may turn (that leg is the caller's to keep clear).
  struct Port {
    graphics::Point at;
    graphics::Point out;
    double reach;
  };

  // `boxes`: what no leg may enter or run along; `clearance`: how far
  // beside a box a leg runs; `bend`: what a turn costs, in points of length.
  GutterRouter(std::vector<graphics::Rect> boxes, double clearance, double bend);

  // The cheapest route (length plus `bend` a turn) from one of `from` to
  // one of `to`, as its ends and corners; empty when there is none, or when
  // the search of this router has used up its budget (a crowded diagram
  // keeps its plain lines rather than taking seconds).
  Route route(const std::vector<Port> &from, const std::vector<Port> &to);

  // Whether an axis-parallel leg enters or runs along a box, but those
  // numbered in `except` (indexes into the boxes given).
  bool blocked(graphics::Point a, graphics::Point b, const std::vector<size_t> &except = {}) const;

  // The ends of a port's end leg.
  static graphics::Point stub(const Port &p) { return {p.at.x + p.out.x * p.reach, p.at.y + p.out.y * p.reach}; }

 private:
  std::vector<graphics::Rect> boxes_;
  RectIndex index_;
  std::vector<double> xs_, ys_;  // the gutter lines
  double bend_;
  int64_t budget_;  // search steps left for every later route
  // The search's working store, kept between routes (see route()).
  std::vector<uint32_t> seen_;
  std::vector<float> cost_;
  std::vector<int32_t> cameFrom_;
  std::vector<uint32_t> legSeen_;  // per leg to the right or down of a place
  std::vector<uint8_t> legFree_;
  uint32_t stamp_ = 0;
};

// The midpoint of a route's longest leg, and whether that leg runs across:
// where a label of a right-angled route reads as its own.
struct LegMiddle {
  graphics::Point at;
  bool across;
};
LegMiddle longestLegMiddle(const Route &route);

}  // namespace lumard
