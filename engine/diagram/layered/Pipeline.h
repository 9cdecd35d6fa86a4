// The layered pipeline's steps in their fixed order, run up to a named step
// so that the developer program and the tests can look at the graph between.
#pragma once

#include <vector>

#include "engine/diagram/layered/Graph.h"
#include "engine/diagram/layered/Order.h"
#include "engine/diagram/layered/PlainPlacement.h"
#include "engine/diagram/layered/Rank.h"

namespace lumard::LayeredLayout {

enum class Stage : uint8_t {
  ranked,   // cycles broken, ranks assigned, empty ranks closed, nesting graph gone, ranks from 0
  ordered,  // long edges as dummy chains inside their clusters, side borders, orders within ranks
  placed,   // loops back, coordinates, cluster boxes, routes, the requested direction
};

struct PipelineReport {
  std::vector<EdgeId> reversed;  // feedback arcs as found
  Rank::Stats ranking;
  Order::Stats ordering;
  // Too many nodes once dummies and cluster sides are counted: the graph was
  // placed plainly after ranking, and no ordering ran.
  bool simplified = false;
  bool narrowerWraps = false;  // see evenRanks and wrapWideRanks
  // Sideways with columns to fit: a greedy order breaks the cycles
  // otherwise than the depth-first walk, or a cycle of two could break at
  // its other edge.
  bool reorderable = false;
};

// Runs the pipeline over a graph built from the input, up to the stage.
PipelineReport runPipeline(Graph &g, Stage until, const Rank::Options &rankOptions = {},
                           const Order::Options &orderOptions = {}, int64_t nodeCap = kNodeCap);

}  // namespace lumard::LayeredLayout
