// Code blocks drawn in their syntax colours: the code fixture in light and
// dark, written beside the test binary for a person to look at, with every
// code block probed for the theme's keyword, string, comment and number ink.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DrawingSupport.h"
#include "engine/draw/PageSnapshot.h"

namespace lumard {
namespace {

TEST(CodeSnapshot, CodeBlocksShowTheThemeSyntaxColours) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/code.md", std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  auto layout = test::layoutOf(source.str(), 800);
  ASSERT_TRUE(layout);
  std::filesystem::create_directories("snapshots");
  const double scale = 2;
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<graphics::Image> image =
        PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, scale);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::string("snapshots/code-") + name + ".png"));
    const auto &blocks = layout->flow->blocks();
    int codeBlocks = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].kind.tag != FlowBlock::Kind::Tag::code) continue;
      ++codeBlocks;
      SCOPED_TRACE(codeBlocks);
      const graphics::Rect box{layout->blockX(i), layout->tops[i], 800 - layout->blockX(i), layout->laid[i].height};
      // Every fixture block has a comment, keywords and a string; all but the last
      // (Mermaid) have numbers.
      for (TextRole role : {TextRole::keyword, TextRole::comment, TextRole::string}) {
        EXPECT_GT(test::countNear(*image, box, colors.syntax.at(role), scale), 20) << rawValue(role);
      }
      if (codeBlocks < 5) {
        EXPECT_GT(test::countNear(*image, box, colors.syntax.at(TextRole::number), scale), 5);
      }
    }
    EXPECT_GE(codeBlocks, 4);
  }
}

}  // namespace
}  // namespace lumard
