/*
 * Gives graph ids small local indexes and keeps the tree, borders and weighted neighbours in
 * tables indexed by them. node() comes first, as the other methods take v as a local index, while
 * neighbours and borders arrive as graph ids.
 */
#include "engine/diagram/layered/LayerGraph.h"

#include <algorithm>

namespace lumard::LayeredLayout {

LayerGraph::LayerGraph(size_t capacity) {
  ids.reserve(capacity);
  parent.reserve(capacity);
  children.reserve(capacity);
  inEdges.reserve(capacity);
  borderLeft.reserve(capacity);
  borderRight.reserve(capacity);
  ids.push_back(-1);
  parent.push_back(-1);
  children.emplace_back();
  inEdges.emplace_back();
  borderLeft.push_back(-1);
  borderRight.push_back(-1);
}

int32_t LayerGraph::node(NodeId id) {
  // The root counts towards the length, so the index is built on the first call that finds 16 real
  // nodes present, and is used from then on.
  if (localOf_.empty() && ids.size() <= kLinear) {
    for (size_t i = 1; i < ids.size(); ++i)
      if (ids[i] == id) return int32_t(i);
  } else {
    if (localOf_.empty())
      for (size_t i = 1; i < ids.size(); ++i) localOf_.emplace(ids[i], int32_t(i));
    if (auto found = localOf_.find(id); found != localOf_.end()) return found->second;
    // Runs before the push, while the size is still the new node's index.
    localOf_.emplace(id, int32_t(ids.size()));
  }
  ids.push_back(id);
  parent.push_back(-1);
  children.emplace_back();
  inEdges.emplace_back();
  borderLeft.push_back(-1);
  borderRight.push_back(-1);
  return int32_t(ids.size() - 1);
}

void LayerGraph::setParent(int32_t v, int32_t newParent) {
  // A node fresh from node() has no parent and stands in no list yet.
  if (parent[v] >= 0) {
    auto &siblings = children[parent[v]];
    siblings.erase(std::find(siblings.begin(), siblings.end(), v));
  }
  parent[v] = newParent;
  children[newParent].push_back(v);
}

void LayerGraph::addWeight(NodeId u, int32_t v, double weight) {
  std::vector<Neighbour> &list = inEdges[v];
  auto key = [v](NodeId u) { return (uint64_t(uint32_t(v)) << 32) | uint32_t(u); };
  if (list.size() < kLinear) {
    for (Neighbour &n : list)
      if (n.u == u) {
        n.weight += weight;
        return;
      }
    list.push_back({u, weight});
    // The sixteenth neighbour brings the whole list into the index. Later calls look only there,
    // so an entry left out would be added twice.
    if (list.size() == kLinear)
      for (size_t i = 0; i < list.size(); ++i) weightAt_.emplace(key(list[i].u), i);
    return;
  }
  auto [it, fresh] = weightAt_.try_emplace(key(u), list.size());
  if (fresh)
    list.push_back({u, weight});
  else
    list[it->second].weight += weight;
}

void LayerGraph::setBorders(int32_t v, NodeId left, NodeId right) {
  int32_t l = node(left);
  int32_t r = node(right);
  borderLeft[v] = l;
  borderRight[v] = r;
}

}  // namespace lumard::LayeredLayout
