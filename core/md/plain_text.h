// Plain text of inline nodes: what an image description reads as.
#ifndef LUMARD_MD_PLAIN_TEXT_H
#define LUMARD_MD_PLAIN_TEXT_H

#include <lumard/lumard.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lumard::md {

// Appends the UTF-8 form of a code point; surrogates and values past
// U+10FFFF add nothing.
void appendCodePoint(std::string &out, uint32_t cp);

// Calls fn(node) for root, then for every descendant of root in pre-order
// (document order). Climbs through parent links instead of recursing, so
// nesting depth costs no stack.
template <class Fn>
void visitSubtree(std::span<const LumardNode> nodes, uint32_t root, Fn &&fn) {
  if (root >= nodes.size()) return;
  uint32_t node = root;
  for (;;) {
    fn(node);
    uint32_t child = nodes[node].first_child;
    if (child != LUMARD_NONE && child < nodes.size()) {
      node = child;
      continue;
    }
    for (;;) {
      if (node == root) return;
      uint32_t next = nodes[node].next_sibling;
      if (next != LUMARD_NONE && next < nodes.size()) {
        node = next;
        break;
      }
      node = nodes[node].parent;
      if (node >= nodes.size()) return;
    }
  }
}

namespace plain_text {

// Collects each visited node's own contribution; containers add nothing
// themselves, their text descendants are visited by the walk.
class Visitor {
 public:
  Visitor(std::span<const LumardNode> nodes, std::string_view source, std::string &out)
      : nodes_(nodes), source_(source), out_(out) {}

  void enter(uint32_t node);

 private:
  std::span<const LumardNode> nodes_;
  std::string_view source_;
  std::string &out_;
};

// Appends the plain text of root and its descendants to out.
void plainText(std::span<const LumardNode> nodes, std::string_view source, uint32_t root,
               std::string &out);

}  // namespace plain_text
}  // namespace lumard::md

#endif
