// Placing a read flowchart: the nested layered layout over nodes, clusters
// and edges, then the lane arrangement for swimlane diagrams.
#include "engine/diagram/flowchart/FlowchartLayout.h"

#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/flowchart/BoundedPlacement.h"
#include "engine/diagram/layered/NestedLayout.h"

namespace lumard::FlowchartLayout {

namespace {

// The widest drawing a page shows the graph's labels legibly in.
double legibleWidth(const Graph &g) { return DiagramBudget::legibleWidthFor(g.textSize); }

bool hasLanes(const Graph &g) { return g.kind == DiagramSource::Kind::swimlane && !g.lanes.empty(); }

std::map<int, graphics::Size> laneTitles(const Graph &g) {
  std::map<int, graphics::Size> titles;
  for (int lane : g.lanes) titles[lane] = g.labels[lane].size;
  return titles;
}

LayeredLayout::Options options(const Graph &g) {
  LayeredLayout::Options options;
  options.direction = g.direction;
  options.nodeSeparation = g.nodeSpacing;
  options.edgeSeparation = 20;
  options.rankSeparation = g.rankSpacing;
  options.margin = 8;
  // Every kind stands within the width a page shows its text legibly in,
  // wrapping or packing ranks where that brings it there. A system's use
  // cases all hang one rank below their actors, so they wrap into rows of
  // that width from the first, lanes between them for the lines to the
  // rows below.
  options.fitWidth = legibleWidth(g);
  // Lanes across the page stand longer than their nodes' ranks by their
  // titles' room: the ranks fit that much less.
  if (hasLanes(g) && g.horizontal)
    options.fitWidth = std::max(1.0, options.fitWidth - SwimlaneLayout::lengthAdded(laneTitles(g), true, options.margin));
  // Long lines give up their straightness where that brings the drawing
  // within the width. Swimlanes pack their bands themselves.
  options.packToFit = g.kind == DiagramSource::Kind::flowchart || g.kind == DiagramSource::Kind::agentflow ||
                      g.kind == DiagramSource::Kind::usecase;
  // Lanes set the boxes in bands of their own.
  options.compactToFit = !hasLanes(g);
  if (g.kind == DiagramSource::Kind::usecase) options.wrapWidth = DiagramBudget::legibleWidth;
  options.reorderCyclesToFit = g.reorderCyclesToFit;
  return options;
}

std::vector<graphics::Size> edgeLabels(const Graph &g) {
  std::vector<graphics::Size> labels;
  for (const LayeredLayout::Edge &e : g.edges) labels.push_back(e.labelSize);
  return labels;
}

std::vector<std::pair<int, int>> endsOf(const NestedLayout::Output &laid) {
  std::vector<std::pair<int, int>> ends;
  for (const NestedLayout::Ends &e : laid.ends) ends.emplace_back(int(e.from), int(e.to));
  return ends;
}

// A layout's width as drawn: lanes set its nodes in bands of their own,
// which may stand wider than the layout.
NestedLayout::Measure drawnWidth(const Graph &g) {
  if (!hasLanes(g)) return {};
  return [&g](const NestedLayout::Output &laid) {
    return SwimlaneLayout::extent(laid.frames, endsOf(laid), g.laneOf, g.lanes, laneTitles(g), g.horizontal, edgeLabels(g),
                                  legibleWidth(g))
        .width;
  };
}

Placement placed(const Graph &g, NestedLayout::Output laid) {
  Placement p;
  p.frames = std::move(laid.frames);
  p.titles = std::move(laid.titles);
  p.routes = std::move(laid.edges);
  p.size = laid.size;
  p.ends = endsOf(laid);
  p.reorderable = laid.reorderable;

  if (hasLanes(g)) {
    SwimlaneLayout::Output lanes =
        SwimlaneLayout::arrange(p.frames, p.ends, g.laneOf, g.lanes, laneTitles(g), g.horizontal, edgeLabels(g),
                                legibleWidth(g));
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
  return placed(g, NestedLayout::layout(g.nodes, g.edges, g.directions, g.titleRoom, options(g), drawnWidth(g)));
}

BoundedPlacement placeWithinBudget(const Graph &g) {
  if (g.kind == DiagramSource::Kind::swimlane) return {place(g), {}, 0, 0};
  BoundedGraph::Placed bounded = BoundedGraph::layout(g.nodes, g.edges, g.directions, g.titleRoom, options(g));
  return {placed(g, std::move(bounded.laid)), std::move(bounded.node), bounded.nodesLeftOut, bounded.edgesLeftOut};
}

}  // namespace lumard::FlowchartLayout
