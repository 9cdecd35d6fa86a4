/*
 * Paints one colour into 32-bit pixels through a map of 8-bit coverages. Each channel becomes
 * colour x coverage plus target x (255 - alpha x coverage), with every product divided by 255 and
 * rounded. The sum is written three times, for one, four and eight pixels at once, and all three
 * must round alike so that the result does not depend on the processor. blendCoverage() picks the
 * widest one that can run, while blendCoverageBy() runs the one asked for or reports that it
 * cannot. Both strides count bytes.
 */
#include "platform/graphics/CoverageBlending.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace lumard::graphics {

namespace {

// pixman's product of two 8-bit fractions, x·a/255 rounded.
constexpr std::uint32_t mul8(std::uint32_t x, std::uint32_t a) {
  // Divides by 255 without a division: 200 x 100 gives t = 20128, then (20128 + 78) >> 8 = 78,
  // where 20000 / 255 is 78.43.
  const std::uint32_t t = x * a + 0x80;
  return (t + (t >> 8)) >> 8;
}

// The same for the four channels of a pixel, two at a time.
inline std::uint32_t mul8x4(std::uint32_t x, std::uint32_t a) {
  // Each channel has 16 bits to itself. The largest value reached, 65153 + 254, still fits, so
  // nothing carries into the neighbour.
  std::uint32_t rb = (x & 0x00ff00ffu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  std::uint32_t ag = ((x >> 8) & 0x00ff00ffu) * a + 0x00800080u;
  // These two results stay in the upper byte of their 16 bits, which is already their place in the
  // pixel.
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return rb | ag;
}

// Channel by channel, saturating at 255.
inline std::uint32_t addSaturated8x4(std::uint32_t x, std::uint32_t y) {
  std::uint32_t rb = (x & 0x00ff00ffu) + (y & 0x00ff00ffu);
  // A sum over 255 has bit 8 set, so 0x100 - 1 = 0xff is or-ed in and the channel becomes 255, as
  // with 200 + 100. Otherwise 0x100 is or-ed in and the mask below removes it.
  rb |= 0x01000100u - ((rb >> 8) & 0x00ff00ffu);
  rb &= 0x00ff00ffu;
  std::uint32_t ag = ((x >> 8) & 0x00ff00ffu) + ((y >> 8) & 0x00ff00ffu);
  ag |= 0x01000100u - ((ag >> 8) & 0x00ff00ffu);
  ag &= 0x00ff00ffu;
  return rb | (ag << 8);
}

[[maybe_unused]] void blendPlain(std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride,
                                 std::uint32_t* target, long targetStride, long width, long height) {
  const std::uint32_t alpha = pixel >> 24;
  for (long y = 0; y < height; ++y) {
    const std::uint8_t* m = coverage + y * coverageStride;
    auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) + y * targetStride);
    for (long x = 0; x < width; ++x) {
      if (m[x] == 0) continue;
      // Black, 0xff000000, at coverage 128 over opaque white: the ink adds alpha 128 and the
      // target keeps 127 of 255, giving alpha 255 and grey 127.
      row[x] = addSaturated8x4(mul8x4(pixel, m[x]), mul8x4(row[x], 255 - mul8(alpha, m[x])));
    }
  }
}

#if defined(__SSE2__)

// Four pixels under four coverages, in pixman's own SSE2 arithmetic: x·a/255
// as ((x·a + 128)·257) >> 16, then a saturating add.
class Blend4 {
 public:
  // Widens the colour to 16 bits a channel once for all rows, which leaves room for the 8-bit
  // products.
  explicit Blend4(std::uint32_t pixel)
      : color_(_mm_unpacklo_epi8(_mm_set1_epi32(int(pixel)), _mm_setzero_si128())),
        alpha_(_mm_set1_epi16(short(pixel >> 24))),
        solid_(_mm_set1_epi32(int(pixel))),
        opaque_(pixel >> 24 == 0xff) {}

  __m128i operator()(__m128i d, std::uint32_t four) const {
    // Only a shortcut: with full coverage and full alpha the target's weight is 0, so the sum
    // below would give the colour itself.
    if (four == 0xffffffffu && opaque_) return solid_;
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(0xff);
    // Each pixel's coverage in its four channels.
    __m128i coverage = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
    // Coverages c0 c1 c2 c3 become c0 c0 c1 c1 c2 c2 c3 c3; the next two steps double them again
    // into four of c0 and c1, then four of c2 and c3.
    coverage = _mm_unpacklo_epi16(coverage, coverage);
    const __m128i lowCoverage = _mm_unpacklo_epi32(coverage, coverage);
    const __m128i highCoverage = _mm_unpackhi_epi32(coverage, coverage);
    const __m128i low = multiply(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, multiply(alpha_, lowCoverage)));
    const __m128i high = multiply(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, multiply(alpha_, highCoverage)));
    const __m128i ink = _mm_packus_epi16(multiply(color_, lowCoverage), multiply(color_, highCoverage));
    return _mm_adds_epu8(_mm_packus_epi16(low, high), ink);
  }

 private:
  static __m128i multiply(__m128i v, __m128i a) {
    // The largest sum, 255 x 255 + 128 = 65153, fits 16 unsigned bits, so neither the low product
    // nor the addition loses anything. Taking the high half of the product with 257 then rounds
    // exactly as mul8 does.
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(v, a), _mm_set1_epi16(0x80)), _mm_set1_epi16(0x101));
  }

  __m128i color_, alpha_, solid_;
  bool opaque_;
};

// The first `count` (1 to 3) pixels at `at`, and back.
inline __m128i loadSome(const std::uint32_t* at, long count) {
  if (count == 1) return _mm_cvtsi32_si128(int(at[0]));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  return count == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int(at[2])));
}
inline void storeSome(std::uint32_t* at, long count, __m128i v) {
  if (count == 1) {
    at[0] = std::uint32_t(_mm_cvtsi128_si32(v));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
  // The third pixel lies in bytes 8 to 11, moved down to where a single one can be stored.
  if (count == 3) at[2] = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// Pixels from `x` to the row's end, four at a time, then the last one to
// three through a partial load and store: past them may lie a clip's edge
// or the surface's.
inline void blendRowEnd(const Blend4& blend, const std::uint8_t* m, std::uint32_t* row, long x, long width) {
  for (; x + 4 <= width; x += 4) {
    std::uint32_t four;
    std::memcpy(&four, m + x, 4);
    if (four == 0) continue;
    auto* at = reinterpret_cast<__m128i*>(row + x);
    // Unaligned access, since a row may start at any pixel.
    _mm_storeu_si128(at, blend(_mm_loadu_si128(at), four));
  }
  const long rest = width - x;
  if (rest == 0) return;
  std::uint32_t four;
  // Reads four bytes whatever `rest` is, so a coverage row must be readable up to the next
  // multiple of four.
  std::memcpy(&four, m + x, 4);
  // Drops the coverages past the row: for a rest of 3 the mask is 0xffffff, which keeps the first
  // three bytes in memory.
  four &= (std::uint32_t(1) << (8 * rest)) - 1;
  if (four != 0) storeSome(row + x, rest, blend(loadSome(row + x, rest), four));
}

void blendSse2(std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride, std::uint32_t* target,
               long targetStride, long width, long height) {
  const Blend4 blend(pixel);
  for (long y = 0; y < height; ++y)
    blendRowEnd(blend, coverage + y * coverageStride,
                reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) + y * targetStride), 0,
                width);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define LUMARD_BLEND_AVX2 1

// Compiled for AVX2 whatever the build's own flags, so this and blendAvx2() may run only once the
// processor is known to have it.
__attribute__((target("avx2"))) inline __m256i multiply8(__m256i v, __m256i a) {
  return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(v, a), _mm256_set1_epi16(0x80)),
                            _mm256_set1_epi16(0x101));
}

// Eight pixels at a time where the processor can: the same arithmetic on
// both 128-bit halves; a row's last pixels through a masked load and store.
__attribute__((target("avx2"))) void blendAvx2(std::uint32_t pixel, const std::uint8_t* coverage,
                                               long coverageStride, std::uint32_t* target, long targetStride,
                                               long width, long height) {
  static const std::int32_t ramp[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(0xff);
  const __m256i color = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(pixel)), zero);
  const __m256i alpha = _mm256_set1_epi16(short(pixel >> 24));
  const __m256i solid = _mm256_set1_epi32(int(pixel));
  const bool opaque = pixel >> 24 == 0xff;
  // A width of 21 splits into 16 pixels in whole steps and a rest of 5.
  const long whole = width & ~7L, rest = width - whole;
  // The window slides over the ramp to select `rest` pixels: for 3 it starts at entry 5 and takes
  // three -1 and five 0.
  const __m256i restMask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ramp + 8 - rest));
  // The rest is at most 7, so the shift stays at 56 or below, inside the 64 bits.
  const std::uint64_t restCoverage = rest ? (std::uint64_t(1) << (8 * rest)) - 1 : 0;
  const auto blend = [&](__m256i d, std::uint64_t eight) __attribute__((target("avx2"))) {
    if (eight == ~std::uint64_t(0) && opaque) return solid;
    // Each pixel's coverage in its four channels, in the order the
    // unpacking below takes the pixels (per 128-bit half).
    __m256i wide = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(eight)));
    // Puts each coverage in both 16-bit halves of its pixel. The unpacking then doubles it for
    // pixels 0, 1, 4, 5 in the low part and 2, 3, 6, 7 in the high one, matching how the target is
    // unpacked.
    wide = _mm256_or_si256(wide, _mm256_slli_epi32(wide, 16));
    const __m256i lowCoverage = _mm256_unpacklo_epi32(wide, wide);
    const __m256i highCoverage = _mm256_unpackhi_epi32(wide, wide);
    const __m256i low =
        multiply8(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, multiply8(alpha, lowCoverage)));
    const __m256i high =
        multiply8(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, multiply8(alpha, highCoverage)));
    // Packing also works on each 128-bit half, which undoes that order and brings the pixels back
    // to 0 to 7.
    const __m256i ink = _mm256_packus_epi16(multiply8(color, lowCoverage), multiply8(color, highCoverage));
    return _mm256_adds_epu8(_mm256_packus_epi16(low, high), ink);
  };
  for (long y = 0; y < height; ++y) {
    const std::uint8_t* m = coverage + y * coverageStride;
    auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) + y * targetStride);
    for (long x = 0; x < whole; x += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, m + x, 8);
      if (eight == 0) continue;
      auto* at = reinterpret_cast<__m256i*>(row + x);
      _mm256_storeu_si256(at, blend(_mm256_loadu_si256(at), eight));
    }
    if (rest == 0) continue;
    std::uint64_t eight;
    // Reads eight bytes here, so coverage rows must be readable up to the next multiple of eight;
    // the mask then clears those past the width.
    std::memcpy(&eight, m + whole, 8);
    eight &= restCoverage;
    if (eight == 0) continue;
    auto* at = reinterpret_cast<int*>(row + whole);
    _mm256_maskstore_epi32(at, restMask, blend(_mm256_maskload_epi32(at, restMask), eight));
  }
}
#endif

#endif

}  // namespace

bool blendCoverageBy(BlendWay way, std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride,
                     std::uint32_t* target, long targetStride, long width, long height) {
  // An empty area counts as done before `way` is looked at, even if that way cannot run here.
  if (width <= 0 || height <= 0) return true;
  switch (way) {
    case BlendWay::plain:
      blendPlain(pixel, coverage, coverageStride, target, targetStride, width, height);
      return true;
    case BlendWay::sse2:
#if defined(__SSE2__)
      blendSse2(pixel, coverage, coverageStride, target, targetStride, width, height);
      return true;
#else
      return false;
#endif
    case BlendWay::avx2:
#if defined(LUMARD_BLEND_AVX2)
      // Running the AVX2 code on a processor without it would end in an illegal instruction, so
      // false is returned before any pixel is touched.
      if (!__builtin_cpu_supports("avx2")) return false;
      blendAvx2(pixel, coverage, coverageStride, target, targetStride, width, height);
      return true;
#else
      return false;
#endif
  }
  return false;
}

void blendCoverage(std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride, std::uint32_t* target,
                   long targetStride, long width, long height) {
  if (width <= 0 || height <= 0) return;
#if defined(LUMARD_BLEND_AVX2)
  // Static, so the processor is asked on the first call that has something to draw and the answer
  // is kept.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return blendAvx2(pixel, coverage, coverageStride, target, targetStride, width, height);
#endif
#if defined(__SSE2__)
  blendSse2(pixel, coverage, coverageStride, target, targetStride, width, height);
#else
  blendPlain(pixel, coverage, coverageStride, target, targetStride, width, height);
#endif
}

}  // namespace lumard::graphics
