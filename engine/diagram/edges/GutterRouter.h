// Right-angled routes that keep out of a diagram's boxes: they run along
// lines a clearance beside the boxes (the gutters between them, a ring
// round them all) and turn as seldom as they can. For layouts whose own
// placing leaves gutters (a block grid, side-placed services, C4 elements)
// but whose plain lines would cross boxes they do not join. A router may
// keep its routes apart: later ones shun the legs and ports of earlier ones.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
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
  // beside a box a leg runs; `bend`: what a turn costs, in points of length;
  // `along`: what each point of a leg running along an earlier route's leg
  // costs on top of its length. With `along` above 0 the router remembers
  // every route it makes, its legs and its ends (see portsOf()). `lanes`
  // lines run beside each side of a box, `laneStep` apart from the first,
  // so routes that share a gap wide enough for them run apart; only the
  // first `lined` boxes have lines beside them, the rest (small marks a
  // route must not cross) only close the lines they stand on. Above and
  // below a box run `acrossLanes` lines instead, where given (above 0).
  GutterRouter(std::vector<graphics::Rect> boxes, double clearance, double bend, double along = 0, int lanes = 1,
               double laneStep = 0, size_t lined = SIZE_MAX, int acrossLanes = 0);

  // The cheapest route (length plus `bend` a turn) from one of `from` to
  // one of `to`, as its ends and corners; empty when there is none, or when
  // the search of this router has used up its budget (a crowded diagram
  // keeps its plain lines rather than taking seconds). A router that keeps
  // no memory of its routes answers a question asked before as it did then,
  // without a search: a link written many times is drawn one way.
  Route route(const std::vector<Port> &from, const std::vector<Port> &to);

  // Whether a leg enters or runs along a box, but those numbered in
  // `except` (indexes into the boxes given). A slanted line is asked only
  // whether it enters one.
  bool blocked(graphics::Point a, graphics::Point b, const std::vector<size_t> &except = {}) const;

  // One port on each side of box `box` (an index into the boxes given),
  // end legs `reach` long: across from `toward` where the side spans it,
  // else near the corner nearest it; moved along the side toward its
  // middle, off the ends of earlier routes this router remembers and off
  // their legs in line with it out to the box across the gap (a route
  // leaving there would run along such a leg until it turned).
  std::vector<Port> portsOf(size_t box, graphics::Point toward, double reach) const;

  // Notes the ends of a line drawn without this router (a straight one):
  // later ports keep off them as off the ends of its own routes, when it
  // remembers its routes.
  void keepOffEnds(graphics::Point from, graphics::Point to);

  // Notes a route drawn without this router (a straight line), so that
  // later routes shun its legs and ends as they do those made here (a
  // slanted leg where it crosses a line at a shallow angle, running along
  // it for a while); only a router that remembers its routes (`along`
  // above 0) keeps it.
  void keep(const Route &route) {
    if (along_ > 0 && route.size() >= 2) remember(route);
  }

  // Each later search stops after `steps` steps with the best route found
  // by then, or none: for a router whose routes are a preference another
  // router stands in for, where a search that finds none would look
  // through every place.
  void limitEachSearch(int64_t steps) { stepsEach_ = steps; }
  // Later searches take no leg along an earlier route, and find none where
  // every way runs along one: for a router whose routes are a preference
  // another router stands in for.
  void refuseAlong() { refuseAlong_ = true; }
  // Legs nearer than `gap` beside one another read as one line: a later
  // route shuns them as it shuns running on an earlier one. For lines kept
  // from elsewhere (see keep()) that are laid `gap` apart and no nearer.
  void readAsOneWithin(double gap) { oneLine_ = gap; }
  // Adds `lanes` lines round the outside of `around`, the clearance and
  // then `laneStep` apart: a ring of its own width round a grid, whose
  // gaps inside hold fewer. Before the first route.
  void addRing(const graphics::Rect &around, int lanes, double clearance, double laneStep);

  // Whether the straight line from `a` to `b` runs along a leg remembered,
  // beside it or across it at a shallow angle, for more than a few points:
  // drawn there, the two would read as one line. Legs that end where it
  // starts or ends leave it from there and do not count.
  bool grazes(graphics::Point a, graphics::Point b) const;

  // Whether `p` lies nearer than `gap` to an end of a route remembered: a
  // line ending there would draw its head on that route's end.
  bool nearEnd(graphics::Point p, double gap) const;

  // The ports at least `gap` from the ends of every route remembered; all
  // of them when none is, so that a route is still made.
  std::vector<Port> apart(std::vector<Port> ports, double gap) const;

  // The ends of a port's end leg.
  static graphics::Point stub(const Port &p) { return {p.at.x + p.out.x * p.reach, p.at.y + p.out.y * p.reach}; }

 private:
  // route() without looking for an earlier answer.
  Route search(const std::vector<Port> &from, const std::vector<Port> &to);
  // The stretches of a line (x = `at` running down, else y = `at`) that
  // boxes close, as open intervals along it, sorted and apart: a search
  // asks whether a leg is closed with one look among them, not a look
  // among the boxes.
  using Stretches = std::vector<std::pair<double, double>>;
  Stretches closedAlong(double at, bool down) const;
  const Stretches &gutter(size_t line, bool down);
  // How far the line from `at` in heading `d` runs, up to `limit`, before
  // a box stands across it.
  double clearAhead(graphics::Point at, int d, double limit) const;
  // Whether a leg runs along a leg of an earlier route.
  bool used(graphics::Point a, graphics::Point b) const;
  void remember(const Route &route);
  // Orders the lines, finds their extent and starts their caches afresh.
  void indexLines();

  std::vector<graphics::Rect> boxes_;
  RectIndex index_;
  std::vector<double> xs_, ys_;  // the gutter lines
  graphics::Rect extent_;          // of every finite box
  // closedAlong() of each gutter line, worked out when a search first asks.
  std::vector<Stretches> closedXs_, closedYs_;
  std::vector<uint8_t> knownXs_, knownYs_;
  double bend_, along_;
  double laneReach_;  // how far out the farthest lane beside a box runs
  // Earlier routes' legs and ends, kept when `along_` is above 0.
  std::vector<std::pair<graphics::Point, graphics::Point>> legs_;
  RectIndex legIndex_{128};
  std::vector<graphics::Point> ends_;
  int64_t budget_;  // search steps left for every later route
  int64_t stepsEach_ = INT64_MAX;  // search steps one route may take
  bool refuseAlong_ = false;
  double oneLine_;  // see readAsOneWithin()
  // Routes made, by their ports, when `along_` is 0 (a route then depends
  // on its ports alone).
  std::map<std::vector<double>, Route> made_;
  // The search's working store, kept between routes, in tiles of places
  // (8 across by 8 down) made when a search first reaches one: a search
  // that looks at a few hundred places of a wide grid touches the memory
  // of those places, not of the grid.
  static constexpr int tileBits = 3;
  struct Tile {
    // Per state (place and heading) its cost and the state before it,
    // valid where `seen` holds the search's stamp.
    struct State {
      uint32_t seen;
      float cost;
      int32_t cameFrom;
    };
    // Per leg to the right or down of a place, valid where `seen` holds
    // the stamp: 0 closed, 1 open, 2 open along an earlier route.
    struct Leg {
      uint32_t seen;
      uint8_t free;
    };
    std::array<State, 4 << (2 * tileBits)> states;
    std::array<Leg, 2 << (2 * tileBits)> legs;
  };
  // The tile of place (x, y), made when `make`; null when not made.
  Tile *tileOf(int64_t x, int64_t y, bool make);
  std::vector<std::unique_ptr<Tile>> tiles_;
  int64_t tilesDown_ = 0;  // in this search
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
