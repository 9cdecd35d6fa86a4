// The width a layered graph's source forces when it sets its ranks side
// by side (left to right or right to left): its longest chain of nodes
// along the edges stands in one row, each node at least as wide as its
// label and the kind's rank gap between each two. Down the page no width
// is forced: the layout may wrap a wide rank into rows.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::diagramcheck {

// An edge between two nodes, the ranks it spans at least, and the width
// of its label, which stands in a rank of its own between its ends.
struct RowEdge {
  uint32_t from = 0, to = 0;
  double label = 0;
  int ranks = 1;
};

// A layered graph as its source gives it, one entry per node.
struct LayeredRows {
  std::vector<double> width;        // a node's least width; negative: no node (or one not drawn)
  std::vector<int> parent;          // the enclosing node, -1 none
  std::vector<uint8_t> direction;   // a cluster's own direction code (0 to 3), 255 none
  std::vector<RowEdge> edges;
  uint8_t diagram = 0;  // the diagram's direction code
  double rankGap = 50;
};

// The longest row the graph forces: within each level laid out on its own
// (the top, or a cluster with a direction of its own that no edge
// crosses) whose direction is sideways, the longest path through edges
// between leaf nodes, cycles broken, each node its width and each step
// the rank gap per rank it spans and its label; 0 when no level runs sideways.
double longestRow(const LayeredRows &graph);

// The longest path through `out` (per node its successors and the step
// to each), each node weighing its `width`; a node of negative width is
// none, and edges closing a cycle (found by a walk from each node in
// order) are left out.
double longestPath(const std::vector<double> &width, const std::vector<std::vector<std::pair<uint32_t, double>>> &out);

// The bounds of the layered kinds, measured with the page's label
// typesetter `text`.
double flowchartRow(const DiagramSource &source, const DiagramText &text);
double stateRow(const DiagramSource &source, const DiagramText &text);
double classRow(const DiagramSource &source, const DiagramText &text);
double erRow(const DiagramSource &source, const DiagramText &text);
double requirementRow(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::diagramcheck
