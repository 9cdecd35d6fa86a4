// The Markdown parse: size check, UTF-8 check, block pass, inline pass and
// the final pass that fixes depths, numbers headings and marks detached
// nodes unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "md/tree.h"

namespace lumard::md {

// Parses `bytes` into `doc` (which keeps the pointer, not a copy). Returns a
// lumard status: LUMARD_OK, LUMARD_TOO_LARGE, LUMARD_INVALID_UTF8 or
// LUMARD_OUT_OF_MEMORY; on failure `doc` is left empty.
int32_t parse(const uint8_t *bytes, size_t len, Document &doc);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(const uint8_t *bytes, size_t len);

// Walks the tree from node 0 without recursion: recomputes depths, numbers
// reachable headings in document order and overwrites every node that is not
// reachable as kind unused. Returns the number of reachable headings.
uint32_t finishTree(PodArray<LumardNode> &nodes);

}  // namespace lumard::md
