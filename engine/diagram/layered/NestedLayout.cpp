#include "engine/diagram/layered/NestedLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/diagram/layered/Packing.h"
#include "engine/diagram/layered/Parents.h"

namespace lumard::NestedLayout {

namespace {

using LayeredLayout::Direction;
using LayeredLayout::Forest;

double cleanRoom(double value) { return std::isfinite(value) && value > 0 ? std::min(value, 1e7) : 0; }

// What one level's layout gave: its size, and the nodes and edges it placed,
// its own first, then those of the clusters it holds.
struct Solved {
  graphics::Size size;
  std::vector<int64_t> placed;
  std::vector<int64_t> edges;
};

class Nesting {
public:
  Nesting(const std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
          const std::map<int64_t, Direction> &directions, const std::map<int64_t, double> &titleRoom,
          const LayeredLayout::Options &options)
      : nodes_(nodes), edges_(edges), directions_(directions), titleRoom_(titleRoom), options_(options),
        forest_(LayeredLayout::cleanParents(nodes)), n_(int64_t(nodes.size())) {
    number();
    findIsolated();
    findOwners();
  }

  Output run() {
    out_.frames.assign(nodes_.size(), {});
    out_.titles.assign(nodes_.size(), {});
    out_.edges.assign(edges_.size(), {});
    out_.ends.resize(edges_.size());
    for (size_t e = 0; e < edges_.size(); ++e) out_.ends[e] = {edges_[e].from, edges_[e].to};
    // Inner levels first: a cluster's descendants come after it in pre-order.
    for (auto it = preorder_.rbegin(); it != preorder_.rend(); ++it)
      if (isolated_[size_t(*it)]) solved_[size_t(slot(*it))] = solve(*it, directions_.at(*it));
    out_.size = solve(-1, options_.direction).size;
    return std::move(out_);
  }

private:
  size_t slot(int64_t scope) const { return size_t(scope + 1); }
  bool inRange(int64_t v) const { return v >= 0 && v < n_; }

  // Pre-order positions over the forest, children by index: the proper
  // descendants of c are the positions after c's up to last_[c].
  void number() {
    position_.assign(nodes_.size(), 0);
    last_.assign(nodes_.size(), 0);
    std::vector<std::pair<int64_t, size_t>> stack;
    for (int64_t root = 0; root < n_; ++root) {
      if (forest_.parent[size_t(root)] >= 0) continue;
      position_[size_t(root)] = int64_t(preorder_.size());
      preorder_.push_back(root);
      stack.push_back({root, 0});
      while (!stack.empty()) {
        auto &[v, next] = stack.back();
        const auto &children = forest_.children[size_t(v)];
        if (next < children.size()) {
          int64_t c = children[next++];
          position_[size_t(c)] = int64_t(preorder_.size());
          preorder_.push_back(c);
          stack.push_back({c, 0});
          continue;
        }
        last_[size_t(v)] = int64_t(preorder_.size()) - 1;
        stack.pop_back();
      }
    }
  }

  // A cluster with a direction of its own is isolated when no edge has
  // exactly one end among its descendants: every end inside its interval
  // has its partner inside too. An end out of range sits at −1, outside all.
  void findIsolated() {
    const int64_t none = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> low(nodes_.size(), none), high(nodes_.size(), -none);
    auto note = [&](int64_t end, int64_t partner) {
      if (!inRange(end)) return;
      int64_t at = inRange(partner) ? position_[size_t(partner)] : -1;
      low[size_t(end)] = std::min(low[size_t(end)], at);
      high[size_t(end)] = std::max(high[size_t(end)], at);
    };
    for (const auto &e : edges_) {
      note(e.from, e.to);
      note(e.to, e.from);
    }
    // Partners of the ends strictly below each node.
    std::vector<int64_t> belowLow(nodes_.size(), none), belowHigh(nodes_.size(), -none);
    for (auto it = preorder_.rbegin(); it != preorder_.rend(); ++it) {
      int64_t v = *it, p = forest_.parent[size_t(v)];
      if (p < 0) continue;
      belowLow[size_t(p)] = std::min({belowLow[size_t(p)], low[size_t(v)], belowLow[size_t(v)]});
      belowHigh[size_t(p)] = std::max({belowHigh[size_t(p)], high[size_t(v)], belowHigh[size_t(v)]});
    }
    isolated_.assign(nodes_.size(), 0);
    for (const auto &[c, direction] : directions_) {
      if (!inRange(c) || forest_.children[size_t(c)].empty()) continue;
      bool crossed = belowLow[size_t(c)] <= position_[size_t(c)] || belowHigh[size_t(c)] > last_[size_t(c)];
      isolated_[size_t(c)] = !crossed;
    }
  }

  // Each node is laid out in the level of its nearest isolated ancestor (or
  // the top level, −1); nodes and edges are listed per level in index order.
  void findOwners() {
    owner_.assign(nodes_.size(), -1);
    for (int64_t v : preorder_) {
      int64_t p = forest_.parent[size_t(v)];
      if (p >= 0) owner_[size_t(v)] = isolated_[size_t(p)] ? p : owner_[size_t(p)];
    }
    members_.resize(nodes_.size() + 1);
    for (int64_t v = 0; v < n_; ++v) members_[slot(owner_[size_t(v)])].push_back(v);
    levelEdges_.resize(nodes_.size() + 1);
    for (size_t e = 0; e < edges_.size(); ++e) {
      int64_t from = edges_[e].from, to = edges_[e].to;
      if (inRange(from) && inRange(to) && owner_[size_t(from)] == owner_[size_t(to)])
        levelEdges_[slot(owner_[size_t(from)])].push_back(int64_t(e));
    }
    solved_.resize(nodes_.size() + 1);
    inner_.assign(nodes_.size(), -1);
    local_.assign(nodes_.size(), -1);
  }

  double room(int64_t c) const {
    auto it = titleRoom_.find(c);
    return it == titleRoom_.end() ? 0 : cleanRoom(it->second);
  }

  // The node an edge end attaches to: a cluster laid out in this level
  // stands for its first leaf (depth first, by index); a leaf or an isolated
  // cluster stands for itself.
  int64_t inner(int64_t v) {
    std::vector<int64_t> path;
    int64_t at = v;
    while (inner_[size_t(at)] < 0 && !isolated_[size_t(at)] && !forest_.children[size_t(at)].empty()) {
      path.push_back(at);
      at = forest_.children[size_t(at)].front();
    }
    int64_t found = inner_[size_t(at)] >= 0 ? inner_[size_t(at)] : at;
    inner_[size_t(at)] = found;
    for (int64_t u : path) inner_[size_t(u)] = found;
    return found;
  }

  // What the layered layout gets for an edge end: its inner node, but a
  // cluster of this level that the other end lies outside goes as itself,
  // so that the route is cut at its frame and the label kept off it.
  int64_t attach(int64_t end, int64_t at, int64_t other) const {
    const bool outside = position_[size_t(other)] < position_[size_t(end)] || position_[size_t(other)] > last_[size_t(end)];
    return at != end && outside ? end : at;
  }

  void offset(int64_t c, double dx, double dy) {
    for (int64_t v : solved_[slot(c)].placed) {
      out_.frames[size_t(v)] = out_.frames[size_t(v)].offsetBy(dx, dy);
      out_.titles[size_t(v)] = out_.titles[size_t(v)].offsetBy(dx, dy);
    }
    for (int64_t e : solved_[slot(c)].edges) {
      auto &route = out_.edges[size_t(e)];
      for (auto &p : route.points) p = {p.x + dx, p.y + dy};
      if (route.label) route.label = graphics::Point{route.label->x + dx, route.label->y + dy};
    }
  }

  Solved solve(int64_t scope, Direction direction) {
    const std::vector<int64_t> &locals = members_[slot(scope)];
    std::vector<LayeredLayout::Node> nodes;
    nodes.reserve(locals.size());
    for (size_t i = 0; i < locals.size(); ++i) local_[size_t(locals[i])] = int64_t(i);
    std::vector<int64_t> tops;
    for (int64_t v : locals) {
      LayeredLayout::Node node{nodes_[size_t(v)].width, nodes_[size_t(v)].height, std::nullopt,
                               {cleanRoom(nodes_[size_t(v)].title.width), room(v)},
                               nodes_[size_t(v)].linesTurnOut, nodes_[size_t(v)].oval};
      if (isolated_[size_t(v)]) {
        tops.push_back(v);
        node.width = std::max(solved_[slot(v)].size.width, node.title.width);
        node.height = solved_[slot(v)].size.height + room(v);
      }
      if (int64_t p = forest_.parent[size_t(v)]; p >= 0 && p != scope) node.parent = local_[size_t(p)];
      nodes.push_back(node);
    }
    std::vector<LayeredLayout::Edge> edges;
    const std::vector<int64_t> &mine = levelEdges_[slot(scope)];
    edges.reserve(mine.size());
    for (int64_t e : mine) {
      const auto &input = edges_[size_t(e)];
      int64_t tail = inner(input.from), head = inner(input.to);
      LayeredLayout::Edge edge = input;
      edge.from = local_[size_t(attach(input.from, tail, input.to))];
      edge.to = local_[size_t(attach(input.to, head, input.from))];
      edges.push_back(edge);
      out_.ends[size_t(e)] = {tail, head};
    }
    LayeredLayout::Options options = options_;
    options.direction = direction;
    LayeredLayout::Result result = LayeredLayout::layout(nodes, edges, options);
    out_.simplified = out_.simplified || result.simplified;
    out_.narrowerWraps = out_.narrowerWraps || result.narrowerWraps;
    out_.reorderable = out_.reorderable || result.reorderable;

    for (size_t i = 0; i < locals.size(); ++i) {
      const int64_t v = locals[i];
      const double t = result.titles[i].size.height;
      const graphics::Rect &f = result.frames[i];
      out_.frames[size_t(v)] = {f.origin.x, f.origin.y + t, f.size.width, f.size.height - t};
      out_.titles[size_t(v)] = result.titles[i];
    }
    for (size_t i = 0; i < mine.size(); ++i) out_.edges[size_t(mine[i])] = std::move(result.edges[i]);
    Solved solved{result.size, locals, mine};
    for (int64_t c : tops) {
      graphics::Rect f = out_.frames[size_t(c)];
      double t = room(c);
      // A title wider than the contents widens the box; they stay centred.
      offset(c, f.origin.x + (f.size.width - solved_[slot(c)].size.width) / 2, f.origin.y + t);
      out_.frames[size_t(c)] = {f.origin.x, f.origin.y + t, f.size.width, f.size.height - t};
      out_.titles[size_t(c)] = t > 0 ? graphics::Rect{f.origin.x, f.origin.y, f.size.width, t} : graphics::Rect{};
      Solved &inside = solved_[slot(c)];
      solved.placed.insert(solved.placed.end(), inside.placed.begin(), inside.placed.end());
      solved.edges.insert(solved.edges.end(), inside.edges.begin(), inside.edges.end());
      inside = {};
    }
    return solved;
  }

  const std::vector<LayeredLayout::Node> &nodes_;
  const std::vector<LayeredLayout::Edge> &edges_;
  const std::map<int64_t, Direction> &directions_;
  const std::map<int64_t, double> &titleRoom_;
  const LayeredLayout::Options &options_;
  Forest forest_;
  int64_t n_;
  std::vector<int64_t> preorder_, position_, last_;
  std::vector<uint8_t> isolated_;
  std::vector<int64_t> owner_;
  std::vector<std::vector<int64_t>> members_, levelEdges_;  // per level: slot 0 the top, c + 1 cluster c
  std::vector<Solved> solved_;
  std::vector<int64_t> inner_, local_;
  Output out_;
};

}  // namespace

Output layout(const std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
              const std::map<int64_t, Direction> &directions, const std::map<int64_t, double> &titleRoom,
              const LayeredLayout::Options &options, const Measure &drawnWidth) {
  const auto width = [&](const Output &o) { return drawnWidth ? drawnWidth(o) : o.size.width; };
  Output out = Nesting(nodes, edges, directions, titleRoom, options).run();
  const bool down = options.direction == Direction::topToBottom || options.direction == Direction::bottomToTop;
  if (!down || out.simplified || options.fitWidth <= 0 || width(out) <= options.fitWidth) return out;
  // Packing stands a layout up to its slack over the width.
  const auto fits = [&](const Output &o) { return width(o) <= options.fitWidth + LayeredLayout::Position::packSlack; };
  // Last, the most rows tried packed closely, where packing may.
  const auto closely = [&](LayeredLayout::Options last) {
    if (!last.packToFit) return out;
    last.packClosely = true;
    Output again = Nesting(nodes, edges, directions, titleRoom, last).run();
    return fits(again) ? again : out;
  };
  // The wrap estimate counts boxes only, while lanes, labels and the spread
  // of placement widen a rank too: each try aims narrower by what the last
  // one overshot. A narrower aim may come out wider (more rows, longer
  // lines beside them), so a few more tries follow rather than give up.
  // Each try lays the whole graph out again: the boxes laid out over all
  // tries stay within a bound, so a large graph (hundreds of boxes, whose
  // one layout takes a good share of a preview's time) keeps to four.
  constexpr size_t boxesOverAllTries = 1'200;
  const int tries = int(std::clamp<size_t>(boxesOverAllTries / std::max<size_t>(nodes.size(), 1), 4, 8));
  // Tries `narrower` with the wrap aimed at the width, then ever narrower,
  // keeping the last tried in `last`: the first that fits, if any.
  const auto search = [&](LayeredLayout::Options narrower, LayeredLayout::Options &last) -> std::optional<Output> {
    narrower.wrapWidth = options.fitWidth;
    for (int attempt = 0; attempt < tries; ++attempt) {
      Output again = Nesting(nodes, edges, directions, titleRoom, narrower).run();
      const double wide = width(again);
      if (fits(again)) return again;
      last = narrower;
      // Every narrower aim would lay it out as this one.
      if (!again.narrowerWraps) break;
      narrower.wrapWidth *= 0.95 * options.fitWidth / wide;
    }
    return std::nullopt;
  };
  LayeredLayout::Options last = options;
  if (out.narrowerWraps)
    if (std::optional<Output> fit = search(options, last)) return std::move(*fit);
  // Where rows alone leave it too wide, boxes with room move out of the
  // widest ranks that clusters reach through, which lengthens their
  // lines: tried second, and only where there are clusters.
  const auto nested = [](const LayeredLayout::Node &n) { return n.parent.has_value(); };
  LayeredLayout::Options even = options, evenLast = options;
  even.evenRanks = true;
  if (std::any_of(nodes.begin(), nodes.end(), nested))
    if (std::optional<Output> fit = search(even, evenLast)) return std::move(*fit);
  return closely(last);
}

}  // namespace lumard::NestedLayout
