#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "LayeredSupport.h"
#include "engine/diagram/layered/NestedLayout.h"

using namespace layered_test;
using lumard::graphics::Point;
using lumard::graphics::Rect;
using lumard::graphics::Size;
namespace Nested = lumard::NestedLayout;

namespace {

using Directions = std::map<int64_t, Direction>;
using Rooms = std::map<int64_t, double>;

Node box(double w, double h, std::optional<int64_t> parent = {}) { return Node{w, h, parent, {}}; }

Edge joins(int64_t from, int64_t to) {
  Edge e;
  e.from = from;
  e.to = to;
  return e;
}

void expectSamePoint(Point a, Point b) {
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
}

void expectSameRect(const Rect &a, const Rect &b) {
  expectSamePoint(a.origin, b.origin);
  EXPECT_DOUBLE_EQ(a.size.width, b.size.width);
  EXPECT_DOUBLE_EQ(a.size.height, b.size.height);
}

void expectSameOutput(const Nested::Output &ours, const Nested::Output &theirs) {
  ASSERT_EQ(ours.frames.size(), theirs.frames.size());
  for (size_t i = 0; i < ours.frames.size(); ++i) expectSameRect(ours.frames[i], theirs.frames[i]);
  ASSERT_EQ(ours.edges.size(), theirs.edges.size());
  for (size_t e = 0; e < ours.edges.size(); ++e) {
    ASSERT_EQ(ours.edges[e].points.size(), theirs.edges[e].points.size()) << "edge " << e;
    for (size_t i = 0; i < ours.edges[e].points.size(); ++i)
      expectSamePoint(ours.edges[e].points[i], theirs.edges[e].points[i]);
    ASSERT_EQ(bool(ours.edges[e].label), bool(theirs.edges[e].label));
    if (ours.edges[e].label) expectSamePoint(*ours.edges[e].label, *theirs.edges[e].label);
    EXPECT_EQ(ours.ends[e].from, theirs.ends[e].from) << "edge " << e;
    EXPECT_EQ(ours.ends[e].to, theirs.ends[e].to) << "edge " << e;
  }
  EXPECT_DOUBLE_EQ(ours.size.width, theirs.size.width);
  EXPECT_DOUBLE_EQ(ours.size.height, theirs.size.height);
}

// The nested layout as written out step by step, scanning edges per cluster
// and recursing per level, for forests: the reference the tables and
// intervals of the real one must agree with.
struct Reference {
  const std::vector<Node> &nodes;
  const std::vector<Edge> &edges;
  const Directions &directions;
  const Rooms &rooms;
  Options options;
  Nested::Output out;
  std::vector<std::vector<int64_t>> children;

  int64_t count() const { return int64_t(nodes.size()); }
  double room(int64_t c) const { return rooms.count(c) ? rooms.at(c) : 0; }

  std::set<int64_t> descendants(int64_t c) const {
    std::set<int64_t> found;
    std::vector<int64_t> stack{c};
    while (!stack.empty()) {
      int64_t v = stack.back();
      stack.pop_back();
      for (int64_t ch : children[size_t(v)])
        if (found.insert(ch).second) stack.push_back(ch);
    }
    return found;
  }

  std::map<int64_t, bool> isolatedSeen;

  bool isolated(int64_t c) {
    if (!directions.count(c) || children[size_t(c)].empty()) return false;
    if (auto it = isolatedSeen.find(c); it != isolatedSeen.end()) return it->second;
    std::set<int64_t> inside = descendants(c);
    bool alone = true;
    for (const Edge &e : edges)
      if (inside.count(e.from) != inside.count(e.to)) alone = false;
    return isolatedSeen[c] = alone;
  }

  struct Triple {
    Size size;
    std::vector<int64_t> placed, edges;
  };

  Triple solve(const std::set<int64_t> &scope, Direction direction) {
    std::vector<int64_t> tops;
    for (int64_t v : scope) {
      if (!isolated(v)) continue;
      bool top = true;
      for (auto p = nodes[size_t(v)].parent; p && scope.count(*p); p = nodes[size_t(*p)].parent)
        if (isolated(*p)) top = false;
      if (top) tops.push_back(v);
    }
    std::set<int64_t> excluded;
    for (int64_t c : tops)
      for (int64_t d : descendants(c)) excluded.insert(d);
    std::vector<int64_t> locals;
    std::map<int64_t, int64_t> index;
    for (int64_t v : scope)
      if (!excluded.count(v)) {
        index[v] = int64_t(locals.size());
        locals.push_back(v);
      }
    std::map<int64_t, Triple> solved;
    for (int64_t c : tops)
      solved[c] = solve(descendants(c), directions.count(c) ? directions.at(c) : direction);
    std::vector<Node> local;
    std::map<int64_t, std::vector<int64_t>> localChildren;
    for (int64_t v : locals) {
      Node node = nodes[size_t(v)];
      node.title.height = room(v);
      if (solved.count(v))
        node = {std::max(solved[v].size.width, node.title.width), solved[v].size.height + room(v), {}, node.title};
      auto p = nodes[size_t(v)].parent;
      node.parent = p && index.count(*p) ? std::optional<int64_t>(index[*p]) : std::nullopt;
      if (node.parent) localChildren[*p].push_back(v);
      local.push_back(node);
    }
    std::function<std::optional<int64_t>(int64_t)> inner = [&](int64_t a) -> std::optional<int64_t> {
      if (!localChildren.count(a)) return a;
      for (int64_t c : localChildren[a])
        if (auto found = inner(c)) return found;
      return std::nullopt;
    };
    std::vector<Edge> localEdges;
    std::vector<int64_t> mine;
    for (size_t e = 0; e < edges.size(); ++e) {
      if (!index.count(edges[e].from) || !index.count(edges[e].to)) continue;
      auto tail = inner(edges[e].from), head = inner(edges[e].to);
      if (!tail || !head) continue;
      // A cluster of this level the other end lies outside of goes as itself.
      auto attach = [&](int64_t end, int64_t at, int64_t other) {
        return at != end && other != end && !descendants(end).count(other) ? end : at;
      };
      Edge edge = edges[e];
      edge.from = index[attach(edges[e].from, *tail, edges[e].to)];
      edge.to = index[attach(edges[e].to, *head, edges[e].from)];
      localEdges.push_back(edge);
      mine.push_back(int64_t(e));
      out.ends[e] = {*tail, *head};
    }
    Options here = options;
    here.direction = direction;
    Result result = lumard::LayeredLayout::layout(local, localEdges, here);
    for (size_t i = 0; i < locals.size(); ++i) {
      const Rect f = result.frames[i];
      const double t = result.titles[i].height();
      out.frames[size_t(locals[i])] = {f.minX(), f.minY() + t, f.width(), f.height() - t};
    }
    for (size_t i = 0; i < mine.size(); ++i) out.edges[size_t(mine[i])] = result.edges[i];
    Triple triple{result.size, locals, mine};
    for (int64_t c : tops) {
      Rect f = out.frames[size_t(c)];
      double t = room(c), x = f.minX() + (f.width() - solved[c].size.width) / 2;
      for (int64_t v : solved[c].placed) out.frames[size_t(v)] = out.frames[size_t(v)].offsetBy(x, f.minY() + t);
      for (int64_t e : solved[c].edges) {
        for (Point &p : out.edges[size_t(e)].points) p = {p.x + x, p.y + f.minY() + t};
        if (auto &l = out.edges[size_t(e)].label) l = Point{l->x + x, l->y + f.minY() + t};
      }
      out.frames[size_t(c)] = {f.minX(), f.minY() + t, f.width(), f.height() - t};
      triple.placed.insert(triple.placed.end(), solved[c].placed.begin(), solved[c].placed.end());
      triple.edges.insert(triple.edges.end(), solved[c].edges.begin(), solved[c].edges.end());
    }
    return triple;
  }

  Nested::Output run() {
    children.resize(nodes.size());
    for (int64_t v = 0; v < count(); ++v)
      if (auto p = nodes[size_t(v)].parent; p && *p >= 0 && *p < count() && *p != v) children[size_t(*p)].push_back(v);
    out.frames.assign(nodes.size(), {});
    out.edges.assign(edges.size(), {});
    for (const Edge &e : edges) out.ends.push_back({e.from, e.to});
    std::set<int64_t> all;
    for (int64_t v = 0; v < count(); ++v) all.insert(v);
    out.size = solve(all, options.direction).size;
    return out;
  }
};

// A forest (each parent an earlier node), edges mostly inside subtrees so
// that some clusters stay isolated, directions on a third of the nodes.
struct RandomNested {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  Directions directions;
  Rooms rooms;
};

RandomNested randomNested(std::mt19937 &random) {
  RandomNested g;
  int n = 2 + int(random() % 24);
  for (int v = 0; v < n; ++v) {
    Node node = box(10 + double(random() % 50), 10 + double(random() % 30));
    if (v > 0 && random() % 3 != 0) node.parent = int64_t(random() % uint32_t(v));
    g.nodes.push_back(node);
  }
  const Direction all[] = {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight, Direction::rightToLeft};
  for (int v = 0; v < n; ++v) {
    if (random() % 3 == 0) g.directions[v] = all[random() % 4];
    if (random() % 2 == 0) g.rooms[v] = double(random() % 25);
    if (random() % 4 == 0) g.nodes[size_t(v)].title.width = double(random() % 120);
  }
  int edges = int(random() % uint32_t(2 * n));
  for (int i = 0; i < edges; ++i) {
    // Siblings under one parent keep that parent's ancestors isolated.
    int64_t a = int64_t(random() % uint32_t(n)), b = int64_t(random() % uint32_t(n));
    if (random() % 2 == 0 && g.nodes[size_t(a)].parent)
      for (int64_t v = 0; v < n; ++v)
        if (g.nodes[size_t(v)].parent == g.nodes[size_t(a)].parent && random() % 2 == 0) b = v;
    Edge e = joins(a, random() % 40 == 0 ? n + 3 : b);
    if (random() % 4 == 0) e.labelSize = {double(random() % 30), double(random() % 15)};
    g.edges.push_back(e);
  }
  return g;
}

}  // namespace

TEST(NestedLayout, AgreesWithTheStepByStepReference) {
  std::mt19937 random(36);
  int nested = 0;  // rounds where some cluster was laid out alone
  for (int round = 0; round < 80; ++round) {
    RandomNested g = randomNested(random);
    Options options;
    options.direction = round % 2 ? Direction::leftToRight : Direction::topToBottom;
    Nested::Output ours = Nested::layout(g.nodes, g.edges, g.directions, g.rooms, options);
    Nested::Output theirs = Reference{g.nodes, g.edges, g.directions, g.rooms, options, {}, {}, {}}.run();
    SCOPED_TRACE(round);
    expectSameOutput(ours, theirs);
    if (HasFatalFailure()) return;
    Nested::Output flat = Nested::layout(g.nodes, g.edges, {}, g.rooms, options);
    nested += flat.size.width != ours.size.width || flat.size.height != ours.size.height;
  }
  EXPECT_GT(nested, 15);
}

// Without directions it is one layered layout, cluster ends on first leaves.
TEST(NestedLayout, NoDirectionsIsOneLayeredLayout) {
  std::vector<Node> nodes{box(0, 0), box(40, 30, 0), box(40, 30, 0), box(50, 20)};
  std::vector<Edge> edges{joins(0, 3), joins(1, 2), joins(3, 0), joins(0, 9)};
  Nested::Output out = Nested::layout(nodes, edges, {}, {{0, 20}});
  std::vector<std::pair<int64_t, int64_t>> ends{{1, 3}, {1, 2}, {3, 1}, {0, 9}};
  // Cluster ends go to the layered layout as they are, cut at the frame;
  // the cluster's title room rides on its node.
  std::vector<Node> titled = nodes;
  titled[0].title.height = 20;
  Result plain = lumard::LayeredLayout::layout(titled, edges);
  for (size_t e = 0; e < edges.size(); ++e) {
    EXPECT_EQ(out.ends[e].from, ends[e].first);
    EXPECT_EQ(out.ends[e].to, ends[e].second);
    ASSERT_EQ(out.edges[e].points.size(), plain.edges[e].points.size());
    for (size_t i = 0; i < plain.edges[e].points.size(); ++i)
      expectSamePoint(out.edges[e].points[i], plain.edges[e].points[i]);
  }
  // The cluster's box comes back below the title band the layout kept.
  for (size_t i = 1; i < nodes.size(); ++i) expectSameRect(out.frames[i], plain.frames[i]);
  const Rect band = plain.titles[0];
  EXPECT_EQ(band.height(), 20);
  expectSameRect(out.titles[0], band);
  expectSameRect(out.frames[0], {plain.frames[0].minX(), band.maxY(), plain.frames[0].width(),
                                 plain.frames[0].height() - 20});
  EXPECT_TRUE(out.edges[3].points.empty());
}

// Cluster 0 holds 1 → 2 and asks for left to right; the top level runs top
// to bottom. Extra edges decide whether it is laid out alone.
TEST(NestedLayout, WhatCrossesACluster) {
  struct Case {
    const char *name;
    std::vector<Edge> extra;
    bool alone;
  };
  std::vector<Case> cases{
      {"nothing crosses", {}, true},
      {"an edge to the cluster itself", {joins(3, 0)}, true},
      {"a loop inside", {joins(1, 1)}, true},
      {"an edge from outside to a member", {joins(3, 1)}, false},
      {"an edge from the cluster to its member", {joins(0, 2)}, false},
      {"a member's edge out of range", {joins(2, 99)}, false},
  };
  for (const Case &c : cases) {
    std::vector<Edge> edges{joins(1, 2)};
    edges.insert(edges.end(), c.extra.begin(), c.extra.end());
    Nested::Output out = Nested::layout({box(0, 0), box(40, 30, 0), box(40, 30, 0), box(40, 30)}, edges,
                                        {{0, Direction::leftToRight}}, {});
    bool sideBySide = out.frames[1].midY() == out.frames[2].midY() && out.frames[1].maxX() < out.frames[2].minX();
    EXPECT_EQ(sideBySide, c.alone) << c.name;
  }
  // Without children a cluster name in the directions is a plain node.
  Nested::Output leaf = Nested::layout({box(40, 30), box(40, 30)}, {joins(0, 1)}, {{0, Direction::leftToRight}}, {{0, 20}});
  Result plain = lumard::LayeredLayout::layout({box(40, 30), box(40, 30)}, {joins(0, 1)});
  expectSameRect(leaf.frames[0], plain.frames[0]);
}

// An isolated cluster inside another: the inner contents are a layout of
// their own, moved once into the outer cluster and again with it.
TEST(NestedLayout, IsolatedInsideIsolated) {
  // 0 outer (left to right): 1 inner (top to bottom) holding 3 → 4, and 2 → 1.
  // 5 outside, 5 → 0 reaching the outer cluster's box.
  std::vector<Node> nodes{box(0, 0), box(0, 0, 0), box(50, 40, 0), box(40, 30, 1), box(60, 20, 1), box(30, 30)};
  Edge inside = joins(3, 4);
  inside.labelSize = {20, 10};
  std::vector<Edge> edges{inside, joins(2, 1), joins(5, 0)};
  Directions directions{{0, Direction::leftToRight}, {1, Direction::topToBottom}};
  Rooms rooms{{0, 12}, {1, 20}};
  Nested::Output out = Nested::layout(nodes, edges, directions, rooms);

  Edge alone = joins(0, 1);
  alone.labelSize = {20, 10};
  Result inner = lumard::LayeredLayout::layout({box(40, 30), box(60, 20)}, {alone});
  EXPECT_DOUBLE_EQ(out.frames[1].width(), inner.size.width);
  EXPECT_DOUBLE_EQ(out.frames[1].height(), inner.size.height);
  for (int i = 0; i < 2; ++i)
    expectSameRect(out.frames[size_t(3 + i)], inner.frames[size_t(i)].offsetBy(out.frames[1].minX(), out.frames[1].minY()));
  ASSERT_TRUE(out.edges[0].label);
  expectSamePoint(*out.edges[0].label, {inner.edges[0].label->x + out.frames[1].minX(), inner.edges[0].label->y + out.frames[1].minY()});
  // Contents start a margin in from the side and below the title room.
  EXPECT_DOUBLE_EQ(out.frames[3].minY(), out.frames[1].minY() + 8);
  // 2 → 1 runs left to right in the outer cluster.
  EXPECT_LT(out.frames[2].maxX(), out.frames[1].minX());
  EXPECT_EQ(out.ends[1].from, 2);
  EXPECT_EQ(out.ends[1].to, 1);
  // 5 → 0 ends on the box reserved for 0: its frame grown by the title room.
  EXPECT_EQ(out.ends[2].to, 0);
  EXPECT_NEAR(out.edges[2].points.back().y, out.frames[0].minY() - 12, 1e-9);
  EXPECT_LT(out.frames[5].maxY(), out.frames[0].minY() - 12);
}

TEST(NestedLayout, TitleRoomAboveAnIsolatedCluster) {
  std::vector<Node> nodes{box(0, 0), box(40, 30, 0), box(40, 30, 0)};
  Result inner = lumard::LayeredLayout::layout({box(40, 30), box(40, 30)}, {joins(0, 1)}, {});
  for (double room : {0.0, 20.0}) {
    Nested::Output out = Nested::layout(nodes, {joins(1, 2)}, {{0, Direction::topToBottom}}, {{0, room}});
    // The reserved box starts at the margin; the returned frame 20 lower.
    expectSameRect(out.frames[0], Rect(8, 8 + room, inner.size.width, inner.size.height));
    EXPECT_DOUBLE_EQ(out.size.height, inner.size.height + room + 16);
  }
}

// An edge between a cluster laid out in this level and its own first leaf
// is a loop on that leaf: the nested layout avoids no leaf.
TEST(NestedLayout, ClusterToItsFirstLeafIsALoop) {
  Nested::Output out = Nested::layout({box(0, 0), box(40, 30, 0), box(40, 30, 0)}, {joins(0, 1)}, {}, {});
  EXPECT_EQ(out.ends[0].from, 1);
  EXPECT_EQ(out.ends[0].to, 1);
  EXPECT_EQ(out.edges[0].points.size(), 10u);  // a loop: its legs, round its apex
}

// Parent cycles are cut before any walk, and a 10,000-long chain of
// clusters, each with a direction, is cut to 100 levels on a small stack.
TEST(NestedLayout, ParentCyclesAndDeepChains) {
  Nested::Output two = Nested::layout({box(10, 10, 1), box(10, 10, 0), box(10, 10, 1)}, {joins(2, 1)},
                                      {{0, Direction::leftToRight}, {1, Direction::leftToRight}}, {});
  EXPECT_TRUE(two.frames[0].contains({two.frames[2].midX(), two.frames[2].midY()}));

  const int count = 10000;
  std::vector<Node> nodes;
  Directions directions;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(box(10, 10, (i + 1) % count));
    directions[i] = i % 2 ? Direction::leftToRight : Direction::bottomToTop;
  }
  std::vector<Edge> edges{joins(count - 1, count - 2), joins(count - 1, count - 1)};
  Nested::Output out;
  onSmallStack([&] { out = Nested::layout(nodes, edges, directions, {{0, 5}}); }, true);
  ASSERT_EQ(out.frames.size(), size_t(count));
  for (const Rect &f : out.frames) EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.size.height));
  EXPECT_TRUE(out.frames[0].contains({out.frames[count / 2].midX(), out.frames[count / 2].midY()}));
}


// Down the page a wide leaf ranks right under its source, beside two tall
// clusters reaching through that rank, though the ranks under the clusters
// hold one narrow box each: rows cannot narrow it (each cluster keeps its
// own column), so the leaf moves down to where it stands alone, and the
// drawing comes within the width. Whichever end of the rank it stood.
TEST(NestedLayout, AWideLeafMovesDownOutOfARankTallClustersCross) {
  for (double leafWidth : {400.0, 700.0}) {
    // 0 and 4 clusters holding 1 → 2 → 3 and 5 → 6 → 7; 8 the source of
    // both and of the leaf 9; 3 → 10 → 11 runs on below the clusters.
    const std::vector<Node> nodes{box(0, 0),         box(120, 30, 0), box(120, 30, 0), box(120, 30, 0),
                                  box(0, 0),         box(120, 30, 4), box(120, 30, 4), box(120, 30, 4),
                                  box(80, 30),       box(leafWidth, 40), box(80, 30),   box(80, 30)};
    const std::vector<Edge> edges{joins(8, 1), joins(1, 2), joins(2, 3), joins(8, 5),  joins(5, 6),
                                  joins(6, 7), joins(8, 9), joins(3, 10), joins(10, 11)};
    lumard::LayeredLayout::Options options;
    options.packToFit = true;
    const Nested::Output plain = Nested::layout(nodes, edges, {}, {}, options);
    options.fitWidth = plain.size.width - 100;
    const Nested::Output out = Nested::layout(nodes, edges, {}, {}, options);
    EXPECT_LE(out.size.width, options.fitWidth) << leafWidth;
    EXPECT_GE(out.frames[9].minY(), std::max(out.frames[0].maxY(), out.frames[4].maxY())) << leafWidth;
  }
}
