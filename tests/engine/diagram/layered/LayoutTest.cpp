#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "LayeredSupport.h"
#include "engine/diagram/layered/BuildGraph.h"
#include "engine/diagram/layered/ClusterBorders.h"
#include "engine/diagram/layered/LayeredLayout.h"
#include "engine/diagram/layered/Pipeline.h"
#include "engine/diagram/layered/Position.h"
#include "engine/diagram/layered/RankBands.h"
#include "engine/diagram/layered/SelfEdges.h"

using namespace layered_test;
using lumard::graphics::Point;
using lumard::graphics::Rect;

namespace {

Node box(double w, double h, std::optional<int64_t> parent = {}) { return Node{w, h, parent, {}}; }

Edge joins(int64_t from, int64_t to) {
  Edge e;
  e.from = from;
  e.to = to;
  return e;
}

void expectFinite(const Result &r) {
  for (const Rect &f : r.frames) EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.origin.y) && std::isfinite(f.size.width));
  for (const Route &route : r.edges)
    for (Point p : route.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_TRUE(std::isfinite(r.size.width) && std::isfinite(r.size.height));
}

// Points a point apart or closer along the uniform B-spline a drawing
// smooths a route into: through the ends, each inner point's corner cut
// from a sixth of the way along its legs.
std::vector<Point> smoothed(const std::vector<Point> &p) {
  std::vector<Point> out;
  const auto along = [&](Point a, Point b, Point c, Point d) {
    const double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) + std::hypot(d.x - c.x, d.y - c.y);
    const int steps = std::max(1, int(std::ceil(length)));
    for (int k = 0; k <= steps; ++k) {
      const double t = double(k) / steps, u = 1 - t;
      out.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                     u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
    }
  };
  const auto mix = [](Point a, double wa, Point b, double wb) { return Point{a.x * wa + b.x * wb, a.y * wa + b.y * wb}; };
  const size_t m = p.size();
  if (m < 3) return p;
  Point at = mix(p[0], 5.0 / 6, p[1], 1.0 / 6);
  along(p[0], p[0], at, at);
  for (size_t i = 2; i < m; ++i) {
    const Point a = p[i - 2], b = p[i - 1], c = p[i];
    const Point knot{(a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6};
    along(at, mix(a, 2.0 / 3, b, 1.0 / 3), mix(a, 1.0 / 3, b, 2.0 / 3), knot);
    at = knot;
  }
  along(at, mix(p[m - 2], 2.0 / 3, p[m - 1], 1.0 / 3), mix(p[m - 2], 1.0 / 3, p[m - 1], 2.0 / 3), p[m - 1]);
  return out;
}

// A node at (x, y) of width `w`, height `h`, in rank `rank`.
NodeId placeNode(Graph &g, double x, double y, double w, double h, RankValue rank) {
  NodeLabel n;
  n.x = x, n.y = y, n.width = w, n.height = h, n.rank = rank;
  return g.addNode(n);
}

// An edge from `from` to `to` through `points`.
EdgeId addRoute(Graph &g, NodeId from, NodeId to, std::vector<Point> points) {
  EdgeLabel label;
  label.points = std::move(points);
  return g.addEdge(from, to, g.addLabel(label));
}

// Edge `e` as drawn between the nodes `a` and `b`, 40 high: from under
// the first to over the last, smoothed.
std::vector<Point> drawnRoute(const Graph &g, EdgeId e, NodeId a, NodeId b) {
  std::vector<Point> points = g.label(e).points;
  points.insert(points.begin(), Point{g.nodes[a].x, g.nodes[a].y + 20});
  points.push_back({g.nodes[b].x, g.nodes[b].y - 20});
  return smoothed(points);
}

}  // namespace

TEST(LayeredPosition, RankHeightsAndSeparation) {
  Graph g = withNodes(3);
  double heights[] = {30, 0, 40};
  for (NodeId v = 0; v < 3; ++v) {
    g.nodes[v].rank = v;
    g.nodes[v].height = heights[v];
  }
  g.rankSeparation = 25;
  Position::positionY(g, {{0}, {1}, {2}});
  EXPECT_EQ(g.nodes[0].y, 15);
  EXPECT_EQ(g.nodes[1].y, 55);
  EXPECT_EQ(g.nodes[2].y, 100);
}

TEST(LayeredPosition, TwoNodesInARank) {
  Graph g = withNodes(2);
  g.nodes[0].width = 40;
  g.nodes[1].width = 60;
  g.nodes[1].order = 1;
  g.nodes[0].rank = g.nodes[1].rank = 0;
  EXPECT_EQ(Position::sep(g, 0, 1), 100);
  Position::run(g);
  EXPECT_EQ(g.nodes[0].x, 0);
  EXPECT_EQ(g.nodes[1].x, 100);
  Graph d = withNodes(2);
  d.nodes[0].dummy = NodeLabel::Dummy::edge;
  d.nodes[1].width = 40;
  EXPECT_EQ(Position::sep(d, 0, 1), 55);
}

TEST(LayeredPosition, RightToLeftTurnsPoints) {
  Graph g = withNodes(1);
  g.direction = Direction::rightToLeft;
  g.nodes[0].x = 10;
  g.nodes[0].y = 20;
  g.nodes[0].width = 30;
  g.nodes[0].height = 5;
  CoordinateSystem::swapWidthHeight(g);
  CoordinateSystem::undo(g);
  EXPECT_EQ(g.nodes[0].x, -20);
  EXPECT_EQ(g.nodes[0].y, 10);
  EXPECT_EQ(g.nodes[0].width, 30);
  EXPECT_EQ(g.nodes[0].height, 5);
}

TEST(LayeredSelfEdges, LoopRouteBesideItsNode) {
  Graph g = withNodes(1);
  g.nodes[0].height = 40;
  g.nodes[0].width = 20;
  EdgeId loop = edge(g, 0, 0);
  LabelId label = g.edgeLabels[loop];
  removeSelfEdges(g);
  EXPECT_TRUE(g.edgeIDs().empty());
  g.nodes[0].rank = 0;
  insertSelfEdges(g);
  NodeId dummy = 1;
  ASSERT_EQ(g.nodes[dummy].dummy, NodeLabel::Dummy::selfEdge);
  EXPECT_EQ(g.nodes[dummy].order, 1);
  g.nodes[dummy].x = 10 + 30;  // 30 out from the right side at x 10
  positionSelfEdges(g);
  // Legs square out of the side a quarter of it apart, round to the apex.
  std::vector<Point> expected{{24, -10}, {30, -20}, {35, -20}, {40, -20.0 / 3},
                              {40, 20.0 / 3}, {35, 20}, {30, 20},  {24, 10}};
  ASSERT_EQ(g.labels[label].points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(g.labels[label].points[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(g.labels[label].points[i].y, expected[i].y, 1e-9);
  }
}

TEST(LayeredLayout, TwoNodes) {
  Result r = layout({box(40, 30), box(60, 20)}, {joins(0, 1)});
  ASSERT_EQ(r.frames.size(), 2u);
  // 50 apart edge to edge, margin 8 on every side.
  EXPECT_NEAR(r.frames[1].minY() - r.frames[0].maxY(), 50, 1e-9);
  EXPECT_NEAR(r.size.height, 30 + 50 + 20 + 16, 1e-9);
  EXPECT_NEAR(r.size.width, 60 + 16, 1e-9);
  EXPECT_NEAR(r.frames[1].minX(), 8, 1e-9);
  const Route &route = r.edges[0];
  EXPECT_FALSE(route.label);
  ASSERT_GE(route.points.size(), 2u);
  EXPECT_NEAR(route.points.front().y, r.frames[0].maxY(), 1e-9);
  EXPECT_NEAR(route.points.back().y, r.frames[1].minY(), 1e-9);
}

// Ties keep source order: a fan-out reads left to right in edge order, also
// under a cluster.
TEST(LayeredLayout, FanOutsKeepSourceOrder) {
  for (const bool clustered : {false, true}) {
    std::vector<Node> nodes{box(40, 30), box(40, 30), box(40, 30), box(40, 30), box(0, 0)};
    if (clustered)
      for (int v = 1; v < 4; ++v) nodes[size_t(v)].parent = 4;
    Result r = layout(nodes, {joins(0, 1), joins(0, 2), joins(0, 3)});
    EXPECT_LT(r.frames[1].midX(), r.frames[2].midX());
    EXPECT_LT(r.frames[2].midX(), r.frames[3].midX());
  }
}

// A fan of thirty boxes, with and without a cluster round them, wraps into
// rows within the asked width where the direction runs down the page: the
// boxes stand in columns, none on another, each route reaching its box;
// across the page (left to right) the rank stays one column.
TEST(LayeredLayout, WideRanksWrapIntoRows) {
  for (const bool clustered : {false, true})
    for (const Direction direction : {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight}) {
      std::vector<Node> nodes{box(40, 40)};
      std::vector<Edge> edges;
      for (int64_t v = 1; v <= 30; ++v) {
        nodes.push_back(box(150, 50, clustered ? std::optional<int64_t>(31) : std::nullopt));
        edges.push_back(joins(0, v));
      }
      if (clustered) nodes.push_back(box(0, 0));
      Options options;
      options.direction = direction;
      options.wrapWidth = 1800;
      const Result r = layout(nodes, edges, options);
      expectFinite(r);
      const bool down = direction != Direction::leftToRight;
      if (down) {
        EXPECT_LT(r.size.width, 1800) << clustered;
      } else {
        EXPECT_NEAR(r.frames[1].midX(), r.frames[30].midX(), 1e-6);
      }
      for (int64_t v = 1; v <= 30; ++v) {
        for (int64_t w = v + 1; w <= 30; ++w) EXPECT_FALSE(r.frames[size_t(v)].intersects(r.frames[size_t(w)])) << v << " " << w;
        const Point end = r.edges[size_t(v - 1)].points.back();
        EXPECT_TRUE(r.frames[size_t(v)].insetBy(-1, -1).contains(end)) << v;
      }
    }
}


// The layout says whether a narrower wrap width would set some rank in more
// rows; where it says not, a narrower one lays the graph out alike, so the
// callers' narrower tries stop. Ranks of one box each (a pair joined by a
// hundred labelled links) never wrap; a fan wraps until no count of rows
// meets the width.
TEST(LayeredLayout, SaysWhetherANarrowerWidthWrapsFurther) {
  std::vector<Edge> parallel;
  for (int i = 0; i < 100; ++i) {
    Edge e = joins(0, 1);
    e.labelSize = {40, 14};
    parallel.push_back(e);
  }
  std::vector<Node> fan{box(40, 40)};
  std::vector<Edge> fanEdges;
  for (int64_t v = 1; v <= 30; ++v) {
    fan.push_back(box(150, 50));
    fanEdges.push_back(joins(0, v));
  }
  struct Case {
    const char *name;
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    double width;
    bool narrowerWraps;
  };
  const Case cases[] = {
      {"pair, unwrapped", {box(40, 30), box(40, 30)}, parallel, 0, false},
      {"pair, narrow", {box(40, 30), box(40, 30)}, parallel, 100, false},
      {"fan, unwrapped", fan, fanEdges, 0, true},
      {"fan, page wide", fan, fanEdges, 1800, true},
      {"fan, no width meets", fan, fanEdges, 1, false},
  };
  for (const Case &c : cases) {
    Options options;
    options.wrapWidth = c.width;
    const Result r = layout(c.nodes, c.edges, options);
    EXPECT_EQ(r.narrowerWraps, c.narrowerWraps) << c.name;
    if (c.narrowerWraps || c.width <= 0) continue;
    options.wrapWidth = c.width / 2;
    const Result narrower = layout(c.nodes, c.edges, options);
    ASSERT_EQ(narrower.frames.size(), r.frames.size());
    for (size_t v = 0; v < r.frames.size(); ++v) {
      EXPECT_EQ(narrower.frames[v].origin.x, r.frames[v].origin.x) << c.name << " " << v;
      EXPECT_EQ(narrower.frames[v].origin.y, r.frames[v].origin.y) << c.name << " " << v;
    }
  }
}
// A cluster's title band: as high as asked, above every child, and a wide
// title widens the box.
TEST(LayeredLayout, ClusterTitleBands) {
  for (const Direction direction : {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight,
                                    Direction::rightToLeft}) {
    std::vector<Node> nodes{box(0, 0), box(40, 30, 0), box(40, 30, 0), box(50, 20)};
    nodes[0].title = {300, 24};
    Options options;
    options.direction = direction;
    Result r = layout(nodes, {joins(1, 2), joins(3, 1)}, options);
    const Rect frame = r.frames[0], band = r.titles[0];
    SCOPED_TRACE(int(direction));
    EXPECT_EQ(band.height(), 24);
    EXPECT_EQ(band.minY(), frame.minY());
    EXPECT_GE(band.minX(), frame.minX() - 1e-9);
    EXPECT_LE(band.maxX(), frame.maxX() + 1e-9);
    EXPECT_GE(frame.width(), 300 - 1e-9);
    for (int v : {1, 2}) EXPECT_GE(r.frames[size_t(v)].minY(), band.maxY());
    EXPECT_FALSE(r.frames[3].intersects(band));
    EXPECT_TRUE(r.titles[1].isEmpty());
  }
}

// Sideways, a cluster spanning several ranks is as wide as they are: a
// title narrower than that span takes no room at its ends, one wider
// widens the box to it.
TEST(LayeredLayout, SidewaysClusterTitlesWidenOnlyBeyondTheirRanks) {
  for (const Direction direction : {Direction::leftToRight, Direction::rightToLeft}) {
    const auto framed = [&](double title) {
      std::vector<Node> nodes{box(0, 0), box(80, 30, 0), box(80, 30, 0), box(80, 30, 0), box(80, 30, 0)};
      nodes[0].title = {title, 24};
      Options options;
      options.direction = direction;
      return layout(nodes, {joins(1, 2), joins(2, 3), joins(3, 4)}, options);
    };
    const Result bare = framed(10);
    const double span = bare.frames[0].width();
    ASSERT_GT(span, 300);
    for (const double title : {100.0, 200.0, span - 20, span + 200}) {
      SCOPED_TRACE(std::to_string(int(direction)) + " " + std::to_string(title));
      const Result r = framed(title);
      EXPECT_NEAR(r.frames[0].width(), std::max(span, title), 1e-6);
      EXPECT_NEAR(r.size.width, bare.size.width + std::max(0.0, title - span), 1e-6);
    }
  }
}

TEST(LayeredLayout, LabelsAndBadEdges) {
  Edge flat = joins(0, 1);
  flat.labelSize = {0, 12};
  Edge out = joins(0, 2);
  Result r = layout({box(40, 30), box(40, 30)}, {flat, out});
  ASSERT_TRUE(r.edges[0].label);
  const auto &pts = r.edges[0].points;
  EXPECT_NEAR(r.edges[0].label->y, (pts.front().y + pts.back().y) / 2, 1e-9);
  EXPECT_TRUE(r.edges[1].points.empty());
  EXPECT_FALSE(r.edges[1].label);

  Edge labelled = joins(0, 1);
  labelled.labelSize = {30, 12};
  Result withLabel = layout({box(40, 30), box(40, 30)}, {labelled});
  ASSERT_TRUE(withLabel.edges[0].label);
  // The label takes the middle rank: both halves of the rank gap around it.
  EXPECT_GT(withLabel.frames[1].minY() - withLabel.frames[0].maxY(), 50);

  Edge far = joins(0, 1);
  far.minLength = 500;
  Edge hundred = joins(0, 1);
  hundred.minLength = 100;
  EXPECT_EQ(layout({box(10, 10), box(10, 10)}, {far}).size, layout({box(10, 10), box(10, 10)}, {hundred}).size);
}

TEST(LayeredLayout, ParentsCleaned) {
  // 0 ↔ 1: node 0 loses its parent, 1 stays a child of 0.
  Result r = layout({box(10, 10, 1), box(10, 10, 0), box(10, 10, 2)}, {});
  EXPECT_GT(r.frames[0].width(), 10);  // a cluster box around node 1
  EXPECT_TRUE(r.frames[0].contains({r.frames[1].midX(), r.frames[1].midY()}));
  expectFinite(r);
}

TEST(LayeredLayout, ClusterTailStartsOnItsFrame) {
  // Cluster 0 holds 1; 1 → 2 inside; the edge 0 → 3 leaves the cluster.
  Result r = layout({box(0, 0), box(40, 30, 0), box(40, 30, 0), box(40, 30)}, {joins(1, 2), joins(0, 3)});
  const Rect &frame = r.frames[0];
  Point start = r.edges[1].points.front();
  bool onBorder = std::fabs(start.y - frame.maxY()) < 1e-6 || std::fabs(start.y - frame.minY()) < 1e-6 ||
                  std::fabs(start.x - frame.minX()) < 1e-6 || std::fabs(start.x - frame.maxX()) < 1e-6;
  EXPECT_TRUE(onBorder) << start.x << "," << start.y;
  expectFinite(r);
}

TEST(LayeredLayout, HugeAndBrokenNumbers) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  Options options;
  options.rankSeparation = 1e308;
  options.nodeSeparation = nan;
  options.margin = -inf;
  Edge e = joins(0, 1);
  e.weight = inf;
  e.labelSize = {1e308, nan};
  Result r = layout({box(1e308, -5), box(nan, inf), box(3, 3, -7)}, {e, joins(1, 2)}, options);
  expectFinite(r);
  EXPECT_GT(r.size.height, 0);
}

TEST(LayeredLayout, AllDirectionsKeepSizes) {
  for (Direction d : {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight, Direction::rightToLeft}) {
    Options options;
    options.direction = d;
    Edge labelled = joins(0, 1);
    labelled.labelSize = {30, 12};
    Edge loop = joins(1, 1);
    loop.labelSize = {20, 10};
    Result r = layout({box(40, 30), box(60, 20), box(0, 0), box(30, 30, 2), box(30, 30, 2)},
                      {labelled, loop, joins(0, 3), joins(3, 4), joins(0, 4)}, options);
    EXPECT_EQ(r.frames[0].width(), 40);
    EXPECT_EQ(r.frames[1].height(), 20);
    EXPECT_EQ(r.edges[1].points.size(), 10u);
    expectFinite(r);
    for (const Rect &f : r.frames) {
      EXPECT_GE(f.minX(), 8 - 1e-9);
      EXPECT_LE(f.maxX(), r.size.width - 8 + 1e-9);
    }
  }
}

// Parents forming one long cycle: the lowest index loses its link, and the
// chain left behind, 10,000 deep, is cut at 100 levels, so sorting's one
// recursion per cluster level fits a 512 KiB stack.
TEST(LayeredLayout, LongParentCycleOnASmallStack) {
  const int count = 10000;
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) nodes.push_back(box(10, 10, (i + 1) % count));
  nodes.push_back(box(10, 10));
  std::vector<Edge> edges{joins(count - 1, count), joins(count, 5)};
  Result r;
  onSmallStack([&] { r = layout(nodes, edges); }, true);
  ASSERT_EQ(r.frames.size(), size_t(count + 1));
  expectFinite(r);
  // Node 0 is the outermost cluster now and holds everything but the last node.
  EXPECT_TRUE(r.frames[0].contains({r.frames[count / 2].midX(), r.frames[count / 2].midY()}));
  EXPECT_FALSE(r.frames[0].contains({r.frames[count].midX(), r.frames[count].midY()}));
}

// Loops and long edges are no edges when a horizontal direction swaps the
// sizes: their labels keep the sizes they were given.
TEST(LayeredLayout, HorizontalDirectionsSwapBackOnlyWhatWasSwapped) {
  for (Direction d : {Direction::leftToRight, Direction::rightToLeft}) {
    Options options;
    options.direction = d;
    Edge loop = joins(0, 0), longEdge = joins(0, 1), labelled = joins(1, 2);
    loop.labelSize = {20, 10};
    longEdge.minLength = 3;
    longEdge.labelSize = {30, 0};  // no proxy: the label never rides a dummy
    labelled.labelSize = {40, 12};
    Graph g = buildPlainGraph({box(10, 10), box(10, 10), box(10, 10)}, {loop, longEdge, labelled}, options);
    runPipeline(g, Stage::placed);
    EXPECT_EQ(g.labels[0].width, 20);
    EXPECT_EQ(g.labels[0].height, 10);
    EXPECT_EQ(g.labels[1].width, 30);
    EXPECT_EQ(g.labels[1].height, 0);
    EXPECT_EQ(g.labels[2].width, 40);
    EXPECT_EQ(g.labels[2].height, 12);
  }
}

// Thirty leaves in a chain with minLength 100 inside 100 nested clusters:
// the clusters' sides alone would need over a million border nodes, so the
// layout places the graph plainly, one rank a row.
TEST(LayeredNodeCap, PlainPlacementPastTheCap) {
  for (Direction d : {Direction::topToBottom, Direction::rightToLeft}) {
    std::vector<Node> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(box(0, 0, i == 0 ? std::optional<int64_t>() : i - 1));
    for (int i = 0; i < 30; ++i) nodes.push_back(box(40 + i, 30, 99));
    nodes.push_back(box(20, 20));  // top level, with a loop
    std::vector<Edge> edges;
    for (int i = 100; i < 129; ++i) {
      Edge e = joins(i, i + 1);
      e.minLength = 100;
      edges.push_back(e);
    }
    edges.push_back(joins(130, 130));
    Options options;
    options.direction = d;
    Result r = layout(nodes, edges, options);
    EXPECT_TRUE(r.simplified);
    expectFinite(r);
    for (int i = 100; i < 129; ++i) {
      const Rect &a = r.frames[size_t(i)], &b = r.frames[size_t(i + 1)];
      // Rows at the rank separation, straight routes from border to border.
      if (d == Direction::topToBottom) {
        EXPECT_DOUBLE_EQ(b.minY() - a.maxY(), 50);
        EXPECT_DOUBLE_EQ(r.edges[size_t(i - 100)].points.front().y, a.maxY());
      } else {
        EXPECT_DOUBLE_EQ(a.minX() - b.maxX(), 50);
        EXPECT_DOUBLE_EQ(r.edges[size_t(i - 100)].points.front().x, a.minX());
      }
      EXPECT_EQ(r.edges[size_t(i - 100)].points.size(), 2u);
    }
    // Every cluster frame holds its members.
    for (int c = 0; c < 100; ++c)
      for (int leaf = 100; leaf < 130; ++leaf)
        EXPECT_TRUE(r.frames[size_t(c)].insetBy(-1e-9, -1e-9).contains({r.frames[size_t(leaf)].minX(), r.frames[size_t(leaf)].minY()}));
    EXPECT_TRUE(r.edges[29].points.empty());  // a loop has no straight route
  }
  // The same chain without the clusters is laid out in full.
  std::vector<Edge> chain;
  for (int i = 0; i < 3; ++i) {
    Edge e = joins(i, i + 1);
    e.minLength = 100;
    chain.push_back(e);
  }
  EXPECT_FALSE(layout({box(10, 10), box(10, 10), box(10, 10), box(10, 10)}, chain).simplified);
}

// Past the cap the rows keep id order within a rank, at the node separation.
TEST(LayeredNodeCap, RowsInIdOrder) {
  Graph g = buildPlainGraph({box(40, 30), box(60, 20), box(30, 30), box(10, 10)},
                            {joins(1, 3), joins(0, 3), joins(2, 3)}, {});
  PipelineReport report = runPipeline(g, Stage::placed, {}, {}, 3);
  ASSERT_TRUE(report.simplified);
  EXPECT_EQ(g.nodes[0].x, 20);
  EXPECT_EQ(g.nodes[1].x, 40 + 50 + 30);
  EXPECT_EQ(g.nodes[2].x, 40 + 50 + 60 + 50 + 15);
  EXPECT_EQ(g.nodes[0].y, 15);
  EXPECT_EQ(g.nodes[3].y, 30 + 50 + 5);
  EXPECT_EQ(countPlacedNodes(g, 100), 4 + 3);  // a dummy on each edge's middle rank
}

// Long edges cost a rank per dummy: the cap counts the ranks with the nodes,
// so a chain whose nodes alone fit goes to the plain placement, and ordering
// builds no layer graph for a rank with one node.
TEST(LayeredNodeCap, RanksCountWithTheNodes) {
  std::vector<Node> nodes(4, box(10, 10));
  std::vector<Edge> chain;
  for (int i = 0; i < 3; ++i) {
    Edge e = joins(i, i + 1);
    e.minLength = 100;
    chain.push_back(e);
  }
  Graph g = buildPlainGraph(nodes, chain, {});
  runPipeline(g, Stage::ranked);
  assignRankMinMax(g);
  EXPECT_EQ(countPlacedNodes(g, kNodeCap), 601);  // 4 nodes, 597 dummies
  EXPECT_EQ(layoutSize(g, kNodeCap), 601 + 601);  // and ranks 0 to 600
  EXPECT_EQ(layoutSize(g, 100), 101);             // stops past the limit
  Graph fits = buildPlainGraph(nodes, chain, {});
  EXPECT_TRUE(runPipeline(fits, Stage::placed, {}, {}, 1100).simplified);
  Graph full = buildPlainGraph(nodes, chain, {});
  EXPECT_FALSE(runPipeline(full, Stage::ordered, {}, {}, 1300).simplified);
  std::vector<RankValue> ranks;
  for (RankValue r = 1; r <= 600; ++r) ranks.push_back(r);
  EXPECT_TRUE(Order::buildLayerGraphs(full, ranks, true).empty());
}

// A labelled edge between clusters (and from a cluster to a node) is cut at
// the frames; its label sits on the part that is drawn, clear of both
// frames, whether the clusters stand apart in rank or side by side.
TEST(LayeredClusterEdges, LabelsOnTheDrawnRoute) {
  // A (0) holds 2 → 3 → 4, B (1) holds 5 → 6, node 7 outside.
  std::vector<Node> nodes = {box(0, 0),     box(0, 0),     box(40, 30, 0), box(40, 30, 0),
                             box(40, 30, 0), box(40, 30, 1), box(40, 30, 1), box(40, 30)};
  for (Direction d : {Direction::topToBottom, Direction::leftToRight}) {
    for (int64_t minLength : {1, 4}) {
      Edge ab = joins(0, 1), ac = joins(0, 7);
      ab.labelSize = ac.labelSize = {80, 20};
      ab.minLength = minLength;
      Options options;
      options.direction = d;
      Result r = layout(nodes, {joins(2, 3), joins(3, 4), joins(5, 6), ab, ac}, options);
      for (size_t e : {3u, 4u}) {
        SCOPED_TRACE(testing::Message() << int(d) << " " << minLength << " " << e);
        const Route &route = r.edges[e];
        ASSERT_TRUE(route.label);
        const Rect box{{route.label->x - 40, route.label->y - 10}, {80, 20}};
        for (size_t frame : {size_t(0), e == 3 ? size_t(1) : size_t(7)}) {
          const Rect f = r.frames[frame];
          EXPECT_FALSE(box.minX() < f.maxX() && f.minX() < box.maxX() && box.minY() < f.maxY() && f.minY() < box.maxY())
              << "label overlaps frame " << frame;
        }
        bool onRoute = false;
        for (const Point &p : route.points) onRoute = onRoute || (p.x == route.label->x && p.y == route.label->y);
        EXPECT_TRUE(onRoute);
      }
    }
  }
}

// A loop's label stands beyond the loop's apex, and a node's later loops
// go round the labels of the earlier ones, in every direction.
TEST(LayeredSelfEdges, LoopsClearTheirLabels) {
  auto crosses = [](const Route &route, const Rect &label) {
    const Rect inner = label.insetBy(1, 1);
    for (size_t i = 1; i < route.points.size(); ++i)
      for (int k = 0; k <= 64; ++k) {
        const Point a = route.points[i - 1], b = route.points[i];
        if (inner.contains({a.x + (b.x - a.x) * k / 64, a.y + (b.y - a.y) * k / 64})) return true;
      }
    return false;
  };
  for (Direction d : {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight, Direction::rightToLeft}) {
    SCOPED_TRACE(int(d));
    Edge first = joins(0, 0), second = joins(0, 0);
    first.labelSize = {80, 20};
    second.labelSize = {100, 20};
    Options options;
    options.direction = d;
    Result r = layout({box(40, 40), box(40, 40)}, {first, second, joins(0, 1)}, options);
    std::vector<Rect> labels;
    for (size_t e : {0u, 1u}) {
      ASSERT_TRUE(r.edges[e].label);
      const Edge &edge = e == 0 ? first : second;
      labels.push_back({{r.edges[e].label->x - edge.labelSize.width / 2, r.edges[e].label->y - edge.labelSize.height / 2},
                        edge.labelSize});
    }
    EXPECT_FALSE(crosses(r.edges[0], labels[0]));
    EXPECT_FALSE(crosses(r.edges[1], labels[1]));
    EXPECT_FALSE(crosses(r.edges[1], labels[0]));
  }
}

// A node's loops leave it apart, square out of its outline, and stay
// beside it nested, however far the layout set their room: a box, a small
// box and a bar (whose short side holds no two legs), with and without
// labels, in every direction. Before, every leg aimed at the node's middle,
// so the legs of several loops met in one point under one another's heads
// and ran along one another, out to where the layout had left their room.
TEST(LayeredSelfEdges, LoopsLeaveTheirNodeApart) {
  struct Case {
    Node node;
    bool labelled;
  };
  const Case cases[] = {{box(60, 40), false}, {box(60, 40), true}, {box(30, 24), false}, {box(80, 8), true}};
  const auto onOutline = [](Point p, const Rect &f) {
    const bool across = p.x >= f.minX() - 1e-6 && p.x <= f.maxX() + 1e-6;
    const bool along = p.y >= f.minY() - 1e-6 && p.y <= f.maxY() + 1e-6;
    return (across && (std::abs(p.y - f.minY()) < 1e-6 || std::abs(p.y - f.maxY()) < 1e-6)) ||
           (along && (std::abs(p.x - f.minX()) < 1e-6 || std::abs(p.x - f.maxX()) < 1e-6));
  };
  for (Direction d : {Direction::topToBottom, Direction::bottomToTop, Direction::leftToRight, Direction::rightToLeft})
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << int(d) << " " << c.node.width << "x" << c.node.height << " " << c.labelled);
      Options options;
      options.direction = d;
      // A wide neighbour in the next rank pulls the loops' room away.
      std::vector<Edge> edges{joins(0, 1), joins(1, 2), joins(0, 2)};
      for (int k = 0; k < 3; ++k) {
        Edge loop = joins(0, 0);
        if (c.labelled) loop.labelSize = {40, 12};
        edges.push_back(loop);
      }
      Result r = layout({c.node, box(300, 30), box(40, 40)}, edges, options);
      const Rect &f = r.frames[0];
      std::vector<Point> ends;
      for (size_t e = 3; e < 6; ++e) {
        const std::vector<Point> &points = r.edges[e].points;
        ASSERT_GE(points.size(), 4u);
        for (const auto &[end, next] : {std::pair{points[0], points[1]}, std::pair{points.back(), points[points.size() - 2]}}) {
          EXPECT_TRUE(onOutline(end, f)) << end.x << "," << end.y;
          EXPECT_TRUE(std::abs(end.x - next.x) < 1e-6 || std::abs(end.y - next.y) < 1e-6);  // square out
          ends.push_back(end);
        }
        // Beside its node: no farther out than the loops and labels before it.
        for (Point p : points) EXPECT_LT(f.insetBy(-150, -150).contains(p) ? 0 : 1, 1) << p.x << "," << p.y;
      }
      // Ends on one side stand a head's width apart; ends round a corner
      // or across a bar a little less.
      const auto side = [&](Point p) {
        return std::abs(p.x - f.minX()) < 1e-6 ? 0 : std::abs(p.x - f.maxX()) < 1e-6 ? 1 : p.y < f.midY() ? 2 : 3;
      };
      for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j)
          EXPECT_GE(std::hypot(ends[i].x - ends[j].x, ends[i].y - ends[j].y), side(ends[i]) == side(ends[j]) ? 10 : 8)
              << i << " " << j;
    }
}

// A placement down the page that stands wider than the width asked, only
// because its long lines keep straight, packs within it: the boxes keep
// apart, every route still ends on its boxes, and a cluster's box holds
// none but its members. One that cannot come within it stays as it was.
// A packed placement may stand wholly left of the origin; its extent is
// still its own.
TEST(LayeredLayout, PacksLongLinesIntoTheWidth) {
  int packed = 0, kept = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const int n = 12 + int(random() % 20);
    std::vector<Node> nodes;
    for (int v = 0; v < n; ++v) nodes.push_back(box(40 + double(random() % 120), 30));
    // A few clusters over runs of nodes, some graphs none.
    const int clusters = int(random() % 3);
    for (int c = 0; c < clusters; ++c) {
      nodes.push_back(box(0, 0));
      for (int v = c * 4; v < c * 4 + 3 && v < n; ++v) nodes[size_t(v)].parent = int64_t(nodes.size() - 1);
    }
    std::vector<Edge> edges;
    for (int v = 1; v < n; ++v) edges.push_back(joins(int64_t(random() % v), v));
    for (int k = 0; k < n / 2; ++k) edges.push_back(joins(int64_t(random() % n), int64_t(random() % n)));
    Options options;
    const Result straight = layout(nodes, edges, options);
    options.fitWidth = straight.size.width * 0.8;
    options.packToFit = true;
    const Result r = layout(nodes, edges, options);
    SCOPED_TRACE(seed);
    expectFinite(r);
    EXPECT_LE(r.size.width, straight.size.width + 1e-6);
    if (r.size.width < straight.size.width - 1) {
      ++packed;
      EXPECT_LE(r.size.width, options.fitWidth + 1);
    } else {
      ++kept;
      EXPECT_EQ(r.size.width, straight.size.width);
    }
    for (size_t v = 0; v < size_t(n); ++v) {
      for (size_t w = v + 1; w < size_t(n); ++w) EXPECT_FALSE(r.frames[v].intersects(r.frames[w])) << v << " " << w;
      for (size_t c = size_t(n); c < nodes.size(); ++c)
        if (nodes[v].parent != int64_t(c)) EXPECT_FALSE(r.frames[c].intersects(r.frames[v])) << c << " holds " << v;
    }
    for (size_t e = 0; e < edges.size(); ++e) {
      if (edges[e].from == edges[e].to || r.edges[e].points.empty()) continue;
      EXPECT_TRUE(r.frames[size_t(edges[e].from)].insetBy(-1, -1).contains(r.edges[e].points.front())) << e;
      EXPECT_TRUE(r.frames[size_t(edges[e].to)].insetBy(-1, -1).contains(r.edges[e].points.back())) << e;
    }
  }
  // The seeds hold both cases.
  EXPECT_GT(packed, 10);
  EXPECT_GT(kept, 0);
}

// Packing's usual tries close in on the width from above and may stop a
// point or two over it; packed closely, such a placement comes within it,
// its boxes still apart. One the usual tries pack is packed as before.
TEST(LayeredLayout, PackingCloselyComesWithinTheWidth) {
  int closer = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const int n = 12 + int(random() % 20);
    std::vector<Node> nodes;
    for (int v = 0; v < n; ++v) nodes.push_back(box(40 + double(random() % 120), 30));
    std::vector<Edge> edges;
    for (int v = 1; v < n; ++v) edges.push_back(joins(int64_t(random() % v), v));
    for (int k = 0; k < n / 2; ++k) edges.push_back(joins(int64_t(random() % n), int64_t(random() % n)));
    Options options;
    const Result straight = layout(nodes, edges, options);
    options.fitWidth = straight.size.width * 0.6;
    options.packToFit = true;
    const Result usual = layout(nodes, edges, options);
    options.packClosely = true;
    const Result close = layout(nodes, edges, options);
    SCOPED_TRACE(seed);
    const bool packed = usual.size.width < straight.size.width - 1;
    if (packed) EXPECT_EQ(close.size.width, usual.size.width);
    if (close.size.width >= straight.size.width - 1) continue;
    closer += !packed;
    EXPECT_LE(close.size.width, options.fitWidth + 1);
    for (size_t v = 0; v < size_t(n); ++v)
      for (size_t w = v + 1; w < size_t(n); ++w) EXPECT_FALSE(close.frames[v].intersects(close.frames[w])) << v << " " << w;
  }
  EXPECT_GT(closer, 0);
}

// A long line's lane squeezed round the far side of a short box in a tall
// rank, between ranks where it stands on the near side, turns sharply at
// the box's corner: the drawn curve, cutting that turn, bulges into the
// box where the straight legs and the chord across the turn pass clear.
// The route runs down past the box's side through its rank instead.
TEST(LayeredRoutes, SharpTurnRoundABoxKeepsTheCurveOutOfIt) {
  Graph g;
  const NodeId from = placeNode(g, 1283, 300, 120, 40, 5);
  placeNode(g, 1000, 478, 100, 47, 6);
  placeNode(g, 1239, 589.5, 185, 127, 7);  // makes the rank tall
  const NodeId box = placeNode(g, 1401, 589.5, 40, 42, 7);
  placeNode(g, 1000, 722, 100, 89, 8);
  const NodeId to = placeNode(g, 1298, 850, 120, 40, 9);
  EdgeLabel route;
  route.points = {{1283, 478}, {1456, 590}, {1298, 722}};
  const EdgeId e = g.addEdge(from, to, g.addLabel(route));
  keepLegsInBands(g, rankBands(g));
  std::vector<Point> points = g.label(e).points;
  points.insert(points.begin(), Point{1283, 320});
  points.push_back({1298, 830});
  const NodeLabel &b = g.nodes[box];
  const Rect inner = Rect{b.x - b.width / 2, b.y - b.height / 2, b.width, b.height}.insetBy(1, 1);
  for (Point p : smoothed(points)) EXPECT_FALSE(inner.contains(p)) << p.x << ", " << p.y;
}

// Another edge's label may stand in a node's rank beside it: a line
// heading aslant into the node, or out of it, passed through that label
// on its way between the node and the gap. It turns into (out of) the
// node along the rank axis, from the gap, instead.
TEST(LayeredRoutes, AnEndLegKeepsOffALabelBesideItsNode) {
  struct Case {
    const char *name;
    bool atStart;  // the label beside the line's start, else its end
  };
  for (const Case c : {Case{"label beside the end", false}, Case{"label beside the start", true}}) {
    SCOPED_TRACE(c.name);
    Graph g;
    // The node on rank 2 with the label just left of it, taller than it;
    // the line's other end far to the left, two ranks up (or down).
    const NodeId near = placeNode(g, 330, 200, 60, 40, 2), other = placeNode(g, 100, c.atStart ? 440 : -40, 60, 40, c.atStart ? 4 : 0);
    EdgeLabel line;
    line.points = {{100, c.atStart ? 400.0 : 0.0}};
    const EdgeId e = c.atStart ? g.addEdge(near, other, g.addLabel(line)) : g.addEdge(other, near, g.addLabel(line));
    NodeLabel label;
    label.x = 270, label.y = 200, label.width = 60, label.height = 80, label.rank = 2;
    label.dummy = NodeLabel::Dummy::edgeLabel;
    label.edgeLabel = g.addLabel(EdgeLabel{});
    g.addNode(label);
    keepLegsInBands(g, rankBands(g));
    std::vector<Point> points = g.label(e).points;
    const NodeLabel &from = g.nodes[g.edgeSource[e]], &to = g.nodes[g.edgeTarget[e]];
    points.insert(points.begin(), Point{from.x, from.y});
    points.push_back({to.x, to.y});
    const Rect box = Rect{240, 160, 60, 80}.insetBy(1, 1);
    for (Point p : smoothed(points)) EXPECT_FALSE(box.contains(p)) << p.x << ", " << p.y;
  }
}

// A node's loop stands on its right with its label beyond it, in room its
// rank kept for them: a line slanting down past them toward a place
// farther right in that rank ran into the label where its curve cut the
// corner. The loop's label is kept off like any other in the rank: the
// line crosses the band along the rank axis.
TEST(LayeredRoutes, ALegKeepsOffALoopsLabel) {
  Graph g;
  const NodeId looped = placeNode(g, 100, 200, 60, 40, 2);
  EdgeLabel loop;
  loop.points = {{130, 190}, {160, 192}, {160, 208}, {130, 210}};
  loop.labelCenter = Point{240, 200};
  loop.width = 140, loop.height = 26;
  g.addEdge(looped, looped, g.addLabel(loop));
  EdgeLabel line;
  line.points = {{220, 110}, {335, 200}, {335, 300}};
  const EdgeId e = g.addEdge(placeNode(g, 220, 0, 60, 40, 0), placeNode(g, 335, 400, 60, 40, 4), g.addLabel(line));
  keepLegsInBands(g, rankBands(g));
  std::vector<Point> points = g.label(e).points;
  points.insert(points.begin(), Point{220, 0});
  points.push_back({335, 400});
  const Rect label = Rect{170, 187, 140, 26}.insetBy(1, 1);
  for (Point p : smoothed(points)) EXPECT_FALSE(label.contains(p)) << p.x << ", " << p.y;
}

// A loop with no label stands on its node's right in room of its own all
// the same: a line slanting down past the node toward a place farther
// right in that rank, its turn just past the loop's reach, crosses the
// band along the rank axis rather than cut across the loop.
TEST(LayeredRoutes, ALegKeepsOffAnUnlabelledLoop) {
  Graph g;
  const NodeId looped = placeNode(g, 100, 200, 60, 120, 2);
  EdgeLabel loop;
  loop.points = {{130, 160}, {160, 162}, {160, 238}, {130, 240}};
  g.addEdge(looped, looped, g.addLabel(loop));
  EdgeLabel line;
  line.points = {{110, 100}, {185, 200}, {185, 300}};
  const EdgeId e = g.addEdge(placeNode(g, 110, 0, 60, 40, 0), placeNode(g, 185, 400, 60, 40, 4), g.addLabel(line));
  keepLegsInBands(g, rankBands(g));
  std::vector<Point> points = g.label(e).points;
  points.insert(points.begin(), Point{110, 0});
  points.push_back({185, 400});
  const Rect reach = Rect{130, 160, 30, 80}.insetBy(-1, -1);
  for (Point p : smoothed(points)) EXPECT_FALSE(reach.contains(p)) << p.x << ", " << p.y;
}

// Where one leg across a gap drops on to its end just where another drops
// from its start, the first takes a track below the other's, so that the
// two drops do not run down one line between their tracks; so it does
// when the legs head opposite ways and the first was given the top track.
TEST(LayeredRoutes, DropsAtOnePlaceKeepTheirTracksInOrder) {
  struct Case {
    const char *name;
    double intoX, outToX;  // where the leg dropping on at 700 starts; where the one dropping off there ends
  };
  for (const Case c : {Case{"the leg on heads right, the leg off left", 100, 300},
                       Case{"the leg on heads left, the leg off right", 1300, 1000}}) {
    SCOPED_TRACE(c.name);
    Graph g;
    const auto place = [&](double x, RankValue rank) {
      NodeLabel n;
      n.x = x, n.y = rank ? 120 : 20, n.width = 60, n.height = 40, n.rank = rank;
      return g.addNode(n);
    };
    EdgeLabel on, off;
    on.points = {{c.intoX, 40}, {700, 100}};
    off.points = {{700, 40}, {c.outToX, 100}};
    const EdgeId into = g.addEdge(place(c.intoX, 0), place(700, 1), g.addLabel(on));
    const EdgeId out = g.addEdge(place(700, 0), place(c.outToX, 1), g.addLabel(off));
    onTracks(g, rankBands(g));
    const std::vector<Point> &a = g.label(into).points, &b = g.label(out).points;
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    // Each drop at 700: the one on from its track down, the one off down to its track.
    EXPECT_DOUBLE_EQ(a[3].x, 700);
    EXPECT_DOUBLE_EQ(b[1].x, 700);
    EXPECT_LT(b[1].y, a[3].y);
  }
}

// A leg across a gap may have to stay under one leg (that drops from its
// start where this one drops on to its end) and over another (that drops
// on to its end where this one drops from its start) given a track above
// the first: the latter moves under it, and each keeps its drops off the
// others', whichever way the gap is mirrored.
TEST(LayeredRoutes, ALegBetweenTwoItMustStayUnderAndOverTakesTheTrackBetween) {
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "as laid");
    Graph g;
    const auto x = [&](double at) { return mirrored ? 1400 - at : at; };
    // Each leg: where it drops from its start, where it drops on to its end.
    const auto leg = [&](double upperX, double lowerX) {
      EdgeLabel label;
      label.points = {{x(upperX), 40}, {x(lowerX), 100}};
      return g.addEdge(placeNode(g, x(upperX), 20, 60, 40, 0), placeNode(g, x(lowerX), 120, 60, 40, 1), g.addLabel(label));
    };
    const EdgeId under = leg(166, 378), over = leg(54, 600), between = leg(378, 54);
    onTracks(g, rankBands(g));
    const auto trackOf = [&](EdgeId e) {
      const std::vector<Point> &points = g.label(e).points;
      EXPECT_EQ(points.size(), 6u);
      return points.size() > 1 ? points[1].y : 0.0;
    };
    EXPECT_LT(trackOf(over), trackOf(between));
    EXPECT_LT(trackOf(between), trackOf(under));
  }
}

// A node's nested loops reach well into the gap beside its rank, their
// legs out to the apex at a slant: a line turning far across that gap on
// a track through the loops' reach would run along such a leg. The track
// keeps clear of them, the gap growing where it must, and the loops move
// whole with their node.
TEST(LayeredRoutes, TracksKeepClearOfLoops) {
  struct Case {
    const char *name;
    bool loopsAbove;  // on the upper rank, reaching down into the gap
  };
  for (const Case c : {Case{"loops below the gap", false}, Case{"loops above the gap", true}}) {
    SCOPED_TRACE(c.name);
    Graph g;
    // The line's ends: its start beside the loops' node, its end far across.
    const NodeId from = placeNode(g, 100, c.loopsAbove ? 100 : 20, 60, 40, c.loopsAbove ? 2 : 0);
    const NodeId to = placeNode(g, 800, c.loopsAbove ? 20 : 100, 60, 40, c.loopsAbove ? 0 : 2);
    const NodeId looped = placeNode(g, 300, c.loopsAbove ? 20 : 100, 60, 40, c.loopsAbove ? 0 : 2);
    EdgeLabel line;
    line.points = {{100, c.loopsAbove ? 80.0 : 40.0}};
    const EdgeId e = g.addEdge(from, to, g.addLabel(line));
    // A loop out of the right side, its slanted legs 35 past the node's
    // top and bottom (the gap between the ranks is 40 deep).
    const double y = g.nodes[looped].y;
    EdgeLabel loop;
    loop.points = {{330, y - 14}, {330, y - 35}, {450, y - 55}, {480, y - 55}, {510, y - 20},
                   {510, y + 20}, {480, y + 55}, {450, y + 55}, {330, y + 35}, {330, y + 14}};
    const EdgeId l = g.addEdge(looped, looped, g.addLabel(loop));
    keepLegsInBands(g, rankBands(g));
    const std::vector<Point> &route = g.label(e).points, &drawn = g.label(l).points;
    // The loop kept its shape beside its node.
    EXPECT_DOUBLE_EQ(drawn[1].y - g.nodes[looped].y, -35);
    EXPECT_DOUBLE_EQ(drawn[6].y - g.nodes[looped].y, 55);
    const auto nearest = [&](Point p) {
      double d = INFINITY;
      for (size_t i = 0; i + 1 < drawn.size(); ++i) {
        const Point a = drawn[i], b = drawn[i + 1];
        const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        const double t = l2 > 0 ? std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0) : 0;
        d = std::min(d, std::hypot(p.x - a.x - t * (b.x - a.x), p.y - a.y - t * (b.y - a.y)));
      }
      return d;
    };
    int across = 0;
    double closest = INFINITY;
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Point a = route[i], b = route[i + 1];
      if (std::abs(a.y - b.y) > 1e-6 || std::abs(a.x - b.x) < 100) continue;
      ++across;
      for (double x = std::min(a.x, b.x); x <= std::max(a.x, b.x); x += 1) closest = std::min(closest, nearest({x, a.y}));
    }
    EXPECT_EQ(across, 1);
    EXPECT_GT(closest, 3);
  }
}

// Sideways, a loop's label keeps the input's axes (the loop is off the
// graph while the rest is swapped): a label long along the rank axis
// reaches past its node into the gap, and a track there keeps clear of it.
TEST(LayeredRoutes, TracksKeepClearOfALoopsLabelSideways) {
  Graph g;
  g.direction = Direction::leftToRight;
  const NodeId from = placeNode(g, 100, 20, 60, 40, 0);
  const NodeId to = placeNode(g, 800, 100, 60, 40, 2);
  const NodeId looped = placeNode(g, 300, 100, 60, 40, 2);
  EdgeLabel line;
  line.points = {{100, 40}};
  const EdgeId e = g.addEdge(from, to, g.addLabel(line));
  EdgeLabel loop;
  loop.points = {{330, 86}, {450, 70}, {510, 90}, {510, 110}, {450, 130}, {330, 114}};
  // 100 long across the page, which is along the ranks here: from 50 to
  // 150, 30 into the gap between the bands (40 to 80).
  loop.width = 100, loop.height = 20;
  loop.labelCenter = Point{520, 100};
  g.addEdge(looped, looped, g.addLabel(loop));
  keepLegsInBands(g, rankBands(g));
  int across = 0;
  const std::vector<Point> &route = g.label(e).points;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const Point a = route[i], b = route[i + 1];
    if (std::abs(a.y - b.y) > 1e-6 || std::max(a.x, b.x) < 510 || std::min(a.x, b.x) > 530) continue;
    ++across;
    EXPECT_LT(a.y, 50 - 3);
  }
  EXPECT_EQ(across, 1);
}

// A line turns onto its track across a gap a stem's length past the side
// it leaves: a marker's length where an arrowhead stands at that end, and
// sideways, where a gap's depth widens the drawing, less where none does,
// though still clear of the side.
TEST(LayeredRoutes, APlainEndTurnsNearerItsNodeSideways) {
  for (const Direction direction : {Direction::leftToRight, Direction::topToBottom}) {
    const bool sideways = direction == Direction::leftToRight;
    SCOPED_TRACE(sideways ? "sideways" : "down the page");
    std::map<bool, double> turnAt;  // by whether the start is marked
    for (const bool marked : {true, false}) {
      Graph g;
      g.direction = direction;
      const NodeId from = placeNode(g, 500, 100, 90, 40, 0);
      for (const double lane : {300.0, 450.0}) {
        NodeLabel dummy;
        dummy.x = 500 + lane, dummy.y = 200, dummy.width = 10, dummy.height = 10, dummy.rank = 1;
        dummy.dummy = NodeLabel::Dummy::edge;
        g.addNode(dummy);
        const NodeId to = placeNode(g, 500 + lane, 300, 60, 40, 2);
        EdgeLabel route;
        route.points = {{500 + lane, 200}};
        route.marked = {marked, true};
        g.addEdge(from, to, g.addLabel(route));
      }
      keepLegsInBands(g, rankBands(g));
      double nearest = INFINITY;
      for (EdgeId e : g.edgeIDs())
        for (const Point p : g.label(e).points)
          if (p.y > 120 + 3 && p.y < 195) nearest = std::min(nearest, p.y - 120);
      turnAt[marked] = nearest;
    }
    EXPECT_GE(turnAt[true], 20);
    if (sideways) {
      EXPECT_LT(turnAt[false], turnAt[true]);
      EXPECT_GE(turnAt[false], 10);
    } else {
      EXPECT_DOUBLE_EQ(turnAt[false], turnAt[true]);
    }
  }
}

namespace {

// The longest stretch, in points, along which `a` keeps within 2 pt of `b`
// (both sampled about a point apart).
double longestBeside(const std::vector<Point> &a, const std::vector<Point> &b) {
  double longest = 0, now = 0;
  for (size_t i = 1; i < a.size(); ++i) {
    const bool near = std::any_of(b.begin(), b.end(), [&](Point q) { return std::hypot(a[i].x - q.x, a[i].y - q.y) < 2; });
    now = near ? now + std::hypot(a[i].x - a[i - 1].x, a[i].y - a[i - 1].y) : 0;
    longest = std::max(longest, now);
  }
  return longest;
}

}  // namespace

// A line passing a box goes straight down through the box's rank; a long
// line beside it, whose lane stands a little off that leg in the rank and
// farther off it in the ranks above and below, curved across the leg at a
// slant so shallow that the two read as one line for a stretch. It runs
// straight through the rank too, beside the leg.
TEST(LayeredRoutes, ACurveBesideAStraightLegKeepsOffIt) {
  struct Case {
    double lane, beside;  // the long line's place in the box's rank, and in the ranks about it
  };
  for (const Case c : {Case{1470, 1430}, Case{1444, 1480}}) {
    Graph g;
    const NodeId from = placeNode(g, 1283, 300, 120, 40, 5);
    placeNode(g, 1239, 589.5, 185, 127, 7);  // makes the rank tall
    placeNode(g, 1401, 589.5, 40, 42, 7);    // the box the first line passes
    const NodeId to = placeNode(g, 1298, 850, 120, 40, 9);
    EdgeLabel passing;
    passing.points = {{1283, 478}, {1456, 590}, {1298, 722}};
    const EdgeId leg = g.addEdge(from, to, g.addLabel(passing));
    const NodeId top = placeNode(g, c.beside, 300, 60, 40, 5), bottom = placeNode(g, c.beside, 850, 60, 40, 9);
    EdgeLabel lane;
    lane.points = {{c.beside, 478}, {c.lane, 590}, {c.beside, 722}};
    const EdgeId beside = g.addEdge(top, bottom, g.addLabel(lane));
    keepLegsInBands(g, rankBands(g));
    EXPECT_LT(longestBeside(drawnRoute(g, beside, top, bottom), drawnRoute(g, leg, from, to)), 8) << c.lane;
  }
}

// A narrow node whose top (bottom) holds more lines than it has room to
// turn out apart, some of them setting off flat toward nodes far across:
// those no longer come in aslant across the gap, along its tracks, but
// cross it on a track, drop beside the node's flank and come in square to
// it, each at a height of its own, the drops apart. A mark too small to
// stand two lines apart up its flank still takes a lone one at its middle.
TEST(LayeredRoutes, FlatLegsAtACrowdedSideComeInOverTheFlank) {
  struct Line {
    Point far;   // where the line turns from the node's rank, far across
    bool up;     // from the node up to it, else from it down to the node
  };
  struct Case {
    const char *name;
    std::vector<Line> flat;
    std::vector<Point> beside;  // lines the crowded side holds besides
    double size = 42;           // the narrow node's width and height
  };
  const std::vector<Case> cases = {
      {"two from far across above", {{{700, 40}, false}, {{900, 40}, false}}, {{100, 60}}},
      {"one from far across below", {{{800, 160}, true}}, {{100, 140}, {110, 140}}},
      {"a head from far across above into a small mark", {{{700, 40}, false}}, {}, 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    const auto place = [&](double x, double y, double w, RankValue rank, double h = 42) {
      NodeLabel n;
      n.x = x, n.y = y, n.width = w, n.height = h, n.rank = rank;
      return g.addNode(n);
    };
    const NodeId narrow = place(100, 101, c.size, 2, c.size);
    const auto join = [&](NodeId other, Point via, bool up) {
      EdgeLabel route;
      route.points = {via};
      return up ? g.addEdge(narrow, other, g.addLabel(route)) : g.addEdge(other, narrow, g.addLabel(route));
    };
    std::vector<EdgeId> flat;
    for (const Line &line : c.flat)
      flat.push_back(join(place(line.far.x, line.up ? 181 : 20, 60, line.up ? 4 : 0), line.far, line.up));
    for (const Point &p : c.beside) join(place(p.x, p.y > 101 ? 181 : 20, 60, p.y > 101 ? 4 : 0), p, p.y > 101);
    keepLegsInBands(g, rankBands(g));
    const NodeLabel &n = g.nodes[narrow];
    std::set<double> heights, drops;
    for (size_t k = 0; k < flat.size(); ++k) {
      std::vector<Point> route = g.label(flat[k]).points;
      if (c.flat[k].up) std::reverse(route.begin(), route.end());
      ASSERT_GE(route.size(), 4u);
      // The way in: square into the right flank, from a drop beside it.
      const Point in = route.back(), drop = route[route.size() - 2];
      EXPECT_NEAR(in.x, n.x + n.width / 2, 2.5);
      EXPECT_LT(std::abs(in.y - n.y), n.height / 2 - 4);
      EXPECT_DOUBLE_EQ(drop.y, in.y);
      EXPECT_GE(drop.x - in.x, 12);
      heights.insert(in.y);
      drops.insert(drop.x);
      // The leg across the gap runs level, on a track.
      bool level = false;
      for (size_t i = 0; i + 1 < route.size(); ++i)
        level |= route[i].y == route[i + 1].y && std::abs(route[i].x - route[i + 1].x) > 100;
      EXPECT_TRUE(level);
    }
    EXPECT_EQ(heights.size(), flat.size());
    EXPECT_EQ(drops.size(), flat.size());
    for (auto a = heights.begin(); a != heights.end() && std::next(a) != heights.end(); ++a)
      EXPECT_GE(*std::next(a) - *a, 10);
  }
}

// A line that comes along a track and drops past a tall box stands
// straight down from the track's corner; a long line beside it, running
// straight down to a label's rank and stepping over a little in the box's
// rank, curved across that drop at a slant so shallow that the two read as
// one line for a stretch. It runs straight through the box's rank, beside
// the drop.
TEST(LayeredRoutes, ACurveBesideAnotherLinesDropKeepsOffIt) {
  for (const double lane : {320.0, 326.0}) {  // the long line's place in the box's rank
    Graph g;
    const NodeId from = placeNode(g, 100, 100, 60, 40, 1), top = placeNode(g, 300, 100, 60, 40, 1);
    placeNode(g, 600, 250, 20, 10, 2);     // the label's rank
    placeNode(g, 150, 375, 260, 180, 3);   // the tall box
    const NodeId to = placeNode(g, 310, 600, 60, 40, 4), bottom = placeNode(g, lane, 600, 60, 40, 4);
    EdgeLabel dropping;
    dropping.points = {{100, 250}, {310, 375}};
    const EdgeId drop = g.addEdge(from, to, g.addLabel(dropping));
    EdgeLabel along;
    along.points = {{300, 250}, {lane, 375}};
    const EdgeId beside = g.addEdge(top, bottom, g.addLabel(along));
    keepLegsInBands(g, rankBands(g));
    EXPECT_LT(longestBeside(drawnRoute(g, beside, top, bottom), drawnRoute(g, drop, from, to)), 8) << lane;
  }
}

// A zigzag turned straight through a tall box's rank, beside a line
// standing straight there, is a straight line itself: a line looked at
// before it, stepping over a little in that rank, curved across its run
// down from its track at a slant so shallow the two read as one line for
// a stretch. That line runs straight through the rank too, beside it.
TEST(LayeredRoutes, ACurveBesideALineTurnedStraightKeepsOffIt) {
  Graph g;
  const NodeId stepSource = placeNode(g, 145, 860, 40, 40, 0), zigSource = placeNode(g, 400, 860, 40, 40, 0);
  const NodeId standSource = placeNode(g, 174, 860, 20, 40, 0);
  placeNode(g, 700, 1006, 40, 46, 1);
  placeNode(g, 700, 1144, 120, 180, 2);  // the tall box
  placeNode(g, 700, 1283, 40, 46, 3);
  const NodeId stepTarget = placeNode(g, 98, 1420, 40, 40, 4), zigTarget = placeNode(g, 285, 1420, 40, 40, 4);
  const NodeId standTarget = placeNode(g, 174, 1420, 20, 40, 4);
  // The stepping line comes first: it is looked at before the zigzag turns.
  const EdgeId step = addRoute(g, stepSource, stepTarget, {{145, 1006}, {98, 1144}, {98, 1283}});
  const EdgeId zig = addRoute(g, zigSource, zigTarget, {{298, 1006}, {118, 1144}, {285, 1283}});
  addRoute(g, standSource, standTarget, {{174, 1006}, {174, 1144}, {174, 1283}});
  keepLegsInBands(g, rankBands(g));
  EXPECT_LT(longestBeside(drawnRoute(g, step, stepSource, stepTarget), drawnRoute(g, zig, zigSource, zigTarget)), 8);
}

// A line straight down to just above a tall box's rank, stepping over in
// that rank past another line standing straight there, swings to its new
// lane before the rank more across than along, yet steeply enough to cross
// the tracks there plainly: left a curve, it ran down the other line for a
// stretch. It turns straight into the rank, beside the other line.
TEST(LayeredRoutes, AShortSwingIntoARankKeepsOffTheLineThere) {
  Graph g;
  const NodeId stepSource = placeNode(g, 250, 0, 40, 40, 0), standSource = placeNode(g, 200, 0, 20, 40, 0);
  placeNode(g, 600, 150, 40, 40, 1);
  placeNode(g, 600, 300, 120, 200, 2);  // the tall box
  placeNode(g, 600, 450, 40, 40, 3);
  const NodeId stepTarget = placeNode(g, 180, 600, 40, 40, 4), standTarget = placeNode(g, 200, 600, 20, 40, 4);
  const EdgeId step = addRoute(g, stepSource, stepTarget, {{250, 150}, {180, 300}, {180, 450}});
  const EdgeId stand = addRoute(g, standSource, standTarget, {{200, 150}, {200, 300}, {200, 450}});
  keepLegsInBands(g, rankBands(g));
  EXPECT_LT(longestBeside(drawnRoute(g, step, stepSource, stepTarget), drawnRoute(g, stand, standSource, standTarget)), 8);
}

// Columns of chains joined by long links that skip most ranks: packed,
// two such lanes squeezed side by side between columns stand straight,
// rather than sway from side to side at every rank.
TEST(LayeredLayout, PackedLanesSideBySideStandStraight) {
  constexpr int columns = 8, rows = 8;
  std::vector<Node> nodes(columns * rows, box(150, 30));
  const auto at = [&](int column, int row) { return int64_t(column % columns * rows + row); };
  std::vector<Edge> edges;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r + 1 < rows; ++r) edges.push_back(joins(at(c, r), at(c, r + 1)));
  const size_t chains = edges.size();
  for (int c = 0; c < columns; ++c) {
    edges.push_back(joins(at(c, 0), at(c + 3, rows - 1)));
    edges.push_back(joins(at(c, 1), at(c + 5, rows - 2)));
  }
  Options options;
  options.rankSeparation = 30;
  const Result straight = layout(nodes, edges, options);
  options.fitWidth = straight.size.width * 0.75;
  options.packToFit = true;
  const Result r = layout(nodes, edges, options);
  ASSERT_LE(r.size.width, options.fitWidth + 1);
  for (size_t e = chains; e < edges.size(); ++e) {
    // Where the route turns from heading one way across to the other.
    int sways = 0, heading = 0;
    const std::vector<Point> &points = r.edges[e].points;
    for (size_t i = 1; i < points.size(); ++i) {
      const double dx = points[i].x - points[i - 1].x;
      if (std::abs(dx) < 0.5) continue;
      const int now = dx > 0 ? 1 : -1;
      sways += heading != 0 && now != heading;
      heading = now;
    }
    // Out of its box, across on a track and into its end is three; a lane
    // that sways does so at every rank.
    EXPECT_LE(sways, 3) << e;
  }
}

// Lines leaving the foot of a node, one to a lane straight under it and
// the others far off to one side. On a side with room the row of ports
// slides over that lane and its line runs on straight; on a narrow side
// its line, turned aside, crosses back to its lane under the others'
// tracks. Either way no two lines run along one line, as a line back to
// its lane down a neighbour's port did.
TEST(LayeredRoutes, LinesOutOfOneSideKeepOffOneAnother) {
  for (const double width : {90.0, 200.0})
    for (const double way : {1.0, -1.0}) {
      Graph g;
      const auto place = [&](double x, double y, double w, double h, RankValue rank, NodeLabel::Dummy dummy) {
        NodeLabel n;
        n.x = x, n.y = y, n.width = w, n.height = h, n.rank = rank, n.dummy = dummy;
        return g.addNode(n);
      };
      const NodeId from = place(500, 100, width, 40, 0, NodeLabel::Dummy::none);
      std::vector<EdgeId> edges;
      for (const double lane : {0.0, 300.0, 450.0}) {
        const double x = 500 + way * lane;
        place(x, 200, 10, 10, 1, NodeLabel::Dummy::edge);
        const NodeId to = place(x, 300, 60, 40, 2, NodeLabel::Dummy::none);
        EdgeLabel route;
        route.points = {{x, 200}};
        edges.push_back(g.addEdge(from, to, g.addLabel(route)));
      }
      keepLegsInBands(g, rankBands(g));
      SCOPED_TRACE(testing::Message() << "width " << width << ", way " << way);
      // Pieces along either axis of two routes on one line, overlapping.
      for (size_t a = 0; a < edges.size(); ++a)
        for (size_t b = a + 1; b < edges.size(); ++b) {
          const std::vector<Point> &p = g.label(edges[a]).points, &q = g.label(edges[b]).points;
          for (size_t i = 1; i < p.size(); ++i)
            for (size_t j = 1; j < q.size(); ++j)
              for (const bool down : {true, false}) {
                const auto at = [&](Point v) { return down ? v.x : v.y; };
                const auto along = [&](Point v) { return down ? v.y : v.x; };
                if (std::abs(at(p[i]) - at(p[i - 1])) > 0.5 || std::abs(at(q[j]) - at(q[j - 1])) > 0.5 ||
                    std::abs(at(p[i]) - at(q[j])) > 0.5)
                  continue;
                const double overlap = std::min(std::max(along(p[i]), along(p[i - 1])), std::max(along(q[j]), along(q[j - 1]))) -
                                       std::max(std::min(along(p[i]), along(p[i - 1])), std::min(along(q[j]), along(q[j - 1])));
                EXPECT_LE(overlap, 1) << "routes " << a << " and " << b;
              }
        }
      // With room, the line to the lane under the node never turns.
      if (width > 100) {
        for (const Point v : g.label(edges[0]).points) EXPECT_NEAR(v.x, 500, 1e-6);
      }
    }
}

// Sideways, each rank is a column as wide as its widest box. A wide leaf on
// a side branch and a wide box with no links, ranked next to the first
// box, would each widen a column of narrow boxes; they move to the column
// a wide box of the chain already makes wide. A drawing that already
// stands within the width keeps its ranks.
TEST(LayeredLayout, SidewaysWideBoxesShareAColumn) {
  for (const bool clustered : {false, true})
    for (const Direction direction : {Direction::leftToRight, Direction::rightToLeft}) {
      const std::optional<int64_t> in = clustered ? std::optional<int64_t>(6) : std::nullopt;
      std::vector<Node> nodes{box(40, 40, in), box(40, 40, in), box(300, 40, in), box(40, 40, in), box(300, 40, in),
                              box(300, 40, in)};
      if (clustered) nodes.push_back(box(0, 0));
      const std::vector<Edge> edges{joins(0, 1), joins(1, 2), joins(2, 3), joins(0, 4)};
      Options options;
      options.direction = direction;
      // The columns themselves, not boxes closing up within them.
      options.compactToFit = false;
      const Result plain = layout(nodes, edges, options);
      options.fitWidth = 600;
      const Result narrow = layout(nodes, edges, options);
      expectFinite(narrow);
      EXPECT_LT(narrow.size.width, plain.size.width - 500) << clustered;
      for (size_t v : {4, 5}) EXPECT_NEAR(narrow.frames[v].midX(), narrow.frames[2].midX(), 1e-6) << clustered << " " << v;
      for (size_t v = 0; v < 6; ++v)
        for (size_t w = v + 1; w < 6; ++w) EXPECT_FALSE(narrow.frames[v].intersects(narrow.frames[w])) << v << " " << w;
      options.fitWidth = plain.size.width + 100;
      const Result fits = layout(nodes, edges, options);
      for (size_t v = 0; v < 6; ++v) EXPECT_EQ(fits.frames[v], plain.frames[v]) << v;
    }
}

namespace {

// Whether `p` lies on the outline of `frame`, or within a point of it.
bool onOutline(Point p, const Rect &frame) {
  const bool within = p.x >= frame.minX() - 1 && p.x <= frame.maxX() + 1 && p.y >= frame.minY() - 1 && p.y <= frame.maxY() + 1;
  const bool inside = p.x > frame.minX() + 1 && p.x < frame.maxX() - 1 && p.y > frame.minY() + 1 && p.y < frame.maxY() - 1;
  return within && !inside;
}

bool holds(const Rect &outer, const Rect &inner) {
  return inner.minX() >= outer.minX() - 1e-6 && inner.maxX() <= outer.maxX() + 1e-6 && inner.minY() >= outer.minY() - 1e-6 &&
         inner.maxY() <= outer.maxY() + 1e-6;
}

// The distance from `p` to the nearest leg of `points`.
double fromRoute(Point p, const std::vector<Point> &points) {
  double nearest = std::hypot(p.x - points.front().x, p.y - points.front().y);
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const Point a = points[k], b = points[k + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return nearest;
}

}  // namespace

// Sideways, a wide box in one chain and a wide box a rank further on in a
// chain beside it each widen a column of their own, though neither stands
// across from the other. A drawing wider than the width closes up along
// its ranks: each wide box comes up to its own chain's narrow boxes.
// Nothing comes to overlap, lines still leave and reach their boxes with
// their legs heading as before, labels stay on their lines or beside their
// loops, and a cluster
// still holds its boxes and its title. A drawing within the width stands
// as laid out.
TEST(LayeredLayout, SidewaysBoxesCloseUpBesideTheirOwnNeighbours) {
  for (const bool clustered : {false, true})
    for (const Direction direction : {Direction::leftToRight, Direction::rightToLeft}) {
      const std::optional<int64_t> in = clustered ? std::optional<int64_t>(6) : std::nullopt;
      std::vector<Node> nodes{box(40, 40), box(300, 40), box(40, 40, in), box(40, 40), box(40, 40, in), box(300, 40, in)};
      if (clustered) nodes.push_back({0, 0, std::nullopt, {250, 20}});
      std::vector<Edge> edges{joins(0, 1), joins(1, 2), joins(3, 4), joins(4, 5), joins(0, 4), joins(2, 2)};
      edges[3].labelSize = {60, 20};
      edges[5].labelSize = {50, 20};
      Options options;
      options.direction = direction;
      const Result plain = layout(nodes, edges, options);
      options.fitWidth = plain.size.width - 100;
      const Result close = layout(nodes, edges, options);
      expectFinite(close);
      const auto where = [&](size_t v) { return std::to_string(clustered) + " " + std::to_string(int(direction)) + " " + std::to_string(v); };
      EXPECT_LT(close.size.width, plain.size.width - 200) << where(0);
      for (size_t v = 0; v < 6; ++v) {
        EXPECT_EQ(close.frames[v].size, plain.frames[v].size) << where(v);
        EXPECT_EQ(close.frames[v].minY(), plain.frames[v].minY()) << where(v);
        EXPECT_GE(close.frames[v].minX(), options.margin - 1e-6) << where(v);
        EXPECT_LE(close.frames[v].maxX(), close.size.width - options.margin + 1e-6) << where(v);
        for (size_t w = v + 1; w < 6; ++w) EXPECT_FALSE(close.frames[v].intersects(close.frames[w])) << where(v) << " " << w;
      }
      for (size_t e = 0; e < edges.size(); ++e) {
        const std::vector<Point> &was = plain.edges[e].points, &now = close.edges[e].points;
        ASSERT_EQ(now.size(), was.size()) << where(e);
        EXPECT_TRUE(onOutline(now.front(), close.frames[size_t(edges[e].from)])) << where(e);
        EXPECT_TRUE(onOutline(now.back(), close.frames[size_t(edges[e].to)])) << where(e);
        for (size_t k = 0; k + 1 < now.size(); ++k) {
          EXPECT_NEAR(now[k + 1].y - now[k].y, was[k + 1].y - was[k].y, 1e-6) << where(e) << " " << k;
          // A leg across the ranks stays across; one along them keeps its way.
          if (std::abs(was[k + 1].x - was[k].x) <= 0.5) EXPECT_NEAR(now[k + 1].x, now[k].x, 0.5) << where(e) << " " << k;
          else EXPECT_EQ(now[k + 1].x > now[k].x, was[k + 1].x > was[k].x) << where(e) << " " << k;
        }
      }
      ASSERT_TRUE(close.edges[3].label);
      EXPECT_LT(fromRoute(*close.edges[3].label, close.edges[3].points), 1) << where(3);
      // A loop's label beside the loop stays where it stood by its box.
      ASSERT_TRUE(close.edges[5].label && plain.edges[5].label);
      EXPECT_NEAR(close.edges[5].label->x - close.frames[2].minX(), plain.edges[5].label->x - plain.frames[2].minX(), 1e-6);
      if (clustered) {
        const Rect &cluster = close.frames[6];
        for (size_t v : {2, 4, 5}) EXPECT_TRUE(holds(cluster, close.frames[v])) << where(v);
        EXPECT_GE(cluster.width(), 250) << where(6);
        EXPECT_TRUE(holds(cluster, close.titles[6])) << where(6);
      }
      options.fitWidth = plain.size.width;
      const Result fits = layout(nodes, edges, options);
      for (size_t v = 0; v < nodes.size(); ++v) EXPECT_EQ(fits.frames[v], plain.frames[v]) << where(v);
    }
}
