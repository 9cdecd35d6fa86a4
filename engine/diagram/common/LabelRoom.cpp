#include "engine/diagram/common/LabelRoom.h"

#include <algorithm>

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

}  // namespace

void LabelRoom::take(const Rect &r) {
  index_.insert(int(taken_.size()), r);
  taken_.push_back(r);
}

bool LabelRoom::free(const Rect &r) const {
  const Rect wide = r.insetBy(-apart_, -apart_);
  return index_.first(wide, [&](int id) { return meet(taken_[size_t(id)], wide); }) < 0;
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

}  // namespace lumard
