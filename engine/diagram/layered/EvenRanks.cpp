#include "engine/diagram/layered/EvenRanks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/diagram/layered/RankRoom.h"

namespace lumard::LayeredLayout {

namespace {

// Past these a graph keeps its ranking: each move tried estimates every
// rank of every cluster again.
constexpr size_t mostBoxes = 1500;
constexpr int64_t mostWork = 4'000'000;
// A move narrows the widest rank by at least this much, or evens the ranks
// by at least its square, or the shorter lines of the ranking stand.
constexpr double leastGain = 1;

bool isDown(const Graph &g) { return g.direction == Direction::topToBottom || g.direction == Direction::bottomToTop; }

// An edge between two boxes, with the level it is drawn at: the innermost
// cluster holding both ends (0 the top level, else 1 + the cluster's place).
struct Link {
  NodeId from, to;
  size_t scope;
  double labelWidth;
};

// The clusters as levels: level 0 is the top, level s > 0 cluster
// clusters[s - 1], listed so that every cluster comes before the one
// holding it. Each level but the top stands as a band from its top
// border's rank to its bottom's in the level holding it.
struct Levels {
  std::vector<NodeId> clusters;
  std::vector<size_t> levelOf;  // per node: the level a cluster node opens, 0 else
  std::vector<size_t> holder;   // per level: the level holding it
  std::vector<RankValue> top, bottom;

  size_t count() const { return clusters.size() + 1; }
  // The level `v` stands in.
  size_t of(const Graph &g, NodeId v) const {
    const NodeId p = g.parentOf[v];
    return p < 0 ? 0 : levelOf[size_t(p)];
  }
};

// The clusters whose borders are ranked, deepest first; nothing when a
// cluster's borders are missing (the graph keeps its ranking).
std::optional<Levels> levels(const Graph &g) {
  Levels out;
  out.levelOf.assign(g.nodeCount(), 0);
  std::vector<std::pair<size_t, NodeId>> byDepth;
  for (NodeId v : g.nodeIDs()) {
    if (!g.isAlive[v] || !g.isCluster(v)) continue;
    const NodeLabel &n = g.nodes[v];
    if (!n.borderTop || !n.borderBottom || !g.nodes[*n.borderTop].rank || !g.nodes[*n.borderBottom].rank)
      return std::nullopt;
    size_t depth = 0;
    for (NodeId p = g.parentOf[v]; p >= 0 && depth <= g.nodeCount(); p = g.parentOf[p]) ++depth;
    byDepth.push_back({depth, v});
  }
  std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  out.holder.assign(1, 0);
  out.top.assign(1, 0);
  out.bottom.assign(1, 0);
  for (const auto &[depth, c] : byDepth) {
    out.clusters.push_back(c);
    out.levelOf[size_t(c)] = out.clusters.size();
    out.top.push_back(*g.nodes[*g.nodes[c].borderTop].rank);
    out.bottom.push_back(*g.nodes[*g.nodes[c].borderBottom].rank);
  }
  out.holder.resize(out.count(), 0);
  for (size_t s = 1; s < out.count(); ++s) out.holder[s] = out.of(g, out.clusters[s - 1]);
  return out;
}

// The innermost level holding both `a` and `b`.
size_t commonLevel(const Graph &g, const Levels &levels, NodeId a, NodeId b) {
  std::vector<NodeId> up;
  for (NodeId p = g.parentOf[a]; p >= 0 && up.size() <= g.nodeCount(); p = g.parentOf[p]) up.push_back(p);
  for (NodeId p = g.parentOf[b]; p >= 0; p = g.parentOf[p])
    if (std::find(up.begin(), up.end(), p) != up.end()) return levels.levelOf[size_t(p)];
  return 0;
}

// The estimated width of every rank at every level, and the top level's
// widest rank.
struct Estimate {
  std::vector<std::vector<double>> across;  // per level, per rank from the first
  std::vector<double> levelWidth;           // per level: its widest rank, its sides and title
  double widest = 0;
  size_t at = 0;
  bool crossed = false;  // whether a cluster reaches through the widest rank
  double spread = 0;  // the squares of every rank's width, summed: lower is more even
};

class Evener {
public:
  Evener(Graph &g, Levels levels, std::vector<NodeId> boxes, std::vector<Link> links, RankValue first, RankValue last)
      : g_(g), levels_(std::move(levels)), boxes_(std::move(boxes)), links_(std::move(links)), first_(first),
        last_(last), ranks_(size_t(last - first + 1)) {}

  int64_t work = 0;

  Estimate estimate() {
    const size_t n = levels_.count();
    work += int64_t(n * ranks_ + boxes_.size() + links_.size());
    std::vector<std::vector<double>> width(n, std::vector<double>(ranks_ + 1, 0));
    std::vector<std::vector<double>> items(n, std::vector<double>(ranks_ + 1, 0));
    std::vector<std::vector<double>> lanes(n, std::vector<double>(ranks_ + 1, 0));  // differences
    // Bands of clusters: differences along the ranks of the level holding them.
    std::vector<std::vector<double>> bandWidth(n, std::vector<double>(ranks_ + 1, 0));
    std::vector<std::vector<double>> bands(n, std::vector<double>(ranks_ + 1, 0));
    for (NodeId v : boxes_) {
      const size_t s = levels_.of(g_, v), r = index(v);
      width[s][r] += g_.nodes[v].width;
      items[s][r] += 1;
    }
    for (const Link &l : links_) {
      const RankValue a = rank(l.from), b = rank(l.to);
      const RankValue lo = std::min(a, b), hi = std::max(a, b);
      if (hi - lo < 2) continue;
      std::vector<double> &lane = lanes[l.scope];
      lane[size_t(lo - first_ + 1)] += 1;
      lane[size_t(hi - first_)] -= 1;
      if (const std::optional<RankValue> mid = labelRank(lo, hi); mid && l.labelWidth > 0) {
        const size_t m = size_t(*mid - first_);
        width[l.scope][m] += l.labelWidth;
        items[l.scope][m] += 1;
        lane[m] -= 1;
        lane[m + 1] += 1;
      }
    }
    Estimate e;
    e.across.assign(n, std::vector<double>(ranks_, 0));
    e.levelWidth.assign(n, 0);
    // Clusters come before the levels holding them, the top level last.
    for (size_t k = 1; k <= n; ++k) {
      const size_t s = k % n;
      double lane = 0, band = 0, bandCount = 0, most = 0;
      for (size_t r = 0; r < ranks_; ++r) {
        lane += lanes[s][r];
        band += bandWidth[s][r];
        bandCount += bands[s][r];
        const double count = items[s][r] + bandCount;
        const double across =
            width[s][r] + band + g_.nodeSeparation * std::max(0.0, count - 1) + g_.edgeSeparation * std::max(0.0, lane);
        e.across[s][r] = across;
        e.spread += across * across;
        most = std::max(most, across);
        if (s == 0 && across > e.widest) e.widest = across, e.at = r, e.crossed = bandCount > 0;
      }
      if (s == 0) break;
      const double title = g_.nodes[levels_.clusters[s - 1]].title.width;
      e.levelWidth[s] = std::max(most, title) + g_.nodeSeparation + g_.edgeSeparation;
      const size_t up = levels_.holder[s];
      const size_t from = size_t(std::clamp(levels_.top[s], first_, last_) - first_);
      const size_t to = size_t(std::clamp(levels_.bottom[s], first_, last_) - first_) + 1;
      bandWidth[up][from] += e.levelWidth[s];
      bandWidth[up][to] -= e.levelWidth[s];
      bands[up][from] += 1;
      bands[up][to] -= 1;
    }
    return e;
  }

  // The boxes whose move could narrow the top level's widest rank: those
  // standing in it, and those in the widest ranks of the clusters reaching
  // through it, level by level inward, with the ends of the edges whose
  // labels stand there.
  std::vector<NodeId> candidates(const Estimate &e) const {
    const size_t n = levels_.count();
    std::vector<std::vector<uint8_t>> critical(n, std::vector<uint8_t>(ranks_, 0));
    critical[0][e.at] = 1;
    // Holders come after the clusters they hold: walk outside in.
    for (size_t s = n - 1; s >= 1; --s) {
      const size_t up = levels_.holder[s];
      const size_t from = size_t(std::clamp(levels_.top[s], first_, last_) - first_);
      const size_t to = size_t(std::clamp(levels_.bottom[s], first_, last_) - first_);
      bool reached = false;
      for (size_t r = from; r <= to && !reached; ++r) reached = critical[up][r] != 0;
      if (!reached) continue;
      const double most = *std::max_element(e.across[s].begin(), e.across[s].end());
      for (size_t r = from; r <= to; ++r) critical[s][r] = e.across[s][r] >= most - 1e-9 ? 1 : 0;
    }
    std::vector<NodeId> out;
    for (NodeId v : boxes_)
      if (critical[levels_.of(g_, v)][index(v)]) out.push_back(v);
    for (const Link &l : links_) {
      const RankValue lo = std::min(rank(l.from), rank(l.to)), hi = std::max(rank(l.from), rank(l.to));
      const std::optional<RankValue> mid = labelRank(lo, hi);
      if (l.labelWidth <= 0 || !mid || !critical[l.scope][size_t(*mid - first_)]) continue;
      out.push_back(l.from);
      out.push_back(l.to);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  struct Move {
    NodeId v = -1;
    RankValue to = 0;
    Estimate estimate;
  };

  // The move of a candidate that leaves the widest rank narrowest, then the
  // ranks most even, then the nearest.
  std::optional<Move> bestMove(const Estimate &now) {
    std::optional<Move> best;
    RankValue bestDistance = 0;
    for (NodeId v : candidates(now)) {
      const RankValue here = rank(v);
      const auto [lo, hi] = rankRoom(g_, v, first_, last_);
      if (lo >= hi) continue;
      // Steps of two keep every edge's span even or odd as it was, so its
      // label keeps a middle rank.
      for (RankValue r = here - 2 * ((here - lo) / 2); r <= hi && work < mostWork; r += 2) {
        if (r == here) continue;
        g_.nodes[v].rank = r;
        Estimate e = estimate();
        g_.nodes[v].rank = here;
        const RankValue distance = std::abs(r - here);
        const bool better = !best || e.widest < best->estimate.widest - 1e-9 ||
                            (e.widest <= best->estimate.widest + 1e-9 &&
                             (e.spread < best->estimate.spread - 1e-9 ||
                              (e.spread <= best->estimate.spread + 1e-9 && distance < bestDistance)));
        if (better) {
          best = Move{v, r, std::move(e)};
          bestDistance = distance;
        }
      }
    }
    if (!best) return std::nullopt;
    const bool narrows = best->estimate.widest < now.widest - leastGain;
    const bool evens = best->estimate.widest <= now.widest + 1e-9 && best->estimate.spread < now.spread - leastGain * leastGain;
    if (!narrows && !evens) return std::nullopt;
    return best;
  }

  RankValue rank(NodeId v) const { return *g_.nodes[v].rank; }

private:
  size_t index(NodeId v) const { return size_t(rank(v) - first_); }

  Graph &g_;
  Levels levels_;
  std::vector<NodeId> boxes_;
  std::vector<Link> links_;
  RankValue first_, last_;
  size_t ranks_;
};

}  // namespace

bool evenRanks(Graph &g, double width) {
  if (width <= 0 || !isDown(g)) return false;
  std::vector<NodeId> boxes;
  for (NodeId v : g.nodeIDs())
    if (isRankedBox(g, v)) boxes.push_back(v);
  if (boxes.empty() || boxes.size() > mostBoxes) return false;
  std::optional<Levels> found = levels(g);
  if (!found) return false;
  RankValue first = *g.nodes[boxes.front()].rank, last = first;
  for (NodeId v : boxes) {
    first = std::min(first, *g.nodes[v].rank);
    last = std::max(last, *g.nodes[v].rank);
  }
  for (size_t s = 1; s < found->count(); ++s) {
    first = std::min(first, found->top[s]);
    last = std::max(last, found->bottom[s]);
  }
  std::vector<Link> links;
  for (EdgeId e : g.edgeIDs()) {
    const NodeId a = g.edgeSource[e], b = g.edgeTarget[e];
    if (!isRankedBox(g, a) || !isRankedBox(g, b)) continue;
    const EdgeLabel &l = g.label(e);
    links.push_back({a, b, commonLevel(g, *found, a, b), hasRankedLabel(l) ? l.width : 0});
  }
  Evener evener(g, std::move(*found), boxes, std::move(links), first, last);
  Estimate now = evener.estimate();
  std::vector<std::pair<NodeId, RankValue>> moved;  // each box moved, and the rank it left
  size_t kept = 0;                                  // the moves up to the last that narrowed
  double narrowest = now.widest;
  bool narrower = false;
  while (evener.work < mostWork) {
    if (now.widest <= width) {
      narrower = true;
      break;
    }
    // A rank of boxes alone wraps into rows (see WrapRanks); rows cannot
    // narrow a cluster's band, moving a box out from beside it can.
    if (!now.crossed) break;
    std::optional<Evener::Move> move = evener.bestMove(now);
    if (!move) break;
    moved.push_back({move->v, evener.rank(move->v)});
    g.nodes[move->v].rank = move->to;
    now = std::move(move->estimate);
    if (now.widest < narrowest - leastGain) {
      narrowest = now.widest;
      kept = moved.size();
    }
  }
  for (size_t k = moved.size(); k > kept; --k) g.nodes[moved[k - 1].first].rank = moved[k - 1].second;
  return narrower;
}

}  // namespace lumard::LayeredLayout
