// Parses a formula through the exported interface and renders its tree as
// compact text for assertions: a list is "[...]", a symbol its own text,
// a space "_", every other node "name[children]".
#pragma once

#include <lumard/lumard.h>

#include <string>
#include <string_view>

namespace lumard::tex::testing {

// Owns the parse result. nodes and pool point into it, so neither they nor views from text() may
// outlive this object; error is a copy. Copying is deleted because two owners would free one
// result twice.
struct Parsed {
  LumardTexResult *r = nullptr;
  const LumardTexNode *nodes = nullptr;
  size_t count = 0;
  std::string_view pool;
  std::string error;
  uint32_t offset = 0;
  bool failed = false;

  explicit Parsed(LumardTexContext *ctx, std::string_view src, bool display = false) {
    r = lumard_tex_parse(ctx, reinterpret_cast<const uint8_t *>(src.data()), src.size(), display);
    nodes = lumard_tex_nodes(r, &count);
    size_t n = 0;
    const uint8_t *s = lumard_tex_strings(r, &n);
    pool = std::string_view(reinterpret_cast<const char *>(s), n);
    size_t len = 0;
    // A null return means success and leaves offset at 0.
    if (const uint8_t *e = lumard_tex_error(r, &len, &offset)) {
      failed = true;
      error.assign(reinterpret_cast<const char *>(e), len);
    }
  }
  ~Parsed() { lumard_tex_free(r); }
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

  const LumardTexNode &operator[](uint32_t i) const { return nodes[i]; }
  uint32_t child(uint32_t n, int k = 0) const {
    uint32_t c = nodes[n].first_child;
    while (k-- > 0 && c != LUMARD_NONE) c = nodes[c].next_sibling;
    return c;
  }
  // Follows first children down a path of child positions.
  uint32_t at(std::initializer_list<int> path) const {
    // Positions before the last must exist, since child() uses each result as an index.
    uint32_t n = 0;
    for (int k : path) n = child(n, k);
    return n;
  }
  std::string_view text(uint32_t off, uint32_t len) const { return pool.substr(off, len); }
  bool display() const { return lumard_tex_display(r); }

  std::string render(uint32_t n = 0) const {
    // Indexed by kind, so the order must match the LUMARD_TEX_ constants. Names the switch below
    // handles itself still hold their places.
    static const char *const kNames[] = {
        "list", "sym", "text", "space", "scripts", "frac", "sqrt", "op", "leftright", "delim", "big",
        "accent", "overunder", "xarrow", "style", "size", "font", "color", "phantom", "smash", "enclose",
        "rule", "raise", "lap", "classed", "array", "row", "cell", "tag", "choice", "vcenter", "bold", "raw"};
    const LumardTexNode &x = nodes[n];
    std::string kids;
    for (uint32_t c = x.first_child; c != LUMARD_NONE; c = nodes[c].next_sibling) {
      if (!kids.empty()) kids += ' ';
      kids += render(c);
    }
    switch (x.kind) {
      case LUMARD_TEX_LIST: return "[" + kids + "]";
      // A symbol's text lies at a in the pool, a raw node's at code; both take their length from
      // b.
      case LUMARD_TEX_SYMBOL: return std::string(text(x.a, x.b));
      case LUMARD_TEX_SPACE: return "_";
      case LUMARD_TEX_RAW_TEXT: return "raw(" + std::string(text(x.code, x.b)) + ")";
      default: return std::string(kNames[x.kind]) + (kids.empty() ? "" : "[" + kids + "]");
    }
  }
};

// Copying the bytes reinterprets them without breaking aliasing rules: 0x3E800000 gives 0.25.
inline float bitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace lumard::tex::testing
