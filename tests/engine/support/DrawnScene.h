// A diagram as the robustness tests take it: laid out in the reader style
// and drawn onto a small canvas, its size and every shape finite.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"

namespace lumard::test {

inline DiagramScene drawnScene(const DiagramSource &source) {
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const DiagramScene scene = DiagramRenderer::scene(source, readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  bool finite = true;
  for (const DiagramItem &item : scene.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload); shape && !shape->path->isFinite()) finite = false;
  EXPECT_TRUE(finite);
  if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true); canvas && finite)
    for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
  return scene;
}

}  // namespace lumard::test
