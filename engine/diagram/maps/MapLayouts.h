// The map diagrams' scenes (event models, and Wardley maps and railroad
// grammars to come): one entry per kind, a pure function of the parsed
// source and the label typesetter.
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::MapLayouts {

// Swim lanes (one per kind of entity, one per event context) crossed by one
// column per entity in source order; boxes joined by their flows, or else
// each to the next entity.
DiagramScene eventModel(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::MapLayouts
