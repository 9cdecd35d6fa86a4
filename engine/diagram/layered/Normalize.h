// Long edges: an edge spanning more than one rank becomes a chain of dummies,
// one per rank between its ends, and after positioning the chain folds back
// into the edge's route points.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout::Normalize {

// Reserves room in the graph for the dummies and chain edges that
// normalizing every edge will add.
void reserveChains(Graph &g);
void normalizeEdge(Graph &g, EdgeId e);
void undo(Graph &g);

}  // namespace lumard::LayeredLayout::Normalize

namespace lumard::LayeredLayout {

// Puts every chain dummy into the cluster its edge passes through on its rank.
void parentDummyChains(Graph &g);

}  // namespace lumard::LayeredLayout
