// A diagram as the robustness tests take it: laid out in the reader style
// and drawn onto a small canvas, its size and every shape finite; and a
// diagram text that must come out a picture of one of some kinds, not an
// error box.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/unicode/Utf.h"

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

inline void expectPicture(const std::string &text, const char *name, std::initializer_list<std::string_view> kinds) {
  SCOPED_TRACE(name);
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  const DiagramScene scene = drawnScene(source);
  const std::string description = unicode::encodeUtf8(scene.description.substr(0, 80));
  EXPECT_FALSE(description.starts_with("Mermaid error")) << description;
  bool named = false;
  for (std::string_view kind : kinds) named = named || description.find(kind) != std::string::npos;
  EXPECT_TRUE(named) << description;
}

}  // namespace lumard::test
