// Self loops, parked before ranking and drawn beside their node, and the
// proxies that give a labelled edge's label a rank of its own.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

void removeSelfEdges(Graph &g);
void insertSelfEdges(Graph &g);
void positionSelfEdges(Graph &g);

void injectEdgeLabelProxies(Graph &g);
void removeEdgeLabelProxies(Graph &g);

}  // namespace lumard::LayeredLayout
