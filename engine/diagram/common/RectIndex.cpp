#include "engine/diagram/common/RectIndex.h"

#include <cmath>

namespace lumard {

namespace {

// Rectangles over more cells than this are kept in a list every query
// reads: cheaper than filling thousands of cells.
constexpr int64_t maxCells = 1024;
constexpr double limit = 1e9;  // cell numbers stay well inside 32 bits

}  // namespace

bool RectIndex::span(const graphics::Rect &r, Span &s) const {
  const double x0 = std::floor(r.minX() / cell_), x1 = std::floor(r.maxX() / cell_);
  const double y0 = std::floor(r.minY() / cell_), y1 = std::floor(r.maxY() / cell_);
  for (double v : {x0, x1, y0, y1})
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > double(maxCells)) return false;
  s = {int64_t(x0), int64_t(y0), int64_t(x1), int64_t(y1)};
  return true;
}

bool RectIndex::covers(const graphics::Rect &probe, int64_t k) const {
  const double x = double(k >> 32), y = double(int32_t(uint32_t(k & 0xffffffff)));
  // Floors as `span` takes them, so a rectangle's cells are all covered.
  return !(std::floor(probe.maxX() / cell_) < x || std::floor(probe.minX() / cell_) > x ||
           std::floor(probe.maxY() / cell_) < y || std::floor(probe.minY() / cell_) > y);
}

void RectIndex::insert(int id, const graphics::Rect &r) {
  Span s;
  if (!span(r, s)) {
    oversize_.push_back(id);
    return;
  }
  for (int64_t x = s.x0; x <= s.x1; ++x)
    for (int64_t y = s.y0; y <= s.y1; ++y) cells_[key(x, y)].push_back(id);
}

}  // namespace lumard
