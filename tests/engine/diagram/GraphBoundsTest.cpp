// Graph diagrams within the budget: a script's thousands of clusters,
// parallel links or relations among a few boxes end in a scene a page can
// show, the rest counted below it and named in the description.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FlowSupport.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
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

}  // namespace
}  // namespace lumard
