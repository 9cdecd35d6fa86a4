#include "platform/memory/LargePages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace lumard::memory {

#if defined(__GLIBC__)
namespace {

constexpr uintptr_t largePage = uintptr_t(2) << 20;
// Address space only: pages become memory when touched.
constexpr size_t heapReserve = size_t(1) << 30;

// Under a cap on address space, a quarter of it at most, so that thread
// stacks and mappings still fit.
size_t reserve() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return heapReserve;
  return std::min<size_t>(heapReserve, limit.rlim_cur / 4);
}

}  // namespace

void preferLargePages() {
  // Every request comes from the heap, where freed memory is reused,
  // instead of fresh mappings that fault in again page by page; and freed
  // memory stays in the heap, already faulted in.
  if (mallopt(M_MMAP_MAX, 0) != 1) return;
  // One arena for every thread: a worker's own arena grows a fresh mapping
  // of small pages a page at a time (a system call and a fault each), and
  // laying out a million blocks over the cores spent most of its time
  // there. In the one heap, its pages are the large ones below; workers
  // that make many small records keep them in buffers of their own (see
  // BufferVector.h), so they take its lock once per slab, not per record.
  mallopt(M_ARENA_MAX, 1);
  // Never trimmed: trimming would give back the marked range.
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // Grow the heap once by the reserve and mark that range for large pages.
  mallopt(M_TOP_PAD, int(reserve()));
  const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  void *probe = std::malloc(1 << 20);
  const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);  // glibc's default, for any later growth
  if (probe && after > before) {
    const uintptr_t start = (before + largePage - 1) & ~(largePage - 1);
    const uintptr_t end = after & ~(largePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
  }
  std::free(probe);
}
#else
void preferLargePages() {}
#endif

}  // namespace lumard::memory
