#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard {
namespace {

DiagramText labels() { return DiagramRenderer::labelText(test::readerStyle()); }

TEST(DiagramText, BlankLabelsAreEmpty) {
  for (const char *text : {"", "   ", " \n\t\n "}) {
    const DiagramText::Block b = labels().block(text, false, false);
    EXPECT_TRUE(b.empty()) << text;
    EXPECT_EQ(b.size, (graphics::Size{0, 0}));
    EXPECT_TRUE(b.items({10, 10}, DiagramPaint::of(DiagramRole::Kind::text)).empty());
    EXPECT_GT(b.lineHeight, 0);
  }
}

TEST(DiagramText, LinesMetricsAndPlainText) {
  const DiagramText text = labels();
  const DiagramText::Block b = text.block("a\n\n b \n", false, false);
  ASSERT_EQ(b.lines.size(), 2u);
  EXPECT_EQ(b.plain, u"a b");
  const double a = text.font.ascent(), d = text.font.descent();
  EXPECT_DOUBLE_EQ(b.lineHeight, (a + d) * 1.2);
  EXPECT_DOUBLE_EQ(b.baselines[0], (a + d) * 0.2 + a);
  EXPECT_DOUBLE_EQ(b.baselines[1], b.baselines[0] + b.lineHeight);
  EXPECT_EQ(b.size.height, std::ceil(2 * b.lineHeight));
  // Items centre each line on the point and the block on its y.
  const auto items = b.items({100, 50}, DiagramPaint::of(DiagramRole::Kind::text));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_DOUBLE_EQ(std::get<DiagramTextLine>(items[0].payload).at.y, 50 - b.size.height / 2 + b.baselines[0]);
  EXPECT_LT(std::get<DiagramTextLine>(items[0].payload).at.x, 100);
}

TEST(DiagramText, WrapsAtTheWidthAndNeverLosesACharacter) {
  DiagramText narrow = labels();
  narrow.maxWidth = 60;
  const DiagramText::Block words = narrow.block("several short words that wrap", false, false);
  EXPECT_GT(words.lines.size(), 2u);
  EXPECT_LE(words.size.width, 61);
  narrow.maxWidth = 1;
  const DiagramText::Block letters = narrow.block("abc", false, false);
  EXPECT_EQ(letters.lines.size(), 3u);
}

TEST(DiagramText, MarkdownEmphasis) {
  const DiagramText text = labels();
  const text::AttributedString s = DiagramText::markdown(u"**Bold** and _it_", text.font, text.bold);
  EXPECT_EQ(s.text(), u"Bold and it");
  ASSERT_EQ(s.runCount(), 3u);
  EXPECT_EQ(*s.run(0).attributes->font, text.bold);
  EXPECT_EQ(*s.run(1).attributes->font, text.font);
  EXPECT_NE(*s.run(2).attributes->font, text.font);
  EXPECT_TRUE(s.run(0).attributes->foregroundFromContext);
  // Formulas keep their markers; a lone "$$" is text.
  EXPECT_EQ(DiagramText::markdown(u"$$a_b$$ x_y", text.font, text.bold).text(), u"$$a_b$$ xy");
  EXPECT_EQ(text.block("**Bold** and _it_", true, false).plain, u"**Bold** and _it_");
}

TEST(DiagramText, FormulasBecomeObjectsInTheLine) {
  DiagramText text = labels();
  int calls = 0;
  text.formula = [&](std::string_view tex) -> std::optional<MathBox> {
    ++calls;
    if (tex == "bad") return std::nullopt;
    MathBox box;
    box.width = 20;
    box.ascent = 30;  // taller than the font: pushes the next line down
    box.descent = 2;
    return box;
  };
  const DiagramText::Block b = text.block("a $$x$$ b $$bad$$ $$\nnext", false, false);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(b.formulas.size(), 1u);
  EXPECT_EQ(b.formulas[0].line, 0u);
  EXPECT_EQ(b.formulas[0].index, 2);
  const double a = text.font.ascent();
  EXPECT_DOUBLE_EQ(b.baselines[0], b.lineHeight - (a + text.font.descent()) + 30);
  const auto items = b.items({0, 0}, DiagramPaint::of(DiagramRole::Kind::text));
  ASSERT_GE(items.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<DiagramMath>(items[1].payload));
}

}  // namespace
}  // namespace lumard
