// Parent links as both public entries see them: a forest with at most 100
// cluster levels, whatever the caller passed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/diagram/layered/LayeredLayout.h"

namespace lumard::LayeredLayout {

inline constexpr int64_t kMaxNesting = 100;

struct Forest {
  std::vector<int64_t> parent;                 // -1 for none
  std::vector<std::vector<int64_t>> children;  // in index order
};

// Out-of-range and self parents count as none; each cycle of parent links
// loses the link of its lowest-index member; a node deeper than the cap hangs
// from its ancestor on the last level. Linear in the node count.
Forest cleanParents(const std::vector<Node> &nodes);

}  // namespace lumard::LayeredLayout
