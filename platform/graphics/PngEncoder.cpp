#include "platform/graphics/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

namespace lumard::graphics {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

bool isOpaque(const uint32_t* pixels, size_t count) {
  return std::all_of(pixels, pixels + count, [](uint32_t p) { return (p >> 24) == 0xff; });
}

// One row in PNG byte order; alpha is divided out with cairo's rounding so
// the decoded colours match its writer's.
void convertRow(const uint32_t* in, int width, bool opaque, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (opaque) {
      *out++ = uint8_t(r);
      *out++ = uint8_t(g);
      *out++ = uint8_t(b);
      continue;
    }
    const uint32_t a = p >> 24;
    if (a == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
    } else {
      out[0] = uint8_t((r * 255 + a / 2) / a);
      out[1] = uint8_t((g * 255 + a / 2) / a);
      out[2] = uint8_t((b * 255 + a / 2) / a);
      out[3] = uint8_t(a);
    }
    out += 4;
  }
}

// libpng reports errors by longjmp: everything it must not skip over lives
// in the caller.
bool writeRows(png_structp png, png_infop info, const uint32_t* pixels, int width, int height, bool opaque,
               std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white{};
  white.red = white.green = white.blue = 0xff;
  png_set_bKGD(png, info, &white);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    convertRow(pixels + size_t(y) * size_t(width), width, opaque, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> out;
  if (!pixels || width <= 0 || height <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  const bool opaque = isOpaque(pixels, size_t(width) * size_t(height));
  std::vector<uint8_t> row(size_t(width) * (opaque ? 3 : 4));
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  const bool ok = writeRows(png, info, pixels, width, height, opaque, row);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace lumard::graphics
