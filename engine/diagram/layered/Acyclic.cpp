/*
 * Picks edges of a directed graph to turn around so that its cycles open, and turns them. Two
 * interchangeable searches, one depth-first and one greedy, read the graph unchanged and return
 * edge ids. Such a list can be checked against twinOutside for a swap before reverse, the one
 * function here that edits the graph, applies it.
 */
#include "engine/diagram/layered/Acyclic.h"

#include <algorithm>
#include <set>
#include <tuple>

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
  // Sources appear twice in the list; the visited check drops the repeats, and nodes reachable
  // only through a cycle still get a start.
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
      // Step on before any push: push_back may move the stack's storage, leaving `v` and `at`
      // dangling.
      ++at;
      NodeId w = g.edgeTarget[e];
      // A target still on the current path closes a cycle, and a self-loop counts too. A finished
      // target does not.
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

std::vector<EdgeId> greedyFeedbackArcs(const Graph &g) {
  const size_t n = g.nodeCount();
  std::vector<int64_t> in(n, 0), out(n, 0);
  for (EdgeId e : g.edgeIDs()) {
    ++out[size_t(g.edgeSource[e])];
    ++in[size_t(g.edgeTarget[e])];
  }
  // Sinks first, then sources, then the rest by out-degree less in-degree,
  // most first; ties by id, so the order is the same every time.
  using Key = std::tuple<int, int64_t, NodeId>;
  const auto key = [&](NodeId v) {
    const int kind = out[size_t(v)] == 0 ? 0 : in[size_t(v)] == 0 ? 1 : 2;
    return Key{kind, in[size_t(v)] - out[size_t(v)], v};
  };
  std::set<Key> open;
  for (NodeId v : g.nodeIDs()) open.insert(key(v));
  std::vector<uint8_t> taken(n, 0);
  std::vector<NodeId> head, tail;
  const auto change = [&](NodeId v, std::vector<int64_t> &degree) {
    if (taken[size_t(v)]) return;
    // The key is computed from the degrees, so the old entry must go before the count changes, or
    // erase would miss it.
    open.erase(key(v));
    --degree[size_t(v)];
    open.insert(key(v));
  };
  while (!open.empty()) {
    const auto [kind, delta, v] = *open.begin();
    open.erase(open.begin());
    taken[size_t(v)] = 1;
    (kind == 0 ? tail : head).push_back(v);
    for (EdgeId e : g.outEdges(v)) change(g.edgeTarget[e], in);
    for (EdgeId e : g.inEdges(v)) change(g.edgeSource[e], out);
  }
  std::vector<size_t> place(n, 0);
  size_t at = 0;
  for (NodeId v : head) place[size_t(v)] = at++;
  // Sinks were taken from the end inward, so they are placed in reverse. For 0→1→2→0, head is 0
  // and tail is 2, 1, giving the order 0, 1, 2 and the single arc 2→0.
  for (auto v = tail.rbegin(); v != tail.rend(); ++v) place[size_t(*v)] = at++;
  std::vector<EdgeId> arcs;
  for (EdgeId e : g.edgeIDs())
    if (place[size_t(g.edgeSource[e])] > place[size_t(g.edgeTarget[e])]) arcs.push_back(e);
  return arcs;
}

std::optional<EdgeId> twinOutside(const Graph &g, EdgeId e, const std::vector<EdgeId> &arcs) {
  for (EdgeId back : g.outEdges(g.edgeTarget[e]))
    if (g.edgeTarget[back] == g.edgeSource[e] && std::find(arcs.begin(), arcs.end(), back) == arcs.end()) return back;
  return std::nullopt;
}

void reverse(Graph &g, const std::vector<EdgeId> &arcs) {
  for (EdgeId e : arcs) {
    // The ends and label are read after the removal, which relies on removeEdge leaving those
    // entries intact.
    g.removeEdge(e);
    g.labels[g.edgeLabels[e]].reversed = true;
    g.addEdge(g.edgeTarget[e], g.edgeSource[e], g.edgeLabels[e]);
  }
}

}  // namespace lumard::LayeredLayout::Acyclic
