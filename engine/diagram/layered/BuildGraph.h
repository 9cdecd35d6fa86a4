// The graph store straight from checked input: node i is graph node i, every
// parent is a node of the input and forms no cycle, every edge joins leaves.
#pragma once

#include <string>
#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "engine/diagram/layered/LayeredLayout.h"

namespace lumard::LayeredLayout {

// An empty string when the input can be built as it stands, else why not.
std::string checkPlainInput(const std::vector<Node> &nodes, const std::vector<Edge> &edges);

// Builds the store from input that checkPlainInput accepted. Sizes, weights
// and separations that are not finite or negative become 0; minLength is
// clamped to 1…100. Label i is the record of input edge i.
Graph buildPlainGraph(const std::vector<Node> &nodes, const std::vector<Edge> &edges, const Options &options);

}  // namespace lumard::LayeredLayout
