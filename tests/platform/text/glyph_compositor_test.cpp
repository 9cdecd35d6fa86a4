// Glyphs composited straight into a bitmap give Cairo's own pixels: glyph
// by glyph against cairo_show_glyphs, over a translucent background, on
// both image formats, under scales, a rotation, clips, translucent colours
// and context alpha; lines with runs whose glyphs share pixels; targets the
// compositor must leave to Cairo.
#include "FontTestSupport.h"
#include "platform/graphics/Context.h"
#include "platform/text/GlyphCompositor.h"
#include "platform/text/GlyphDrawing.h"
#include "platform/text/Typesetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lumard::text {
namespace {

using namespace testing;

// The surfaces from prepared(), the copy in pixels() and the flipped matrices all rely on this
// size.
constexpr int width = 160, height = 90;

// The font is held by pointer, so the fonts must outlive the list of items.
struct Item {
  const Font* font;
  Glyph glyph;
  graphics::Point at;
  graphics::Color color;
};

// The whole and two clips have edges between pixels; the fractional one cuts through pixels.
enum class Clip { none, whole, two, fractional };

struct Case {
  const char* name;
  cairo_format_t format;
  cairo_matrix_t ctm;
  Clip clip;
  double alpha;
};

// A surface with a translucent gradient, the case's matrix and clip.
cairo_surface_t* prepared(const Case& c, cairo_t** out) {
  cairo_surface_t* surface = cairo_image_surface_create(c.format, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 0.9, 0.2);
  cairo_pattern_add_color_stop_rgba(gradient, 1, 0.2, 0.6, 1, 0.9);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
  if (c.clip == Clip::whole) cairo_rectangle(cr, 10, 7, 120, 70);
  // The comma keeps both rectangles under the one condition. They form a single path, so the clip
  // is their union.
  if (c.clip == Clip::two) cairo_rectangle(cr, 0, 0, 50, 40), cairo_rectangle(cr, 70, 30, 60, 60);
  if (c.clip == Clip::fractional) cairo_rectangle(cr, 10.5, 7.25, 120, 70);
  if (c.clip != Clip::none) cairo_clip(cr);
  // Set last, so that the gradient and the clip stay in device pixels. Under the 1.37 scale a clip
  // edge at y = 7 would land at 80.7 - 1.37 * 7 = 71.11 and cut through pixels.
  cairo_set_matrix(cr, &c.ctm);
  *out = cr;
  // The caller owns both the surface and the context and must destroy them.
  return surface;
}

std::vector<std::uint8_t> pixels(cairo_surface_t* surface) {
  // Cairo wants a flush before the image memory is read directly. The bytes are copied, so the
  // result outlives the surface.
  cairo_surface_flush(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  return {data, data + std::size_t(cairo_image_surface_get_stride(surface)) * height};
}

// The items drawn by a glyph batch (batched) or one cairo_show_glyphs each.
std::vector<std::uint8_t> drawn(const Case& c, const std::vector<Item>& items, bool batched) {
  cairo_t* cr = nullptr;
  cairo_surface_t* surface = prepared(c, &cr);
  {
    // The inner scope ends the Context before the pixels are read and the cairo_t is destroyed.
    graphics::Context context(cr);
    context.setAlpha(c.alpha);
    if (batched) {
      context.drawWithCairo([&](cairo_t* drawing) {
        // The batch gets the context's alpha explicitly; the other branch has it applied through
        // the context.
        GlyphBatch batch(drawing, context.alpha());
        for (const Item& item : items) {
          batch.setColor(item.color);
          batch.addGlyph(*item.font, item.glyph, item.at);
        }
      });
    } else {
      // One call per glyph, in the same order as the batch, so overlapping translucent glyphs
      // build up in the same sequence.
      for (const Item& item : items) {
        context.setFillColor(item.color);
        drawGlyphs(context, *item.font, {&item.glyph, 1}, {&item.at, 1});
      }
    }
  }
  std::vector<std::uint8_t> result = pixels(surface);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return result;
}

// Counts pixels, not bytes: a pixel with several wrong channels adds one. Both buffers must be of
// equal length, as only the first one bounds the loop.
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, cairo_format_t format) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    // RGB24 leaves the top byte undefined.
    const std::size_t bytes = format == CAIRO_FORMAT_RGB24 ? 3 : 4;
    count += std::memcmp(&a[i], &b[i], bytes) != 0;
  }
  return count;
}

// Arguments follow cairo_matrix_init: x' = xx * x + xy * y + x0 and y' = yx * x + yy * y + y0.
cairo_matrix_t matrix(double xx, double yx, double xy, double yy, double x0, double y0) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, xx, yx, xy, yy, x0, y0);
  return m;
}

// Each matrix has a negative yy, so y points up in the drawing. In the flipped case y = 20 lands
// on row 90 - 20 = 70; in the rotated one the flip comes with a turn of about 18 degrees.
const Case cases[] = {
    {"flipped", CAIRO_FORMAT_ARGB32, matrix(1, 0, 0, -1, 0, height), Clip::none, 1},
    {"opaque format", CAIRO_FORMAT_RGB24, matrix(1, 0, 0, -1, 0.5, height), Clip::none, 1},
    {"scaled and clipped", CAIRO_FORMAT_ARGB32, matrix(1.37, 0, 0, -1.37, 0.3, 80.7), Clip::whole, 0.6},
    {"two clips", CAIRO_FORMAT_ARGB32, matrix(2, 0, 0, -2, -3.25, 100), Clip::two, 1},
    {"rotated", CAIRO_FORMAT_ARGB32, matrix(0.95, 0.31, 0.31, -0.95, 10, 80), Clip::none, 1},
    {"fractional clip", CAIRO_FORMAT_ARGB32, matrix(1, 0, 0, -1, 0, height), Clip::fractional, 1},
};

TEST(GlyphCompositor, GlyphsGetCairosPixels) {
  const Font math = *Font::fromFile(stixMath, 16);
  const Font sizes[] = {math, math.withSize(7), math.withSize(33.3), geist(13), geist(13).withMatrix(obliqueMatrix)};
  // A fixed seed gives the same items on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<Item> items;
  const graphics::Color colors[] = {{0.1, 0.2, 0.3, 1}, {1, 0, 0, 0.55}, {0, 0.5, 0.2, 1}};
  for (int i = 0; i < 400; ++i) {
    const Font& font = sizes[random() % std::size(sizes)];
    // Starts at 1 to leave out glyph 0, the .notdef box.
    const Glyph glyph = Glyph(1 + random() % 1200);
    // Many landing on half pixels, some beyond the edges.
    const double x = -30 + (random() % 880) / 4.0 + (random() % 3 ? 0 : 0.0137);
    // Runs from -20 to 109.75 in quarter steps, past both ends of the 90 rows.
    const double y = -20 + (random() % 520) / 4.0;
    // The pointer goes into the sizes array, which lives as long as the items.
    items.push_back({&font, glyph, {x, y}, colors[random() % std::size(colors)]});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> batched = drawn(c, items, true), alone = drawn(c, items, false);
    // The match is exact, with no tolerance for rounding.
    EXPECT_EQ(differing(batched, alone, c.format), 0u);
  }
}

TEST(GlyphCompositor, GlyphsAtTheFarEndOfTheTallestSurfaceGetCairosPixels) {
  const Font font = *Font::fromFile(stixMath, 15);
  // Indexed by the bool below: 1 holds the batched pixels, 0 those of Cairo.
  std::vector<std::uint8_t> results[2];
  for (bool batched : {true, false}) {
    // 32767 is the largest height Cairo allows for an image surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 32767);
    cairo_t* cr = cairo_create(surface);
    // Puts the origin near the bottom edge. A glyph at y = -12 has its baseline at 32740.25 + 12 =
    // 32752.25, and the highest row, at y = 27, at 32713.25.
    cairo_translate(cr, 0.5, 32740.25);
    cairo_scale(cr, 1, -1);
    {
      graphics::Context context(cr);
      context.drawWithCairo([&](cairo_t* drawing) {
        // Optional, so that a batch exists only in the batched pass, yet serves all 40 glyphs
        // there.
        std::optional<GlyphBatch> batch;
        if (batched) batch.emplace(drawing, 1.0);
        for (int i = 0; i < 40; ++i) {
          const Glyph glyph = Glyph(20 + 7 * i);
          // Eight glyphs to a row: i / 8 is an integer division and gives rows 0 to 4.
          const graphics::Point at{(i % 8) * 5.5 - 3, -12.0 + (i / 8) * 9.75};
          if (batched) {
            batch->addGlyph(font, glyph, at);
          } else {
            // Keeps state that one drawing may change from reaching the next glyph.
            cairo_save(drawing);
            drawGlyphs(context, font, {&glyph, 1}, {&at, 1});
            cairo_restore(drawing);
          }
        }
      });
    }
    cairo_surface_flush(surface);
    // Only the last 80 rows are compared, from row 32687 on, which holds all the baselines. A row
    // takes 40 * 4 = 160 bytes.
    const std::uint8_t* data = cairo_image_surface_get_data(surface) + std::size_t(32767 - 80) * 160;
    results[batched].assign(data, data + 80 * 160);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  EXPECT_EQ(results[0], results[1]);
  // Two blank surfaces would also be equal, so some byte must differ from zero.
  EXPECT_NE(std::count(results[1].begin(), results[1].end(), 0), std::ptrdiff_t(results[1].size()));
}

TEST(GlyphCompositor, LinesWhoseGlyphsSharePixelsGetCairosPixels) {
  // Tight ligatures and kerning pairs put neighbouring glyphs on one pixel.
  AttributedString text;
  Attributes attributes;
  attributes.font = geist(15);
  // The line carries no colour of its own, so the context's fill and the batch's colour below must
  // be the same.
  attributes.foregroundFromContext = true;
  text.append(u"ffi fj VAVAV Toyota AVATAR, office", attributes);
  const Line line = Typesetter(text).line({0, text.length()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> results[2];
    for (bool batched : {true, false}) {
      cairo_t* cr = nullptr;
      cairo_surface_t* surface = prepared(c, &cr);
      {
        graphics::Context context(cr);
        context.setAlpha(c.alpha);
        context.setFillColor({0.3, 0.1, 0.1, 0.9});
        if (batched) {
          context.drawWithCairo([&](cairo_t* drawing) {
            GlyphBatch batch(drawing, context.alpha());
            batch.setColor({0.3, 0.1, 0.1, 0.9});
            // Whole and fractional baselines, so the glyphs meet the pixel grid at different
            // heights.
            for (double y : {10.3, 30.5, 52.0}) batch.addLine(line, {2.6, y});
          });
        } else {
          for (double y : {10.3, 30.5, 52.0}) {
            context.setTextPosition({2.6, y});
            drawLine(context, line);
          }
        }
      }
      results[batched] = pixels(surface);
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
    EXPECT_EQ(differing(results[0], results[1], c.format), 0u);
  }
}

TEST(GlyphCompositor, TakesOnlyTargetsCairoCompositesAlike) {
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 20, 20);
  cairo_t* cr = cairo_create(argb);
  // The plain target is accepted first, so each refusal below comes from what was changed since.
  EXPECT_TRUE(GlyphCompositor::over(cr).has_value());
  cairo_save(cr);
  // The right edge falls at 2 + 5.5 = 7.5, in the middle of a pixel.
  cairo_rectangle(cr, 2, 2, 5.5, 5);
  cairo_clip(cr);
  EXPECT_FALSE(GlyphCompositor::over(cr).has_value()) << "a clip through pixels";
  cairo_restore(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  EXPECT_FALSE(GlyphCompositor::over(cr).has_value()) << "copy mode";
  // Back to the default operator, or the group below could be refused because of the copy mode.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The clip lies on whole pixels and makes Cairo create a group just as large, whose origin is
  // then (3, 3) on the device and not (0, 0).
  cairo_rectangle(cr, 3, 3, 5, 5);
  cairo_clip(cr);
  cairo_push_group(cr);
  EXPECT_FALSE(GlyphCompositor::over(cr).has_value()) << "a group, offset on the device";
  // Popping hands over a pattern that the caller must release.
  cairo_pattern_destroy(cairo_pop_group(cr));
  cairo_destroy(cr);
  cr = cairo_create(a8);
  EXPECT_FALSE(GlyphCompositor::over(cr).has_value()) << "an alpha-only surface";
  cairo_destroy(cr);
  cairo_surface_destroy(a8);
  cairo_surface_destroy(argb);
}

}  // namespace
}  // namespace lumard::text
