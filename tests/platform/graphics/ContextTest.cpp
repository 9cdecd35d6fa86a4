/*
 * Draws small scenes through the graphics contexts and checks single pixels, whole images or the
 * files written. Bitmap tests follow one path: create a context, set state, draw, then take an
 * Image and read premultiplied ARGB values from it. The PNG tests decode both our encoder's output
 * and that of cairo's writer with cairo and compare the pixels. Further tests feed in unusable
 * numbers and far coordinates, and one writes a PDF and counts its pages in the raw bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PngEncoder.h"

using namespace lumard::graphics;

namespace {

constexpr Color kRed = Color::rgb(1, 0, 0);
constexpr Color kBlue = Color::rgb(0, 0, 1);

// A transparent 100 × 100 bitmap with y pointing down.
BitmapContext page() { return *BitmapContext::create(100, 100, true); }

uint32_t argb(const Image& image, int x, int y) { return image.pixel(x, y); }

// Both checks are exact, so the tests sample pixels well inside a shape, away from blended edges.
bool isRed(const Image& image, int x, int y) { return argb(image, x, y) == 0xffff0000u; }
bool isClear(const Image& image, int x, int y) { return argb(image, x, y) == 0; }

// A 2 × 2 image: top row red, bottom row blue.
Image redOverBlue() {
  return Image::fromPremultipliedArgb(2, 2, {0xffff0000u, 0xffff0000u, 0xff0000ffu, 0xff0000ffu});
}

}  // namespace

// Width 32767 is accepted and 32768 is not; zero and negative sizes are refused as well.
TEST(BitmapContext, SizesOutsideCairosLimitsGiveNone) {
  EXPECT_FALSE(BitmapContext::create(0, 10));
  EXPECT_FALSE(BitmapContext::create(10, -1));
  EXPECT_FALSE(BitmapContext::create(32768, 1));
  auto wide = BitmapContext::create(32767, 1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->pixelWidth(), 32767);
}

TEST(BitmapContext, StartsYUpUnlessFlipped) {
  auto up = *BitmapContext::create(10, 10);
  up.setFillColor(kRed);
  up.fillRect({0, 0, 10, 1});
  Image a = up.makeImage();
  EXPECT_TRUE(isRed(a, 5, 9));  // y = 0 is the bottom row
  EXPECT_TRUE(isClear(a, 5, 0));

  auto down = *BitmapContext::create(10, 10, true);
  down.setFillColor(kRed);
  down.fillRect({0, 0, 10, 1});
  EXPECT_TRUE(isRed(down.makeImage(), 5, 0));
}

TEST(Context, ImagesStandUprightInAYUpSpace) {
  // Unflipped: drawn as is.
  auto up = *BitmapContext::create(10, 10);
  // Without interpolation the 2 × 2 image becomes hard-edged blocks of 5 pixels, red in rows 0 to
  // 4 and blue in rows 5 to 9. Smoothing would mix the colours near the boundary.
  up.drawImage(redOverBlue(), {0, 0, 10, 10}, InterpolationQuality::none);
  Image a = up.makeImage();
  EXPECT_TRUE(isRed(a, 5, 1));
  EXPECT_EQ(argb(a, 5, 8), 0xff0000ffu);

  // A y-down page draws images upright by flipping around the rect.
  auto down = page();
  down.save();
  // Maps image-space y to 60 − y on the page, so the rect covers x 10 to 50 and y 20 to 60. Its
  // upper edge, y = 40, lands on row 20, which puts red at row 25 and blue at row 55.
  down.translate(10, 60);
  down.scale(1, -1);
  down.drawImage(redOverBlue(), {0, 0, 40, 40}, InterpolationQuality::none);
  down.restore();
  Image b = down.makeImage();
  EXPECT_TRUE(isRed(b, 30, 25));
  EXPECT_EQ(argb(b, 30, 55), 0xff0000ffu);
  EXPECT_TRUE(isClear(b, 30, 61));
}

TEST(Context, FillRules) {
  Path nested = Path::rect({10, 10, 80, 80});
  nested.addRect({30, 30, 40, 40});  // same direction
  for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd}) {
    auto c = page();
    c.setFillColor(kRed);
    c.fill(nested, rule);
    Image img = c.makeImage();
    EXPECT_TRUE(isRed(img, 20, 20));
    // Both rects wind the same way, so the centre has winding number 2. Non-zero fills it, while
    // even-odd leaves a hole.
    EXPECT_EQ(isRed(img, 50, 50), rule == FillRule::nonZero);
  }
}

TEST(Context, StateStackRestoresColourTransformClipAndAlpha) {
  auto c = page();
  c.setFillColor(kBlue);
  c.save();
  c.setFillColor(kRed);
  c.setAlpha(0.5);
  c.translate(50, 0);
  // The clip is placed after the translation, so it covers x 50 to 60 and y 0 to 10 on the page.
  // The large fill below is cut to that square: (55, 5) is painted and (65, 5) is not.
  c.clip(Rect{0, 0, 10, 10});
  c.fillRect({0, 0, 100, 100});
  c.restore();
  EXPECT_EQ(c.fillColor(), kBlue);
  EXPECT_EQ(c.alpha(), 1);
  EXPECT_TRUE(c.ctm().isIdentity());
  c.fillRect({0, 50, 10, 10});
  c.restore();  // unbalanced: ignored
  Image img = c.makeImage();
  EXPECT_EQ(argb(img, 55, 5), 0x80800000u);  // half-transparent red, premultiplied
  EXPECT_TRUE(isClear(img, 65, 5));
  EXPECT_EQ(argb(img, 5, 55), 0xff0000ffu);
}

TEST(Context, StrokeStyle) {
  auto c = page();
  c.setStrokeColor(kRed);
  c.setLineWidth(4);
  c.setLineCap(LineCap::butt);
  // Ink runs from 0 to 10 and 20 to 30, with a gap between. The 4-wide line centred on y = 50
  // covers rows 48 to 51, so (25, 51) is inked and (5, 53) is clear. Butt caps matter here, since
  // longer caps would reach into the gaps.
  c.setLineDash(0, {10, 10});
  Path line;
  line.moveTo({0, 50});
  line.lineTo({100, 50});
  c.stroke(line);
  Image img = c.makeImage();
  EXPECT_TRUE(isRed(img, 5, 50));
  EXPECT_TRUE(isClear(img, 15, 50));
  EXPECT_TRUE(isRed(img, 25, 51));
  EXPECT_TRUE(isClear(img, 5, 53));
}

TEST(Context, ClipToMaskUsesTheImagesAlpha) {
  // Left half opaque, right half transparent.
  Image mask = Image::fromPremultipliedArgb(4, 1, {0xff000000u, 0xff000000u, 0, 0});
  auto c = page();
  c.save();
  c.translate(0, 100);
  c.scale(1, -1);  // y up, as masks expect
  // The four mask pixels stretch over x 20 to 80, 15 units each, so the opaque half ends at x =
  // 50. The fill shows at x = 30 but not at x = 70.
  c.clipToMask(mask, {20, 20, 60, 60});
  c.setFillColor(kRed);
  c.fillRect({0, 0, 100, 100});
  c.restore();
  c.setFillColor(kBlue);
  c.fillRect({0, 0, 5, 5});  // after restore the mask is gone
  Image img = c.makeImage();
  EXPECT_TRUE(isRed(img, 30, 50));
  EXPECT_TRUE(isClear(img, 70, 50));
  EXPECT_TRUE(isClear(img, 10, 50));  // outside the mask's rect
  EXPECT_EQ(argb(img, 2, 2), 0xff0000ffu);
}

// Each of these would put a bare cairo_t into an error state, wrap its
// fixed-point coordinates, or draw garbage. After each the context must still
// draw normally, and nothing may land where it should not.
TEST(Context, BadNumbersNeverBlankThePage) {
  struct Case {
    const char* name;
    std::function<void(Context&)> misuse;
  };
  Path nanPath;
  nanPath.moveTo({0, 0});
  nanPath.lineTo({NAN, 50});
  nanPath.lineTo({50, 50});
  // Shapes that could validly be drawn under a repaired setting are put off the 100 × 100 page, so
  // a fallback to a plain stroke is allowed. The singular matrix has determinant 1 × 4 − 2 × 2 =
  // 0. The tiny dash would mean about 20 / 2e-9 = 1e10 dashes around a 5 × 5 rect.
  const Case cases[] = {
      {"scale by zero", [](Context& c) { c.scale(0, 0); c.fillRect({0, 0, 100, 100}); }},
      {"non-finite scale", [](Context& c) { c.scale(NAN, 1); c.fillRect({0, 0, 100, 100}); }},
      {"infinite translation", [](Context& c) { c.translate(INFINITY, 0); c.fillRect({0, 0, 9, 9}); }},
      {"overflowing scale", [](Context& c) { c.scale(1e200, 1e200); c.fillRect({0, 0, 1, 1}); }},
      {"singular matrix", [](Context& c) { c.concat({1, 2, 2, 4, 0, 0}); c.fillRect({0, 0, 9, 9}); }},
      {"negative dash", [](Context& c) { c.setLineDash(0, {4, -1}); c.strokeRect({200, 200, 5, 5}); }},
      {"all-zero dash", [](Context& c) { c.setLineDash(0, {0, 0}); c.strokeRect({200, 200, 5, 5}); }},
      {"non-finite dash", [](Context& c) { c.setLineDash(NAN, {NAN, 2}); c.strokeRect({200, 200, 5, 5}); }},
      {"tiny dash", [](Context& c) { c.setLineDash(0, {1e-9, 1e-9}); c.strokeRect({200, 200, 5, 5}); }},
      {"non-finite line width", [](Context& c) { c.setLineWidth(NAN); c.setLineWidth(-3); c.strokeRect({200, 200, 5, 5}); }},
      {"huge line width", [](Context& c) { c.setLineWidth(1e30); c.strokeRect({1e6, 1e6, 5, 5}); }},
      {"non-finite colour", [](Context& c) { c.setFillColor({NAN, INFINITY, -1, NAN}); c.setAlpha(NAN); c.fillRect({200, 200, 5, 5}); }},
      {"non-finite path", [&](Context& c) { c.fill(nanPath); c.stroke(nanPath); }},
      {"non-finite rect", [](Context& c) { c.fillRect({NAN, 0, 10, 10}); c.drawImage(redOverBlue(), {0, 0, INFINITY, 5}); }},
      {"non-finite clip", [&](Context& c) { c.clip(nanPath); c.fillRect({0, 0, 100, 100}); }},
      {"null mask", [](Context& c) { c.clipToMask(Image(), {0, 0, 10, 10}); c.fillRect({0, 0, 100, 100}); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = page();
    // Misuse happens inside a save and restore pair, in blue, so the red square afterwards tests
    // whether the context recovered.
    c.save();
    c.setFillColor(kBlue);
    c.setStrokeColor(kBlue);
    k.misuse(c);
    c.restore();
    c.setFillColor(kRed);
    c.fillRect({60, 60, 10, 10});
    // An error in a cairo_t is sticky: later drawing calls do nothing, and the rest of the page
    // would stay blank without a message.
    EXPECT_EQ(cairo_status(c.cairo()), CAIRO_STATUS_SUCCESS);
    Image img = c.makeImage();
    EXPECT_TRUE(isRed(img, 65, 65));
    // This corner is outside the red square, so paint here would be blue left by the misuse.
    EXPECT_TRUE(isClear(img, 95, 95));
  }
}

// Far coordinates beyond cairo's 24.8 fixed-point range must keep their
// geometry where it crosses the page.
TEST(Context, FarCoordinatesKeepTheirGeometry) {
  auto c = page();
  c.setFillColor(kRed);
  // Ends near x = 1e12, while 24.8 fixed point stops at 2^23 = 8388608. Rows 10 to 19 must be
  // filled from edge to edge.
  c.fillRect({-1e12, 10, 2e12 + 5, 10});  // a band across the whole page
  c.setStrokeColor(kBlue);
  c.setLineWidth(2);
  Path diagonal;  // y = x, from very far away to very far away
  diagonal.moveTo({-1e9, -1e9});
  diagonal.lineTo({3e9, 3e9});
  diagonal.moveTo({1e7, 100 - 1e7});  // y = 100 − x, a single long edge
  diagonal.lineTo({-1e7, 100 + 1e7});
  c.stroke(diagonal);
  // A circle of radius 1e8 whose top edge passes through y = 80.
  c.fillEllipse({50 - 1e8, 80, 2e8, 2e8});
  Image img = c.makeImage();
  EXPECT_TRUE(isRed(img, 0, 15));
  EXPECT_TRUE(isRed(img, 99, 15));
  EXPECT_TRUE(isClear(img, 50, 25));
  EXPECT_EQ(argb(img, 50, 50), 0xff0000ffu);
  // The pixel's centre is (29.5, 70.5), which lies on y = 100 − x. More than half coverage shows
  // the line has not drifted, while its antialiased edges may keep it from full blue.
  EXPECT_GT(argb(img, 29, 70) >> 24, 0x80u);
  EXPECT_TRUE(isClear(img, 30, 60));
  // At 40 units from the circle's top the edge has sunk only 40² / (2 × 1e8) = 0.000008, so on
  // this page it looks like the flat line y = 80. The circle is filled after the strokes and hides
  // the blue line here.
  EXPECT_TRUE(isRed(img, 10, 90));
  EXPECT_TRUE(isClear(img, 10, 75));
}

TEST(Context, TextStateIsOutsideTheGraphicsState) {
  auto c = page();
  c.setTextMatrix(AffineTransform::scale(1, -1));
  c.setTextPosition({3, 4});
  c.save();
  c.setTextPosition({9, 9});
  c.restore();
  // The position set inside the save and restore pair survives the restore, unlike colour, clip or
  // transform.
  EXPECT_EQ(c.textPosition(), (Point{9, 9}));
  EXPECT_EQ(c.textMatrix(), AffineTransform::scale(1, -1));
}

TEST(Context, DrawWithCairoUsesFillColourAlphaAndCollapse) {
  auto c = page();
  c.setFillColor(kRed);
  c.setAlpha(0.5);
  c.drawWithCairo([](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
  });
  c.save();
  // Collapses x to nothing. The callback must then be skipped, as cairo would put the context into
  // an error state on a matrix that cannot be inverted.
  c.scale(0, 1);
  bool called = false;
  c.drawWithCairo([&](cairo_t*) { called = true; });
  c.restore();
  EXPECT_FALSE(called);
  // The callback set no colour itself, so this half-transparent red came from the fill colour and
  // alpha of the context.
  EXPECT_EQ(c.makeImage().pixel(5, 5), 0x80800000u);
}

TEST(Context, DrawWithCairoUnderAnExtraTransform) {
  auto c = page();
  c.setFillColor(kRed);
  // The extra transform moves the callback's rect from the origin to (50, 50), so the origin has
  // to stay clear.
  c.drawWithCairo(AffineTransform::translation(50, 50), [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
  });
  bool called = false;
  c.drawWithCairo(AffineTransform::scale(0, 0), [&](cairo_t*) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(c.ctm().isIdentity());  // only for the call
  EXPECT_EQ(cairo_status(c.cairo()), CAIRO_STATUS_SUCCESS);
  Image img = c.makeImage();
  EXPECT_TRUE(isRed(img, 55, 55));
  EXPECT_TRUE(isClear(img, 5, 5));

  EXPECT_TRUE(cairo_limits::isInRange(c.cairo(), {100, 100}));
  // 1e7 is above 2^23 = 8388608, where cairo's 24.8 coordinates end.
  EXPECT_FALSE(cairo_limits::isInRange(c.cairo(), {1e7, 0}));
  EXPECT_FALSE(cairo_limits::isInRange(c.cairo(), {NAN, 0}));
}

TEST(Image, PngRoundTrip) {
  auto c = page();
  c.setFillColor(kRed);
  c.fillRect({0, 0, 50, 100});
  Image img = c.makeImage();
  std::vector<uint8_t> png = img.encodePng();
  // A PNG starts with an 8-byte signature whose second byte is 'P', so a longer result holds more
  // than the signature.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');

  std::string path = ::testing::TempDir() + "/lumard-roundtrip.png";
  ASSERT_TRUE(img.writePng(path));
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 100);
  cairo_surface_destroy(back);
  std::remove(path.c_str());

  EXPECT_TRUE(Image().encodePng().empty());
  // Three pixels cannot fill 2 × 2, and the mismatch gives a null image rather than a partly
  // filled one.
  EXPECT_TRUE(Image::fromPremultipliedArgb(2, 2, {1, 2, 3}).isNull());
}

namespace {

// The image read back from PNG bytes (premultiplied, as cairo keeps it).
std::vector<uint32_t> decoded(const std::vector<uint8_t>& png, int& width, int& height) {
  struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
  } reader{&png};
  // Cairo takes a plain C callback, so the lambda captures nothing and finds its read position
  // through the closure pointer.
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // Cairo asks for an exact length, so a request past the end is reported as an error instead of
    // copying a short piece.
    if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->bytes->data() + r->at, length, data);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
  std::vector<uint32_t> pixels;
  width = cairo_image_surface_get_width(surface);
  height = cairo_image_surface_get_height(surface);
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, which may be larger than width × 4; copying width pixels from each
    // drops any padding.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  cairo_surface_destroy(surface);
  return pixels;
}

// What cairo's own writer makes of the same pixels.
std::vector<uint8_t> cairoPng(const Image& image) {
  // The surface borrows the image's pixels instead of copying them, so it must be destroyed before
  // the image goes away. The const_cast is there for cairo's signature; writing a PNG only reads
  // them.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())), CAIRO_FORMAT_ARGB32,
      image.width(), image.height(), static_cast<int>(image.bytesPerRow()));
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace

// Snapshots must decode to the very pixels cairo's writer gave, opaque
// (written as RGB) or not (alpha divided out with its rounding).
TEST(Image, PngDecodesLikeCairosWriter) {
  const std::vector<std::vector<uint32_t>> cases = {
      {0xffffffffu, 0xff102030u, 0xff0000ffu, 0xffabcdefu, 0xff000000u, 0xfffefdfcu},
      {0x00000000u, 0x80402010u, 0x01010101u, 0xff00ff00u, 0x7f7f0000u, 0xc0101010u},
  };
  for (const auto& pixels : cases) {
    const Image image = Image::fromPremultipliedArgb(3, 2, pixels);
    int width = 0, height = 0, cairoWidth = 0, cairoHeight = 0;
    const auto ours = decoded(image.encodePng(), width, height);
    // Both files go through the same decoder, so a difference in pixels comes from the encoders.
    const auto theirs = decoded(cairoPng(image), cairoWidth, cairoHeight);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(ours, theirs);
  }
}

namespace {

// A page-like image: paper rows, rows repeated, a few inked rows with ink
// only in their middle, and (when `edge` is not opaque) a right column and
// last row the paper covers only partly.
Image pageLike(int width, int height, uint32_t edge) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xfffafaf8u);
  for (int y = 0; y < height; ++y) {
    uint32_t *row = pixels.data() + size_t(y) * size_t(width);
    // Two neighbouring rows in seven get ink, from a third of the width to just past its middle: x
    // 333 to 500 for width 1001. The remainder below stays under 24 bits, which leaves alpha at
    // 0xff.
    if (y % 7 == 3 || y % 7 == 4) {
      for (int x = width / 3; x < width / 2 + 1; ++x) row[x] = 0xff000000u | uint32_t(x * 37 + y * 11) % 0xffffffu;
    }
    if (y == height / 2) row[0] = 0xff102030u;  // differs at the very start only
    // Set after the ink, so in a one-pixel-wide image this column replaces it. The last row is
    // then overwritten as a whole.
    row[width - 1] = edge;
    if (y == height - 1) std::fill(row, row + width, edge);
  }
  return Image::fromPremultipliedArgb(width, height, pixels);
}

std::vector<uint32_t> pixelsOf(const Image &image) {
  return {image.pixels(), image.pixels() + size_t(image.width()) * size_t(image.height())};
}

}  // namespace

// Rows alike and apart, odd sizes, one pixel, translucent edges and noise:
// our PNG decodes to cairo's writer's pixels, and an opaque image to its
// own pixels.
TEST(Image, PngOfRowsAlikeAndApartDecodesLikeCairosWriter) {
  std::vector<uint32_t> noise(333 * 120);
  // A fixed seed makes the noise the same on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (auto &p : noise) {
    seed = seed * 1103515245u + 12345u;
    // Capping at alpha keeps the pixel valid. With alpha 64 and a random byte of 255, the channels
    // become 64, 32 and 21.
    const uint32_t a = seed >> 24, c = std::min(a, (seed >> 8) & 0xff);
    p = a << 24 | c << 16 | (c / 2) << 8 | c / 3;  // premultiplied: no channel above alpha
  }
  const std::vector<std::pair<std::string, Image>> cases = {
      {"one pixel", Image::fromPremultipliedArgb(1, 1, {0xff123456u})},
      {"one column", pageLike(1, 9, 0xffffffffu)},
      {"opaque page", pageLike(1001, 40, 0xffffffffu)},
      {"translucent edges", pageLike(1001, 40, 0x80807f7eu)},
      {"wide", pageLike(12000, 3, 0xffffffffu)},
      {"noise", Image::fromPremultipliedArgb(333, 120, noise)},
  };
  for (const auto &[name, image] : cases) {
    int width = 0, height = 0, cairoWidth = 0, cairoHeight = 0;
    const auto ours = decoded(image.encodePng(), width, height);
    const auto theirs = decoded(cairoPng(image), cairoWidth, cairoHeight);
    EXPECT_EQ(width, image.width()) << name;
    EXPECT_EQ(height, image.height()) << name;
    EXPECT_TRUE(ours == theirs) << name;
  }
  int width = 0, height = 0;
  const Image opaque = pageLike(1001, 40, 0xffffffffu);
  // Opaque pixels need no division by alpha, so nothing is rounded and they must come back
  // unchanged.
  EXPECT_TRUE(decoded(opaque.encodePng(), width, height) == pixelsOf(opaque));
}

// A writer handed bands, with rows repeated by count, writes the bytes of
// the whole image encoded at once.
TEST(PngRowWriter, BandsAndRepeatedRowsMakeTheWholeImagesBytes) {
  const Image image = pageLike(501, 60, 0xffffffffu);
  const uint32_t *pixels = image.pixels();
  const auto row = [&](int y) { return pixels + size_t(y) * 501; };
  // The temporary file closes itself when the pointer goes out of scope, also when an assertion
  // leaves the test early.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), std::fclose);
  ASSERT_TRUE(file);
  PngRowWriter writer(file.get(), 501, 60, /*opaque=*/true);
  // Rows 0 to 2 are paper alike, as are 5 to 9.
  ASSERT_TRUE(writer.addRows(row(0), 1));
  ASSERT_TRUE(writer.repeatLastRow(2));
  // Sends rows 3 to 5, the last of them plain paper, which the next call repeats for rows 6 to 9.
  // In all, 1 + 2 + 3 + 4 + 50 rows make the 60 announced to the writer; a change to one count
  // must be balanced in another.
  ASSERT_TRUE(writer.addRows(row(3), 3));
  ASSERT_TRUE(writer.repeatLastRow(4));
  ASSERT_TRUE(writer.addRows(row(10), 50));
  ASSERT_TRUE(writer.finish());
  // The stream was just written to, so it has to be repositioned before it can be read.
  std::rewind(file.get());
  std::vector<uint8_t> written;
  // The character is kept as an int so that a 0xff byte is not mistaken for EOF.
  for (int ch; (ch = std::fgetc(file.get())) != EOF;) written.push_back(uint8_t(ch));
  EXPECT_TRUE(written == image.encodePng());
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> other(std::tmpfile(), std::fclose);
  EXPECT_FALSE(PngRowWriter(other.get(), 501, 60, true).repeatLastRow(1));  // no row to repeat yet
}

// Taking the pixels hands them over without a copy; drawing afterwards
// cannot reach them. Large enough for the huge-page buffer.
TEST(BitmapContext, TakenImageIsTheDrawnPixelsAndStaysSo) {
  auto c = *BitmapContext::create(1200, 1000, true);
  c.setFillColor(kRed);
  c.fillRect({0, 0, 50, 100});
  // The copy has to come first, because taking the image leaves the context with none to give.
  const Image copy = c.makeImage();
  const Image taken = c.takeImage();
  ASSERT_FALSE(taken.isNull());
  EXPECT_EQ(std::vector<uint32_t>(taken.pixels(), taken.pixels() + taken.byteCount() / 4),
            std::vector<uint32_t>(copy.pixels(), copy.pixels() + copy.byteCount() / 4));
  EXPECT_TRUE(isRed(taken, 10, 10));
  EXPECT_TRUE(isClear(taken, 1100, 900));
  // Covers the whole page in blue; if the context still shared the buffer, the taken image would
  // change.
  c.setFillColor(kBlue);
  c.fillRect({0, 0, 1200, 1000});
  EXPECT_TRUE(isRed(taken, 10, 10));
  EXPECT_TRUE(isClear(taken, 1100, 900));
  EXPECT_TRUE(c.takeImage().isNull());
  EXPECT_TRUE(c.makeImage().isNull());
}

TEST(PdfContext, WritesPages) {
  std::string path = ::testing::TempDir() + "/lumard-pages.pdf";
  {
    auto pdf = PdfContext::create(path, {200, 100});
    ASSERT_TRUE(pdf);
    pdf->setFillColor(kRed);
    pdf->fillRect({10, 10, 50, 50});
    pdf->save();  // left open: the next page starts clean
    // Leaves a collapsed transform behind on purpose. If it carried over, the next page's ellipse
    // would vanish.
    pdf->scale(0, 0);
    pdf->beginPage({100, 300});
    EXPECT_TRUE(pdf->ctm().isIdentity());
    pdf->fillEllipse({0, 0, 100, 100});
    // The file must be finished and the context gone before the bytes are read back below.
    EXPECT_TRUE(pdf->finish());
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  size_t pages = 0;
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
       at = bytes.find("/Type /Page", at + 1)) {
    // The search text also matches "/Type /Pages", the node that groups the pages. Comparing 12
    // characters, one more than was searched for, leaves those out, and each remaining match adds
    // 1.
    pages += bytes.compare(at, 12, "/Type /Pages") != 0;
  }
  EXPECT_EQ(pages, 2u);
  std::remove(path.c_str());

  // A page without width and a folder that does not exist both give no context.
  EXPECT_FALSE(PdfContext::create(path, {0, 100}));
  EXPECT_FALSE(PdfContext::create("/nonexistent-folder/x.pdf", {10, 10}));
}
