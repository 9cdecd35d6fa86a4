// Graph diagrams within the budget: a script's thousands of clusters,
// parallel links or relations among a few boxes end in a scene a page can
// show, the rest counted below it and named in the description.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "DiagramCorpus.h"
#include "FlowSupport.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using LayeredLayout::Edge;
using LayeredLayout::Node;

std::string repeated(std::string head, int times, const std::function<std::string(int)> &statement) {
  for (int i = 0; i < times; ++i) head += statement(i);
  return head;
}

std::string n(int i) { return std::to_string(i); }

TEST(GraphBounds, RepeatedStatementsEndInAReadableScene) {
  std::string chained = "stateDiagram-v2\nstate C {\n";
  for (int i = 0; i < 49; ++i) chained += "m" + n(i) + " --> m" + n(i + 1) + "\n";
  chained += "}\n";
  std::string requirements = "requirementDiagram\n";
  for (int i = 0; i < 40; ++i) requirements += "requirement r" + n(i) + " {\nid: " + n(i) + "\n}\n";
  const struct {
    const char *name;
    std::string source;
    std::string last;  // named in the description though not drawn
  } cases[] = {
      {"state composites",
       repeated("stateDiagram-v2\n", 2000, [](int i) { return "state S" + n(i) + " {\na" + n(i) + " --> b" + n(i) + "\n}\n"; }),
       "a1999 to b1999"},
      {"ER subgraphs",
       repeated("erDiagram\n", 2000, [](int i) { return "subgraph g" + n(i) + "\nA" + n(i) + " ||--o{ B" + n(i) + " : r\nend\n"; }),
       "A1999 to B1999 (r)"},
      {"class namespaces",
       repeated("classDiagram\n", 2000,
                [](int i) { return "namespace N" + n(i) + " {\nclass A" + n(i) + "\nclass B" + n(i) + "\n}\nA" + n(i) + " --> B" + n(i) + "\n"; }),
       "A1999 to B1999"},
      {"parallel transitions", repeated("stateDiagram-v2\n", 3000, [](int i) { return "A --> B : t" + n(i) + "\n"; }),
       "A to B (t2999)"},
      {"parallel ER relations", repeated("erDiagram\n", 3000, [](int i) { return "A ||--o{ B : has" + n(i) + "\n"; }),
       "A to B (has2999)"},
      {"composite transitions", repeated(chained, 3000, [](int i) { return "C --> m" + n(i % 50) + "\n"; }),
       "C to m49"},
      {"states side by side", repeated("stateDiagram-v2\n", 3000, [](int i) { return "state \"t\" as s" + n(i) + "\n"; }),
       ""},
      {"classes side by side", repeated("classDiagram\n", 3000, [](int i) { return "class C" + n(i) + "\n"; }), "C2999"},
      {"flowchart nodes side by side", repeated("flowchart TD\n", 3000, [](int i) { return "n" + n(i) + "[t]\n"; }),
       "Nodes: t, t"},
      {"flowchart subgraphs",
       repeated("flowchart TD\n", 2000, [](int i) { return "subgraph g" + n(i) + "\nn" + n(i) + " --> m" + n(i) + "\nend\n"; }),
       "n1999 to m1999"},
      {"use case actors", repeated("usecase-beta\n", 3000, [](int i) { return "actor a" + n(i) + "(\"A\")\n"; }), ""},
      {"requirement relations",
       repeated(requirements, 4000, [](int i) { return "r" + n(i % 40) + " - satisfies -> r" + n((i * 7 + 1) % 40) + "\n"; }),
       "r39 satisfies r34"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(c.source), test::readerStyle());
    EXPECT_LE(scene.size.width, BoundedGraph::widest);
    EXPECT_LE(scene.size.height, BoundedGraph::tallest);
    EXPECT_NE(unicode::encodeUtf8(scene.description).find(c.last), std::string::npos);
    bool more = false;
    for (const DiagramScene::Label &l : scene.labels) more = more || l.text.rfind(u"\u2026 and ", 0) == 0;
    EXPECT_TRUE(more);
  }
}

TEST(GraphBounds, AGraphWithinTheBudgetIsLaidOutAsTheNestedLayoutDoes) {
  const std::vector<Node> nodes = {{80, 40, std::nullopt}, {60, 30, 3}, {60, 30, 3}, {0, 0, std::nullopt}, {50, 50, std::nullopt}};
  const std::vector<Edge> edges = {{0, 1}, {1, 2}, {2, 4}, {0, 4}, {0, 4}};
  const std::map<int64_t, double> rooms = {{3, 20}};
  const NestedLayout::Output whole = NestedLayout::layout(nodes, edges, {}, rooms, {});
  const BoundedGraph::Placed placed = BoundedGraph::layout(nodes, edges, {}, rooms, {});
  EXPECT_EQ(placed.nodesLeftOut + placed.edgesLeftOut, 0u);
  ASSERT_EQ(placed.laid.frames.size(), whole.frames.size());
  for (size_t v = 0; v < nodes.size(); ++v) EXPECT_EQ(placed.laid.frames[v], whole.frames[v]);
  EXPECT_EQ(placed.laid.size, whole.size);
}

TEST(GraphBounds, BoxesLinksAndNestingAreBounded) {
  // A chain of clusters deeper than the nesting: the deepest are left out,
  // and every member of a cluster left out with it.
  std::vector<Node> deep;
  for (int i = 0; i < 100; ++i) deep.push_back({40, 20, i == 0 ? std::nullopt : std::optional<int64_t>(i - 1)});
  const BoundedGraph::Placed nested = BoundedGraph::layout(deep, {}, {}, {}, {});
  EXPECT_EQ(nested.nodesLeftOut, 100 - DiagramBudget::nesting);
  EXPECT_FALSE(nested.node.back());

  // Parallel links: no more than the columns between one pair.
  const std::vector<Node> pair = {{40, 20, std::nullopt}, {40, 20, std::nullopt}};
  std::vector<Edge> parallel;
  for (int i = 0; i < 120; ++i) parallel.push_back({i % 2, 1 - i % 2, 1, 1, {30, 14}});
  const BoundedGraph::Placed links = BoundedGraph::layout(pair, parallel, {}, {}, {});
  EXPECT_EQ(links.edgesLeftOut, 120 - DiagramBudget::columns);
  EXPECT_TRUE(links.laid.edges[DiagramBudget::columns - 1].points.size() >= 2);
  EXPECT_TRUE(links.laid.edges[DiagramBudget::columns].points.empty());

  // Unconnected boxes past a scene's width are set in rows, in source order.
  const std::vector<Node> many(250, Node{120, 40, std::nullopt});
  const BoundedGraph::Placed rows = BoundedGraph::layout(many, {}, {}, {}, {});
  EXPECT_EQ(rows.nodesLeftOut, 0u);
  EXPECT_LE(rows.laid.size.width, BoundedGraph::widest);
  EXPECT_LT(rows.laid.frames[0].minX(), rows.laid.frames[1].minX());
  EXPECT_LT(rows.laid.frames[0].minY(), rows.laid.frames[249].minY());
  for (size_t a = 0; a < many.size(); ++a)
    for (size_t b = a + 1; b < many.size(); ++b) ASSERT_FALSE(rows.laid.frames[a].intersects(rows.laid.frames[b]));
}

// A hub with two dozen labelled links, or sixteen unconnected pairs, stands
// thousands of points wide in one rank; where the layout chooses (down the
// page), it wraps into rows a page shows legibly, every box still drawn
// apart from the others.
TEST(GraphBounds, WideGraphsWrapToALegibleWidth) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const double size = text.font.size();
  const auto hub = [](std::string head, const std::function<std::string(int)> &link) { return repeated(head, 24, link); };
  const struct {
    const char *name;
    std::string source;
    double smallest;  // the smallest text drawn
  } cases[] = {
      {"flowchart", hub("flowchart TD\n", [](int i) { return "h --> |link " + n(i) + "| c" + n(i) + "[child box " + n(i) + "]\n"; }), size},
      {"state", hub("stateDiagram-v2\n", [](int i) { return "h --> child_state_" + n(i) + " : event " + n(i) + "\n"; }), size},
      {"class", hub("classDiagram\n", [](int i) { return "Hub --> ChildClass" + n(i) + " : uses " + n(i) + "\n"; }), size},
      {"ER", hub("erDiagram\n", [](int i) { return "HUB ||--o{ CHILD_ENTITY_" + n(i) + " : has" + n(i) + "\n"; }),
       ERLayout::cellSize(text)},
      {"requirement", hub("requirementDiagram\nrequirement hub {\nid: 0\n}\n",
                          [](int i) { return "element e" + n(i) + " {\ntype: part\n}\ne" + n(i) + " - satisfies -> hub\n"; }),
       size},
      {"flowchart pairs", repeated("flowchart TD\n", 16, [](int i) { return "a" + n(i) + "[first box " + n(i) + "] --> b" + n(i) + "[second box " + n(i) + "]\n"; }),
       size},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(c.source), test::readerStyle());
    EXPECT_LE(scene.size.width, DiagramBudget::legibleWidthFor(c.smallest));
    EXPECT_GE(scene.labels.size(), 24u);
    for (size_t a = 0; a < scene.labels.size(); ++a)
      for (size_t b = a + 1; b < scene.labels.size(); ++b)
        EXPECT_FALSE(scene.labels[a].frame.insetBy(1, 1).intersects(scene.labels[b].frame.insetBy(1, 1)))
            << unicode::encodeUtf8(scene.labels[a].text) << " / " << unicode::encodeUtf8(scene.labels[b].text);
  }
}

// Rows are worth their height only where they bring the drawing within the
// width: a box wider than a page keeps the layout it had, and so does a
// chain across the page, whose length the writer chose.
TEST(GraphBounds, ADrawingNoRowsCanFitKeepsItsLayout) {
  std::vector<Node> fan{{2400, 40, std::nullopt}};
  std::vector<Edge> spokes;
  for (int64_t v = 1; v <= 20; ++v) {
    fan.push_back({150, 40, std::nullopt});
    spokes.push_back({0, v});
  }
  std::vector<Node> chain(20, Node{150, 40, std::nullopt});
  std::vector<Edge> links;
  for (int64_t v = 1; v < 20; ++v) links.push_back({v - 1, v});
  const struct {
    const char *name;
    const std::vector<Node> &nodes;
    const std::vector<Edge> &edges;
    LayeredLayout::Direction direction;
  } cases[] = {
      {"a box wider than the page", fan, spokes, LayeredLayout::Direction::topToBottom},
      {"a chain across the page", chain, links, LayeredLayout::Direction::leftToRight},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LayeredLayout::Options plain;
    plain.direction = c.direction;
    LayeredLayout::Options fitted = plain;
    fitted.fitWidth = DiagramBudget::legibleWidth;
    const BoundedGraph::Placed as = BoundedGraph::layout(c.nodes, c.edges, {}, {}, plain);
    const BoundedGraph::Placed kept = BoundedGraph::layout(c.nodes, c.edges, {}, {}, fitted);
    EXPECT_GT(kept.laid.size.width, DiagramBudget::legibleWidth);
    EXPECT_EQ(kept.laid.size, as.laid.size);
    for (size_t v = 0; v < c.nodes.size(); ++v) EXPECT_EQ(kept.laid.frames[v], as.laid.frames[v]);
  }
}

// Use cases hang one rank below their actors, so they wrap from the first;
// a wrapping whose lanes between rows still stand too wide wraps narrower.
TEST(GraphBounds, UseCasesStandWithinALegibleWidth) {
  std::string source = "usecase-beta\n";
  for (int a = 0; a < 5; ++a) source += "actor a" + n(a) + "(\"customer account " + n(a) + "\")\n";
  source += "systemBoundary \"shop\"\n";
  for (int i = 0; i < 24; ++i) source += "  u" + n(i) + "(\"checkout order payment " + n(i) + "\")\n";
  source += "end\n";
  for (int i = 0; i < 24; ++i) source += "a" + n(i % 5) + " --> u" + n(i) + "\na" + n((i + 3) % 5) + " --> u" + n(i) + "\n";
  const double size = DiagramRenderer::labelText(test::readerStyle()).font.size();
  const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(source), test::readerStyle());
  EXPECT_LE(scene.size.width, DiagramBudget::legibleWidthFor(size));
}

// Laid sideways, ranks stand side by side, each as wide as its widest
// label: long labels wrap narrower where that brings the drawing within a
// legible width, and a drawing within it keeps its labels as wide as ever.
TEST(GraphBounds, SidewaysGraphsWrapTheirLabelsNarrowerToALegibleWidth) {
  const std::string label = "checkout order payment invoice account ";
  const struct {
    const char *name;
    std::string head;
    std::function<std::string(int)> link;
    int wide;  // links too many to stand within the width unwrapped
  } cases[] = {
      {"flowchart", "flowchart ",
       [&](int i) { return "a" + n(i) + "[\"" + label + n(i) + "\"] --> a" + n(i + 1) + "\n"; }, 11},
      {"state", "stateDiagram-v2\ndirection ",
       [&](int i) { return "state \"" + label + n(i) + "\" as a" + n(i) + "\na" + n(i) + " --> a" + n(i + 1) + "\n"; }, 11},
      {"class", "classDiagram\ndirection ", [&](int i) { return "A" + n(i) + " --> A" + n(i + 1) + " : " + label + n(i) + "\n"; },
       7},
      {"entity relationship", "erDiagram\ndirection ",
       [&](int i) { return "A" + n(i) + " ||--o{ A" + n(i + 1) + " : \"" + label + n(i) + "\"\n"; }, 7},
  };
  const double size = DiagramRenderer::labelText(test::readerStyle()).font.size();
  const double legible = DiagramBudget::legibleWidthFor(size);
  const auto widestLabel = [](const DiagramScene &scene) {
    double widest = 0;
    for (const auto &l : scene.labels) widest = std::max(widest, l.frame.width());
    return widest;
  };
  for (const auto &c : cases)
    for (const char *direction : {"LR", "RL"}) {
      SCOPED_TRACE(std::string(c.name) + " " + direction);
      const std::string head = c.head + direction + "\n";
      const DiagramScene wide = DiagramRenderer::scene(DiagramSource::parse(repeated(head, c.wide, c.link)), test::readerStyle());
      EXPECT_LE(wide.size.width, legible);
      const DiagramScene narrow = DiagramRenderer::scene(DiagramSource::parse(repeated(head, 2, c.link)), test::readerStyle());
      EXPECT_LT(widestLabel(wide), 0.8 * widestLabel(narrow));
    }
}

// A chain too long for the width however narrow its labels wrap still
// takes the narrowest wrap tried, which the page shrinks least, rather than
// its labels at their usual width.
TEST(GraphBounds, SidewaysGraphsTooLongForAnyWrapTakeTheNarrowest) {
  const std::string label = "checkout order payment invoice account ";
  const auto link = [&](int i) { return "  a" + n(i) + "[\"" + label + n(i) + "\"] --> a" + n(i + 1) + "\n"; };
  const struct {
    const char *name;
    std::string head;
    std::function<std::string(int)> link;
  } cases[] = {
      {"flowchart", "flowchart LR\n", link},
      {"swimlane", "swimlane-beta LR\nsubgraph lane[\"orders\"]\n  a0\nend\n", link},
      {"state", "stateDiagram-v2\ndirection LR\n",
       [&](int i) { return "state \"" + label + n(i) + "\" as a" + n(i) + "\na" + n(i) + " --> a" + n(i + 1) + "\n"; }},
      {"class", "classDiagram\ndirection LR\n",
       [&](int i) { return "A" + n(i) + " --> A" + n(i + 1) + " : " + label + n(i) + "\n"; }},
      {"entity relationship", "erDiagram\ndirection LR\n",
       [&](int i) { return "A" + n(i) + " ||--o{ A" + n(i + 1) + " : \"" + label + n(i) + "\"\n"; }},
  };
  const double size = DiagramRenderer::labelText(test::readerStyle()).font.size();
  // The nodes' labels: a lane's frame is a label too.
  const auto widestLabel = [](const DiagramScene &scene) {
    double widest = 0;
    for (const auto &l : scene.labels)
      if (l.text.starts_with(u"checkout")) widest = std::max(widest, l.frame.width());
    return widest;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene long_ = DiagramRenderer::scene(DiagramSource::parse(repeated(c.head, 16, c.link)), test::readerStyle());
    const DiagramScene short_ = DiagramRenderer::scene(DiagramSource::parse(repeated(c.head, 2, c.link)), test::readerStyle());
    EXPECT_GT(long_.size.width, DiagramBudget::legibleWidthFor(size));
    EXPECT_LT(widestLabel(long_), 0.6 * widestLabel(short_));
  }
}

// ER tables and use cases whose long lines, each straight in a lane of its
// own, stand the drawing wider than a page shows legibly give up that
// straightness, as the other layered kinds do: an actor's dozen lines to
// use cases in two systems, and tables whose relations reach past their
// neighbours, stood 2,165 and 2,048 pt wide.
TEST(GraphBounds, LongLinesGiveWayToALegibleWidth) {
  const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  const struct {
    const char *file;
    double smallest;  // the smallest text drawn
  } cases[] = {
      {"/layered/usecase-long-lines.mmd", text.font.size()},
      {"/layered/er-long-lines.mmd", ERLayout::cellSize(text)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = test::readFile(std::string(LUMARD_FIXTURES_DIR) + c.file);
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(source), test::readerStyle());
    EXPECT_LE(scene.size.width, DiagramBudget::legibleWidthFor(c.smallest));
  }
}

}  // namespace
}  // namespace lumard
