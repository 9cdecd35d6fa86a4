// Every flowchart of the fixtures and of the Mermaid examples package, drawn,
// can be read: cluster frames nest or keep apart, labels neither overlap nor
// hide under titles, contents start below their cluster's title, and every
// marker sits on a leg of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "FlowSupport.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

namespace fs = std::filesystem;
using graphics::Point;
using graphics::Rect;
using Kind = DiagramSource::Kind;

constexpr double slack = 0.5;

std::string read(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Case {
  std::string name, text;
};

// The fences of the Markdown fixtures and the .mmd files of the fixtures.
std::vector<Case> corpus() {
  const fs::path fixtures(LUMARD_FIXTURES_DIR);
  std::vector<Case> cases;
  for (const char *md : {"flowchart.md", "diagrams.md"}) {
    const std::string text = read(fixtures / md);
    const std::regex fence("```mermaid\n([\\s\\S]*?)```");
    int k = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), fence), end; it != end; ++it)
      cases.push_back({std::string(md) + "#" + std::to_string(k++), (*it)[1].str()});
  }
  cases.push_back({"flowchart.mmd", read(fixtures / "mermaid" / "flowchart.mmd")});
  for (const auto &entry : fs::directory_iterator(fixtures / "mermaid" / "examples"))
    if (entry.path().extension() == ".mmd") cases.push_back({entry.path().filename().string(), read(entry.path())});
  return cases;
}

bool flowchartKind(Kind k) {
  return k == Kind::flowchart || k == Kind::usecase || k == Kind::swimlane || k == Kind::agentflow;
}

bool overlap(const Rect &a, const Rect &b) {
  return a.minX() < b.maxX() - slack && b.minX() < a.maxX() - slack && a.minY() < b.maxY() - slack &&
         b.minY() < a.maxY() - slack;
}

bool holds(const Rect &outer, const Rect &inner) {
  return outer.minX() <= inner.minX() + slack && outer.maxX() >= inner.maxX() - slack &&
         outer.minY() <= inner.minY() + slack && outer.maxY() >= inner.maxY() - slack;
}

bool apartOrNested(const Rect &a, const Rect &b) { return !overlap(a, b) || holds(a, b) || holds(b, a); }

std::string describe(const Rect &r) {
  std::ostringstream out;
  out << "(" << r.minX() << ", " << r.minY() << ", " << r.size.width << " x " << r.size.height << ")";
  return out.str();
}

// Where the drawing puts a cluster's title.
Rect titleBox(const FlowchartLayout::Graph &g, const FlowchartLayout::Placement &p, const Rect &frame, int v) {
  const graphics::Size size = g.labels[v].size;
  const double x = size_t(v) < p.titles.size() && !p.titles[v].isEmpty() ? p.titles[v].midX() : frame.midX();
  return {{x - size.width / 2, frame.minY() + 4}, size};
}

void checkReadable(const DiagramSource &source, const DiagramText &text) {
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, text);
  const FlowchartLayout::Placement p = FlowchartLayout::place(g);
  const std::vector<Rect> frames = FlowchartLayout::drawnFrames(g, p);
  const DiagramScene scene = FlowchartLayout::draw(source, g, p);
  const int n = int(g.nodes.size());

  std::vector<int> clusters;
  for (int v = 0; v < n; ++v)
    if (g.cluster[v]) clusters.push_back(v);
  std::vector<Rect> titles;
  for (int v : clusters) titles.push_back(g.labels[v].empty() ? Rect{} : titleBox(g, p, frames[v], v));

  for (size_t i = 0; i < clusters.size(); ++i) {
    const int v = clusters[i];
    for (size_t j = i + 1; j < clusters.size(); ++j)
      EXPECT_TRUE(apartOrNested(frames[v], frames[clusters[j]]))
          << "cluster frames cross: " << describe(frames[v]) << " " << describe(frames[clusters[j]]);
    if (titles[i].isEmpty()) continue;
    EXPECT_TRUE(holds(frames[v], titles[i])) << "title outside its frame " << describe(titles[i]);
    // Nothing inside starts above the title's band; no other node, title or
    // frame meets the title.
    const double below = frames[v].minY() + FlowchartLayout::titleRoom(g.labels[v]);
    for (int u = 0; u < n; ++u) {
      if (u == v) continue;
      bool inside = false;
      for (auto q = g.nodes[u].parent; q; q = g.nodes[size_t(*q)].parent)
        if (*q == v) inside = true;
      if (inside) {
        EXPECT_GE(frames[u].minY(), below - slack) << "content above the title of " << describe(frames[v]);
        EXPECT_TRUE(holds(frames[v], frames[u])) << "content outside " << describe(frames[v]);
      }
      if (!g.cluster[u]) EXPECT_FALSE(overlap(titles[i], frames[u])) << "title on a node " << describe(frames[u]);
      else if (!holds(frames[u], titles[i]))
        EXPECT_FALSE(overlap(titles[i], frames[u])) << "a frame cuts a title " << describe(frames[u]);
    }
    for (size_t j = i + 1; j < clusters.size(); ++j)
      EXPECT_FALSE(overlap(titles[i], titles[j])) << "titles meet " << describe(titles[i]) << describe(titles[j]);
    for (const auto &label : scene.labels)
      if (!holds(label.frame, titles[i]) && !holds(label.frame, frames[v]))
        EXPECT_FALSE(overlap(titles[i], label.frame)) << "a label on a title " << unicode::encodeUtf8(label.text);
  }

  for (size_t i = 0; i < scene.labels.size(); ++i)
    for (size_t j = i + 1; j < scene.labels.size(); ++j)
      EXPECT_TRUE(apartOrNested(scene.labels[i].frame, scene.labels[j].frame))
          << "labels overlap: " << unicode::encodeUtf8(scene.labels[i].text) << " "
          << describe(scene.labels[i].frame) << " and " << unicode::encodeUtf8(scene.labels[j].text) << " "
          << describe(scene.labels[j].frame);

  const auto lines = FlowchartLayout::edgeLines(source, g, p, frames);
  for (size_t e = 0; e < lines.size(); ++e) {
    const auto &points = lines[e].points;
    if (points.size() < 2) continue;
    const uint8_t markers = source.elements[g.edgeElements[e]].shape;
    auto leg = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    if (markers & 15) EXPECT_GE(leg(points.back(), points[points.size() - 2]), slack) << "edge " << e << " head";
    if (markers >> 4) EXPECT_GE(leg(points.front(), points[1]), slack) << "edge " << e << " start marker";
  }
}

// The shapes that hid titles, cut frames or lost arrowheads.
TEST(FlowchartReadability, TitledClustersAndEdgesIntoThem) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      // A 3-line node above a cluster whose title wraps.
      "flowchart TB\n  top[\"one<br>two<br>three\"] --> x\n"
      "  subgraph S[A cluster title long enough to wrap onto a second line and then a third one]\n    x --> y\n  end\n",
      "graph LR\n  subgraph outer\n    subgraph inner\n      A\n    end\n  end\n",
      "graph TB\n  subgraph outer\n    subgraph inner\n      A\n    end\n  end\n",
      // Side by side, then stacked siblings.
      "flowchart TB\n  subgraph one[A first rather wide title]\n    a\n  end\n"
      "  subgraph two[A second rather wide title]\n    b\n  end\n",
      "flowchart TB\n  subgraph p[Parent]\n    subgraph s1[First]\n      a\n    end\n"
      "    subgraph s2[Second]\n      b\n    end\n  end\n  a --> b\n",
      // Edges entering through the bottom (TB) or the right side (LR).
      "flowchart TB\n  subgraph S\n    a --> b\n  end\n  b --> c\n  c --> S\n",
      "flowchart LR\n  subgraph S\n    a --> b\n  end\n  b --> c\n  c --> S\n",
      "flowchart BT\n  subgraph S[Up]\n    a --> b\n  end\n  b --> c\n  c <--> S\n",
      "flowchart RL\n  subgraph S[Left]\n    a --> b\n  end\n  b --> c\n  c --o S\n",
      // A title far wider than its one node, in a cluster laid out alone.
      "flowchart TB\n  subgraph S[A title far wider than the node]\n    direction LR\n    a\n  end\n  b --> c\n",
      "flowchart LR\n  subgraph S[A title far wider than the node]\n    a\n  end\n  b --> a\n",
      "flowchart TB\n  subgraph S[A title far wider than the node]\n    a\n  end\n  b --> a\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    checkReadable(DiagramSource::parse(mermaid), text);
  }
}

// A label placed at a sharp corner of its route, which the drawn curve
// rounds well inside: the label moves onto the line as drawn, clear of
// the nodes.
TEST(FlowchartReadability, ALabelAtARoundedCornerStaysOnItsLine) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  struct Corner {
    const char *mermaid;
    double out;  // how far the corner stands off the straight way
  };
  const Corner cases[] = {
      {"flowchart LR\n  a[Orders] -->|Z| b[Ledger]\n", 80},
      {"flowchart TD\n  a[Orders] -.->|sends| b[Ledger]\n", -60},
      {"flowchart LR\n  a[Orders] ==>|writes to| b[Ledger]\n  b --> c[Stock]\n", 120},
      {"agentflow-beta\n  flow Work\n    a[Orders]\n    b[Ledger]\n  end\n  a -->|fetch 20| b\n", -90},
  };
  for (const Corner &c : cases) {
    SCOPED_TRACE(c.mermaid);
    const DiagramSource source = DiagramSource::parse(c.mermaid);
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, text);
    FlowchartLayout::Placement p = FlowchartLayout::place(g);
    ASSERT_FALSE(p.routes.empty());
    const std::vector<Rect> frames = FlowchartLayout::drawnFrames(g, p);
    std::vector<Point> &points = p.routes[0].points;
    ASSERT_GE(points.size(), 2u);
    const Point a = points.front(), b = points.back();
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Point corner{(a.x + b.x) / 2 - c.out * (b.y - a.y) / length, (a.y + b.y) / 2 + c.out * (b.x - a.x) / length};
    points = {a, corner, b};
    p.routes[0].label = corner;
    const auto lines = FlowchartLayout::edgeLines(source, g, p, frames);
    ASSERT_TRUE(lines[0].label);
    const Point at = *lines[0].label;
    double nearest = INFINITY;
    for (const Point &q : FlowchartLayout::samples(FlowchartLayout::curve(lines[0].points, lines[0].curve), 1))
      nearest = std::min(nearest, std::hypot(q.x - at.x, q.y - at.y));
    EXPECT_LE(nearest, 4);
    const graphics::Size size = g.edgeLabels[0].size;
    const Rect box{{at.x - size.width / 2, at.y - size.height / 2}, size};
    for (size_t v = 0; v < g.nodes.size(); ++v)
      if (!g.cluster[v]) EXPECT_FALSE(overlap(box, frames[v])) << "label on " << describe(frames[v]);
  }
}

// A flowchart-family source laid out up to its lines, as the drawing lays
// it out; built in place, as the graph reads the source it holds.
struct LaidOut {
  LaidOut(const char *mermaid, const DiagramText &text)
      : source(DiagramSource::parse(mermaid)), g(FlowchartLayout::read(source, text)), p(FlowchartLayout::place(g)),
        frames(FlowchartLayout::drawnFrames(g, p)), lines(FlowchartLayout::edgeLines(source, g, p, frames)) {}
  const DiagramSource source;
  const FlowchartLayout::Graph g;
  const FlowchartLayout::Placement p;
  const std::vector<Rect> frames;
  const std::vector<FlowchartLayout::EdgeLine> lines;
};

// The ends of the lines at a node with loops: its loops' ends, and the
// ends its other lines have there.
struct LoopedEnds {
  int looped = -1;
  std::vector<Point> loopEnds, ends;
};

LoopedEnds loopedEnds(const LaidOut &laid) {
  LoopedEnds out;
  for (const auto &[from, to] : laid.p.ends)
    if (from == to) out.looped = from;
  for (size_t e = 0; e < laid.lines.size(); ++e) {
    const auto [from, to] = laid.p.ends[e];
    const auto &points = laid.lines[e].points;
    if (points.size() < 2) continue;
    if (from == to && from == out.looped) out.loopEnds.insert(out.loopEnds.end(), {points.front(), points.back()});
    else if (from == out.looped) out.ends.push_back(points.front());
    else if (to == out.looped) out.ends.push_back(points.back());
  }
  return out;
}

// Loops on a round or slanted outline: each end runs on along its leg to
// the outline, so the ends stand as far apart as the legs, where aimed at
// the node's middle they closed up and their heads met.
TEST(FlowchartReadability, LoopEndsOnARoundOutlineKeepTheirLegsApart) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      "flowchart LR\n  a(((order render<br>store queue merge 1)))\n  a --> a\n  a -->|token account 207| a\n",
      "flowchart LR\n  a{{ship 0}}\n  a --x a\n  a --> b[Ledger]\n",
      "flowchart LR\n  a([store 1])\n  a --o a\n  a --> a\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const LaidOut laid(mermaid, text);
    const auto &[source, g, p, frames, lines] = laid;
    std::vector<Point> ends;
    for (size_t e = 0; e < lines.size(); ++e) {
      const auto [from, to] = p.ends[e];
      if (from != to || lines[e].points.size() < 2) continue;
      const Rect o = FlowchartLayout::outline(g, from, frames[size_t(from)]);
      for (const Point end : {lines[e].points.front(), lines[e].points.back()}) {
        const Point on = g.shapes[size_t(from)].boundary(o, end);
        EXPECT_LE(std::hypot(on.x - end.x, on.y - end.y), 0.5) << "loop " << e << " ends off the outline";
        ends.push_back(end);
      }
    }
    ASSERT_GE(ends.size(), 2u);
    for (size_t i = 0; i < ends.size(); ++i)
      for (size_t j = i + 1; j < ends.size(); ++j)
        EXPECT_GE(std::hypot(ends[i].x - ends[j].x, ends[i].y - ends[j].y), 10) << i << " " << j;
  }
}

// Loops on a round or slanted outline, nested or beside other lines'
// ends: every end on the node stands apart round its rim, where the loops'
// ends aimed at the middle closed up, or another line's end fell among
// them, and their heads met.
TEST(FlowchartReadability, EndsRoundALoopedRimStandApart) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      "flowchart LR\n  a{client 0}\n  a -->|server order check ledger| a\n  a --> a\n  b[B] --> a\n  b -->|D| a\n"
      "  a <--> b\n",
      "flowchart TD\n  m((M))\n  m -->|server merge 235| m\n  m --x|check token 236| m\n  n[N] --> m\n  n --> m\n"
      "  m --o n\n",
      "flowchart LR\n  h{{hex}}\n  h --> h\n  h --o h\n  h --> h\n  h --> k[K]\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const LaidOut laid(mermaid, text);
    const auto &[source, g, p, frames, lines] = laid;
    const auto [looped, loopEnds, ends] = loopedEnds(laid);
    ASSERT_GE(looped, 0);
    const Rect o = FlowchartLayout::outline(g, looped, frames[size_t(looped)]);
    ASSERT_GE(loopEnds.size(), 4u);
    for (const Point end : loopEnds) {
      const Point on = g.shapes[size_t(looped)].boundary(o, end);
      EXPECT_LE(std::hypot(on.x - end.x, on.y - end.y), 0.5) << "a loop's end off the outline";
    }
    // A head's width and a gap from every other end.
    for (size_t i = 0; i < loopEnds.size(); ++i) {
      for (size_t j = i + 1; j < loopEnds.size(); ++j)
        EXPECT_GE(std::hypot(loopEnds[i].x - loopEnds[j].x, loopEnds[i].y - loopEnds[j].y), 12) << i << " " << j;
      for (const Point end : ends)
        EXPECT_GE(std::hypot(loopEnds[i].x - end.x, loopEnds[i].y - end.y), 12) << i << " and another line's";
    }
  }
}

// A node's loops are placed with their routes; the ends of its other
// lines, spread along the side the loops stand on, keep off the loops'
// ends rather than landing on one, where a head or cross there read as
// the loop's.
TEST(FlowchartReadability, EndsBesideALoopKeepOffItsEnds) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      "agentflow-beta\n  flow F\n    a[(\"ship token 0\")]\n    b[(\"B\")]\n    c[/\"server render review 3\"/]\n"
      "    l[\"L\"]\n  end\n  a --> b\n  b --> a\n  a ==>|\"Interoperabilityconsiderations203\"| c\n  c --> l\n  l --> c\n"
      "  a <--> b\n  a ==>|\"render 213\"| b\n  b --> a\n  a --- a\n  a ==> a\n  c --x|\"queue client index 217\"| a\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const LaidOut laid(mermaid, text);
    const auto [looped, loopEnds, ends] = loopedEnds(laid);
    ASSERT_GE(loopEnds.size(), 2u);
    double least = INFINITY;
    for (const Point end : ends)
      for (const Point loop : loopEnds) least = std::min(least, std::hypot(end.x - loop.x, end.y - loop.y));
    // Farther than a stroke's width and a little air either side: here
    // the cross's line ended on the loop's start, spread along the side
    // as if the loops were not there.
    EXPECT_GT(least, 3);
  }
}

// An end on a curve (an ellipse's rim, a cylinder's base) squared to its
// box's side where its slanted leg ran beside a neighbour's (a line into
// the same node, a twin line) turned onto that neighbour and ran along it.
TEST(FlowchartReadability, AnEndSquaredOffACurveKeepsOffItsNeighbour) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      "usecase-beta\n"
      "  actor a0(\"cache 100\")\n"
      "  actor a1(\"Größe café 101\")\n"
      "  actor a2(\"account 102\")\n"
      "  actor a3(\"token 103\")\n"
      "  n0(\"signal store 0\")\n"
      "  n1(\"ledger 1\")\n"
      "  n2(\"ship ledger store 2\")\n"
      "  n3(\"review index 3\")\n"
      "  n4(\"account 4\")\n"
      "  n5(\"Interoperabilityconsiderations5withoutanyspaces\")\n"
      "  n6(\"Interoperabilityconsiderations6withoutanyspaces\")\n"
      "  a1 --> n0 : \"Interoperabilityconsiderations200withoutanyspaces\"\n"
      "  a3 --> n1 : \"注文 確認 201\"\n"
      "  a0 --> n2\n"
      "  a3 --> n3\n"
      "  a1 --> n4\n"
      "  a3 --> n5\n"
      "  a1 --> n6\n"
      "  n0 --> n2\n"
      "  n2 --> n3\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const LaidOut laid(mermaid, text);
    const auto &[source, g, p, frames, lines] = laid;
    double along = 0;
    for (size_t e = 0; e < lines.size(); ++e)
      for (size_t f = e + 1; f < lines.size(); ++f)
        for (size_t i = 1; i < lines[e].points.size(); ++i)
          for (size_t k = 1; k < lines[f].points.size(); ++k)
            along += FlowchartLayout::runAlong(lines[e].points[i - 1], lines[e].points[i], lines[f].points[k - 1],
                                               lines[f].points[k], 3);
    EXPECT_EQ(along, 0);
  }
}

// Lines spread along a side that an outline leaves for a notch or a slant
// within the box: an end on that part of the outline is not squared to
// the box's side, where the head's stretch ran inside the shape and the
// shape, drawn over it, hid the head.
TEST(FlowchartReadability, AHeadOnANotchStandsOutsideTheShape) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const cases[] = {
      "flowchart LR\n  a[store route account 2] --> b>\"Interoperabilityconsiderations9<br>withoutanyspaces\"]\n",
      "flowchart LR\n  a[store] --> b{{\"review fetch report<br>update 15\"}}\n",
      "flowchart LR\n  a[store] --> b[\\\"review fetch report<br>update 15\"/]\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const DiagramSource source = DiagramSource::parse(mermaid);
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, text);
    FlowchartLayout::Placement p = FlowchartLayout::place(g);
    ASSERT_EQ(p.routes.size(), 1u);
    const std::vector<Rect> frames = FlowchartLayout::drawnFrames(g, p);
    const int n = p.ends[0].second;
    const Rect &frame = frames[size_t(n)];
    // Coming in from above, onto the box's side a little below its top
    // corner: where the outline has left the side for its notch or slant.
    std::vector<Point> &points = p.routes[0].points;
    const Point end{frame.minX(), frame.minY() + 10};
    points = {points.front(), {end.x - 80, end.y - 14}, end};
    const auto lines = FlowchartLayout::edgeLines(source, g, p, frames);
    const auto &drawn = lines[0].points;
    ASSERT_GE(drawn.size(), 2u);
    const NodeShape &shape = g.shapes[size_t(n)];
    const Rect o = FlowchartLayout::outline(g, n, frame);
    const Point tip = drawn.back(), before = drawn[drawn.size() - 2];
    const double leg = std::hypot(before.x - tip.x, before.y - tip.y);
    ASSERT_GT(leg, 0);
    // The head's base, a head's length back along the last leg.
    const Point base{tip.x + 9 * (before.x - tip.x) / leg, tip.y + 9 * (before.y - tip.y) / leg};
    const Point on = shape.boundary(o, base), mid{o.midX(), o.midY()};
    EXPECT_GE(std::hypot(base.x - mid.x, base.y - mid.y), std::hypot(on.x - mid.x, on.y - mid.y) - 0.5)
        << "head under its node";
  }
}

// A narrow flag's notch reaches past its middle: a line aimed at the
// notch's apex from above, beside or below it ends where it first meets
// the outline, and no stretch of it runs on hidden under the fill.
TEST(FlowchartReadability, ALineIntoANotchEndsWhereItMeetsTheOutline) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const DiagramSource source = DiagramSource::parse("flowchart LR\n  a[store] --> b>\"A\"]\n");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, text);
  const FlowchartLayout::Placement placed = FlowchartLayout::place(g);
  ASSERT_EQ(placed.routes.size(), 1u);
  const std::vector<Rect> frames = FlowchartLayout::drawnFrames(g, placed);
  const int n = placed.ends[0].second;
  const NodeShape &shape = g.shapes[size_t(n)];
  const Rect o = FlowchartLayout::outline(g, n, frames[size_t(n)]);
  const Point apex = shape.polygon(o).back();
  const Point froms[] = {{apex.x - 80, o.minY() - 30}, {apex.x - 80, apex.y}, {apex.x - 80, o.maxY() + 30},
                         {apex.x - 20, o.minY() - 60}};
  for (const Point from : froms) {
    SCOPED_TRACE(::testing::Message() << "from " << from.x - apex.x << ", " << from.y - apex.y);
    FlowchartLayout::Placement p = placed;
    p.routes[0].points = {p.routes[0].points.front(), {from.x - 40, from.y}, from, apex};
    const auto lines = FlowchartLayout::edgeLines(source, g, p, frames);
    const auto &drawn = lines[0].points;
    ASSERT_GE(drawn.size(), 2u);
    const Point tip = drawn.back(), before = drawn[drawn.size() - 2];
    for (double t = 0; t < 0.99; t += 0.01) {
      const Point q{before.x + t * (tip.x - before.x), before.y + t * (tip.y - before.y)};
      ASSERT_FALSE(shape.covers(o, q)) << "the line runs under the shape at " << q.x << ", " << q.y;
    }
  }
}

// Lines crowding one side of a slanted outline (a lean's, a trapezoid's,
// a hexagon's), coming in over each side of its box in turn: each ends
// on the outline, its last leg square to the box's side so that the heads
// lie side by side, a head's width apart across their legs, each head
// outside the shape. Drawn in towards the middle, ends spread along the
// box's side closed up on the slant, their last legs bent and their heads
// met; an end beyond a short flat side went on onto the slant beside it,
// and its head lay along it.
TEST(FlowchartReadability, EndsOnASlantedSideStandSquareAndApart) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const char *const shapes[] = {"[/\"update render<br>signal 3\"/]", "[\\\"update render<br>signal 3\"\\]",
                                "[/\"update render<br>signal 3\"\\]", "[\\\"update render<br>signal 3\"/]",
                                "{{\"update render<br>signal 3\"}}"};
  // The direction sets the box's side the lines come in over: left,
  // right, top, bottom.
  const char *const directions[] = {"LR", "RL", "TD", "BT"};
  constexpr double headWidth = 9, headLength = 9;
  for (const char *shapeText : shapes)
    for (int side = 0; side < 4; ++side) {
      const std::string mermaid = std::string("flowchart ") + directions[side] + "\n  a" + shapeText +
                                  "\n  b[ledger] --x a\n  c[route] --> a\n  d[store] --> a\n  e[queue] --> a\n";
      SCOPED_TRACE(mermaid);
      const LaidOut laid(mermaid.c_str(), text);
      const int n = laid.p.ends[0].second;
      const Rect o = FlowchartLayout::outline(laid.g, n, laid.frames[size_t(n)]);
      const NodeShape &shape = laid.g.shapes[size_t(n)];
      const std::vector<Point> polygon = shape.polygon(o);
      const auto toOutline = [&](Point q) {
        double least = INFINITY;
        for (size_t i = 0; i < polygon.size(); ++i) {
          const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
          const double dx = b.x - a.x, dy = b.y - a.y;
          const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          least = std::min(least, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
        return least;
      };
      const bool alongX = side >= 2;
      const Point mid{o.midX(), o.midY()};
      std::vector<double> across;
      for (const auto &line : laid.lines) {
        ASSERT_GE(line.points.size(), 2u);
        const Point tip = line.points.back(), before = line.points[line.points.size() - 2];
        EXPECT_LE(toOutline(tip), slack) << "end off the outline at " << tip.x << "," << tip.y;
        EXPECT_LE(std::abs(alongX ? before.x - tip.x : before.y - tip.y), slack)
            << "last leg aslant into " << tip.x << "," << tip.y;
        const double leg = std::hypot(before.x - tip.x, before.y - tip.y);
        ASSERT_GT(leg, 0);
        const Point base{tip.x + headLength * (before.x - tip.x) / leg, tip.y + headLength * (before.y - tip.y) / leg};
        const Point on = shape.boundary(o, base);
        EXPECT_GE(std::hypot(base.x - mid.x, base.y - mid.y), std::hypot(on.x - mid.x, on.y - mid.y) - slack)
            << "head under its node at " << tip.x << "," << tip.y;
        across.push_back(alongX ? tip.x : tip.y);
      }
      std::sort(across.begin(), across.end());
      for (size_t i = 1; i < across.size(); ++i) EXPECT_GE(across[i] - across[i - 1], headWidth - slack);
    }
}

TEST(FlowchartReadability, EveryFixtureAndExample) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  int checked = 0;
  for (const Case &c : corpus()) {
    const DiagramSource source = DiagramSource::parse(c.text);
    if (source.error || !flowchartKind(source.kind)) continue;
    SCOPED_TRACE(c.name);
    checkReadable(source, text);
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace lumard
