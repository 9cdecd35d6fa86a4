// The Markdown parse: size check, UTF-8 check, block pass, inline pass and
// the final pass that fixes depths, numbers headings and marks detached
// nodes unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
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

// The length of a leading byte-order mark (U+FEFF, which many Windows
// editors write first): 3 when `bytes` starts with one, else 0. Readers skip
// it so it counts for nothing, not even a column.
inline size_t byteOrderMark(const uint8_t *bytes, size_t len) {
  return len >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

// Attribute `name` of the opening tag that HTML-made node `node` covers,
// character references decoded, written to at most `cap` bytes of `out`.
// Returns the full decoded length, or -1 when the node is out of range, not
// made from HTML, or its tag has no such attribute.
ptrdiff_t attribute(const Document &doc, uint32_t node, std::string_view name, uint8_t *out, size_t cap);

// Walks the tree from node 0 without recursion: recomputes depths, numbers
// reachable headings in document order and overwrites every node that is not
// reachable as kind unused. Returns the number of reachable headings.
uint32_t finishTree(PodArray<LumardNode> &nodes);

}  // namespace lumard::md
