// The ends of lines between boxes, fitted after layout alike for the
// kinds that draw markers at them (class relations, entity relationships,
// requirement relations): ends crowding one side stand apart, and a line
// with a marker leaves its box square for the marker's length.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "engine/diagram/edges/EdgeRoutines.h"

namespace lumard::FlowchartLayout {

// One line: its route, ended on its boxes' outlines (indexes into the
// frames), and the length of the marker at either end (0 for none).
// `squared` lines leave their boxes square for their markers. A loop
// whose ends the layout placed far enough apart for its markers (`placed`)
// keeps them; the other ends on its side keep off them.
struct LineEnds {
  Route route;
  int from = 0, to = 0;
  std::pair<double, double> markers;
  bool squared = true;
  bool placed = false;
};

// Every line with its ends fitted: an end with a marker whose line heads
// aslant for a point right beyond its side, the slant past the stem
// shallow, stands over that point; ends with a marker on a side another
// box faces closer than their stem and `least` turn round the corner
// their line comes from beyond, onto a side with that room; ends on one
// side of a box that holds fewer than `least` apart turn round a corner
// where their marker and line allow (turnCrowdedEnds()), ends with a marker stand `least` / 2 from their
// side's corners, ends crowding a side then stand `apart` in
// the order of where their lines go (spreadEnds()), ends at the height of
// a rule drawn across their box (`rules`: heights per index into the
// frames) move off it (offRules()), a leg that ran straight
// out of a side moves with its end (carryEndLeg()), as does a short drop
// a line reached at a slant from its end where that ground is clear
// (alignDrop()), and a squared line's
// ends leave their boxes square (squaredEnds(); the line as given where
// that would run into more of the `obstacles`, indexes into the frames, other
// than its own ends; a stem reaching past the line's first square turn
// stops there). The lines are drawn as B-splines: a turn whose
// rounding would close on a neighbouring line turns square
// (squareTurnsBeside()). A line with an empty route stays empty.
std::vector<Route> fitEnds(const std::vector<LineEnds> &lines, const std::vector<graphics::Rect> &frames,
                           const std::vector<int> &obstacles, double least, double apart,
                           const std::map<int, std::vector<double>> &rules = {});

}  // namespace lumard::FlowchartLayout
