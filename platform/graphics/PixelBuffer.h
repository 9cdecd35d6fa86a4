// Memory for a bitmap's pixels. A page image is megabytes of fresh memory,
// and on virtual machines each first touch of a 4 KiB page costs tens of
// microseconds: large buffers are asked for in huge pages, which turns
// thousands of such faults into a handful.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumard::graphics {

// Room for `count` pixels, not cleared; null when memory is short.
std::shared_ptr<uint32_t> allocatePixels(size_t count);

}  // namespace lumard::graphics
