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

std::shared_ptr<uint32_t> allocateSparsePixels(size_t count) {
  if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(uint32_t) - 2 * hugePage) return nullptr;
  const size_t rounded = (count * sizeof(uint32_t) + hugePage - 1) / hugePage * hugePage;
  // Anonymous pages read as zero and take memory when first written; one
  // spare huge page lets the start be aligned so huge pages can back it.
  const size_t mapped = rounded + hugePage;
  void *memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    // Under a tight address-space limit fresh room may be refused while the
    // heap still holds room freed by layout: take it there, zeroed.
    void *heap = std::calloc(count, sizeof(uint32_t));
    if (!heap) return nullptr;
    return std::shared_ptr<uint32_t>(static_cast<uint32_t *>(heap), [](uint32_t *p) { std::free(p); });
  }
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + hugePage - 1) / hugePage * hugePage;
  ::madvise(reinterpret_cast<void *>(start), rounded, MADV_HUGEPAGE);  // a hint, as above
  return std::shared_ptr<uint32_t>(reinterpret_cast<uint32_t *>(start),
                                   [memory, mapped](uint32_t *) { ::munmap(memory, mapped); });
}

}  // namespace lumard::graphics
