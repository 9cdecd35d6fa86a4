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
  auto [it, fresh] = localOf_.try_emplace(id, int32_t(ids.size()));
  if (fresh) {
    ids.push_back(id);
    parent.push_back(-1);
    children.emplace_back();
    inEdges.emplace_back();
    borderLeft.push_back(-1);
    borderRight.push_back(-1);
  }
  return it->second;
}

void LayerGraph::setParent(int32_t v, int32_t newParent) {
  if (parent[v] >= 0) {
    auto &siblings = children[parent[v]];
    siblings.erase(std::find(siblings.begin(), siblings.end(), v));
  }
  parent[v] = newParent;
  children[newParent].push_back(v);
}

void LayerGraph::addWeight(NodeId u, int32_t v, double weight) {
  auto [it, fresh] = weightAt_.try_emplace((uint64_t(uint32_t(v)) << 32) | uint32_t(u), inEdges[v].size());
  if (fresh)
    inEdges[v].push_back({u, weight});
  else
    inEdges[v][it->second].weight += weight;
}

void LayerGraph::setBorders(int32_t v, NodeId left, NodeId right) {
  int32_t l = node(left);
  int32_t r = node(right);
  borderLeft[v] = l;
  borderRight[v] = r;
}

}  // namespace lumard::LayeredLayout
