// Small builders and checks shared by the layered layout's tests.
#pragma once

#include <pthread.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "support/Sanitized.h"

namespace layered_test {

using namespace lumard::LayeredLayout;

inline EdgeId edge(Graph &g, NodeId v, NodeId w, RankValue minlen = 1, double weight = 1) {
  EdgeLabel label;
  label.minlen = minlen;
  label.weight = weight;
  return g.addEdge(v, w, g.addLabel(label));
}

inline Graph withNodes(int count) {
  Graph g;
  for (int i = 0; i < count; ++i) g.addNode();
  return g;
}

// A forest of clusters over n nodes (each node's parent an earlier node, some
// top level), then random edges between leaves, cycles included.
inline Graph randomClustered(std::mt19937 &random, int n) {
  Graph g = withNodes(n);
  for (NodeId v = 1; v < n; ++v)
    if (random() % 3 != 0) g.setParent(v, NodeId(random() % v));
  std::vector<NodeId> leaves;
  for (NodeId v = 0; v < n; ++v)
    if (!g.isCluster(v)) leaves.push_back(v);
  int edges = int(leaves.size()) * 3 / 2;
  for (int i = 0; i < edges; ++i) {
    NodeId v = leaves[random() % leaves.size()], w = leaves[random() % leaves.size()];
    if (v != w) edge(g, v, w, 1 + RankValue(random() % 3), double(random() % 4));
  }
  return g;
}

// Runs the body on a thread with a 512 KiB stack, as a deep walk would meet.
// AddressSanitizer's frames are several times larger: a bounded recursion
// (sorting, once per cluster level up to 100) gets room for them.
inline void onSmallStack(const std::function<void()> &body, bool boundedRecursion = false) {
  size_t size = 512 * 1024;
  if (boundedRecursion && lumard::test::sanitized()) size *= 8;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  pthread_t thread;
  auto trampoline = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()> *>(&body));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace layered_test
