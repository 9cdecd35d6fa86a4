// Drawing shaped text into bitmaps: a mixed paragraph written to a PNG and
// probed for ink where the glyphs are, colour emoji, variable weights, glyph
// outlines, and drawing from several threads at once.
#include "FontTestSupport.h"
#include "platform/graphics/Context.h"
#include "platform/text/GlyphDrawing.h"
#include "platform/text/Typesetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace lumard::text {
namespace {

using namespace testing;
using graphics::BitmapContext;
using graphics::Image;
using graphics::Rect;

Attributes withFont(const Font& font) {
  Attributes a;
  a.font = font;
  a.foregroundFromContext = true;
  return a;
}

// The paragraph: ligatures and kerning, bold, a slanted face, two weights of
// a variable font, an emoji, CJK and an Arabic word.
AttributedString mixedParagraph() {
  const double size = 26;
  Font regular = geist(size);
  Font bold = *Font::fromFile(geistSemiBold, size);
  // The result is dereferenced at once, so the font file must be installed for these tests.
  Font inter = *Font::fromFile(interVariable, size);
  AttributedString s;
  s.append(u"Office affinity: AVATAR, Toyota. ", withFont(regular));
  s.append(u"Bold words ", withFont(bold));
  s.append(u"slanted face ", withFont(regular.withMatrix(obliqueMatrix)));
  s.append(u"thin ", withFont(inter.withWeight(150)));
  s.append(u"black ", withFont(inter.withWeight(900)));
  s.append(u"emoji \U0001F600 CJK \u4E2D\u6587\u5B57 Arabic \u0645\u0631\u062D\u0628\u0627 end.", withFont(regular));
  return s;
}

struct Rendered {
  Image image;
  std::vector<Line> lines;
  std::vector<graphics::Point> origins;  // baselines, y down in pixels
};

// Lays the paragraph out in a 640-point column and draws it on white, y down.
Rendered render(const AttributedString& paragraph) {
  Rendered result;
  std::optional<BitmapContext> context = BitmapContext::create(680, 240, true);
  // Callers see the failure as a null image and check for it before they probe pixels.
  if (!context) return result;
  context->setFillColor({1, 1, 1, 1});
  context->fillRect({0, 0, 680, 240});
  // The page counts y downwards but glyph outlines rise upwards. Flipping the text matrix keeps
  // the letters upright.
  context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
  Typesetter typesetter(paragraph);
  // y is the top of the next line. The ascent takes it down to the baseline, where the text is
  // drawn, and descent and leading take it on to the next top.
  double y = 20;
  for (long start = 0; start < paragraph.length();) {
    // While start is inside the string, at least one whole cluster is suggested, so the loop ends.
    const long count = typesetter.suggestLineBreak(start, 640);
    Line line = typesetter.line({start, count});
    y += line.typographicBounds().ascent;
    context->setTextPosition({20, y});
    // The Arabic word in blue, the rest in near-black.
    drawLine(*context, line, [](const GlyphRun& run) -> std::optional<graphics::Color> {
      if (run.rightToLeft()) return graphics::Color{0.1, 0.2, 0.9, 1};
      return graphics::Color{0.1, 0.1, 0.1, 1};
    });
    result.origins.push_back({20, y});
    y += line.typographicBounds().descent + line.typographicBounds().leading;
    // The line is moved away last, after its bounds have been used to advance y.
    result.lines.push_back(std::move(line));
    start += count;
  }
  result.image = context->makeImage();
  return result;
}

bool isInk(const Image& image, int x, int y) {
  const graphics::Color c = image.colorAt(x, y);
  // One channel below 0.8 is enough, so black, blue and yellow all count on white, while faint
  // edge pixels do not. A transparent pixel is not ink, which lets this work on a bitmap with no
  // background too.
  return c.alpha > 0 && (c.red < 0.8 || c.green < 0.8 || c.blue < 0.8);
}

int inkIn(const Image& image, const Rect& r) {
  int count = 0;
  // Floor and ceiling take in each pixel the rectangle touches: from 2.3 to 4.1 these are 2, 3 and
  // 4.
  for (int y = int(std::floor(r.minY())); y < int(std::ceil(r.maxY())); ++y) {
    for (int x = int(std::floor(r.minX())); x < int(std::ceil(r.maxX())); ++x) count += isInk(image, x, y);
  }
  return count;
}

// A glyph's ink box on the page (y down).
Rect glyphBox(const GlyphRun& run, std::size_t i, graphics::Point origin) {
  // The font's bounds have y up and are relative to the glyph's origin, so the top on the page is
  // the baseline minus the box's upper edge. With the baseline at 100 and ink from -5 to 20, the
  // box starts at 80 and is 25 high.
  const Rect ink = run.font.bounds(run.glyphs[i]);
  return {origin.x + run.positions[i].x + ink.minX(), origin.y - run.positions[i].y - ink.maxY(), ink.width(),
          ink.height()};
}

TEST(DrawingTest, MixedParagraphHasInkWhereEveryGlyphIs) {
  Rendered page = render(mixedParagraph());
  ASSERT_FALSE(page.image.isNull());
  EXPECT_TRUE(page.image.writePng("text_paragraph.png"));
  ASSERT_GE(page.lines.size(), 2u);
  int glyphs = 0;
  bool sawEmoji = false, sawBlue = false;
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    for (const GlyphRun& run : page.lines[l].glyphRuns()) {
      for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        // The origins were recorded in step with the lines, so the same index fits both.
        const Rect box = glyphBox(run, i, page.origins[l]);
        if (box.width() < 1 || box.height() < 1) continue;  // spaces
        ++glyphs;
        // A negative inset grows the box by one pixel on each side, to allow for rounding and soft
        // edges.
        EXPECT_GT(inkIn(page.image, box.insetBy(-1, -1)), 0) << run.font.postScriptName() << " glyph " << i;
        // Asks the font of the run itself, because an emoji may be set in another font than the
        // one the text asked for.
        if (run.font.file().hasColorGlyphs()) {
          // Colour emoji: a saturated yellow somewhere in the box.
          for (int y = int(box.minY()); y < int(box.maxY()); ++y) {
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
              graphics::Color c = page.image.colorAt(x, y);
              sawEmoji = sawEmoji || (c.red > 0.8 && c.green > 0.6 && c.blue < 0.3);
            }
          }
        }
        // The only right-to-left text in the paragraph is the Arabic word, which render() draws in
        // blue.
        if (run.rightToLeft()) {
          graphics::Rect r = box;
          for (int y = int(r.minY()); y < int(r.maxY()); ++y) {
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
              graphics::Color c = page.image.colorAt(x, y);
              // The blue drawn is 0.1, 0.2, 0.9 and passes. The near-black of the other runs has a
              // blue of only 0.1 and fails.
              sawBlue = sawBlue || (c.blue > 0.7 && c.red < 0.4);
            }
          }
        }
      }
    }
  }
  // Keeps the loop above from passing merely because it had few glyphs to look at.
  EXPECT_GT(glyphs, 60);
  EXPECT_TRUE(sawEmoji);
  EXPECT_TRUE(sawBlue);
  // Nothing is drawn right of the column or below the last line.
  const double bottom = page.origins.back().y + page.lines.back().typographicBounds().descent + 4;
  // The column runs from 20 to 660. Two more pixels are left for soft edges, and the rest of the
  // page up to 680 must be white.
  EXPECT_EQ(inkIn(page.image, {662, 0, 18, 240}), 0);
  EXPECT_EQ(inkIn(page.image, {0, bottom, 680, 240 - bottom}), 0);
}

int inkOfWord(const Font& font, const std::u16string& word) {
  // Nothing is painted behind the word, so the alpha of a pixel shows how far the glyphs cover it.
  std::optional<BitmapContext> context = BitmapContext::create(200, 60, true);
  context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
  context->setTextPosition({10, 45});
  drawLine(*context, Line::make(AttributedString(word, withFont(font))));
  Image image = context->makeImage();
  int ink = 0;
  for (int y = 0; y < 60; ++y) {
    // The top byte of a pixel is its alpha, so this counts the pixels that are more than about
    // half covered.
    for (int x = 0; x < 200; ++x) ink += (image.pixel(x, y) >> 24) > 128;
  }
  return ink;
}

TEST(DrawingTest, VariableWeightsAndSlantReachTheRenderer) {
  Font inter = *Font::fromFile(interVariable, 36);
  const int thin = inkOfWord(inter.withWeight(100), u"wow");
  const int black = inkOfWord(inter.withWeight(900), u"wow");
  // The same word is set in both weights, so the extra ink comes from the weight. If the variation
  // did not reach the renderer, both counts would be equal.
  EXPECT_GT(black, thin * 2);
  // A slanted "l" leans: its top-right ink moves right of the upright one's.
  auto rightmostInkAtTop = [](const Font& font) {
    std::optional<BitmapContext> context = BitmapContext::create(60, 60, true);
    context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
    context->setTextPosition({20, 50});
    drawLine(*context, Line::make(AttributedString(u"l", withFont(font))));
    Image image = context->makeImage();
    int right = -1;
    // Reads the row 24 pixels above the baseline, high on the stem, where a slant has moved it
    // furthest. The last inked x wins, and -1 means there was none.
    for (int x = 0; x < 60; ++x) right = (image.pixel(x, 50 - 24) >> 24) > 128 ? x : right;
    return right;
  };
  Font geist40 = geist(40);
  EXPECT_GT(rightmostInkAtTop(geist40.withMatrix(obliqueMatrix)), rightmostInkAtTop(geist40) + 3);
}

TEST(DrawingTest, UnderlinedRunsGetALineBelowTheBaseline) {
  Font font = geist(30);
  // The position is a positive distance below the baseline. The row probed further down is found
  // by adding it to the baseline, so its sign matters.
  ASSERT_GT(font.metrics().underlinePosition, 0);
  ASSERT_GT(font.metrics().underlineThickness, 0);
  Attributes plain = withFont(font);
  Attributes underlined = plain;
  underlined.underline = UnderlineStyle::single;
  AttributedString s(u"no ", plain);
  s.append(u"yes", underlined);
  Line line = Line::make(s);
  std::optional<BitmapContext> context = BitmapContext::create(200, 60, true);
  context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
  context->setTextPosition({10, 35});
  drawLine(*context, line);
  Image image = context->makeImage();
  // A row just under the underline's top: ink across "yes", none under "no".
  const int row = int(35 + font.metrics().underlinePosition + font.metrics().underlineThickness / 2);
  // Index 3 is the "y" of "yes", and the text starts at x = 10.
  const double yes = 10 + line.offsetForStringIndex(3);
  int under = 0, beside = 0;
  for (int x = 0; x < 200; ++x) {
    const bool on = (image.pixel(x, row) >> 24) > 128;
    // This counts the pixels without ink, so 0 means an unbroken line. Two pixels at each end are
    // left out because the edges may be soft.
    if (x > yes + 2 && x < 10 + line.width() - 2) under += !on;  // gaps under "yes"
    // The space after "no" lies in this stretch as well, so the line must not begin early.
    if (x < yes - 2) beside += on;
  }
  EXPECT_EQ(under, 0);
  EXPECT_EQ(beside, 0);
}

TEST(DrawingTest, MathGlyphOutlineFillsLikeTheGlyph) {
  // The lookup by name below needs the bundled fonts to be registered first.
  registerFonts(fontsDir);
  std::optional<Font> math = Font::named("STIXTwoMath-Regular", 48);
  ASSERT_TRUE(math);
  const Glyph integral = *math->glyph(U'∫');
  // Filled as a path in a y-up bitmap, with the glyph origin at (30, 30).
  std::optional<BitmapContext> context = BitmapContext::create(100, 100);
  // The outline is drawn relative to the glyph's origin, and the shift leaves room for the parts
  // below and left of it.
  context->translate(30, 30);
  context->fill(math->outline(integral));
  Image image = context->makeImage();
  const Rect ink = math->bounds(integral);
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool on = (image.pixel(x, y) >> 24) > 128;
      // Image rows count from the top, so y is turned round, and 0.5 gives the pixel's centre. Row
      // 0 has its centre at 99.5 in the bitmap, which is 69.5 above the glyph's origin.
      const graphics::Point p{x + 0.5 - 30, (100 - y - 0.5) - 30};  // back to glyph space
      (ink.insetBy(-1, -1).contains(p) ? inside : outside) += on;
    }
  }
  EXPECT_GT(inside, 100);
  // The box was grown by a pixel, so soft edges do not count as ink outside it.
  EXPECT_EQ(outside, 0);
}

TEST(DrawingTest, DrawingFromSeveralThreadsMatchesDrawingAlone) {
  const AttributedString paragraph = mixedParagraph();
  const Image alone = render(paragraph).image;
  ASSERT_FALSE(alone.isNull());
  // Sized before the threads start: each one writes only its own element, and the vector never
  // moves while they run.
  std::vector<Image> images(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < images.size(); ++t) {
    // The index is captured by value because the loop changes it while the threads run. The
    // paragraph is shared, and with it the fonts it holds, but each render has a bitmap of its
    // own.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) images[t] = render(paragraph).image;
    });
  }
  // The images may be read only after the joins.
  for (std::thread& thread : threads) thread.join();
  for (const Image& image : images) {
    ASSERT_FALSE(image.isNull());
    // Each pixel must be identical, not merely close, so glyphs mixed up between threads would
    // show.
    EXPECT_TRUE(std::equal(alone.pixels(), alone.pixels() + alone.width() * alone.height(), image.pixels()));
  }
}

// A singular or non-finite text or font matrix would put Cairo into an error
// state that ends every later drawing on the surface: such glyphs draw
// nothing, and what is drawn afterwards still shows.
TEST(DrawingTest, DegenerateMatricesDrawNothingAndLaterDrawingWorks) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    graphics::AffineTransform textMatrix;
    FontMatrix fontMatrix;
  };
  // The flattened matrix has entries other than 0, but its determinant is 1 * 0 - 0 * 2 = 0. The
  // scale of 1e-300 is not 0 itself, but its determinant of about 1e-600 is too small for a double
  // and becomes 0.
  const Case cases[] = {
      {"text matrix of scale 0", graphics::AffineTransform::scale(0, 0), {}},
      {"text matrix flattened to a line", {1, 0, 2, 0, 0, 0}, {}},
      {"non-finite text matrix", {nan, 0, 0, -1, 0, 0}, {}},
      {"text matrix too small to invert with the page", graphics::AffineTransform::scale(1e-300, -1e-300), {}},
      {"font matrix of scale 0", graphics::AffineTransform::scale(1, -1), {0, 0, 0, 0}},
      {"non-finite font matrix", graphics::AffineTransform::scale(1, -1), {1, 0, nan, 1}},
  };
  const Font font = geist(40);
  // Glyph numbers belong to the font's face, so the same two serve with each font matrix.
  const std::vector<Glyph> glyphs = {*font.glyph(U'H'), *font.glyph(U'H')};
  const std::vector<graphics::Point> positions = {{0, 0}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<BitmapContext> context = BitmapContext::create(100, 60, true);
    ASSERT_TRUE(context);
    context->setFillColor({0, 0, 0, 1});
    context->setTextMatrix(c.textMatrix);
    context->setTextPosition({10, 50});
    drawGlyphs(*context, font.withMatrix(c.fontMatrix), glyphs, positions);
    // A Cairo context keeps the first error it meets, so one look here covers the calls made so
    // far.
    EXPECT_EQ(cairo_status(context->cairo()), CAIRO_STATUS_SUCCESS);
    // Later text and shapes still draw.
    context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
    // The position is not set again: the text starts at the point given above, so the new matrix
    // must leave that point alone.
    drawGlyphs(*context, font, glyphs, positions);
    context->setFillColor({1, 0, 0, 1});
    context->fillRect({90, 0, 10, 10});
    const Image image = context->makeImage();
    // The area ends at the baseline, y = 50, and takes in the letters that start at x = 10 and x =
    // 40. The red square starts at 90 and adds nothing to the count.
    EXPECT_GT(inkIn(image, {10, 10, 70, 40}), 50);
    EXPECT_EQ(image.colorAt(95, 5), (graphics::Color{1, 0, 0, 1}));
  }
}

}  // namespace
}  // namespace lumard::text
