// One diagram of each drawn kind laid out on several threads at once gives
// equal scenes: the layouts keep no state between calls (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "FlowSupport.h"
#include "SceneFingerprint.h"

namespace lumard {
namespace {

TEST(FlowchartLayout, EqualScenesFromSeveralThreads) {
  // The links a to b, b to c and c back to a form a cycle that leaves the subgraph and enters it
  // again, while the subgraph runs top to bottom inside a left-to-right chart. Node d is given a
  // shape twice, first in its link and then in the last statement.
  const DiagramSource source = DiagramSource::parse(
      "flowchart LR\n  subgraph S[Stage $$x^2$$]\n    direction TB\n    a[**Bold**] --> b((Round))\n  end\n"
      "  b -->|go| c{Pick}\n  c -.-> d[(Store)]\n  c ==> a\n  d@{ shape: json, title: T }\n");
  // Parsing is finished before the helper is called, so the threads share one parsed diagram and
  // the parser itself isn't run concurrently here.
  test::expectEqualScenesFromThreads(source, test::readerStyle());
}

// B's activation opens before the loop and closes inside it, and C comes into being partway down,
// so lifelines and bars depend on the order of the messages.
TEST(SequenceLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(DiagramSource::parse(
      "sequenceDiagram\n  autonumber\n  box Aqua Team\n  actor A\n  participant B\n  end\n  A->>+B: $$x^2$$\n"
      "  loop every **minute**\n  B-->>-A: done\n  Note over A,B: ok\n  end\n  create participant C\n  B->>C: new\n"),
                                     test::readerStyle());
}

// In the block diagram, a and the two-column b fill the first row of three (1 + 2), and the link
// from a reaches x inside the nested block. The C4 relation from s to p likewise crosses into a
// boundary.
TEST(GridLayouts, EqualScenesFromSeveralThreads) {
  for (const char *text : {
           "block-beta\ncolumns 3\na b:2\nblock:g[\"G\"]\nx y\nend\nz<[\"go\"]>(left, right)\na --> x\n",
           "C4Context\nPerson(c, \"Customer\")\nSystem(s, \"Shop\")\nSystem(m, \"Mail\")\n"
           "Boundary(b, \"B\") {\nSystem(p, \"Pay\")\n}\nRel(c, s, \"Uses\")\nRel(c, m, \"Mails\")\nRel(s, p, \"Pays\")\n",
           "architecture-beta\ngroup g(cloud)[G]\nservice a(server)[A] in g\nservice b(database)[B] in g\n"
           "service c(internet)[C]\njunction j\na:R --> L:b\nb:T -- B:c\nc:R -- L:j\n",
       })
    test::expectEqualScenesFromThreads(DiagramSource::parse(text), test::readerStyle());
}

// Nesting comes from indentation alone. The kanban column Done has no tasks and the ishikawa
// branch Machine has no causes, so empty groups are laid out too.
TEST(OutlineLayouts, EqualScenesFromSeveralThreads) {
  for (const char *text : {
           "mindmap\n  root((Centre))\n    a))Bang((\n      b)Cloud(\n    c{{Hex}}\n    ::icon(fa fa-book)\n    d\n",
           "kanban\n  Open\n    t[Task] @{ ticket: MC-1, assigned: Ann, priority: High }\n  Done\n",
           "ishikawa\n  Effect\n    Method\n      Cause\n        Deeper\n    Machine\n",
       })
    test::expectEqualScenesFromThreads(DiagramSource::parse(text), test::readerStyle());
}

// The line ": c" continues the period 2022, and 2023 has no events. The tree view draws icons only
// because its front matter turns them on.
TEST(TimelineAndTreeViewLayouts, EqualScenesFromSeveralThreads) {
  for (const char *text : {
           "timeline\nsection S\n2021 : a : b\n2022\n: c\nsection T\n2023",
           "timeline TD\nsection S\n2021 : a : b\n2022",
           "---\nconfig:\n  treeView:\n    showIcons: true\n---\ntreeView-beta\nsrc/\n  a.c icon(fa:car)\n  b\n    c",
       })
    test::expectEqualScenesFromThreads(DiagramSource::parse(text), test::readerStyle());
}

TEST(ChartLayouts, EqualScenesFromSeveralThreads) {
  // Point B at [1.5, -1] lies outside the quadrant chart's 0 to 1 range on both axes, and curve y
  // names its axes and gives no value for b.
  const char *const charts[] = {
      "xychart-beta horizontal\nx-axis \"Month\" [a, b, c]\ny-axis 0 --> 10\nbar \"B\" [1, 5, 9]\nline [2, 3 \"x\", 4]",
      "quadrantChart\nx-axis Low --> High\nquadrant-1 Go\nclassDef hot color: #f00, radius: 8\n"
      "A:::hot: [0.3, 0.6] stroke-color: #00f, stroke-width: 2px\nB: [1.5, -1]",
      "radar-beta\naxis a, b[\"Beta\"], c\ncurve x{1, 2, 3}\ncurve y{a: 3, c: 1}\ngraticule circle\nticks 3",
  };
  for (const char *chart : charts) {
    SCOPED_TRACE(chart);
    test::expectEqualScenesFromThreads(DiagramSource::parse(chart), test::readerStyle());
  }
}

// The data block Card comes after the frame that refers to it, and frame 4 names frame 2 as its
// source instead of following frame 3.
TEST(EventModelLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(DiagramSource::parse(
      "eventmodeling\ntf 1 ui Screen\ntf 2 cmd Pay [[Card]]\ntf 3 evt Billing.Paid {a: 1}\nrf 4 rmo View ->> 2\n"
      "data Card {\n  n: 2\n}\n"),
                                     test::readerStyle());
}

// The rules cover an exact count (4DIGIT), an optional group, zero or more, and one or more.
TEST(RailroadLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(DiagramSource::parse(
      "railroad-abnf-beta\n  date = 4DIGIT \"-\" [ 2DIGIT ] *( a / b )\n  name = ALPHA 1*(ALPHA / \"-\")\n"),
                                     test::readerStyle());
}

TEST(WardleyLayout, EqualScenesFromSeveralThreads) {
  test::expectEqualScenesFromThreads(DiagramSource::parse(
      "wardley-beta\ntitle Tea\nanchor Shop [0.95, 0.6]\ncomponent Kettle [0.4, 0.3] (inertia)\nShop +'sells'> Kettle\n"
      "pipeline Kettle {\ncomponent Smart [0.7]\n}\nevolve Kettle 0.6\nnote \"hot\" [0.2, 0.2]\n"
      "annotation 1,[0.5, 0.5] \"a\"\naccelerator Go [0.1, 0.1]\n"),
                                     test::readerStyle());
}

// In the packet, bits 16-35 cross a 32-bit row, so the field splits into 16 bits and 4. In the
// Venn diagram, set C joins no union.
TEST(FigureLayouts, EqualScenesFromSeveralThreads) {
  for (const char *text : {
           "---\nconfig:\n  treemap:\n    valueFormat: \"$,.0f\"\n---\ntreemap\nR\n  S\n    a: 1234:::hot\n    b: 2\n"
           "  c: 3\nclassDef hot fill:#f00",
           "packet\n0-15: a\n16-35: b\n36: c",
           "venn-beta\nset A[\"Apples\"]\n  text t[\"red\"]\nset B\nset C\nunion A,B[\"AB\"]\nstyle A fill:#f00",
       })
    test::expectEqualScenesFromThreads(DiagramSource::parse(text), test::readerStyle());
}

}  // namespace
}  // namespace lumard
