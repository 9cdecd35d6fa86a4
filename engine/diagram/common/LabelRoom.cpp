#include "engine/diagram/common/LabelRoom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumard {

using graphics::Point;
using graphics::Rect;

namespace {

// Frames that share an edge, or overlap by less than this, do not meet.
constexpr double kTouch = 0.01;

bool meet(const Rect &a, const Rect &b) {
  return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > kTouch &&
         std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > kTouch;
}

// A line is read against what is taken in squares this wide, one every
// this many points.
constexpr double kLineStep = 2;

// Whether the segment from `a` to `b` meets `r`: the part of it within r's
// columns, clipped, has heights within r's.
bool segmentMeets(Point a, Point b, const Rect &r) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y}, from[2] = {a.x, a.y};
  const double low[2] = {r.minX(), r.minY()}, high[2] = {r.maxX(), r.maxY()};
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(d[k]) < 1e-12) {
      if (from[k] <= low[k] || from[k] >= high[k]) return false;
      continue;
    }
    double e0 = (low[k] - from[k]) / d[k], e1 = (high[k] - from[k]) / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
  }
  return t1 - t0 > 1e-9;
}

}  // namespace

bool LabelRoom::linesCross(Point a, Point b, Point c, Point d) {
  const auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool LabelRoom::meetsLine(const Rect &r, int owner) const {
  // A line a point wide.
  const Rect wide = r.insetBy(-apart_ - 0.5, -apart_ - 0.5);
  return lineIndex_.first(wide, [&](int id) {
    const Segment &s = lines_[size_t(id)];
    return (owner < 0 || s.owner != owner) && segmentMeets(s.a, s.b, wide);
  }) >= 0;
}


void LabelRoom::takeLine(Point a, Point b, int owner) {
  lineIndex_.insert(int(lines_.size()), rectSpanning(a, b));
  lines_.push_back({a, b, owner});
}

bool LabelRoom::freeLine(Point a, Point b, const std::optional<Rect> &own) const {
  const auto crosses = [&](int id) { return linesCross(a, b, lines_[size_t(id)].a, lines_[size_t(id)].b); };
  if (lineIndex_.first(rectSpanning(a, b).insetBy(-1, -1), crosses) >= 0) return false;
  const auto counts = [&](const Rect &r) {
    return !own || r.minX() < own->minX() || r.maxX() > own->maxX() || r.minY() < own->minY() || r.maxY() > own->maxY();
  };
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const int steps = std::max(1, int(std::ceil(length / kLineStep)));
  for (int k = 0; k <= steps; ++k) {
    const Point p{a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps};
    const Rect square{p.x - kLineStep / 2, p.y - kLineStep / 2, kLineStep, kLineStep};
    const Rect wide = square.insetBy(-apart_, -apart_);
    const auto blocks = [&](int id) { return meet(taken_[size_t(id)], wide) && counts(taken_[size_t(id)]); };
    if (index_.first(wide, blocks) >= 0) return false;
  }
  return true;
}

std::optional<LabelRoom::Led> LabelRoom::led(Point at, double radius, graphics::Size size, double farthest,
                                             const std::function<bool(const Rect &)> &preferred,
                                             const LabelRoom *lines) const {
  // Sixteen directions, straight down first and then alternately to either
  // side, as a reader looks for a name under its mark first.
  constexpr int kDirections = 16;
  std::vector<Point> toward;
  for (int k = 0; k < kDirections; ++k) {
    const int turn = (k + 1) / 2 * (k % 2 ? 1 : -1);
    const double angle = std::numbers::pi / 2 + turn * 2 * std::numbers::pi / kDirections;
    toward.push_back({std::cos(angle), std::sin(angle)});
  }
  const LabelRoom &across = lines ? *lines : *this;
  for (double gap = 10; gap <= farthest; gap += 8)
    for (const bool first : {true, false}) {
      if (first && !preferred) continue;
      for (const Point u : toward) {
        const Point to{at.x + u.x * (radius + gap), at.y + u.y * (radius + gap)};
        // The frame hangs off `to` away from the mark: flush beside it where
        // the direction is mostly across, centred on it where it is along.
        const double sx = std::clamp(u.x * 2, -1.0, 1.0), sy = std::clamp(u.y * 2, -1.0, 1.0);
        const Rect frame{{to.x - size.width / 2 * (1 - sx), to.y - size.height / 2 * (1 - sy)}, size};
        if ((first && !preferred(frame)) || !free(frame)) continue;
        // The leader starts on the mark's ring, both ends a little short so
        // that it touches neither ink. What lies inside the mark's square is
        // the mark's own; a text over the mark is not, and the leader keeps
        // off it from its first point.
        const Point from{at.x + u.x * (radius + 1), at.y + u.y * (radius + 1)};
        const Rect own{at.x - radius - kLineStep, at.y - radius - kLineStep, 2 * (radius + kLineStep),
                       2 * (radius + kLineStep)};
        if (!across.freeLine(from, to, own)) continue;
        return Led{frame, from, {to.x - u.x * kLineStep, to.y - u.y * kLineStep}};
      }
    }
  return std::nullopt;
}

void LabelRoom::take(const Rect &r) {
  index_.insert(int(taken_.size()), r);
  taken_.push_back(r);
}

bool LabelRoom::free(const Rect &r, int owner) const {
  const Rect wide = r.insetBy(-apart_, -apart_);
  return index_.first(wide, [&](int id) { return meet(taken_[size_t(id)], wide); }) < 0 && !meetsLine(r, owner);
}

size_t LabelRoom::met(const Rect &r) const {
  // A frame or line over several cells is looked at once per cell.
  const auto count = [](const RectIndex &index, const Rect &probe, const auto &meets) {
    std::vector<int> ids;
    index.first(probe, [&](int id) {
      if (meets(id)) ids.push_back(id);
      return false;
    });
    std::sort(ids.begin(), ids.end());
    return size_t(std::unique(ids.begin(), ids.end()) - ids.begin());
  };
  const Rect wide = r.insetBy(-apart_, -apart_), line = r.insetBy(-apart_ - 0.5, -apart_ - 0.5);
  return count(index_, wide, [&](int id) { return meet(taken_[size_t(id)], wide); }) +
         count(lineIndex_, line, [&](int id) { return segmentMeets(lines_[size_t(id)].a, lines_[size_t(id)].b, line); });
}

std::optional<Rect> LabelRoom::first(std::span<const Rect> places) const {
  for (const Rect &r : places)
    if (free(r)) return r;
  return std::nullopt;
}

std::vector<Rect> LabelRoom::around(Point at, double radius, double gap, graphics::Size size) {
  const double w = size.width, h = size.height, d = radius + gap;
  const double left = at.x - w / 2, side = radius + gap / 2;
  std::vector<Rect> out = {
      {{left, at.y + d}, size},                    // below
      {{left, at.y - d - h}, size},                // above
      {{at.x + d, at.y - h / 2}, size},            // right
      {{at.x - d - w, at.y - h / 2}, size},        // left
      {{at.x + side, at.y + side}, size},          // below right
      {{at.x + side, at.y - side - h}, size},      // above right
      {{at.x - side - w, at.y + side}, size},      // below left
      {{at.x - side - w, at.y - side - h}, size},  // above left
  };
  for (int k = 1; k <= 2; ++k) {
    out.push_back({{left, at.y + d + k * h}, size});
    out.push_back({{left, at.y - d - (k + 1) * h}, size});
  }
  return out;
}

std::vector<Rect> LabelRoom::alongRoute(std::span<const Point> route, Point at, graphics::Size size) {
  const auto box = [&](Point c) { return Rect{{c.x - size.width / 2, c.y - size.height / 2}, size}; };
  std::vector<Rect> out{box(at)};
  for (const double f : {0.5, 0.3, 0.7, 0.15, 0.85})
    for (size_t i = 1; i < route.size(); ++i) {
      const Point a = route[i - 1], b = route[i];
      out.push_back(box({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}));
    }
  for (const double gap : {3.0, 16.0, 32.0})
    for (const Rect &r : around(at, 0, gap, size)) out.push_back(r);
  return out;
}

std::vector<Rect> LabelRoom::besideRoute(std::span<const Point> route, graphics::Size size, double gap) {
  const double w = size.width, h = size.height;
  std::vector<Rect> out;
  for (const double f : {0.5, 0.3, 0.7, 0.15, 0.85})
    for (size_t i = 1; i < route.size(); ++i) {
      const Point a = route[i - 1], b = route[i], c{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
      if (a.y == b.y && a.x != b.x) {
        out.push_back({{c.x - w / 2, c.y + gap}, size});
        out.push_back({{c.x - w / 2, c.y - gap - h}, size});
      } else if (a.x == b.x && a.y != b.y) {
        out.push_back({{c.x + gap, c.y - h / 2}, size});
        out.push_back({{c.x - gap - w, c.y - h / 2}, size});
      }
    }
  return out;
}

}  // namespace lumard
