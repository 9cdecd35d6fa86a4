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
bool writeHeader(png_structp png, png_infop info, int width, int height, bool opaque) {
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
  return true;
}

bool writeRows(png_structp png, const uint32_t* pixels, int width, int count, bool opaque,
               std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < count; ++y) {
    convertRow(pixels + size_t(y) * size_t(width), width, opaque, row.data());
    png_write_row(png, row.data());
  }
  return true;
}

bool writeEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

struct PngRowWriter::Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Png() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

namespace {
// A writer to `out` (a FILE*, or a byte vector when `vector` is set).
bool startPng(PngRowWriter::Png& png, void* out, bool vector) {
  png.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png.png) png.info = png_create_info_struct(png.png);
  if (!png.info) return false;
  if (vector)
    png_set_write_fn(png.png, out, appendBytes, flushNothing);
  else
    png_init_io(png.png, static_cast<std::FILE*>(out));
  return true;
}
}  // namespace

PngRowWriter::PngRowWriter(std::FILE* out, int width, int height, bool opaque)
    : png_(std::make_unique<Png>()), width_(width), height_(height), opaque_(opaque), ok_(out && width > 0 && height > 0) {
  ok_ = ok_ && startPng(*png_, out, /*vector=*/false) && writeHeader(png_->png, png_->info, width, height, opaque);
  if (ok_) row_.resize(size_t(width) * (opaque ? 3 : 4));
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::addRows(const uint32_t* pixels, int count) {
  ok_ = ok_ && pixels && count >= 0 && count <= height_ - written_ &&
        writeRows(png_->png, pixels, width_, count, opaque_, row_);
  if (ok_) written_ += count;
  return ok_;
}

bool PngRowWriter::finish() {
  ok_ = ok_ && written_ == height_ && writeEnd(png_->png, png_->info);
  return ok_;
}

std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> out;
  if (!pixels || width <= 0 || height <= 0) return out;
  PngRowWriter::Png png;
  const bool opaque = isOpaque(pixels, size_t(width) * size_t(height));
  std::vector<uint8_t> row(size_t(width) * (opaque ? 3 : 4));
  const bool ok = startPng(png, &out, /*vector=*/true) && writeHeader(png.png, png.info, width, height, opaque) &&
                  writeRows(png.png, pixels, width, height, opaque, row) && writeEnd(png.png, png.info);
  if (!ok) out.clear();
  return out;
}

}  // namespace lumard::graphics
