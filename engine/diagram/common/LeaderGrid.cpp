#include "engine/diagram/common/LeaderGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>

#include "engine/diagram/common/WorkMeter.h"

namespace lumard {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

// What a step through another mark costs, in points: a leader over a dot
// reads as that dot's, so it goes round where that is not much longer.
constexpr double kMarkCost = 60;
// How far a label's near side stands from its leader's end.
constexpr double kGap = 2;
// The shortest leader: one a reader sees as a line, not a speck.
constexpr double kShortest = 8;
// The most cells one search looks at: a leader of a few hundred points
// at most, however large the drawing.
constexpr size_t kMostSteps = 60'000;

// Whether the segment a-b enters the inside of `r` (Liang-Barsky).
bool enters(Point a, Point b, const Rect &r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const std::pair<double, double> sides[] = {
      {-dx, a.x - r.minX()}, {dx, r.maxX() - a.x}, {-dy, a.y - r.minY()}, {dy, r.maxY() - a.y}};
  for (const auto &[p, q] : sides) {
    if (p == 0) {
      if (q <= 0) return false;
      continue;
    }
    const double t = q / p;
    if (p < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 >= t1) return false;
  }
  return true;
}

}  // namespace

LeaderGrid::LeaderGrid(const Rect &bounds, double cell) : bounds_(bounds) {
  const double area = std::isfinite(bounds.width() * bounds.height()) ? bounds.width() * bounds.height() : 0;
  cell_ = std::max({cell, std::sqrt(area / double(kMostCells)), 0.5});
  cols_ = std::clamp(int(std::ceil(bounds.width() / cell_)), 1, int(kMostCells));
  rows_ = std::clamp(int(std::ceil(bounds.height() / cell_)), 1, int(kMostCells) / cols_);
  blocked_.assign(size_t(cols_) * size_t(rows_), 0);
  marked_.assign(blocked_.size(), 0);
}

LeaderGrid::Span LeaderGrid::cellsOf(const Rect &r) const {
  const auto index = [&](double v, double from, int count) {
    return int(std::clamp(std::floor((v - from) / cell_), -1.0, double(count)));
  };
  Span s{index(r.minX(), bounds_.minX(), cols_), index(r.minY(), bounds_.minY(), rows_),
         index(r.maxX(), bounds_.minX(), cols_), index(r.maxY(), bounds_.minY(), rows_)};
  if (s.x1 < 0 || s.y1 < 0 || s.x0 >= cols_ || s.y0 >= rows_) return {1, 1, 0, 0};
  s.x0 = std::max(s.x0, 0), s.y0 = std::max(s.y0, 0);
  s.x1 = std::min(s.x1, cols_ - 1), s.y1 = std::min(s.y1, rows_ - 1);
  return s;
}

Point LeaderGrid::centreOf(int x, int y) const {
  return {bounds_.minX() + (x + 0.5) * cell_, bounds_.minY() + (y + 0.5) * cell_};
}

void LeaderGrid::block(const Rect &r) {
  const Span s = cellsOf(r);
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x) blocked_[at(x, y)] = 1;
}

void LeaderGrid::mark(const Rect &r) {
  const Span s = cellsOf(r);
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x) marked_[at(x, y)] = 1;
}

// The cells a line passes: a later leader may run a cell beside it, not
// across it (no step cuts a closed cell's corner).
void LeaderGrid::blockLine(Point a, Point b) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const int steps = int(std::min(std::ceil(length / (cell_ / 4)), 1e5)) + 1;
  for (int k = 0; k <= steps; ++k) {
    const double t = double(k) / steps;
    block(Rect{{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, {0, 0}});
  }
}

std::optional<LeaderGrid::Led> LeaderGrid::route(Point from, double radius, Size size,
                                                  const std::function<bool(const Rect &)> &free,
                                                  const std::function<bool(Point, Point)> &straight) const {
  const size_t count = blocked_.size();
  // Occupied cells summed over every rectangle from the top left: a frame
  // asks in four looks whether it meets any.
  std::vector<uint32_t> sums((size_t(cols_) + 1) * (size_t(rows_) + 1), 0);
  const auto sumAt = [&](int x, int y) -> uint32_t & { return sums[size_t(y) * size_t(cols_ + 1) + size_t(x)]; };
  for (int y = 0; y < rows_; ++y)
    for (int x = 0; x < cols_; ++x)
      sumAt(x + 1, y + 1) = uint32_t(blocked_[at(x, y)] | marked_[at(x, y)]) + sumAt(x, y + 1) + sumAt(x + 1, y) -
                            sumAt(x, y);
  const auto clearFrame = [&](const Rect &r) {
    if (r.minX() < bounds_.minX() || r.minY() < bounds_.minY() || r.maxX() > bounds_.maxX() || r.maxY() > bounds_.maxY())
      return false;
    const Span s = cellsOf(r);
    if (s.x0 > s.x1) return false;
    return sumAt(s.x1 + 1, s.y1 + 1) - sumAt(s.x0, s.y1 + 1) - sumAt(s.x1 + 1, s.y0) + sumAt(s.x0, s.y0) == 0 && free(r);
  };

  // The mark's own cells are where every leader starts.
  std::vector<float> dist(count, INFINITY);
  std::vector<int32_t> parent(count, -1);
  std::vector<uint8_t> own(count, 0);
  using Queued = std::pair<float, int32_t>;
  std::priority_queue<Queued, std::vector<Queued>, std::greater<>> queue;
  const Span start = cellsOf(Rect{{from.x - radius, from.y - radius}, {2 * radius, 2 * radius}});
  for (int y = start.y0; y <= start.y1; ++y)
    for (int x = start.x0; x <= start.x1; ++x) {
      const Point c = centreOf(x, y);
      if (std::hypot(c.x - from.x, c.y - from.y) > radius + cell_) continue;
      own[at(x, y)] = 1;
      dist[at(x, y)] = 0;
      queue.push({0.0f, int32_t(at(x, y))});
    }
  const auto open = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < cols_ && y < rows_ && (own[at(x, y)] || !blocked_[at(x, y)]);
  };

  for (size_t steps = 0; !queue.empty() && steps < kMostSteps; ++steps) {
    const auto [d, c] = queue.top();
    queue.pop();
    if (d > dist[size_t(c)]) continue;
    if (!DiagramBudget::draw()) return std::nullopt;
    const int cx = c % cols_, cy = c / cols_;
    const Point p = centreOf(cx, cy);
    if (!own[size_t(c)] && parent[size_t(c)] >= 0 && std::hypot(p.x - from.x, p.y - from.y) >= radius + kShortest) {
      const int px = parent[size_t(c)] % cols_, py = parent[size_t(c)] / cols_;
      const int dx = cx - px, dy = cy - py;
      std::vector<Rect> frames;
      if (dx > 0) frames.push_back(Rect{{p.x + kGap, p.y - size.height / 2}, size});
      if (dx < 0) frames.push_back(Rect{{p.x - kGap - size.width, p.y - size.height / 2}, size});
      if (dy > 0) frames.push_back(Rect{{p.x - size.width / 2, p.y + kGap}, size});
      if (dy < 0) frames.push_back(Rect{{p.x - size.width / 2, p.y - kGap - size.height}, size});
      for (const Rect &frame : frames) {
        if (!clearFrame(frame)) continue;
        // The cells back to the mark, pulled into straight pieces.
        std::vector<Point> cells;
        for (int32_t k = c; k >= 0 && !own[size_t(k)]; k = parent[size_t(k)]) cells.push_back(centreOf(k % cols_, k / cols_));
        std::reverse(cells.begin(), cells.end());
        const Point first = cells.front();
        const double out = std::max(std::hypot(first.x - from.x, first.y - from.y), 1e-9);
        cells.insert(cells.begin(), Point{from.x + (first.x - from.x) / out * (radius + 1),
                                          from.y + (first.y - from.y) / out * (radius + 1)});
        const Rect inner = frame.insetBy(0.5, 0.5);
        const auto clearPiece = [&](Point a, Point b) { return !enters(a, b, inner) && straight(a, b); };
        std::vector<Point> points{cells.front()};
        for (size_t i = 0; i + 1 < cells.size();) {
          size_t j = i + 1;
          while (j + 1 < cells.size() && clearPiece(cells[i], cells[j + 1])) ++j;
          points.push_back(cells[j]);
          i = j;
        }
        // The first piece leaves the ring toward where the leader goes.
        if (points.size() > 2 && clearPiece(from, points[1])) {
          const double l = std::max(std::hypot(points[1].x - from.x, points[1].y - from.y), 1e-9);
          points[0] = {from.x + (points[1].x - from.x) / l * (radius + 1), from.y + (points[1].y - from.y) / l * (radius + 1)};
        }
        return Led{frame, std::move(points)};
      }
    }
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if ((!dx && !dy) || !open(cx + dx, cy + dy)) continue;
        // No corner cut between two closed cells.
        if (dx && dy && (!open(cx + dx, cy) || !open(cx, cy + dy))) continue;
        const size_t n = at(cx + dx, cy + dy);
        const double step = (dx && dy ? std::numbers::sqrt2 : 1.0) * cell_ + (marked_[n] && !own[n] ? kMarkCost : 0);
        if (d + step < dist[n]) {
          dist[n] = float(d + step);
          parent[n] = c;
          queue.push({dist[n], int32_t(n)});
        }
      }
  }
  return std::nullopt;
}

}  // namespace lumard
