// Where the lines meeting one round mark (a dot, a ring) leave it: lines
// at close angles would run as one thick line for a long way out, so the
// points they leave the mark from stand apart round its rim.
#pragma once

#include <vector>

namespace lumard::RoundPorts {

// One line's end at the mark: the angle (radians, y down) toward where
// the line goes; `tie` orders ends at one angle (two lines between one
// pair of marks take opposite ties at their two ends, so they stand side
// by side rather than crossing).
struct End {
  double angle = 0;
  double tie = 0;
};

// The angles the ends leave the rim at: each run of ends closer than
// `apart` moved apart to `apart` (less where the rim has no room for
// every end), keeping their order round the rim and the run's mean.
std::vector<double> spread(const std::vector<End> &ends, double apart);

}  // namespace lumard::RoundPorts
