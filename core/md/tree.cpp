/*
 * Rebuilds the builder's last-child list from the node links when it lags behind the node array,
 * and drops that list when the finished nodes are moved out.
 */
#include "md/tree.h"

#include <new>
#include <utility>

namespace lumard::md {

void Builder::listLastChildren() {
  const size_t from = lastChild_.size(), count = nodes_.size();
  lastChild_.ensureRoom(count - from);
  for (size_t i = from; i < count; ++i) {
    uint32_t last = nodes_[i].first_child;
    if (last != LUMARD_NONE)
      while (nodes_[last].next_sibling != LUMARD_NONE) last = nodes_[last].next_sibling;
    lastChild_.appendInRoom(last);
  }
}

PodArray<LumardNode> Builder::release() {
  lastChild_ = PodArray<uint32_t>();
  return std::move(nodes_);
}

}  // namespace lumard::md
