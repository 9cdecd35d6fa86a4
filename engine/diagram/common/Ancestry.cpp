#include "engine/diagram/common/Ancestry.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace lumard {

Ancestry::Ancestry(std::vector<int> parents) : parent(std::move(parents)) {
  const int n = int(parent.size());
  for (int &p : parent)
    if (p < 0 || p >= n) p = -1;
  enum : uint8_t { unseen, walking, placed };
  std::vector<uint8_t> state(size_t(n), unseen);
  std::vector<int> chain;
  order.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    // Climb until an element already placed or the top; meeting one of this
    // climb's own elements means a cycle, cut at the link that closes it.
    for (int v = i; v >= 0 && state[v] == unseen;) {
      state[v] = walking;
      chain.push_back(v);
      const int p = parent[v];
      if (p >= 0 && state[p] == walking) {
        parent[v] = -1;
        break;
      }
      v = p;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      state[*it] = placed;
      order.push_back(*it);
    }
    chain.clear();
  }
}

std::vector<int> Ancestry::depths() const {
  std::vector<int> depth(parent.size(), 0);
  for (int v : order)
    if (parent[v] >= 0) depth[v] = depth[parent[v]] + 1;
  return depth;
}

}  // namespace lumard
