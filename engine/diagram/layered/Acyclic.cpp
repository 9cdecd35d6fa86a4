#include "engine/diagram/layered/Acyclic.h"

namespace lumard::LayeredLayout::Acyclic {

std::vector<EdgeId> dfsFeedbackArcs(const Graph &g) {
  using OutIterator = Graph::ListView<Graph::ListKind::outEdges>::iterator;
  std::vector<uint8_t> visited(g.nodeCount(), 0), onStack(g.nodeCount(), 0);
  std::vector<EdgeId> arcs;
  // Each entry holds a node and its next out-edge; nothing changes the
  // store during the walk, so the list positions stay valid.
  std::vector<std::pair<NodeId, OutIterator>> stack;
  const OutIterator end(&g, -1);

  std::vector<NodeId> starts = g.sources();
  for (NodeId v : g.nodeIDs()) starts.push_back(v);
  for (NodeId start : starts) {
    if (visited[start]) continue;
    visited[start] = onStack[start] = 1;
    stack.push_back({start, g.outEdges(start).begin()});
    while (!stack.empty()) {
      auto &[v, at] = stack.back();
      if (at == end) {
        onStack[v] = 0;
        stack.pop_back();
        continue;
      }
      EdgeId e = *at;
      ++at;
      NodeId w = g.edgeTarget[e];
      if (onStack[w]) {
        arcs.push_back(e);
      } else if (!visited[w]) {
        visited[w] = onStack[w] = 1;
        stack.push_back({w, g.outEdges(w).begin()});
      }
    }
  }
  return arcs;
}

void reverse(Graph &g, const std::vector<EdgeId> &arcs) {
  for (EdgeId e : arcs) {
    g.removeEdge(e);
    g.labels[g.edgeLabels[e]].reversed = true;
    g.addEdge(g.edgeTarget[e], g.edgeSource[e], g.edgeLabels[e]);
  }
}

}  // namespace lumard::LayeredLayout::Acyclic
