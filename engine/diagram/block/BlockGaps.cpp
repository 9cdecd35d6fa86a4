// How many routes run down each column gap of a block grid side by side:
// the lanes that gap must hold, so that only the gaps routes use widen.
#include <algorithm>
#include <cmath>

#include "engine/diagram/block/BlockLayout.h"
#include "engine/diagram/common/RectIndex.h"

namespace lumard::BlockLayout {

namespace {

// A route's stretch down one gap.
struct Run {
  double from, to;
  size_t route;
};

// The most distinct routes over one height among `runs`.
int mostSideBySide(std::vector<Run> &runs) {
  std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.from < b.from; });
  int most = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    // The routes over the point just below this run's top.
    const double y = runs[i].from + 0.5;
    std::vector<size_t> over;
    for (size_t j = 0; j < runs.size() && runs[j].from < y; ++j)
      if (runs[j].to > y) over.push_back(runs[j].route);
    std::sort(over.begin(), over.end());
    most = std::max(most, int(std::unique(over.begin(), over.end()) - over.begin()));
  }
  return most;
}

}  // namespace

std::unordered_map<int64_t, std::vector<int>> routesDownGaps(const Grid &grid,
                                                              const std::vector<std::vector<graphics::Point>> &routes) {
  RectIndex index;
  for (size_t s = 0; s < grid.strips.size(); ++s) index.insert(int(s), grid.strips[s].r);
  // The runs of every gap, by its strips' grid and column.
  std::unordered_map<int64_t, std::unordered_map<int, std::vector<Run>>> runs;
  for (size_t r = 0; r < routes.size(); ++r)
    for (size_t k = 0; k + 1 < routes[r].size(); ++k) {
      const graphics::Point a = routes[r][k], b = routes[r][k + 1];
      if (a.x != b.x || a.y == b.y) continue;
      const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
      const graphics::Rect leg{{a.x, top}, {0, bottom - top}};
      // Every strip the leg runs down, each a look of the index.
      index.first(leg, [&](int s) {
        const Grid::GapStrip &strip = grid.strips[size_t(s)];
        const double from = std::max(top, strip.r.minY()), to = std::min(bottom, strip.r.maxY());
        if (a.x >= strip.r.minX() && a.x <= strip.r.maxX() && to - from > 1)
          runs[strip.key][strip.column].push_back({from, to, r});
        return false;
      });
    }
  std::unordered_map<int64_t, std::vector<int>> out;
  for (auto &[key, columns] : runs)
    for (auto &[column, list] : columns) {
      std::vector<int> &most = out[key];
      if (most.size() <= size_t(column)) most.resize(size_t(column) + 1, 0);
      most[size_t(column)] = mostSideBySide(list);
    }
  return out;
}

}  // namespace lumard::BlockLayout
