// What crossing reduction sorts on one rank: the rank's nodes under their
// clusters, each with its neighbours in the adjacent rank and summed weights,
// and the sibling-cluster constraints collected during one sweep.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

struct Neighbour {
  NodeId u;
  double weight;
};

class LayerGraph {
public:
  std::vector<NodeId> ids;  // local 0 is the root, id −1
  std::vector<int32_t> parent;
  std::vector<std::vector<int32_t>> children;
  std::vector<std::vector<Neighbour>> inEdges;  // neighbours as graph ids
  std::vector<int32_t> borderLeft, borderRight;

  explicit LayerGraph(size_t capacity);

  int32_t node(NodeId id);
  void setParent(int32_t v, int32_t newParent);
  // Sums the weight into v's entry for u, added on first use; found through
  // an index once v has many, so that a hub's neighbours stay linear.
  void addWeight(NodeId u, int32_t v, double weight);
  void setBorders(int32_t v, NodeId left, NodeId right);

private:
  // Short lists are searched; the indexes below are built only past this
  // length, so that small ranks, most of a long edge's, stay small.
  static constexpr size_t kLinear = 16;
  std::unordered_map<NodeId, int32_t> localOf_;    // filled once ids outgrow kLinear
  std::unordered_map<uint64_t, size_t> weightAt_;  // (local v, u) -> entry of inEdges[v], for long lists
};

struct ConstraintGraph {
  std::vector<std::pair<NodeId, NodeId>> edges;  // v stays left of w
  std::unordered_set<uint64_t> keys;

  void add(NodeId v, NodeId w) {
    if (keys.insert((uint64_t(uint32_t(v)) << 32) | uint32_t(w)).second) edges.push_back({v, w});
  }
};

}  // namespace lumard::LayeredLayout
