// Writing a first screen (1600 × 2000 pixels) as PNG: our writer against
// zlib's fastest level over the same up-filtered rows, the peer it replaced
// (which had those rows made for it by libpng besides). Two pages: one line
// of ink on paper, and a screen full of text-like rows.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/PngEncoder.h"

namespace {

constexpr int width = 1600, height = 2000;
constexpr uint32_t paper = 0xfffcfbf9u;

// Lines of 40 pixel rows with 28 rows of "glyphs" (short runs of grey
// shades) each; `lines` of them from the top, paper below.
std::vector<uint32_t> page(int lines) {
  std::vector<uint32_t> pixels(size_t(width) * height, paper);
  uint32_t seed = 7;
  for (int line = 0; line < lines; ++line) {
    for (int y = line * 40 + 80; y < line * 40 + 108 && y < height; ++y) {
      uint32_t *row = pixels.data() + size_t(y) * width;
      for (int x = 96; x < width - 96; ++x) {
        seed = seed * 1103515245u + 12345u;
        if ((x / 9 + y / 3) % 4 == 0) continue;  // gaps between "words"
        const uint32_t g = (seed >> 24) & 0xff;
        row[x] = 0xff000000u | g << 16 | g << 8 | g;
      }
    }
  }
  return pixels;
}

const std::vector<uint32_t> &pageOf(int64_t kind) {
  static const std::vector<uint32_t> sparse = page(1), dense = page(47);
  return kind == 0 ? sparse : dense;
}

void BM_EncodePng(benchmark::State &state) {
  const std::vector<uint32_t> &pixels = pageOf(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = lumard::graphics::encodePng(pixels.data(), width, height).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the rows already filtered "up", compressed at zlib's level 1.
void BM_ZlibFastestOfFilteredRows(benchmark::State &state) {
  const std::vector<uint32_t> &pixels = pageOf(state.range(0));
  std::vector<uint8_t> filtered(size_t(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    uint8_t *out = filtered.data() + size_t(y) * (width * 3 + 1);
    *out++ = 2;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x], q = y ? pixels[size_t(y - 1) * width + x] : 0;
      for (int shift : {16, 8, 0}) *out++ = uint8_t((p >> shift) - (y ? (q >> shift) : 0));
    }
  }
  std::vector<uint8_t> out(compressBound(uLong(filtered.size())));
  uLongf bytes = 0;
  for (auto _ : state) {
    bytes = uLongf(out.size());
    compress2(out.data(), &bytes, filtered.data(), uLong(filtered.size()), Z_BEST_SPEED);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ZlibFastestOfFilteredRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
