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

// The commands replayed into commits on branches: one lane per branch
// (ordered branches first), commits one step apart in command order, joined
// to their parents, with their ids, tags and the branch names.
DiagramScene git(const DiagramSource &source, const DiagramText &text);

// The five domains on a fixed 520-point board (four tinted quadrants and a
// dashed ellipse in the middle), each with its title and bulleted items, and
// curved arrows for the transitions.
DiagramScene cynefin(const DiagramSource &source, const DiagramText &text);

// One fixed bold line naming the renderer, whatever the source says.
DiagramScene info(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::PlanLayouts
