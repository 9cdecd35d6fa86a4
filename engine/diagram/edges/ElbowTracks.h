// Elbows that share nodes and gaps kept apart. An elbow runs along the
// flow out of one node, across it in a gap between rows, and along it into
// the other; many laid down the middle of the same gap, or out of the
// middle of the same side, run on one line and a reader cannot tell which
// goes where. Here each end takes a port of its own along its node's side
// and each leg across a track of its own in its gap, in the order that
// crosses fewest of the other legs. Worked out with the flow running down.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::ElbowTracks {

// Legs along the flow nearer than this read as one line.
inline constexpr double oneLine = 4;

struct Elbow {
  int from, to;       // indexes into the frames given; never equal
  double fromX, toX;  // where the legs along the flow run
  double across;      // the height of the leg across the flow
  // -1 or 1: that end is on its node's left or right flank, the leg across
  // running straight out of it at its height; 0: on the top or bottom.
  int fromFlank = 0, toFlank = 0;
  // Room across the flow its label needs beside its line, where it cannot
  // stand on it (a twin's line a port away): its ends keep that much more
  // from their neighbours on a side.
  double labelRoom = 0;
};

// The ends that leave or enter the top or the bottom of one node spread
// along that side, `apart` from one another (closer on a narrow side) and
// about its middle (farther by each end's `labelRoom`): those whose leg across turns left on the left, the
// nearer of them to the side farther left, those turning right on the
// right, the nearer farther right; ties by where the leg across goes.
// An end whose leg across runs beside the node, not beyond a side of it,
// stays where it is. Where a side is too narrow for its ends `apart`, the
// ends whose legs across go farthest to one side move to that flank, as
// many as it holds `apart`, when the way out of it meets no node of
// `members` (indexes into `frames`) within `clearance`: their legs across
// run out of the flank at heights of their own. `walls` are lines along
// the flow (x) drawn under the routes, such as lane borders: a flank whose
// end leg would cross one within `clearance` of the arrowhead's length
// (12) keeps its ends, so no head stands astride a border. `loopFlanks`
// are the flanks (node, -1 or 1) a node's loops stand on: no end moves
// there, onto a loop's line or under its label.
void spreadPorts(std::vector<Elbow> &elbows, const std::vector<graphics::Rect> &frames,
                 const std::vector<int> &members, double apart, double clearance,
                 const std::vector<double> &walls = {}, const std::set<std::pair<int, int>> &loopFlanks = {});

// Legs across that lie within `apart` of one another over a common stretch
// moved onto tracks of their own, `apart` from one another (closer where
// the gap is narrow), legs over separate stretches sharing a track. Each
// stays within the room its gap leaves: `endRoom` from its own nodes, and
// `clearance` from every node of `members` (indexes into `frames`) that
// stands above or below its stretch. A leg that meets a node where it is,
// or joins two nodes side by side, stays.
void separateLegs(std::vector<Elbow> &elbows, const std::vector<graphics::Rect> &frames,
                  const std::vector<int> &members, double apart, double endRoom, double clearance);

}  // namespace lumard::ElbowTracks
