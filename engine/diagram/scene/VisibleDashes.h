// The visible part of a dashed outline. A fragment frame or lifeline can
// run a hundred thousand points down a diagram, and a page drawn band by
// band strokes it once per band: Cairo lays out every dash of the whole
// outline each time. Stroking only the pieces that reach the band, each
// with the dash phase it has in the whole outline, puts the same dashes in
// the same places at the cost of what is seen.
#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/Path.h"

namespace lumard {

struct DashedPiece {
  graphics::Path path;
  // Where along the dash pattern the piece starts.
  double phase = 0;
};

// The runs of `path` within `visible`, each a path of its own with its
// phase (the dash restarting at every subpath, as strokes do); none when
// the path has curves or `visible` holds a closed subpath's start, which
// are stroked whole.
std::optional<std::vector<DashedPiece>> visibleDashes(const graphics::Path &path, const graphics::Rect &visible,
                                                      double phase);

}  // namespace lumard
