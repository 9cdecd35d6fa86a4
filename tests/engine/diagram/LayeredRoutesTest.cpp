// Routes of the layered layout as the diagram kinds draw them (a B-spline
// through the route's points) keep off every node they do not end at, and
// routes that turn out of one side of a node do not run over one another.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
namespace Layered = LayeredLayout;

Layered::Node box(double w, double h) { return Layered::Node{w, h, std::nullopt, {}}; }

Layered::Edge joins(int64_t from, int64_t to, graphics::Size label = {}) {
  Layered::Edge e;
  e.from = from;
  e.to = to;
  e.labelSize = label;
  return e;
}

// Each drawn route that enters a node it does not end at, deeper than the
// two points a line may run inside an outline at its ends.
std::vector<std::string> passes(const std::vector<Layered::Node> &nodes, const std::vector<Layered::Edge> &edges,
                                const Layered::Result &r) {
  std::vector<std::string> out;
  for (size_t e = 0; e < edges.size(); ++e) {
    if (edges[e].from == edges[e].to || r.edges[e].points.size() < 2) continue;
    const Route drawn = FlowchartLayout::samples(FlowchartLayout::curve(r.edges[e].points, "basis"));
    for (size_t v = 0; v < nodes.size(); ++v) {
      if (int64_t(v) == edges[e].from || int64_t(v) == edges[e].to) continue;
      const Rect inner = r.frames[v].insetBy(2, 2);
      for (Point p : drawn)
        if (inner.contains(p)) {
          out.push_back("edge " + std::to_string(e) + " through node " + std::to_string(v));
          break;
        }
    }
  }
  return out;
}

const Layered::Direction directions[] = {Layered::Direction::topToBottom, Layered::Direction::bottomToTop,
                                         Layered::Direction::leftToRight, Layered::Direction::rightToLeft};

// Shorter nodes beside taller ones on their ranks, routes heading far
// across, long and labelled edges: graphs the generator below found routes
// through nodes in, in every direction.
TEST(LayeredRoutes, KeepOffTallNeighbours) {
  struct Case {
    std::vector<Layered::Node> nodes;
    std::vector<Layered::Edge> edges;  // from, to, ranks, label width
  };
  auto edge = [](int64_t from, int64_t to, int64_t ranks, double label) {
    Layered::Edge e = joins(from, to, {label, label > 0 ? 20.0 : 0.0});
    e.minLength = ranks;
    return e;
  };
  const std::vector<Case> cases = {
      {{box(60, 30), box(155, 20), box(22, 20), box(103, 30), box(130, 150), box(115, 60), box(175, 260), box(131, 30)},
       {edge(4, 7, 1, 0), edge(5, 7, 2, 72), edge(0, 5, 1, 55), edge(0, 6, 2, 0), edge(4, 6, 1, 31), edge(3, 1, 2, 86),
        edge(7, 1, 2, 0), edge(0, 2, 2, 0), edge(3, 5, 1, 0), edge(4, 1, 1, 0), edge(3, 6, 2, 0)}},
      {{box(107, 60), box(64, 30), box(138, 30), box(187, 150), box(106, 30), box(135, 150), box(147, 60), box(163, 30),
        box(188, 150)},
       {edge(0, 7, 2, 0), edge(1, 6, 2, 87), edge(7, 6, 1, 0), edge(6, 5, 1, 0), edge(0, 5, 2, 99), edge(1, 8, 2, 0),
        edge(5, 7, 1, 60), edge(3, 2, 2, 0), edge(0, 6, 1, 0), edge(1, 0, 1, 75), edge(1, 6, 1, 0), edge(2, 5, 2, 0),
        edge(2, 8, 2, 0)}},
  };
  for (size_t c = 0; c < cases.size(); ++c)
    for (Layered::Direction d : directions) {
      Layered::Options options;
      options.direction = d;
      const Layered::Result r = Layered::layout(cases[c].nodes, cases[c].edges, options);
      EXPECT_EQ(passes(cases[c].nodes, cases[c].edges, r), std::vector<std::string>{})
          << "case " << c << ", direction " << int(d);
    }
}

// Where two routes begin (end) with the same leg, one runs over the other
// and marks drawn at their ends (a class diagram's multiplicities) meet.
std::vector<std::string> sharedLegs(const Layered::Result &r) {
  std::vector<std::string> out;
  std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> legs;
  for (size_t e = 0; e < r.edges.size(); ++e) {
    const Route &p = r.edges[e].points;
    if (p.size() < 2) continue;
    const size_t n = p.size();
    for (auto leg : {std::pair{p[0], p[1]}, std::pair{p[n - 1], p[n - 2]}})
      if (leg.first.x != leg.second.x || leg.first.y != leg.second.y)
        if (!legs.insert({{leg.first.x, leg.first.y}, {leg.second.x, leg.second.y}}).second)
          out.push_back("edge " + std::to_string(e));
  }
  return out;
}

// Generated graphs of nodes of mixed heights and widths, with long and
// labelled edges, in every direction.
TEST(LayeredRoutes, GeneratedGraphsKeepOffNodes) {
  const int graphs = test::sanitized() ? 20 : 150;
  std::mt19937 random(90);
  const double heights[] = {20, 30, 60, 150, 260};
  int routes = 0;
  for (int i = 0; i < graphs; ++i) {
    const int n = 3 + int(random() % 14);
    std::vector<Layered::Node> nodes;
    for (int v = 0; v < n; ++v) nodes.push_back(box(20 + double(random() % 180), heights[random() % 5]));
    std::vector<Layered::Edge> edges;
    // A hub: many routes leave or enter one node, beside others.
    const int64_t hub = int64_t(random() % n);
    for (int k = 0; k < n * 3 / 2; ++k) {
      const int64_t other = int64_t(random() % n);
      Layered::Edge e = k % 2 ? joins(int64_t(random() % n), other) : random() % 2 ? joins(hub, other) : joins(other, hub);
      e.minLength = 1 + int64_t(random() % 2);
      if (random() % 3 == 0) e.labelSize = {double(20 + random() % 80), 20};
      edges.push_back(e);
    }
    Layered::Options options;
    options.direction = directions[random() % 4];
    const Layered::Result r = Layered::layout(nodes, edges, options);
    EXPECT_EQ(passes(nodes, edges, r), std::vector<std::string>{}) << "graph " << i;
    // Parallel edges aside, no two routes share an end leg.
    std::set<std::pair<int64_t, int64_t>> pairs;
    bool parallel = false;
    for (const Layered::Edge &e : edges) parallel |= !pairs.insert({std::min(e.from, e.to), std::max(e.from, e.to)}).second;
    if (!parallel) EXPECT_EQ(sharedLegs(r), std::vector<std::string>{}) << "graph " << i;
    routes += int(edges.size());
  }
  EXPECT_GT(routes, graphs);
}

// A narrow node over a wide row of many: its routes set off flat, more
// than its side has room to turn out of apart. Marked to turn its lines
// out however crowded (a stick figure, whose drawing takes them on from
// there), each leaves under it, the row of them as apart as two lines
// told apart reaching past the node's sides, and crosses the gap on a
// track of its own.
TEST(LayeredRoutes, LinesOfACrowdedSideTurnOutWhereAsked) {
  for (const bool asked : {false, true}) {
    std::vector<Layered::Node> nodes{box(40, 60)};
    nodes[0].linesTurnOut = asked;
    std::vector<Layered::Edge> edges;
    for (int64_t v = 1; v <= 12; ++v) {
      nodes.push_back(box(160, 40));
      edges.push_back(joins(0, v));
    }
    const Layered::Result r = Layered::layout(nodes, edges, {});
    const Rect top = r.frames[0];
    std::set<double> tracks, ports;
    size_t under = 0, below = 0;
    for (const Layered::Route &route : r.edges) {
      ASSERT_GE(route.points.size(), 2u);
      const Point first = route.points[1];
      if (first.x >= top.minX() && first.x <= top.maxX() && first.y > top.maxY()) ++under;
      if (first.y > top.maxY()) ++below, ports.insert(first.x);
      for (size_t i = 1; i + 1 < route.points.size(); ++i)
        if (std::abs(route.points[i].y - route.points[i + 1].y) < 1e-6 &&
            std::abs(route.points[i].x - route.points[i + 1].x) > 1)
          tracks.insert(route.points[i].y);
    }
    if (asked) {
      EXPECT_EQ(below, edges.size());
      ASSERT_EQ(ports.size(), edges.size());
      for (auto at = std::next(ports.begin()); at != ports.end(); ++at) EXPECT_GE(*at - *std::prev(at), 5 - 1e-9);
      // The legs heading either way overlap: each side's on tracks apart.
      EXPECT_GE(tracks.size(), edges.size() / 2 - 1);
    } else {
      EXPECT_LT(under, edges.size());
    }
  }
}

// A small node (a choice's diamond, a start dot) over a wide row: its
// lines set off flat. Its side is too short for markers side by side, but
// holds plain ends a few points apart, and one marker with plain ends
// beside it where it is a little longer: then each line turns out under
// it, apart, rather than all leaving one spot at a slant along one another.
TEST(LayeredRoutes, ASmallSideTurnsOutPlainEnds) {
  struct Case {
    double width;
    int lines, marked;  // lines, of which marked at the small node
    bool turnOut;
  } cases[] = {{28, 2, 0, true}, {14, 2, 0, false}, {28, 2, 1, false}, {40, 2, 1, true},
               {28, 2, 2, false}, {50, 3, 0, true}, {50, 3, 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.lines) + " lines, " +
                 std::to_string(c.marked) + " marked");
    std::vector<Layered::Node> nodes{box(c.width, c.width)};
    std::vector<Layered::Edge> edges;
    for (int64_t v = 1; v <= c.lines; ++v) {
      nodes.push_back(box(200, 40));
      edges.push_back(joins(0, v));
      edges.back().marked = {v <= c.marked, true};
    }
    const Layered::Result r = Layered::layout(nodes, edges, {});
    const Rect top = r.frames[0];
    std::set<double> leaving;
    size_t under = 0;
    for (const Layered::Route &route : r.edges) {
      ASSERT_GE(route.points.size(), 2u);
      const Point first = route.points[1];
      if (first.x >= top.minX() && first.x <= top.maxX() && first.y > top.maxY()) ++under;
      leaving.insert(std::round(route.points[0].x));
    }
    EXPECT_EQ(under == edges.size(), c.turnOut);
    if (c.turnOut) EXPECT_EQ(leaving.size(), edges.size());
  }
}

}  // namespace
}  // namespace lumard
