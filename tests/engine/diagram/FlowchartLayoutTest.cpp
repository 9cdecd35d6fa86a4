#include <gtest/gtest.h>

#include <cmath>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "LineRuns.h"
#include "SceneChecks.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/layered/SelfEdges.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

FlowchartLayout::Graph graphOf(const std::string &mermaid) {
  return FlowchartLayout::read(DiagramSource::parse(mermaid), labelText());
}

DiagramScene sceneOf(const std::string &mermaid) {
  return FlowchartLayout::scene(DiagramSource::parse(mermaid), labelText());
}

// The scene of a fixture under layered/, drawn as the page draws it.
DiagramScene layeredFixtureScene(const std::string &name) {
  const std::string source = test::readFile(std::string(LUMARD_FIXTURES_DIR) + "/layered/" + name);
  return DiagramRenderer::scene(DiagramSource::parse(source), test::readerStyle());
}

int nodeNamed(const DiagramSource &source, const FlowchartLayout::Graph &g, const std::string &id) {
  for (size_t v = 0; v < g.nodeElements.size(); ++v)
    if (source.text(source.elements[g.nodeElements[v]].id) == id) return int(v);
  return -1;
}

Point endOf(const graphics::Path &path) {
  const graphics::PathElement &e = path.elements().back();
  return e.kind == PathElementKind::curveTo ? e.points[2] : e.points[0];
}

// The edges of a scene: each line (an unfilled stroke) with the marker
// items drawn after it.
struct DrawnEdge {
  const DiagramShape *line;
  std::vector<const DiagramShape *> heads;
};

std::vector<DrawnEdge> edgesOf(const DiagramScene &scene) {
  std::vector<DrawnEdge> out;
  for (const DiagramItem &item : scene.items) {
    const DiagramShape *s = std::get_if<DiagramShape>(&item.payload);
    if (!s) continue;
    const bool edgeStroke = s->stroke && *s->stroke != DiagramPaint::of(Role::nodeStroke) &&
                            *s->stroke != DiagramPaint::of(Role::clusterStroke);
    // A line is one open subpath; the cross marker, also unfilled, is two.
    int subpaths = 0;
    for (const auto &e : s->path->elements()) subpaths += e.kind == PathElementKind::moveTo;
    if (edgeStroke && !s->fill && subpaths == 1) out.push_back({s, {}});
    else if (edgeStroke && !out.empty() && out.back().heads.empty()) out.back().heads.push_back(s);
  }
  return out;
}

TEST(FlowchartLayout, SpacingsAreWholeNumbersClampedAndFinite) {
  const std::pair<const char *, double> cases[] = {
      {"30", 30}, {" 30", 50}, {"30px", 50}, {"+30", 30}, {"3e1", 30}, {"", 50}, {"1e300", 1000},
      {"inf", 50}, {"nan", 50}, {"-5", 0}, {"30 ", 50},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(FlowchartLayout::spacing({{"k", text}}, "k"), expected) << '"' << text << '"';
  EXPECT_EQ(FlowchartLayout::spacing({}, "k"), 50);
  // A huge spacing used to overflow the coordinates.
  const DiagramScene huge = DiagramRenderer::scene(
      DiagramSource::parse("%%{init: {\"flowchart\": {\"nodeSpacing\": 1e300, \"rankSpacing\": 1e300}}}%%\n"
                           "graph LR\n  A --> B\n  A --> C\n"),
      test::readerStyle());
  EXPECT_TRUE(std::isfinite(huge.size.width) && std::isfinite(huge.size.height));
  EXPECT_EQ(huge.description.rfind(u"Flowchart", 0), 0u);
}

TEST(FlowchartLayout, DirectionFromTheHeader) {
  using D = LayeredLayout::Direction;
  EXPECT_EQ(graphOf("graph LR\nA-->B").direction, D::leftToRight);
  EXPECT_TRUE(graphOf("graph RL\nA-->B").horizontal);
  EXPECT_EQ(graphOf("graph BT\nA-->B").direction, D::bottomToTop);
  DiagramSource odd = DiagramSource::parse("graph LR\nA-->B");
  ASSERT_EQ(odd.elements[0].kind, 0);
  odd.elements[0].extra = 7;
  EXPECT_EQ(FlowchartLayout::read(odd, labelText()).direction, D::topToBottom);
  odd.elements.erase(odd.elements.begin());
  for (LumardDiagramElement &e : odd.elements) {
    if (e.a != LUMARD_NONE) --e.a;
    if (e.b != LUMARD_NONE) --e.b;
  }
  const FlowchartLayout::Graph headless = FlowchartLayout::read(odd, labelText());
  EXPECT_EQ(headless.direction, D::topToBottom);
  EXPECT_TRUE(headless.vertical);
  EXPECT_EQ(headless.edges.size(), 1u);
}

TEST(FlowchartLayout, ClassAndStyleStatements) {
  const std::string text =
      "graph TD\n"
      "  classDef a,b fill:#ff0000\n"
      "  classDef b stroke:#00ff00\n"
      "  classDef default fill:#0000ff\n"
      "  classDef thin stroke:#111111\n"
      "  style n1 fill:#222222\n"
      "  n1 --> n2 --> n3 --> n4\n"
      "  class n1 a\n"
      "  class n2 b\n"
      "  class n4 thin\n"
      "  subgraph S[Group]\n    n5\n  end\n";
  const DiagramSource source = DiagramSource::parse(text);
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  auto fillOf = [&](const char *id) { return g.styles[nodeNamed(source, g, id)].fill; };
  auto custom = [](uint32_t rgb) { return DiagramPaint::custom(graphics::Color::hex(rgb)); };
  // The style statement stood first and still wins over class a.
  EXPECT_EQ(fillOf("n1"), custom(0x222222));
  // Class b was replaced whole by its second definition.
  EXPECT_EQ(fillOf("n2"), std::nullopt);
  EXPECT_EQ(g.styles[nodeNamed(source, g, "n2")].stroke, custom(0x00ff00));
  // Unreached nodes take "default"; a node a class reached does not.
  EXPECT_EQ(fillOf("n3"), custom(0x0000ff));
  EXPECT_EQ(fillOf("n4"), std::nullopt);
  // Clusters never take "default": the group's box keeps the cluster fill.
  const DiagramScene scene = FlowchartLayout::draw(source, g, FlowchartLayout::place(g));
  const DiagramShape &box = std::get<DiagramShape>(scene.items.at(0).payload);
  EXPECT_EQ(box.fill, DiagramPaint::of(Role::clusterFill));
  EXPECT_EQ(scene.labels.at(0).text, u"Group");
}

TEST(FlowchartLayout, ClusterPaints) {
  const DiagramScene scene = sceneOf(
      "graph TD\n  subgraph R[Red]\n    a\n  end\n  subgraph C[Coloured]\n    b\n  end\n"
      "  style R fill:#ff0000\n  style C color:#00ff00\n");
  std::vector<DiagramPaint> titles;
  for (const DiagramItem &item : scene.items)
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) titles.push_back(t->paint);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[0], DiagramPaint::contrasting(graphics::Color::hex(0xff0000)));
  EXPECT_EQ(titles[1], DiagramPaint::custom(graphics::Color::hex(0x00ff00)));
}

TEST(FlowchartLayout, NestedClustersDrawOutermostFirst) {
  // The inner subgraph comes first in node order but is drawn second.
  DiagramSource source = DiagramSource::parse(
      "graph TD\n  subgraph inner[Inner]\n    x\n  end\n  subgraph outer[Outer]\n    y\n  end\n");
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 3 && source.text(e.id) == "inner") e.parent = 3;
  ASSERT_EQ(source.text(source.elements[3].id), "outer");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const DiagramScene scene = FlowchartLayout::draw(source, g, FlowchartLayout::place(g));
  ASSERT_GE(scene.labels.size(), 2u);
  EXPECT_EQ(scene.labels[0].text, u"Outer");
  EXPECT_EQ(scene.labels[1].text, u"Inner");
  const Rect outer = scene.labels[0].frame, inner = scene.labels[1].frame;
  EXPECT_LE(outer.minX(), inner.minX());
  EXPECT_GE(outer.maxX(), inner.maxX());
}

TEST(FlowchartLayout, ClustersWithADirectionOfTheirOwn) {
  const std::string body = "  subgraph S[Row]\n    direction LR\n    a --> b\n  end\n  c --> d\n";
  for (const bool crossed : {false, true}) {
    const DiagramSource source = DiagramSource::parse("flowchart TB\n" + body + (crossed ? "  d --> a\n" : ""));
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
    const FlowchartLayout::Placement p = FlowchartLayout::place(g);
    const Rect a = p.frames[nodeNamed(source, g, "a")], b = p.frames[nodeNamed(source, g, "b")];
    const Rect c = p.frames[nodeNamed(source, g, "c")], d = p.frames[nodeNamed(source, g, "d")];
    EXPECT_LT(c.maxY(), d.minY());  // the top level stays top to bottom
    if (crossed) {
      // A crossing edge makes it an ordinary cluster, in the enclosing direction.
      EXPECT_LT(a.maxY(), b.minY());
      continue;
    }
    EXPECT_EQ(a.midY(), b.midY());
    EXPECT_LT(a.maxX(), b.minX());
    // Its frame comes back without its title room; drawn, the box grows
    // upward by it and holds the title.
    const int s = nodeNamed(source, g, "S");
    EXPECT_EQ(g.titleRoom.at(s), g.labels[s].size.height + 8);
    const DiagramScene scene = FlowchartLayout::draw(source, g, p);
    EXPECT_EQ(scene.labels[0].text, u"Row");
    EXPECT_DOUBLE_EQ(scene.labels[0].frame.minY(), p.frames[s].minY() - g.titleRoom.at(s));
    EXPECT_LE(scene.labels[0].frame.minY() + g.titleRoom.at(s), a.minY());
  }
}

TEST(FlowchartLayout, CollapsedSubgraphs) {
  const std::string text =
      "flowchart TD\n"
      "  out1 --> m1\n"
      "  m1 --> m2\n"
      "  m2 --> k1\n"
      "  subgraph S[Stage]\n    m1\n    subgraph T\n      m2\n    end\n  end\n"
      "  subgraph K[Kept]\n    k1\n  end\n"
      "  S@{ view: collapsed }\n  K@{ view: collapsedx }\n";
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const int s = nodeNamed(source, g, "S");
  ASSERT_GE(s, 0);
  EXPECT_EQ(g.shapes[s], NodeShape::stackedRect);
  EXPECT_FALSE(g.cluster[s]);
  EXPECT_GT(g.nodes[s].width, 0);
  EXPECT_EQ(nodeNamed(source, g, "m1"), -1);
  EXPECT_EQ(nodeNamed(source, g, "T"), -1);
  // Bold title: wider than the same text set plainly.
  EXPECT_GT(g.labels[s].size.width, labelText().block("Stage", false, false).size.width);
  // out1 → S; m1 → m2 is gone; m2 → k1 leaves S. Only "collapsed" collapses.
  const int out1 = nodeNamed(source, g, "out1"), k1 = nodeNamed(source, g, "k1");
  EXPECT_EQ(g.edgeEnds, (std::vector<std::pair<int, int>>{{out1, s}, {s, k1}}));
  EXPECT_TRUE(g.cluster[nodeNamed(source, g, "K")]);
}

TEST(FlowchartLayout, CollapsedSubgraphsJoinAcrossEachOther) {
  const DiagramSource source = DiagramSource::parse(
      "flowchart LR\n  subgraph A\n    a1\n  end\n  subgraph B\n    b1\n  end\n  a1 --> b1\n"
      "  A@{ view: collapsed }\n  B@{ view: collapsed }\n");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  EXPECT_EQ(g.edgeEnds, (std::vector<std::pair<int, int>>{{nodeNamed(source, g, "A"), nodeNamed(source, g, "B")}}));
}

TEST(FlowchartLayout, NodeKindsAndSizes) {
  const DiagramSource source = DiagramSource::parse(
      "flowchart TD\n"
      "  j@{ shape: json, title: \"Config\" }\n"
      "  j[\"retries: 3\"]\n"
      "  u@{ shape: json }\n"
      "  r(Round)\n"
      "  p@{ img: \"https://example.com/x.png\", w: 120, label: \"Pic\" }\n"
      "  e1[ ]\n  subgraph empty\n  end\n");
  ASSERT_FALSE(source.error) << source.error->message;
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const int j = nodeNamed(source, g, "j");
  const DiagramText::Block title = labelText().block("Config", false, true);
  const DiagramText::Block &body = g.labels[j];
  EXPECT_EQ(g.nodes[j].width, std::max(title.size.width, body.size.width) + 24);
  EXPECT_EQ(g.nodes[j].height, title.size.height + body.size.height + 28);
  EXPECT_TRUE(g.jsonTitles.at(nodeNamed(source, g, "u")).empty());
  EXPECT_EQ(g.shapes[nodeNamed(source, g, "r")], NodeShape::round);
  const int p = nodeNamed(source, g, "p");
  ASSERT_TRUE(g.pictures.count(p));
  EXPECT_EQ(g.pictures.at(p).size, (graphics::Size{120, 120}));
  EXPECT_EQ(g.nodes[p].height, 120 + g.labels[p].size.height + 6);
  const int empty = nodeNamed(source, g, "empty");
  EXPECT_EQ(g.nodes[empty].width, 0);
  EXPECT_FALSE(g.cluster[empty]);

  // Drawn: the JSON body left-aligned 12 in, the box 1.2 wide; the picture
  // as a named picture item that the page looks up, nothing fetched here.
  const DiagramScene scene = FlowchartLayout::draw(source, g, FlowchartLayout::place(g));
  const DiagramScene::Label *json = nullptr;
  for (const auto &l : scene.labels)
    if (l.text.rfind(u"Config ", 0) == 0) json = &l;
  ASSERT_TRUE(json);
  EXPECT_EQ(json->text, u"Config retries: 3");
  bool bodyLine = false, picture = false;
  for (const DiagramItem &item : scene.items) {
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) bodyLine |= t->at.x == json->frame.minX() + 12;
    if (auto *pic = std::get_if<DiagramPicture>(&item.payload)) picture |= pic->name == "https://example.com/x.png";
  }
  EXPECT_TRUE(bodyLine);
  EXPECT_TRUE(picture);
  // The empty subgraph is neither drawn nor searchable, but named.
  for (const auto &l : scene.labels) EXPECT_NE(l.text, u"empty");
}

TEST(FlowchartLayout, UseCaseDiagramsUseEllipsesAndGuillemets) {
  const std::string body = "  a(Round) -- include --> b(Other)\n  a -- uses --> b\n";
  for (const auto &[header, usecase] : {std::pair{"usecase-beta\n", true}, std::pair{"flowchart TD\n", false}}) {
    const DiagramSource source = DiagramSource::parse(header + body);
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
    ASSERT_GE(nodeNamed(source, g, "a"), 0) << header;
    EXPECT_EQ(g.shapes[nodeNamed(source, g, "a")], usecase ? NodeShape::ellipse : NodeShape::round);
    ASSERT_EQ(g.edgeLabels.size(), 2u);
    EXPECT_EQ(g.edgeLabels[0].plain, usecase ? u"«include»" : u"include");
    EXPECT_EQ(g.edgeLabels[1].plain, u"uses");
  }
}

TEST(FlowchartLayout, EdgeMinimumLengths) {
  const FlowchartLayout::Graph g = graphOf("graph TD\n  a --> b\n  a ---> c\n  a ----> d\n");
  ASSERT_EQ(g.edges.size(), 3u);
  EXPECT_EQ(g.edges[0].minLength, 1);
  EXPECT_EQ(g.edges[1].minLength, 2);
  EXPECT_EQ(g.edges[2].minLength, 3);
}

TEST(FlowchartLayout, LinesAndMarkers) {
  struct Case {
    const char *link;
    double width;
    std::vector<double> dash;
    double shortening;  // of the line at its end
  };
  const Case cases[] = {
      {"-->", 1.4, {}, 8.4}, {"==>", 3, {}, 10}, {"-.->", 1.4, {3, 3}, 8.4},
      {"--o", 1.4, {}, 8},   {"--x", 1.4, {}, 4}, {"---", 1.4, {}, 0},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(std::string("graph TD\n  A ") + c.link + " B\n");
    const std::vector<DrawnEdge> edges = edgesOf(scene);
    ASSERT_EQ(edges.size(), 1u) << c.link;
    EXPECT_DOUBLE_EQ(edges[0].line->lineWidth, c.width) << c.link;
    EXPECT_EQ(edges[0].line->dash, c.dash) << c.link;
    if (c.shortening == 0) {
      EXPECT_TRUE(edges[0].heads.empty());
      continue;
    }
    ASSERT_EQ(edges[0].heads.size(), 1u) << c.link;
    const Point end = endOf(*edges[0].line->path);
    const Rect b = scene.labels.back().frame;
    // The marker's point lies on B's outline (top side), the line stops short.
    const Rect head = edges[0].heads[0]->path->bounds();
    EXPECT_NEAR(b.minY() - end.y, c.shortening, 1e-9) << c.link;
    EXPECT_LE(head.maxY(), b.minY() + 1e-9) << c.link;
  }
  // Invisible: no item, no label, but a connection of the description.
  const DiagramScene hidden = sceneOf("graph TD\n  A ~~~|quiet| B\n");
  EXPECT_TRUE(edgesOf(hidden).empty());
  for (const auto &l : hidden.labels) EXPECT_NE(l.text, u"quiet");
  EXPECT_EQ(hidden.description, u"Flowchart. Nodes: A, B. Connections: A to B (quiet)");
}

TEST(FlowchartLayout, OpenTriangleAndShortLastSegments) {
  // An open-triangle end (kind 4) shortens by 12; no syntax of the flowchart
  // dialect makes one, so the parsed edge is given it.
  DiagramSource source = DiagramSource::parse("graph TD\n  A --> B\n");
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 2) e.shape = 4;
  const DiagramScene scene = FlowchartLayout::scene(source, labelText());
  const auto edges = edgesOf(scene);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_NEAR(scene.labels.back().frame.minY() - endOf(*edges[0].line->path).y, 12, 1e-9);
  // Rank spacing 10 leaves a last segment of 5 (the route bends at the
  // middle rank): the arrow takes 0.9 of it, 4.5, not 8.4.
  const DiagramScene tight = DiagramRenderer::scene(
      DiagramSource::parse("%%{init: {\"flowchart\": {\"rankSpacing\": 10}}}%%\ngraph TD\n  A --> B\n"),
      test::readerStyle());
  const auto tightEdges = edgesOf(tight);
  ASSERT_EQ(tightEdges.size(), 1u);
  const double gap = tight.labels[1].frame.minY() - tight.labels[0].frame.maxY();
  ASSERT_DOUBLE_EQ(gap, 10);
  EXPECT_NEAR(tight.labels[1].frame.minY() - endOf(*tightEdges[0].line->path).y, 4.5, 1e-9);
}

TEST(FlowchartLayout, LinkStyles) {
  const std::string text =
      "graph TD\n"
      "  A --> B\n"
      "  A --> Gone\n"
      "  B --> C\n"
      "  C --> D\n"
      "  linkStyle default stroke:#ff0000,stroke-width:2px\n"
      "  linkStyle default stroke:#00ff00\n"
      "  linkStyle 0,2 stroke-dasharray:5 5\n"
      "  linkStyle x,1 stroke-width:4px\n";
  DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  // Hide node "Gone": its edge is dropped and no longer counts.
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 1 && source.text(e.id) == "Gone") e.flags |= 4;
  const DiagramScene scene = FlowchartLayout::scene(source, labelText());
  const auto edges = edgesOf(scene);
  ASSERT_EQ(edges.size(), 3u);
  const DiagramPaint green = DiagramPaint::custom(graphics::Color::hex(0x00ff00));
  for (const DrawnEdge &e : edges) EXPECT_EQ(e.line->stroke, green);  // the later default replaced the first
  EXPECT_EQ(edges[0].line->dash, (std::vector<double>{5, 5}));
  EXPECT_DOUBLE_EQ(edges[1].line->lineWidth, 4);
  EXPECT_TRUE(edges[1].line->dash.empty());
  EXPECT_EQ(edges[2].line->dash, (std::vector<double>{5, 5}));
  EXPECT_DOUBLE_EQ(edges[2].line->lineWidth, 1.4);
}

TEST(FlowchartLayout, LinkCurves) {
  auto lastKind = [](const DiagramScene &scene, size_t edge) {
    return edgesOf(scene).at(edge).line->path->elements().back().kind;
  };
  const DiagramScene straight = sceneOf("graph LR\n  A --> B\n  A --> C\n  linkStyle default interpolate linear\n");
  EXPECT_EQ(lastKind(straight, 0), PathElementKind::lineTo);
  EXPECT_EQ(lastKind(straight, 1), PathElementKind::lineTo);
  const DiagramScene mixed = sceneOf("graph LR\n  A --> B\n  A --> C\n  linkStyle default interpolate linear\n  linkStyle 1 interpolate basis\n");
  EXPECT_EQ(lastKind(mixed, 0), PathElementKind::lineTo);
  EXPECT_EQ(lastKind(mixed, 1), PathElementKind::curveTo);
}

TEST(FlowchartLayout, NodePaints) {
  const std::string text =
      "flowchart TD\n"
      "  t@{ shape: text, label: \"Plain\" }\n"
      "  f@{ shape: f-circ }\n"
      "  k@{ shape: fork }\n"
      "  n@{ shape: note, label: \"Note\" }\n"
      "  style t stroke:#ff0000\n";
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error) << source.error->message;
  const DiagramScene scene = FlowchartLayout::scene(source, labelText());
  std::vector<const DiagramShape *> outlines;
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) outlines.push_back(s);
  ASSERT_EQ(outlines.size(), 4u);
  EXPECT_FALSE(outlines[0]->stroke);
  EXPECT_FALSE(outlines[0]->fill);
  EXPECT_EQ(outlines[1]->fill, DiagramPaint::of(Role::edge));
  EXPECT_EQ(outlines[2]->fill, DiagramPaint::of(Role::edge));
  EXPECT_EQ(outlines[3]->fill, DiagramPaint::of(Role::noteFill));
  EXPECT_EQ(outlines[3]->stroke, DiagramPaint::of(Role::noteStroke));
}

TEST(FlowchartLayout, Descriptions) {
  EXPECT_EQ(sceneOf("graph LR\n  A -->|go| B\n").description, u"Flowchart. Nodes: A, B. Connections: A to B (go)");
  EXPECT_EQ(sceneOf("graph LR\n  accDescr: x\n  A -->|go| B\n").description,
            u"Flowchart: x. Nodes: A, B. Connections: A to B (go)");
  EXPECT_EQ(sceneOf("graph LR\n").description, u"Flowchart");
  // Clusters are no nodes; edges name the elements, not what they fold onto.
  EXPECT_EQ(sceneOf("flowchart LR\n  subgraph S\n    a\n  end\n  b --> a\n  S@{ view: collapsed }\n").description,
            u"Flowchart. Nodes: S, b. Connections: b to a");
  EXPECT_EQ(sceneOf("flowchart LR\n  subgraph S\n    a\n  end\n").description, u"Flowchart. Nodes: a");
}

TEST(FlowchartLayout, EdgesIntoClustersStopAtTheTitledFrame) {
  const DiagramSource source =
      DiagramSource::parse("flowchart TD\n  out -->|in| S\n  subgraph S[Group]\n    a --> b\n  end\n");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const FlowchartLayout::Placement p = FlowchartLayout::place(g);
  const int s = nodeNamed(source, g, "S");
  ASSERT_NE(p.ends[0].second, s);
  const DiagramScene scene = FlowchartLayout::draw(source, g, p);
  const DiagramScene::Label *group = nullptr, *label = nullptr;
  for (const auto &l : scene.labels) {
    if (l.text == u"Group") group = &l;
    if (l.text == u"in") label = &l;
  }
  ASSERT_TRUE(group && label);
  const double titleRoom = g.labels[s].size.height + 8;
  EXPECT_DOUBLE_EQ(group->frame.minY(), p.frames[s].minY() - titleRoom);
  const auto edges = edgesOf(scene);
  ASSERT_FALSE(edges.empty());
  // The marker's point is on the grown frame; the label sits on the route.
  const Rect head = edges[0].heads.at(0)->path->bounds();
  EXPECT_NEAR(head.maxY(), group->frame.minY(), 0.5);
  EXPECT_LT(label->frame.maxY(), group->frame.minY());
}

std::vector<const DiagramTextLine *> textsOf(const DiagramScene &scene) {
  std::vector<const DiagramTextLine *> out;
  for (const DiagramItem &item : scene.items)
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) out.push_back(t);
  return out;
}

// Small fixed-size shapes: an id-only label is not drawn, another goes below.
TEST(FlowchartLayout, SmallShapesTakeCaptions) {
  for (const char *shape : {"fork", "join", "f-circ", "sm-circ", "fr-circ", "hourglass", "bolt", "cross-circ"}) {
    const std::string node = std::string("x@{ shape: ") + shape;
    const DiagramSource bare = DiagramSource::parse("flowchart LR\n  " + node + " }\n");
    const FlowchartLayout::Graph g = FlowchartLayout::read(bare, labelText());
    EXPECT_TRUE(g.labels[0].empty()) << shape;
    EXPECT_LE(std::max(g.nodes[0].width, g.nodes[0].height), 70) << shape;
    EXPECT_TRUE(textsOf(FlowchartLayout::draw(bare, g, FlowchartLayout::place(g))).empty()) << shape;
  }
  for (const char *shape : {"fork", "f-circ", "sm-circ", "hourglass", "bolt"}) {
    const DiagramSource source =
        DiagramSource::parse(std::string("flowchart LR\n  a --> x@{ shape: ") + shape + ", label: \"A long caption\" }\n");
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
    const FlowchartLayout::Placement p = FlowchartLayout::place(g);
    const int x = nodeNamed(source, g, "x");
    const Rect body = FlowchartLayout::outline(g, x, p.frames[x]);
    const auto texts = textsOf(FlowchartLayout::draw(source, g, p));
    ASSERT_EQ(texts.size(), 2u) << shape;
    EXPECT_GT(texts[1]->at.y, body.maxY()) << shape;  // the caption's baseline, below the shape
    EXPECT_EQ(texts[1]->paint, DiagramPaint::of(Role::text)) << shape;
    // The edge ends on the shape, not on the caption's wider frame; or,
    // where its way there would strike the caption, just outside the
    // caption's ink.
    const auto lines = FlowchartLayout::edgeLines(source, g, p, FlowchartLayout::drawnFrames(g, p));
    const Rect ink = *g.labels[size_t(x)].inkAt(*FlowchartLayout::captionCentre(g, x, p.frames[x]));
    const Point end = lines[0].points.back();
    EXPECT_TRUE(body.insetBy(-1, -1).contains(end) || ink.insetBy(-3, -3).contains(end)) << shape;
    const Route drawn =
        FlowchartLayout::flattened(FlowchartLayout::curve(lines[0].points, lines[0].curve), 16);
    for (size_t i = 0; i + 1 < drawn.size(); ++i)
      EXPECT_FALSE(ink.contains({(drawn[i].x + drawn[i + 1].x) / 2, (drawn[i].y + drawn[i + 1].y) / 2})) << shape;
  }
}

// A picture whose caption is wider than it: edges end at the picture.
TEST(FlowchartLayout, EdgesEndAtAPictureNotItsCaption) {
  const DiagramSource source = DiagramSource::parse(
      "flowchart LR\n  a --> p@{ icon: \"fa:user\", label: \"A caption far wider than the picture is\" }\n");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const FlowchartLayout::Placement p = FlowchartLayout::place(g);
  const int v = nodeNamed(source, g, "p");
  const Rect picture = FlowchartLayout::outline(g, v, p.frames[v]);
  ASSERT_GT(picture.minX(), p.frames[v].minX() + 20);
  const auto lines = FlowchartLayout::edgeLines(source, g, p, FlowchartLayout::drawnFrames(g, p));
  EXPECT_NEAR(lines[0].points.back().x, picture.minX(), 1);
}

// Step curves: markers follow the drawn legs, which the route becomes.
TEST(FlowchartLayout, StepMarkersFollowTheLastLeg) {
  for (const char *curve : {"step", "stepAfter", "stepBefore"}) {
    const DiagramSource source = DiagramSource::parse(std::string("flowchart TB\n  A --> B\n  A --> C\n  A --> D\n") +
                                                      "  linkStyle default interpolate " + curve + "\n");
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
    const FlowchartLayout::Placement p = FlowchartLayout::place(g);
    for (const auto &line : FlowchartLayout::edgeLines(source, g, p, FlowchartLayout::drawnFrames(g, p))) {
      EXPECT_EQ(line.curve, "linear");
      ASSERT_GE(line.points.size(), 2u);
      const Point a = line.points[line.points.size() - 2], b = line.points.back();
      EXPECT_TRUE(a.x == b.x || a.y == b.y) << curve;
    }
  }
}

// The asymmetric notch, half the height deep, leaves a tall label alone.
TEST(FlowchartLayout, AsymmetricNotchClearsTallLabels) {
  const DiagramSource source = DiagramSource::parse("flowchart LR\n  a>\"one<br>two<br>three<br>four<br>five\"]\n");
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const FlowchartLayout::Placement p = FlowchartLayout::place(g);
  const Rect f = p.frames[0];
  for (const DiagramTextLine *t : textsOf(FlowchartLayout::draw(source, g, p)))
    EXPECT_GE(t->at.x, f.minX() + f.size.height / 2);
}

// Dark or light, a label on a fill a theme variable set contrasts with it.
TEST(FlowchartLayout, ThemeFillsTakeContrastingLabels) {
  const DiagramScene scene = sceneOf(
      "%%{init: {\"themeVariables\": {\"primaryColor\": \"#202020\", \"clusterBkg\": \"#303030\"}}}%%\n"
      "flowchart TB\n  subgraph S[Title]\n    a\n  end\n");
  const auto texts = textsOf(scene);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->paint, DiagramPaint::contrastingRole(DiagramRole::of(Role::clusterFill)));
  EXPECT_EQ(texts[1]->paint, DiagramPaint::contrastingRole(DiagramRole::of(Role::nodeFill)));
  // Without theme fills, the text role stays.
  for (const DiagramTextLine *t : textsOf(sceneOf("flowchart TB\n  subgraph S[Title]\n    a\n  end\n")))
    EXPECT_EQ(t->paint, DiagramPaint::of(Role::text));
}

// Branches read in source order: across the flow, first edge first.
TEST(FlowchartLayout, BranchesKeepSourceOrder) {
  for (const char *header : {"flowchart TB", "flowchart LR", "flowchart BT", "flowchart RL"}) {
    const DiagramSource source = DiagramSource::parse(std::string(header) + "\n  A-->B\n  A-->C\n  A-->D\n");
    const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
    const FlowchartLayout::Placement p = FlowchartLayout::place(g);
    auto across = [&](const char *id) {
      const Rect f = p.frames[nodeNamed(source, g, id)];
      return g.vertical ? f.midX() : f.midY();
    };
    EXPECT_LT(across("B"), across("C")) << header;
    EXPECT_LT(across("C"), across("D")) << header;
  }
}

// A lane route's ends and the points where it turns: the elbow it draws,
// without the points along its legs (its ports, the pins of its corners).
std::vector<Point> corners(const std::vector<Point> &route) {
  if (route.size() < 3) return route;
  std::vector<Point> out{route.front()};
  for (size_t i = 1; i + 1 < route.size(); ++i) {
    const Point a = out.back(), b = route[i], c = route[i + 1];
    if (b == a || b == c) continue;
    if (std::fabs((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x)) > 1e-9) out.push_back(b);
  }
  out.push_back(route.back());
  return out;
}

// Order → Stock must not run through Check, between them in the flow.
TEST(SwimlaneLayout, ElbowsCrossBetweenRows) {
  using SwimlaneLayout::arrange;
  // Lanes 0 and 1; Order, Check, Bill down lane 0, Stock in lane 1 level with Bill.
  const std::vector<Rect> frames{{}, {}, Rect{{0, 0}, {60, 30}}, Rect{{0, 80}, {60, 30}}, Rect{{0, 160}, {60, 30}},
                                 Rect{{100, 160}, {60, 30}}};
  const std::vector<std::optional<int>> laneOf{std::nullopt, std::nullopt, 0, 0, 0, 1};
  for (const bool horizontal : {false, true}) {
    std::vector<Rect> turned = frames;
    if (horizontal)
      for (Rect &r : turned) r = Rect{{r.minY(), r.minX()}, {r.size.height, r.size.width}};
    const auto out = arrange(turned, {{2, 5}, {5, 2}}, laneOf, {0, 1}, {}, horizontal);
    const Rect check = out.frames[3];
    for (const auto &route : out.edges) {
      ASSERT_EQ(corners(route.points).size(), 4u);
      for (size_t i = 1; i < route.points.size(); ++i) {
        const Point a = route.points[i - 1], b = route.points[i];
        const Rect leg{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(a.x - b.x), std::fabs(a.y - b.y)}};
        EXPECT_FALSE(leg.minX() < check.maxX() && check.minX() < leg.maxX() && leg.minY() < check.maxY() &&
                     check.minY() < leg.maxY())
            << "horizontal " << horizontal << " leg " << i;
      }
    }
    // The opposite edge takes its own line.
    EXPECT_NE(corners(out.edges[0].points)[1], corners(out.edges[1].points)[2]);
    EXPECT_NE(out.edges[0].label, out.edges[1].label);
  }
}

// Two edges between one pair each take their own side, moving their leg
// across; that leg still runs between the two nodes, so neither end leg
// vanishes and leaves its arrowhead inside the node it points at.
TEST(SwimlaneLayout, LegsAcrossStayBetweenTheirEnds) {
  using SwimlaneLayout::arrange;
  const struct {
    double gap;  // between P's bottom and Q's top
  } cases[] = {{30}, {40}, {60}};
  for (const auto &c : cases)
    for (const bool horizontal : {false, true}) {
      std::vector<Rect> frames{{}, {}, Rect{{0, 0}, {160, 40}}, Rect{{200, 40 + c.gap}, {160, 40}}};
      if (horizontal)
        for (Rect &r : frames) r = Rect{{r.minY(), r.minX()}, {r.size.height, r.size.width}};
      const auto out = arrange(frames, {{2, 3}, {2, 3}, {3, 2}}, {std::nullopt, std::nullopt, 0, 1}, {0, 1}, {},
                               horizontal);
      const auto flow = [&](Point p) { return horizontal ? p.x : p.y; };
      const double lo = horizontal ? out.frames[2].maxX() : out.frames[2].maxY();
      const double hi = horizontal ? out.frames[3].minX() : out.frames[3].minY();
      for (size_t e = 0; e < out.edges.size(); ++e) {
        ASSERT_EQ(corners(out.edges[e].points).size(), 4u);
        const double across = flow(corners(out.edges[e].points)[1]);
        EXPECT_GT(across, lo + 8) << "gap " << c.gap << " horizontal " << horizontal << " edge " << e;
        EXPECT_LT(across, hi - 8) << "gap " << c.gap << " horizontal " << horizontal << " edge " << e;
      }
    }
}

TEST(SwimlaneLayout, Bands) {
  using SwimlaneLayout::arrange;
  const std::vector<std::optional<int>> one{std::nullopt, 0};
  // Members spanning 100, 20, and a lane without members.
  EXPECT_EQ(arrange({{}, Rect{{0, 0}, {100, 10}}}, {}, one, {0}, {}, false).bands[0].rect.size.width, 132);
  EXPECT_EQ(arrange({{}, Rect{{0, 0}, {20, 10}}}, {}, one, {0}, {}, false).bands[0].rect.size.width, 62);
  EXPECT_EQ(arrange({{}}, {}, {std::nullopt}, {0}, {}, false).bands[0].rect.size.width, 72);
  EXPECT_EQ(arrange({{}, Rect{{0, 0}, {10, 100}}}, {}, one, {0}, {}, true).bands[0].rect.size.height, 132);

  // Two lanes titled 14 and 20 high: room 36, first row 52 down.
  const std::vector<Rect> frames{{}, {}, Rect{{5, 0}, {30, 20}}, Rect{{60, 40}, {30, 20}}, Rect{{100, 0}, {10, 10}}};
  const std::vector<std::optional<int>> laneOf{std::nullopt, std::nullopt, 0, 1, std::nullopt};
  const auto out = arrange(frames, {{2, 3}, {3, 3}}, laneOf, {0, 1}, {{0, {30, 14}}, {1, {40, 20}}}, false);
  EXPECT_EQ(out.frames[2].minY(), 52);
  EXPECT_EQ(out.frames[3].minY(), 92);
  ASSERT_EQ(out.bands.size(), 3u);  // a trailing band for node 4
  EXPECT_FALSE(out.bands[2].lane);
  EXPECT_EQ(out.frames[0], out.bands[0].rect);
  EXPECT_EQ(out.frames[2].minX(), 16);
  EXPECT_EQ(out.frames[3].minX(), 62 + 16);
  // The second band keeps room for node 3's loop, 30 out beside it.
  const double loop = LayeredLayout::loopReach;
  EXPECT_EQ(out.size, (graphics::Size{62 + (30 + loop + 32) + 62, 36 + 60 + 32}));
  // A title wider than the band's members: the band holds it, flowing down;
  // flowing across, the titles stand in the side room instead.
  EXPECT_EQ(arrange({{}, Rect{{0, 0}, {20, 10}}}, {}, one, {0}, {{0, {180, 14}}}, false).bands[0].rect.size.width, 196);
  EXPECT_EQ(arrange({{}, Rect{{0, 0}, {10, 20}}}, {}, one, {0}, {{0, {180, 14}}}, true).bands[0].rect.size.height, 62);
  // A title of four lines flowing across: the band is as high as it, and
  // the title stands within it, not over the next band.
  for (const bool horizontal : {false, true}) {
    const graphics::Size title{180, 80};
    const auto tall = arrange({{}, Rect{{0, 0}, {10, 20}}}, {}, one, {0}, {{0, title}}, horizontal);
    EXPECT_EQ(tall.bands[0].title.size, title) << horizontal;
    EXPECT_TRUE(test::within(tall.bands[0].title, tall.bands[0].rect.insetBy(8, 8))) << horizontal;
  }
  // An elbow between centres, and a loop 30 out on the right.
  const Point a{out.frames[2].midX(), out.frames[2].midY()}, b{out.frames[3].midX(), out.frames[3].midY()};
  const double m = (a.y + b.y) / 2;
  EXPECT_EQ(corners(out.edges[0].points), (std::vector<Point>{a, {a.x, m}, {b.x, m}, b}));
  // Its apex runs straight, 30 out, through three points, so a smoothed
  // curve stands on it too.
  ASSERT_EQ(out.edges[1].points.size(), 6u);
  for (size_t k = 1; k <= 4; ++k) EXPECT_EQ(out.edges[1].points[k].x, out.frames[3].maxX() + loop) << k;
  EXPECT_EQ(out.edges[1].label, (Point{out.frames[3].maxX() + loop, out.frames[3].midY()}));

  // Horizontal, no titles: side 32, the flow starts at 48.
  const auto across = arrange({{}, Rect{{7, 3}, {30, 20}}}, {}, one, {0}, {}, true);
  EXPECT_EQ(across.frames[1].minX(), 48);
  EXPECT_EQ(arrange({}, {}, {}, {}, {}, false).size, (graphics::Size{0, 0}));
  EXPECT_TRUE(arrange({}, {}, {}, {}, {}, false).bands.empty());
}

// A loop stands out well past a marker's size, and no elbow leaves its
// node by the flank the loop holds, onto its line: a side too crowded for
// its ends sends some to the other flank only.
TEST(SwimlaneLayout, LoopsKeepTheirFlank) {
  using SwimlaneLayout::arrange;
  // Node 1 over six nodes spread to both sides of it: its bottom is too
  // narrow for six ends.
  std::vector<Rect> frames{{}, Rect{{200, 0}, {60, 30}}};
  std::vector<std::pair<int, int>> ends{{1, 1}};
  for (const double x : {0, 80, 140, 320, 380, 460}) {
    ends.push_back({1, int(frames.size())});
    frames.push_back(Rect{{x, 100}, {40, 30}});
  }
  std::vector<std::optional<int>> laneOf(frames.size(), 0);
  laneOf[0] = std::nullopt;  // the lane itself
  for (const bool horizontal : {false, true}) {
    const auto turn = [&](Rect r) { return horizontal ? Rect{{r.minY(), r.minX()}, {r.height(), r.width()}} : r; };
    std::vector<Rect> turned;
    for (const Rect &f : frames) turned.push_back(turn(f));
    const auto out = arrange(turned, ends, laneOf, {0}, {}, horizontal);
    const Rect node = turn(out.frames[1]);
    const auto flat = [&](Point p) { return horizontal ? Point{p.y, p.x} : p; };
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const Point q : out.edges[0].points) {
      const Point p = flat(q);
      left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    EXPECT_GE(right - left, 28) << horizontal;
    EXPECT_GE(bottom - top, 20) << horizontal;
    EXPECT_GE(left, node.maxX() - 0.5) << horizontal;
    int onLeft = 0;
    for (size_t e = 1; e < out.edges.size(); ++e)
      for (const Point q : out.edges[e].points) {
        const Point p = flat(q);
        if (p.y < node.minY() || p.y > node.maxY()) continue;
        EXPECT_NE(p.x, node.maxX()) << horizontal << " edge " << e;
        onLeft += p.x == node.minX();
      }
    EXPECT_GT(onLeft, 0) << horizontal;
  }
}

// A side too short for its ends grows across the flow, so that they stand
// farther apart than an arrowhead is broad (8) and no two heads meet, all
// on the side as drawn. Nodes level with the source keep its flanks shut.
TEST(SwimlaneLayout, ASideTooShortForItsEndsGrows) {
  using SwimlaneLayout::arrange;
  for (const int targets : {3, 5, 8})
    for (const bool horizontal : {false, true}) {
      std::vector<Rect> frames{{}, Rect{{200, 0}, {30, 30}}, Rect{{150, 0}, {40, 30}}, Rect{{240, 0}, {40, 30}}};
      std::vector<std::pair<int, int>> ends;
      for (int k = 0; k < targets; ++k) {
        ends.push_back({1, int(frames.size())});
        frames.push_back(Rect{{100.0 + 60 * k, 100}, {40, 30}});
      }
      std::vector<std::optional<int>> laneOf(frames.size(), 0);
      laneOf[0] = std::nullopt;
      const auto turn = [&](Rect r) { return horizontal ? Rect{{r.minY(), r.minX()}, {r.height(), r.width()}} : r; };
      std::vector<Rect> turned;
      for (const Rect &f : frames) turned.push_back(turn(f));
      const auto out = arrange(turned, ends, laneOf, {0}, {}, horizontal);
      const Rect node = turn(out.frames[1]);
      const auto flat = [&](Point p) { return horizontal ? Point{p.y, p.x} : p; };
      std::vector<double> ports;
      for (const auto &route : out.edges)
        for (const Point q : route.points)
          if (const Point p = flat(q); std::fabs(p.y - node.maxY()) < 1e-6) ports.push_back(p.x);
      ASSERT_EQ(ports.size(), size_t(targets)) << targets << " horizontal " << horizontal;
      std::sort(ports.begin(), ports.end());
      for (size_t i = 0; i < ports.size(); ++i) {
        EXPECT_GT(ports[i], node.minX()) << targets << " horizontal " << horizontal;
        EXPECT_LT(ports[i], node.maxX()) << targets << " horizontal " << horizontal;
        if (i > 0) EXPECT_GT(ports[i] - ports[i - 1], 9) << targets << " horizontal " << horizontal << " end " << i;
      }
    }
}

// Loops nested on one side go round the labels of the loops inside them:
// each apex stands past the inner label's paper, each pair of ends clear
// of it along the side, so no line crosses a loop's label; the band keeps
// room for the outermost label.
TEST(SwimlaneLayout, NestedLoopsGoRoundInnerLabels) {
  using SwimlaneLayout::arrange;
  for (const bool horizontal : {false, true}) {
    Rect node{{0, 0}, {160, 80}};
    if (horizontal) node = Rect{{0, 0}, {80, 160}};
    const graphics::Size label{90, 26};
    // Loops 0 and 2 on the side after the node, 1 and 3 before it.
    const std::vector<std::pair<int, int>> ends{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    const auto out = arrange({{}, node}, ends, {std::nullopt, 0}, {0}, {}, horizontal, {label, label, label, label});
    const auto paper = [&](size_t e) {
      const Point c = *out.edges[e].label;
      return Rect{{c.x - label.width / 2 - 2, c.y - label.height / 2 - 2}, {label.width + 4, label.height + 4}};
    };
    for (const auto &[inner, outer] : {std::pair<size_t, size_t>{0, 2}, {1, 3}}) {
      const Rect innerPaper = paper(inner);
      const auto &points = out.edges[outer].points;
      for (size_t k = 0; k + 1 < points.size(); ++k) {
        const Rect leg = Rect{{std::min(points[k].x, points[k + 1].x), std::min(points[k].y, points[k + 1].y)},
                              {std::abs(points[k].x - points[k + 1].x), std::abs(points[k].y - points[k + 1].y)}};
        EXPECT_FALSE(leg.intersects(innerPaper)) << horizontal << " loop " << outer << " leg " << k;
      }
      EXPECT_FALSE(paper(outer).intersects(innerPaper)) << horizontal << " loop " << outer;
    }
    for (size_t e = 0; e < 4; ++e)
      EXPECT_TRUE(test::within(paper(e), out.bands[0].rect)) << horizontal << " label " << e;
  }
}

// A lane whose nodes the whole graph's layout spread far apart across the
// flow closes up the empty stretches between them to 40 points, keeping
// their order; nodes that meet or stand close keep their places.
TEST(SwimlaneLayout, BandsCloseUpEmptyStretches) {
  using SwimlaneLayout::arrange;
  const struct {
    const char *name;
    std::vector<double> lefts;  // of 60-wide nodes, one to a row
    double thickness;
    std::vector<double> placed;  // lefts across the band, within it
  } cases[] = {
      {"far apart", {0, 1000}, 60 + 40 + 60 + 32, {16, 116}},
      {"three, one far", {0, 70, 2000}, 60 + 10 + 60 + 40 + 60 + 32, {16, 86, 186}},
      {"out of order", {900, 0, 400}, 60 * 3 + 80 + 32, {216, 16, 116}},
      {"close", {0, 90}, 150 + 32, {16, 106}},
  };
  for (const auto &c : cases)
    for (const bool horizontal : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (horizontal ? " horizontal" : ""));
      std::vector<Rect> frames{{}};
      std::vector<std::optional<int>> laneOf{std::nullopt};
      for (size_t i = 0; i < c.lefts.size(); ++i) {
        const Rect r{{c.lefts[i], 50.0 * double(i)}, {60, 30}};
        frames.push_back(horizontal ? Rect{{r.minY(), r.minX()}, {r.size.height, r.size.width}} : r);
        laneOf.push_back(0);
      }
      const auto out = arrange(frames, {}, laneOf, {0}, {}, horizontal);
      EXPECT_EQ(horizontal ? out.bands[0].rect.size.height : out.bands[0].rect.size.width, c.thickness);
      for (size_t i = 0; i < c.placed.size(); ++i)
        EXPECT_EQ(horizontal ? out.frames[i + 1].minY() : out.frames[i + 1].minX(), c.placed[i]) << i;
    }
}

// Bands that, closed up, stand wider than a page shows legibly pack their
// nodes, as far as it takes: nodes in rows of their own share a stretch
// across, each as near its old place as the band's width allows; nodes
// level with one another keep their order and at most 40 points apart. A
// flow across the page keeps its bands as they close up: packing would
// not narrow it.
TEST(SwimlaneLayout, BandsTooWideToReadPackTheirNodes) {
  using SwimlaneLayout::arrange;
  // 24 nodes 100 wide, one to a row, each 300 right of the last; in the
  // last row a second node, far right of the first. Closed up, 3,460 wide.
  std::vector<Rect> frames{{}};
  std::vector<std::optional<int>> laneOf{std::nullopt};
  for (int i = 0; i < 24; ++i) {
    frames.push_back(Rect{{300.0 * i, 50.0 * i}, {100, 30}});
    laneOf.push_back(0);
  }
  frames.push_back(Rect{{9000, 50.0 * 23}, {100, 30}});
  laneOf.push_back(0);
  // One part, linked down its rows: no shelves.
  std::vector<std::pair<int, int>> chain;
  for (int i = 1; i < 25; ++i) chain.push_back({i, i + 1});
  // Legible only at a width packing cannot reach: packed tight.
  const auto down = arrange(frames, chain, laneOf, {0}, {}, false, {}, 100);
  EXPECT_EQ(down.bands[0].rect.size.width, 100 + 40 + 100 + 32);
  EXPECT_EQ(SwimlaneLayout::extent(frames, chain, laneOf, {0}, {}, false, {}, 100), down.size);
  for (int i = 1; i <= 24; ++i) EXPECT_GE(down.frames[size_t(i)].minX(), 16) << i;
  EXPECT_EQ(down.frames[24].minX(), 16);
  EXPECT_EQ(down.frames[25].minX(), 16 + 100 + 40);
  // The lone rows keep the order they stood in, as far as the width allows.
  for (int i = 2; i <= 23; ++i) EXPECT_GE(down.frames[size_t(i)].minX(), down.frames[size_t(i - 1)].minX()) << i;
  // Legible at 1,000: packed no farther than that.
  const auto partly = arrange(frames, chain, laneOf, {0}, {}, false, {}, 1000);
  EXPECT_LE(partly.bands[0].rect.size.width, 1000);
  EXPECT_GT(partly.bands[0].rect.size.width, 990);
  // Legible as it closes up: closed up.
  EXPECT_EQ(arrange(frames, chain, laneOf, {0}, {}, false, {}, 4000).bands[0].rect.size.width, 100 * 25 + 40 * 24 + 32);

  std::vector<Rect> flipped;
  for (const Rect &r : frames) flipped.push_back(Rect{{r.minY(), r.minX()}, {r.size.height, r.size.width}});
  EXPECT_EQ(arrange(flipped, chain, laneOf, {0}, {}, true, {}, 100).bands[0].rect.size.height, 100 * 25 + 40 * 24 + 32);
}

// Lanes across the page stand longer than their nodes' layout by what
// `lengthAdded` says, their titles' room included: a layout fitting the
// drawing to a width fits its ranks to that much less.
TEST(SwimlaneLayout, LengthAddedIsTheLanesRoomAlongTheFlow) {
  // Three nodes side by side, 400 from the first's left to the last's right.
  const std::vector<Rect> frames{{}, {}, Rect{{8, 8}, {100, 30}}, Rect{{158, 8}, {100, 30}}, Rect{{308, 60}, {100, 30}}};
  const std::vector<std::optional<int>> laneOf{std::nullopt, std::nullopt, 0, 1, 0};
  const double margin = 8, laid = 400 + 2 * margin;
  for (const double title : {0.0, 40.0, 260.0}) {
    SCOPED_TRACE(title);
    const std::map<int, graphics::Size> titles{{0, {title, 14}}, {1, {title / 2, 14}}};
    const graphics::Size drawn = SwimlaneLayout::extent(frames, {{2, 3}, {3, 4}}, laneOf, {0, 1}, titles, true);
    EXPECT_DOUBLE_EQ(drawn.width, laid + SwimlaneLayout::lengthAdded(titles, true, margin));
  }
}

// An edge label keeps off its lane's title: a loop's label too tall to
// stand beside its node finds a place clear of the title above it.
TEST(SwimlaneLayout, EdgeLabelsKeepOffLaneTitles) {
  using SwimlaneLayout::arrange;
  for (const bool horizontal : {false, true})
    for (const graphics::Size label : {graphics::Size{120, 80}, graphics::Size{60, 60}, graphics::Size{200, 30}}) {
      SCOPED_TRACE(std::to_string(horizontal) + " " + std::to_string(label.width) + "x" + std::to_string(label.height));
      const auto out = arrange({{}, Rect{{0, 0}, {60, 30}}, Rect{{0, 60}, {60, 30}}}, {{1, 1}, {1, 2}},
                               {std::nullopt, 0, 0}, {0}, {{0, {100, 14}}}, horizontal, {label, label});
      for (const auto &route : out.edges) {
        ASSERT_TRUE(route.label);
        const Rect box{{route.label->x - label.width / 2, route.label->y - label.height / 2}, label};
        EXPECT_FALSE(box.intersects(out.bands[0].title)) << box.minX() << "," << box.minY();
      }
    }
}

// An edge label keeps off where another edge meets its end, where that
// edge's arrowhead stands, even when that edge comes later.
TEST(SwimlaneLayout, EdgeLabelsKeepOffArrowheads) {
  using SwimlaneLayout::arrange;
  // P -> Q's label would sit just above Z, where R -> Z ends.
  const std::vector<Rect> frames{{},
                                 Rect{{0, 0}, {60, 30}},     // P
                                 Rect{{200, 78}, {60, 30}},   // Q
                                 Rect{{100, 0}, {60, 30}},   // R
                                 Rect{{100, 62}, {60, 30}}};  // Z
  const std::vector<std::optional<int>> laneOf{std::nullopt, 0, 0, 0, 0};
  const graphics::Size label{40, 10};
  const auto out = arrange(frames, {{1, 2}, {3, 4}}, laneOf, {0}, {}, false, {label, {}});
  ASSERT_TRUE(out.edges[0].label);
  const Point tip{out.frames[4].midX(), out.frames[4].minY()};
  const Rect box{{out.edges[0].label->x - label.width / 2, out.edges[0].label->y - label.height / 2}, label};
  // The longest head: an open triangle, or a thick line's arrow.
  const Rect head{{tip.x - 7, tip.y - 12}, {14, 12}};
  EXPECT_FALSE(box.intersects(head)) << box.minX() << "," << box.minY();
}

// A label keeps off other edges' lines where its own line has room: its
// paper would hide a stretch of such a line, and a reader would take the
// label for that line's. P -> Q's leg across has its middle on R -> Z.
TEST(SwimlaneLayout, EdgeLabelsKeepOffOtherLines) {
  using SwimlaneLayout::arrange;
  const std::vector<Rect> frames{{},
                                 Rect{{0, 0}, {60, 30}},      // P
                                 Rect{{300, 120}, {60, 30}},  // Q
                                 Rect{{150, 0}, {60, 30}},    // R
                                 Rect{{150, 120}, {60, 30}}};  // Z
  const std::vector<std::optional<int>> laneOf{std::nullopt, 0, 0, 0, 0};
  const graphics::Size label{80, 20};
  for (const bool horizontal : {false, true}) {
    const auto turn = [&](Rect r) { return horizontal ? Rect{{r.minY(), r.minX()}, {r.height(), r.width()}} : r; };
    std::vector<Rect> turned;
    for (const Rect &f : frames) turned.push_back(turn(f));
    const auto out = arrange(turned, {{1, 2}, {3, 4}}, laneOf, {0}, {}, horizontal, {label, {}});
    ASSERT_TRUE(out.edges[0].label);
    const Point at = *out.edges[0].label;
    const Rect paper = Rect{{at.x - label.width / 2, at.y - label.height / 2}, label}.insetBy(-2, -2);
    const auto meets = [&](const std::vector<Point> &points, const Rect &r) {
      for (size_t k = 1; k < points.size(); ++k)
        if (FlowchartLayout::crosses(points[k - 1], points[k], r)) return true;
      return false;
    };
    EXPECT_FALSE(meets(out.edges[1].points, paper)) << horizontal;
    EXPECT_TRUE(meets(out.edges[0].points, paper)) << horizontal;
  }
}

// How near a line of `points` comes to `box`.
double gapAlong(const std::vector<Point> &points, const Rect &box) {
  double out = INFINITY;
  for (size_t k = 1; k < points.size(); ++k) out = std::min(out, FlowchartLayout::gapTo(points[k - 1], points[k], box));
  return out;
}

// A label stands where its own line passes nearer it than any other: a
// loop's label beside its apex, a line across the flow passing just over
// where it would stand, goes to a place along its loop that reads as the
// loop's.
TEST(SwimlaneLayout, EdgeLabelsStandNearerTheirOwnLines) {
  using SwimlaneLayout::arrange;
  const graphics::Size label{120, 14};
  for (const double over : {2.0, 4.0, 5.0}) {
    // R -> Z's leg across halfway down the gap between them, `over` above
    // the label's paper beside P's loop.
    const double across = 15 - label.height / 2 - over;
    const std::vector<Rect> frames{{},
                                   Rect{{0, 0}, {60, 30}},               // P, its loop on the right
                                   Rect{{150, across - 60}, {60, 30}},   // R
                                   Rect{{300, across + 30}, {60, 30}}};  // Z
    const auto out = arrange(frames, {{1, 1}, {2, 3}}, {std::nullopt, 0, 0, 0}, {0}, {}, false, {label, {}});
    ASSERT_TRUE(out.edges[0].label);
    const Point at = *out.edges[0].label;
    const Rect box{{at.x - label.width / 2, at.y - label.height / 2}, label};
    const auto gap = [&](const std::vector<Point> &points) { return gapAlong(points, box); };
    EXPECT_LT(gap(out.edges[0].points), gap(out.edges[1].points)) << over << ": " << at.x << "," << at.y;
  }
}

// A loop's label long along its node's side, where a line across passes
// by one end of it, slides along the side off that line, still spanning
// the loop's ends: centred beyond the apex it lay on the line or nearer
// it than its own loop. Down the page and across it, the line passing
// farther in each time.
TEST(SwimlaneLayout, LoopLabelsSlideOffLinesPassingBy) {
  using SwimlaneLayout::arrange;
  const graphics::Size label{60, 100};  // across the side, along it
  for (const bool horizontal : {false, true})
    for (const double across : {58.0, 52.0, 46.0}) {
      // P's loop on its right; R -> Z's leg across halfway down the gap
      // between them, `across` below P's middle, under the label's end.
      const std::vector<Rect> frames{{},
                                     Rect{{0, -150}, {60, 30}},                // A, keeping the band tall
                                     Rect{{0, 0}, {60, 30}},                   // P
                                     Rect{{260, 0}, {60, 30}},                 // R
                                     Rect{{110, 2 * (15 + across) - 30}, {60, 30}}};  // Z
      const auto turn = [&](Rect r) { return horizontal ? Rect{{r.minY(), r.minX()}, {r.height(), r.width()}} : r; };
      const auto flat = [&](Point p) { return horizontal ? Point{p.y, p.x} : p; };
      std::vector<Rect> turned;
      for (const Rect &f : frames) turned.push_back(turn(f));
      const graphics::Size size = horizontal ? graphics::Size{label.height, label.width} : label;
      const auto out = arrange(turned, {{2, 2}, {3, 4}}, {std::nullopt, 0, 0, 0, 0}, {0}, {}, horizontal, {size, {}});
      ASSERT_TRUE(out.edges[0].label);
      const Point at = flat(*out.edges[0].label);
      const Rect box{{at.x - label.width / 2, at.y - label.height / 2}, label};
      std::vector<Point> loop, line;
      for (const Point p : out.edges[0].points) loop.push_back(flat(p));
      for (const Point p : out.edges[1].points) line.push_back(flat(p));
      const auto gap = [&](const std::vector<Point> &points) { return gapAlong(points, box); };
      const std::string at_ = std::to_string(horizontal) + " " + std::to_string(across);
      EXPECT_GT(gap(line), 0) << at_;
      EXPECT_LT(gap(loop), gap(line)) << at_;
      EXPECT_LE(box.minY(), std::min(loop.front().y, loop.back().y)) << at_;
      EXPECT_GE(box.maxY(), std::max(loop.front().y, loop.back().y)) << at_;
    }
}

// A label wider than its line's leg across, where the legs of other lines
// run a track away on either hand over its stretch, finds no place on or
// beside its line in the gap: down the page, the gap grows longer and the
// label stands beside its own line clear of every other, nearer its own.
TEST(SwimlaneLayout, GapsGrowToHoldLabelsWithNoRoom) {
  using SwimlaneLayout::arrange;
  const graphics::Size label{208, 47};
  const std::vector<Rect> frames{{},
                                 Rect{{100, 0}, {90, 60}},     // P
                                 Rect{{0, 160}, {40, 40}},     // D, under P's left
                                 Rect{{420, 160}, {120, 40}}};  // Q, far right
  for (const double gap : {0.0, 20.0}) {
    std::vector<Rect> lower = frames;
    for (size_t n = 2; n < lower.size(); ++n) lower[n] = lower[n].offsetBy(0, gap);
    const auto out = arrange(lower, {{1, 3}, {1, 2}, {3, 1}}, {std::nullopt, 0, 0, 0}, {0}, {}, false, {{}, label, {}});
    ASSERT_TRUE(out.edges[1].label);
    const Point at = *out.edges[1].label;
    const Rect box{{at.x - label.width / 2, at.y - label.height / 2}, label};
    const auto distance = [&](const std::vector<Point> &points) { return gapAlong(points, box); };
    const double own = distance(out.edges[1].points);
    for (const size_t other : {0, 2}) {
      EXPECT_GT(distance(out.edges[other].points), 0) << gap << " edge " << other;
      EXPECT_LT(own, distance(out.edges[other].points)) << gap << " edge " << other;
    }
  }
}

// A line between two nodes whose straight way passes through the room a
// third node's loop and its label take beside it goes round that room:
// the label stands beyond its loop, clear of the line and nearer its loop.
// Down the page and across it.
TEST(SwimlaneLayout, LinesKeepOffTheRoomOfLoopsAndTheirLabels) {
  using SwimlaneLayout::arrange;
  const graphics::Size label{80, 20};
  const std::vector<Rect> frames{{},
                                 Rect{{0, 120}, {60, 30}},     // P, its loop on the right
                                 Rect{{110, 0}, {60, 30}},     // R, over P's loop label
                                 Rect{{110, 260}, {60, 30}}};  // Z, under it
  for (const bool horizontal : {false, true}) {
    const auto turn = [&](Rect r) { return horizontal ? Rect{{r.minY(), r.minX()}, {r.height(), r.width()}} : r; };
    const auto flat = [&](Point p) { return horizontal ? Point{p.y, p.x} : p; };
    std::vector<Rect> turned;
    for (const Rect &f : frames) turned.push_back(turn(f));
    const graphics::Size size = horizontal ? graphics::Size{label.height, label.width} : label;
    const auto out = arrange(turned, {{1, 1}, {2, 3}}, {std::nullopt, 0, 0, 0}, {0}, {}, horizontal, {size, {}});
    ASSERT_TRUE(out.edges[0].label);
    const Point at = flat(*out.edges[0].label);
    const Rect box{{at.x - label.width / 2, at.y - label.height / 2}, label};
    const auto gap = [&](const std::vector<Point> &route) {
      double d = INFINITY;
      for (size_t k = 1; k < route.size(); ++k)
        d = std::min(d, FlowchartLayout::gapTo(flat(route[k - 1]), flat(route[k]), box));
      return d;
    };
    EXPECT_GT(gap(out.edges[1].points), 0) << horizontal;
    EXPECT_LT(gap(out.edges[0].points), gap(out.edges[1].points)) << horizontal;
  }
}

// Labels of twin lines a few points apart stand each just beside its own
// line, on the side away from the twin, nearer its own line than the
// twin's: on the lines the first would cover both and leave the second no
// room but wherever a free place was. Across the page and down it, the
// nodes near enough that the two labels cannot stand one after the other
// along the lines.
TEST(SwimlaneLayout, TwinLabelsStandBesideTheirOwnLines) {
  using SwimlaneLayout::arrange;
  const struct {
    bool horizontal;
    Rect p, q;
    graphics::Size first, second;
  } cases[] = {
      {true, Rect{{0, 0}, {300, 50}}, Rect{{480, 0}, {60, 50}}, {60, 16}, {130, 24}},
      {false, Rect{{0, 0}, {120, 30}}, Rect{{0, 100}, {120, 30}}, {20, 16}, {50, 30}},
  };
  const auto meets = [](const std::vector<Point> &points, const Rect &r) {
    for (size_t k = 1; k < points.size(); ++k)
      if (FlowchartLayout::crosses(points[k - 1], points[k], r)) return true;
    return false;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.horizontal ? "across" : "down");
    const std::vector<graphics::Size> labels{c.first, c.second};
    const auto out = arrange({{}, c.p, c.q}, {{1, 2}, {2, 1}}, {std::nullopt, 0, 0}, {0}, {}, c.horizontal, labels);
    for (const size_t e : {0, 1}) {
      ASSERT_TRUE(out.edges[e].label);
      const Point at = *out.edges[e].label;
      const Rect paper{{at.x - labels[e].width / 2, at.y - labels[e].height / 2}, labels[e]};
      EXPECT_TRUE(meets(out.edges[e].points, paper.insetBy(-8, -8))) << e << ": " << at.x << "," << at.y;
      EXPECT_FALSE(meets(out.edges[1 - e].points, paper.insetBy(-8, -8))) << e << ": " << at.x << "," << at.y;
    }
  }
}

// Labelled twins among several lines between one pair, on a leg too short
// to hold their labels one after another and hemmed in by lines above and
// below: the ends spread far enough apart that each label stands beside
// its own line, over no other line, and the grown nodes keep apart from
// their neighbours.
TEST(SwimlaneLayout, TwinsOnAShortLegSpreadToHoldTheirLabels) {
  using SwimlaneLayout::arrange;
  const graphics::Size tall{56, 31}, flat{50, 16};
  const struct {
    std::vector<graphics::Size> twins;  // one per line P -> Q, none where unlabelled
  } cases[] = {{{{}, tall, tall}}, {{tall, flat, tall}}, {{{}, tall, {}, flat}}};
  const auto meets = [](const std::vector<Point> &points, const Rect &r) {
    for (size_t k = 1; k < points.size(); ++k)
      if (FlowchartLayout::crosses(points[k - 1], points[k], r)) return true;
    return false;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.twins.size());
    // P -> Q, with A -> B just above them and C -> D just below.
    const std::vector<Rect> frames{{},
                                   Rect{{0, 60}, {80, 30}},   Rect{{200, 60}, {80, 30}},    // P, Q
                                   Rect{{0, 0}, {80, 30}},    Rect{{200, 0}, {80, 30}},     // A, B
                                   Rect{{0, 120}, {80, 30}},  Rect{{200, 120}, {80, 30}}};  // C, D
    std::vector<std::pair<int, int>> ends;
    std::vector<graphics::Size> labels;
    for (const graphics::Size &l : c.twins) {
      ends.push_back({1, 2});
      labels.push_back(l);
    }
    ends.insert(ends.end(), {{3, 4}, {5, 6}});
    const auto out = arrange(frames, ends, std::vector<std::optional<int>>{std::nullopt, 0, 0, 0, 0, 0, 0}, {0}, {},
                             true, labels);
    for (size_t a = 1; a < frames.size(); ++a)
      for (size_t b = a + 1; b < frames.size(); ++b)
        EXPECT_FALSE(out.frames[a].insetBy(-4, -4).intersects(out.frames[b])) << a << " meets " << b;
    for (size_t e = 0; e < c.twins.size(); ++e) {
      if (!(labels[e].width > 0)) continue;
      ASSERT_TRUE(out.edges[e].label);
      const Point at = *out.edges[e].label;
      const Rect paper{{at.x - labels[e].width / 2, at.y - labels[e].height / 2}, labels[e]};
      EXPECT_TRUE(meets(out.edges[e].points, paper.insetBy(-8, -8))) << e << ": " << at.x << "," << at.y;
      for (size_t o = 0; o < out.edges.size(); ++o) {
        if (o == e) continue;
        EXPECT_FALSE(meets(out.edges[o].points, paper)) << e << " over " << o << ": " << at.x << "," << at.y;
      }
    }
  }
}

// Labelled twins in a gap along the flow just long enough for the longer
// label, and a line from a node level with the one twin to a node level
// with the other, whose leg across crosses that gap: the leg keeps to an
// end of the gap, and each label stands beside its own line over no other
// line; at the gap's middle it left neither side room for the label.
// Across the page and down it.
TEST(SwimlaneLayout, LegsAcrossLeaveTwinsGapToTheirLabels) {
  using SwimlaneLayout::arrange;
  const auto turned = [](bool horizontal, Rect r) {
    return horizontal ? r : Rect{{r.minY(), r.minX()}, {r.height(), r.width()}};
  };
  const auto meets = [](const std::vector<Point> &points, const Rect &r) {
    for (size_t k = 1; k < points.size(); ++k)
      if (FlowchartLayout::crosses(points[k - 1], points[k], r)) return true;
    return false;
  };
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "across" : "down");
    // P and Q the twins' ends, A level with P and B with Q; flow across.
    std::vector<Rect> frames{{}, Rect{{0, 100}, {100, 40}}, Rect{{340, 100}, {100, 40}}, Rect{{0, 0}, {100, 40}},
                             Rect{{340, 200}, {100, 40}}};
    for (Rect &f : frames) f = turned(horizontal, f);
    const graphics::Size longer = horizontal ? graphics::Size{150, 40} : graphics::Size{40, 150};
    const graphics::Size shorter = horizontal ? graphics::Size{90, 26} : graphics::Size{26, 90};
    const std::vector<graphics::Size> labels{longer, shorter, {}};
    const auto out = arrange(frames, {{1, 2}, {2, 1}, {3, 4}}, std::vector<std::optional<int>>{std::nullopt, 0, 0, 0, 0},
                             {0}, {}, horizontal, labels);
    for (const size_t e : {0, 1}) {
      ASSERT_TRUE(out.edges[e].label);
      const Point at = *out.edges[e].label;
      const Rect paper{{at.x - labels[e].width / 2, at.y - labels[e].height / 2}, labels[e]};
      EXPECT_TRUE(meets(out.edges[e].points, paper.insetBy(-8, -8))) << e << ": " << at.x << "," << at.y;
      for (size_t o = 0; o < out.edges.size(); ++o)
        if (o != e) EXPECT_FALSE(meets(out.edges[o].points, paper)) << e << " over " << o << ": " << at.x << "," << at.y;
    }
  }
}

// Labels of edges between one pair (either way, or the same way twice),
// and of a loop, stand clear of the nodes and of each other: each edge of
// a pair takes its own line, each label the first free place along it.
TEST(SwimlaneLayout, EdgeLabelsMeetNoNodeAndNoLabel) {
  const struct {
    const char *name;
    const char *body;
  } cases[] = {
      {"the same way twice",
       "  subgraph a[A]\n    n1[\"report index invoice token 1\"]\n  end\n  subgraph b[B]\n    n2[\"invoice ship\"]\n  end\n"
       "  n1 -->|\"store cache ledger 201\"| n2\n  n1 -->|\"update signal 204\"| n2\n"},
      {"three times, both ways",
       "  subgraph a[A]\n    n1[One]\n  end\n  subgraph b[B]\n    n2[Two]\n  end\n"
       "  n1 -->|\"first way\"| n2\n  n2 -->|\"back again\"| n1\n  n1 -->|\"second way\"| n2\n"},
      {"a loop", "  subgraph a[A]\n    n0[\"store render 0\"]\n    n2[Two]\n  end\n  n0 <--> n2\n"
                 "  n0 <-->|\"cache fetch 201\"| n0\n"},
      // Titles of several lines, flowing across, reached into the next band.
      {"tall lane titles",
       "  subgraph l0[\"store 100\"]\n    n5[\"invoice token ship route payment payment account invoice ledger 5\"]\n  end\n"
       "  subgraph l1[\"review index index order fetch invoice cache signal signal cache client signal payment ledger "
       "render ship 101\"]\n    n1[\"order route account 1\"]\n  end\n  subgraph l2[\"client check 102\"]\n  end\n"
       "  subgraph l3[\"render server invoice ship signal server server store review invoice 103\"]\n  end\n"},
  };
  for (const auto &c : cases)
    for (const char *direction : {"TD", "LR"}) {
      SCOPED_TRACE(std::string(c.name) + " " + direction);
      const DiagramScene s = sceneOf(std::string("swimlane-beta ") + direction + "\n" + c.body);
      EXPECT_TRUE(test::meetingTexts(s).empty());
      EXPECT_TRUE(test::coveredText(s).empty());
    }
}

// No label covers an arrowhead: not the one at the start of a two-way
// edge, nor one of an edge placed after the label's own.
TEST(SwimlaneLayout, EdgeLabelsLeaveArrowheadsInSight) {
  const char *body =
      "  subgraph lane0[\"order order 100\"]\n"
      "    n10[\"cache store ledger account check ship check merge render order payment cache report render cache 10\"]\n"
      "  end\n  subgraph lane1[\"report token 101\"]\n"
      "    n19[\"payment check token invoice index check render order fetch token order 19\"]\n  end\n"
      "  n0 <-->|\"ship 211\"| n13\n  n0 -->|\"order order<br>ledger store order 216\"| n19\n";
  for (const char *direction : {"TD", "LR"}) {
    SCOPED_TRACE(direction);
    const DiagramScene s = sceneOf(std::string("swimlane-beta ") + direction + "\n" + body);
    std::vector<Rect> heads, labels;
    for (const DiagramItem &item : s.items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) {
        if (shape->fill == DiagramPaint::of(Role::edge)) heads.push_back(shape->path->bounds());
        if (shape->fill == DiagramPaint::of(Role::labelBackground) && !shape->stroke)
          labels.push_back(shape->path->bounds());
      }
    EXPECT_GE(heads.size(), 3u);
    for (const Rect &head : heads)
      for (const Rect &label : labels)
        EXPECT_FALSE(label.contains({head.midX(), head.midY()}))
            << "head at " << head.minX() << "," << head.minY() << " under label at " << label.minX() << ","
            << label.minY();
  }
}

// A box as narrow as its one-letter name widens to hold its links' ends a
// head apart: several lines into it came in aslant, their heads on one
// another; a small circle as well, both ways. In lanes down the page the
// elbows' ends spread along the box's side and squeezed its heads together.
TEST(FlowchartLayout, NarrowNodesHoldTheirHeadsApart) {
  const char *bodies[] = {
      "  n1[\"ship order 1\"] --> n3[D]\n  n1 --> n3\n  n4[\"review update 4\"] --> n3\n"
      "  n2[\"review update 2\"] --> n3\n  n3 --> n5[\"far end 5\"]\n",
      "  x[\"one step\"] --> z((Z))\n  y[\"two step\"] --> z\n  w[\"three step\"] --> z\n  z --> v[\"last\"]\n",
  };
  const std::string lanes =
      "swimlane-beta TD\n  subgraph l0[\"token 100\"]\n    n0[\"server queue fetch client account queue ledger fetch "
      "review payment report signal report ledger cache 0\"]\n  end\n"
      "  subgraph l1[\"invoice 101\"]\n    n1[\"ship order 1\"]\n  end\n"
      "  subgraph l2[\"order 102\"]\n    n2[\"review update update 2\"]\n  end\n"
      "  subgraph l3[\"report account queue 103\"]\n    n3[\"D\"]\n  end\n  subgraph l4[\"route 104\"]\n  end\n"
      "  n0 --x n1\n  n1 --> n3\n  n1 --> n3\n  n3 --> n1\n  n1 --> n3\n  n2 --> n3\n";
  std::vector<std::string> sources{lanes};
  for (const char *body : bodies)
    for (const char *direction : {"TD", "LR"}) sources.push_back(std::string("flowchart ") + direction + "\n" + body);
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene s = sceneOf(source);
    std::vector<Rect> heads;
    for (const DiagramItem &item : s.items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload))
        if (shape->fill == DiagramPaint::of(Role::edge)) heads.push_back(shape->path->bounds());
    ASSERT_GE(heads.size(), 4u);
    for (size_t i = 0; i < heads.size(); ++i)
      for (size_t j = i + 1; j < heads.size(); ++j)
        EXPECT_FALSE(heads[i].insetBy(-0.5, -0.5).intersects(heads[j]))
            << "heads at " << heads[i].minX() << "," << heads[i].minY() << " and " << heads[j].minX() << ","
            << heads[j].minY();
    }
}

// Lanes whose elbows would cross a node between their ends, so that some
// edges round their corners closely or go round.
const std::vector<const char *> &waysRound() {
  static const std::vector<const char *> cases = {
      // Token's edge up to D: its curve cut the corner through Merge.
      "  subgraph l0[\"render 100\"]\n    n0[\"review queue render 0\"]\n    n4[\"route signal 4\"]\n    n8[\"token 8\"]\n  end\n"
      "  subgraph l1[\"Interoperabilityconsiderations101withoutanyspaces\"]\n    n1[B]\n    n5[\"fetch cache 5\"]\n  end\n"
      "  subgraph l2[Y]\n    n2[\"update 2\"]\n    n6[\"cache order fetch 6\"]\n  end\n"
      "  subgraph l3[\"store invoice 103\"]\n    n3[D]\n    n7[\"merge account 7\"]\n  end\n"
      "  n0 --> n1\n  n0 --> n2\n  n1 -->|\"review cache<br>render 202\"| n3\n  n3 --> n4\n"
      "  n3 -->|\"Interoperabilityconsiderations204withoutanyspaces\"| n5\n  n0 --> n6\n  n4 -->|\"ledger 206\"| n7\n"
      "  n5 ---> n8\n  n8 --> n3\n  n3 -->|B| n6\n  n7 ---> n5\n",
      // A chain down one lane, and an edge from its head to a node of the
      // next lane level with its tail: the way down passes the chain.
      "  subgraph a[A]\n    x1[\"first step\"] --> x2[\"second step\"] --> x3[\"third step\"] --> x4[\"fourth step\"]\n  end\n"
      "  subgraph b[B]\n    y[\"far end\"]\n  end\n  x4 --> y\n  y --> x1\n  x1 --> y\n",
      // The way down to the second node passes a node with loops beside
      // it: it goes round, leaving the first by its side.
      "  subgraph a[\"queue merge queue report route store signal queue server fetch order report\"]\n"
      "    n1[\"first one\"]\n    n2[\"second one\"]\n    n3[loops]\n  end\n"
      "  n1 --->|T| n2\n  n1 --> n3\n  n3 --> n3\n  n3 ==> n3\n",
  };
  return cases;
}

// An edge whose elbow (or the curve drawn through it) would cross a node
// standing between its ends rounds its corners closely or goes round.
TEST(SwimlaneLayout, EdgesRunThroughNoOtherNode) {
  for (const char *body : waysRound())
    for (const char *direction : {"TD", "LR"}) {
      SCOPED_TRACE(std::string(direction) + "\n" + body);
      const DiagramScene s = sceneOf(std::string("swimlane-beta ") + direction + "\n" + body);
      const test::GraphParts parts = test::graphParts(
          s, [](const DiagramShape &shape) { return shape.stroke == DiagramPaint::of(Role::edge); });
      ASSERT_FALSE(parts.lines.empty());
      for (const std::string &fault : test::graphFaults(parts))
        EXPECT_EQ(fault.find("through the node"), std::string::npos) << fault;
    }
}

// Every route, an elbow or a way round, passes from its node's middle
// through the port on its outline: the drawing starts the line where the
// way from the middle to the next point meets the outline, and aimed at a
// point beyond the port, off the middle, that way ran aslant to another
// place on the outline, or another side, and its head stood off its leg.
TEST(SwimlaneLayout, RoutesPassThroughTheirPorts) {
  for (const char *body : waysRound())
    for (const char *direction : {"TD", "LR"}) {
      SCOPED_TRACE(std::string(direction) + "\n" + body);
      const FlowchartLayout::Graph g = graphOf(std::string("swimlane-beta ") + direction + "\n" + body);
      const FlowchartLayout::Placement p = FlowchartLayout::place(g);
      for (size_t e = 0; e < p.routes.size(); ++e) {
        const auto [from, to] = p.ends[e];
        const std::vector<Point> &points = p.routes[e].points;
        if (from == to || points.size() < 3) continue;
        const Point port[2] = {points[1], points[points.size() - 2]};
        for (const auto &[at, node] : {std::pair{port[0], from}, std::pair{port[1], to}})
          EXPECT_TRUE(p.frames[size_t(node)].insetBy(-0.5, -0.5).contains(at))
              << "edge " << e << " passes " << at.x << "," << at.y << " beyond node " << node;
      }
    }
}

// Long edges across many lanes: a curve thousands of points long, drawn
// from the nodes' outlines, cuts its corners through nodes a coarse look
// along it steps over. Nearby diagrams: the nodes by the corners wider or
// narrower. Seen as the reader's page draws them.
TEST(SwimlaneLayout, LongEdgesRunThroughNoOtherNode) {
  const auto body = [](int a, int b) {
    const std::string more = " signal token";
    std::string wide, other;
    for (int i = 0; i < a; ++i) wide += more;
    for (int i = 0; i < b; ++i) other += more;
    return "  subgraph lane0[\"route route update 100\"]\n    n0[\"store check 0\"]\n"
           "    n24[\"account review fetch ship token ledger cache update queue order signal client queue account "
           "render account 24\"]\n  end\n  subgraph lane1[\"update check 101\"]\n    n25[\"account 25\"]\n  end\n"
           "  subgraph lane2[\"fetch render 102\"]\n    n2[\"signal invoice 2" + other + "\"]\n"
           "    n6[\"Interoperabilityconsiderations6withoutanyspaces\"]\n    n14[\"index payment update 14\"]\n"
           "    n18[\"report 18\"]\n    n22[\"ledger review review 22\"]\n  end\n"
           "  subgraph lane3[\"Interoperabilityconsiderations103withoutanyspaces\"]\n"
           "    n7[\"update signal server 7" + wide + "\"]\n    n27[\"client ledger 27\"]\n  end\n"
           "  n0 --> n2\n  n3 ---|\"account ship 202\"| n4\n  n2 --> n5\n  n4 --x n7\n  n5 --> n10\n  n5 --> n24\n"
           "  n0 -.-> n27\n  n6 -->|\"route signal queue fetch invoice invoice check signal ship route 223\"| n33\n"
           "  n24 --> n27\n";
  };
  std::vector<std::string> bodies;
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 4; ++b) bodies.push_back(body(a, b));
  // n0's edge to n27, drawn from the outline of n0 and stopped short of
  // n27 for its arrowhead, not between their centres: its last corner,
  // cut more than a thousand points wide, clipped "server token 31".
  bodies.push_back(R"(  subgraph lane0["route route update 100"]
    n0["store check 0"]
    n8["check server 8"]
    n20["payment 20"]
  end
  subgraph lane1["update check 101"]
    n5["fetch 5"]
    n9["server review 9"]
    n21["token order 21"]
    n33["Interoperabilityconsiderations33withoutanyspaces"]
  end
  subgraph lane2["fetch render 102"]
    n14["index payment update 14"]
    n18["report 18"]
    n26["check server cache store account order ledger cache ship order payment 26"]
  end
  subgraph lane3["Interoperabilityconsiderations103withoutanyspaces"]
    n3["merge 3"]
    n23["order 23"]
    n27["client ledger 27"]
    n31["server token 31"]
  end
  n0 ==> n1
  n0 --> n2
  n3 ---|"account ship 202"| n4
  n2 --> n5
  n4 --x n7
  n0 -.->|"check server<br>render 205"| n8
  n7 --> n9
  n5 --> n10
  n5 -->|"ship token 208"| n11
  n4 --> n14
  n11 -->|"server invoice 213"| n17
  n9 --> n21
  n1 --> n23
  n5 --> n24
  n1 --> n26
  n0 -.-> n27
  n21 --> n32
  n31 --> n10
  n32 <-->|"Interoperabilityconsiderations225withoutanyspaces"| n25
  n3 --x n17
  n25 -->|"T"| n9
  n24 --> n27
  n8 ---|"queue cache<br>merge token 231"| n4
  n29 --> n10
)");
  for (const std::string &b : bodies)
    for (const char *direction : {"TD", "LR"}) {
      SCOPED_TRACE(std::string(direction) + "\n" + b);
      const DiagramScene s = DiagramRenderer::scene(
          DiagramSource::parse(std::string("swimlane-beta ") + direction + "\n" + b), test::readerStyle());
      const test::GraphParts parts = test::graphParts(
          s, [](const DiagramShape &shape) { return shape.stroke == DiagramPaint::of(Role::edge); }, false, 2);
      for (const std::string &fault : test::graphFaults(parts))
        EXPECT_EQ(fault.find("through the node"), std::string::npos) << fault;
    }
}

TEST(FlowchartLayout, SwimlaneDiagrams) {
  const DiagramSource source = DiagramSource::parse(
      "swimlane-beta\n  subgraph Sales\n    order[Take order]\n    subgraph Inner\n      check\n    end\n  end\n"
      "  subgraph Kitchen\n    cook[Cook]\n  end\n  order --> cook\n  stray\n");
  ASSERT_FALSE(source.error) << source.error->message;
  const FlowchartLayout::Graph g = FlowchartLayout::read(source, labelText());
  const int sales = nodeNamed(source, g, "Sales"), inner = nodeNamed(source, g, "Inner");
  EXPECT_EQ(g.lanes, (std::vector<int>{sales, nodeNamed(source, g, "Kitchen")}));
  EXPECT_FALSE(g.cluster[sales]);
  EXPECT_TRUE(g.cluster[inner]);
  EXPECT_EQ(g.laneOf[nodeNamed(source, g, "check")], sales);
  EXPECT_EQ(g.laneOf[nodeNamed(source, g, "stray")], std::nullopt);
  EXPECT_FALSE(g.nodes[nodeNamed(source, g, "order")].parent);
  const DiagramScene scene = FlowchartLayout::draw(source, g, FlowchartLayout::place(g));
  // Bands: filled, unfilled, filled (the trailing one, untitled).
  std::vector<const DiagramShape *> bands;
  for (size_t i = 0; i < scene.items.size() && bands.size() < 3; ++i)
    if (auto *s = std::get_if<DiagramShape>(&scene.items[i].payload)) bands.push_back(s);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0]->fill, DiagramPaint::of(Role::clusterFill));
  EXPECT_FALSE(bands[1]->fill);
  EXPECT_EQ(bands[1]->stroke, DiagramPaint::of(Role::clusterStroke));
  EXPECT_EQ(scene.labels[0].text, u"Sales");
  EXPECT_EQ(scene.labels[1].text, u"Kitchen");
  EXPECT_EQ(scene.labels[2].text, u"Inner");
}

// Parent links the parser never makes: a cycle, and chains far deeper than
// any diagram, are walked once each and never loop.
TEST(FlowchartLayout, ParentWalksEndOnCyclesAndStayLinear) {
  DiagramSource source = DiagramSource::parse(
      "flowchart TD\n  subgraph A\n    subgraph B\n      x\n    end\n  end\n  x --> y\n  A@{ view: collapsed }\n");
  ASSERT_FALSE(source.error);
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 3 && source.text(e.id) == "A") e.parent = 2;  // A inside B inside A
  const DiagramScene cyclic = FlowchartLayout::scene(source, labelText());
  EXPECT_TRUE(std::isfinite(cyclic.size.width));

  std::string deep = "flowchart TD\n";
  for (int i = 0; i < 10000; ++i) deep += "subgraph s" + std::to_string(i) + "\n";
  deep += "x\n";
  for (int i = 0; i < 10000; ++i) deep += "end\n";
  const DiagramSource nested = DiagramSource::parse(deep);
  if (!nested.error) {
    const FlowchartLayout::Graph g = FlowchartLayout::read(nested, labelText());
    EXPECT_EQ(g.depth[nodeNamed(nested, g, "x")], 10000);
  }
}

TEST(FlowchartLayoutTest, LinesLeaveAnActorClearOfItsName) {
  for (const char *direction : {"", "direction LR\n", "direction BT\n", "direction RL\n"})
    for (const char *links : {"Customer --> Browse\nCustomer --> Buy\n",
                              "Customer --> Browse\nCustomer --> Buy\nCustomer --> Return\n",
                              "Customer --> Browse\nBuy --> Customer\n", "Customer --> Browse\n"}) {
      const std::string source = std::string("usecase-beta\n") + direction +
                                 "actor Customer\nsystemBoundary Shop\nusecase Browse\nusecase Buy\n"
                                 "usecase Return\nend\n" + links;
      const DiagramScene scene = sceneOf(source);
      const auto texts = test::textBoxes(scene);
      for (const graphics::Path *line : test::edgeLines(scene))
        for (const graphics::Point &p : test::pointsAlong(*line))
          for (const auto &[item, box] : texts)
            if (box.insetBy(0.5, 0.5).contains(p)) {
              ADD_FAILURE() << source << " runs through text at " << p.x << "," << p.y;
              break;
            }
    }
}

// An actor's lines that run down past its name beside the figure go round
// the name on that side: two lines from under the figure, each down the
// other side, came back in under the name at one depth and ran along one
// another there.
TEST(FlowchartLayoutTest, AnActorsWaysRoundItsNameKeepToTheSideTheyRunDown) {
  const DiagramScene scene = layeredFixtureScene("usecase-ways-round.mmd");
  // The lines of the actor "index 101", in the order the source links them.
  const std::pair<size_t, size_t> twoWaysRound{8, 9};
  for (const auto &pair : test::linesRunningTogether(scene)) EXPECT_NE(pair, twoWaysRound);
}

// The longest stretch, in points a point apart, along which line `a` runs
// within 2 pt of line `b` heading its way (or back): a crossing, however
// shallow, leaves the other line within a few points.
int longestRunAlong(const std::vector<Point> &a, const std::vector<Point> &b) {
  const auto heading = [](const std::vector<Point> &line, size_t k) {
    const Point p = line[k > 0 ? k - 1 : k], q = line[k + 1 < line.size() ? k + 1 : k];
    return std::atan2(q.y - p.y, q.x - p.x);
  };
  int now = 0, longest = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    bool along = false;
    for (size_t m = 0; m < b.size() && !along; ++m) {
      const double turn = std::abs(std::sin(heading(a, k) - heading(b, m)));
      along = std::hypot(a[k].x - b[m].x, a[k].y - b[m].y) < 2 && turn < std::sin(15 * M_PI / 180);
    }
    now = along ? now + 1 : 0;
    longest = std::max(longest, now);
  }
  return longest;
}

// In the scene of a layered fixture, no pair of its lines (by the order the
// source links them) runs along one another for 8 pt or more.
void expectNoRunsAlong(const std::string &fixture, const std::vector<std::pair<size_t, size_t>> &pairs) {
  const DiagramScene scene = layeredFixtureScene(fixture);
  const std::vector<const graphics::Path *> lines = test::edgeLines(scene);
  for (const auto &[a, b] : pairs) {
    ASSERT_GT(lines.size(), std::max(a, b)) << fixture;
    EXPECT_LT(longestRunAlong(test::pointsAlong(*lines[a], 1), test::pointsAlong(*lines[b], 1)), 8)
        << fixture << ": " << a << ", " << b;
  }
}

// An actor whose lines crowd the sides of its figure spreads them on round
// the figure's top: spread along its sides alone, two dozen lines out of
// one side stood under 2 pt apart all the way out to their ways down. No
// line runs along the one leaving the figure nearest it, out to where
// their ways down stand apart.
TEST(FlowchartLayoutTest, AnActorsCrowdedLinesSpreadRoundTheFigure) {
  const DiagramScene scene = layeredFixtureScene("usecase-crowded-figure.mmd");
  std::vector<std::vector<Point>> lines;
  for (const graphics::Path *line : test::edgeLines(scene)) {
    std::vector<Point> points = test::pointsAlong(*line, 1);
    points.resize(std::min<size_t>(points.size(), 300));
    lines.push_back(std::move(points));
  }
  ASSERT_GT(lines.size(), 40u);
  for (size_t a = 0; a < lines.size(); ++a) {
    std::optional<size_t> nearest;
    double least = INFINITY;
    for (size_t b = 0; b < lines.size(); ++b) {
      const double d = std::hypot(lines[a][0].x - lines[b][0].x, lines[a][0].y - lines[b][0].y);
      if (b != a && d < least) nearest = b, least = d;
    }
    ASSERT_TRUE(nearest);
    EXPECT_LT(longestRunAlong(lines[a], lines[*nearest]), 8) << a << ", " << *nearest;
  }
}

// An actor's ways round that the layout's routes bring back in under its
// name at one depth (its lines' tracks across the gap below, which stood
// apart where the routes turned out of its frame, run on from beside the
// name) turn in at depths of their own.
TEST(FlowchartLayoutTest, AnActorsWaysRoundTurnInUnderItsNameApart) {
  // The lines of the actor "Y".
  expectNoRunsAlong("usecase-ways-under-name.mmd", {{2, 3}});
}

// An actor's ways round that come back in under its name at one depth, the
// outer one with no room to turn in lower before it drops to its track,
// part the other way: the inner one turns in higher, still under the name.
TEST(FlowchartLayoutTest, AnActorsInnerWayTurnsInHigherWhereTheOuterCannotGoLower) {
  // The lines of the long-named actor.
  expectNoRunsAlong("usecase-ways-raised.mmd", {{2, 3}, {2, 7}, {2, 8}, {3, 7}, {3, 8}, {7, 8}});
}

// An actor's ways round its name go down clear of other lines running
// down past the figure there, as of its own: the way nearest the name went
// down on the very lane of a line from the box beside it, and the two read
// as one line.
TEST(FlowchartLayoutTest, AnActorsWaysRoundGoDownClearOfOtherLines) {
  // The way round of "render fetch 101" to n1, and the line from a3 to n25
  // down past the figure.
  expectNoRunsAlong("usecase-ways-past-lines.mmd", {{0, 9}});
}

// An actor's way round its name whose route heads straight back out past
// the way's lane below the name joins the route there: turned back in
// under the name to where the route left the figure's frame, it ran back
// out along itself.
TEST(FlowchartLayoutTest, AnActorsWayRoundJoinsItsRouteWhereItHeadsOut) {
  const DiagramScene scene = layeredFixtureScene("usecase-way-joins-route.mmd");
  // The line from "ship 102", out of its right hand, in the order the
  // source links them.
  const std::vector<const graphics::Path *> lines = test::edgeLines(scene);
  ASSERT_GE(lines.size(), 3u);
  double farthest = -INFINITY;
  for (const Point &p : test::pointsAlong(*lines[2], 1)) {
    farthest = std::max(farthest, p.x);
    EXPECT_GT(p.x, farthest - 2) << "turns back at " << p.x << "," << p.y;
  }
}

// A line whose end, squared to its side, left the leg before the stem
// flat across the gap runs level into the stem, clear of the other lines'
// tracks there: aslant, it crossed one so shallowly that the two read as
// one line. Nor does it run level, or turn, where another line's curve
// sags off the legs between its points (the flowcharts': a level leg lay
// along the curve of a line out of the same side, and a rounded turn
// swung along a curve passing through its corner).
TEST(FlowchartLayoutTest, AFlatLegIntoASquaredEndRunsLevelClearOfTracks) {
  // The flat leg's line and the track's (the curve's).
  expectNoRunsAlong("usecase-flat-leg-into-stem.mmd", {{12, 1}});
  expectNoRunsAlong("usecase-flat-leg-into-stem-2.mmd", {{3, 12}});
  expectNoRunsAlong("flowchart-flat-leg-beside-curve.mmd", {{13, 12}});
  expectNoRunsAlong("flowchart-level-turn-beside-curve.mmd", {{2, 4}});
}

// An actor's way round whose depth under the name would run along another
// line takes the other depth it may, where it runs along none: two ways
// each ran along a line from under a label for some 60 pt.
TEST(FlowchartLayoutTest, AnActorsWayRoundTakesADepthClearOfOtherLines) {
  // Two of the long-named actor's ways and the lines they ran along.
  expectNoRunsAlong("usecase-way-clear-of-lines.mmd", {{1, 14}, {4, 16}});
}

// An end spread along its node's side takes the level leg it left by along
// with it, to the leg's turn: squared back onto the old leg from a short
// stem, a line turning down ran along the line still leaving the end's old
// place, straight out of the node's middle, for 29 pt.
TEST(FlowchartLayoutTest, AMovedEndTakesItsLegAlongToTheTurn) {
  const DiagramScene scene = layeredFixtureScene("flowchart-moved-end-leg.mmd");
  // The line back from the cylinder, straight out of the node's middle,
  // and the labelled line turning down to the subroutine.
  const std::vector<std::pair<size_t, size_t>> together = test::linesRunningTogether(scene);
  EXPECT_EQ(std::count(together.begin(), together.end(), std::pair<size_t, size_t>{7, 9}), 0);
}

// An actor's way round that joins its track under the name draws that
// track out past the name; where it then reaches along the track of a
// line from the figure beside it, at the same depth, it turns in at a
// depth clear of it: the two ran as one line for some 20 pt.
TEST(FlowchartLayoutTest, AnActorsTrackDrawnOutPastItsNameRunsAlongNoOtherTrack) {
  // A way round of the third actor and a line from the first one that
  // left beside it.
  expectNoRunsAlong("usecase-ways-beside-figures.mmd", {{1, 11}});
}

// An actor's ways round go down clear of the ways round of a figure
// beside it drawn before its own, as of the layout's lines: the outer way
// of the long-named actor went down on the lane of a way of the one
// before it, and the two read as one line for some 40 pt.
TEST(FlowchartLayoutTest, AnActorsWaysRoundGoDownClearOfAnotherFiguresWays) {
  // A way of the long-named actor and two of the other actor's.
  expectNoRunsAlong("usecase-ways-past-other-figures.mmd", {{1, 2}, {1, 8}});
}

// The frame of the scene's last label that reads `text`.
std::optional<Rect> labelFrame(const DiagramScene &scene, std::u16string_view text) {
  std::optional<Rect> frame;
  for (const auto &label : scene.labels)
    if (label.text == text) frame = label.frame;
  return frame;
}

// A label that finds no place on its line stands beside a corner of it,
// by another line passing its end: a reader measures to the text, which
// stands farther in from its paper's top than from its end, and to the
// corner as drawn, rounded off: nearer to the paper by a point or two, the
// own line read as farther from the text than the other. The text stands
// clearly nearer its own line.
TEST(SwimlaneLayout, EdgeLabelsStandClearlyNearerTheirOwnLineThanAnother) {
  const DiagramScene scene = layeredFixtureScene("swimlane-label-by-another-line.mmd");
  const std::optional<Rect> paper = labelFrame(scene, u"Interoperabilityconsiderations206withoutanyspaces");
  const std::optional<Rect> from = labelFrame(scene, u"ship order\nmerge server 2");
  const std::optional<Rect> to = labelFrame(scene, u"Übersicht éditer 8");
  ASSERT_TRUE(paper && from && to);
  std::optional<Rect> text;
  for (const auto &[item, box] : test::textBoxes(scene))
    if (paper->contains({box.midX(), box.midY()})) text = text ? text->unionWith(box) : box;
  ASSERT_TRUE(text);
  const auto gap = [&](const std::vector<Point> &line) {
    double out = INFINITY;
    for (const Point &p : line) out = std::min(out, std::hypot(std::max({text->minX() - p.x, 0.0, p.x - text->maxX()}),
                                                              std::max({text->minY() - p.y, 0.0, p.y - text->maxY()})));
    return out;
  };
  const auto near = [](const Rect &frame, Point p) { return frame.insetBy(-30, -30).contains(p); };
  double own = INFINITY, other = INFINITY;
  for (const graphics::Path *line : test::edgeLines(scene)) {
    const std::vector<Point> points = test::pointsAlong(*line, 1);
    if (points.size() < 2) continue;
    const bool isOwn = (near(*from, points.front()) && near(*to, points.back())) ||
                       (near(*to, points.front()) && near(*from, points.back()));
    (isOwn ? own : other) = std::min(isOwn ? own : other, gap(points));
  }
  ASSERT_TRUE(std::isfinite(own));
  EXPECT_LT(own + 2, other) << "own line " << own << " pt from the text, another " << other;
}

TEST(FlowchartLayoutTest, AnActorsLineKeepsOffANoteBesideIt) {
  // The placed route leaves the actor's frame below a note on its rank; the
  // line drawn from the figure, higher up, ran through the note.
  struct Case {
    const char *source;
    const char16_t *note;
  } cases[] = {
      {R"(usecase-beta
  actor a0("report merge 100")
  systemBoundary "review 150"
    n0("A")
    n1("signal 1")
    n3("token store 3")
    n15("Interoperabilityconsiderations15withoutanyspaces")
    n16("Interoperabilityconsiderations16withoutanyspaces")
  end
  a0 --> n1
  a0 --> n2
  a0 --> n5
  a0 --> n16
  n2 --> n3
  n0 --> n15
  note on n0: "O"
)", u"O"},
      {R"(usecase-beta
  actor a1("review 101")
  systemBoundary "ship server server 150"
    n0("ledger token ledger 0")
    n2("token 2")
  end
  systemBoundary "check 153"
    n3("D")
    n4("index 4")
    n5("server 5")
  end
  a1 --> n0
  a1 --> n1
  a0 --> n2
  a1 --> n3
  a0 --> n4 : "order 204"
  a1 --> n5 : "queue ship 205"
  n0 --> n1
  n1 --> n4
  note on n0: "update ledger merge 300"
)", u"update ledger merge 300"},
      {R"(usecase-beta
  actor a1("ledger invoice 101")
  systemBoundary "cache 150"
    n1("render 1")
    n2("review 2")
  end
  systemBoundary "cache cache check 154"
    n4("client client 4")
    n6("ledger report 6")
    n7("H")
  end
  a1 --> n0 : "Interoperabilityconsiderations200withoutanyspaces"
  a1 --> n2 : "U"
  a1 --> n4 : "Interoperabilityconsiderations204withoutanyspaces"
  a1 --> n6
  n1 --> n4
  n7 --> n4
  note on n0: "invoice check 300"
)", u"invoice check 300"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const std::optional<Rect> note = labelFrame(scene, c.note);
    ASSERT_TRUE(note) << c.source;
    for (const graphics::Path *line : test::edgeLines(scene))
      for (const graphics::Point &p : test::pointsAlong(*line))
        if (note->insetBy(1, 1).contains(p)) {
          ADD_FAILURE() << c.source << " runs through the note at " << p.x << "," << p.y;
          break;
        }
  }
}

// Whether a drawn line comes into the ellipse in `box` by more than a
// hair, looked at a point apart along the line: the ellipse lies within
// every node outline drawn in its box, so a hit is a real one.
bool entersEllipse(const std::vector<Point> &line, const Rect &box) {
  const double rx = box.width() / 2 - 1, ry = box.height() / 2 - 1;
  for (size_t i = 1; i < line.size(); ++i) {
    const Point a = line[i - 1], b = line[i];
    const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y)));
    for (int k = 0; k <= steps; ++k) {
      const double x = a.x + (b.x - a.x) * k / steps - box.midX(), y = a.y + (b.y - a.y) * k / steps - box.midY();
      if ((x / rx) * (x / rx) + (y / ry) * (y / ry) < 1) return true;
    }
  }
  return false;
}

TEST(FlowchartLayoutTest, AnActorsLongLinesPassBesideUseCasesOnItsRank) {
  // An actor's lines to use cases far along the next rank leave it nearly
  // level; the check of the drawn line against other nodes looked only at
  // points along it, farther apart than a small use case is wide, and let
  // a line through one.
  const char *cases[] = {
      R"(usecase-beta
  actor a0("W")
  n5("invoice")
  n9("route")
  n19("Interoperabilityconsiderations19withoutanyspaces")
  n20("ship")
  a0 --> n5
  a0 --> n7
  a0 --> n13
  a1 --> n14
  a0 --> n19
  a0 --> n20 : "merge index render"
  a1 --> n24
  a0 --> n25
  n14 --> n20
  n9 --> n23
  n20 --> n27
  n3 --> n13
)",
      R"(usecase-beta
  actor a0("route")
  systemBoundary "queue"
    n4("Interoperabilityconsiderations4withoutanyspaces")
    n5("review")
  end
  a0 --> n4
  a0 --> n13 : "order"
  a0 --> n14 : "report"
  a0 --> n16
  a0 --> n18
  a0 --> n23
  a0 --> n29
  a0 --> n30
  a0 --> n31
  a0 --> n32 : "server"
  a0 --> n33 : "index"
  a0 --> n34
  a0 --> n35
  a0 --> n36 : "review"
  a0 --> n37 : "route"
  a0 --> n38
  a0 --> n39
  n7 --> n23
)",
  };
  for (const char *source : cases) {
    const test::GraphParts parts = test::graphParts(
        sceneOf(source), [](const DiagramShape &s) { return s.stroke == DiagramPaint::of(Role::edge); });
    for (const std::vector<Point> &line : parts.lines)
      for (const Rect &node : parts.nodes) {
        const Rect near = node.insetBy(-10, -10);
        if (node.width() < 20 || line.empty() || near.contains(line.front()) || near.contains(line.back())) continue;
        EXPECT_FALSE(entersEllipse(line, node))
            << source << " a line from " << line.front().x << "," << line.front().y << " runs through the node at "
            << node.minX() << "," << node.minY();
      }
  }
}

TEST(FlowchartLayoutTest, ASubgraphsBoxHoldsOnlyItsOwnNodes) {
  // The balanced placement left the nested subgraph's borders ragged across
  // its ranks, so that its box, as wide as its widest borders, took in two
  // nodes of the subgraph around it and its title stood over one of them.
  const char *cases[] = {
      R"(flowchart RL
  n0["route"]
  subgraph c0 ["review"]
    n5["account"]
    n28[("order")]
  end
  subgraph c1 ["payment"]
    n3[("order")]
    n10["ledger"]
    n14(("route"))
    n17(["client"])
    n25[["invoice order"]]
    subgraph c2 ["report fetch check render index store server order route report"]
      n23["server"]
      n24{"cache"}
      n31(["ship"])
    end
  end
  subgraph c3 ["merge"]
    n2["fetch"]
    n13>"review"]
    n16{{"signal"}}
  end
  n0 --- n1
  n0 -->|"order"| n2
  n2 ==> n5
  n3 -.-> n8
  n3 --> n11
  n1 --->|"order"| n14
  n11 -->|"Interoperabilityconsiderations210withoutanyspaces"| n16
  n17 --> n21
  n10 --> n24
  n8 --- n25
  n13 -->|"N"| n31
  n5 --> n34
  n24 -->|"route"| n37
  n30 --> n36
  n36 --> n23
  n34 -.-> n30
  n37 -.-> n28
  n31 -->|"B"| n2
)",
  };
  for (const char *source : cases) {
    const FlowchartLayout::Graph g = graphOf(source);
    const FlowchartLayout::Placement p = FlowchartLayout::place(g);
    const std::vector<Rect> frames = FlowchartLayout::drawnFrames(g, p);
    const auto within = [&](size_t v, size_t cluster) {
      for (std::optional<int64_t> up = g.nodes[v].parent; up; up = g.nodes[size_t(*up)].parent)
        if (size_t(*up) == cluster) return true;
      return false;
    };
    for (size_t c = 0; c < g.nodes.size(); ++c) {
      if (!g.cluster[c]) continue;
      for (size_t v = 0; v < g.nodes.size(); ++v)
        if (!g.cluster[v] && !within(v, c))
          EXPECT_FALSE(frames[c].insetBy(1, 1).intersects(p.frames[v]))
              << source << "the box of subgraph " << c << " holds node " << v;
    }
  }
}

TEST(FlowchartLayoutTest, APackageBoundaryIsDrawnAsAPackage) {
  // A boundary's metadata is read, not shown in its title; in a flowchart
  // the same header stays a title.
  struct Case {
    const char *source;
    const char16_t *title;
    bool tab;
  } cases[] = {
      {"usecase-beta\nactor C\nsystemBoundary Shop@{ type: package }\nusecase Buy\nend\nC --> Buy\n", u"Shop", true},
      {"usecase-beta\nactor C\nsystemBoundary Shop@{ type: system }\nusecase Buy\nend\nC --> Buy\n", u"Shop", false},
      {"usecase-beta\nactor C\nsystemBoundary Shop\nusecase Buy\nend\nC --> Buy\n", u"Shop", false},
      // A quoted name is met again by its id with underscores: the
      // metadata reaches the boundary, no box of that id appears.
      {"usecase-beta\nactor C\nsystemBoundary \"Admin Panel\"\nusecase Buy\nend\nAdmin_Panel@{ type: package }\n"
       "C --> Buy\n", u"Admin Panel", true},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const std::optional<Rect> frame = labelFrame(scene, c.title);
    ASSERT_TRUE(frame) << c.source;
    // Every node and edge stays a node or edge: no box for the metadata.
    int lines = 0;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload);
          s && s->stroke == DiagramPaint::of(DiagramRole::Kind::clusterStroke)) {
        ++lines;
        // A package's outline has a corner inside its frame: the tab's.
        int inside = 0;
        for (const auto &e : s->path->elements())
          if (e.kind == graphics::PathElementKind::lineTo && frame->insetBy(1, 1).contains(e.points[0]))
            ++inside;
        EXPECT_EQ(inside > 0, c.tab) << c.source;
      }
    EXPECT_EQ(lines, 1) << c.source;
    EXPECT_EQ(scene.labels.size(), 3u) << c.source << "the boundary, its use case, the actor and no more";
  }
}

// Lines stepping aside together past a label and an oval turn straight
// across the label's rank side by side: the one nearest the oval was left
// a curve, because its slant in cut the corner of the oval's box (where
// the oval draws nothing), and it crossed its neighbours' straight runs so
// shallowly that the two read as one line for some 10 pt.
TEST(FlowchartLayoutTest, LinesSteppingPastAnOvalStepTogether) {
  const DiagramScene scene = layeredFixtureScene("usecase-steps-beside-an-oval.mmd");
  std::vector<std::vector<Point>> lines;
  for (const graphics::Path *line : test::edgeLines(scene)) lines.push_back(test::pointsAlong(*line, 1));
  // The line from the foot of the use case named 18, which steps aside
  // with the actor's lines past the long label's rank.
  const std::optional<Rect> name = labelFrame(scene, u"index queue payment 18");
  const std::optional<Rect> label = labelFrame(scene, u"Interoperabilityconsiderations213withoutanyspaces");
  ASSERT_TRUE(name && label);
  const auto from18 = std::find_if(lines.begin(), lines.end(), [&](const std::vector<Point> &l) {
    return l.size() > 1 && l.front().x > name->minX() && l.front().x < name->maxX() &&
           std::abs(l.front().y - name->maxY()) < 5;
  });
  ASSERT_NE(from18, lines.end());
  // How far it runs within 2 pt of another line across that rank: a plain
  // crossing only a few points.
  for (const std::vector<Point> &other : lines) {
    if (&other == &*from18) continue;
    double run = 0, longest = 0;
    for (size_t k = 1; k < from18->size(); ++k) {
      const Point p = (*from18)[k], before = (*from18)[k - 1];
      const bool near = p.y > label->minY() - 10 && p.y < label->maxY() + 10 &&
                        std::any_of(other.begin(), other.end(),
                                    [&](Point q) { return std::hypot(p.x - q.x, p.y - q.y) < 2; });
      run = near ? run + std::hypot(p.x - before.x, p.y - before.y) : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 6) << "a line runs along the line from 18 for " << longest << " pt";
  }
}

}  // namespace
}  // namespace lumard
