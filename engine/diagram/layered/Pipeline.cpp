#include "engine/diagram/layered/Pipeline.h"

#include <algorithm>

#include "engine/diagram/layered/Acyclic.h"
#include "engine/diagram/layered/ClusterBorders.h"
#include "engine/diagram/layered/EvenRanks.h"
#include "engine/diagram/layered/NarrowRanks.h"
#include "engine/diagram/layered/NestingGraph.h"
#include "engine/diagram/layered/Normalize.h"
#include "engine/diagram/layered/Position.h"
#include "engine/diagram/layered/RankBands.h"
#include "engine/diagram/layered/SelfEdges.h"
#include "engine/diagram/layered/WrapRanks.h"

namespace lumard::LayeredLayout {

namespace {

// Ranks a graph whose cycles are broken: the ranked stage.
void rankAcyclic(Graph &g, const Rank::Options &rankOptions, PipelineReport &report) {
  NestingGraph::run(g);
  report.ranking = Rank::run(g, rankOptions);
  narrowRanks(g, g.columnsWidth);
  const bool narrowerMoves = evenRanks(g, g.evenRanks ? g.wrapWidth : 0);
  report.narrowerWraps = wrapWideRanks(g, g.wrapWidth) || narrowerMoves;
  injectEdgeLabelProxies(g);
  removeEmptyRanks(g);
  NestingGraph::cleanup(g);
  normalizeRanks(g);
}

// Reverses `arcs` and ranks the acyclic graph left.
void rankWith(Graph &g, const std::vector<EdgeId> &arcs, const Rank::Options &rankOptions, PipelineReport &report) {
  report.reversed = arcs;
  Acyclic::reverse(g, arcs);
  rankAcyclic(g, rankOptions, report);
}

// Ranking again costs about as much as the layout's first ranking: a graph
// of a few hundred nodes tries its cycles of two a few times at most.
constexpr size_t nodesOverTwinTries = 2000;
constexpr size_t mostTwinTries = 8;

// Whether any arc closes a cycle of two that could break at its twin.
bool hasTwins(const Graph &g, const std::vector<EdgeId> &arcs) {
  return std::any_of(arcs.begin(), arcs.end(), [&](EdgeId e) { return Acyclic::twinOutside(g, e, arcs).has_value(); });
}

// Cycles break where a depth-first walk from the sources closes them,
// which keeps the order the edges are written in. Sideways, where the
// ranks that leaves stand longer than the columns may and a greedy order
// leaves them shorter, that order breaks them: a walk can lay a cycle
// the writer closed late out in a row, each box a rank beyond the last.
// Then each cycle of two (a pair of edges both ways) breaks at whichever
// of its edges leaves the ranks shorter: neither order knows which end of
// a pair the longer chains run through, and the wrong one puts the pair's
// two boxes, and all that follows, ranks farther along. Each way is
// judged by its ranking in full: a chain's own boxes and labels leave out
// the cluster borders it crosses and the columns other boxes widen along it.
void breakCyclesAndRank(Graph &g, const Rank::Options &rankOptions, PipelineReport &report) {
  const std::vector<EdgeId> walked = Acyclic::dfsFeedbackArcs(g);
  const std::vector<EdgeId> greedy = g.columnsWidth > 0 && !walked.empty() ? Acyclic::greedyFeedbackArcs(g) : walked;
  report.reorderable = greedy != walked || (g.columnsWidth > 0 && hasTwins(g, walked));
  if (!report.reorderable || !g.reorderCyclesToFit) {
    rankWith(g, walked, rankOptions, report);
    return;
  }
  const Graph unranked = g;
  rankWith(g, walked, rankOptions, report);
  double length = rankedLength(g);
  std::vector<EdgeId> arcs = walked;
  // Keeps the ranking with `tried` reversed where that breaks every cycle
  // and stands shorter.
  const auto keepShorter = [&](const std::vector<EdgeId> &tried) {
    Graph other = unranked;
    Acyclic::reverse(other, tried);
    if (!Acyclic::dfsFeedbackArcs(other).empty()) return false;
    PipelineReport otherReport = report;
    otherReport.reversed = tried;
    rankAcyclic(other, rankOptions, otherReport);
    const double otherLength = rankedLength(other);
    if (otherLength >= length) return false;
    g = std::move(other);
    report = std::move(otherReport);
    length = otherLength;
    arcs = tried;
    return true;
  };
  if (length <= g.columnsWidth) return;
  if (greedy != walked) keepShorter(greedy);
  size_t tries = std::min(mostTwinTries, nodesOverTwinTries / std::max<size_t>(unranked.nodeCount(), 1));
  for (size_t k = 0; k < arcs.size() && tries > 0 && length > g.columnsWidth; ++k) {
    const std::optional<EdgeId> twin = Acyclic::twinOutside(unranked, arcs[k], arcs);
    if (!twin) continue;
    std::vector<EdgeId> tried = arcs;
    tried[k] = *twin;
    keepShorter(tried);
    --tries;
  }
}

}  // namespace

PipelineReport runPipeline(Graph &g, Stage until, const Rank::Options &rankOptions,
                           const Order::Options &orderOptions, int64_t nodeCap) {
  PipelineReport report;
  g.rankSeparation /= 2;
  // Every edge spans at least two ranks, so a label can take the middle one.
  for (EdgeId e : g.edgeIDs()) g.label(e).minlen *= 2;
  removeSelfEdges(g);
  breakCyclesAndRank(g, rankOptions, report);
  // Once the ranking is chosen: the choice weighs rankings as ranked.
  // Sideways only: down the page a cluster's border rank holds its title,
  // which lines passing there would cross.
  if (sideways(g)) foldBorderRanks(g);
  if (until == Stage::ranked) return report;

  assignRankMinMax(g);
  removeEdgeLabelProxies(g);
  placeLabelsBetweenFrames(g);
  if (layoutSize(g, nodeCap) > nodeCap) {
    report.simplified = true;
    placePlainly(g);
    return report;
  }
  g.dummyChains.clear();
  Normalize::reserveChains(g);
  for (EdgeId e : g.edgeIDs()) Normalize::normalizeEdge(g, e);
  parentDummyChains(g);
  liftLabelsOutOfFrames(g);
  for (NodeId v : std::vector<NodeId>(g.rootChildren())) addBorderSegments(g, v);
  report.ordering = Order::run(g, orderOptions);
  if (until == Stage::ordered) return report;

  insertSelfEdges(g);
  bool horizontal = g.direction == Direction::leftToRight || g.direction == Direction::rightToLeft;
  if (horizontal) CoordinateSystem::swapWidthHeight(g);
  const std::vector<double> natural = naturalPlaces(g);
  reserveTitleRoom(g);
  Position::run(g);
  centreMembersUnderTitles(g, natural);
  positionSelfEdges(g);
  const std::vector<RankBand> bands = rankBands(g);
  removeBorderNodes(g);
  Normalize::undo(g);
  removeSpacers(g);
  keepLegsInBands(g, bands);
  CoordinateSystem::undo(g);
  return report;
}

}  // namespace lumard::LayeredLayout
