// Circles of tightly linked Venn sets, moved and sized until more of their
// names find their regions: where unions join more pairs than circles
// can keep apart, the first layout leaves some pairs not overlapping or
// their lens swallowed by a third circle.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/diagram/figures/VennPlacement.h"

namespace lumard::VennRefine {

// The label stacks to find room for, in the forms each may take: a set's
// (by position) and a pair's union (by a * n + b, a < b).
struct Stacks {
  const std::vector<std::vector<graphics::Size>> &sets;
  const std::unordered_map<size_t, std::vector<graphics::Size>> &pairs;
};

// Moves and grows `circles` while that lets more names stand where they
// belong: a set's in the part of its circle no other covers, a union's in
// the lens of exactly its two sets, else at least inside both; sets that
// share no union overlap as little as that allows. Bounded by the
// diagram's work meter.
void refine(std::vector<VennPlacement::Circle> &circles, const VennPlacement::Partners &partners,
            const Stacks &stacks);

}  // namespace lumard::VennRefine
