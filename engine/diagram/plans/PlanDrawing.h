// Drawing pieces the plan layouts share: a text on a rounded plate.
#pragma once

#include <optional>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::PlanLayouts {

struct Plate {
  double padX = 0, padY = 0;  // beyond the text on each side
  double radius = 0;
  std::optional<DiagramPaint> fill, stroke;
  double lineWidth = 0;
};

// The block centred on `center` over its plate, both appended to the scene;
// the text with the plate's frame enters the searchable labels.
void plated(DiagramScene &scene, const DiagramText::Block &block, graphics::Point center, const Plate &plate,
            const DiagramPaint &paint);

}  // namespace lumard::PlanLayouts
