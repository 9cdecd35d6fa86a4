// A diagram text through parse, the renderer's scene and drawing onto a
// small canvas, as the robustness tests take hostile diagrams: a finite
// size, finite shapes, and one of the kinds' names in the description (the
// picture, not an error box).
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

inline void expectPicture(const std::string &text, const char *name, std::initializer_list<std::string_view> kinds) {
  SCOPED_TRACE(name);
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  const DiagramScene scene = DiagramRenderer::scene(source, readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  const std::string description = unicode::encodeUtf8(scene.description.substr(0, 80));
  EXPECT_FALSE(description.starts_with("Mermaid error")) << description;
  bool named = false;
  for (std::string_view kind : kinds) named = named || description.find(kind) != std::string::npos;
  EXPECT_TRUE(named) << description;
  for (const DiagramItem &item : scene.items) {
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    ASSERT_TRUE(!shape || shape->path->isFinite());
  }
  if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true))
    for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
}

}  // namespace lumard::test
