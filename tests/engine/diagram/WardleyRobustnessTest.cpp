// Hostile Wardley maps through parse, layout and drawing on a layout
// worker's stack under a memory limit: a picture or an error box, never a
// crash or a hang.
#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "core/mermaid/wardley_hostile_inputs.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

// Scaled down (the more under the sanitizers); the parse test and the
// diagram benchmark take the full sizes.
const size_t kScale = lumard::test::sanitized() ? 20 : 4;

TEST(WardleyRobustness, HostileMapsEndWithAPictureOrAnError) {
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  const std::vector<mermaid::testing::HostileInput> inputs = mermaid::testing::wardleyHostileInputs(kScale);
  mermaid::testing::underMemoryLimit([&] {
    mermaid::testing::onSmallStack([&] {
      for (const auto &[name, text] : inputs) {
        SCOPED_TRACE(name);
        const DiagramSource source = DiagramSource::parse(text);
        const DiagramScene scene = DiagramRenderer::scene(source, test::readerStyle());
        EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
        EXPECT_TRUE(source.error || scene.description.find(u"Wardley map: ") != std::u16string::npos);
        if (std::optional<graphics::BitmapContext> canvas = graphics::BitmapContext::create(160, 120, true))
          for (const DiagramItem &item : scene.items) item.draw(*canvas, colors, scene.overrides);
      }
    });
  });
}

}  // namespace
}  // namespace lumard
