/*
 * Sizes a rounded plate around a text block and adds both to a scene, plate first so that the text
 * lies over it.
 */
#include "engine/diagram/plans/PlanDrawing.h"

#include "engine/diagram/common/SceneParts.h"

namespace lumard::PlanLayouts {

void plated(DiagramScene &scene, const DiagramText::Block &block, graphics::Point center, const Plate &plate,
            const DiagramPaint &paint) {
  // Padding counts on both sides, so it enters the size twice but the origin once.
  const graphics::Rect frame{{center.x - block.size.width / 2 - plate.padX, center.y - block.size.height / 2 - plate.padY},
                             {block.size.width + 2 * plate.padX, block.size.height + 2 * plate.padY}};
  scene.items.push_back(SceneParts::shape(graphics::Path::roundedRect(frame, plate.radius, plate.radius), plate.fill,
                                          plate.stroke, plate.lineWidth));
  SceneParts::append(scene.items, block.items(center, paint));
  scene.labels.push_back({block.plain, frame});
}

}  // namespace lumard::PlanLayouts
