// Test helpers: a parse result owned by a test, and a compact one-line
// picture of its block tree.
#pragma once

#include <lumard/lumard.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumard::test {

// lumard_parse over `text`, freed at the end of the scope.
struct Parsed {
  LumardDoc *doc = nullptr;
  int32_t status = -1;
  const LumardNode *nodes = nullptr;
  size_t count = 0;
  const LumardDefinition *defs = nullptr;
  size_t defCount = 0;

  explicit Parsed(std::string_view text) {
    status = lumard_parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &doc);
    if (doc) {
      nodes = lumard_doc_nodes(doc, &count);
      defs = lumard_doc_definitions(doc, &defCount);
    }
  }
  ~Parsed() { lumard_doc_free(doc); }
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

  // Index of the n-th node (creation order) of `kind`, or LUMARD_NONE.
  uint32_t find(uint8_t kind, size_t n = 0) const {
    for (size_t i = 0; i < count; ++i)
      if (nodes[i].kind == kind && n-- == 0) return uint32_t(i);
    return LUMARD_NONE;
  }
};

// Blocks as names with their children in parentheses, siblings separated by
// spaces: "quote(p ul(li(p) li(p)))". Lists show "ol"/"ul" and ":loose"; code
// math and HTML blocks their line count ("code[2]"); headings "h1".."h6"; table
// cells "th"/"td". Inline nodes and unused nodes are left out.
std::string blockTree(const LumardNode *nodes, size_t count);

// The block tree the block pass makes of `text` ("" when it is not UTF-8).
std::string blockTree(std::string_view text);

}  // namespace lumard::test
