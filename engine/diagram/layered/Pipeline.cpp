#include "engine/diagram/layered/Pipeline.h"

#include "engine/diagram/layered/Acyclic.h"
#include "engine/diagram/layered/ClusterBorders.h"
#include "engine/diagram/layered/NarrowRanks.h"
#include "engine/diagram/layered/NestingGraph.h"
#include "engine/diagram/layered/Normalize.h"
#include "engine/diagram/layered/Position.h"
#include "engine/diagram/layered/RankBands.h"
#include "engine/diagram/layered/SelfEdges.h"
#include "engine/diagram/layered/WrapRanks.h"

namespace lumard::LayeredLayout {

PipelineReport runPipeline(Graph &g, Stage until, const Rank::Options &rankOptions,
                           const Order::Options &orderOptions, int64_t nodeCap) {
  PipelineReport report;
  g.rankSeparation /= 2;
  // Every edge spans at least two ranks, so a label can take the middle one.
  for (EdgeId e : g.edgeIDs()) g.label(e).minlen *= 2;
  removeSelfEdges(g);
  report.reversed = Acyclic::feedbackArcs(g, g.columnsWidth);
  Acyclic::reverse(g, report.reversed);
  NestingGraph::run(g);
  report.ranking = Rank::run(g, rankOptions);
  narrowRanks(g, g.columnsWidth);
  report.narrowerWraps = wrapWideRanks(g, g.wrapWidth);
  injectEdgeLabelProxies(g);
  removeEmptyRanks(g);
  NestingGraph::cleanup(g);
  normalizeRanks(g);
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
