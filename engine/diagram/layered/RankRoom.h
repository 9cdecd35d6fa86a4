// What steps that move ranked boxes to other ranks (NarrowRanks sideways,
// EvenRanks down the page) ask alike of a box: the ranks its edges leave
// it, and where an edge's label stands.
#pragma once

#include <optional>
#include <utility>

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// A box without children, not a dummy, ranked.
bool isRankedBox(const Graph &g, NodeId v);

// Whether an edge carries a label of its own (not a nesting edge's).
bool hasRankedLabel(const EdgeLabel &l);

// A label stands in the middle rank of its edge when the edge spans an even
// number of ranks (as the pipeline's proxies place it).
std::optional<RankValue> labelRank(RankValue from, RankValue to);

// The ranks within [first, last] `v` may take with every edge at its
// minlen or longer.
std::pair<RankValue, RankValue> rankRoom(const Graph &g, NodeId v, RankValue first, RankValue last);

}  // namespace lumard::LayeredLayout
