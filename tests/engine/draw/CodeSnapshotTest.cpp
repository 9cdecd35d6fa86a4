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

std::shared_ptr<const PageLayout> fixtureLayout(const char *name) {
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR "/") + name, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  return test::layoutOf(source.str(), 800);
}

TEST(CodeSnapshot, CodeBlocksShowTheThemeSyntaxColours) {
  auto layout = fixtureLayout("code.md");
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

// The sample document's C++ block shows its directive, types, calls and
// string in both appearances.
TEST(CodeSnapshot, SampleDocumentCodeIsColoured) {
  auto layout = fixtureLayout("sample.md");
  ASSERT_TRUE(layout);
  const size_t code = test::blockOf(*layout, FlowBlock::Kind::Tag::code);
  const graphics::Rect box{layout->blockX(code), layout->tops[code], 800 - layout->blockX(code),
                           layout->laid[code].height};
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<graphics::Image> image = PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, 2);
    ASSERT_TRUE(image);
    for (TextRole role : {TextRole::keyword, TextRole::type, TextRole::function, TextRole::string}) {
      EXPECT_GT(test::countNear(*image, box, colors.syntax.at(role), 2), 5) << rawValue(role);
    }
  }
}

// Shell, HTML, JSON, YAML, TOML, CSS, diff and TeX fences, each with the
// roles its routine gives it.
TEST(CodeSnapshot, HandWrittenLanguagesAreColoured) {
  auto layout = fixtureLayout("code-data.md");
  ASSERT_TRUE(layout);
  std::filesystem::create_directories("snapshots");
  using R = TextRole;
  const std::vector<std::vector<TextRole>> expected = {
      {R::comment, R::function, R::type, R::variable, R::string, R::keyword},  // console
      {R::comment, R::keyword, R::variable, R::string, R::number},              // html
      {R::variable, R::string, R::number},                                      // json
      {R::comment, R::variable, R::number},                                     // yaml
      {R::type, R::variable, R::number, R::comment, R::string},                 // toml
      {R::comment, R::type, R::variable, R::number, R::keyword, R::function},   // css
      {R::type, R::keyword, R::variable, R::string},                            // diff
      {R::comment, R::keyword, R::type, R::number},                             // tex
  };
  const double scale = 2;
  for (const auto &[name, colors] : {std::pair{"light", test::lightColors()}, std::pair{"dark", test::darkColors()}}) {
    SCOPED_TRACE(name);
    std::optional<graphics::Image> image =
        PageSnapshot::render(*layout, colors, true, {800, layout->totalHeight}, scale);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng(std::string("snapshots/code-data-") + name + ".png"));
    size_t block = 0;
    for (const std::vector<TextRole> &roles : expected) {
      block = test::blockOf(*layout, FlowBlock::Kind::Tag::code, block);
      SCOPED_TRACE(block);
      const graphics::Rect box{layout->blockX(block), layout->tops[block], 800 - layout->blockX(block),
                               layout->laid[block].height};
      for (TextRole role : roles) {
        EXPECT_GT(test::countNear(*image, box, colors.syntax.at(role), scale), 3) << rawValue(role);
      }
      ++block;
    }
  }
}

}  // namespace
}  // namespace lumard
