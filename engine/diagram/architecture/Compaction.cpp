#include "engine/diagram/architecture/Compaction.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/diagram/common/WorkMeter.h"

namespace lumard::Compaction {

namespace {

using graphics::Rect;

// Sweeps over the sets, leftmost first: each sweep moves a set as far as
// the sets left of it allow now; a few settle any chain.
constexpr int kMostSweeps = 24;

}  // namespace

void slideLeft(std::vector<Rect> &boxes, const std::vector<Order> &orders, const std::vector<size_t> &together,
               double apart, double rowSlack) {
  const size_t n = boxes.size();
  if (n < 2 || together.size() != n) return;
  // Every order as it stands: a pair already in the other order, or
  // overlapping across, is left to itself.
  std::vector<Order> keep;
  const auto add = [&](size_t l, size_t r, double gap) {
    const double now = boxes[r].minX() - boxes[l].maxX();
    if (together[l] != together[r] && now >= 0) keep.push_back({l, r, std::min(gap, now)});
  };
  for (const Order &o : orders)
    if (o.left < n && o.right < n) add(o.left, o.right, o.gap);
  for (size_t i = 0; i < n && DiagramBudget::draw(n); ++i)
    for (size_t j = 0; j < n; ++j)
      if (i != j && boxes[i].maxX() <= boxes[j].minX() && boxes[i].minY() - rowSlack < boxes[j].maxY() &&
          boxes[j].minY() - rowSlack < boxes[i].maxY())
        add(i, j, apart);
  if (DiagramBudget::dry()) return;
  size_t sets = 0;
  for (size_t s : together) sets = std::max(sets, s + 1);
  std::vector<double> leftOf(sets, INFINITY);  // each set's leftmost edge
  double floor = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    leftOf[together[i]] = std::min(leftOf[together[i]], boxes[i].minX());
    floor = std::min(floor, boxes[i].minX());
  }
  std::vector<std::vector<const Order *>> into(sets);  // the orders each set stands right in
  for (const Order &o : keep) into[together[o.right]].push_back(&o);
  std::vector<size_t> byX(sets);
  std::iota(byX.begin(), byX.end(), 0);
  std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return leftOf[a] < leftOf[b]; });
  std::vector<double> shift(sets, 0);  // how far each set has moved so far
  const auto xOf = [&](size_t i) { return boxes[i].minX() - shift[together[i]]; };
  for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
    bool moved = false;
    for (size_t s : byX) {
      if (!std::isfinite(leftOf[s])) continue;
      double room = leftOf[s] - shift[s] - floor;
      for (const Order *o : into[s])
        room = std::min(room, xOf(o->right) - (xOf(o->left) + boxes[o->left].width()) - o->gap);
      if (room > 0.5) shift[s] += room, moved = true;
    }
    if (!moved) break;
  }
  for (size_t i = 0; i < n; ++i) boxes[i].origin.x -= shift[together[i]];
}

}  // namespace lumard::Compaction
