// Faults planted into a real scene, one invariant at a time, to prove that
// the checker sees what a reader would: a label moved onto another, a text
// over a head's tip, a line struck through a title, a title taken away, the
// scene widened, a text painted in the colour under it.
#pragma once

#include <optional>

#include "LayoutChecks.h"

namespace lumard::diagramcheck {

struct Planted {
  DiagramScene scene;
  Generated generated;
};

// `scene` (made from `generated`) with one fault of `invariant` planted at
// a place `rng` picks; none when the scene lacks what the fault needs (no
// arrowhead to cover, no edge to move) or the invariant has no planted
// fault (sourceRead). The scene is read as the checker reads `kind`'s.
std::optional<Planted> plant(DiagramSource::Kind kind, Invariant invariant, const DiagramScene &scene,
                             const Generated &generated, Rng &rng);

}  // namespace lumard::diagramcheck
