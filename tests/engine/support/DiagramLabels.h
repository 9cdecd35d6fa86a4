// The page's label typesetter as the diagram renderer makes it, and a
// scene's searchable label found by its text.
#pragma once

#include <string_view>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard::test {

inline const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(readerStyle());
  return text;
}

inline const DiagramScene::Label *labelNamed(const DiagramScene &scene, std::u16string_view text) {
  for (const auto &l : scene.labels)
    if (l.text == text) return &l;
  return nullptr;
}

}  // namespace lumard::test
