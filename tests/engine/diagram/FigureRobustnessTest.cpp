// Hostile treemaps, packet diagrams and Venn diagrams through parse, layout
// and drawing on a layout worker's stack under a memory limit: a finite
// picture of their kind every time.
#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

// Scaled down in CTest (the more under the sanitizers); the diagram
// benchmark runs the full sizes.
#ifdef LUMARD_SANITIZED
constexpr int kScale = 10;
#else
constexpr int kScale = 2;
#endif

void expectPicture(const std::string &text, const char *name, std::u16string_view kind) {
  SCOPED_TRACE(name);
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  EXPECT_TRUE(scene.description.starts_with(kind)) << unicode::encodeUtf8(scene.description.substr(0, 80));
  for (const DiagramItem &item : scene.items) {
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    ASSERT_TRUE(!shape || shape->path->isFinite());
  }
  if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true))
    for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
}

TEST(FigureRobustness, HostileFiguresEndWithAPicture) {
  std::string deep = "treemap-beta\n";
  for (size_t i = 0; deep.size() + i + 8 < (1u << 20); ++i) deep += std::string(i, ' ') + "n: 1\n";  // ~1,450 levels
  std::string leaves = "treemap-beta\nRoot\n";
  for (int i = 0; i < 100000 / kScale; ++i) leaves += " " + std::string(1, char('a' + i % 26)) + ": " + std::to_string(i % 7 + 1) + "\n";
  std::string sets = "venn-beta\n", all = "union ";
  for (int i = 0; i < 10000 / kScale; ++i) {
    sets += "set S" + std::to_string(i) + "\n";
    all += (i ? ",S" : "S") + std::to_string(i);
  }
  sets += all + "[\"All\"]\n";
  const auto packet = [](const char *perRow) {
    return "---\nconfig:\n  packet:\n    bitsPerRow: " + std::string(perRow) + "\n---\npacket\n0-4294967295: all\n";
  };
  std::string layered = "packet\n";
  for (int i = 0; i < 100; ++i) layered += "0-4294967295: x\n";
  const struct {
    const char *name;
    std::string text;
    std::u16string_view kind;
  } inputs[] = {
      {"all bits at 1 a row", packet("1"), u"Packet"},
      {"all bits at 3 a row", packet("3"), u"Packet"},
      {"all bits, many times over", layered, u"Packet"},
      {"the deepest treemap of a mebibyte", deep, u"Treemap"},
      {"100,000 sibling leaves", leaves, u"Treemap"},
      {"10,000 sets and their union", sets, u"Venn"},
  };
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &input : inputs) expectPicture(input.text, input.name, input.kind);
    });
  });
}

}  // namespace
}  // namespace lumard
