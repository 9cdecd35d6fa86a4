#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard {
namespace {

DiagramText labels() { return DiagramRenderer::labelText(test::readerStyle()); }

TEST(DiagramText, BlankLabelsAreEmpty) {
  // No-break, ideographic and other Unicode spaces are white space too.
  for (const char *text : {"", "   ", " \n\t\n ", "\u00a0", "\u3000 \u2003\n\u202f"}) {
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

// A text of a megabyte, of words or of one word, wrapped at any width (none
// at all too), is cut after a stated number of lines no wider than a stated
// width, its last line ended by "…"; its plain text stays whole.
TEST(DiagramText, AHugeTextIsCutAfterItsLastLine) {
  std::string words, word(1'000'000, 'x'), lines;
  while (words.size() < 1'000'000) words += "lorem ipsum dolor sit amet ";
  for (int i = 0; i < 100'000; ++i) lines += "line\n";
  const text::Glyph ellipsis = labels().block("\u2026", false, false).lines[0]->glyphRuns()[0].glyphs[0];
  for (double wrap : {200.0, 1e9, double(INFINITY)})
    for (const std::string *text : {&words, &word, &lines}) {
      DiagramText t = labels();
      t.maxWidth = wrap;
      const DiagramText::Block b = t.block(*text, false, false);
      SCOPED_TRACE(text->substr(0, 12) + " at " + std::to_string(wrap));
      EXPECT_EQ(b.lines.size(), 250u);
      EXPECT_LE(b.size.width, 2001);
      EXPECT_LT(b.size.height, 250 * 2 * b.lineHeight);
      const text::Line &last = *b.lines.back();
      ASSERT_FALSE(last.glyphRuns().empty());
      EXPECT_EQ(last.glyphRuns().back().glyphs.back(), ellipsis);
      EXPECT_GT(b.plain.size(), text->size() * 9 / 10);
    }
  // A text within the bounds is whole.
  const DiagramText::Block few = labels().block(lines.substr(0, 5 * 249), false, false);
  EXPECT_EQ(few.lines.size(), 249u);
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

TEST(DiagramText, IconsSitInTheLine) {
  const DiagramText text = labels();
  const DiagramText::Block b = text.block("Go fa:fa-car now", false, false);
  ASSERT_EQ(b.lines.size(), 1u);
  ASSERT_EQ(b.icons.size(), 1u);
  EXPECT_EQ(b.icons[0].line, 0u);
  EXPECT_EQ(b.icons[0].index, 3);  // "Go ", then the icon's character
  const InlineIcon &icon = *b.icons[0].icon;
  const double cap = text.font.capHeight();
  EXPECT_DOUBLE_EQ(icon.size.height, cap * 1.35);
  EXPECT_DOUBLE_EQ(icon.ascent, cap * 1.15);
  EXPECT_DOUBLE_EQ(icon.size.width, icon.size.height * icon.image->width() / icon.image->height());
  EXPECT_EQ(b.plain, u"Go fa:fa-car now");

  const auto items = b.items({100, 50}, DiagramPaint::of(DiagramRole::Kind::text));
  ASSERT_EQ(items.size(), 2u);
  const auto &line = std::get<DiagramTextLine>(items[0].payload);
  const auto &symbol = std::get<DiagramSymbol>(items[1].payload);
  EXPECT_DOUBLE_EQ(symbol.in.minX(), line.at.x + b.lines[0]->offsetForStringIndex(3) + 1);
  EXPECT_DOUBLE_EQ(symbol.in.minY(), line.at.y - icon.ascent);
  EXPECT_EQ(symbol.in.size, icon.size);
  // The line keeps a point of room on each side of the icon.
  EXPECT_NEAR(b.lines[0]->offsetForStringIndex(4) - b.lines[0]->offsetForStringIndex(3), icon.size.width + 2, 1e-6);

  // Unknown names draw the question-mark symbol; names inside words and
  // in a listing typesetter stay text.
  EXPECT_EQ(text.block("fa:fa-nothing-like-it", false, false).icons.size(), 1u);
  EXPECT_TRUE(text.block("sofa:user \u00E9fa:user", false, false).icons.empty());
  DiagramText listing = text;
  listing.icons = false;
  EXPECT_TRUE(listing.block("fa:fa-car", false, false).icons.empty());
  // Two icons side by side are two entries.
  EXPECT_EQ(text.block("fa:fa-car fa:fa-car", true, false).icons.size(), 2u);
}

TEST(DiagramText, LinesHoldWholeGraphemeClusters) {
  // A family (joined by zero-width joiners), a flag, and e with a combining
  // acute: three clusters of 8, 4 and 2 units, one a line whatever the width.
  const std::u16string text = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7e\u0301";
  for (double width : {0.0, 1.0, -5.0, -double(INFINITY)}) {
    DiagramText narrow = labels();
    narrow.maxWidth = width;
    const DiagramText::Block b = narrow.block(std::u16string_view(text), false, false);
    ASSERT_EQ(b.lines.size(), 3u) << width;
    EXPECT_EQ(b.lines[0]->range(), (text::TextRange{0, 8}));
    EXPECT_EQ(b.lines[1]->range(), (text::TextRange{8, 4}));
    EXPECT_EQ(b.lines[2]->range(), (text::TextRange{12, 2}));
  }
}

TEST(DiagramText, FormulaWorkIsBoundedPerTypesetter) {
  const DiagramText text = labels();
  const DiagramText::Formula two = DiagramText::formulaTypesetter(text.font, 2);
  ASSERT_TRUE(two);
  EXPECT_TRUE(two("x"));
  EXPECT_TRUE(two("\\def\\a{\\a\\a}\\a"));  // a bomb still counts once, and ends
  EXPECT_FALSE(two("y"));
  // A fresh typesetter (the next diagram) has its own budget.
  EXPECT_TRUE(DiagramText::formulaTypesetter(text.font, 2)("y"));
  DiagramText bounded = text;
  bounded.formula = DiagramText::formulaTypesetter(text.font, 1);
  const DiagramText::Block b = bounded.block("$$a$$ $$b$$", false, false);
  EXPECT_EQ(b.formulas.size(), 1u);  // the second pair stays text
  // Bombs spend the diagram's tokens: after a few, formulas stay text.
  const DiagramText::Formula many = DiagramText::formulaTypesetter(text.font, 256);
  int typeset = 0;
  for (int i = 0; i < 20; ++i) typeset += many("\\def\\a{\\a\\a}\\a") ? 1 : 0;
  EXPECT_GE(typeset, 1);
  EXPECT_LE(typeset, 8);
  EXPECT_FALSE(many("y"));
}

}  // namespace
}  // namespace lumard
