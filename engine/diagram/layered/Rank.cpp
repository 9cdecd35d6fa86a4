/*
 * Assigns ranks so that edges keep their minimum lengths while the weighted total length shrinks,
 * by network simplex, and then tidies rank numbers. The graph is copied into a compact network,
 * given starting ranks by longest path, and joined by a spanning tree of edges at exact minimum
 * length. Pivots then exchange tree edges until no cut value is negative or a limit is met; the
 * ranks go back to the graph whatever the stop reason. The functions at the end work on the
 * graph's ranks directly: they shift them, measure them and close gaps.
 */
#include "engine/diagram/layered/Rank.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace lumard::LayeredLayout::Rank {

// Builds the network on dense indices, with `ids` leading back to the graph's nodes. Clusters get
// no index, so edges touching one are dropped.
Network::Network(const Graph &g) {
  std::vector<int32_t> index(g.nodeCount(), -1);
  for (NodeId v : g.nodeIDs()) {
    if (g.isCluster(v)) continue;
    index[v] = int32_t(ids.size());
    ids.push_back(v);
  }
  rank.assign(ids.size(), 0);
  inEdges.resize(ids.size());
  outEdges.resize(ids.size());
  std::unordered_map<uint64_t, int32_t> merged;
  for (EdgeId e : g.edgeIDs()) {
    int32_t v = index[g.edgeSource[e]], w = index[g.edgeTarget[e]];
    // A loop cannot be ranked; the pipeline parks loops before ranking.
    if (v < 0 || w < 0 || v == w) continue;
    const EdgeLabel &label = g.label(e);
    // The key keeps direction, so only edges running the same way merge. Weights 1 and 2 with
    // minimum lengths 1 and 3 become one edge of weight 3 and length 3, which satisfies both.
    auto [it, fresh] = merged.try_emplace((uint64_t(uint32_t(v)) << 32) | uint32_t(w), int32_t(from.size()));
    if (fresh) {
      from.push_back(v);
      to.push_back(w);
      minlen.push_back(std::max<RankValue>(1, label.minlen));
      weight.push_back(label.weight);
      outEdges[v].push_back(it->second);
      inEdges[w].push_back(it->second);
    } else {
      weight[it->second] += label.weight;
      minlen[it->second] = std::max(minlen[it->second], label.minlen);
    }
  }
}

const char *name(Stop stop) {
  switch (stop) {
    case Stop::noNodes: return "no nodes";
    case Stop::optimal: return "optimal";
    case Stop::noEnteringEdge: return "no entering edge";
    case Stop::treeIncomplete: return "tree incomplete";
    case Stop::pivotLimit: return "pivot limit";
    case Stop::workBudget: return "work budget";
  }
  // Reached by a value outside the listed cases; callers still get a valid string.
  return "";
}

namespace {

// Puts sinks at 0 and every other node reached as low as its successors allow, so ranks come out
// zero or negative: for a to b to c at length 1, they are -2, -1 and 0. It starts from nodes
// without incoming edges and expects no cycles; a cycle that no such node leads to is not visited.
// An explicit stack keeps long chains from exhausting the call stack.
void longestPath(Network &net) {
  size_t n = net.nodeCount();
  std::vector<uint8_t> visited(n, 0);
  std::vector<std::pair<int32_t, size_t>> stack;
  for (int32_t start = 0; start < int32_t(n); ++start) {
    if (!net.inEdges[start].empty() || visited[start]) continue;
    visited[start] = 1;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      auto &[v, at] = stack.back();
      if (at < net.outEdges[v].size()) {
        // `at` moves on before the push, which may reallocate the stack and leave both references
        // dangling.
        int32_t w = net.to[net.outEdges[v][at++]];
        if (!visited[w]) {
          visited[w] = 1;
          stack.push_back({w, 0});
        }
        continue;
      }
      RankValue best = std::numeric_limits<RankValue>::max();
      for (int32_t e : net.outEdges[v]) best = std::min(best, net.rank[net.to[e]] - net.minlen[e]);
      net.rank[v] = net.outEdges[v].empty() ? 0 : best;
      stack.pop_back();
    }
  }
}

// A spanning tree over the network. Tree edges have ids of their own, which index `graphEdge`,
// `cut` and `edgeAlive`. A removed edge keeps its id and is marked dead, so these arrays grow by
// one with each pivot.
struct TightTree {
  std::vector<uint8_t> inTree;
  std::vector<int32_t> nodes;
  std::vector<int32_t> graphEdge;
  std::vector<double> cut;
  std::vector<uint8_t> edgeAlive;
  std::vector<std::vector<int32_t>> adjacent;
  std::vector<int64_t> low, lim;
  std::vector<int32_t> parent, parentEdge;
  std::vector<int32_t> preorder, postorder;

  explicit TightTree(size_t count)
      : inTree(count, 0), adjacent(count), low(count, 0), lim(count, 0), parent(count, -1), parentEdge(count, -1) {}

  void addNode(int32_t v) {
    inTree[v] = 1;
    nodes.push_back(v);
  }
  void addEdge(const Network &net, int32_t e) {
    int32_t id = int32_t(graphEdge.size());
    graphEdge.push_back(e);
    cut.push_back(0);
    edgeAlive.push_back(1);
    adjacent[net.from[e]].push_back(id);
    adjacent[net.to[e]].push_back(id);
  }
  void removeEdge(const Network &net, int32_t id) {
    edgeAlive[id] = 0;
    for (int32_t end : {net.from[graphEdge[id]], net.to[graphEdge[id]]}) {
      auto &list = adjacent[end];
      list.erase(std::find(list.begin(), list.end(), id));
    }
  }
  int32_t other(const Network &net, int32_t id, int32_t v) const {
    int32_t e = graphEdge[id];
    return net.from[e] == v ? net.to[e] : net.from[e];
  }
};

// Holds references to the network and the options, so both must outlive it; ranks change in the
// caller's network.
struct Simplex {
  Network &net;
  const Options &options;
  TightTree tree;
  Stats stats;
  bool outOfBudget = false;

  Simplex(Network &net, const Options &options) : net(net), options(options), tree(net.nodeCount()) {}

  // Grows the tree along tight edges from every node it held at the start.
  size_t tightTree() {
    std::vector<std::pair<int32_t, size_t>> stack;
    size_t startCount = tree.nodes.size();
    for (size_t i = 0; i < startCount; ++i) {
      stack.push_back({tree.nodes[i], 0});
      while (!stack.empty()) {
        auto &[v, at] = stack.back();
        size_t ins = net.inEdges[v].size();
        if (at == ins + net.outEdges[v].size()) {
          stack.pop_back();
          continue;
        }
        int32_t e = at < ins ? net.inEdges[v][at] : net.outEdges[v][at - ins];
        ++at;
        ++stats.work;
        int32_t w = net.from[e] == v ? net.to[e] : net.from[e];
        // An edge joins when it has no slack and its far end is new, so the tree gains no cycle.
        if (!tree.inTree[w] && net.slack(e) == 0) {
          tree.addNode(w);
          tree.addEdge(net, e);
          stack.push_back({w, 0});
        }
      }
    }
    return tree.nodes.size();
  }

  // False when the tree cannot be completed.
  bool feasibleTree() {
    size_t n = net.nodeCount();
    tree.addNode(0);
    size_t shifts = 0;
    while (tightTree() < n && shifts <= n + 1) {
      if (stats.work + int64_t(net.edgeCount()) > options.workBudget) {
        outOfBudget = true;
        return false;
      }
      int32_t best = -1;
      for (int32_t e = 0; e < int32_t(net.edgeCount()); ++e) {
        if (tree.inTree[net.from[e]] == tree.inTree[net.to[e]]) continue;
        if (best < 0 || net.slack(e) < net.slack(best)) best = e;
      }
      stats.work += int64_t(net.edgeCount());
      if (best < 0) return false;
      // The shift makes the chosen edge tight. With a tail in the tree at -5, a head outside at 0
      // and length 1, the slack is 4 and the tree moves to -1. Taking the smallest slack keeps the
      // other edges across the gap from becoming too short.
      RankValue delta = tree.inTree[net.from[best]] ? net.slack(best) : -net.slack(best);
      for (int32_t v : tree.nodes) net.rank[v] += delta;
      ++shifts;
    }
    return tree.nodes.size() == n;
  }

  // Numbers the tree from its first node: `lim` is the postorder number and `low` the smallest one
  // in the subtree, so a subtree is a range. A root with two leaves gives them 1 to 1 and 2 to 2,
  // and itself 1 to 3. Must be run again after any change to the tree, since parents and both
  // orders come from here.
  void initLowLimValues() {
    tree.preorder.clear();
    tree.postorder.clear();
    std::vector<uint8_t> seen(net.nodeCount(), 0);
    std::vector<std::pair<int32_t, size_t>> stack;
    int64_t counter = 1;
    int32_t root = tree.nodes[0];
    auto enter = [&](int32_t v, int32_t parent, int32_t parentEdge) {
      seen[v] = 1;
      tree.preorder.push_back(v);
      tree.parent[v] = parent;
      tree.parentEdge[v] = parentEdge;
      tree.low[v] = counter;
      stack.push_back({v, 0});
    };
    enter(root, -1, -1);
    while (!stack.empty()) {
      auto &[v, at] = stack.back();
      if (at < tree.adjacent[v].size()) {
        int32_t id = tree.adjacent[v][at++];
        int32_t w = tree.other(net, id, v);
        if (!seen[w]) enter(w, v, id);
        continue;
      }
      tree.lim[v] = counter++;
      tree.postorder.push_back(v);
      stack.pop_back();
    }
  }

  bool isTreeChild(int32_t c, int32_t other, int32_t e) const {
    // The edge is compared as well as the parent, because two nodes can be joined by edges in both
    // directions and just one of them is the tree edge with a cut value.
    return tree.parent[other] == c && tree.graphEdge[tree.parentEdge[other]] == e;
  }

  // Cut value of the edge between c and its parent: weight crossing in the edge's direction less
  // weight crossing against it. It needs just c's own edges and the cut values of its child edges.
  // If c is the tail of a tree edge of weight 1, with another outgoing edge of weight 2 and an
  // incoming one of weight 5, neither in the tree, the result is 1 + 2 - 5 = -2.
  double calcCutValue(int32_t c) const {
    int32_t p = tree.parent[c];
    int32_t e = tree.graphEdge[tree.parentEdge[c]];
    bool tail = net.from[e] == c;
    double value = net.weight[e];
    for (int32_t f : net.inEdges[c]) {
      int32_t other = net.from[f];
      if (other == p) continue;
      value += tail ? -net.weight[f] : net.weight[f];
      if (isTreeChild(c, other, f)) value += tail ? tree.cut[tree.parentEdge[other]] : -tree.cut[tree.parentEdge[other]];
    }
    for (int32_t f : net.outEdges[c]) {
      int32_t other = net.to[f];
      if (other == p) continue;
      value += tail ? net.weight[f] : -net.weight[f];
      if (isTreeChild(c, other, f)) value += tail ? -tree.cut[tree.parentEdge[other]] : tree.cut[tree.parentEdge[other]];
    }
    return value;
  }

  void initCutValues() {
    // Postorder has the child edges ready before their parent needs them. The last node is the
    // root, which has no parent edge, so the loop stops short of it.
    for (size_t i = 0; i + 1 < tree.postorder.size(); ++i) {
      int32_t c = tree.postorder[i];
      tree.cut[tree.parentEdge[c]] = calcCutValue(c);
    }
  }

  // Takes the first negative edge by id. Dead edges must be skipped because their old cut values
  // remain.
  int32_t leaveEdge() const {
    for (int32_t id = 0; id < int32_t(tree.graphEdge.size()); ++id)
      if (tree.edgeAlive[id] && tree.cut[id] < 0) return id;
    return -1;
  }

  bool onSide(int32_t v, int32_t side) const { return tree.low[side] <= tree.lim[v] && tree.lim[v] <= tree.lim[side]; }

  // Without the leaving edge the tree falls into two parts; `side` is the end with the lower
  // `lim`, whose subtree is one of them. Candidates run from the head's part to the tail's,
  // against the leaving edge, and the one with the least slack wins, so no other edge is left too
  // short. The numbering must still be that of the tree before removal.
  int32_t enterEdge(int32_t leaving) const {
    int32_t e = tree.graphEdge[leaving];
    int32_t v = net.from[e], w = net.to[e];
    bool flip = tree.lim[v] > tree.lim[w];
    int32_t side = flip ? w : v;
    int32_t best = -1;
    for (int32_t f = 0; f < int32_t(net.edgeCount()); ++f) {
      if (onSide(net.from[f], side) != flip || onSide(net.to[f], side) == flip) continue;
      if (best < 0 || net.slack(f) < net.slack(best)) best = f;
    }
    return best;
  }

  // The root keeps its rank and every other node is set tight against its parent. Preorder
  // matters: the parent's rank must be new before it is read.
  void updateRanks() {
    for (size_t i = 1; i < tree.preorder.size(); ++i) {
      int32_t v = tree.preorder[i];
      int32_t e = tree.graphEdge[tree.parentEdge[v]];
      RankValue parentRank = net.rank[tree.parent[v]];
      net.rank[v] = net.from[e] == v ? parentRank - net.minlen[e] : parentRank + net.minlen[e];
    }
  }

  // An estimate charged before the work is done. It counts dead tree edges too, since the search
  // for a leaving edge passes over them.
  int64_t pivotCost() const {
    return int64_t(tree.graphEdge.size()) + 3 * int64_t(net.edgeCount()) + 3 * int64_t(net.nodeCount());
  }

  void run() {
    if (net.nodeCount() == 0) {
      stats.stop = Stop::noNodes;
      return;
    }
    longestPath(net);
    if (!feasibleTree()) {
      stats.stop = outOfBudget ? Stop::workBudget : Stop::treeIncomplete;
      return;
    }
    if (stats.work + pivotCost() > options.workBudget) {
      stats.stop = Stop::workBudget;
      return;
    }
    stats.work += pivotCost();
    initLowLimValues();
    initCutValues();
    // Pivots on an edge without slack change no rank and might go round in circles, so their
    // number is bounded. Ten nodes and twelve edges allow 16 * 22 + 256 = 608.
    int64_t limit = 16 * int64_t(net.nodeCount() + net.edgeCount()) + 256;
    for (;;) {
      int32_t leaving = leaveEdge();
      if (leaving < 0) {
        stats.stop = Stop::optimal;
        return;
      }
      if (stats.pivots >= limit) {
        stats.stop = Stop::pivotLimit;
        return;
      }
      if (stats.work + pivotCost() > options.workBudget) {
        stats.stop = Stop::workBudget;
        return;
      }
      int32_t entering = enterEdge(leaving);
      if (entering < 0) {
        stats.stop = Stop::noEnteringEdge;
        return;
      }
      stats.work += pivotCost();
      tree.removeEdge(net, leaving);
      tree.addEdge(net, entering);
      // The new numbering comes first, as both the cut values and the ranks read parents from it.
      // All three finish before the next limit check, so stopping there leaves ranks that match
      // the tree.
      initLowLimValues();
      initCutValues();
      updateRanks();
      ++stats.pivots;
    }
  }
};

}  // namespace

Stats solve(Network &net, const Options &options) {
  Simplex simplex(net, options);
  simplex.run();
  return simplex.stats;
}

// Clusters are not in the network, so their rank fields stay as they were.
Stats run(Graph &g, const Options &options) {
  Network net(g);
  Stats stats = solve(net, options);
  for (size_t i = 0; i < net.nodeCount(); ++i) g.nodes[net.ids[i]].rank = net.rank[i];
  return stats;
}

}  // namespace lumard::LayeredLayout::Rank

namespace lumard::LayeredLayout {

// Moves the lowest rank to 0: -3, -1 and 0 become 0, 2 and 3. Unranked nodes stay unranked, and
// are no obstacle.
void normalizeRanks(Graph &g) {
  std::optional<RankValue> least;
  for (NodeId v : g.nodeIDs())
    if (auto r = g.nodes[v].rank) least = least ? std::min(*least, *r) : *r;
  if (!least) return;
  for (NodeId v : g.nodeIDs())
    if (g.nodes[v].rank) *g.nodes[v].rank -= *least;
}

// Estimates the drawing's extent along the rank axis: the thickest node of each rank plus the
// separations, those across empty ranks included. Ranks 0 and 2, 40 and 20 thick at a separation
// of 50, give 100 + 60 = 160. Sideways graphs are measured by width, so sizes must not have been
// swapped yet.
double rankedLength(const Graph &g) {
  const bool down = g.direction == Direction::topToBottom || g.direction == Direction::bottomToTop;
  std::map<RankValue, double> thickness;
  for (NodeId v : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[v];
    if (!n.rank || g.isCluster(v)) continue;
    double width = n.width, height = n.height;
    // A proxy stands in for an edge label, so the label's size counts.
    if (n.dummy == NodeLabel::Dummy::edgeProxy && n.edgeLabel)
      width = g.labels[*n.edgeLabel].width, height = g.labels[*n.edgeLabel].height;
    double &thick = thickness[*n.rank];
    thick = std::max(thick, down ? height : width);
  }
  if (thickness.empty()) return 0;
  double length = g.rankSeparation * double(thickness.rbegin()->first - thickness.begin()->first);
  for (const auto &[rank, thick] : thickness) length += thick;
  return length;
}

// Ranks can run to hundreds of millions with few nodes, so the walk goes over
// the distinct ranks in order and counts each gap's closed indices at once.
void removeEmptyRanks(Graph &g) {
  std::vector<std::pair<RankValue, NodeId>> ranked;
  for (NodeId v : g.nodeIDs())
    if (auto r = g.nodes[v].rank) ranked.push_back({*r, v});
  if (ranked.empty()) return;
  std::sort(ranked.begin(), ranked.end());
  RankValue offset = ranked.front().first;
  // At a factor of 1 every index is a multiple, so no gap closes.
  RankValue factor = std::max<RankValue>(1, g.nodeRankFactor);
  RankValue shift = 0, previous = 0;
  for (auto [rank, v] : ranked) {
    RankValue index = rank - offset;
    if (index > previous + 1) {
      // Empty indices previous + 1 … index − 1 close up unless they are
      // multiples of the factor.
      RankValue first = previous + 1, last = index - 1;
      // For ranks 0 and 5 with a factor of 2, the gap is 1 to 4 and keeps 2 and 4; two ranks close
      // and 5 becomes 3. Subtracting the offset keeps the indices from going negative, which these
      // divisions rely on.
      RankValue multiples = last / factor - (first - 1) / factor;
      shift -= (last - first + 1) - multiples;
    }
    previous = index;
    if (shift != 0) *g.nodes[v].rank += shift;
  }
}

// Moves a rank made up of borders alone into an empty neighbour and closes the rank it left, so
// the borders cost no extra rank. With nodes at 0 and 3, borders at 1 and nothing at 2, the
// borders go to 2, rank 1 closes, and the ranks end as 0, 1 and 2.
void foldBorderRanks(Graph &g) {
  // Per rank, its nodes, and whether any of them is not a border.
  std::map<RankValue, std::pair<std::vector<NodeId>, bool>> ranks;
  for (NodeId v : g.nodeIDs())
    if (const auto &r = g.nodes[v].rank) {
      auto &[nodes, other] = ranks[*r];
      nodes.push_back(v);
      other = other || g.nodes[v].dummy != NodeLabel::Dummy::border;
    }
  if (ranks.empty()) return;
  const RankValue first = ranks.begin()->first, last = ranks.rbegin()->first;
  std::set<RankValue> taken;
  // `taken` keeps two border ranks from folding into the same place. A rank just vacated still
  // counts as occupied, because `ranks` is not updated.
  const auto empty = [&](RankValue r) { return r >= first && r <= last && !ranks.count(r) && !taken.count(r); };
  std::vector<RankValue> left;  // the ranks emptied, in order
  for (const auto &[r, held] : ranks) {
    if (held.second) continue;
    const RankValue to = empty(r - 1) ? r - 1 : empty(r + 1) ? r + 1 : r;
    if (to == r) continue;
    for (NodeId v : held.first) g.nodes[v].rank = to;
    taken.insert(to);
    left.push_back(r);
  }
  // Each node drops by the number of emptied ranks below its own; the binary search relies on
  // `left` being filled in ascending order.
  for (NodeId v : g.nodeIDs())
    if (auto &r = g.nodes[v].rank) *r -= RankValue(std::lower_bound(left.begin(), left.end(), *r) - left.begin());
}

}  // namespace lumard::LayeredLayout
