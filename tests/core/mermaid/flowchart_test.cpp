// The flowchart parser: nodes and shapes, links, statements, the three
// dialects and the end-of-input pass, as tables of cases where they fit.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

enum : uint8_t { kHeader = 0, kNode = 1, kEdge = 2, kSubgraph = 3, kClassDef = 4, kLinkStyle = 5, kClass = 6,
                 kProperty = 7, kStyle = 8 };

// One element as "kind id label" plus the fields that matter to the kind.
std::string show(const Parsed &p, const Element &e) {
  // An index of LUMARD_NONE prints as "-". at() throws on an index outside the list, so an element
  // with a dangling reference can't pass as a valid one.
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  char hex[8];
  // Always at least two hex digits, because for an edge each digit has its own meaning: the high
  // one is the head at the start and the low one the head at the end. Shape 0x01 prints as 01, a
  // link with an end head only.
  std::snprintf(hex, sizeof hex, "%02x", e.raw.shape);
  switch (e.raw.kind) {
    case kHeader: return "header " + std::to_string(e.raw.extra);
    case kNode:
      return "node " + e.id + " [" + e.label + "] shape " + hex + " flags " + std::to_string(e.raw.flags) +
             " in " + name(e.raw.parent);
    case kEdge:
      // The id and the label are added only when they aren't empty, so an edge that wrongly gained
      // either one no longer matches its short expected string.
      return "edge " + name(e.raw.a) + "->" + name(e.raw.b) + " shape " + hex + " flags " +
             std::to_string(e.raw.flags) + " extra " + std::to_string(e.raw.extra) +
             (e.id.empty() ? "" : " id " + e.id) + (e.label.empty() ? "" : " [" + e.label + "]");
    case kSubgraph:
      return "subgraph " + e.id + " [" + e.label + "] dir " + std::to_string(e.raw.extra) + " in " + name(e.raw.parent);
    case kClassDef: return "classDef " + e.id + " " + e.style;
    case kLinkStyle: return "linkStyle " + e.id + " [" + e.label + "] " + e.style;
    case kClass: return "class " + name(e.raw.a) + " " + e.id;
    case kProperty: return "property " + name(e.raw.a) + " " + e.id + "=" + e.label;
    case kStyle: return "style " + name(e.raw.a) + " " + e.style;
    case LUMARD_DIAGRAM_ACC_TITLE: return "accTitle " + e.label;
    case LUMARD_DIAGRAM_ACC_DESCR: return "accDescr " + e.label;
    // A kind that isn't listed still gives a line, so all shows an unexpected element instead of
    // hiding it.
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

// Filters by kind, but show still gets the whole list, since parents and edge ends are indices
// into that list and not into the filtered one. The error isn't part of the result, so a test that
// needs a clean parse must check hasError itself.
std::vector<std::string> shown(const Parsed &p, uint8_t kind) {
  std::vector<std::string> out;
  for (const Element &e : p.elements)
    if (e.raw.kind == kind) out.push_back(show(p, e));
  return out;
}

std::vector<std::string> all(const Parsed &p) {
  std::vector<std::string> out;
  for (const Element &e : p.elements) out.push_back(show(p, e));
  // The error goes last, after the elements that were kept. A comparison with a list that has no
  // error line therefore also proves that the parse succeeded.
  if (p.hasError) out.push_back("error " + p.where());
  return out;
}

// The default header gives direction 2, which is why expected lists begin with "header 2". A
// caller that passes its own header must end it with a line break, or the body runs on in the
// header line.
Parsed flow(const std::string &body, const char *header = "flowchart LR\n") { return parse(header + body); }

// The header keeps its direction in extra: 0 for top down, which is also the default, 1 for bottom
// up, 2 for left to right and 3 for right to left. The signs v, ^, > and < stand for the same
// four.
TEST(Flowchart, HeaderDirections) {
  struct Case {
    const char *text;
    int extra;
  } cases[] = {{"graph LR", 2}, {"flowchart >", 2}, {"graph TD", 0}, {"graph BT", 1}, {"graph RL", 3},
               {"graph", 0},    {"flowchart v", 0}, {"graph <", 3},  {"graph ^", 1}};
  for (const Case &c : cases) EXPECT_EQ(show(parse(c.text), parse(c.text).elements.at(0)), "header " + std::to_string(c.extra)) << c.text;
  // A direction has to be a whole word. "TBA" isn't read as TB with a rest: the direction falls
  // back to 0 and the word becomes a node on the header line.
  Parsed tba = parse("flowchart TBA");
  EXPECT_EQ(all(tba), (std::vector<std::string>{"header 0", "node TBA [TBA] shape 00 flags 0 in -"}));
  EXPECT_EQ(parse("graph LR\nA").elements.at(0).raw.line, 1u);
}

// Many openings begin with the same characters, so the longer one has to win: "(((" must not be
// read as "(" with "((x))" as its text. Closings are matched too: "A(a(b)c)" counts the inner
// pair, and a "]" inside quotes doesn't end the shape. Text in quotes and backticks sets flag 1.
TEST(Flowchart, NodeShapes) {
  struct Case {
    const char *text;
    const char *node;
  } cases[] = {
      {"A", "node A [A] shape 00 flags 0 in -"},
      {"A(((x)))", "node A [x] shape 0d flags 0 in -"},
      {"A((x))", "node A [x] shape 05 flags 0 in -"},
      {"A(-x-)", "node A [x] shape 0e flags 0 in -"},
      {"A([x])", "node A [x] shape 02 flags 0 in -"},
      {"A[[x]]", "node A [x] shape 03 flags 0 in -"},
      {"A[(x)]", "node A [x] shape 04 flags 0 in -"},
      {"A{{x}}", "node A [x] shape 08 flags 0 in -"},
      {"A{x}", "node A [x] shape 07 flags 0 in -"},
      {"A>x]", "node A [x] shape 06 flags 0 in -"},
      {"A[/x/]", "node A [x] shape 09 flags 0 in -"},
      {"A[/x\\]", "node A [x] shape 0b flags 0 in -"},
      {"A[\\x\\]", "node A [x] shape 0a flags 0 in -"},
      {"A[\\x/]", "node A [x] shape 0c flags 0 in -"},
      {"A(x)", "node A [x] shape 01 flags 0 in -"},
      {"A[x]", "node A [x] shape 00 flags 0 in -"},
      {"A(a(b)c)", "node A [a(b)c] shape 01 flags 0 in -"},
      {"A[\"a]b\"]", "node A [a]b] shape 00 flags 0 in -"},
      {"A[\"`**b**`\"]", "node A [**b**] shape 00 flags 1 in -"},
      {"A[|x|Label]", "node A [Label] shape 00 flags 0 in -"},
      {"A[a #amp; b<br>c]", "node A [a & b\nc] shape 00 flags 0 in -"},
      {"my-node", "node my-node [my-node] shape 00 flags 0 in -"},
      {"a=b", "node a=b [a=b] shape 00 flags 0 in -"},
      {"A:", "node A: [A:] shape 00 flags 0 in -"},
      {"A[\n  x\n]", "node A [x] shape 00 flags 0 in -"},
      {"A[]", "node A [] shape 00 flags 0 in -"},
  };
  for (const Case &c : cases) {
    // Errors are checked separately because shown leaves them out; a node that was read before a
    // failure would otherwise look like a pass.
    Parsed p = flow(c.text);
    EXPECT_FALSE(p.hasError) << c.text << ": " << p.where();
    EXPECT_EQ(shown(p, kNode), std::vector<std::string>{c.node}) << c.text;
  }
  // A later bare mention keeps the text and shape already given, while a later mention with a
  // shape of its own replaces both. Either way there is one node element per id.
  EXPECT_EQ(shown(flow("A[x]\nA"), kNode), std::vector<std::string>{"node A [x] shape 00 flags 0 in -"});
  EXPECT_EQ(shown(flow("A[y]\nA(x)"), kNode), std::vector<std::string>{"node A [x] shape 01 flags 0 in -"});
}

// Positions are line and column, both counted from 1. An unclosed shape is reported just behind
// its opening, so "A(x" fails at column 3 and "A[/x" at column 4, but "[|" and "@{" are reported
// where they begin. The excerpt after "unexpected" stops at 12 bytes: "C D E F G H " is exactly
// 12, and "x" with five two-byte letters is 11, as a sixth would make 13.
TEST(Flowchart, NodeFailures) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"A[|x", "2:2 unclosed `[|`"},
      {"A[/x", "2:4 a shape opened here is never closed"},
      {"A(x", "2:3 a shape opened here is never closed with `)`"},
      {"A[\"x]\"", "2:3 a shape opened here is never closed with `]`"},
      {"A@{ shape: \"}\" ", "2:2 `@{` is never closed"},
      {"A [x]", "2:3 unexpected `[x]`"},
      {"A &", "2:4 expected a node, found ``"},
      {"A & \n B", "2:5 expected a node, found ``"},
      {"A --> ", "2:7 expected a node, found ``"},
      {"A B", "2:3 unexpected `B`"},
      {"A --> B C D E F G H I J K L M N", "2:9 unexpected `C D E F G H `"},
      // Excerpts end on a whole character and at the end of their line.
      {"A xéééééé", "2:3 unexpected `xééééé`"},
      {"A-- a\nb -->B", "2:2 unexpected `-- a`"},
      {"A-- a\r\nb -->B", "2:2 unexpected `-- a`"},
  };
  for (const Case &c : cases) EXPECT_EQ(flow(c.text).where(), c.error) << c.text;
}

TEST(Flowchart, NodeSuffixes) {
  // The comma inside the quotes doesn't split the block. A shape given by name sets the shape byte
  // to ff and leaves the name in a property element; the label is both applied to the node and
  // kept as a property.
  EXPECT_EQ(all(flow("A@{ shape: cyl, label: \"a, b\" }")),
            (std::vector<std::string>{"header 2", "node A [a, b] shape ff flags 0 in -", "property A shape=cyl",
                                      "property A label=a, b"}));
  // A key without a value adds no property and leaves the node as it was.
  EXPECT_EQ(all(flow("A@{ icon }")), (std::vector<std::string>{"header 2", "node A [A] shape 00 flags 0 in -"}));
  EXPECT_EQ(shown(flow("A:::warn"), kClass), std::vector<std::string>{"class A warn"});
  // Only the first ":::" separates; the rest of the word, further colons included, is the class
  // name.
  EXPECT_EQ(shown(flow("A:::a:::b"), kClass), std::vector<std::string>{"class A a:::b"});
  EXPECT_EQ(all(flow("A@{ shape: cyl }:::db")),
            (std::vector<std::string>{"header 2", "node A [A] shape ff flags 0 in -", "property A shape=cyl",
                                      "class A db"}));
  EXPECT_EQ(shown(flow("A@{ label: \"`**m**`\", k: 'v' }"), kNode),
            std::vector<std::string>{"node A [**m**] shape 00 flags 1 in -"});
  // The "<<...>>" suffix belongs to the use case dialect, where it becomes a stereotype property.
  // The same text under a flowchart header is an error, as the next check but one shows.
  Parsed d2 = parse("usecase-beta\nU <<include>>");
  EXPECT_EQ(shown(d2, kProperty), std::vector<std::string>{"property U stereotype=include"});
  EXPECT_EQ(flow("U <<include>>").where(), "2:3 unexpected `<<include>>`");
  EXPECT_EQ(parse("usecase-beta\nU <<open").where(), "2:3 `<<` is never closed");
}

// In the shape, head 0 is none, 1 an arrow, 2 a circle, 3 a cross and 4 the "|>" triangle, so
// "x-.-o" gives 32. Flags tell the stroke: 0 plain, 1 thick, 2 dotted, 3 for "~~~", with 128 added
// for a label in backticks. Extra is the length: "---->" has four dashes and gives 3, "-..->" has
// two dots and gives 2.
TEST(Flowchart, Links) {
  struct Case {
    const char *text;
    const char *edge;
  } cases[] = {
      {"A-->B", "edge A->B shape 01 flags 0 extra 1"},
      {"A --- B", "edge A->B shape 00 flags 0 extra 1"},
      {"A---->B", "edge A->B shape 01 flags 0 extra 3"},
      {"A==>B", "edge A->B shape 01 flags 1 extra 1"},
      {"A===B", "edge A->B shape 00 flags 1 extra 1"},
      {"A-.->B", "edge A->B shape 01 flags 2 extra 1"},
      {"A-.-B", "edge A->B shape 00 flags 2 extra 1"},
      {"A-..->B", "edge A->B shape 01 flags 2 extra 2"},
      {"A~~~B", "edge A->B shape 00 flags 3 extra 1"},
      {"A<-->B", "edge A->B shape 11 flags 0 extra 1"},
      {"A o--o B", "edge A->B shape 22 flags 0 extra 1"},
      {"A x--x B", "edge A->B shape 33 flags 0 extra 1"},
      {"A--|>B", "edge A->B shape 04 flags 0 extra 1"},
      {"A-.-|>B", "edge A->B shape 04 flags 2 extra 1"},
      {"A-- t --|>B", "edge A->B shape 04 flags 0 extra 1 [t]"},
      {"A---oB", "edge A->oB shape 00 flags 0 extra 1"},
      {"A--oB--oC", "edge A->oC shape 00 flags 0 extra 1 [oB]"},
      {"A-- yes -->B", "edge A->B shape 01 flags 0 extra 1 [yes]"},
      {"A-- \"a -- b\" -->B", "edge A->B shape 01 flags 0 extra 1 [a -- b]"},
      {"A-- yes ---B", "edge A->B shape 00 flags 0 extra 2 [yes]"},
      {"A== go ==>B", "edge A->B shape 01 flags 1 extra 1 [go]"},
      {"A-. x .->B", "edge A->B shape 01 flags 2 extra 1 [x]"},
      {"A-->|\"`**go**`\"|B", "edge A->B shape 01 flags 128 extra 1 [**go**]"},
      {"A-->|a\nb|B", "edge A->B shape 01 flags 0 extra 1 [a\nb]"},
      {"A e1@-->B", "edge A->B shape 01 flags 0 extra 1 id e1"},
      {"A .-> B", "edge A->B shape 01 flags 2 extra 1"},
      {"A ..> B", "edge A->B shape 01 flags 2 extra 1"},
      {"A <-->B", "edge A->B shape 11 flags 0 extra 1"},
      {"A x-.-o B", "edge A->B shape 32 flags 2 extra 1"},
  };
  for (const Case &c : cases) {
    Parsed p = flow(c.text);
    std::vector<std::string> edges = shown(p, kEdge);
    EXPECT_FALSE(p.hasError) << c.text << ": " << p.where();
    // Stops the test here when there is no edge, since the next line reads the first one.
    ASSERT_FALSE(edges.empty()) << c.text;
    EXPECT_EQ(edges[0], c.edge) << c.text;
  }
  EXPECT_TRUE(flow("A <-- B").hasError);  // a start head alone opens the text form
  // A dotted link without its first dash needs a blank before it: in "A.->B" the dot goes to the
  // node id, so the error starts at column 3 with "->B". Link text can't run over a line break, so
  // an opening "--" whose closing part is on the next line is itself reported.
  struct Bad {
    const char *text;
    const char *error;
  } bad[] = {
      {"A--oB", "2:2 unexpected `--oB`"},
      {"A e1@B", "2:3 unexpected `e1@B`"},
      {"A-->|never closed B", "2:5 a `|label|` is never closed"},
      {"A.->B", "2:3 unexpected `->B`"},
      {"A .> B", "2:3 unexpected `.> B`"},
      {"A-- text\n-->B", "2:2 unexpected `-- text`"},
  };
  for (const Bad &c : bad) EXPECT_EQ(flow(c.text).where(), c.error) << c.text;
}

TEST(Flowchart, VertexStatementsChainAndSpanLines) {
  // Each group joined by "&" is linked in full to the next one: A to B and C, then B and C to D,
  // so 1 x 2 + 2 x 1 = 4 edges, ordered by source and then by target.
  EXPECT_EQ(shown(flow("A --> B & C --> D"), kEdge),
            (std::vector<std::string>{"edge A->B shape 01 flags 0 extra 1", "edge A->C shape 01 flags 0 extra 1",
                                      "edge B->D shape 01 flags 0 extra 1", "edge C->D shape 01 flags 0 extra 1"}));
  EXPECT_EQ(shown(flow("A & B --> C"), kEdge),
            (std::vector<std::string>{"edge A->C shape 01 flags 0 extra 1", "edge B->C shape 01 flags 0 extra 1"}));
  // A line that begins with a link continues the statement above from its last group, here B. The
  // next check shows that a line beginning with a node starts a new statement.
  EXPECT_EQ(shown(flow("A --> B\n--> C"), kEdge),
            (std::vector<std::string>{"edge A->B shape 01 flags 0 extra 1", "edge B->C shape 01 flags 0 extra 1"}));
  EXPECT_EQ(shown(flow("A --> B\nC --> D"), kEdge).size(), 2u);
  Parsed semi = flow("A --> B; C --> D;E");
  EXPECT_FALSE(semi.hasError);
  EXPECT_EQ(shown(semi, kEdge).size(), 2u);
  EXPECT_EQ(shown(flow("A & B & C"), kNode).size(), 3u);
  EXPECT_EQ(flow("A-->B\nB-->C").ofKind(kEdge).at(1).raw.line, 3u);
}

// One bare word serves as both id and title. A title that is quoted, has blanks or is absent gets
// a made-up id, subGraph0 for the first. Direction 255 means that the block sets none of its own.
TEST(Flowchart, Subgraphs) {
  struct Case {
    const char *text;
    const char *subgraph;
  } cases[] = {
      {"subgraph one [Title A]\nend", "subgraph one [Title A] dir 255 in -"},
      {"subgraph Title with spaces\nend", "subgraph subGraph0 [Title with spaces] dir 255 in -"},
      {"subgraph \"x\"\nend", "subgraph subGraph0 [x] dir 255 in -"},
      {"subgraph x\nend", "subgraph x [x] dir 255 in -"},
      {"subgraph\nend", "subgraph subGraph0 [] dir 255 in -"},
      {"subgraph s [\"`**b**`\"];\nend", "subgraph s [**b**] dir 255 in -"},
      {"subgraph s\ndirection LR\nend", "subgraph s [s] dir 2 in -"},
  };
  for (const Case &c : cases) {
    Parsed p = flow(c.text);
    EXPECT_FALSE(p.hasError) << c.text << ": " << p.where();
    EXPECT_EQ(shown(p, kSubgraph), std::vector<std::string>{c.subgraph}) << c.text;
  }
  EXPECT_EQ(flow("subgraph s [\"`**b**`\"]\nend").ofKind(kSubgraph).at(0).raw.flags, 1);
  // Outside a subgraph, "direction" changes the header element instead of adding one, and the last
  // one wins: LR from the header, then TB, then RL gives 3.
  Parsed top = flow("direction TB\nsubgraph s\nend\ndirection RL");
  EXPECT_EQ(show(top, top.elements[0]), "header 3");
  EXPECT_EQ(flow("end").where(), "2:1 `end` without a subgraph");
  // A missing "end" is noticed only when the text runs out, so the position is the end of the
  // input, just after "A", and not the line that opened the subgraph.
  EXPECT_EQ(flow("subgraph a\nA").where(), "3:2 a subgraph is never closed with `end`");
  EXPECT_EQ(flow("direction up").where(), "2:1 `direction` needs TB, BT, LR, or RL");
  // "end" followed by a digit, "-", "[" or "_" begins a node id.
  EXPECT_EQ(shown(flow("end1 --> end-x"), kNode).size(), 2u);
}

TEST(Flowchart, ParentsOnlyMoveDeeper) {
  // A is first read in S1 and moves to S2, which is nested in S1. S3 is no deeper than S2, so the
  // mention there leaves A in S2. B starts at top level and moves into S4.
  Parsed p = flow("subgraph S1\nA\nsubgraph S2\nA\nend\nsubgraph S3\nA\nend\nend\nB\nsubgraph S4\nB\nend");
  EXPECT_EQ(shown(p, kNode), (std::vector<std::string>{"node A [A] shape 00 flags 0 in S2",
                                                       "node B [B] shape 00 flags 0 in S4"}));
  EXPECT_EQ(shown(p, kSubgraph),
            (std::vector<std::string>{"subgraph S1 [S1] dir 255 in -", "subgraph S2 [S2] dir 255 in S1",
                                      "subgraph S3 [S3] dir 255 in S1", "subgraph S4 [S4] dir 255 in -"}));
  // A node read at top level, then inside a subgraph, moves in.
  EXPECT_EQ(shown(flow("A\nsubgraph S\nA\nend"), kNode), std::vector<std::string>{"node A [A] shape 00 flags 0 in S"});
}

TEST(Flowchart, NodesNamedLikeSubgraphsAreHiddenAndRepointed) {
  // The edge and the class are read while A and B are still plain nodes, and the subgraphs of the
  // same names come later. References to A must therefore be moved once the whole text is known. B
  // has a shape of its own after its subgraph, so it is treated differently from A.
  Parsed p = flow("A --> B\nclass A red\nsubgraph A\nC\nend\nsubgraph B\nend\nB(x)\nsubgraph A\nend");
  ASSERT_FALSE(p.hasError) << p.where();
  std::vector<Element> nodes = p.ofKind(kNode);
  EXPECT_EQ(nodes.at(0).id, "A");
  EXPECT_EQ(nodes.at(0).raw.flags & 4, 4);  // hidden
  EXPECT_EQ(nodes.at(1).id, "B");
  EXPECT_EQ(nodes.at(1).raw.flags & 4, 0);  // B(x) keeps standing
  const Element edge = p.ofKind(kEdge).at(0);
  EXPECT_EQ(p.elements.at(edge.raw.a).raw.kind, kSubgraph);
  // Two subgraphs are named A. The second is the last statement and so the last element, which is
  // why its index is the size less one.
  EXPECT_EQ(edge.raw.a, p.ofKind(kSubgraph).size() ? uint32_t(p.elements.size() - 1) : 0);  // the later A
  EXPECT_EQ(p.elements.at(edge.raw.b).id, "B");
  // The id alone proves nothing here, as the node and the subgraph are both called B; only the
  // kind tells which of them the edge points to.
  EXPECT_EQ(p.elements.at(edge.raw.b).raw.kind, kNode);
  EXPECT_EQ(p.elements.at(p.ofKind(kClass).at(0).raw.a).raw.kind, kSubgraph);
  // Only named in `style`: implicit, so hidden too.
  Parsed styled = flow("style S fill:#f00\nsubgraph S\nend");
  // Flag 2 marks a node that was named without being declared, and flag 4 one that is hidden; this
  // node has both.
  EXPECT_EQ(styled.ofKind(kNode).at(0).raw.flags, 2 | 4);
  EXPECT_EQ(styled.elements.at(styled.ofKind(kStyle).at(0).raw.a).raw.kind, kSubgraph);
}

TEST(Flowchart, StyleAndInteractionStatements) {
  // One class element is made for each node in the list, and the empty name between two commas is
  // skipped.
  EXPECT_EQ(shown(flow("class a,b,,c red"), kClass),
            (std::vector<std::string>{"class a red", "class b red", "class c red"}));
  // Blanks after a comma stay in the list.
  EXPECT_EQ(shown(flow("class A, B foo;class C,\tD bar"), kClass),
            (std::vector<std::string>{"class A foo", "class B foo", "class C bar", "class D bar"}));
  // Unlike "class", a classDef keeps its comma list as a single id in one element, as does
  // linkStyle below. The closing ";" isn't part of the style.
  EXPECT_EQ(shown(flow("classDef warn,err fill:#f00;"), kClassDef), std::vector<std::string>{"classDef warn,err fill:#f00"});
  // The word after "interpolate" is taken out of the style and kept as the label.
  EXPECT_EQ(shown(flow("linkStyle 0,2 interpolate basis stroke:#f00"), kLinkStyle),
            std::vector<std::string>{"linkStyle 0,2 [basis] stroke:#f00"});
  EXPECT_EQ(shown(flow("linkStyle default stroke:red"), kLinkStyle), std::vector<std::string>{"linkStyle default [] stroke:red"});
  EXPECT_EQ(shown(flow("style A fill:#f9f,stroke:#333 ;"), kStyle), std::vector<std::string>{"style A fill:#f9f,stroke:#333"});
  for (const char *text : {"click A callback \"tip\"", "click A href \"https://x.y\" _blank", "call f()",
                           "href A \"http://a\""}) {
    // These statements are accepted and leave nothing behind, not even a node for the A they name.
    Parsed p = flow(text);
    EXPECT_FALSE(p.hasError) << text;
    EXPECT_EQ(p.elements.size(), 1u) << text;  // the header only
  }
}

TEST(Flowchart, PropertyBlocksOfEdgesDrawNoNode) {
  // An id that names an earlier edge addresses that edge; a label there
  // leaves the edge's own.
  EXPECT_EQ(all(flow("A e1@-- go --> B\ne1@{ animate: true, label: x }\ne2@{ shape: cyl }")),
            (std::vector<std::string>{"header 2", "node A [A] shape 00 flags 0 in -", "node B [B] shape 00 flags 0 in -",
                                      "edge A->B shape 01 flags 0 extra 1 id e1 [go]", "property e1 animate=true",
                                      "property e1 label=x", "node e2 [e2] shape ff flags 0 in -",
                                      "property e2 shape=cyl"}));
  // Here e1 is an edge and not a node, so no link can start from it, and the rest of the line is
  // an error. The block is 20 characters long, which puts "-->" at column 22.
  EXPECT_EQ(flow("A e1@--> B\ne1@{ animate: true } --> C").where(), "3:22 unexpected `--> C`");
}

TEST(Flowchart, Accessibility) {
  // A title runs to the end of its line, so ";" doesn't end it as it would end a statement. The
  // block form is trimmed at both ends only: "one" loses its indentation while the lines after it
  // keep theirs.
  EXPECT_EQ(all(flow("accTitle: a; b\naccDescr {\n  one\n  two\n  three\n}\nA")),
            (std::vector<std::string>{"header 2", "accTitle a; b", "accDescr one\n  two\n  three",
                                      "node A [A] shape 00 flags 0 in -"}));
  EXPECT_EQ(shown(flow("accDescr : d"), LUMARD_DIAGRAM_ACC_DESCR), std::vector<std::string>{"accDescr d"});
  // Column 10 is the opening brace, not the place where the text ran out.
  EXPECT_EQ(flow("accDescr {\n x").where(), "2:10 `accDescr {` is never closed");
  // The keyword must be a whole word; with a letter attached it is an ordinary node id.
  EXPECT_EQ(shown(flow("accTitleX"), kNode).size(), 1u);
  // The use case dialect also takes these texts in quotes without a colon, and such a text may
  // span lines.
  Parsed d2 = parse("usecase-beta\naccTitle \"T\"\naccDescr \"multi\nline\"");
  EXPECT_EQ(shown(d2, LUMARD_DIAGRAM_ACC_TITLE), std::vector<std::string>{"accTitle T"});
  EXPECT_EQ(shown(d2, LUMARD_DIAGRAM_ACC_DESCR), std::vector<std::string>{"accDescr multi\nline"});
  EXPECT_EQ(parse("usecase-beta\naccTitle \"T").where(), "2:10 a quoted string is never closed");
}

TEST(Flowchart, AgentFlowDialect) {
  // X and G stand inside "global", so they get flag 8 and no parent, although the block itself
  // lies in flow F. After its "end", A belongs to F again. The connector is a plain node whose
  // kind is kept in a shape property.
  Parsed p = parse("agentflow-beta\nflow F\nglobal\nconnector X\nG\nend\nA\nend");
  ASSERT_FALSE(p.hasError) << p.where();
  EXPECT_EQ(all(p), (std::vector<std::string>{"header 0", "subgraph F [F] dir 255 in -",
                                              "node X [X] shape ff flags 8 in -", "property X shape=connector",
                                              "node G [G] shape 00 flags 8 in -", "node A [A] shape 00 flags 0 in F"}));
  EXPECT_EQ(shown(parse("agentflow-beta\nconnector X --> Y & Z"), kEdge).size(), 2u);
  // "flow" is a keyword only under the agent flow header. Here it is read as a node id, which
  // leaves "F" over at column 6.
  EXPECT_EQ(parse("flowchart\nflow F").where(), "2:6 unexpected `F`");
}

TEST(Flowchart, UseCaseDialect) {
  // A note becomes a node in the current boundary, a shape property and a dotted edge without
  // heads to its target. The target A is only named, so it has flag 2 and stays outside the
  // boundary. The boundary has no name and takes the made-up id subGraph0, and the note is then
  // note1.
  EXPECT_EQ(all(parse("usecase-beta\nsystemBoundary\nnote on A: \"Hi\"\nend")),
            (std::vector<std::string>{"header 0", "subgraph subGraph0 [] dir 255 in -",
                                      "node A [A] shape 00 flags 2 in -", "node note1 [Hi] shape ff flags 0 in subGraph0",
                                      "property note1 shape=note", "edge note1->A shape 00 flags 2 extra 1"}));
  // A quoted or blank-holding boundary name is the id with underscores
  // that later statements use.
  EXPECT_EQ(all(parse("usecase-beta\nsystemBoundary \"Admin Panel\"\nend\nsystemBoundary Ops  desk\nend\n"
                      "Admin_Panel@{ type: package }\nOps__desk --> Admin_Panel")),
            (std::vector<std::string>{"header 0", "subgraph Admin_Panel [Admin Panel] dir 255 in -",
                                      "subgraph Ops__desk [Ops  desk] dir 255 in -", "property Admin_Panel type=package",
                                      "edge Ops__desk->Admin_Panel shape 01 flags 0 extra 1"}));
  EXPECT_EQ(parse("usecase-beta\nnote on A").where(), "2:1 a note needs `:` and its text");
  EXPECT_EQ(parse("usecase-beta\nnote A: x").where(), "2:1 a note is `note on id: \"text\"`");
  // With no boundary before it, the note gets number 0. It is the second node, since its target A
  // is added first.
  EXPECT_EQ(shown(parse("usecase-beta\nnote on A:\"x\""), kNode).at(1), "node note0 [x] shape ff flags 0 in -");

  // The object becomes the node's label, one "key: value" per line with two blanks for each level
  // of nesting. A key that holds an object keeps the blank after its colon, so "b: " ends in one.
  Parsed json = parse("usecase-beta\njson cfg { \"a\": 1, \"b\": { \"c\": 2 } }");
  EXPECT_EQ(all(json), (std::vector<std::string>{"header 0", "node cfg [a: 1\nb: \n  c: 2] shape ff flags 0 in -",
                                                 "property cfg shape=json", "property cfg title=cfg"}));
  EXPECT_EQ(parse("usecase-beta\njson cfg").where(), "2:1 `json` needs a `{` object");
  EXPECT_EQ(parse("usecase-beta\njson cfg { \"a\": {").where(), "2:1 a `json` object is never closed");

  EXPECT_EQ(all(parse("usecase-beta\nactor U")),
            (std::vector<std::string>{"header 0", "node U [U] shape ff flags 0 in -", "property U shape=actor"}));
  // A shape given in the block replaces the one the keyword implies, so there is one shape
  // property and not two.
  EXPECT_EQ(shown(parse("usecase-beta\nactor U@{ shape: circle }"), kProperty),
            std::vector<std::string>{"property U shape=circle"});
  // "note" has no value and is dropped, while the shape from the keyword stays.
  EXPECT_EQ(shown(parse("usecase-beta\nactor U with color: \"red\", note"), kProperty),
            (std::vector<std::string>{"property U shape=actor", "property U color=red"}));
  EXPECT_EQ(shown(parse("usecase-beta\nusecase X --> Y"), kEdge), std::vector<std::string>{"edge X->Y shape 01 flags 0 extra 1"});
  EXPECT_EQ(parse("usecase-beta\nactor U V").where(), "2:9 unexpected `V`");

  // After a link, a colon and a quoted text give the edge its label. The checks below show that
  // the text needs its quotes and that ":::" still attaches a class to the last node.
  EXPECT_EQ(shown(parse("usecase-beta\nA --> B : \"uses\""), kEdge),
            std::vector<std::string>{"edge A->B shape 01 flags 0 extra 1 [uses]"});
  EXPECT_EQ(parse("usecase-beta\nA --> B: uses").where(), "2:10 unexpected `uses`");
  EXPECT_EQ(shown(parse("usecase-beta\nA --> B:::warn"), kClass), std::vector<std::string>{"class B warn"});
}

TEST(Flowchart, DeepJsonBodiesIndentAtMost32Levels) {
  std::string body = "usecase-beta\njson j ";
  // The 40 keys sit at depths 0 to 39. At two blanks a level the innermost would be indented by 78
  // blanks, but the cap of 32 levels holds it at 64.
  for (int i = 0; i < 40; ++i) body += "{ \"k\": ";
  body += "1" + std::string(40, '}');
  Parsed p = parse(body);
  ASSERT_FALSE(p.hasError) << p.where();
  const std::string label = p.ofKind(kNode).at(0).label;
  // Starting the search at the line break pins the indentation to exactly 64 blanks; without it, a
  // deeper line would match as well.
  EXPECT_NE(label.find("\n" + std::string(64, ' ') + "k: 1"), std::string::npos);
  // 66 blanks would be level 33, so this proves that no line goes past the cap.
  EXPECT_EQ(label.find(std::string(66, ' ')), std::string::npos);
  // Shallow bodies are unchanged by the cap.
  EXPECT_EQ(parse("usecase-beta\njson j {\"a\": {\"b\": {\"c\": 1}}}").ofKind(kNode).at(0).label, "a: \n  b: \n    c: 1");
}

TEST(Flowchart, CrossProductsStopAtTheBudget) {
  std::string sources, targets;
  for (int i = 0; i < 50000; ++i) {
    sources += (i ? "&A" : "A") + std::to_string(i);
    targets += (i ? "&B" : "B") + std::to_string(i);
  }
  // The two groups would give 50,000 x 50,000 = 2.5 billion edges, so the size has to be checked
  // before the first edge is added. The small statement before it gives the 4 in the count below:
  // the header, X, Y and their edge.
  Summary s = summarize("flowchart LR\nX --> Y\n" + sources + " --> " + targets + "\n");
  EXPECT_EQ(s.where(), "3:1 the diagram is too large");
  // The statement's nodes were read; none of its edges was emitted.
  EXPECT_EQ(s.elements, 4u + 100000u);
}

// n nodes joined by "&", named prefix0 to prefix(n-1).
std::string group(const char *prefix, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "&" : "") + std::string(prefix) + std::to_string(i);
  return out;
}

TEST(Flowchart, EdgeBudgetsPerStatementAndPerDiagram) {
  // 10,000 edges from one statement are fine; a fan-out of 1,000 by 1,000
  // (9.8 KB of text) is too large at its line, the elements before it kept.
  Summary fine = summarize("flowchart LR\n" + group("a", 100) + " --> " + group("b", 100));
  EXPECT_FALSE(fine.hasError) << fine.where();
  // The header, two groups of 100 nodes and 100 x 100 edges.
  EXPECT_EQ(fine.elements, 1u + 200u + 10000u);
  Summary bomb = summarize("flowchart LR\nX --> Y\n" + group("a", 1000) + " --> " + group("b", 1000) + "\nZ");
  EXPECT_EQ(bomb.where(), "3:1 the diagram is too large");
  // The 4 are the header, X, Y and their edge, and the 2,000 are the nodes of the failed
  // statement. Z isn't among them, because parsing stops at the error.
  EXPECT_EQ(bomb.elements, 4u + 2000u);
  // A chain counts every step of its statement.
  Summary chain = summarize("flowchart LR\n" + group("a", 100) + " --> " + group("b", 100) + " --> c");
  // The steps add up to 100 x 100 + 100 x 1 = 10,100 edges, although neither is too large alone.
  EXPECT_EQ(chain.where(), "2:1 the diagram is too large");
  // Eleven statements of 10,000 edges pass the diagram's 100,000 on the last.
  std::string many = "flowchart LR\n";
  // The "_" keeps the groups apart: without it, "a1" with 10 and "a11" with 0 would both be a110.
  // Each statement makes 10,000 edges, which is allowed, and ten of them reach exactly 100,000.
  for (int i = 0; i < 11; ++i) many += group(("a" + std::to_string(i) + "_").c_str(), 100) + " --> " + group("b", 100) + "\n";
  EXPECT_EQ(summarize(many).where(), "12:1 the diagram is too large");
}

}  // namespace
}  // namespace lumard::mermaid::testing
