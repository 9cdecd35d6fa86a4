#include "platform/graphics/PixelBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace lumard::graphics {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

}  // namespace

std::shared_ptr<uint32_t> allocatePixels(size_t count) {
  if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(uint32_t) - hugePage) return nullptr;
  const size_t bytes = count * sizeof(uint32_t);
  void *memory = nullptr;
  if (bytes >= hugePage) {
    // Whole, aligned huge pages: the kernel backs only such ranges with them.
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    memory = std::aligned_alloc(hugePage, rounded);
    if (memory) ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: failure leaves small pages
  } else {
    memory = std::malloc(bytes);
  }
  if (!memory) return nullptr;
  return std::shared_ptr<uint32_t>(static_cast<uint32_t *>(memory), [](uint32_t *p) { std::free(p); });
}

}  // namespace lumard::graphics
