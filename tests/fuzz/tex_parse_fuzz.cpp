// Fuzz target: lumard_tex_parse. Formulas are the input's lines, parsed in
// order with one context (as a document's formulas are); every result must
// hold a sound tree whose spans lie inside its formula.
#include <lumard/tex.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

static void parseOne(LumardTexContext *ctx, std::string_view src, bool display) {
  LumardTexResult *r = lumard_tex_parse(ctx, reinterpret_cast<const uint8_t *>(src.data()), src.size(), display);
  if (!r) return;
  size_t count = 0, poolLen = 0;
  const LumardTexNode *nodes = lumard_tex_nodes(r, &count);
  lumard_tex_strings(r, &poolLen);
  if (!lumard_tex_check(nodes, count, lumard_tex_root(r), poolLen, LUMARD_TEX_MAX_TREE_DEPTH)) std::abort();
  for (size_t i = 0; i < count; ++i)
    if (uint64_t(nodes[i].start) + nodes[i].len > src.size()) std::abort();
  size_t len = 0;
  uint32_t offset = 0;
  if (lumard_tex_error(r, &len, &offset) && offset > src.size()) std::abort();
  lumard_tex_free(r);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view all(reinterpret_cast<const char *>(data), size);
  LumardTexContext *ctx = lumard_tex_context_new();
  if (!ctx) return 0;
  bool display = false;
  for (;;) {
    size_t nl = all.find('\n');
    parseOne(ctx, all.substr(0, nl), display);
    display = !display;
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  lumard_tex_context_free(ctx);
  return 0;
}
