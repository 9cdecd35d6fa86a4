// The plan diagrams' scenes: one pure entry per kind, reading the parsed
// source and the label typesetter.
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::PlanLayouts {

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
