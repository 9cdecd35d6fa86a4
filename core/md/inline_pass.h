// The inline pass: the hook through which the block pass's queue is parsed.
//
// parseInlines visits queue.entries in order and, for each, parses the
// content given by its segments and appends the inline nodes under
// entry.node through `builder` (creation order is the queue order). It may
// resolve reference links through `references` (keys from normalizeLabel).
// Out of memory is thrown as std::bad_alloc. Returns the leaves and inline
// containers that got raw inline HTML somewhere beneath them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "md/definitions.h"
#include "md/inline_queue.h"
#include "md/tree.h"

namespace lumard::md {

PodArray<uint32_t> parseInlines(Builder &builder, const uint8_t *src, size_t len, const InlineQueue &queue,
                  const ReferenceMap &references);

}  // namespace lumard::md
