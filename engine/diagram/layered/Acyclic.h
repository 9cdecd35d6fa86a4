// Cycle removal: the edges whose reversal leaves the graph acyclic.
#pragma once

#include <optional>
#include <vector>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout::Acyclic {

// Back edges of a depth-first search from the sources, then from every other
// node, in the order they are found.
std::vector<EdgeId> dfsFeedbackArcs(const Graph &g);

// The edges running backward in an order that takes sinks last and sources
// first as they appear, and otherwise the node most out-edges exceed its
// in-edges by: few arcs, and seldom a long chain made of a cycle.
std::vector<EdgeId> greedyFeedbackArcs(const Graph &g);

// An edge running back along `e` (from its target to its source) and not
// among `arcs`: a cycle of two that breaks as well by reversing it instead.
std::optional<EdgeId> twinOutside(const Graph &g, EdgeId e, const std::vector<EdgeId> &arcs);

// Removes each arc and adds it back reversed, with the same label marked.
void reverse(Graph &g, const std::vector<EdgeId> &arcs);

}  // namespace lumard::LayeredLayout::Acyclic
