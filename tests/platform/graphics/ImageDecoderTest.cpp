/*
 * Pictures built in memory are encoded by GdkPixbuf or assembled byte by byte, passed to
 * decodeImage with a limit on the longer side, and judged by reported size, bitmap size and
 * sampled pixels. makePixbuf paints a source and encode turns it into a file's bytes, while gif,
 * withOrientation and pngHeader write the format details by hand. The tests release each source
 * pixbuf once its encoded copies exist, since those own their bytes. The later tests turn to
 * refusals, cut files and decoding from several threads.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/ImageDecoder.h"

using namespace lumard::graphics;

namespace {

using Bytes = std::vector<uint8_t>;

// Straight, not premultiplied, colour in the byte order a GdkPixbuf with alpha stores.
struct Rgba {
  uint8_t r, g, b, a;
};

// Paints each pixel from at(x, y). The caller owns the returned reference and must release it with
// g_object_unref.
GdkPixbuf* makePixbuf(int w, int h, const std::function<Rgba(int, int)>& at) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  guint8* px = gdk_pixbuf_get_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba c = at(x, y);
      // Rows are found through the rowstride because GdkPixbuf may pad them beyond w * 4 bytes.
      guint8* q = px + y * stride + x * 4;
      q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = c.a;
    }
  }
  return p;
}

// Saves p in the named format without taking over its reference. A failed save, such as a format
// with no writer installed, gives an empty vector, so callers can tell an encoding failure from a
// decoding one.
Bytes encode(GdkPixbuf* p, const char* type) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GdkPixbuf* source = p;
  if (std::string(type) == "jpeg" || std::string(type) == "bmp") {  // no alpha
    source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, gdk_pixbuf_get_width(p),
                            gdk_pixbuf_get_height(p));
    gdk_pixbuf_fill(source, 0);
    // Flattens p over the black just filled in, at scale 1 and full opacity, so translucent pixels
    // darken instead of losing their alpha abruptly.
    gdk_pixbuf_composite(p, source, 0, 0, gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), 0,
                         0, 1, 1, GDK_INTERP_NEAREST, 255);
  }
  bool ok = std::string(type) == "jpeg"
                ? gdk_pixbuf_save_to_buffer(source, &buffer, &size, type, nullptr, "quality", "95", nullptr)
                : gdk_pixbuf_save_to_buffer(source, &buffer, &size, type, nullptr, nullptr);
  // Only the temporary flattened copy is released here; p still belongs to the caller.
  if (source != p) g_object_unref(source);
  Bytes out;
  if (ok) out.assign(buffer, buffer + size);
  g_free(buffer);
  return out;
}

// Left half red, right half blue, opaque.
Rgba halves(int x, int w) { return x < w / 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }

// A JPEG with an EXIF block holding only the orientation tag.
Bytes withOrientation(Bytes jpeg, int orientation) {
  // The length 34 counts itself but not the two marker bytes: 2 + 6 for the Exif name + 8 for the
  // TIFF header + 2 for the entry count + 12 for the entry + 4 for the next offset. Adding an
  // entry means changing it. 'II' makes the TIFF numbers little-endian, while the segment length
  // stays big-endian.
  const uint8_t app1[] = {0xff, 0xe1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,
                          'I', 'I', 42, 0, 8, 0, 0, 0,                  // TIFF header
                          1, 0,                                          // one entry
                          0x12, 0x01, 3, 0, 1, 0, 0, 0,                  // orientation, SHORT, 1
                          static_cast<uint8_t>(orientation), 0, 0, 0,    // value
                          0, 0, 0, 0};                                   // no next IFD
  // Offset 2 is just past the start-of-image marker, so this segment comes before those the
  // encoder wrote.
  jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
  return jpeg;
}

// A GIF of the given palette indices (up to four colours), its LZW data
// written with a clear code every two pixels so that codes stay 3 bits wide.
Bytes gif(int w, int h, const std::vector<uint8_t>& indices) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0,
               0x91, 0, 0};
  const uint8_t palette[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  out.insert(out.end(), std::begin(palette), std::end(palette));
  // The last byte is the LZW minimum code size. With 2, codes 0 to 3 are colours, 4 clears the
  // table, 5 ends the data, and codes start 3 bits wide.
  const uint8_t descriptor[] = {0x2c, 0, 0, 0, 0, static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0, 0, 2};
  out.insert(out.end(), std::begin(descriptor), std::end(descriptor));
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs 3-bit codes from the low bit up, as GIF expects. Codes 4, 1, 1 make 4 + 8 + 64 = 0x4c,
  // with one bit left over for the next byte.
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  };
  // After a clear, the second pixel adds table entry 6. A third would add entry 7, fill the 3-bit
  // range and make a decoder read 4-bit codes, so the table is cleared before that.
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) put(4);
    put(indices[i]);
  }
  put(5);
  // The end code seldom finishes on a byte boundary; the leftover bits go out padded with zeros.
  if (bits > 0) data.push_back(acc & 0xff);
  // Each sub-block starts with a one-byte length, hence at most 255 bytes apiece. The zero length
  // after the loop ends the data, and 0x3b ends the file.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
  }
  out.push_back(0);
  out.push_back(0x3b);
  return out;
}

// The CRC that PNG chunks carry, worked out bit by bit without a table. 0u - (c & 1) is all ones
// when the low bit is set and zero otherwise, so the polynomial is mixed in only then.
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The first bytes of a PNG claiming the given size: signature and header only.
Bytes pngHeader(uint32_t w, uint32_t h) {
  // The closing 0, 0, 0, 13 is the big-endian length of the IHDR data: two 4-byte sides and five
  // single bytes.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  Bytes chunk = {'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) chunk.push_back((v >> s) & 0xff);
  }
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  // The CRC covers the chunk's type and data but not its length, which is why the chunk is built
  // apart from out.
  uint32_t crc = crc32(chunk.data(), chunk.size());
  out.insert(out.end(), chunk.begin(), chunk.end());
  for (int s = 24; s >= 0; s -= 8) out.push_back((crc >> s) & 0xff);
  return out;
}

// Allows about 25 levels of 255 per channel, leaving room for lossy formats. Alpha is not
// compared.
bool near(const Color& c, double r, double g, double b) {
  return std::abs(c.red - r) < 0.1 && std::abs(c.green - g) < 0.1 && std::abs(c.blue - b) < 0.1;
}

}  // namespace

TEST(DecodeImage, EveryFormatDecodesUpright) {
  GdkPixbuf* source = makePixbuf(40, 20, [](int x, int) { return halves(x, 40); });
  std::vector<uint8_t> gifIndices;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) gifIndices.push_back(x < 20 ? 0 : 1);
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {{"png", encode(source, "png")},   {"jpeg", encode(source, "jpeg")},
                        {"webp", encode(source, "webp")}, {"gif", gif(40, 20, gifIndices)}};
  g_object_unref(source);
  // The samples at x 5 and 35 keep well away from the colour change at 20, where lossy compression
  // can blend red and blue.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    auto decoded = decodeImage(c.bytes, 1800);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size, (Size{40, 20}));
    EXPECT_EQ(decoded->image.width(), 40);
    EXPECT_EQ(decoded->image.height(), 20);
    EXPECT_TRUE(near(decoded->image.colorAt(5, 10), 1, 0, 0));
    EXPECT_TRUE(near(decoded->image.colorAt(35, 3), 0, 0, 1));
  }
}

TEST(DecodeImage, DecodesAtTheTargetSizeWithoutEnlarging) {
  GdkPixbuf* source = makePixbuf(400, 100, [](int x, int) { return halves(x, 400); });
  Bytes png = encode(source, "png");
  g_object_unref(source);
  // The longer side shrinks from 400 to 100, so the height becomes 100 · 100/400 = 25, while size
  // still reports the original 400 × 100.
  auto small = decodeImage(png, 100);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size, (Size{400, 100}));
  EXPECT_EQ(small->image.width(), 100);
  EXPECT_EQ(small->image.height(), 25);
  auto whole = decodeImage(png, 1800);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->image.width(), 400);
  EXPECT_FALSE(decodeImage(png, 0));
}

TEST(DecodeImage, ExifOrientationTurnsSizeAndPixels) {
  // 800 × 600 with a red top-left quadrant; orientation 6 turns it a quarter
  // clockwise, so the red goes to the top right of a 600 × 800 picture.
  GdkPixbuf* source = makePixbuf(800, 600, [](int x, int y) {
    return x < 400 && y < 300 ? Rgba{255, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
  Bytes jpeg = withOrientation(encode(source, "jpeg"), 6);
  g_object_unref(source);
  // The turned picture is 600 × 800, so the scale is 360/800 = 0.45 and the bitmap 270 × 360. Red
  // then covers x from 135 and y up to 180, which the three samples check from inside and outside.
  auto decoded = decodeImage(jpeg, 360);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size, (Size{600, 800}));
  EXPECT_EQ(decoded->image.width(), 270);
  EXPECT_EQ(decoded->image.height(), 360);
  EXPECT_TRUE(near(decoded->image.colorAt(260, 10), 1, 0, 0));
  EXPECT_TRUE(near(decoded->image.colorAt(10, 10), 1, 1, 1));
  EXPECT_TRUE(near(decoded->image.colorAt(260, 350), 1, 1, 1));
}

TEST(DecodeImage, AlphaIsPremultiplied) {
  GdkPixbuf* source = makePixbuf(2, 1, [](int x, int) {
    return x == 0 ? Rgba{255, 0, 0, 128} : Rgba{0, 0, 0, 0};
  });
  Bytes png = encode(source, "png");
  g_object_unref(source);
  auto decoded = decodeImage(png, 10);
  ASSERT_TRUE(decoded);
  // Alpha 128 is 0x80, and red becomes 255 · 128/255 = 128, also 0x80. The limit of 10 exceeds
  // both sides, so no scaling blurs the two pixels together.
  EXPECT_EQ(decoded->image.pixel(0, 0), 0x80800000u);
  EXPECT_EQ(decoded->image.pixel(1, 0), 0u);
}

TEST(DecodeImage, RefusesBadAndOversizedInput) {
  GdkPixbuf* source = makePixbuf(30, 30, [](int x, int) { return halves(x, 30); });
  Bytes bmp = encode(source, "bmp");
  g_object_unref(source);
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  std::string xpm = "/* XPM */\nstatic char * x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"noise", Bytes(100, 0x5a)},
      {"bmp is not decoded", bmp},
      {"svg is not a raster", Bytes(svg.begin(), svg.end())},
      {"xpm is not decoded", Bytes(xpm.begin(), xpm.end())},
      {"zero width", pngHeader(0, 10)},
      // 10,000 × 10,000 is over the pixel cap: refused from the header alone.
      {"over the pixel cap", pngHeader(10000, 10000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeImage(c.bytes, 100));
  }
  // A null pointer is refused even when the length claims ten bytes.
  EXPECT_FALSE(decodeImage(nullptr, 10, 100));
}

// GdkPixbuf returns truncated files as whole images with uninitialised
// rows; they are refused. Data after a complete file does no harm.
TEST(DecodeImage, TruncatedFilesAreRefused) {
  GdkPixbuf* source = makePixbuf(300, 200, [](int x, int) { return halves(x, 300); });
  std::vector<uint8_t> gifIndices(300 * 200, 1);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {{"png", encode(source, "png")},
                        {"jpeg", encode(source, "jpeg")},
                        {"webp", encode(source, "webp")},
                        {"gif", gif(300, 200, gifIndices)}};
  g_object_unref(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cuts are tried both at full size and reduced to 100, so a truncated file must be noticed
    // whether or not the picture is scaled.
    for (double part : {0.3, 0.9}) {
      Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(c.bytes.size() * part));
      EXPECT_FALSE(decodeImage(cut, 1800));
      EXPECT_FALSE(decodeImage(cut, 100));
    }
    Bytes cut(c.bytes.begin(), c.bytes.end() - 1);
    EXPECT_FALSE(decodeImage(cut, 1800));
    Bytes padded = c.bytes;
    padded.insert(padded.end(), 64, 0);
    EXPECT_TRUE(decodeImage(padded, 1800));
  }
}

TEST(DecodeImage, SeveralThreadsAtOnce) {
  GdkPixbuf* source = makePixbuf(300, 200, [](int x, int) { return halves(x, 300); });
  const Bytes png = encode(source, "png");
  const Bytes jpeg = withOrientation(encode(source, "jpeg"), 8);
  g_object_unref(source);
  // Each thread writes only its own element, so no lock is needed. vector<bool> would not do, as
  // its packed bits share storage between threads.
  std::vector<int> good(8, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 4; ++round) {
        auto d = decodeImage(i % 2 ? png : jpeg, 150);
        // The PNG goes from 300 × 200 to 150 × 100. Orientation 8 turns the JPEG to 200 × 300,
        // which fits as 100 × 150, hence the width of 100.
        good[i] += d && d->image.width() == (i % 2 ? 150 : 100);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int g : good) EXPECT_EQ(g, 4);
}
