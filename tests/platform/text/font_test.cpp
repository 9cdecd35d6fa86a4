/*
 * Checks fonts opened by path, by PostScript name and by system family, and then what they answer:
 * metrics, glyph look-ups, advances, bounds, outlines and raw tables. Many tests take a Geist font
 * at some size, derive a variant from it by size, weight, slant or features, and compare the two.
 * Glyph indices looked up in one font are reused on its variants, since these settings do not
 * renumber glyphs. Many expectations are relations or loose limits, so they do not depend on exact
 * font data.
 */
#include "FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace lumard::text {
namespace {

using namespace testing;

// At size 100 a metric reads as a percentage of the em: an ascent above 70 means more than 0.7 em.
TEST(FontTest, OpensBundledFileWithNamesAndMetrics) {
  Font font = geist(100);
  EXPECT_EQ(font.postScriptName(), "Geist-Regular");
  EXPECT_EQ(font.familyName(), "Geist");
  EXPECT_EQ(font.size(), 100);
  EXPECT_GT(font.ascent(), 70);
  // Descent is a positive distance below the baseline, not a negative coordinate.
  EXPECT_GT(font.descent(), 10);
  EXPECT_GE(font.leading(), 0);
  EXPECT_GT(font.xHeight(), 40);
  EXPECT_LT(font.xHeight(), font.capHeight());
  EXPECT_EQ(font.unitsPerEm(), font.file().unitsPerEm());
}

TEST(FontTest, MissingFileOrNameGivesNone) {
  EXPECT_FALSE(Font::fromFile("/nonexistent/font.ttf", 12));
  // The path is a real font here, so the third argument alone must make the call fail.
  EXPECT_FALSE(Font::fromFile(geistRegular, 12, 5));
  EXPECT_FALSE(Font::named("NoSuchFont-Regular", 12));
}

TEST(FontTest, RegisteredFolderResolvesPostScriptNames) {
  // Registration has to come before the look-up by name. The count is a lower limit, so the folder
  // may gain fonts.
  EXPECT_GE(registerFonts(fontsDir), 6u);
  std::optional<Font> math = Font::named("STIXTwoMath-Regular", 12);
  ASSERT_TRUE(math);
  // The path shows that the name led to the registered file and not to another copy.
  EXPECT_EQ(math->file().path(), stixMath);
  EXPECT_EQ(registerFonts("/nonexistent"), 0u);
}

TEST(FontTest, SystemFamilyComesFromFontconfig) {
  std::optional<Font> sans = Font::system("DejaVu Sans", 14, 700);
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->postScriptName(), "DejaVuSans-Bold");
  // A family with a bold face of its own needs no matrix, unlike the slanted font below.
  EXPECT_TRUE(sans->matrix().isIdentity());
  // Bundled Geist has no italic: the italic is made by slanting.
  registerFonts(fontsDir);
  std::optional<Font> slanted = Font::system("Geist", 14, 400, true);
  ASSERT_TRUE(slanted);
  EXPECT_EQ(slanted->familyName(), "Geist");
  EXPECT_EQ(slanted->matrix(), obliqueMatrix);
}

TEST(FontTest, GlyphLookUpAdvancesAndBounds) {
  Font font = geist(20);
  std::optional<Glyph> x = font.glyph(U'x');
  ASSERT_TRUE(x);
  EXPECT_FALSE(font.glyph(U'\u4E2D'));  // CJK: not in Geist
  EXPECT_FALSE(font.covers(U'\u4E2D'));
  EXPECT_GT(font.advance(*x), 5);
  graphics::Rect box = font.bounds(*x);
  EXPECT_NEAR(box.minY(), 0, 0.2);               // x sits on the baseline
  EXPECT_NEAR(box.maxY(), font.xHeight(), 0.5);  // and reaches the x-height
  EXPECT_GT(box.width(), 0);
  // A space has a glyph but no ink, so the look-up succeeds while the box is empty.
  EXPECT_TRUE(font.bounds(*font.glyph(U' ')).isEmpty());
  // Twice the size doubles the advance.
  EXPECT_NEAR(font.withSize(40).advance(*x), 2 * font.advance(*x), 0.01);
}

// Bounds are remembered per font and thread: a font made where a freed one
// lived, or asked from another thread, answers with its own.
TEST(FontTest, BoundsBelongToTheirFont) {
  const Glyph x = *geist(10).glyph(U'x');
  // The top at size 10 is the unit for the rest: size 40 must give four times this value.
  const double top = geist(10).bounds(x).maxY();
  // Each pass destroys its font before the next is made, so an address can recur with another
  // size. The second 20 follows a 40, which would expose a stale box.
  for (double size : {10.0, 20.0, 40.0, 20.0}) {
    const Font font = geist(size);
    EXPECT_NEAR(font.bounds(x).maxY(), top * size / 10, 0.01) << size;
  }
  const Font shared = geist(30);
  graphics::Rect there;
  // The join ends the thread before its result is read, so the two threads never touch it at once.
  std::thread([&] { there = shared.bounds(x); }).join();
  EXPECT_EQ(there, shared.bounds(x));
  EXPECT_NEAR(there.maxY(), top * 3, 0.01);
}

TEST(FontTest, SlantedFontLeansBoundsAndOutlines) {
  Font upright = geist(100);
  Font slanted = upright.withMatrix(obliqueMatrix);
  Glyph l = *upright.glyph(U'I');
  // The top of an upright stem moves right by 0.2 of its height.
  EXPECT_GT(slanted.bounds(l).maxX(), upright.bounds(l).maxX() + 10);
  // A stem 70 high leans by 0.2 * 70 = 14 at its top, which clears the margin of 10.
  EXPECT_GT(slanted.outline(l).bounds().maxX(), upright.outline(l).bounds().maxX() + 10);
  // The slant moves ink only; the pen advances as before.
  EXPECT_EQ(slanted.advance(l), upright.advance(l));
}

TEST(FontTest, VariableWeightSetsAxesAndFollowsSize) {
  std::optional<Font> inter = Font::fromFile(interVariable, 12);
  ASSERT_TRUE(inter) << "fonts-inter-variable is installed by scripts/setup";
  ASSERT_FALSE(inter->file().axes().empty());
  Font heavy = inter->withWeight(1000);  // beyond the axis: clamped
  Tag wght = makeTag("wght");
  double maximum = 0;
  for (const VariationAxis& axis : inter->file().axes()) {
    if (axis.tag == wght) maximum = axis.maximum;
  }
  bool found = false;
  for (const Variation& v : heavy.variations()) {
    if (v.tag == wght) {
      EXPECT_EQ(v.value, maximum);
      found = true;
    }
  }
  // Without this check a font that lists no weight would pass, as the loop would compare nothing.
  EXPECT_TRUE(found);
  // The list holds a value for each axis of the file, not just for the one that was set.
  EXPECT_EQ(heavy.variations().size(), inter->file().axes().size());
  Glyph o = *inter->glyph(U'o');
  EXPECT_GT(heavy.advance(o), inter->withWeight(100).advance(o));
  // Static fonts ignore a weight.
  EXPECT_EQ(geist(12).withWeight(700), geist(12));
}

TEST(FontTest, MathTableBytesAndGlyphOutline) {
  std::optional<Font> math = Font::fromFile(stixMath, 12);
  ASSERT_TRUE(math);
  std::optional<std::vector<std::uint8_t>> table = math->table(makeTag("MATH"));
  ASSERT_TRUE(table);
  ASSERT_GE(table->size(), 10u);
  // The version is big-endian: 0 * 256 + 1 = 1. The size check above keeps these reads in range.
  EXPECT_EQ((*table)[0], 0);
  EXPECT_EQ((*table)[1], 1);  // major version 1
  EXPECT_FALSE(geist(12).table(makeTag("MATH")));
  const Glyph sum = *math->glyph(U'∑');
  graphics::Path outline = math->outline(sum);
  ASSERT_GT(outline.elements().size(), 4u);
  EXPECT_EQ(outline.elements().front().kind, graphics::PathElementKind::moveTo);
  EXPECT_EQ(outline.elements().back().kind, graphics::PathElementKind::closeSubpath);
  // The outline's box is the glyph's ink box.
  const graphics::Rect ink = math->bounds(sum);
  EXPECT_NEAR(outline.bounds().minX(), ink.minX(), 0.01);
  EXPECT_NEAR(outline.bounds().maxY(), ink.maxY(), 0.01);
}

TEST(FontTest, EqualityFollowsSettings) {
  Font a = geist(12);
  EXPECT_EQ(a, geist(12));
  // Equal fonts must hash alike even as separate objects. Unequal hashes are not demanded below,
  // since collisions are allowed.
  EXPECT_EQ(a.hash(), geist(12).hash());
  EXPECT_NE(a, a.withSize(13));
  EXPECT_NE(a, a.withFeatures({{makeTag("liga"), 0}}));
  EXPECT_NE(a, a.withMatrix(obliqueMatrix));
}

}  // namespace
}  // namespace lumard::text
