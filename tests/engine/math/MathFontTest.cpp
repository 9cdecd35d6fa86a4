/*
 * Checks how a math font is found for a size, scaled and measured, and how tall shapes are
 * assembled from parts. A requested size is rounded to a quarter point and looked up in a cache
 * the tests share, while tests that need their own table or scale build a font with make. The last
 * test fills that cache and allows for sizes already in it.
 */
#include <gtest/gtest.h>

#include "MathSupport.h"
#include "engine/math/MathFont.h"

namespace lumard::test {
namespace {

TEST(MathFont, SizesShareQuarterPoints) {
  auto twelve = mathFontAt(12.0);
  ASSERT_TRUE(twelve);
  // 12.1 times 4 is 48.4, which rounds to 48 and so gives 12.0 again; 12.13 gives 48.52, which
  // rounds to 49 and 12.25.
  EXPECT_EQ(mathFontAt(12.1), twelve);
  EXPECT_EQ(twelve->size, 12.0);
  EXPECT_EQ(twelve->text.size(), 12.0);
  EXPECT_EQ(mathFontAt(12.13)->size, 12.25);
  EXPECT_EQ(quarterPoints(12.125), 12.25);  // halves away from zero
  EXPECT_EQ(quarterPoints(-12.125), -12.25);
  EXPECT_EQ(twelve->text.postScriptName(), MathFont::faceName);
  EXPECT_TRUE(twelve->text.features().empty());
  ASSERT_EQ(twelve->script.features().size(), 1u);
  EXPECT_EQ(twelve->script.features()[0], (text::Feature{text::makeTag("ssty"), 1}));
  EXPECT_EQ(twelve->scriptScript.features()[0], (text::Feature{text::makeTag("ssty"), 2}));
}

TEST(MathFont, MissingFaceLoadsOnceAsNone) {
  MathTableSlot slot;
  int loads = 0;
  auto load = [&] {
    ++loads;
    return MathFont::loadTable("NoSuchMath-Regular");
  };
  // The first null is remembered as a result, so the second call does not run the loader again.
  EXPECT_EQ(slot.get(load), nullptr);
  EXPECT_EQ(slot.get(load), nullptr);
  EXPECT_EQ(loads, 1);
}

TEST(MathFont, ScriptSizesAndScaledConstants) {
  auto shared = mathFontAt(20);
  ASSERT_TRUE(shared);
  const MathTable &table = *shared->mathTable;
  const double upem = shared->unitsPerEm;
  EXPECT_DOUBLE_EQ(shared->script.size(), 20 * table[MathTable::scriptPercentScaleDown] / 100.0);
  // axisHeight in script style follows the script font's size.
  const MathStyle script{MathStyle::script, false};
  EXPECT_DOUBLE_EQ(shared->value(MathTable::axisHeight, script), table[MathTable::axisHeight] * shared->script.size() / upem);
  EXPECT_DOUBLE_EQ(shared->value(MathTable::axisHeight, {MathStyle::display, true}), table[MathTable::axisHeight] * 20 / upem);

  MathTable zero = table;
  // With zero percentages in the table the sizes fall back to 70 and 50 percent, so 20 becomes 14
  // and 10.
  zero.constants[MathTable::scriptPercentScaleDown] = 0;
  zero.constants[MathTable::scriptScriptPercentScaleDown] = 0;
  auto fallback = MathFont::make(20, std::make_shared<const MathTable>(zero));
  ASSERT_TRUE(fallback);
  EXPECT_DOUBLE_EQ(fallback->script.size(), 14);
  EXPECT_DOUBLE_EQ(fallback->scriptScript.size(), 10);
}

TEST(MathFont, GlyphsAndMetrics) {
  auto font = mathFontAt(20);
  ASSERT_TRUE(font);
  // The sum is U+FFFF, a noncharacter, so no glyph is expected for it.
  EXPECT_FALSE(MathFont::glyph(U'\uE000' + 0x1FFF, font->text));
  std::optional<uint16_t> f = MathFont::glyph(U'\U0001D453', font->text);  // italic f
  ASSERT_TRUE(f);
  const MathFont::GlyphMetrics m = font->metrics(*f, font->text);
  EXPECT_DOUBLE_EQ(m.advance, font->text.advance(*f));
  EXPECT_GT(m.ascent, 0);
  EXPECT_GT(m.descent, 0);  // the italic f descends
  EXPECT_DOUBLE_EQ(m.italic, font->mathTable->italicCorrections.at(*f) * 20 / font->unitsPerEm);
}

TEST(MathFont, AssemblyAtMaximalOverlapUsesEachExtenderOnce) {
  auto font = MathFont::make(1000, mathFontAt(12)->mathTable);  // 1 point per design unit
  ASSERT_TRUE(font);
  const double o = font->mathTable->minConnectorOverlap;
  const std::vector<MathTable::Part> parts = {{1, 0, 0, 500, false}, {2, 0, 0, 300, true}, {3, 0, 0, 500, false}};
  std::optional<MathFont::Stretched> short_ = font->assemble(parts, font->text, 10);
  ASSERT_TRUE(short_);
  ASSERT_EQ(short_->parts.size(), 3u);
  // Each joint overlaps by o: the second part starts at 500 - o, the third 300 - o further on, and
  // its own 500 brings the length to 1300 - 2 * o.
  EXPECT_DOUBLE_EQ(short_->parts[1].second, 500 - o);
  EXPECT_DOUBLE_EQ(short_->parts[2].second, 800 - 2 * o);
  EXPECT_DOUBLE_EQ(short_->length, 1300 - 2 * o);

  // Longer targets repeat the extender and spread the overlaps to fit.
  std::optional<MathFont::Stretched> tall = font->assemble(parts, font->text, 2000);
  ASSERT_TRUE(tall);
  EXPECT_GE(tall->length, 2000 - 1e-9);
  EXPECT_GT(tall->parts.size(), 3u);
  // Capped at 199 copies of each extender.
  std::optional<MathFont::Stretched> huge = font->assemble(parts, font->text, 1e9);
  // 199 extenders and two ends come to at most 60700 points, so an assembly is returned even when
  // it falls far short of the target.
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->parts.size(), 201u);
  // Without an extender there is nothing to repeat, and no assembly is made.
  EXPECT_FALSE(font->assemble({{1, 0, 0, 500, false}}, font->text, 10));
}

TEST(MathFont, FractionStyles) {
  const MathStyle crampedText{MathStyle::text, true};
  // A numerator keeps its cramping, while a denominator becomes cramped.
  EXPECT_EQ(crampedText.numerator(), (MathStyle{MathStyle::script, true}));
  EXPECT_EQ((MathStyle{MathStyle::display, false}).denominator(), (MathStyle{MathStyle::text, true}));
  EXPECT_EQ((MathStyle{MathStyle::scriptScript, false}).numerator(), (MathStyle{MathStyle::scriptScript, false}));
  EXPECT_EQ(MathStyle::fromWord(0x102), (MathStyle{MathStyle::script, true}));
}

TEST(MathFont, TheSixtySixthSizeEmptiesTheCache) {
  ASSERT_TRUE(mathFontAt(12));
  // Whole steps from 201 up stay distinct after rounding to quarter points, so each one adds an
  // entry.
  double size = 200;
  while (MathFont::cachedCount() < 65) ASSERT_TRUE(MathFont::at(size += 1));
  EXPECT_EQ(MathFont::cachedCount(), 65u);
  ASSERT_TRUE(MathFont::at(size += 1));
  EXPECT_EQ(MathFont::cachedCount(), 1u);
}

}  // namespace
}  // namespace lumard::test
