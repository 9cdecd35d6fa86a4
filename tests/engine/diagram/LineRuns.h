// Lines of a scene that a reader takes for one: two edge lines running
// within 2 pt of each other for a stretch, away from their ends (where
// lines into one box may meet).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "SceneChecks.h"

namespace lumard::test {

// The pairs of edge lines (by their order in the scene) that run together
// for `run` points or more, sampled a point apart, the first and last
// `ends` points of each left out.
inline std::vector<std::pair<size_t, size_t>> linesRunningTogether(const DiagramScene &scene, int run = 8,
                                                                   size_t ends = 10) {
  std::vector<std::vector<graphics::Point>> lines;
  for (const graphics::Path *line : edgeLines(scene)) lines.push_back(pointsAlong(*line, 1));
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t a = 0; a < lines.size(); ++a)
    for (size_t b = a + 1; b < lines.size(); ++b) {
      int now = 0, longest = 0;
      for (size_t k = ends; k + ends < lines[a].size(); ++k) {
        bool near = false;
        for (size_t m = ends; m + ends < lines[b].size() && !near; ++m)
          near = std::hypot(lines[a][k].x - lines[b][m].x, lines[a][k].y - lines[b][m].y) < 2;
        now = near ? now + 1 : 0;
        longest = std::max(longest, now);
      }
      if (longest >= run) out.push_back({a, b});
    }
  return out;
}

}  // namespace lumard::test
