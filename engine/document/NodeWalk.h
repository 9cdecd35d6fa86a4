// Iterative pre-order over a node array's links, so nesting depth never
// touches the call stack.
#pragma once

#include <cstdint>
#include <lumard/lumard.h>
#include <span>

namespace lumard {

// Visits `root` and its descendants in document order. `visit` returns
// whether to go below the node it was given. Links that point outside the
// array end the walk there instead of reading past it, and a walk never
// takes more steps than a tree of that many nodes can need, so a damaged
// array cannot make it loop.
template <class Visit>
void preorder(std::span<const LumardNode> nodes, uint32_t root, Visit &&visit) {
  const size_t count = nodes.size();
  if (root >= count) return;
  size_t budget = 2 * count + 2;
  uint32_t at = root;
  bool descend = visit(at);
  while (budget-- > 0) {
    uint32_t child = nodes[at].first_child;
    if (descend && child < count) {
      at = child;
      descend = visit(at);
      continue;
    }
    // Climb to the nearest next sibling below root.
    for (;;) {
      if (at == root || budget-- == 0) return;
      uint32_t next = nodes[at].next_sibling;
      if (next < count) {
        at = next;
        break;
      }
      at = nodes[at].parent;
      if (at >= count) return;
    }
    descend = visit(at);
  }
}

}  // namespace lumard
