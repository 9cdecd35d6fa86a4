// Every way of blending coverage (plain, SSE2, AVX2 where the processor has
// them) gives the plain arithmetic's pixels, for every row width and
// remainder, colours opaque, translucent and clear, pixels that are not
// validly premultiplied (so sums saturate), and leaves pixels outside the
// box alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/graphics/CoverageBlending.h"

namespace lumard::graphics {
namespace {

TEST(CoverageBlending, EveryWayGivesThePlainPixels) {
  std::mt19937 random(3);
  constexpr long stride = 40, rows = 4, targetWidth = 32;
  for (std::uint32_t color : {0xff1a334du, 0x8c800000u, 0x00000000u, 0xffffffffu}) {
    for (long width = 1; width <= 23; ++width) {
      std::vector<std::uint8_t> coverage(stride * rows + 8);
      for (std::uint8_t& m : coverage) {
        const unsigned r = random() % 4;
        m = r == 0 ? 0 : r == 1 ? 255 : std::uint8_t(random());
      }
      std::vector<std::uint32_t> start(targetWidth * rows);
      for (std::uint32_t& p : start) p = random();
      std::vector<std::uint32_t> plain = start;
      blendCoverageBy(BlendWay::plain, color, coverage.data(), stride, plain.data() + 1, targetWidth * 4, width, 3);
      for (BlendWay way : {BlendWay::sse2, BlendWay::avx2}) {
        std::vector<std::uint32_t> other = start;
        if (!blendCoverageBy(way, color, coverage.data(), stride, other.data() + 1, targetWidth * 4, width, 3))
          continue;
        EXPECT_EQ(other, plain) << "way " << int(way) << ", width " << width << ", colour " << std::hex << color;
      }
      // Outside the box nothing moves.
      for (long y = 0; y < rows; ++y)
        for (long x = 0; x < targetWidth; ++x)
          if (y >= 3 || x == 0 || x > width) EXPECT_EQ(plain[y * targetWidth + x], start[y * targetWidth + x]);
    }
  }
}

TEST(CoverageBlending, MatchesPixmansRoundingOnKnownPixels) {
  // Half-covered opaque black over white: 255·(1 − 128/255) rounds to 127;
  // full coverage takes the colour; none leaves the pixel.
  const std::uint8_t coverage[16] = {128, 255, 0, 1};
  std::uint32_t pixels[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
  blendCoverage(0xff000000u, coverage, 16, pixels, 16, 4, 1);
  EXPECT_EQ(pixels[0], 0xff7f7f7fu);
  EXPECT_EQ(pixels[1], 0xff000000u);
  EXPECT_EQ(pixels[2], 0xffffffffu);
  EXPECT_EQ(pixels[3], 0xfffefefeu);
}

}  // namespace
}  // namespace lumard::graphics
