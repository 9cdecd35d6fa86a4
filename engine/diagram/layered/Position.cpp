/*
 * Gives a ranked and ordered graph its coordinates, working as if ranks ran downwards, and turns
 * the result into the requested direction. `run` takes y from the rank heights, then has
 * `positionX` lay the graph out four times, packing towards either side from either end, and blend
 * the results. Conflicts found beforehand decide which neighbours may share a column, so they must
 * be complete before the first alignment. The x values stay in a vector indexed by node id and
 * reach the nodes last. For sideways directions `swapWidthHeight` must come before positioning and
 * `undo` after it.
 */
#include "engine/diagram/layered/Position.h"

#include "engine/diagram/layered/Packing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace lumard::LayeredLayout::Position {

namespace {

bool isDummy(const Graph &g, NodeId v) { return g.nodes[v].dummy != NodeLabel::Dummy::none; }

// The smaller id goes into the high half, so a pair has one key whichever end is named first. A
// conflict found looking up therefore also holds when the alignment looks down.
uint64_t pairKey(NodeId a, NodeId b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// Walks the parents upwards from v's own, so a cluster does not count as inside itself.
bool inside(const Graph &g, NodeId v, NodeId cluster) {
  for (NodeId p = g.parentOf[size_t(v)]; p >= 0; p = g.parentOf[size_t(p)])
    if (p == cluster) return true;
  return false;
}

// Whether a node outside some cluster stands, in one of its ranks, between
// the cluster's outermost borders: the cluster's box, which reaches its
// widest borders at every rank, would hold that node.
bool clusterBoxHoldsStranger(const Graph &g, const Layering &layering, const std::vector<double> &x) {
  // Each rank's nodes by x, and the widest half-width among them, so that a
  // cluster looks only at the nodes within its reach.
  std::vector<std::vector<std::pair<double, NodeId>>> byX(layering.size());
  // Half of the widest node in each rank: a box can be reached by a node whose centre lies this
  // far outside it.
  std::vector<double> half(layering.size(), 0);
  for (size_t r = 0; r < layering.size(); ++r) {
    for (NodeId v : layering[r])
      if (g.nodes[v].dummy == NodeLabel::Dummy::none) {
        byX[r].push_back({x[size_t(v)], v});
        half[r] = std::max(half[r], g.nodes[v].width / 2);
      }
    std::sort(byX[r].begin(), byX[r].end());
  }
  for (NodeId c : g.nodeIDs()) {
    const NodeLabel &n = g.nodes[c];
    if (n.borderLeft.empty() || n.borderRight.empty()) continue;
    // The box edges are the extremes over all the cluster's ranks, since the drawn box is one
    // rectangle however ragged its borders are.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (NodeId l : n.borderLeft) lo = std::min(lo, x[size_t(l)]);
    for (NodeId r : n.borderRight) hi = std::max(hi, x[size_t(r)]);
    for (NodeId l : n.borderLeft) {
      const RankValue r = g.nodes[l].rank.value_or(-1);
      if (r < 0 || size_t(r) >= layering.size()) continue;
      const auto &row = byX[size_t(r)];
      // The id of -1 sorts before real ids, so a node centred exactly at the start of the reach is
      // included. With lo at 10 and a widest half of 5, the search starts at centre 5; a node
      // there of width 10 ends at 10, which merely touches the box and is not held.
      auto at = std::lower_bound(row.begin(), row.end(), std::pair{lo - half[size_t(r)], NodeId(-1)});
      for (; at != row.end() && at->first < hi + half[size_t(r)]; ++at) {
        const double w = g.nodes[at->second].width / 2;
        if (at->first + w > lo && at->first - w < hi && !inside(g, at->second, c)) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Clusters are left out on both sides, and parallel edges give one neighbour, so they carry no
// extra weight in the median. The marks need no clearing because each node u marks with its own
// id.
Adjacency::Adjacency(const Graph &g) : predecessors(g.nodeCount()), successors(g.nodeCount()) {
  // A node's edge lists run in edge order, so each neighbour is kept at its
  // first edge, marked by the node it was last seen from.
  std::vector<NodeId> seenFrom(g.nodeCount(), -1), seenTo(g.nodeCount(), -1);
  for (NodeId u : g.nodeIDs()) {
    if (g.isCluster(u)) continue;
    for (EdgeId e : g.outEdges(u))
      if (NodeId v = g.edgeTarget[e]; !g.isCluster(v) && seenFrom[v] != u) {
        seenFrom[v] = u;
        successors[u].push_back(v);
      }
    for (EdgeId e : g.inEdges(u))
      if (NodeId w = g.edgeSource[e]; !g.isCluster(w) && seenTo[w] != u) {
        seenTo[w] = u;
        predecessors[u].push_back(w);
      }
  }
}

// Centres each node vertically in its rank. With rank heights 40 and 20 and a separation of 50,
// the centres come at 20 and 40 + 50 + 10 = 100.
void positionY(Graph &g, const Layering &layering) {
  double acc = 0;
  for (const auto &layer : layering) {
    double h = 0;
    for (NodeId v : layer) h = std::max(h, g.nodes[v].height);
    for (NodeId v : layer) g.nodes[v].y = acc + h / 2;
    acc += h + g.rankSeparation;
  }
}

// Marks segments that cross an inner segment, one joining two dummies, so that long edges win the
// straight column. Inner segments split each pair of ranks into strips: a node between two of them
// must have its predecessors between their upper ends. If the strip ends at upper order 1, a
// predecessor at order 3 is a conflict. `order` must match the positions in the layering.
Conflicts findType1Conflicts(const Graph &g, const Layering &layering, const Adjacency &adjacency) {
  Conflicts conflicts;
  for (size_t r = 1; r < layering.size(); ++r) {
    const auto &prev = layering[r - 1], &layer = layering[r];
    int64_t k0 = 0;
    size_t scanPos = 0;
    for (size_t i = 0; i < layer.size(); ++i) {
      NodeId v = layer[i];
      std::optional<NodeId> w;
      if (isDummy(g, v))
        for (NodeId u : adjacency.predecessors[v])
          if (isDummy(g, u)) {
            w = u;
            break;
          }
      // The strip closes at an inner segment's upper end, or past the upper rank's end once the
      // layer runs out. Until then nodes wait, because their right bound is not known yet.
      int64_t k1;
      if (w)
        k1 = g.nodes[*w].order;
      else if (i + 1 == layer.size())
        k1 = int64_t(prev.size());
      else
        continue;
      for (size_t at = scanPos; at <= i; ++at) {
        NodeId s = layer[at];
        for (NodeId u : adjacency.predecessors[s]) {
          int64_t order = g.nodes[u].order;
          if ((order < k0 || order > k1) && !(isDummy(g, u) && isDummy(g, s))) conflicts.insert(pairKey(u, s));
        }
      }
      scanPos = i + 1;
      k0 = k1;
    }
  }
  return conflicts;
}

// Marks inner segments that cross a cluster border's own segment, a case the first search lets
// pass because both are dummy to dummy. The border keeps its column and the long edge gives way.
// Left of the first border the bound is -1, and after the last it is the upper rank's size, so
// neither limits anything.
Conflicts findType2Conflicts(const Graph &g, const Layering &layering, const Adjacency &adjacency) {
  Conflicts conflicts;
  auto scan = [&](const std::vector<NodeId> &south, size_t from, size_t to, int64_t lo, int64_t hi) {
    for (size_t at = from; at < to; ++at) {
      NodeId s = south[at];
      if (!isDummy(g, s)) continue;
      for (NodeId u : adjacency.predecessors[s]) {
        if (!isDummy(g, u)) continue;
        int64_t order = g.nodes[u].order;
        if (order < lo || order > hi) conflicts.insert(pairKey(u, s));
      }
    }
  };
  for (size_t r = 1; r < layering.size(); ++r) {
    const auto &north = layering[r - 1], &south = layering[r];
    int64_t prevNorth = -1;
    size_t southPos = 0;
    std::optional<std::pair<size_t, int64_t>> lastScan;
    for (size_t j = 0; j < south.size(); ++j) {
      NodeId v = south[j];
      if (g.nodes[v].dummy == NodeLabel::Dummy::border && !adjacency.predecessors[v].empty()) {
        int64_t next = g.nodes[adjacency.predecessors[v].front()].order;
        if (southPos < j) {
          scan(south, southPos, j, prevNorth, next);
          lastScan = std::pair{southPos, prevNorth};
        }
        // The next strip starts at the border itself, whose own upper end equals the new left
        // bound and so passes the test.
        southPos = j;
        prevNorth = next;
      }
    }
    if (!(lastScan && lastScan->first == southPos && lastScan->second == prevNorth))
      scan(south, southPos, south.size(), prevNorth, int64_t(north.size()));
  }
  return conflicts;
}

// Chains nodes of successive layers into blocks that will share one x. `root` names a block's
// first node, and `align` links each member to the next, the last one back to the root. Layers
// must come in sweep order, with `neighbours` pointing to the layer before, so that roots are
// settled when read. Nodes outside the layering keep -1 in both.
std::pair<std::vector<NodeId>, std::vector<NodeId>> verticalAlignment(const Graph &g, const Layering &layering,
                                                                      const Conflicts &conflicts,
                                                                      const std::vector<std::vector<NodeId>> &neighbours) {
  std::vector<NodeId> root(g.nodeCount(), -1), align(g.nodeCount(), -1);
  std::vector<int64_t> pos(g.nodeCount(), 0);
  for (const auto &layer : layering)
    for (size_t j = 0; j < layer.size(); ++j) {
      root[layer[j]] = align[layer[j]] = layer[j];
      // Positions are taken from the layering as passed, since `order` does not fit a mirrored
      // one.
      pos[layer[j]] = int64_t(j);
    }
  std::vector<NodeId> ws;
  for (const auto &layer : layering) {
    int64_t prevIdx = -1;
    for (NodeId v : layer) {
      if (neighbours[v].empty()) continue;
      ws = neighbours[v];
      // Neighbour sort by position: O(n log n) for a hub, stable like insertion.
      std::stable_sort(ws.begin(), ws.end(), [&](NodeId a, NodeId b) { return pos[a] < pos[b]; });
      // Picks the middle neighbours: of three, index 1 alone; of four, m is 1.5 and indices 1 and
      // 2 are tried in turn.
      double m = double(ws.size() - 1) / 2;
      for (size_t k = size_t(std::floor(m)); k <= size_t(std::ceil(m)); ++k) {
        NodeId w = ws[k];
        // `align[v] == v` means v has not joined a block yet, so the second median counts only if
        // the first was refused. `prevIdx` has to rise strictly, which keeps alignments from
        // crossing and stops two nodes of a layer from joining the same neighbour.
        if (root[w] >= 0 && align[v] == v && prevIdx < pos[w] && !conflicts.count(pairKey(v, w))) {
          align[w] = v;
          align[v] = root[w];
          root[v] = root[w];
          prevIdx = pos[w];
        }
      }
    }
  }
  return {std::move(root), std::move(align)};
}

// Distance between the two centres. Two real nodes 40 and 60 wide at a node separation of 50 get
// 25 + 20 + 25 + 30 = 100; a dummy brings in half the edge separation instead.
double sep(const Graph &g, NodeId v, NodeId w, bool reversed) {
  auto s = [&](NodeId n) { return isDummy(g, n) ? g.edgeSeparation : g.nodeSeparation; };
  const NodeLabel &left = g.nodes[reversed ? v : w];
  const double inset = left.borderType == NodeLabel::BorderSide::left ? left.inset : 0;
  return s(v) / 2 + g.nodes[v].width / 2 + s(w) / 2 + g.nodes[w].width / 2 + inset;
}

// Turns each block into one vertex, with an edge from each block to its right-hand neighbour in a
// layer, and solves for x in two passes. The first packs blocks to the left, the second moves them
// right into spare room. Nodes outside the layering get 0.
std::vector<double> horizontalCompaction(const Graph &g, const Layering &layering, const std::vector<NodeId> &root,
                                         const std::vector<NodeId> &align, bool reverseSep) {
  std::unordered_map<NodeId, int32_t> blockOf;
  std::vector<NodeId> blockRoot;
  struct BlockEdge {
    int32_t from, to;
    double separation;
  };
  std::vector<BlockEdge> edges;
  std::vector<std::vector<int32_t>> incoming, outgoing, preds, succs;
  std::unordered_map<uint64_t, int32_t> edgeOf;
  auto block = [&](NodeId r) {
    auto [it, fresh] = blockOf.try_emplace(r, int32_t(blockRoot.size()));
    if (fresh) {
      blockRoot.push_back(r);
      incoming.emplace_back();
      outgoing.emplace_back();
      preds.emplace_back();
      succs.emplace_back();
    }
    return it->second;
  };
  for (const auto &layer : layering) {
    std::optional<NodeId> previous;
    for (NodeId v : layer) {
      if (root[v] < 0) continue;
      int32_t b = block(root[v]);
      if (previous && root[*previous] >= 0) {
        int32_t a = block(root[*previous]);
        double d = sep(g, v, *previous, reverseSep);
        // Unlike `pairKey`, this key keeps direction: the left block is in the high half.
        auto [it, fresh] = edgeOf.try_emplace((uint64_t(uint32_t(a)) << 32) | uint32_t(b), int32_t(edges.size()));
        if (fresh) {
          edges.push_back({a, b, std::max(d, 0.0)});
          outgoing[a].push_back(it->second);
          succs[a].push_back(b);
          incoming[b].push_back(it->second);
          preds[b].push_back(a);
        } else {
          // Blocks may be neighbours in several ranks, and the widest demand must hold for all of
          // them.
          edges[it->second].separation = std::max(edges[it->second].separation, d);
        }
      }
      previous = v;
    }
  }
  size_t count = blockRoot.size();
  std::vector<double> x(count, 0);
  std::vector<uint8_t> visited(count, 0);
  std::vector<int32_t> stack;
  for (int32_t b = 0; b < int32_t(count); ++b) stack.push_back(b);
  // A block is pushed again beneath its predecessors, so its second pop finds them settled.
  // Further pops of the same block repeat the same result.
  while (!stack.empty()) {
    int32_t b = stack.back();
    stack.pop_back();
    if (!visited[b]) {
      visited[b] = 1;
      stack.push_back(b);
      for (int32_t p : preds[b]) stack.push_back(p);
    } else {
      double best = 0;
      for (int32_t e : incoming[b]) best = std::max(best, x[edges[e].from] + edges[e].separation);
      x[b] = best;
    }
  }
  std::fill(visited.begin(), visited.end(), 0);
  for (int32_t b = 0; b < int32_t(count); ++b) stack.push_back(b);
  // The border on the far side of its cluster, in the current orientation, stays where the first
  // pass put it; pulled towards a distant neighbour it would stretch the cluster's box.
  const auto pinned = reverseSep ? NodeLabel::BorderSide::left : NodeLabel::BorderSide::right;
  while (!stack.empty()) {
    int32_t b = stack.back();
    stack.pop_back();
    if (!visited[b]) {
      visited[b] = 1;
      stack.push_back(b);
      for (int32_t s : succs[b]) stack.push_back(s);
    } else if (!outgoing[b].empty()) {
      double m = std::numeric_limits<double>::infinity();
      // If C stands at 100 and D, placed at 0, needs 30 before it, D moves to 70. Blocks with
      // nothing to their right stay.
      for (int32_t e : outgoing[b]) m = std::min(m, x[edges[e].to] - edges[e].separation);
      if (m != std::numeric_limits<double>::infinity() && g.nodes[blockRoot[b]].borderType != pinned)
        x[b] = std::max(x[b], m);
    }
  }
  std::vector<double> xs(g.nodeCount(), 0);
  for (const auto &layer : layering)
    for (NodeId v : layer)
      if (align[v] >= 0) xs[v] = x[blockOf.at(root[v])];
  return xs;
}

std::vector<double> positionX(const Graph &g, const Layering &layering, const Adjacency &adjacency) {
  Conflicts conflicts = findType1Conflicts(g, layering, adjacency);
  conflicts.merge(findType2Conflicts(g, layering, adjacency));
  // A wrapped box stands under the box above it in its column, not under
  // the lane its line came down: aligned there, every row would push the
  // lanes of the rows below it aside and the rows would climb across the
  // page.
  for (const auto &layer : layering)
    for (NodeId v : layer)
      if (g.nodes[v].wrapped)
        for (NodeId u : adjacency.predecessors[v]) {
          // Dummies of a spacer chain are exempt, so a wrapped box may still align with those.
          const std::optional<LabelId> chain = g.nodes[u].edgeLabel;
          if (isDummy(g, u) && !(chain && g.labels[*chain].spacer)) conflicts.insert(pairKey(u, v));
        }
  std::vector<NodeId> nodes;
  for (const auto &layer : layering) nodes.insert(nodes.end(), layer.begin(), layer.end());
  std::vector<double> xs(g.nodeCount(), 0);
  if (nodes.empty()) return xs;

  std::vector<std::vector<double>> results;
  // One copy turned in place for each of the four alignments: a copy per
  // alignment costs a vector per rank, and long edges make many ranks.
  Layering adjusted = layering;
  bool reversed = false, mirrored = false;
  for (bool down : {false, true}) {
    for (bool right : {false, true}) {
      // The shared copy is turned only when the wanted orientation differs from its current one;
      // the two flags must follow every turn.
      if (down != reversed) std::reverse(adjusted.begin(), adjusted.end());
      if (right != mirrored)
        for (auto &layer : adjusted) std::reverse(layer.begin(), layer.end());
      reversed = down;
      mirrored = right;
      auto [root, align] = verticalAlignment(g, adjusted, conflicts, down ? adjacency.successors : adjacency.predecessors);
      std::vector<double> x = horizontalCompaction(g, adjusted, root, align, right);
      // A mirrored layout was packed from the right, so negating x puts it back in left-to-right
      // order.
      if (right)
        for (NodeId v : nodes) x[v] = -x[v];
      results.push_back(std::move(x));
    }
  }
  size_t narrowest = 0;
  double smallest = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < 4; ++k) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (NodeId v : nodes) {
      lo = std::min(lo, results[k][v] - g.nodes[v].width / 2);
      hi = std::max(hi, results[k][v] + g.nodes[v].width / 2);
    }
    // A tie keeps the earlier alignment.
    if (hi - lo < smallest) {
      smallest = hi - lo;
      narrowest = k;
    }
  }
  auto extent = [&](const std::vector<double> &x) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (NodeId v : nodes) {
      lo = std::min(lo, x[v]);
      hi = std::max(hi, x[v]);
    }
    return std::pair{lo, hi};
  };
  auto [lo, hi] = extent(results[narrowest]);
  for (size_t k = 0; k < 4; ++k) {
    if (k == narrowest) continue;
    auto [klo, khi] = extent(results[k]);
    // Odd results lean right and line up on their right ends, even ones on their left. If the
    // narrowest spans 0 to 200, a right-leaning result from -180 to 0 moves by 200.
    double delta = k % 2 == 1 ? hi - khi : lo - klo;
    if (delta != 0)
      for (NodeId v : nodes) results[k][v] += delta;
  }
  for (NodeId v : nodes) {
    double values[4] = {results[0][v], results[1][v], results[2][v], results[3][v]};
    std::sort(values, values + 4);
    // The mean of the two middle values ignores outliers: 10, 20, 30 and 90 give 25.
    xs[v] = (values[1] + values[2]) / 2;
  }
  // Each alignment keeps a rank's nodes outside a cluster's borders, but the
  // balance of four can leave the borders ragged across ranks, so that the
  // cluster's box takes in a stranger: then the mean of the alignments that
  // keep every box clear stands instead, where it keeps them clear too (a
  // balance still, so long edges stay straighter), else one of those
  // alignments, the narrowest first.
  if (clusterBoxHoldsStranger(g, layering, xs)) {
    std::vector<size_t> clean;
    for (size_t k = 0; k < 4; ++k)
      if (!clusterBoxHoldsStranger(g, layering, results[k])) clean.push_back(k);
    if (clean.size() >= 2) {
      std::vector<double> mean = xs;
      for (NodeId v : nodes) {
        double sum = 0;
        for (size_t k : clean) sum += results[k][v];
        mean[v] = sum / double(clean.size());
      }
      if (!clusterBoxHoldsStranger(g, layering, mean)) return mean;
    }
    if (std::find(clean.begin(), clean.end(), narrowest) != clean.end()) return std::move(results[narrowest]);
    if (!clean.empty()) return std::move(results[clean.front()]);
  }
  // Also reached when no single alignment is clear of strangers: the balance then stands as it is.
  return xs;
}

void run(Graph &g) {
  Layering layering = buildLayerMatrix(g);
  positionY(g, layering);
  Adjacency adjacency(g);
  std::vector<double> xs = positionX(g, layering, adjacency);
  // Packing comes before the x values are stored, so the nodes receive what `xs` holds afterwards.
  packInto(g, layering, xs, g.packWidth);
  for (const auto &layer : layering)
    for (NodeId v : layer) g.nodes[v].x = xs[v];
}

}  // namespace lumard::LayeredLayout::Position

namespace lumard::LayeredLayout::CoordinateSystem {

// Lets the layout treat a sideways graph as a downward one. The flag records which labels are in
// the swapped frame, since edges may be taken out or put back before `undo`.
void swapWidthHeight(Graph &g) {
  for (NodeId v : g.nodeIDs()) std::swap(g.nodes[v].width, g.nodes[v].height);
  g.labelSwapped.resize(g.labels.size(), 0);
  for (EdgeId e : g.edgeIDs()) {
    std::swap(g.label(e).width, g.label(e).height);
    g.labelSwapped[size_t(g.edgeLabels[e])] ^= 1;
  }
}

// The flip must precede the swap, while y is still the rank axis: right to left, a node at (30,
// 100) becomes (30, -100), then (-100, 30). Node sizes are swapped back without a check, so a
// sideways graph must have been through `swapWidthHeight`.
void undo(Graph &g) {
  bool flip = g.direction == Direction::bottomToTop || g.direction == Direction::rightToLeft;
  bool swap = g.direction == Direction::leftToRight || g.direction == Direction::rightToLeft;
  if (flip) {
    for (NodeId v : g.nodeIDs()) g.nodes[v].y = -g.nodes[v].y;
    for (EdgeId e : g.edgeIDs()) {
      EdgeLabel &label = g.label(e);
      for (auto &p : label.points) p.y = -p.y;
      if (label.labelCenter) label.labelCenter->y = -label.labelCenter->y;
    }
  }
  if (swap) {
    for (NodeId v : g.nodeIDs()) std::swap(g.nodes[v].x, g.nodes[v].y);
    for (EdgeId e : g.edgeIDs()) {
      EdgeLabel &label = g.label(e);
      for (auto &p : label.points) std::swap(p.x, p.y);
      if (label.labelCenter) std::swap(label.labelCenter->x, label.labelCenter->y);
    }
    // Loops and long edges were no edges when the sizes were swapped: only
    // labels whose sizes are in the swapped frame go back.
    for (NodeId v : g.nodeIDs()) std::swap(g.nodes[v].width, g.nodes[v].height);
    g.labelSwapped.resize(g.labels.size(), 0);
    for (EdgeId e : g.edgeIDs()) {
      LabelId id = g.edgeLabels[e];
      if (!g.labelSwapped[size_t(id)]) continue;
      std::swap(g.labels[id].width, g.labels[id].height);
      // Clearing the flag keeps a label shared by several edges from being swapped twice.
      g.labelSwapped[size_t(id)] = 0;
    }
  }
}

}  // namespace lumard::LayeredLayout::CoordinateSystem
