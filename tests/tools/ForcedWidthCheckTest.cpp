// Text too small on the page is told apart by who chose the width: a row
// the source forces (a long timeline, a sequence of many participants, an
// event model of many frames) is listed with its reason, while the same
// scene made wider than its source asks, or a wide scene of a kind whose
// width the layout chooses, is still a violation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

std::string timeline(int periods) {
  std::string out = "timeline\n";
  for (int i = 0; i < periods; ++i) out += "  " + std::to_string(2000 + i) + " : launch " + std::to_string(i) + "\n";
  return out;
}

std::string sequence(int participants) {
  std::string out = "sequenceDiagram\n";
  for (int i = 0; i < participants; ++i) out += "  participant P" + std::to_string(i) + " as Service " + std::to_string(i) + "\n";
  for (int i = 1; i < participants; ++i) out += "  P" + std::to_string(i - 1) + "->>P" + std::to_string(i) + ": call\n";
  return out;
}

std::string eventModel(int frames) {
  std::string out = "eventmodeling\n";
  const char *types[] = {"cmd", "evt", "rmo"};
  for (int i = 1; i <= frames; ++i)
    out += "  tf " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " + types[i % 3] + " Step" +
           std::to_string(i) + "\n";
  return out;
}

// A C4 grid as wide as its configuration asks: every system in one row.
std::string c4Row(int systems) {
  std::string out = "---\nconfig:\n  c4:\n    c4ShapeInRow: " + std::to_string(systems) + "\n---\nC4Context\n";
  for (int i = 0; i < systems; ++i) out += "  System(s" + std::to_string(i) + ", \"System " + std::to_string(i) + "\")\n";
  return out;
}

// A chain of `nodes` labelled nodes in one line of the header `head`,
// closed into a cycle when `loop`.
std::string chain(const std::string &head, int nodes, bool loop = false) {
  std::string out = head + "\n";
  for (int i = 1; i < nodes; ++i)
    out += "  n" + std::to_string(i - 1) + "[Step number " + std::to_string(i - 1) + "] --> n" + std::to_string(i) +
           "[Step number " + std::to_string(i) + "]\n";
  if (loop) out += "  n" + std::to_string(nodes - 1) + " --> n0\n";
  return out;
}

std::string stateChain(int states) {
  std::string out = "stateDiagram-v2\n  direction LR\n";
  for (int i = 1; i < states; ++i)
    out += "  s" + std::to_string(i - 1) + " : Waiting state " + std::to_string(i - 1) + "\n  s" + std::to_string(i - 1) +
           " --> s" + std::to_string(i) + "\n";
  return out;
}

std::string erChain(int entities) {
  std::string out = "erDiagram\n  direction LR\n";
  for (int i = 1; i < entities; ++i)
    out += "  ENTITY_NUMBER_" + std::to_string(i - 1) + " ||--o{ ENTITY_NUMBER_" + std::to_string(i) + " : has\n";
  return out;
}

// A block grid of the given columns, one block to each, and a composite of
// as many columns beside one block when `nested`; no given count when
// `columns` is 0.
std::string blockGrid(int blocks, int columns, bool nested = false) {
  std::string out = "block-beta\n";
  if (columns > 0) out += "  columns " + std::to_string(nested ? 2 : columns) + "\n";
  if (nested) out += "  lone[\"Lone block\"]\n  block:inner\n    columns " + std::to_string(columns) + "\n";
  for (int i = 0; i < blocks; ++i) out += "    b" + std::to_string(i) + "[\"Service " + std::to_string(i) + "\"]\n";
  if (nested) out += "  end\n";
  return out;
}

// Services each set beside the last by an edge from its right side to the
// next one's left (or, `down`, from its bottom to the next one's top),
// all inside one group when `grouped`.
std::string architectureChain(int services, bool down = false, bool grouped = false) {
  std::string out = "architecture-beta\n";
  if (grouped) out += "  group g(cloud)[Platform]\n";
  for (int i = 0; i < services; ++i)
    out += "  service s" + std::to_string(i) + "(server)[Service " + std::to_string(i) + "]" + (grouped ? " in g" : "") + "\n";
  for (int i = 1; i < services; ++i)
    out += "  s" + std::to_string(i - 1) + (down ? ":B --> T:s" : ":R --> L:s") + std::to_string(i) + "\n";
  return out;
}

// Each source's scene is as wide as the width its source forces, within
// `within` points.
void expectForcedAsDrawn(const std::vector<std::pair<const char *, std::string>> &cases, double within) {
  for (const auto &[what, text] : cases) {
    const DiagramSource source = DiagramSource::parse(text);
    const DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
    EXPECT_NEAR(forcedWidthOf(*forcedWidth(source.kind), source), scene.size.width, within) << what;
  }
}

struct Case {
  const char *what;
  std::string source;
  double widenTo;  // 0: the scene as laid out
  int listed, counted;
};

TEST(ForcedWidthCheck, TextTooSmallIsListedOnlyWhereTheSourceForcesTheWidth) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<Case> cases = {
      {"a timeline of forty periods in one row", timeline(40), 0, 1, 0},
      {"the same timeline drawn wider than its periods", timeline(40), 11000, 0, 1},
      {"a timeline of four periods drawn wide", timeline(4), 9000, 0, 1},
      {"a sequence of twenty participants", sequence(20), 0, 1, 0},
      {"the same sequence drawn wider than its row", sequence(20), 9000, 0, 1},
      {"an event model of twenty frames", eventModel(20), 0, 1, 0},
      {"a C4 grid of twenty systems to a row", c4Row(20), 0, 1, 0},
      {"a C4 grid of four systems drawn wide", c4Row(4), 9000, 0, 1},
      {"a block grid of forty given columns", blockGrid(40, 40), 0, 1, 0},
      {"a block composite of forty given columns in a grid of two", blockGrid(40, 40, true), 0, 1, 0},
      {"the same grid drawn wider than its columns", blockGrid(40, 40), 9000, 0, 1},
      {"a block grid choosing its own columns drawn wide", blockGrid(40, 0), 9000, 0, 1},
      {"a flowchart drawn wide: the layout chooses its width", "flowchart LR\n  a --> b\n", 9000, 0, 1},
      {"a flowchart chain of forty nodes left to right", chain("flowchart LR", 40), 0, 1, 0},
      {"the same chain right to left, closed into a cycle", chain("flowchart RL", 40, true), 0, 1, 0},
      {"the same chain drawn wider than it forces", chain("flowchart LR", 40), 14000, 0, 1},
      {"a state chain of forty states left to right", stateChain(40), 0, 1, 0},
      {"an entity chain of thirty entities left to right", erChain(30), 0, 1, 0},
      {"an architecture chain of thirty services side by side", architectureChain(30), 0, 1, 0},
      {"the same chain in a group", architectureChain(30, false, true), 0, 1, 0},
      {"the same chain drawn wider than it forces", architectureChain(30), 9000, 0, 1},
      {"an architecture chain down the page drawn wide", architectureChain(30, true), 9000, 0, 1},
  };
  for (const Case &c : cases) {
    const DiagramSource source = DiagramSource::parse(c.source);
    DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
    if (c.widenTo > 0) scene.size.width = c.widenTo;
    std::vector<Finding> listed;
    int counted = 0;
    for (const Finding &f : check(source.kind, source, scene, Generated{c.source, {}}, &listed))
      counted += f.invariant == Invariant::illegible;
    EXPECT_EQ(int(listed.size()), c.listed) << c.what;
    EXPECT_EQ(counted, c.counted) << c.what;
    for (const Finding &f : listed) EXPECT_NE(f.detail.find("the source forces"), std::string::npos) << c.what;
  }
}

// A sequence row without fragments or notes past it is drawn exactly as
// wide as its source forces: the room a message's number takes, the
// activation bars that shorten its arrow, a box's title and margin, an
// arrow ending at a created header, and the margin around the picture all
// count.
TEST(ForcedWidthCheck, ABlockGridIsForcedAsWideAsTheColumnsItsRowsFill) {
  // Columns given past what the rows fill stay empty at the end of the
  // top grid and are not drawn: they force no width. A composite's frame
  // holds every column it is given.
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"five blocks in forty given columns", blockGrid(5, 40)},
      {"forty blocks in forty given columns", blockGrid(40, 40)},
      {"forty-five blocks in forty given columns, wrapped", blockGrid(45, 40)},
      {"a composite of forty given columns holding five blocks", blockGrid(5, 40, true)},
  };
  expectForcedAsDrawn(cases, 2);
}

TEST(ForcedWidthCheck, ASequenceRowIsForcedAsWideAsItIsDrawn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"wide numbers between two participants",
       "sequenceDiagram\n  autonumber 100000\n  A->>B: a label long enough to push the two columns apart\n"},
      {"numbered messages to themselves",
       "sequenceDiagram\n  autonumber 95\n  A->>A: a label long enough to reach past the next column\n"
       "  A->>B: hello\n  B->>B: another label long enough to reach past the row's end\n"},
      {"a lone member's box with a long title at each end",
       "sequenceDiagram\n  box Aqua A box title much wider than the one participant it holds\n  participant A\n  end\n"
       "  participant B\n  box Aqua Another box title much wider than its participant\n  participant C\n  end\n"
       "  A->>C: hi\n"},
      {"a box of two members and a long title",
       "sequenceDiagram\n  box Aqua A box title much wider than the two participants it holds side by side here\n"
       "  participant A\n  participant B\n  end\n  A->>B: hi\n"},
      {"a numbered label into stacked bars",
       "sequenceDiagram\n  autonumber\n  A->>+B: one\n  A->>+B: two\n  A->>+B: three\n  A->>+B: four\n"
       "  A->>+B: five\n  B-->>A: a label long enough to set the two columns apart by itself\n"},
      {"an arrow meeting a created participant's header",
       "sequenceDiagram\n  autonumber\n  A->>B: hi\n  create participant C as Created\n"
       "  A->>C: a label long enough to set the columns apart\n"},
  };
  expectForcedAsDrawn(cases, 1);
}

// A C4 grid without relations (whose labels may widen its gaps) is forced
// as wide as it is drawn: a queue's caps stand beside its name, and grow
// with the tallest box of its group.
TEST(ForcedWidthCheck, AC4GridIsForcedAsWideAsItIsDrawn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string longName = "Interoperabilityconsiderationswithoutanyspaces";
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"queues with long names in a row",
       "C4Container\n  ContainerQueue(q0, \"" + longName + "\")\n  SystemQueue(q1, \"Orders\")\n"
       "  System(s0, \"Store\")\n"},
      {"a queue beside a tall person",
       "C4Context\n  SystemQueue(q0, \"" + longName + "\")\n"
       "  Person(p0, \"Customer\", \"a description long enough to take three lines under the name of the person\")\n"},
      {"boundaries holding queues, two to a row",
       "C4Container\n  Container_Boundary(b0, \"Shop\") {\n    ContainerQueue(q0, \"" + longName + "\")\n"
       "    Container(c0, \"Web\")\n  }\n  System_Boundary(b1, \"Bank\") {\n    SystemQueue(q1, \"" + longName +
       "\")\n  }\n"},
  };
    // The scene rounds its size out to whole points.
  expectForcedAsDrawn(cases, 2);
}


// A railroad rule of one sequence is forced as wide as it is drawn: text
// to type stands in quotes, a set of characters has pointed ends, and a
// predicate's mark stands before the item it tests.
TEST(ForcedWidthCheck, ARailroadSequenceIsForcedAsWideAsItIsDrawn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"quoted text to type",
       "railroad-beta\n  rule = sequence(terminal(\"some text to type\"), nonterminal(\"name\"), terminal(\"x\")) ;\n"},
      {"a set of characters", "railroad-abnf-beta\n  rule = %x41-5A \"text\" name\n"},
      {"predicates", "railroad-peg-beta\n  rule <- &\"look ahead\" !name \"end\"\n"},
  };
  expectForcedAsDrawn(cases, 1);
}

// A mind map of one idea to a level is forced as wide as it is drawn: a
// bang's or a cloud's ring grows with its label, and an icon stands inside
// its node before the label. (A ring's bumps need not reach its box's
// sides, so the outermost ideas are plain.)
TEST(ForcedWidthCheck, AMindMapOfOneIdeaToALevelIsForcedAsWideAsItIsDrawn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"wide bangs and clouds between plain ideas",
       "mindmap\n  root((Release plan))\n    a))a bang round a label of several long words((\n"
       "      b)a cloud round another label of several long words(\n        d[Leaf]\n"
       "    c))left bang of long words((\n      e[Leaf]\n"},
      {"nodes with icons",
       "mindmap\n  root(Plan)\n    a[Reading list]\n      ::icon(fa fa-book)\n      b[Shipping]\n"
       "        ::icon(fa fa-truck)\n    c(Budget)\n      ::icon(fa fa-coins)\n"},
  };
  expectForcedAsDrawn(cases, 2);
}

}  // namespace
}  // namespace lumard::diagramcheck
