#include "engine/diagram/figures/VennRefine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/diagram/common/WorkMeter.h"

namespace lumard::VennRefine {

namespace {

using graphics::Point;
using graphics::Size;
using VennPlacement::Circle;
using VennPlacement::kRadius;

// Clear of outlines by this much a name reads comfortably: more room is
// worth nothing more, and a name missing its region by more than a
// radius is as lost as by one.
constexpr double kComfort = 6, kFloor = -kRadius;
// What a set's name in its own part weighs against a union's name in its
// own lens, or inside both its circles; a point of overlap a union's name
// lacks, of lens between sets sharing no union and of radius past the
// usual cost a little.
constexpr double kSetWeight = 3, kLensWeight = 1, kBothWeight = 1, kOverlapWeight = 1, kCrowding = 0.05,
                 kGrowthCost = 0.3;
// A label in a lens keeps this far inside its outlines.
constexpr double kLensRoom = 8;
// The grid each region is searched on while scoring.
constexpr int kSteps = 6;
// Moves tried, longest first, each until no circle gains by it; a circle
// grows or shrinks by a share, up to twice the usual radius.
constexpr std::array<double, 4> kMoves{40, 20, 10, 5};
constexpr int kSweeps = 6;
constexpr double kResize = 1.12, kLargest = 2 * kRadius;
// The share of the diagram's work meter the moves may take: its labels
// are placed after.
constexpr uint64_t kMostWork = 3'000'000;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The form of a stack a round region holds best: least width and height
// together. A stack with no text still wants a little room.
Size compact(const std::vector<Size> &forms) {
  Size best{24, 12};
  for (size_t i = 0; i < forms.size(); ++i)
    if (i == 0 || forms[i].width + forms[i].height < best.width + best.height) best = forms[i];
  return best;
}

struct Pair {
  size_t a, b;
  Size size;
};

struct Scorer {
  const VennPlacement::Partners &partners;
  size_t n;
  std::vector<Size> sets;
  std::vector<Pair> pairs;

  static double fit(double room) { return std::clamp(room, kFloor, kComfort); }

  // How well names stand in `c`: larger is better.
  double score(const std::vector<Circle> &c) const {
    double sum = 0;
    std::vector<bool> inside(n, false);
    for (size_t i = 0; i < n; ++i) {
      inside[i] = true;
      sum += kSetWeight * fit(VennPlacement::room(c, inside, sets[i], kSteps));
      inside[i] = false;
    }
    for (const Pair &p : pairs) {
      inside[p.a] = inside[p.b] = true;
      sum += kLensWeight * fit(VennPlacement::room(c, inside, p.size, kSteps)) +
             kBothWeight * fit(VennPlacement::room(c, inside, p.size, kSteps, true));
      inside[p.a] = inside[p.b] = false;
      sum -= kOverlapWeight * overlapLacking(c[p.a], c[p.b], p.size);
    }
    for (size_t a = 0; a < n; ++a) {
      sum -= kGrowthCost * (c[a].radius - kRadius);
      for (size_t b = a + 1; b < n; ++b)
        if (!partners[a * n + b])
          sum -= kCrowding * std::max(0.0, c[a].radius + c[b].radius - distance(c[a].centre, c[b].centre));
    }
    return sum;
  }

  // How much wider two circles must overlap, along the line between their
  // centres, for a name of `size` across it with room: what leads circles
  // apart toward each other, where no region of theirs holds it yet.
  static double overlapLacking(const Circle &a, const Circle &b, Size size) {
    const double lens = a.radius + b.radius - distance(a.centre, b.centre);
    const double angle = std::atan2(b.centre.y - a.centre.y, b.centre.x - a.centre.x);
    const double along = size.width * std::fabs(std::cos(angle)) + size.height * std::fabs(std::sin(angle));
    return std::clamp(along + 2 * kLensRoom - lens, 0.0, -kFloor);
  }

  // The meter's steps one score takes, at most: each region's grid against
  // every circle.
  uint64_t work() const { return uint64_t(kSteps + 1) * (kSteps + 1) * n * (n + 2 * pairs.size()); }
};

// The changes one circle may take: a move of `step` one of eight ways, or
// a little larger or smaller.
std::vector<Circle> changesOf(const Circle &circle, double step) {
  constexpr double h = std::numbers::sqrt2 / 2;
  constexpr Point ways[] = {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}};
  std::vector<Circle> out;
  for (const Point way : ways)
    out.push_back({{circle.centre.x + way.x * step, circle.centre.y + way.y * step}, circle.radius});
  if (circle.radius * kResize <= kLargest) out.push_back({circle.centre, circle.radius * kResize});
  if (circle.radius / kResize >= kRadius) out.push_back({circle.centre, circle.radius / kResize});
  return out;
}

Scorer scorerOf(size_t n, const VennPlacement::Partners &partners, const Stacks &stacks) {
  Scorer scorer{partners, n, {}, {}};
  for (size_t i = 0; i < n; ++i) scorer.sets.push_back(compact(stacks.sets[i]));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      if (!partners[a * n + b]) continue;
      const auto found = stacks.pairs.find(a * n + b);
      scorer.pairs.push_back({a, b, compact(found == stacks.pairs.end() ? std::vector<Size>() : found->second)});
    }
  return scorer;
}

}  // namespace

void refine(std::vector<Circle> &circles, const VennPlacement::Partners &partners, const Stacks &stacks) {
  const size_t n = circles.size();
  const Scorer scorer = scorerOf(n, partners, stacks);
  uint64_t spent = 0;
  const auto afford = [&] {
    spent += scorer.work();
    return spent <= kMostWork && DiagramBudget::draw(scorer.work());
  };
  if (!afford()) return;
  double best = scorer.score(circles);
  for (const double step : kMoves)
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      bool moved = false;
      for (size_t i = 0; i < n; ++i) {
        Circle chosen = circles[i];
        for (const Circle &change : changesOf(chosen, step)) {
          if (!afford()) break;
          const Circle was = circles[i];
          circles[i] = change;
          if (const double s = scorer.score(circles); s > best + 1e-6)
            best = s, chosen = change, moved = true;
          else
            circles[i] = was;
        }
        circles[i] = chosen;
      }
      if (!moved) break;
    }
}

}  // namespace lumard::VennRefine
