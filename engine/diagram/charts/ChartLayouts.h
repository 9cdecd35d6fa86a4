// The chart diagrams' scenes (pie, and the XY, quadrant and radar charts to
// come): one entry per kind, a pure function of the parsed source and the
// label typesetter. Their numbers and ticks are in ChartNumbers.h.
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::ChartLayouts {

// Wedges clockwise from twelve o'clock, a percentage on each wide enough to
// hold it, and a legend of swatches and names to the right.
DiagramScene pie(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::ChartLayouts
