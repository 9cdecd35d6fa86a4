/*
 * Surrounds each node that has children with border nodes and ties the whole tree to one added
 * root, so that ranking keeps clusters together. run takes the depths first, before any border
 * exists, then scales the edges' minimum lengths to open ranks for the borders and lets Pass walk
 * each top-level tree. cleanup belongs after ranking and relies on the root id and the edge flags
 * that run left in the graph.
 */
#include "engine/diagram/layered/NestingGraph.h"

#include <algorithm>

namespace lumard::LayeredLayout::NestingGraph {

// The cluster tree is walked with explicit stacks: a chain of clusters may be
// as deep as the graph is large.
std::vector<int64_t> treeDepths(const Graph &g) {
  std::vector<int64_t> depths(g.nodeCount(), 0);
  std::vector<std::pair<NodeId, int64_t>> stack;
  for (NodeId top : g.rootChildren()) {
    stack.push_back({top, 1});
    while (!stack.empty()) {
      auto [v, depth] = stack.back();
      stack.pop_back();
      depths[v] = depth;
      const auto &children = g.childrenOf(v);
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
    }
  }
  return depths;
}

namespace {

LabelId edgeLabel(Graph &g, RankValue minlen, double weight, bool nesting) {
  EdgeLabel label;
  label.minlen = minlen;
  label.weight = weight;
  label.nestingEdge = nesting;
  return g.addLabel(std::move(label));
}

struct Pass {
  Graph &g;
  NodeId root;
  const std::vector<int64_t> &depths;
  int64_t height;
  RankValue nodeSep;
  double weight;

  // Adds v's borders; returns whether v has children to visit.
  size_t enter(NodeId v) {
    size_t count = g.childrenOf(v).size();
    if (count == 0) {
      // The test keeps the root from getting an edge to itself.
      if (v != root) g.addEdge(root, v, edgeLabel(g, nodeSep, 0, false));
      return 0;
    }
    NodeLabel border;
    border.dummy = NodeLabel::Dummy::border;
    NodeId top = g.addNode(border);
    NodeId bottom = g.addNode(border);
    g.setParent(top, v);
    g.setParent(bottom, v);
    g.nodes[v].borderTop = top;
    g.nodes[v].borderBottom = bottom;
    return count;
  }

  void childDone(NodeId v, NodeId c) {
    const NodeLabel &child = g.nodes[c];
    NodeId childTop = child.borderTop.value_or(c);
    NodeId childBottom = child.borderBottom.value_or(c);
    double w = child.borderTop ? weight : 2 * weight;
    // Leaves line up whatever their depth: at height 2 a leaf needs 2 ranks to the borders of a
    // depth 1 cluster, but 1 to those of a depth 2 cluster.
    RankValue minlen = childTop != childBottom ? 1 : height - depths[v] + 1;
    NodeId top = *g.nodes[v].borderTop, bottom = *g.nodes[v].borderBottom;
    g.addEdge(top, childTop, edgeLabel(g, minlen, w, true));
    g.addEdge(childBottom, bottom, edgeLabel(g, minlen, w, true));
  }

  void leave(NodeId v) {
    // Nested clusters hang from their parent's top border instead. At height 1 a top border lies 2
    // below the root and its leaves 3, level with a top-level leaf at nodeSep.
    if (g.parentOf[v] == -1)
      g.addEdge(root, *g.nodes[v].borderTop, edgeLabel(g, height + depths[v], 0, false));
  }

  // Children are visited in the order of v's list before its borders joined
  // it: the borders are appended, so that is its first `count` entries.
  void from(NodeId start) {
    struct Frame {
      NodeId v;
      size_t next, count;
      NodeId pending;  // the child whose pass just ran, -1 when none
    };
    size_t count = enter(start);
    if (count == 0) return;
    std::vector<Frame> stack{{start, 0, count, -1}};
    while (!stack.empty()) {
      Frame &f = stack.back();
      if (f.pending != -1) {
        childDone(f.v, f.pending);
        f.pending = -1;
      }
      if (f.next == f.count) {
        leave(f.v);
        stack.pop_back();
        continue;
      }
      NodeId c = g.childrenOf(f.v)[f.next++];
      // Set before the push below, which may move the stack and leave f dangling.
      f.pending = c;
      if (size_t childCount = enter(c)) stack.push_back({c, 0, childCount, -1});
    }
  }
};

}  // namespace

void run(Graph &g) {
  NodeLabel rootLabel;
  rootLabel.dummy = NodeLabel::Dummy::root;
  NodeId root = g.addNode(rootLabel);
  std::vector<int64_t> depths = treeDepths(g);
  int64_t height = depths.empty() ? 0 : *std::max_element(depths.begin(), depths.end()) - 1;
  g.nestingRoot = root;
  // At height 1 this is 3: leaves on ranks 3 and 6 leave 4 for a bottom and 5 for a top border.
  RankValue nodeSep = 2 * height + 1;
  // Ends up 1 above the sum of the input edges' weights, so a border edge outweighs them all
  // together.
  double weight = 1;
  for (EdgeId e : g.edgeIDs()) {
    g.label(e).minlen *= nodeSep;
    weight += g.label(e).weight;
  }
  Pass pass{g, root, depths, height, nodeSep, weight};
  std::vector<NodeId> tops = g.rootChildren();
  for (NodeId v : tops) pass.from(v);
  g.nodeRankFactor = nodeSep;
}

void cleanup(Graph &g) {
  // The root's edges carry no nesting flag, so they have to go with it; the border nodes stay.
  if (g.nestingRoot) g.removeNode(*g.nestingRoot);
  g.nestingRoot.reset();
  for (EdgeId e : g.edgeIDs())
    if (g.label(e).nestingEdge) g.removeEdge(e);
}

}  // namespace lumard::LayeredLayout::NestingGraph
