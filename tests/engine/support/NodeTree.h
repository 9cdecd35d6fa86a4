// Builds node arrays by hand, the way the core links them, so tests can pin
// down tree shapes (HTML-made text, deep nesting, odd kind bytes) exactly.
#pragma once

#include <lumard/lumard.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/MarkdownDocument.h"

namespace lumard::test {

using Kind = MarkdownDocument::Kind;

class NodeTree {
 public:
  NodeTree() { node(LUMARD_NONE, 0, "", 0); }

  // Appends a node under `parent` whose source range is `text`.
  uint32_t node(uint32_t parent, uint8_t kind, std::string_view text = {}, uint8_t flags = 0, uint8_t level = 0) {
    LumardNode n{kind, flags, level, 0, parent, LUMARD_NONE, LUMARD_NONE, put(text), uint32_t(text.size()), 0, 0};
    uint32_t index = uint32_t(nodes_.size());
    nodes_.push_back(n);
    last_.push_back(LUMARD_NONE);
    if (parent != LUMARD_NONE) {
      if (last_[parent] == LUMARD_NONE)
        nodes_[parent].first_child = index;
      else
        nodes_[last_[parent]].next_sibling = index;
      last_[parent] = index;
    }
    return index;
  }
  uint32_t node(uint32_t parent, Kind kind, std::string_view text = {}, uint8_t flags = 0, uint8_t level = 0) {
    return node(parent, uint8_t(kind), text, flags, level);
  }
  // A node whose aux range is `aux` (a destination or an info string).
  uint32_t withAux(uint32_t parent, Kind kind, std::string_view text, std::string_view aux, uint8_t flags = 0) {
    uint32_t index = node(parent, kind, text, flags);
    nodes_[index].aux = put(aux);
    nodes_[index].aux_len = uint32_t(aux.size());
    return index;
  }
  LumardNode &operator[](uint32_t index) { return nodes_[index]; }

  std::shared_ptr<MarkdownDocument> document() const { return MarkdownDocument::withNodes(source_, nodes_); }

 private:
  uint32_t put(std::string_view text) {
    uint32_t at = uint32_t(source_.size());
    source_ += text;
    source_ += ' ';
    return at;
  }

  std::string source_;
  std::vector<LumardNode> nodes_;
  std::vector<uint32_t> last_;
};

}  // namespace lumard::test
