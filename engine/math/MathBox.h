// A typeset formula: origin at the left end of its baseline, y upwards.
// Until typesetting lands it carries only its metrics and break points.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace lumard {

struct MathBox {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double italic = 0;
  // Inline break points: an index into the drawing operations and an x.
  std::vector<std::pair<size_t, double>> breaks;

  size_t segmentCount() const { return breaks.size() + 1; }
};

}  // namespace lumard
