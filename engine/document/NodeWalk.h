// Iterative pre-order over a node array's links, so nesting depth never
// touches the call stack.
#pragma once

#include <cstdint>
#include <lumard/lumard.h>
#include <span>

namespace lumard {

// A pre-order walk that can stop and go on later: `next` gives the nodes of
// `root`'s subtree in document order, then none. `below` says whether to go
// below the node given last. Links that point outside the array end the
// walk there instead of reading past it, and a walk never takes more steps
// than a tree of that many nodes can need, so a damaged array cannot make
// it loop.
class PreorderCursor {
 public:
  static constexpr uint32_t none = 0xFFFFFFFFu;

  PreorderCursor(std::span<const LumardNode> nodes, uint32_t root)
      : nodes_(nodes), root_(root), budget_(2 * nodes.size() + 2) {}

  uint32_t next(bool below = true) {
    const size_t count = nodes_.size();
    if (at_ == none) {
      if (started_ || root_ >= count) return none;
      started_ = true;
      return at_ = root_;
    }
    if (budget_-- == 0) return at_ = none;
    const uint32_t child = nodes_[at_].first_child;
    if (below && child < count) return at_ = child;
    // Climb to the nearest next sibling below root.
    for (;;) {
      if (at_ == root_ || budget_-- == 0) return at_ = none;
      const uint32_t sibling = nodes_[at_].next_sibling;
      if (sibling < count) return at_ = sibling;
      at_ = nodes_[at_].parent;
      if (at_ >= count) return at_ = none;
    }
  }

 private:
  std::span<const LumardNode> nodes_;
  uint32_t root_;
  size_t budget_;
  uint32_t at_ = none;
  bool started_ = false;
};

// Visits `root` and its descendants in document order. `visit` returns
// whether to go below the node it was given.
template <class Visit>
void preorder(std::span<const LumardNode> nodes, uint32_t root, Visit &&visit) {
  PreorderCursor cursor(nodes, root);
  bool below = true;
  for (uint32_t at = cursor.next(); at != PreorderCursor::none; at = cursor.next(below)) below = visit(at);
}

// Calls `visit` for the block nodes of `root`'s subtree in document order
// until it returns false, without reading inline content: inline nodes and
// the children of the blocks that hold text or lines (paragraphs, headings,
// cells, code, math and raw HTML blocks) are passed over, so a paragraph of
// a million pieces costs one step.
template <class Visit>
void visitBlocks(std::span<const LumardNode> nodes, uint32_t root, Visit &&visit) {
  PreorderCursor cursor(nodes, root);
  bool below = true;
  for (uint32_t at = cursor.next(); at != PreorderCursor::none; at = cursor.next(below)) {
    const uint8_t kind = nodes[at].kind;
    below = false;
    if (kind >= LUMARD_TEXT) continue;
    if (!visit(at)) return;
    below = kind != LUMARD_PARAGRAPH && kind != LUMARD_HEADING && kind != LUMARD_TABLE_CELL &&
            kind != LUMARD_CODE_BLOCK && kind != LUMARD_MATH_BLOCK && kind != LUMARD_HTML_BLOCK;
  }
}

}  // namespace lumard
