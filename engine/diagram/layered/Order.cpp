#include "engine/diagram/layered/Order.h"

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>

#include "engine/diagram/layered/StableSort.h"

namespace lumard::LayeredLayout {

namespace {

std::optional<RankValue> largestRank(const Graph &g) {
  std::optional<RankValue> largest;
  for (NodeId v : g.nodeIDs())
    if (auto r = g.nodes[v].rank) largest = largest ? std::max(*largest, *r) : *r;
  return largest;
}

}  // namespace

Layering buildLayerMatrix(const Graph &g) {
  auto maxRank = largestRank(g);
  if (!maxRank || *maxRank < 0) return {};
  Layering layers(size_t(*maxRank + 1));
  for (NodeId v : g.nodeIDs())
    if (auto r = g.nodes[v].rank; r && *r >= 0) layers[size_t(*r)].push_back(v);
  for (auto &layer : layers) {
    if (layer.size() < 2) continue;
    // Orders that form a permutation place by slot; anything else sorts.
    std::vector<NodeId> slots(layer.size(), -1);
    bool permutation = true;
    for (NodeId v : layer) {
      int64_t order = g.nodes[v].order;
      if (order < 0 || order >= int64_t(layer.size()) || slots[size_t(order)] != -1) {
        permutation = false;
        break;
      }
      slots[size_t(order)] = v;
    }
    if (permutation)
      layer = std::move(slots);
    else
      layer = stableSorted(std::move(layer), [&](NodeId a, NodeId b) { return g.nodes[a].order < g.nodes[b].order; });
  }
  return layers;
}

}  // namespace lumard::LayeredLayout

namespace lumard::LayeredLayout::Order {

Layering initOrder(const Graph &g) {
  std::vector<NodeId> simple;
  for (NodeId v : g.nodeIDs())
    if (!g.isCluster(v) && g.nodes[v].rank) simple.push_back(v);
  if (simple.empty()) return {};
  RankValue maxRank = 0;
  for (NodeId v : simple) maxRank = std::max(maxRank, *g.nodes[v].rank);
  if (maxRank < 0) return {};
  Layering layers(size_t(maxRank + 1));
  std::vector<uint8_t> visited(g.nodeCount(), 0);
  auto reach = [&](NodeId v) {
    visited[v] = 1;
    RankValue r = g.nodes[v].rank.value_or(-1);
    if (r >= 0 && r <= maxRank) layers[size_t(r)].push_back(v);
  };
  using SuccIterator = Graph::ListView<Graph::ListKind::succs>::iterator;
  const SuccIterator end(&g, -1);
  std::vector<SuccIterator> stack;
  simple = stableSorted(std::move(simple), [&](NodeId a, NodeId b) {
    return g.nodes[a].rank.value_or(0) < g.nodes[b].rank.value_or(0);
  });
  for (NodeId start : simple) {
    if (visited[start]) continue;
    reach(start);
    stack.push_back(g.succList(start).begin());
    while (!stack.empty()) {
      SuccIterator &at = stack.back();
      if (at == end) {
        stack.pop_back();
        continue;
      }
      NodeId w = NodeId((*at).first);
      ++at;
      if (visited[w]) continue;
      reach(w);
      stack.push_back(g.succList(w).begin());
    }
  }
  return layers;
}

void assignOrder(Graph &g, const Layering &layering) {
  for (const auto &layer : layering)
    for (size_t i = 0; i < layer.size(); ++i) g.nodes[layer[i]].order = int64_t(i);
}

LayerGraph buildLayerGraph(const Graph &g, RankValue rank, bool inEdges, std::span<const NodeId> nodes) {
  LayerGraph lg(nodes.size() + 1);
  for (NodeId n : nodes) {
    const NodeLabel &label = g.nodes[n];
    bool spans = label.minRank && label.maxRank && *label.minRank <= rank && rank <= *label.maxRank;
    if (label.rank != rank && !spans) continue;
    int32_t local = lg.node(n);
    lg.setParent(local, g.parentOf[n] >= 0 ? lg.node(g.parentOf[n]) : 0);
    auto addEdge = [&](EdgeId e) {
      NodeId u = g.edgeSource[e] == n ? g.edgeTarget[e] : g.edgeSource[e];
      lg.addWeight(u, local, g.label(e).weight);
    };
    if (inEdges)
      for (EdgeId e : g.inEdges(n)) addEdge(e);
    else
      for (EdgeId e : g.outEdges(n)) addEdge(e);
    if (label.minRank) {
      RankValue k = rank - *label.minRank;
      if (k >= 0 && k < RankValue(label.borderLeft.size()) && k < RankValue(label.borderRight.size()))
        lg.setBorders(local, label.borderLeft[size_t(k)], label.borderRight[size_t(k)]);
    }
  }
  return lg;
}

std::vector<LayerGraph> buildLayerGraphs(const Graph &g, const std::vector<RankValue> &ranks, bool inEdges) {
  RankValue top = -1;
  for (RankValue r : ranks) top = std::max(top, r);
  // The nodes of each rank in id order, clusters on every rank they span,
  // bucketed by counting so that a rank costs no more than its nodes.
  auto visit = [&](auto &&take) {
    for (NodeId v : g.nodeIDs()) {
      const NodeLabel &n = g.nodes[v];
      if (n.rank && *n.rank >= 0 && *n.rank <= top) take(*n.rank, v);
      if (n.minRank && n.maxRank)
        for (RankValue r = std::max<RankValue>(*n.minRank, 0); r <= std::min(*n.maxRank, top); ++r)
          if (n.rank != r) take(r, v);
    }
  };
  std::vector<int64_t> start(size_t(top + 2), 0);
  visit([&](RankValue r, NodeId) { ++start[size_t(r) + 1]; });
  for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<NodeId> byRank(size_t(start.back()));
  std::vector<int64_t> fill(start.begin(), start.end() - 1);
  visit([&](RankValue r, NodeId v) { byRank[size_t(fill[size_t(r)]++)] = v; });

  std::vector<LayerGraph> result;
  for (RankValue r : ranks) {
    if (r < 0) continue;
    std::span<const NodeId> nodes(byRank.data() + start[size_t(r)], size_t(start[size_t(r) + 1] - start[size_t(r)]));
    // A lone node that is no cluster has nothing to order: it stays first.
    if (nodes.size() == 1 && !g.isCluster(nodes.front())) continue;
    result.push_back(buildLayerGraph(g, r, inEdges, nodes));
  }
  return result;
}

int64_t sweep(Graph &g, const std::vector<LayerGraph> &layerGraphs, bool biasRight) {
  ConstraintGraph cg;
  int64_t work = 0;
  for (const LayerGraph &lg : layerGraphs) {
    auto result = sortSubgraph(g, lg, 0, cg, biasRight).first;
    work += int64_t(lg.ids.size());
    for (const auto &ins : lg.inEdges) work += int64_t(ins.size());
    for (size_t j = 0; j < result.vs.size(); ++j)
      if (NodeId id = lg.ids[result.vs[j]]; id >= 0) g.nodes[id].order = int64_t(j);
    std::unordered_map<int32_t, int32_t> lastChild;
    std::optional<int32_t> lastTop;
    for (int32_t x : result.vs) {
      for (int32_t child = lg.parent[x]; child >= 0;) {
        int32_t p = lg.parent[child];
        std::optional<int32_t> previous;
        if (p >= 0) {
          auto [it, fresh] = lastChild.try_emplace(p, child);
          if (!fresh) {
            previous = it->second;
            it->second = child;
          }
        } else {
          previous = lastTop;
          lastTop = child;
        }
        if (previous && *previous != child) {
          cg.add(lg.ids[*previous], lg.ids[child]);
          break;
        }
        child = p;
      }
    }
  }
  return work;
}

double crossCount(const Graph &g, const Layering &layering) {
  if (layering.size() < 2) return 0;
  std::vector<int64_t> pos(g.nodeCount(), -1);
  std::vector<std::pair<int64_t, double>> entries, group;
  std::vector<double> tree;
  double total = 0;
  for (size_t r = 1; r < layering.size(); ++r) {
    const auto &north = layering[r - 1], &south = layering[r];
    for (size_t j = 0; j < south.size(); ++j) pos[south[j]] = int64_t(j);
    entries.clear();
    for (NodeId v : north) {
      group.clear();
      for (EdgeId e : g.outEdges(v))
        if (int64_t p = pos[g.edgeTarget[e]]; p >= 0) group.push_back({p, g.label(e).weight});
      // Sorting by position keeps equal positions in edge order, as inserting
      // each entry after those with a smaller or equal position would.
      std::stable_sort(group.begin(), group.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
      entries.insert(entries.end(), group.begin(), group.end());
    }
    size_t firstIndex = 1;
    while (firstIndex < south.size()) firstIndex *= 2;
    tree.assign(2 * firstIndex - 1, 0);
    for (auto [p, w] : entries) {
      size_t index = size_t(p) + firstIndex - 1;
      tree[index] += w;
      double sum = 0;
      while (index > 0) {
        if (index % 2 == 1) sum += tree[index + 1];
        index = (index - 1) / 2;
        tree[index] += w;
      }
      total += w * sum;
    }
    for (NodeId v : south) pos[v] = -1;
  }
  return total;
}

Stats run(Graph &g, const Options &options) {
  Stats stats;
  if (g.nodeCount() == 0) return stats;
  auto maxRank = largestRank(g);
  if (!maxRank || *maxRank < 0) return stats;
  std::vector<RankValue> downRanks, upRanks;
  for (RankValue r = 1; r <= *maxRank; ++r) downRanks.push_back(r);
  for (RankValue r = *maxRank - 1; r >= 0; --r) upRanks.push_back(r);
  std::vector<LayerGraph> down = buildLayerGraphs(g, downRanks, true);
  std::vector<LayerGraph> up = buildLayerGraphs(g, upRanks, false);
  // The last rank alone, when a cluster reaches it: see the first sweep.
  std::vector<LayerGraph> last = buildLayerGraphs(g, {*maxRank}, true);
  if (!last.empty() && std::none_of(last[0].borderLeft.begin(), last[0].borderLeft.end(), [](int32_t b) { return b >= 0; }))
    last.clear();

  Layering layering = initOrder(g);
  assignOrder(g, layering);
  stats.initialCount = crossCount(g, layering);
  Layering best = layering;
  double bestCount = std::numeric_limits<double>::infinity();
  int stale = 0;
  // Pairs of sweeps alternate between ties kept in place and ties reversed;
  // of equal counts the first stands, so siblings keep their source order
  // unless reversing them removes a crossing. The first sweep (upward)
  // leaves the last rank in its depth-first order, borders and all: the
  // second is the first to have sorted every rank, and takes over its
  // equal count. Depth-first order knows no clusters: where one reaches the
  // last rank, what it holds there could stand outside its borders, so the
  // first sweep sorts that rank too before its count is taken.
  for (int i = 0; i < 128; ++i) {
    stats.work += sweep(g, i % 2 == 1 ? down : up, ((i >> 1) & 1) != 0);
    if (i == 0) stats.work += sweep(g, last, false);
    ++stats.sweeps;
    layering = buildLayerMatrix(g);
    double cc = crossCount(g, layering);
    stats.work += int64_t(g.edgeCount());
    if (cc < bestCount) {
      best = layering;
      bestCount = cc;
      stale = 1;
    } else {
      if (i == 1 && cc == bestCount) best = layering;
      if (stale >= 3) break;
      ++stale;
    }
    if (stats.work > options.workBudget) {
      stats.outOfBudget = true;
      break;
    }
  }
  stats.bestCount = bestCount;
  assignOrder(g, best);
  return stats;
}

}  // namespace lumard::LayeredLayout::Order
