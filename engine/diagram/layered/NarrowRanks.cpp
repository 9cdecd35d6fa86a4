#include "engine/diagram/layered/NarrowRanks.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/diagram/layered/RankRoom.h"

namespace lumard::LayeredLayout {

namespace {

// Past these a graph keeps its ranking: each move weighs every rank in a
// node's room against its edges.
constexpr size_t mostBoxes = 1500;
constexpr int64_t mostWork = 2'000'000;
// A move narrows the drawing by at least this much, or the shorter lines
// of the ranking stand.
constexpr double leastGain = 1;

// Per rank, the extents along the rank axis of what stands in it.
struct Columns {
  std::map<RankValue, std::multiset<double>> at;

  double widest(RankValue r) const {
    auto it = at.find(r);
    return it == at.end() || it->second.empty() ? 0 : *it->second.rbegin();
  }
  void add(RankValue r, double w) { at[r].insert(w); }
  void remove(RankValue r, double w) {
    auto it = at.find(r);
    if (it == at.end()) return;
    auto item = it->second.find(w);
    if (item != it->second.end()) it->second.erase(item);
  }
  double sum() const {
    double total = 0;
    for (const auto &[r, widths] : at)
      if (!widths.empty()) total += *widths.rbegin();
    return total;
  }
  size_t filled() const {
    return size_t(std::count_if(at.begin(), at.end(), [](const auto &c) { return !c.second.empty(); }));
  }
};

struct Mover {
  Graph &g;
  Columns columns;
  std::map<RankValue, std::multiset<std::pair<double, NodeId>>> boxesAt;
  int64_t work = 0;

  RankValue rankOf(NodeId v) const { return *g.nodes[v].rank; }

  // What `v` puts in the columns standing at rank `r`: itself and the labels
  // of its edges.
  std::vector<std::pair<RankValue, double>> items(NodeId v, RankValue r) {
    std::vector<std::pair<RankValue, double>> out{{r, g.nodes[v].width}};
    for (EdgeId e : g.inEdges(v))
      if (const EdgeLabel &l = g.label(e); hasRankedLabel(l) && g.nodes[g.edgeSource[e]].rank)
        if (auto mid = labelRank(rankOf(g.edgeSource[e]), r)) out.push_back({*mid, l.width});
    for (EdgeId e : g.outEdges(v))
      if (const EdgeLabel &l = g.label(e); hasRankedLabel(l) && g.nodes[g.edgeTarget[e]].rank)
        if (auto mid = labelRank(r, rankOf(g.edgeTarget[e]))) out.push_back({*mid, l.width});
    work += int64_t(out.size());
    return out;
  }

  // The change in the columns' sum were `v` to stand at `r` rather than
  // where it stands; `v`'s items are out of the columns meanwhile.
  double change(const std::vector<std::pair<RankValue, double>> &now,
                const std::vector<std::pair<RankValue, double>> &then) {
    std::set<RankValue> touched;
    for (const auto &[r, w] : now) touched.insert(r);
    for (const auto &[r, w] : then) touched.insert(r);
    auto total = [&]() {
      double s = 0;
      for (RankValue r : touched) s += columns.widest(r);
      return s;
    };
    for (const auto &[r, w] : now) columns.add(r, w);
    const double before = total();
    for (const auto &[r, w] : now) columns.remove(r, w);
    for (const auto &[r, w] : then) columns.add(r, w);
    const double after = total();
    for (const auto &[r, w] : then) columns.remove(r, w);
    return after - before;
  }

  // The rank in `v`'s room, other than its own, where the columns add up
  // least, the nearest of equals, and the change there.
  std::pair<RankValue, double> bestRank(NodeId v, RankValue first, RankValue last) {
    const RankValue here = rankOf(v);
    const auto [lo, hi] = rankRoom(g, v, first, last);
    RankValue best = here;
    double bestChange = 0;
    if (lo >= hi) return {best, bestChange};
    const std::vector<std::pair<RankValue, double>> now = items(v, here);
    for (const auto &[r, w] : now) columns.remove(r, w);
    // Steps of two keep every edge's span even or odd as it was, so its
    // label keeps a middle rank.
    for (RankValue r = here - 2 * ((here - lo) / 2); r <= hi && work < mostWork; r += 2) {
      if (r == here) continue;
      const double c = change(now, items(v, r));
      const bool nearer = best == here || std::abs(r - here) < std::abs(best - here);
      if (best == here || c < bestChange - 1e-9 || (c <= bestChange + 1e-9 && nearer)) {
        best = r;
        bestChange = c;
      }
    }
    for (const auto &[r, w] : now) columns.add(r, w);
    return {best, bestChange};
  }

  void place(NodeId v, RankValue r) {
    const RankValue here = rankOf(v);
    for (const auto &[at, w] : items(v, here)) columns.remove(at, w);
    boxesAt[here].erase(boxesAt[here].find({g.nodes[v].width, v}));
    g.nodes[v].rank = r;
    for (const auto &[at, w] : items(v, r)) columns.add(at, w);
    boxesAt[r].insert({g.nodes[v].width, v});
  }

  // Narrows rank `r`'s column by moving its widest boxes, one after
  // another, each to a rank it widens no more than it narrows this one:
  // boxes equally wide in one column must all leave for it to narrow.
  // Where the column does not narrow by at least the least gain, or a
  // label is its widest, the boxes go back. Returns whether it narrowed.
  bool lower(RankValue r, RankValue first, RankValue last) {
    std::vector<std::pair<NodeId, RankValue>> moved;
    double total = 0;
    const double before = columns.widest(r);
    while (work < mostWork) {
      auto &here = boxesAt[r];
      if (here.empty() || here.rbegin()->first < columns.widest(r)) break;
      const NodeId v = here.rbegin()->second;
      const auto [to, c] = bestRank(v, first, last);
      if (to == r || c > 1e-9) break;
      moved.push_back({v, r});
      place(v, to);
      total += c;
      if (columns.widest(r) < before - leastGain && total < -leastGain) return true;
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) place(it->first, it->second);
    return false;
  }
};

}  // namespace

void narrowRanks(Graph &g, double width) {
  if (width <= 0) return;
  std::vector<NodeId> boxes;
  for (NodeId v : g.nodeIDs())
    if (isRankedBox(g, v)) boxes.push_back(v);
  if (boxes.empty() || boxes.size() > mostBoxes) return;
  Mover mover{g, {}};
  RankValue first = *g.nodes[boxes.front()].rank, last = first;
  for (NodeId v : boxes) {
    const RankValue r = *g.nodes[v].rank;
    first = std::min(first, r);
    last = std::max(last, r);
    mover.columns.add(r, g.nodes[v].width);
  }
  for (EdgeId e : g.edgeIDs()) {
    const EdgeLabel &l = g.label(e);
    const auto &a = g.nodes[g.edgeSource[e]].rank, &b = g.nodes[g.edgeTarget[e]].rank;
    if (hasRankedLabel(l) && a && b)
      if (auto mid = labelRank(*a, *b)) mover.columns.add(*mid, l.width);
  }
  const double gaps = g.rankSeparation * double(std::max<size_t>(mover.columns.filled(), 1) - 1);
  if (mover.columns.sum() + gaps <= width) return;
  for (NodeId v : boxes) mover.boxesAt[*g.nodes[v].rank].insert({g.nodes[v].width, v});
  // Each box alone first, the widest first: they set the columns the others
  // may fit into.
  std::stable_sort(boxes.begin(), boxes.end(), [&](NodeId a, NodeId b) { return g.nodes[a].width > g.nodes[b].width; });
  for (int sweep = 0; sweep < 2; ++sweep) {
    bool moved = false;
    for (NodeId v : boxes) {
      const auto [to, c] = mover.bestRank(v, first, last);
      if (to == *g.nodes[v].rank || c >= -leastGain) continue;
      mover.place(v, to);
      moved = true;
    }
    if (!moved || mover.work >= mostWork) break;
  }
  // Then columns whose widest boxes are alike, the widest columns first.
  std::vector<RankValue> ranks;
  for (const auto &[r, widths] : mover.columns.at) ranks.push_back(r);
  std::stable_sort(ranks.begin(), ranks.end(),
                   [&](RankValue a, RankValue b) { return mover.columns.widest(a) > mover.columns.widest(b); });
  for (RankValue r : ranks)
    while (mover.work < mostWork && mover.lower(r, first, last)) {
    }
}

}  // namespace lumard::LayeredLayout
