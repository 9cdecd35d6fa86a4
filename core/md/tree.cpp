#include "md/tree.h"

#include <new>
#include <utility>

namespace lumard::md {

PodArray<LumardNode> Builder::release() {
  lastChild_ = PodArray<uint32_t>();
  return std::move(nodes_);
}

}  // namespace lumard::md
