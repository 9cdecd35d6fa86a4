// Placing a read flowchart: the nested layered layout over nodes, clusters
// and edges, then the lane arrangement for swimlane diagrams.
#include "engine/diagram/flowchart/FlowchartLayout.h"

#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/flowchart/BoundedPlacement.h"
#include "engine/diagram/layered/NestedLayout.h"

namespace lumard::FlowchartLayout {

namespace {

LayeredLayout::Options options(const Graph &g) {
  LayeredLayout::Options options;
  options.direction = g.direction;
  options.nodeSeparation = g.nodeSpacing;
  options.edgeSeparation = 20;
  options.rankSeparation = g.rankSpacing;
  options.margin = 8;
  // A system's use cases all hang one rank below their actors: wrapped
  // into rows, with lanes between them for the lines to the rows below,
  // the boundary keeps a width a page shows legibly.
  // Other kinds wrap only where that brings the drawing within the width.
  if (g.kind == DiagramSource::Kind::usecase) options.wrapWidth = DiagramBudget::legibleWidth;
  else options.fitWidth = DiagramBudget::legibleWidthFor(g.textSize);
  return options;
}

Placement placed(const Graph &g, NestedLayout::Output laid) {
  Placement p;
  p.frames = std::move(laid.frames);
  p.titles = std::move(laid.titles);
  p.routes = std::move(laid.edges);
  p.size = laid.size;
  for (const NestedLayout::Ends &ends : laid.ends) p.ends.emplace_back(int(ends.from), int(ends.to));

  if (g.kind == DiagramSource::Kind::swimlane && !g.lanes.empty()) {
    std::map<int, graphics::Size> titles;
    for (int lane : g.lanes) titles[lane] = g.labels[lane].size;
    std::vector<graphics::Size> labels;
    for (const LayeredLayout::Edge &e : g.edges) labels.push_back(e.labelSize);
    SwimlaneLayout::Output lanes =
        SwimlaneLayout::arrange(p.frames, p.ends, g.laneOf, g.lanes, titles, g.horizontal, labels);
    // Titles move with their clusters.
    for (size_t v = 0; v < p.titles.size(); ++v)
      p.titles[v] = p.titles[v].offsetBy(lanes.frames[v].minX() - p.frames[v].minX(),
                                         lanes.frames[v].minY() - p.frames[v].minY());
    p.frames = std::move(lanes.frames);
    p.routes = std::move(lanes.edges);
    p.bands = std::move(lanes.bands);
    p.size = lanes.size;
  }
  return p;
}

}  // namespace

Placement place(const Graph &g) {
  return placed(g, NestedLayout::layout(g.nodes, g.edges, g.directions, g.titleRoom, options(g)));
}

BoundedPlacement placeWithinBudget(const Graph &g) {
  if (g.kind == DiagramSource::Kind::swimlane) return {place(g), {}, 0, 0};
  BoundedGraph::Placed bounded = BoundedGraph::layout(g.nodes, g.edges, g.directions, g.titleRoom, options(g));
  return {placed(g, std::move(bounded.laid)), std::move(bounded.node), bounded.nodesLeftOut, bounded.edgesLeftOut};
}

}  // namespace lumard::FlowchartLayout
