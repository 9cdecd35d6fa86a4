#include "md/page_memory.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#if defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE) && !defined(__SANITIZE_ADDRESS__)
#define LUMARD_MAPPED_BLOCKS 1
#endif

namespace lumard::md {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallPage = 4096;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

#ifdef LUMARD_MAPPED_BLOCKS

namespace {

// Blocks this thread released, kept for its next parse: the node array and
// the largest working arrays of one parse, at most kKeptMax bytes in all
// (what the largest input takes). Their pages are not handed back with
// MADV_FREE: writing to such pages again costs about as much as faulting
// them in on virtual machines.
constexpr size_t kKeptMax = size_t(64) << 20;
// Trivially destructible, so a document freed while its thread ends (or by
// a static destructor) still finds it; `closed` then sends blocks straight
// back to the system.
struct KeptBlocks {
  MappedBlock blocks[6];
  bool closed;
};
thread_local KeptBlocks kept;

// Unmaps the kept blocks when the thread ends.
struct KeptRelease {
  ~KeptRelease() {
    for (MappedBlock &b : kept.blocks)
      if (b.data) munmap(b.data, b.length);
    kept = KeptBlocks{{}, true};
  }
};
thread_local KeptRelease keptRelease;

MappedBlock freshBlock(size_t bytes) {
  // Whole huge pages, so the tail is no run of small pages; over-mapped by
  // one huge page and cut at both ends so the block starts on a boundary.
  const size_t len = roundUp(bytes, kHugePage);
  void *raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  const uintptr_t start = uintptr_t(raw), end = start + len + kHugePage;
  const uintptr_t aligned = roundUp(start, kHugePage);
  if (aligned > start) munmap(raw, aligned - start);
  if (end > aligned + len) munmap(reinterpret_cast<void *>(aligned + len), end - (aligned + len));
  void *p = reinterpret_cast<void *>(aligned);
  madvise(p, len, MADV_HUGEPAGE);  // a hint: the block works without it
  return {p, len};
}

}  // namespace

bool mappedBlocks(size_t bytes) { return bytes >= kMappedBlockMin; }

MappedBlock mapBlock(size_t bytes) {
  if (bytes > SIZE_MAX / 2) return {};
  // The smallest kept block that fits, else the largest one grown.
  MappedBlock *pick = nullptr;
  for (MappedBlock &b : kept.blocks)
    if (b.data && b.length >= bytes && (!pick || b.length < pick->length)) pick = &b;
  if (!pick)
    for (MappedBlock &b : kept.blocks)
      if (b.data && (!pick || b.length > pick->length)) pick = &b;
  if (!pick) return freshBlock(bytes);
  MappedBlock b = *pick;
  *pick = {};
  if (b.length >= bytes) return b;
  MappedBlock grown = remapBlock(b, bytes);
  if (grown.data) return grown;
  munmap(b.data, b.length);
  return freshBlock(bytes);
}

MappedBlock remapBlock(MappedBlock block, size_t bytes) {
  if (bytes > SIZE_MAX / 2) return {};
  const size_t len = roundUp(bytes, kHugePage);
  if (len == block.length) return block;
  void *p = mremap(block.data, block.length, len, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return {};
  madvise(p, len, MADV_HUGEPAGE);
  return {p, len};
}

MappedBlock trimBlock(MappedBlock block, size_t bytes) {
  const size_t keep = roundUp(bytes, kSmallPage);
  if (keep == 0 || keep >= block.length) return block;
  if (munmap(static_cast<char *>(block.data) + keep, block.length - keep) != 0) return block;
  return {block.data, keep};
}

void unmapBlock(MappedBlock block) {
  if (!block.data) return;
  static_cast<void>(&keptRelease);  // sets up the release at thread end
  if (kept.closed) {
    munmap(block.data, block.length);
    return;
  }
  // Kept in place of an empty slot or of a smaller block.
  MappedBlock *slot = &kept.blocks[0];
  for (MappedBlock &b : kept.blocks)
    if (!b.data || (slot->data && b.length < slot->length)) slot = &b;
  size_t total = block.length;
  for (const MappedBlock &b : kept.blocks)
    if (&b != slot) total += b.length;
  if ((slot->data && slot->length >= block.length) || total > kKeptMax) {
    munmap(block.data, block.length);
    return;
  }
  if (slot->data) munmap(slot->data, slot->length);
  *slot = block;
}

#else

bool mappedBlocks(size_t) { return false; }
MappedBlock mapBlock(size_t) { return {}; }
MappedBlock remapBlock(MappedBlock, size_t) { return {}; }
MappedBlock trimBlock(MappedBlock block, size_t) { return block; }
void unmapBlock(MappedBlock) {}

#endif

}  // namespace lumard::md
