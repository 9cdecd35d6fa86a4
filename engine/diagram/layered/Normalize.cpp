/*
 * Splits edges that span several ranks into chains of one-rank links and later merges each chain
 * back into a single edge. normalizeEdge records the first dummy of a chain in dummyChains;
 * parentDummyChains and undo both start from those heads and follow successors. Each dummy carries
 * the original label's id and the edge's ends, which is what lets undo restore the edge.
 * parentDummyChains needs the ranks and the clusters' rank ranges, and has to run while the chains
 * still exist.
 */
#include "engine/diagram/layered/Normalize.h"

namespace lumard::LayeredLayout::Normalize {

namespace {

// Each link carries the full weight of its edge, so a crossing costs the same at every rank gap
// the edge passes.
LabelId chainLabel(Graph &g, double weight) {
  EdgeLabel label;
  label.minlen = 1;
  label.weight = weight;
  return g.addLabel(std::move(label));
}

}  // namespace

void reserveChains(Graph &g) {
  size_t dummies = 0, chains = 0;
  for (EdgeId e : g.edgeIDs()) {
    auto vRank = g.nodes[g.edgeSource[e]].rank, wRank = g.nodes[g.edgeTarget[e]].rank;
    if (!vRank || !wRank || *wRank <= *vRank + 1) continue;
    // From rank 2 to rank 5 this counts 2 dummies, on ranks 3 and 4; the chain has 3 links, one
    // more than its dummies, hence the extra `chains` below.
    dummies += size_t(*wRank - *vRank - 1);
    ++chains;
  }
  g.reserve(g.nodeCount() + dummies, g.edgeCount() + dummies + chains);
  g.labels.reserve(g.labels.size() + dummies + chains);
}

void normalizeEdge(Graph &g, EdgeId e) {
  NodeId v = g.edgeSource[e], w = g.edgeTarget[e];
  auto vRank = g.nodes[v].rank, wRank = g.nodes[w].rank;
  if (!vRank || !wRank || *wRank <= *vRank + 1) return;
  LabelId labelId = g.edgeLabels[e];
  g.removeEdge(e);
  g.labels[labelId].points.clear();
  double weight = g.labels[labelId].weight;
  NodeId previous = v;
  for (RankValue r = *vRank + 1; r < *wRank; ++r) {
    // Taken anew each turn: chainLabel adds a label, which may move the array.
    const EdgeLabel &label = g.labels[labelId];
    NodeLabel dummy;
    dummy.rank = r;
    dummy.dummy = NodeLabel::Dummy::edge;
    dummy.edgeLabel = labelId;
    dummy.edgeEnds = std::pair{v, w};
    // The dummy on the label's rank takes the label's size, so that positioning keeps room for it.
    if (label.labelRank == r) {
      dummy.dummy = NodeLabel::Dummy::edgeLabel;
      dummy.width = label.width;
      dummy.height = label.height;
    }
    NodeId node = g.addNode(std::move(dummy));
    g.addEdge(previous, node, chainLabel(g, weight));
    // True for the first dummy only, which becomes the chain's head.
    if (previous == v) g.dummyChains.push_back(node);
    previous = node;
  }
  g.addEdge(previous, w, chainLabel(g, weight));
}

void undo(Graph &g) {
  for (NodeId head : g.dummyChains) {
    if (!g.isAlive[head] || !g.nodes[head].edgeLabel || !g.nodes[head].edgeEnds) continue;
    LabelId labelId = *g.nodes[head].edgeLabel;
    auto [source, target] = *g.nodes[head].edgeEnds;
    g.addEdge(source, target, labelId);
    NodeId v = head;
    // The walk ends at the first node that is no dummy, the edge's target; the step limit bounds
    // it if the links should form a loop.
    for (size_t steps = 0; steps < g.nodeCount(); ++steps) {
      if (!g.isAlive[v] || g.nodes[v].dummy == NodeLabel::Dummy::none) break;
      // Read before the removal, which takes the link to the next dummy along.
      auto successors = g.succList(v);
      std::optional<NodeId> next;
      if (!successors.empty()) next = NodeId((*successors.begin()).first);
      g.removeNode(v);
      const NodeLabel &node = g.nodes[v];
      EdgeLabel &label = g.labels[labelId];
      label.points.push_back({node.x, node.y});
      if (node.dummy == NodeLabel::Dummy::edgeLabel) {
        label.labelCenter = graphics::Point{node.x, node.y};
        label.width = node.width;
        label.height = node.height;
        // The dummy's size is in the frame the sizes were last swapped to.
        bool horizontal = g.direction == Direction::leftToRight || g.direction == Direction::rightToLeft;
        g.labelSwapped.resize(g.labels.size(), 0);
        g.labelSwapped[size_t(labelId)] = horizontal;
      }
      if (!next) break;
      v = *next;
    }
  }
}

}  // namespace lumard::LayeredLayout::Normalize

namespace lumard::LayeredLayout {

namespace {

struct PathToLca {
  std::vector<std::optional<NodeId>> path;
  std::optional<NodeId> lca;
};

std::optional<NodeId> parentOf(const Graph &g, NodeId v) {
  NodeId p = g.parentOf[v];
  return p >= 0 ? std::optional<NodeId>(p) : std::nullopt;
}

// Lists the clusters from v's parent up to the lowest one holding both ends, then down to w's
// parent. Without a common cluster the lca is empty and an empty entry marks the turning point, so
// the path has at least one entry.
PathToLca findPath(const Graph &g, const std::vector<int64_t> &low, const std::vector<int64_t> &lim, NodeId v,
                   NodeId w) {
  PathToLca result;
  int64_t low0 = std::min(low[v], low[w]), lim0 = std::max(lim[v], lim[w]);
  std::optional<NodeId> p = v;
  do {
    p = parentOf(g, *p);
    result.path.push_back(p);
  } while (p && !(low[*p] <= low0 && lim[*p] >= lim0));
  result.lca = p;
  std::vector<std::optional<NodeId>> down;
  for (std::optional<NodeId> q = parentOf(g, w); q && (!result.lca || *q != *result.lca); q = parentOf(g, *q))
    down.push_back(q);
  result.path.insert(result.path.end(), down.rbegin(), down.rend());
  return result;
}

// Postorder numbers of the cluster tree with an explicit stack: a chain of
// clusters may be as deep as the graph is large.
void postorder(const Graph &g, std::vector<int64_t> &low, std::vector<int64_t> &lim) {
  int64_t counter = 0;
  struct Frame {
    NodeId v;
    size_t next;
    int64_t entered;
  };
  std::vector<Frame> stack;
  for (NodeId top : g.rootChildren()) {
    stack.push_back({top, 0, counter});
    while (!stack.empty()) {
      Frame &f = stack.back();
      const auto &children = g.childrenOf(f.v);
      if (f.next < children.size()) {
        NodeId c = children[f.next++];
        stack.push_back({c, 0, counter});
        continue;
      }
      // A subtree covers the numbers low to lim: a cluster with two leaves numbered 0 and 1 gets
      // low 0 and lim 2, so it holds both, but not a node numbered 3.
      low[f.v] = f.entered;
      lim[f.v] = counter++;
      stack.pop_back();
    }
  }
}

}  // namespace

// Ranks grow along a chain, so `index` only moves forward on the path. With v on rank 0 in a
// cluster ending at rank 2, w on rank 6 in one starting at 5 and no common cluster, the dummies on
// 1 and 2 join the first, 3 and 4 stay at the top level and 5 joins the second.
void parentDummyChains(Graph &g) {
  std::vector<int64_t> low(g.nodeCount(), 0), lim(g.nodeCount(), 0);
  // One numbering serves all chains, as only dummies change parents below.
  postorder(g, low, lim);
  constexpr RankValue largest = INT64_MAX;
  for (NodeId head : g.dummyChains) {
    if (!g.nodes[head].edgeEnds) continue;
    auto [v, w] = *g.nodes[head].edgeEnds;
    PathToLca found = findPath(g, low, lim, v, w);
    const auto &path = found.path;
    size_t index = 0;
    bool ascending = true;
    NodeId cur = head;
    for (size_t steps = 0; steps < g.nodeCount(); ++steps) {
      RankValue rank = g.nodes[cur].rank.value_or(0);
      std::optional<NodeId> chosen;
      if (ascending) {
        // Leaves clusters that end above this rank; one without a maxRank counts as endless.
        while (path[index] && path[index] != found.lca && g.nodes[*path[index]].maxRank.value_or(largest) < rank)
          ++index;
        if (path[index] == found.lca)
          ascending = false;
        else
          chosen = path[index];
      }
      if (!ascending) {
        // Enters the next cluster down once its minRank is reached; the lca itself is the choice
        // until then.
        while (index + 1 < path.size() && path[index + 1] && g.nodes[*path[index + 1]].minRank.value_or(largest) <= rank)
          ++index;
        chosen = path[index];
      }
      if (chosen) g.setParent(cur, *chosen);
      auto successors = g.succList(cur);
      if (successors.empty()) break;
      cur = NodeId((*successors.begin()).first);
      if (cur == w) break;
    }
  }
}

}  // namespace lumard::LayeredLayout
