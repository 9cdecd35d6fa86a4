/*
 * Reads the graph's current ranks and changes nothing, so an answer about a box goes stale once a
 * neighbour moves.
 */
#include "engine/diagram/layered/RankRoom.h"

#include <algorithm>

namespace lumard::LayeredLayout {

bool isRankedBox(const Graph &g, NodeId v) {
  return g.isAlive[v] && !g.isCluster(v) && g.nodes[v].dummy == NodeLabel::Dummy::none && g.nodes[v].rank;
}

bool hasRankedLabel(const EdgeLabel &l) { return !l.nestingEdge && l.width > 0 && l.height > 0; }

std::optional<RankValue> labelRank(RankValue from, RankValue to) {
  // Ranks 2 and 6 give 4; 2 and 5 have no middle rank.
  if ((to - from) % 2 != 0) return std::nullopt;
  return from + (to - from) / 2;
}

std::pair<RankValue, RankValue> rankRoom(const Graph &g, NodeId v, RankValue first, RankValue last) {
  RankValue lo = first, hi = last;
  for (EdgeId e : g.inEdges(v))
    if (const auto &r = g.nodes[g.edgeSource[e]].rank) lo = std::max(lo, *r + g.label(e).minlen);
  for (EdgeId e : g.outEdges(v))
    if (const auto &r = g.nodes[g.edgeTarget[e]].rank) hi = std::min(hi, *r - g.label(e).minlen);
  // Comes back with lo above hi when no rank fits: a source at 3 and a target at 4, each minlen 1,
  // give {4, 3} within a wide range.
  return {lo, hi};
}

}  // namespace lumard::LayeredLayout
