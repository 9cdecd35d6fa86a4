// The info diagram: the one line naming the renderer, on a 10-point margin.
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/plans/PlanLayouts.h"

namespace lumard::PlanLayouts {

DiagramScene info(const DiagramSource &, const DiagramText &text) {
  const DiagramText::Block line = text.block("Mermaid diagrams, drawn natively by Lumard", false, true);
  const graphics::Size size{line.size.width + 20, line.size.height + 20};
  DiagramScene scene(size);
  SceneParts::append(scene.items, line.items({size.width / 2, size.height / 2}, DiagramPaint::of(DiagramRole::Kind::text)));
  scene.description = line.plain;
  scene.labels.push_back({line.plain, graphics::Rect{{0, 0}, size}});
  return scene;
}

}  // namespace lumard::PlanLayouts
