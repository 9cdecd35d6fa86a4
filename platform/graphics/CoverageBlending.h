// A solid colour drawn over 32-bit premultiplied pixels through 8-bit
// coverage, in pixman's exact arithmetic (what Cairo does for a glyph):
// every channel c = s·m + c·(1 − a·m), each product x·y/255 rounded as
// pixman rounds it, the sum saturating.
#pragma once

#include <cstdint>

namespace lumard::graphics {

// `pixel` is the colour, premultiplied (alpha in the top byte). The box is
// `width` x `height` pixels; coverage rows lie `coverageStride` bytes apart
// and may be read up to eight bytes past the box's right edge (their values
// there are ignored), target rows `targetStride` bytes apart. Pixels
// outside the box are neither read nor written.
void blendCoverage(std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride, std::uint32_t* target,
                   long targetStride, long width, long height);

// The same by one given way (blendCoverage takes the fastest the processor
// has); false, and nothing drawn, where the processor lacks it. For tests.
enum class BlendWay { plain, sse2, avx2 };
bool blendCoverageBy(BlendWay way, std::uint32_t pixel, const std::uint8_t* coverage, long coverageStride,
                     std::uint32_t* target, long targetStride, long width, long height);

}  // namespace lumard::graphics
