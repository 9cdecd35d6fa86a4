// Routes through the bands of their ranks. A rank is as tall as its
// tallest node; a straight leg from a shorter node, or from a long edge's
// dummy, to a point on the next rank may cut across a taller neighbour on
// the same rank. Such a route runs along the rank axis out of the band
// first and turns in the free gap between ranks.
#pragma once

#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// Lines that turn out of one side of a node stand this far apart, so that
// their markers do; a side shorter than `sideFor` their number leaves them
// coming in aslant, where their heads meet.
inline constexpr double portApart = 14;
inline double sideFor(size_t lines) { return portApart * double(lines + 1); }

// One rank's band along the rank axis and what a route keeps off on it, in
// order across: its nodes (not clusters) and edge labels, and the boxes
// they take, a node's with its loops and their labels beside it.
struct RankBand {
  RankValue rank = 0;
  double top = 0;
  double bottom = 0;
  std::vector<NodeId> nodes;
  std::vector<graphics::Rect> boxes;
};

// The bands of the placed ranks, in rank order. Taken once every node and
// dummy has its place, before the dummies fold back into routes.
std::vector<RankBand> rankBands(const Graph &g);

// Turns every leg that would pass through a node or another edge's label on a
// band it crosses, other than its own ends, into one along the rank axis across that band: after
// the dummies folded back into routes, still in the placement's axes.
// A leg that runs flat across the gap between two bands, as a long edge
// does where it turns to its end node far across, takes a track of its
// own there (onTracks()).
void keepLegsInBands(Graph &g, const std::vector<RankBand> &bands);

// Every flat leg across a gap drops to a track of its own there, runs
// along it and drops on: two such legs in one gap then cross square, if
// at all, rather than lie along one another. Legs that overlap across
// take tracks apart; a gap too shallow for its tracks grows, and all
// past it moves along.
void onTracks(Graph &g, const std::vector<RankBand> &bands);

}  // namespace lumard::LayeredLayout
