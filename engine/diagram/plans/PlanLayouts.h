// The plan diagrams' scenes: one entry per kind, a pure function of the
// parsed source and the label typesetter. Gantt dates are in PlanDates.h,
// the Gantt task pass in GanttTasks.h.
#pragma once

#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::PlanLayouts {

// One row per task on a 640-point time axis: bars, milestone diamonds,
// section bands behind the rows, date ticks below, dashed markers. An empty
// scene without tasks.
DiagramScene gantt(const DiagramSource &source, const DiagramText &text);

// Task cards left to right under section bands, each with a face hanging
// lower the worse its score, and a legend of the actors on the left.
DiagramScene journey(const DiagramSource &source, const DiagramText &text);

// A face of radius 14 around `center`: head, eyes and a mouth that smiles
// above score 3 and frowns below it.
std::vector<DiagramItem> face(graphics::Point center, double score);

}  // namespace lumard::PlanLayouts
