// Timelines: one box per period on a common axis, its events as smaller
// boxes below it (horizontal) or to the right of the axis (vertical),
// periods coloured by their section and sections marked by coloured bands.
// Pure: every table lives inside one call.
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::TimelineLayout {

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::TimelineLayout
