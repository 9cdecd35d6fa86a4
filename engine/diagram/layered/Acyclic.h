// Cycle removal: the edges whose reversal leaves the graph acyclic.
#pragma once

#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout::Acyclic {

// Back edges of a depth-first search from the sources, then from every other
// node, in the order they are found.
std::vector<EdgeId> dfsFeedbackArcs(const Graph &g);

// Removes each arc and adds it back reversed, with the same label marked.
void reverse(Graph &g, const std::vector<EdgeId> &arcs);

}  // namespace lumard::LayeredLayout::Acyclic
