// lumard_tex_parse: one formula through the expander and the parser into
// a result record.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <new>

#include "tex/parser.h"

namespace lumard::tex {

namespace {

void strayToken(Expander &ex, const Token &t) {
  std::string_view v = t.view();
  if (t.isChar("}")) ex.fail(t.pos, {"unexpected `}`"});
  if (v == "\\end") ex.fail(t.pos, {"`\\end` without a matching `\\begin`"});
  if (v == "\\right") ex.fail(t.pos, {"`\\right` without a matching `\\left`"});
  ex.fail(t.pos, {"unexpected `", v, "`"});
}

// A formula-level \tag: the formula becomes a one-cell equation row.
void wrapTagged(Builder &b, Parser &p) {
  LumardTexNode an = makeNode(LUMARD_TEX_ARRAY, 0, 0);
  an.a = LUMARD_TEX_ENV_EQUATION;
  an.b = 1;
  an.code = uint32_t(b.poolBytes().size());
  uint32_t array = b.add(an);
  uint32_t row = b.add(makeNode(LUMARD_TEX_ROW, 0, 0));
  uint32_t cell = b.add(makeNode(LUMARD_TEX_CELL, 0, 0));
  b.moveChildren(0, cell);
  b.append(row, cell);
  b.append(row, p.tag);
  b.append(array, row);
  b.append(0, array);
  p.hasTag = false;
}

// A record whose arrays point into the builder and the expander: valid
// while the parse's arena lives.
LumardTexResult viewOf(Builder &b, const Expander &ex, bool display) {
  LumardTexResult r{};
  r.nodes = b.nodeData();
  r.node_count = b.count();
  r.strings = reinterpret_cast<uint8_t *>(b.poolData());
  r.strings_len = b.poolBytes().size();
  if (ex.hasError) {
    r.has_error = 1;
    r.error = ex.message.empty() ? nullptr : reinterpret_cast<uint8_t *>(const_cast<char *>(ex.message.data()));
    r.error_len = ex.message.size();
    r.error_offset = ex.errorOffset;
  }
  r.root = 0;
  r.display = display ? 1 : 0;
  return r;
}

// The record, its nodes, pool and message copied into one block: one
// allocation a formula, and lumard_tex_free releases it whole.
LumardTexResult *copyResult(const LumardTexResult &view) {
  const size_t nodeBytes = view.node_count * sizeof(LumardTexNode);
  static_assert(sizeof(LumardTexResult) % alignof(LumardTexNode) == 0);
  auto *block =
      static_cast<char *>(std::malloc(sizeof(LumardTexResult) + nodeBytes + view.strings_len + view.error_len));
  if (!block) return nullptr;
  auto *r = new (block) LumardTexResult(view);
  char *at = block + sizeof(LumardTexResult);
  auto place = [&at](const void *data, size_t bytes) -> char * {
    if (bytes == 0) return nullptr;
    char *out = at;
    std::memcpy(out, data, bytes);
    at += bytes;
    return out;
  };
  r->nodes = reinterpret_cast<LumardTexNode *>(place(view.nodes, nodeBytes));
  r->strings = reinterpret_cast<uint8_t *>(place(view.strings, view.strings_len));
  r->error = reinterpret_cast<uint8_t *>(place(view.error, view.error_len));
  return r;
}

}  // namespace

}  // namespace lumard::tex

extern "C" bool lumard_tex_parse_to(LumardTexContext *ctx, const uint8_t *src, size_t len, bool display,
                                    LumardTexReceive receive, void *user) {
  using namespace lumard::tex;
  try {
    // Most formulas' tokens and lists fit in the first buffer, on the stack.
    alignas(std::max_align_t) std::byte initial[8192];
    std::pmr::monotonic_buffer_resource arena(initial, sizeof initial);
    Builder b(&arena);
    b.reserve(len);
    // Offsets are 32-bit; a formula this long fails at its token budget anyway.
    std::string_view source(reinterpret_cast<const char *>(src), len > 0x7FFFFFFF ? 0 : len);
    Expander ex(*ctx, &arena, source);
    Parser p(ex, b);
    b.list(0);
    try {
      if (len > 0x7FFFFFFF) ex.fail(0, {"the formula is too long once its macros are expanded"});
      Token end = p.parseExpression(0, {});
      if (end.kind != kEnd) strayToken(ex, end);
      if (p.hasTag) {
        wrapTagged(b, p);
        p.displayForced = true;
      }
    } catch (const ParseFailure &) {
    }
    const uint32_t srcLen = uint32_t(source.size());
    b[0].len = srcLen;
    // Tokens made by macros report their use's position; keep every span
    // inside the source so a reader can slice it blindly.
    for (uint32_t i = 0; i < b.count(); ++i) {
      LumardTexNode &n = b[i];
      if (n.start > srcLen) n.start = srcLen;
      if (n.len > srcLen - n.start) n.len = srcLen - n.start;
    }
    bool sound = false;
    try {
      sound = checkTree(b.nodeData(), b.count(), 0, b.poolBytes().size(), LUMARD_TEX_MAX_TREE_DEPTH, &arena);
    } catch (const std::bad_alloc &) {
    }
    if (!sound) {
      // Never expected: the nesting limit bounds the tree. Show an error
      // rather than hand out a tree a reader could not walk safely.
      b[0].first_child = kNone;
      if (!ex.hasError) {
        ex.hasError = true;
        ex.message = "the formula nests too deeply";
        ex.errorOffset = 0;
      }
    }
    const LumardTexResult view = viewOf(b, ex, display || p.displayForced);
    receive(user, &view);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

extern "C" LumardTexResult *lumard_tex_parse(LumardTexContext *ctx, const uint8_t *src, size_t len, bool display) {
  LumardTexResult *out = nullptr;
  auto keep = [](void *user, const LumardTexResult *view) {
    *static_cast<LumardTexResult **>(user) = lumard::tex::copyResult(*view);
  };
  lumard_tex_parse_to(ctx, src, len, display, keep, &out);
  return out;
}
