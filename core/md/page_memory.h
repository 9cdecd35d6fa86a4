// Storage for the large arrays of a parse (the node records above all).
//
// A first write to a fresh 4 KiB page costs a page fault, and on virtual
// machines a fault costs more than the parse work on that page. Blocks of
// `kMappedBlockMin` bytes and more are therefore mapped on their own, aligned
// to and asking for 2 MiB transparent huge pages, so one fault covers 512
// small pages; they grow by remapping, without a copy, and shrink in place.
// Where the system has no such pages, or under AddressSanitizer (whose heap
// checks a mapping would bypass), every block comes from the C heap.
//
// A thread keeps the six largest blocks it released last (64 MiB at most)
// for its next parse, whose pages are then already there: a document is
// mostly parsed again where the last one was, and its old result freed. The
// kept blocks are unmapped when the thread ends.
#pragma once

#include <cstddef>

namespace lumard::md {

inline constexpr size_t kMappedBlockMin = size_t(256) << 10;

// Whether blocks of `bytes` are mapped rather than taken from the C heap.
bool mappedBlocks(size_t bytes);

// A mapping: its start and its exact length in bytes.
struct MappedBlock {
  void *data = nullptr;
  size_t length = 0;
};

// A mapped block of at least `bytes` (contents undefined); data is null when
// memory runs out.
MappedBlock mapBlock(size_t bytes);
// The block resized to hold `bytes` (possibly moved, contents kept); data is
// null when memory runs out, and the old block is then unchanged.
MappedBlock remapBlock(MappedBlock block, size_t bytes);
// Returns the whole pages past the first `bytes` to the system.
MappedBlock trimBlock(MappedBlock block, size_t bytes);
// Releases a block, possibly keeping it for the thread's next mapBlock.
void unmapBlock(MappedBlock block);

}  // namespace lumard::md
