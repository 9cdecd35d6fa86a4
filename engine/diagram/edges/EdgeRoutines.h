// The small pure routines that turn a layout's routes into drawable edges:
// end markers, shape codes, curves, and cutting or halving a route. Routes
// are scene points (y down) from an edge's source to its target.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/scene/NodeShape.h"

namespace lumard {

using Route = std::vector<graphics::Point>;

namespace FlowchartLayout {

// One shape item: the marker of head kind `kind` (1 arrow, 2 circle,
// 4 open triangle, anything else a cross) with its point at `tip`, facing
// away from `from`; `width` is the edge's line width.
std::vector<DiagramItem> head(int kind, graphics::Point tip, graphics::Point from, double width,
                              const DiagramPaint &paint);

// Points along the ink of that marker, to test what it would overlap.
std::vector<graphics::Point> headInk(int kind, graphics::Point tip, graphics::Point from, double width);

// A parser shape code (brackets of node syntax) to its node shape.
NodeShape shape(uint8_t code);

// The route as a path: "linear"/"straight" a polyline, "step"/"stepAfter"
// and "stepBefore" right angles, anything else a B-spline through the ends.
graphics::Path curve(const Route &points, std::string_view kind);

// The route stopped where it first enters `rect`.
Route cut(const Route &points, const graphics::Rect &rect);

// The route stopped where it first meets `rect`, at a point or along a
// leg passing through it; unchanged where it starts inside or misses it.
Route cutAcross(const Route &points, const graphics::Rect &rect);

// A route that starts in `rect`, stopped where it first leaves it.
Route keepWithin(const Route &points, const graphics::Rect &rect);

// Points along a path as it is drawn: each move and line end, and `steps`
// points along each curve.
Route flattened(const graphics::Path &path, int steps = 8);

// Where the leg from `from` through `end` (an end on a box's bounds) first
// meets `outline`, at `end` or beyond it: a line ending on a rounded or
// curved shape reaches its drawn edge. `end` when the leg misses it.
graphics::Point meetOutline(const graphics::Path &outline, graphics::Point from, graphics::Point end);

// The route without end segments shorter than half a point (as a cut on a
// frame leaves), so that a marker at either end faces along a real leg.
Route withoutStubs(Route points);

// The route's last leg made to leave `box` square to the side its end
// meets, for `length`, so that a marker drawn along that leg stands
// on the side rather than slanting into the box; a curve through the
// route runs straight there. Unchanged where the point before the end
// does not lie out beyond that side.
Route squareEnd(Route points, const graphics::Rect &box, double length);
// squareEnd() for an end moved a few points along its side, away from its
// neighbours: a last leg that ran straight out from where the end stood
// moves with it, up to where the route turns, and stays straight. A stem
// joined to the old leg had the line run out along it, back to the old
// leg's points near the side and out again, a nick at its end, or jog
// aside just off the side.
Route squareMovedEnd(Route points, const graphics::Rect &box, double length);

// How far an end leaves its box square (squareEnd()) for a marker of
// `length`: the straight part of the curve is a little under two thirds
// of that.
inline double stem(double length) { return length / 0.62; }
// The marker a stem of `stemLength` was made for.
inline double markerOf(double stemLength) { return stemLength * 0.62; }

// squareEnd() for a route that leaves `box` square already and turns
// closer than the stem: the stem stops at the turn, which is made square
// (its point taken a third time, so the curve runs straight up to it),
// where the leg still holds the marker. Run on past the turn, the line
// went out into the gap beyond its track and back, a stub another line's
// track crosses, or runs beside.
Route stemToTurn(Route points, const graphics::Rect &box, double length);

// How many of `boxes` the curve "basis" draws through `points` runs into
// by more than a point.
int boxesEntered(const Route &points, const std::vector<graphics::Rect> &boxes);

// `points` with its ends leaving `from` and `to` square for `stems`
// (stemToTurn() at either end); `fallback` where that curve would run into
// more of `others` than the curve through `fallback` does.
Route squaredEnds(const Route &points, const Route &fallback, const graphics::Rect &from, const graphics::Rect &to,
                  std::pair<double, double> stems, const std::vector<graphics::Rect> &others);

// The side of `box` a point lies nearest: 0 left, 1 right, 2 top, 3
// bottom (the first of those it lies equally near).
int nearestSide(const graphics::Rect &box, graphics::Point p);

// Ends lying on the sides of `box` moved along their side where two stand
// closer than `apart`, keeping their order and their mean (and inside the
// side), so that markers drawn at them stand side by side. Ends on one
// spot keep the order of their `toward` points along the side (where each
// end's line goes), when given: lines leaving one point do not cross.
// `pinned` ends (a loop's, placed with its route) stay; the others keep
// as far from them as from each other, among them in their order where
// the room between allows, else handed over to the room beside.
void spreadEnds(const std::vector<graphics::Point *> &ends, const graphics::Rect &box, double apart,
                const std::vector<graphics::Point> &toward = {}, const std::vector<graphics::Point> &pinned = {});

// spreadEnds() on one side only, which runs along x when `alongX`: the
// `ends`, all on it, spread within [low, high] from the `pins` (places
// along it that stay), ordered at one point by `toward` (one per end, or
// none). For outlines whose side holds ends over less than its box's.
void spreadAlongSide(const std::vector<graphics::Point *> &ends, bool alongX, double low, double high, double apart,
                     const std::vector<graphics::Point> &toward = {}, std::vector<double> pins = {});

// Ends on the left or right side of `box` within a few points of one of
// its `rules` (the heights of lines drawn across it: a compartment's, a
// row's, a description's) moved off it, to whichever side of it keeps them
// farther from the other ends on that side, and only where that keeps them
// `apart` from those; where that leaves one on a rule, the ends on its side
// move together as little as takes them all off: a line leaving at a rule's
// height reads as the rule running on out of the box.
void offRules(const std::vector<graphics::Point *> &ends, const graphics::Rect &box, const std::vector<double> &rules,
              double apart);

// Ends lying on a side of `box` that holds fewer of them `least` apart
// than lie there moved round a corner onto a neighbouring side with room,
// those whose `toward` point (the next on the end's route) lies most
// steeply out beyond that corner first, and only such: on a small box, markers
// crowding one side would meet however they spread, and a line coming
// from beyond the corner can as well reach the side round it. Only ends
// `turns` allows move (every one when it is empty): those whose line will
// leave the new side square.
void turnCrowdedEnds(const std::vector<graphics::Point *> &ends, const graphics::Rect &box, double least,
                     const std::vector<graphics::Point> &toward, const std::vector<bool> &turns = {});

// After the first point of `points` moved along its box's side from
// `was` (spreadEnds()), the leg that ran straight out across that side
// moves by as much, every point of it up to where the route turns off it,
// the route's other end excepted: the leg stays square, rather than
// doubling back over the lines that leave beside it. An end now on
// another side of `box` leaves it be.
void carryEndLeg(Route &points, graphics::Point was, const graphics::Rect &box);

// The route's right-angle legs as "step"/"stepAfter" (across first) or
// "stepBefore" (along first) draws them: every corner becomes a point.
Route steps(const Route &points, bool before);

// Moves `end` toward `next` by a marker's length, at most 0.9 of the
// segment, so the line stops where the marker begins; returns where the
// marker's point goes (the old end).
graphics::Point shorten(graphics::Point &end, graphics::Point next, double length);

// `end` moved toward `toward` by min(0.9 L, 8), L their distance: where a
// line stops before an 8-point head (C4 relations, architecture edges).
graphics::Point pulledBack(graphics::Point end, graphics::Point toward);

// Points along the path's lines and curves, 16 to a segment (its end
// included), for a test of what a drawn line passes through. With a
// `spacing`, a long segment takes more, so that no two points stand
// farther apart along it than that: a line thousands of points long would
// otherwise step over a node between two of them.
Route samples(const graphics::Path &path, double spacing = INFINITY);

// Whether the segment from `p` to `q` enters `r` (touching its border
// counts: pass `r` inset by a point to let a segment run along an outline).
bool crosses(graphics::Point p, graphics::Point q, const graphics::Rect &r);

// The box round a route's points (empty for none).
graphics::Rect extent(const Route &points);

// Whether a line as drawn (flattened) enters `r`, where `bounds` holds the
// line's box (grown as the caller's test wants): the box rules most lines
// out before their segments are walked.
bool crossesLine(const Route &line, const graphics::Rect &bounds, const graphics::Rect &r);

// How far the segment from `p` to `q` passes from `r`: 0 where it meets it.
double gapTo(graphics::Point p, graphics::Point q, const graphics::Rect &r);

// How much of the route's length lies inside `r`, and how much in all: a
// label over its own line leaves the difference in sight.
std::pair<double, double> lengthWithin(const Route &points, const graphics::Rect &r);

// How far the segment from `a` to `b` runs within `near` of the segment
// from `p` to `q` while heading within 15 degrees of it: two lines that
// cross at so shallow an angle read as one for that stretch.
double runAlong(graphics::Point a, graphics::Point b, graphics::Point p, graphics::Point q, double near);

// The square turns of routes drawn as B-splines (a point taken twice, as
// layouts leave them) taken a third time where the curve rounding the
// turn would run within `near` of another route's leg at a slant under
// 15 degrees: the curve then turns at the point and meets that leg
// square. Rounded, a turn just past a neighbouring line (a track beside
// its own) closes on it so slowly that the two read as one for a stretch.
// A leg through the turn's corner itself does not count: squared, the
// turn would run along it.
// Only routes marked in `curved` change; every route's legs count.
void squareTurnsBeside(std::vector<Route> &routes, const std::vector<bool> &curved, double near);

// The bends of routes drawn as B-splines (a point the curve passes by
// rather than through) taken three times where the curve drawn by them runs
// within `near` of another route's leg at a slant under 15 degrees, farther
// than `endClear` from its own ends: the line then turns at the point, its
// legs meeting the other line as the route does rather than sagging
// along it. A bend on another route's leg stays round (a corner there
// reads as the lines joining), as does a route whose squared drawing would
// run along other legs no less.
// Only routes marked in `curved` change; every route's legs count.
void squareBendsBeside(std::vector<Route> &routes, const std::vector<bool> &curved, double near, double endClear);

}  // namespace FlowchartLayout

namespace ERLayout {

// The route cut in two at half its length; the second half starts at the
// midpoint.
std::pair<Route, Route> split(const Route &points);

}  // namespace ERLayout

}  // namespace lumard
