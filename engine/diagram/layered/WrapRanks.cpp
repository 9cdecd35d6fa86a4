#include "engine/diagram/layered/WrapRanks.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace lumard::LayeredLayout {

namespace {

// A box a row holds: placed, without children, not a dummy.
bool wraps(const Graph &g, NodeId v) {
  const NodeLabel &n = g.nodes[v];
  return n.rank && n.dummy == NodeLabel::Dummy::none && !g.isCluster(v);
}

// The first predecessor that is a box of its own (the nesting root's edges
// tie every box and choose nothing), or -1.
NodeId firstPredecessor(const Graph &g, NodeId v) {
  for (EdgeId e : g.inEdges(v)) {
    const NodeId u = g.edgeSource[e];
    if (g.nodes[u].dummy == NodeLabel::Dummy::none) return u;
  }
  return -1;
}

// Place (row, column) of each box of one rank in a grid of `rows` rows,
// filled column by column with the boxes grouped by cluster and then by
// predecessor: a predecessor's boxes stand together, one under another,
// a group starting a column of its own only where the last one has no
// room left for it, and no column reaches from one cluster into another.
std::vector<std::pair<size_t, size_t>> cellsOf(const Graph &g, const std::vector<NodeId> &boxes, size_t rows) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::pair<NodeId, NodeId>> pred(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) pred[i] = {g.parentOf[size_t(boxes[i])], firstPredecessor(g, boxes[i])};
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pred[a] < pred[b]; });
  std::vector<std::pair<size_t, size_t>> cell(boxes.size());
  size_t column = 0, row = 0;
  for (size_t k = 0, group = 0; k < order.size(); ++k) {
    const bool newGroup = k > 0 && pred[order[k]] != pred[order[k - 1]];
    const bool newCluster = k > 0 && pred[order[k]].first != pred[order[k - 1]].first;
    // A group that fits under the last one in its column stands there:
    // a column per group, one box each, would wrap nothing.
    if (newGroup || k == 0) {
      group = 1;
      while (k + group < order.size() && pred[order[k + group]] == pred[order[k]]) ++group;
    }
    if (k > 0 && (newCluster || row == rows || (newGroup && group > rows - row))) ++column, row = 0;
    cell[order[k]] = {row++, column};
  }
  return cell;
}

struct Rows {
  size_t count = 1;
  bool settled = true;  // no narrower width gives more
};

// The fewest rows that bring the rank within `width`, or the narrowest
// count when none does. Each row holds its share of the boxes and, between
// them, the lanes of the lines passing to the rows below.
Rows rowCount(const Graph &g, const std::vector<NodeId> &boxes, double width) {
  double across = 0;
  for (NodeId v : boxes) across += g.nodes[v].width + g.nodeSeparation;
  const double n = double(boxes.size());
  if (width <= 0 || across - g.nodeSeparation <= width) return {1, boxes.size() < 2};
  // The estimate counts lanes an edge separation apart and no edge labels;
  // placement spreads lanes and labels take room too, so rows aim at half
  // the width.
  const double lane = g.edgeSeparation, aim = width / 2;
  // Past this many rows a column stands taller than a page and the lanes
  // beside it take more room than its boxes; every line to a lower row
  // adds a dummy per row, so more would cost work by the square of a fan.
  constexpr size_t mostRows = 20;
  const size_t most = std::min(boxes.size(), mostRows);
  size_t best = 1;
  double narrowest = across;
  for (size_t rows = 1; rows <= most; ++rows) {
    const double perRow = std::ceil(n / double(rows));
    const double wide = across / double(rows) + (n - perRow) * lane;
    if (wide <= aim) return {rows, rows == most};
    if (wide < narrowest) narrowest = wide, best = rows;
  }
  // No count meets this width, so none meets a narrower one.
  return {best, true};
}

}  // namespace

bool wrapWideRanks(Graph &g, double width) {
  if (!(g.direction == Direction::topToBottom || g.direction == Direction::bottomToTop)) return false;
  std::map<RankValue, std::vector<NodeId>> ranks;
  for (NodeId v : g.nodeIDs())
    if (wraps(g, v)) ranks[*g.nodes[v].rank].push_back(v);
  bool narrowerWraps = false;
  // One rank down the page: an edge of minlen 1, doubled for its label's
  // rank and spread by the nesting factor.
  const RankValue step = 2 * std::max<RankValue>(1, g.nodeRankFactor);
  std::vector<RankValue> row(g.nodeCount(), 0);
  std::map<RankValue, RankValue> gained;  // by original rank
  for (auto &[rank, boxes] : ranks) {
    const auto [rows, settled] = rowCount(g, boxes, width);
    narrowerWraps = narrowerWraps || !settled;
    if (rows < 2) continue;
    const std::vector<std::pair<size_t, size_t>> cell = cellsOf(g, boxes, rows);
    std::map<std::pair<size_t, size_t>, NodeId> at;
    for (size_t i = 0; i < boxes.size(); ++i) {
      row[boxes[i]] = RankValue(cell[i].first) * step;
      g.nodes[boxes[i]].wrapped = cell[i].first > 0;
      at[{cell[i].second, cell[i].first}] = boxes[i];
    }
    // Each box hangs under the one above it in its column, so ordering
    // keeps a column together and placement stacks it.
    for (auto it = at.begin(); it != at.end(); ++it)
      if (auto below = at.find({it->first.first, it->first.second + 1}); below != at.end()) {
        EdgeLabel spacer;
        spacer.minlen = step;
        spacer.weight = 1;
        spacer.spacer = true;
        g.addEdge(it->second, below->second, g.addLabel(std::move(spacer)));
      }
    gained[rank] = RankValue(rows - 1) * step;
  }
  if (gained.empty()) return narrowerWraps;
  // Every rank moves down by the rows gained above it; a wrapped box then
  // takes its row below its rank's first.
  for (NodeId v : g.nodeIDs()) {
    NodeLabel &n = g.nodes[v];
    if (!n.rank) continue;
    RankValue shift = 0;
    for (auto [at, by] : gained) {
      if (at >= *n.rank) break;
      shift += by;
    }
    n.rank = *n.rank + shift + row[v];
  }
  return narrowerWraps;
}

void removeSpacers(Graph &g) {
  for (EdgeId e : g.edgeIDs())
    if (g.label(e).spacer) g.removeEdge(e);
}

}  // namespace lumard::LayeredLayout
