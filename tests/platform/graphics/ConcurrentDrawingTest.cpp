/*
 * Draws the same set of scenes first on one thread and then on eight at once, and compares the
 * pixels exactly. Each call makes its own bitmap context, so the source image is the one drawing
 * input the threads share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/graphics/Context.h"

using namespace lumard::graphics;

namespace {

// A scene touching every kind of drawing; `shared` is one image used by all.
Image drawScene(const Image& shared, int seed) {
  // Even seeds start with y down and odd ones with y up; with the rotation below, the seeds give
  // different scenes.
  auto c = *BitmapContext::create(120, 90, seed % 2 == 0);
  c.setFillColor(Color::rgb(0.9, 0.9, 0.85));
  c.fillRect({0, 0, 120, 90});
  c.save();
  c.translate(10, 10);
  c.rotate(0.1 * seed);
  c.setStrokeColor(Color::rgb(0.2, 0.3, 0.8));
  c.setLineWidth(2.5);
  c.setLineDash(1, {4, 2});
  Path p = Path::roundedRect({0, 0, 60, 40}, 6, 6);
  p.addArc({30, 20}, 15, 0, 5, false);
  c.stroke(p);
  c.setFillColor(Color::rgb(1, 0.5, 0, 0.6));
  c.fill(p, FillRule::evenOdd);
  c.restore();
  c.save();
  c.clipToMask(shared, {60, 30, 50, 50});
  c.setFillColor(Color::rgb(0, 0.6, 0.2));
  c.fillEllipse({55, 25, 60, 60});
  c.restore();
  c.setAlpha(0.7);
  c.drawImage(shared, {5, 50, 40, 30}, InterpolationQuality::high);
  return c.makeImage();
}

Image gradient() {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Alpha grows with x from 0 to 252. Red is at most alpha and blue is half of it, which keeps
      // the pixels validly premultiplied: at x = 63, y = 63 they are 252, 252 and 126.
      uint32_t a = static_cast<uint32_t>(x * 4);
      px[y * 64 + x] = (a << 24) | ((a * y / 63) << 16) | (a / 2);
    }
  }
  return Image::fromPremultipliedArgb(64, 64, std::move(px));
}

}  // namespace

// Separate bitmap contexts drawn from several threads at once, sharing one
// image, give exactly what one thread alone draws.
TEST(ConcurrentDrawing, SeparateContextsOnManyThreads) {
  const Image shared = gradient();
  constexpr int kThreads = 8;
  std::vector<std::vector<uint32_t>> expected;
  for (int i = 0; i < kThreads; ++i) {
    Image img = drawScene(shared, i);
    expected.emplace_back(img.pixels(), img.pixels() + img.width() * img.height());
  }
  // Sized before the threads start, so each one writes to its own element and the outer vector
  // does not move.
  std::vector<std::vector<uint32_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        Image img = drawScene(shared, i);
        results[i].assign(img.pixels(), img.pixels() + img.width() * img.height());
        // Stopping at the first mismatch keeps the differing pixels for the comparison after the
        // joins; a later round could overwrite them with a good result.
        if (results[i] != expected[i]) return;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], expected[i]) << "thread " << i;
}
