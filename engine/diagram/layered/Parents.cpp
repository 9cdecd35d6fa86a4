#include "engine/diagram/layered/Parents.h"

#include <algorithm>

namespace lumard::LayeredLayout {

namespace {

// In one pass: a walk that meets a node it marked itself has found a new
// cycle, and nodes marked by earlier walks are known to lead out of cycles.
void breakCycles(std::vector<int64_t> &parent) {
  std::vector<int64_t> walk(parent.size(), -1);
  for (int64_t i = 0; i < int64_t(parent.size()); ++i) {
    int64_t v = i;
    while (v >= 0 && walk[size_t(v)] == -1) {
      walk[size_t(v)] = i;
      v = parent[size_t(v)];
    }
    if (v < 0 || walk[size_t(v)] != i) continue;
    int64_t lowest = v;
    for (int64_t u = parent[size_t(v)]; u != v; u = parent[size_t(u)]) lowest = std::min(lowest, u);
    parent[size_t(lowest)] = -1;
  }
}

void listChildren(Forest &forest) {
  for (auto &list : forest.children) list.clear();
  for (int64_t i = 0; i < int64_t(forest.parent.size()); ++i)
    if (forest.parent[size_t(i)] >= 0) forest.children[size_t(forest.parent[size_t(i)])].push_back(i);
}

// Breadth first from the roots, so that each node's level and its level-cap
// ancestor are known before its children are met.
void capNesting(Forest &forest) {
  std::vector<int64_t> &parent = forest.parent;
  std::vector<int64_t> level(parent.size(), 0), anchor(parent.size(), -1);
  std::vector<int64_t> queue;
  for (int64_t i = 0; i < int64_t(parent.size()); ++i)
    if (parent[size_t(i)] < 0) {
      level[size_t(i)] = 1;
      queue.push_back(i);
    }
  bool moved = false;
  for (size_t at = 0; at < queue.size(); ++at) {
    int64_t v = queue[at];
    if (level[size_t(v)] == kMaxNesting)
      anchor[size_t(v)] = v;
    else if (level[size_t(v)] > kMaxNesting)
      anchor[size_t(v)] = anchor[size_t(parent[size_t(v)])];
    for (int64_t c : forest.children[size_t(v)]) {
      level[size_t(c)] = level[size_t(v)] + 1;
      queue.push_back(c);
    }
    if (level[size_t(v)] > kMaxNesting + 1) {
      parent[size_t(v)] = anchor[size_t(v)];
      moved = true;
    }
  }
  if (moved) listChildren(forest);
}

}  // namespace

Forest cleanParents(const std::vector<Node> &nodes) {
  Forest forest;
  int64_t n = int64_t(nodes.size());
  forest.parent.assign(nodes.size(), -1);
  for (int64_t i = 0; i < n; ++i)
    if (auto p = nodes[size_t(i)].parent; p && *p >= 0 && *p < n && *p != i) forest.parent[size_t(i)] = *p;
  breakCycles(forest.parent);
  forest.children.resize(nodes.size());
  listChildren(forest);
  capNesting(forest);
  return forest;
}

}  // namespace lumard::LayeredLayout
