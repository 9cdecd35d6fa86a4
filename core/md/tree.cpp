#include "md/tree.h"

#include <new>
#include <utility>

namespace lumard::md {

uint32_t Builder::add(uint32_t parent, const NodeTemplate &t) {
  uint8_t depth = t.depth;
  if (parent != LUMARD_NONE) {
    depth = nodes_[parent].depth;
    if (isBlockKind(t.kind)) depth = uint8_t(depth + 1);  // kept modulo 256
  }
  if (nodes_.size() >= limit_) throw std::bad_alloc();
  // Grow both arrays first so a failure leaves them unchanged.
  nodes_.ensureRoom(1);
  lastChild_.ensureRoom(1);

  const uint32_t index = uint32_t(nodes_.size());
  nodes_.push_back(LumardNode{t.kind, t.flags, t.level, depth, parent, LUMARD_NONE, LUMARD_NONE,
                              t.start, t.len, t.aux, t.auxLen});
  lastChild_.push_back(LUMARD_NONE);
  if (parent != LUMARD_NONE) {
    uint32_t last = lastChild_[parent];
    if (last == LUMARD_NONE)
      nodes_[parent].first_child = index;
    else
      nodes_[last].next_sibling = index;
    lastChild_[parent] = index;
  }
  return index;
}

PodArray<LumardNode> Builder::release() {
  lastChild_ = PodArray<uint32_t>();
  return std::move(nodes_);
}

}  // namespace lumard::md
