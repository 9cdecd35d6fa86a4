// A drawing laid sideways keeps each rank a column as wide as its widest
// box, so a narrow box beside a wide one leaves a column's worth of room
// empty before and after it, and the columns add up across the page. Here
// what stands in the columns moves closer along the rank axis wherever its
// own neighbours across leave room: each box with the ends of its lines
// and the legs across the ranks that hang from them, each label and each
// cluster side on its own, while the legs that go along the ranks shorten
// between them, turning steeper where they slant.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/diagram/layered/LayeredLayout.h"

namespace lumard::LayeredLayout {

struct CompactionInput {
  std::vector<uint8_t> cluster;                   // per node
  std::vector<double> titleWidth;                 // per node: a cluster's title keeps its box this wide
  std::vector<std::pair<int64_t, int64_t>> ends;  // per edge: its from and to node, -1 when not laid out
  std::vector<graphics::Size> labels;             // per edge: its label's size, empty for none
  double boxApart = 0;                            // along the rank axis between two boxes
  double lineApart = 0;                           // along it between lines, labels and cluster sides
  double margin = 0;
};

// Moves a sideways `result` (ranks along x) closer along x where nothing
// across stands in the way, keeping every gap that was narrower than the
// separations as it was and every other one at least that wide; nothing
// that did not cross or overlap comes to. The result's width shrinks to
// what it then holds. Returns whether it moved anything. Bounded: a
// drawing with too many pieces stays as it was.
bool compactAlongRanks(Result &result, const CompactionInput &input);

}  // namespace lumard::LayeredLayout
