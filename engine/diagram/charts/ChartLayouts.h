// The chart diagrams' scenes (pie, XY, quadrant and radar charts): one
// entry per kind, a pure function of the parsed source and the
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

// Bar and line series over categories and round value ticks, vertical or
// horizontal, with data labels, axis titles and a legend. No searchable
// labels: the categories and values stand in the description.
DiagramScene xy(const DiagramSource &source, const DiagramText &text);

// Four tinted quadrants of a 400-point square with their titles, the axis
// ends outside it, and the points as styled dots with their names.
DiagramScene quadrant(const DiagramSource &source, const DiagramText &text);

// Spokes from one centre, rings of a graticule, one translucent polygon per
// curve and a legend; an empty scene without axes.
DiagramScene radar(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::ChartLayouts
