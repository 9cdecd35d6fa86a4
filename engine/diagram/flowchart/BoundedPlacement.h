// A flowchart placed within the diagram budget (see BoundedGraph): what a
// megabyte of nodes or subgraphs would set side by side in a row millions
// of points wide is bounded, set in rows, and counted.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/diagram/flowchart/FlowchartLayout.h"

namespace lumard::FlowchartLayout {

struct BoundedPlacement {
  Placement placement;
  std::vector<bool> placed;  // per node; every node when empty
  size_t nodesLeftOut = 0, edgesLeftOut = 0;
};

// Swimlane diagrams, whose lanes arrange every node they hold, are placed
// whole, as `place` does.
BoundedPlacement placeWithinBudget(const Graph &graph);

// The drawing of the nodes `placed` marks (every node when empty) and the
// edges placed between them.
DiagramScene draw(const DiagramSource &source, const Graph &graph, const Placement &placement,
                  const std::vector<bool> &placed);

}  // namespace lumard::FlowchartLayout
