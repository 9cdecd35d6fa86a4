#include "engine/diagram/layered/Packing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "engine/diagram/layered/Position.h"

namespace lumard::LayeredLayout::Position {

namespace {

// Beyond these the packing is skipped: a graph this large is no drawing a
// page shows legibly anyway, and the merging below grows with nodes times
// separations.
constexpr size_t maxNodes = 20'000;
constexpr uint64_t maxSteps = 4'000'000;

struct Extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  double width() const { return hi > lo ? hi - lo : 0; }
};

Extent extentOf(const Graph &g, const Layering &layering, const std::vector<double> &xs) {
  Extent e;
  for (const auto &layer : layering)
    for (NodeId v : layer) {
      e.lo = std::min(e.lo, xs[size_t(v)] - g.nodes[v].width / 2);
      e.hi = std::max(e.hi, xs[size_t(v)] + g.nodes[v].width / 2);
    }
  return e;
}

// x[right] - x[left] >= gap, between the places of two variables.
struct Separation {
  int32_t left, right;
  double gap;
};

// The places to find: one per node, but a cluster's side borders share one,
// so that its box stays a rectangle holding only its own members.
struct Places {
  std::vector<int32_t> of;  // per node id, -1 outside the layering
  std::vector<double> weight;
  std::vector<Separation> separations;
  size_t count = 0;
};

Places placesOf(const Graph &g, const Layering &layering) {
  Places p;
  p.of.assign(g.nodeCount(), -1);
  for (NodeId c : g.nodeIDs())
    for (const std::vector<NodeId> *side : {&g.nodes[c].borderLeft, &g.nodes[c].borderRight}) {
      bool any = false;
      for (NodeId b : *side)
        if (b >= 0 && size_t(b) < p.of.size() && g.nodes[b].rank) {
          p.of[size_t(b)] = int32_t(p.count);
          any = true;
        }
      p.count += any;
    }
  for (const auto &layer : layering)
    for (NodeId v : layer)
      if (p.of[size_t(v)] < 0) p.of[size_t(v)] = int32_t(p.count++);
  p.weight.assign(p.count, 0);
  for (const auto &layer : layering)
    for (size_t i = 0; i < layer.size(); ++i) {
      p.weight[size_t(p.of[size_t(layer[i])])] += 1;
      if (i > 0)
        p.separations.push_back({p.of[size_t(layer[i - 1])], p.of[size_t(layer[i])], sep(g, layer[i], layer[i - 1])});
    }
  return p;
}

// The places in an order where every separation's left comes first; empty
// when the separations go round in a circle.
std::vector<int32_t> leftToRight(const Places &p, std::vector<std::vector<int32_t>> &into) {
  into.assign(p.count, {});
  std::vector<std::vector<int32_t>> outOf(p.count);
  for (size_t k = 0; k < p.separations.size(); ++k) {
    into[size_t(p.separations[k].right)].push_back(int32_t(k));
    outOf[size_t(p.separations[k].left)].push_back(int32_t(k));
  }
  std::vector<int32_t> indegree(p.count, 0), order, ready;
  for (const Separation &s : p.separations) ++indegree[size_t(s.right)];
  for (size_t v = 0; v < p.count; ++v)
    if (!indegree[v]) ready.push_back(int32_t(v));
  while (!ready.empty()) {
    const int32_t v = ready.back();
    ready.pop_back();
    order.push_back(v);
    for (int32_t k : outOf[size_t(v)])
      if (--indegree[size_t(p.separations[size_t(k)].right)] == 0) ready.push_back(p.separations[size_t(k)].right);
  }
  if (order.size() != p.count) order.clear();
  return order;
}

// Places as near their wishes as the separations let them (weighted least
// squares), found by merging each place, left to right, with the blocks
// whose separations it breaks: each block stands where its members' wishes
// balance. Empty when it took too many steps.
std::vector<double> settle(const Places &p, const std::vector<int32_t> &order,
                           const std::vector<std::vector<int32_t>> &into, const std::vector<double> &wish) {
  struct Block {
    double weight = 0, weightedWish = 0, weightedOffset = 0;
    std::vector<int32_t> members;
    std::vector<int32_t> into;  // separations, some perhaps from its own members
    double place() const { return (weightedWish - weightedOffset) / weight; }
  };
  std::vector<Block> blocks(p.count);
  std::vector<int32_t> blockOf(p.count);
  std::vector<double> offset(p.count, 0);
  std::iota(blockOf.begin(), blockOf.end(), 0);
  const auto at = [&](int32_t v) { return blocks[size_t(blockOf[size_t(v)])].place() + offset[size_t(v)]; };
  uint64_t steps = 0;
  for (int32_t v : order) {
    Block &own = blocks[size_t(v)];
    own.weight = p.weight[size_t(v)] > 0 ? p.weight[size_t(v)] : 1;
    own.weightedWish = own.weight * wish[size_t(v)];
    own.members = {v};
    own.into = into[size_t(v)];
    int32_t b = v;
    for (;;) {
      // The separation into the block broken the most.
      int32_t worst = -1;
      double most = 1e-9;
      Block &block = blocks[size_t(b)];
      std::erase_if(block.into, [&](int32_t k) { return blockOf[size_t(p.separations[size_t(k)].left)] == b; });
      steps += block.into.size() + 1;
      if (steps > maxSteps) return {};
      for (int32_t k : block.into) {
        const Separation &s = p.separations[size_t(k)];
        const double broken = at(s.left) + s.gap - at(s.right);
        if (broken > most) {
          most = broken;
          worst = k;
        }
      }
      if (worst < 0) break;
      // The block joins the one on the separation's left, that separation
      // held exactly; the larger list takes in the smaller.
      const Separation &s = p.separations[size_t(worst)];
      const int32_t a = blockOf[size_t(s.left)];
      Block &left = blocks[size_t(a)];
      const double shift = offset[size_t(s.left)] + s.gap - offset[size_t(s.right)];
      for (int32_t m : block.members) {
        offset[size_t(m)] += shift;
        blockOf[size_t(m)] = a;
      }
      steps += block.members.size();
      left.weight += block.weight;
      left.weightedWish += block.weightedWish;
      left.weightedOffset += block.weightedOffset + shift * block.weight;
      left.members.insert(left.members.end(), block.members.begin(), block.members.end());
      left.into.insert(left.into.end(), block.into.begin(), block.into.end());
      block = Block{};
      b = a;
    }
  }
  std::vector<double> out(p.count);
  for (size_t v = 0; v < p.count; ++v) out[v] = at(int32_t(v));
  return out;
}

// Where each node may stand with its neighbours in the rank where they are,
// within the drawing's extent.
struct Room {
  std::vector<std::pair<size_t, size_t>> at;  // per node id: rank, position
  const Layering &layering;
  Room(const Graph &g, const Layering &layering) : at(g.nodeCount(), {SIZE_MAX, 0}), layering(layering) {
    for (size_t r = 0; r < layering.size(); ++r)
      for (size_t i = 0; i < layering[r].size(); ++i) at[size_t(layering[r][i])] = {r, i};
  }
  std::pair<double, double> of(const Graph &g, NodeId v, const std::vector<double> &xs, Extent drawn) const {
    const auto [r, i] = at[size_t(v)];
    const auto &layer = layering[r];
    const double half = g.nodes[v].width / 2;
    double lo = i > 0 ? xs[size_t(layer[i - 1])] + sep(g, v, layer[i - 1]) : drawn.lo + half;
    double hi = i + 1 < layer.size() ? xs[size_t(layer[i + 1])] - sep(g, layer[i + 1], v) : drawn.hi - half;
    const double x = xs[size_t(v)];
    return {std::min(lo, x), std::max(hi, x)};
  }
};

// A long edge's dummies, from the rank under its tail to the rank over its
// head.
std::vector<NodeId> chainFrom(const Graph &g, NodeId head, const Room &room) {
  std::vector<NodeId> chain;
  for (NodeId v = head; chain.size() < g.nodeCount();) {
    if (g.nodes[v].dummy != NodeLabel::Dummy::edge && g.nodes[v].dummy != NodeLabel::Dummy::edgeLabel) break;
    if (room.at[size_t(v)].first == SIZE_MAX) return {};
    chain.push_back(v);
    const auto next = g.succList(v);
    if (next.empty()) break;
    v = NodeId((*next.begin()).first);
  }
  return chain;
}

// Packing moves a long edge's dummies by the little its neighbours ask of
// each rank, and a lane straight before bends at every rank it was
// squeezed in. Each lane stands straight again in as few runs as the room
// in its ranks allows, the first and last runs over its ends where they
// fit: every bend a curve makes is one more place it meets another line.
// Returns whether it moved any.
bool straightenOnce(const Graph &g, const Layering &layering, std::vector<double> &xs) {
  const Room room(g, layering);
  const Extent drawn = extentOf(g, layering, xs);
  bool moved = false;
  for (NodeId head : g.dummyChains) {
    if (head < 0 || size_t(head) >= g.nodeCount() || !g.isAlive[size_t(head)] || !g.nodes[head].edgeEnds) continue;
    const std::vector<NodeId> chain = chainFrom(g, head, room);
    const auto [tail, tip] = *g.nodes[head].edgeEnds;
    for (size_t start = 0; start < chain.size();) {
      auto [lo, hi] = room.of(g, chain[start], xs, drawn);
      size_t end = start + 1;
      for (; end < chain.size(); ++end) {
        const auto [l, h] = room.of(g, chain[end], xs, drawn);
        if (std::max(lo, l) > std::min(hi, h)) break;
        lo = std::max(lo, l);
        hi = std::min(hi, h);
      }
      std::vector<double> run;
      for (size_t k = start; k < end; ++k) run.push_back(xs[size_t(chain[k])]);
      std::nth_element(run.begin(), run.begin() + long(run.size() / 2), run.end());
      double x = run[run.size() / 2];
      const auto over = [&](NodeId end) {
        return room.at[size_t(end)].first != SIZE_MAX && xs[size_t(end)] >= lo && xs[size_t(end)] <= hi;
      };
      if (start == 0 && over(tail)) x = xs[size_t(tail)];
      else if (end == chain.size() && over(tip)) x = xs[size_t(tip)];
      x = std::clamp(x, lo, hi);
      for (size_t k = start; k < end; ++k) {
        moved = moved || xs[size_t(chain[k])] != x;
        xs[size_t(chain[k])] = x;
      }
      start = end;
    }
  }
  return moved;
}

// A lane's room in a rank ends at the lane beside it, which may yet stand
// straight a little farther off: two lanes squeezed side by side bend
// rank by rank in step until each has been straightened with the other
// already straight. A few rounds settle them.
void straighten(const Graph &g, const Layering &layering, std::vector<double> &xs) {
  constexpr int rounds = 4;
  for (int round = 0; round < rounds && straightenOnce(g, layering, xs); ++round) {
  }
}

// The narrowest the layering's ranks stand side by side, boxes at their
// separations: the least width any placement keeping the order takes.
double packedWidth(const Graph &g, const Layering &layering) {
  double widest = 0;
  for (const auto &layer : layering) {
    if (layer.empty()) continue;
    double width = g.nodes[layer.front()].width / 2 + g.nodes[layer.back()].width / 2;
    for (size_t i = 1; i < layer.size(); ++i) width += sep(g, layer[i], layer[i - 1]);
    widest = std::max(widest, width);
  }
  return widest;
}

}  // namespace

bool packInto(const Graph &g, const Layering &layering, std::vector<double> &xs, double width) {
  const Extent drawn = extentOf(g, layering, xs);
  if (!(width > 0) || drawn.width() <= width) return false;
  // Straight lines are given up only where that makes the text legible.
  const double aim = width;
  if (packedWidth(g, layering) > aim) return false;
  size_t nodes = 0;
  for (const auto &layer : layering) nodes += layer.size();
  if (nodes > maxNodes) return false;
  const Places places = placesOf(g, layering);
  std::vector<std::vector<int32_t>> into;
  const std::vector<int32_t> order = leftToRight(places, into);
  if (order.empty()) return false;
  // Each try shrinks the picture about its left side by what the last one
  // overshot: separations that hold push places apart, so the first aim
  // comes out wider than asked. Shrinking by the overshoot closes in on
  // the width from above and may stop a point or two short of it. Packing
  // closely, the tries after those take the scale where the line through
  // the narrowest try and the scale 0 (every rank packed) meets the width:
  // the width grows faster with the scale the wider it is, so that fits.
  constexpr int closingIn = 6;
  const int tries = g.packClosely ? closingIn + 2 : closingIn;
  const double packed = packedWidth(g, layering);
  std::vector<double> wish(places.count, 0), sums(places.count, 0), best;
  double scale = aim / drawn.width(), narrowest = 1, narrowestWidth = drawn.width();
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::fill(wish.begin(), wish.end(), 0);
    std::fill(sums.begin(), sums.end(), 0);
    for (const auto &layer : layering)
      for (NodeId v : layer) {
        const size_t at = size_t(places.of[size_t(v)]);
        wish[at] += drawn.lo + (xs[size_t(v)] - drawn.lo) * scale;
        sums[at] += 1;
      }
    for (size_t k = 0; k < places.count; ++k)
      if (sums[k] > 0) wish[k] /= sums[k];
    const std::vector<double> settled = settle(places, order, into, wish);
    if (settled.empty()) break;
    std::vector<double> moved = xs;
    for (const auto &layer : layering)
      for (NodeId v : layer) moved[size_t(v)] = settled[size_t(places.of[size_t(v)])];
    const double got = extentOf(g, layering, moved).width();
    if (got <= aim + packSlack) {
      best = std::move(moved);
      break;
    }
    if (got < narrowestWidth) narrowest = scale, narrowestWidth = got;
    scale = attempt + 1 < closingIn ? scale * aim / got : narrowest * (aim - packed) / (narrowestWidth - packed);
  }
  if (best.empty()) return false;
  straighten(g, layering, best);
  xs = std::move(best);
  return true;
}

}  // namespace lumard::LayeredLayout::Position
