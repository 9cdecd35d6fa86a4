/*
 * Checks MathBox, the unit of laid-out math, on boxes built by hand rather than from parsed
 * source. Most tests combine small one-rule boxes and compare the resulting width, ascent, descent
 * and operation order with numbers that can be worked out on paper. InlineVector, which holds
 * glyph and position lists, is checked through copies and moves. The last test sends a box through
 * drawMathBox into a bitmap and samples single pixels, so it also covers the flip from math space,
 * where y grows upward, to page space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DrawingSupport.h"
#include "MathSupport.h"
#include "engine/math/MathBox.h"
#include "engine/math/MathBoxDrawing.h"

namespace lumard::test {
namespace {

// The rule fills the box exactly: y grows upward from the baseline at 0, so the rectangle starts
// at -descent and is ascent + descent high.
MathBox ruleBox(double width, double ascent, double descent) {
  MathBox box;
  box.width = width;
  box.ascent = ascent;
  box.descent = descent;
  box.append({MathDrawOp::Rule{graphics::Rect(0, -descent, width, ascent + descent), MathInk::text()}});
  return box;
}

double ruleX(const MathDrawOp &op) { return std::get<MathDrawOp::Rule>(op.op).rect.origin.x; }

TEST(MathBox, PlacingGrowsRightAndDown) {
  MathBox box = ruleBox(10, 5, 1);
  // The right edge is at -6 + 4 = -2, so the width stays 10, while the depth becomes 4 + 2 = 6.
  box.place(ruleBox(4, 3, 2), -6, -4);  // a subscript left of the origin
  EXPECT_EQ(box.width, 10);
  EXPECT_EQ(box.ascent, 5);
  EXPECT_EQ(box.descent, 6);
  ASSERT_EQ(box.ops().size(), 2u);
  EXPECT_EQ(ruleX(box.ops()[1]), -6);
  // Now the right edge is 9 + 4 = 13 and the top 4 + 3 = 7, both beyond the old extents.
  box.place(ruleBox(4, 3, 0), 9, 4);
  EXPECT_EQ(box.width, 13);
  EXPECT_EQ(box.ascent, 7);
}

// Operation lists given back by dropped or emptied boxes come back empty.
TEST(MathBox, ReusedOperationListsStartEmpty) {
  // Several rounds are needed, since a list given back in one round can only turn up with stale
  // entries in a later one.
  for (int round = 0; round < 3; ++round) {
    MathBox taken = ruleBox(1, 1, 1);
    taken.append({MathDrawOp::Rule{graphics::Rect(0, 0, 1, 1), MathInk::text()}});
    MathBox row;
    row.take(taken, 0, 0);
    // The temporary box dies at the end of this statement, so its operations must already belong
    // to the row.
    row.take(*std::make_unique<MathBox>(ruleBox(2, 1, 1)), 1, 0);
    EXPECT_EQ(row.ops().size(), 3u);
    EXPECT_TRUE(taken.ops().empty());
    MathBox cleared = ruleBox(3, 1, 1);
    cleared.clearOps();
    EXPECT_TRUE(cleared.ops().empty());
    EXPECT_EQ(ruleBox(4, 1, 1).ops().size(), 1u);
  }
}

// Glyph lists hold a few glyphs in place and grow past them as vectors do.
TEST(MathBox, GlyphListsGrowPastTheirPlace) {
  // Room for one point in place, so the first push_back below already has to leave it.
  InlineVector<graphics::Point, 1> points{{1, 0}};
  for (int i = 2; i <= 5; ++i) points.push_back({double(i), 0});
  InlineVector<graphics::Point, 1> copy = points;
  const InlineVector<graphics::Point, 1> moved = std::move(copy);
  ASSERT_EQ(moved.size(), 5u);
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(moved[i].x, double(i + 1));
  EXPECT_TRUE(moved == points);
  // Here the single element still sits in place, so the move has to carry the element itself over.
  InlineVector<text::Glyph, 4> one{7};
  InlineVector<text::Glyph, 4> other = std::move(one);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0], 7);
  // Round parentheses matter: they make nine threes, where braces would make the two elements 9
  // and 3.
  const InlineVector<text::Glyph, 4> fromVector(std::vector<text::Glyph>(9, 3));
  EXPECT_EQ(fromVector.size(), 9u);
  EXPECT_EQ(fromVector.back(), 3);
}

TEST(MathBox, CopiesShareOperationsUntilChanged) {
  MathBox a = ruleBox(10, 5, 1);
  MathBox b = a;
  b.place(ruleBox(1, 1, 1), 10, 0);
  EXPECT_EQ(a.ops().size(), 1u);
  EXPECT_EQ(b.ops().size(), 2u);
}

TEST(MathBox, TagsPlacedAfterAGap) {
  MathBox box = ruleBox(50, 5, 1);
  box.tags.push_back({ruleBox(20, 4, 0), 0});
  // 50 for the body, 10 for the gap and 20 for the tag make 80.
  MathBox one = box.withTagsPlaced(10);
  EXPECT_EQ(one.width, 80);
  EXPECT_TRUE(one.tags.empty());
  box.tags.push_back({ruleBox(30, 4, 0), -3});
  // Both tags start at 50 + 10 = 60, and the wider one sets the width: 60 + 30 = 90. The second
  // tag sits 3 below the baseline, which deepens the box from 1 to 3.
  MathBox two = box.withTagsPlaced(10);
  EXPECT_EQ(two.width, 90);
  ASSERT_EQ(two.ops().size(), 3u);
  EXPECT_EQ(ruleX(two.ops()[1]), 60);
  EXPECT_EQ(ruleX(two.ops()[2]), 60);
  EXPECT_EQ(two.descent, 3);
  // Without tags no gap is added either.
  EXPECT_EQ(ruleBox(5, 1, 1).withTagsPlaced(10).width, 5);
}

TEST(MathBox, SegmentsCutAtBreaks) {
  MathBox box;
  for (int i = 0; i < 8; ++i) box.place(ruleBox(12.5, 6, 2), 12.5 * i, 0);
  box.italic = 1.5;
  // A break holds the index of the first operation after it and the x of the cut. The eight rules
  // span 100, so the cuts at 40 and 70 leave widths 40, 30 and 30, with operations 0-1, 2-4 and
  // 5-7.
  box.breaks = {{2, 40}, {5, 70}};
  const std::vector<MathBox> pieces = box.segments();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].width, 40);
  EXPECT_EQ(pieces[1].width, 30);
  EXPECT_EQ(pieces[2].width, 30);
  EXPECT_EQ(pieces[0].ops().size(), 2u);
  EXPECT_EQ(pieces[1].ops().size(), 3u);
  EXPECT_EQ(pieces[2].ops().size(), 3u);
  EXPECT_EQ(ruleX(pieces[1].ops()[0]), 25 - 40);  // op 2 moved 40 left
  // The italic overhang belongs to the right end of the whole box, so only the last piece keeps
  // it.
  EXPECT_EQ(pieces[0].italic, 0);
  EXPECT_EQ(pieces[2].italic, 1.5);
  for (const MathBox &piece : pieces) {
    EXPECT_EQ(piece.ascent, 6);
    EXPECT_EQ(piece.descent, 2);
    EXPECT_TRUE(piece.breaks.empty());
  }
  EXPECT_EQ(ruleBox(3, 1, 1).segments().size(), 1u);
}

TEST(MathBox, TintRecoloursTextInkOnly) {
  const graphics::Color red = graphics::Color::rgb(1, 0, 0);
  const graphics::Color blue = graphics::Color::rgb(0, 0, 1);
  MathBox box = ruleBox(10, 5, 1);
  box.append({MathDrawOp::Fill{graphics::Rect(0, 0, 1, 1), MathInk::custom(blue)}});
  box.append({MathDrawOp::Rule{graphics::Rect(0, 0, 1, 1), MathInk::error()}});
  box.append({MathDrawOp::Fill{graphics::Rect(0, 0, 1, 1), MathInk::text()}});
  box.tint(red);
  box.tint(blue);  // the inner colour was applied first and wins
  // Operations without an ink member compile too and yield a default ink.
  auto inkOf = [&](size_t i) { return std::visit([](const auto &o) -> MathInk {
    if constexpr (requires { o.ink; }) return o.ink;
    return {};
  }, box.ops()[i].op); };
  EXPECT_EQ(inkOf(0).kind, MathInk::Kind::custom);
  EXPECT_EQ(inkOf(0).color, red);
  EXPECT_EQ(inkOf(1).color, blue);
  EXPECT_EQ(inkOf(2).kind, MathInk::Kind::error);
  EXPECT_EQ(inkOf(3).kind, MathInk::Kind::text);  // fills are never tinted
}

// Pixels hold alpha in the top byte and colour channels multiplied by it, so each channel is
// divided by alpha again. Full transparency gives 0 instead of a division by zero.
graphics::Color pixelAt(const graphics::Image &image, int x, int y) {
  const uint32_t p = image.pixel(x, y);
  const double a = (p >> 24) / 255.0;
  auto channel = [&](int shift) { return a > 0 ? ((p >> shift) & 0xFF) / 255.0 / a : 0; };
  return {channel(16), channel(8), channel(0), a};
}

// A box with every kind of operation, drawn; a dashed stroke of width 0.5
// draws 1.5 on and 1.0 off.
TEST(MathBox, DrawsEveryOperation) {
  auto font = mathFontAt(40);
  ASSERT_TRUE(font);
  const uint16_t x = *MathFont::glyph(U'\U0001D465', font->text);
  MathBox box;
  // Drawn first, so that it lies beneath the rest. With the baseline at page y 50 it covers the
  // whole page, from 0 to 60.
  box.append({MathDrawOp::Fill{graphics::Rect(0, -10, 200, 60), MathInk::custom(graphics::Color::rgb(1, 1, 0))}});
  box.append({MathDrawOp::Glyphs{font->text, {x, x}, {{0, 0}, {25, 0}}, MathInk::text()}});
  box.append({MathDrawOp::Rule{graphics::Rect(60, 10, 40, 3), MathInk::error()}});
  graphics::Path diagonal;
  diagonal.moveTo({110, 0});
  diagonal.lineTo({150, 40});
  box.append({MathDrawOp::Stroke{diagonal, 2, false, MathInk::text()}});
  graphics::Path dash;
  dash.moveTo({0, -5});
  dash.lineTo({100, -5});
  box.append({MathDrawOp::Stroke{dash, 0.5, true, MathInk::text()}});
  text::Attributes attributes;
  attributes.font = font->text.withSize(20);
  attributes.foregroundFromContext = true;
  auto line = std::make_shared<const text::Line>(text::Line::make(text::AttributedString(u"sin", attributes)));
  box.append({MathDrawOp::Line{line, {160, 0}, MathInk::custom(graphics::Color::rgb(0, 0, 1))}});
  box.width = 200;
  box.ascent = 50;
  box.descent = 10;

  const double scale = 10;
  graphics::BitmapContext context = pageContext(200, 60, scale);
  context.setFillColor(graphics::Color::rgb(1, 1, 1));
  context.fillRect({0, 0, 200, 60});
  inMathSpace(context, {0, 50}, [&] {
    drawMathBox(box, context, graphics::Color::rgb(0, 0, 0), graphics::Color::rgb(1, 0, 0));
  });
  const graphics::Image image = context.makeImage();
  image.writePng(::testing::TempDir() + "math-box.png");
  // The dash runs along y = 55 points: on from 0 to 1.5, off to 2.5, ...
  const int row = int(55 * scale);
  // Yellow has full red and black has none, so low red tells the dash from the background. The
  // samples below fall mid-dash and mid-gap: 0.75 and 2.0 in the first period of 2.5.
  auto inked = [&](double xPoints) { return pixelAt(image, int(xPoints * scale), row).red < 0.5; };
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(inked(2.5 * k + 0.75));
    EXPECT_FALSE(inked(2.5 * k + 2.0));
  }
  // The rule spans 10 to 13 above the baseline, so its middle is at page y 50 - 11.5 = 38.5. Green
  // separates it from the yellow beneath, which has full red as well.
  EXPECT_EQ(pixelAt(image, int(80 * scale), int((50 - 11.5) * scale)).green, 0);  // the error rule is red
  EXPECT_GT(pixelAt(image, int(80 * scale), int((50 - 11.5) * scale)).red, 0.9);
  EXPECT_GT(pixelAt(image, int(195 * scale), int(55 * scale)).green, 0.9);  // the yellow background
  // The context stays usable: the state is back where it was.
  EXPECT_EQ(context.textMatrix(), graphics::AffineTransform::scale(1, -1));
}

}  // namespace
}  // namespace lumard::test
