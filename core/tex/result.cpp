// The exported accessors of a parse result, and the tree check readers use
// before walking nodes they did not build.
#include <lumard/tex.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "tex/ir.h"

extern "C" const LumardTexNode *lumard_tex_nodes(const LumardTexResult *r, size_t *count) {
  *count = size_t(r->node_count);
  return r->nodes;
}

extern "C" const uint8_t *lumard_tex_strings(const LumardTexResult *r, size_t *len) {
  *len = size_t(r->strings_len);
  return r->strings;
}

extern "C" const uint8_t *lumard_tex_error(const LumardTexResult *r, size_t *len, uint32_t *offset) {
  if (!r->has_error) return nullptr;
  *len = size_t(r->error_len);
  *offset = r->error_offset;
  // A message of length 0 has no buffer; hand out a valid empty pointer.
  return r->error ? r->error : reinterpret_cast<const uint8_t *>("");
}

extern "C" uint32_t lumard_tex_root(const LumardTexResult *r) { return r->root; }

extern "C" bool lumard_tex_display(const LumardTexResult *r) { return r->display != 0; }

// The record holds its arrays in the same block (see makeResult).
extern "C" void lumard_tex_free(LumardTexResult *r) { std::free(r); }

namespace lumard::tex {

namespace {

// Kinds whose `a`/`b` (symbol, largeOp) or `code`/`b` (rawText) or
// `code`/`font` (array) slice the pool.
[[gnu::always_inline]] inline bool poolSliceOk(const LumardTexNode &n, size_t poolLen) {
  auto inside = [poolLen](uint64_t off, uint64_t len) { return off + len <= poolLen; };
  switch (n.kind) {
    case LUMARD_TEX_SYMBOL:
    case LUMARD_TEX_LARGE_OP:
      return inside(n.a, n.b);
    case LUMARD_TEX_RAW_TEXT:
      return inside(n.code, n.b);
    case LUMARD_TEX_ARRAY:
      return inside(n.code, n.font == 255 ? 0 : n.font);
    default:
      return true;
  }
}

}  // namespace

bool checkTree(const LumardTexNode *nodes, size_t count, uint32_t root, size_t poolLen, uint32_t maxDepth,
               std::pmr::memory_resource *scratch) {
  if (!nodes || root >= count) return false;
  auto *seen = static_cast<uint8_t *>(scratch->allocate(count, 1));
  std::memset(seen, 0, count);
  auto nodeOk = [maxDepth, poolLen](const LumardTexNode &n, size_t depth) {
    return depth <= maxDepth && n.kind <= LUMARD_TEX_RAW_TEXT && poolSliceOk(n, poolLen);
  };
  seen[root] = 1;
  if (!nodeOk(nodes[root], 1)) return false;
  // Depth-first along the links themselves: the stack holds, for each level
  // below the root, the next sibling still to visit there, so its size is
  // the depth (bounded by maxDepth, and by count as no node comes twice).
  const size_t capacity = std::min<size_t>(count, maxDepth) + 1;
  auto *next = static_cast<uint32_t *>(scratch->allocate(capacity * sizeof(uint32_t), alignof(uint32_t)));
  size_t size = 0;
  next[size++] = nodes[root].first_child;
  while (size > 0) {
    const uint32_t c = next[size - 1];
    if (c == 0xFFFFFFFFu) {
      --size;
      continue;
    }
    if (c >= count || seen[c]) return false;
    seen[c] = 1;
    const LumardTexNode &n = nodes[c];
    if (!nodeOk(n, size + 1)) return false;
    next[size - 1] = n.next_sibling;
    if (n.first_child != 0xFFFFFFFFu) next[size++] = n.first_child;
  }
  return true;
}

}  // namespace lumard::tex

extern "C" int32_t lumard_tex_check(const LumardTexNode *nodes, size_t count, uint32_t root,
                                    size_t poolLen, uint32_t maxDepth) {
  try {
    // A typical formula's work lists fit on the stack.
    alignas(std::max_align_t) std::byte initial[4096];
    std::pmr::monotonic_buffer_resource scratch(initial, sizeof initial);
    return lumard::tex::checkTree(nodes, count, root, poolLen, maxDepth, &scratch) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
