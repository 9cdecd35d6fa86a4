// A hand-built node array for testing what reads the tree without a parse.
#pragma once

#include <lumard/lumard.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumard::test {

class HandTree {
 public:
  explicit HandTree(std::string source) : source(std::move(source)) {
    nodes.push_back(LumardNode{LUMARD_DOCUMENT, 0, 0, 0, LUMARD_NONE, LUMARD_NONE, LUMARD_NONE, 0,
                               uint32_t(this->source.size()), 0, 0});
    last.push_back(LUMARD_NONE);
  }

  // Appends a node as parent's last child; start/len name the first
  // occurrence of `covers` in the source when given.
  uint32_t add(uint32_t parent, uint8_t kind, uint8_t flags = 0, uint8_t level = 0, uint32_t start = 0,
               uint32_t len = 0, uint32_t aux = 0, uint32_t auxLen = 0) {
    uint32_t index = uint32_t(nodes.size());
    uint8_t depth = uint8_t(nodes[parent].depth + (kind < 32 ? 1 : 0));
    nodes.push_back(LumardNode{kind, flags, level, depth, parent, LUMARD_NONE, LUMARD_NONE, start, len, aux, auxLen});
    last.push_back(LUMARD_NONE);
    if (last[parent] == LUMARD_NONE) nodes[parent].first_child = index;
    else nodes[last[parent]].next_sibling = index;
    last[parent] = index;
    return index;
  }

  // A node over the first occurrence of `text` at or after `from`.
  uint32_t over(uint32_t parent, uint8_t kind, const std::string &text, size_t from = 0, uint8_t flags = 0,
                uint8_t level = 0) {
    size_t at = source.find(text, from);
    return add(parent, kind, flags, level, uint32_t(at), uint32_t(text.size()));
  }

  uint32_t offset(const std::string &text, size_t from = 0) const { return uint32_t(source.find(text, from)); }

  std::span<const LumardNode> span() const { return nodes; }

  std::string source;
  std::vector<LumardNode> nodes;
  std::vector<uint32_t> last;
};

}  // namespace lumard::test
