// Decoding a photo to page size, drawing a page of shapes and images, and
// rendering an SVG: the costs behind image loading and page drawing.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/SvgImage.h"

namespace {

using namespace lumard::graphics;

// A 4000 × 3000 JPEG of smooth gradients, made once.
const std::vector<uint8_t>& photo() {
  // A static local, so the JPEG is encoded once, on the first call; both callers make that call
  // before their timing loops.
  static const std::vector<uint8_t> bytes = [] {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
    guint8* px = gdk_pixbuf_get_pixels(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < 3000; ++y) {
      for (int x = 0; x < 4000; ++x) {
        // Rows are found by stride, as a pixbuf may pad them. Values wrap at 256: x = 300 gives
        // red 44.
        guint8* q = px + y * stride + x * 3;
        q[0] = x % 256, q[1] = y % 256, q[2] = (x + y) % 256;
      }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    // The buffer belongs to GLib, so it is copied into the vector and then released with g_free.
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
    std::vector<uint8_t> out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(p);
    return out;
  }();
  return bytes;
}

void BM_DecodePhotoToPageSize(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = photo();
  for (auto _ : state) {
    auto decoded = decodeImage(bytes, 1800);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodePhotoToPageSize)->Unit(benchmark::kMillisecond);

// One 800 × 1000 point screen at scale 2: code-block backgrounds, rules,
// bullets and a picture, as a page of Markdown draws them.
void BM_DrawPageOfShapes(benchmark::State& state) {
  // Decoded ahead of the loop, which leaves context creation and drawing as the timed work.
  auto decoded = decodeImage(photo(), 1800);
  const Image picture = decoded->image;
  for (auto _ : state) {
    auto c = *BitmapContext::create(1600, 2000);
    // Together these map (x, y) to (2x, 2000 - 2y), so 800 × 1000 points cover the 1600 × 2000
    // bitmap with y running down.
    c.translate(0, 2000);
    c.scale(2, -2);
    c.setFillColor(Color::white(1));
    c.fillRect({0, 0, 800, 1000});
    for (int block = 0; block < 20; ++block) {
      double top = block * 50.0;
      c.setFillColor(Color::hex(0xf4f4f4));
      // The half-point offset centres the 1-point outline on 48.5, so it covers 48 to 49, which is
      // whole pixels 96 to 98 at scale 2.
      c.fill(Path::roundedRect(Rect{48.5, top + 0.5, 703, 39}, 6, 6));
      c.setStrokeColor(Color::hex(0xdddddd));
      c.setLineWidth(1);
      c.stroke(Path::roundedRect(Rect{48.5, top + 0.5, 703, 39}, 6, 6));
      c.setFillColor(Color::hex(0x333333));
      c.fillEllipse({30, top + 15, 5, 5});
      c.fillRect({48, top + 45, 704, 1});
    }
    c.save();
    // Undoes the downward y for the picture alone, which lands at x 100 to 500 and y 600 to 900.
    // Without the restore, the flip would stay in force for later drawing.
    c.translate(100, 900);
    c.scale(1, -1);
    c.drawImage(picture, {0, 0, 400, 300}, InterpolationQuality::high);
    c.restore();
    benchmark::DoNotOptimize(c.cairo());
  }
}
BENCHMARK(BM_DrawPageOfShapes)->Unit(benchmark::kMillisecond);

void BM_RenderSvg(benchmark::State& state) {
  std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='300'>";
  for (int i = 0; i < 200; ++i) {
    text += "<circle cx='" + std::to_string(i * 3) + "' cy='150' r='" + std::to_string(10 + i % 40) +
            "' fill='none' stroke='#369'/>";
  }
  text += "</svg>";
  // Loaded once, so the loop times render() at three times the SVG's declared size.
  auto svg = SvgImage::load(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    Image image = svg->render(1800, 900);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_RenderSvg)->Unit(benchmark::kMillisecond);

}  // namespace
