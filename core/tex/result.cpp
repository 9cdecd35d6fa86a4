// The exported accessors of a parse result, and the tree check readers use
// before walking nodes they did not build.
#include <lumard/tex.h>

#include <cstdlib>
#include <vector>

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

extern "C" void lumard_tex_free(LumardTexResult *r) {
  if (!r) return;
  std::free(r->nodes);
  std::free(r->strings);
  std::free(r->error);
  std::free(r);
}

namespace {

// Kinds whose `a`/`b` (symbol, largeOp) or `code`/`b` (rawText) or
// `code`/`font` (array) slice the pool.
bool poolSliceOk(const LumardTexNode &n, size_t poolLen) {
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

extern "C" int32_t lumard_tex_check(const LumardTexNode *nodes, size_t count, uint32_t root,
                                    size_t poolLen, uint32_t maxDepth) {
  if (!nodes || root >= count) return 0;
  try {
    std::vector<bool> seen(count, false);
    // Iterative walk: (node, depth) pairs; siblings share their parent's depth.
    std::vector<std::pair<uint32_t, uint32_t>> stack{{root, 1}};
    seen[root] = true;
    while (!stack.empty()) {
      auto [i, depth] = stack.back();
      stack.pop_back();
      if (depth > maxDepth || nodes[i].kind > LUMARD_TEX_RAW_TEXT || !poolSliceOk(nodes[i], poolLen)) return 0;
      for (uint32_t c = nodes[i].first_child; c != 0xFFFFFFFFu; c = nodes[c].next_sibling) {
        if (c >= count || seen[c]) return 0;
        seen[c] = true;
        stack.push_back({c, depth + 1});
      }
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
