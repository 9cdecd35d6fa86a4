// Where the lines meeting one round mark (a dot, a ring) leave it: lines
// at close angles would run as one thick line for a long way out, so the
// points they leave the mark from stand apart round its rim.
#pragma once

#include <functional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::RoundPorts {

// One line's end at the mark: the angle (radians, y down) toward where
// the line goes; `tie` orders ends at one angle (two lines between one
// pair of marks take opposite ties at their two ends, so they stand side
// by side rather than crossing).
struct End {
  double angle = 0;
  double tie = 0;
  // How firmly it holds its place: a run of ends stands at the mean of its
  // members' places weighed by it.
  double weight = 1;
};

// The angles the ends leave the rim at: each run of ends closer than
// `apart` moved apart to `apart` (less where the rim has no room for
// every end), keeping their order round the rim and the run's mean.
std::vector<double> spread(const std::vector<End> &ends, double apart);

// Points on the rim of an outline round `centre` spread as spread() does,
// but `apart` measured along the rim rather than as an angle: on a slanted
// or long outline an angle covers more rim far from the centre than near
// it. The `pinned` ends (a node's loops') spread among themselves first and
// then hold those places: the others keep out of the stretch of rim they
// span and spread beside it. `onRim` gives where the way from the centre
// toward a point meets the rim; `toward` orders ends at one spot, as an
// End's tie does.
std::vector<graphics::Point> spreadAlongRim(const std::vector<graphics::Point> &ends,
                                            const std::vector<graphics::Point> &toward,
                                            const std::vector<bool> &pinned, graphics::Point centre, double apart,
                                            const std::function<graphics::Point(graphics::Point)> &onRim);

}  // namespace lumard::RoundPorts
