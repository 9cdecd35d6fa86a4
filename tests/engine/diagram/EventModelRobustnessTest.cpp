// Hostile event models through parse, layout and drawing on a layout
// worker's stack under a memory limit: each ends with a picture or an error
// box, with finite shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FlowSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

// Scaled down from the full sizes (a 500 KB block with 30,000 references,
// 50,000 contexts, 1 MiB of braces), which the diagram benchmark runs.
constexpr int kScale = 4;

std::string sceneOf(const std::string &text, const char *name) {
  SCOPED_TRACE(name);
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  for (const DiagramItem &item : scene.items) {
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    EXPECT_TRUE(!shape || shape->path->isFinite());
  }
  if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true))
    for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
  return unicode::encodeUtf8(scene.description.substr(0, 80));
}

TEST(EventModelRobustness, HostileModelsEndWithAPicture) {
  std::string references = "eventmodeling\ndata B {" + std::string(500000 / kScale, 'x') + "}\n";
  for (int i = 0; i < 30000 / kScale; ++i) references += "tf 1 evt E [[B]]\n";
  std::string contexts = "eventmodeling\n";
  for (int i = 0; i < 50000 / kScale; ++i) contexts += "tf " + std::to_string(i) + " evt c" + std::to_string(i) + ".E\n";
  const std::string braces = "eventmodeling\ntf 1 evt E [[D]]\ndata D " + std::string((1 << 20) / kScale, '{');
  const std::string unbalanced = "eventmodeling\ntf 1 evt E [[D]]\ndata D {\n" + std::string(4096, '\n') + "tf 2 evt X\n";
  const std::pair<const char *, const std::string &> pictures[] = {
      {"a long block with many references", references},
      {"events with contexts of their own", contexts},
      {"a block of opening braces", braces},
      {"an unbalanced block", unbalanced},
  };
  std::mt19937 rng(69);
  std::string bytes = "eventmodeling\n";
  for (int i = 0; i < (1 << 16); ++i) bytes += char(rng());
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : pictures) EXPECT_TRUE(sceneOf(text, name).starts_with("Event model: ")) << name;
      const std::string random = sceneOf(bytes, "random bytes");
      EXPECT_TRUE(random.starts_with("Event model: ") || random.starts_with("Mermaid error on line ")) << random;
    });
  });
}

}  // namespace
}  // namespace lumard
