// The C4 parser: element, boundary and relation macros, pieces that span
// lines or hold several statements, pending boundaries, style updates and
// failures with their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"

namespace lumard::mermaid::testing {
namespace {

// One table row: statements to put below the `C4Context` line, and the dump expected for the
// elements after the root.
struct Case {
  std::string body;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = parse("C4Context\n" + c.body);
    EXPECT_EQ(p.type, 12);
    // Stops the table here when there are no elements, because the next check reads elements[0].
    ASSERT_FALSE(p.elements.empty()) << c.body;
    // The root is the same in each row, so it is checked here and left out of the tables. It still
    // takes place 0, so the first element listed in a row is number 1 in parent and relation
    // fields.
    EXPECT_EQ(dumpElement(p.elements[0]), "0 0 0 0 - - - [] [] {} @1") << c.body;
    EXPECT_EQ(dumpAll(p), c.expected) << c.body;
  }
}

// The braces hold technology and description, in that order. The third plain argument is the
// description for Person and System but the technology for Container, which takes its description
// fourth. Named arguments go to their own field wherever they stand: `$descr="d"` on a Container
// gives `{|d}`. Missing arguments leave empty fields and are no error, as in `Person()`.
TEST(C4Diagram, ElementMacros) {
  runTable({
      {"Person_Ext(c, \"x\", \"y\")", "1 0 1 0 - - - [c] [x] {|y} @2\n"},
      {"Container(c, \"x\", \"t\", \"d\")\nContainer(e, \"x\", $descr=\"d\")",
       "1 4 0 0 - - - [c] [x] {t|d} @2\n1 4 0 0 - - - [e] [x] {|d} @3\n"},
      {"System(s, \"S\", \"d\", $techn=\"t\")\nSystemDb_Ext(b, B)\nSystemQueue(q)\nComponentQueue_Ext(k, \"K\", \"t\")",
       "1 1 0 0 - - - [s] [S] {t|d} @2\n1 2 1 0 - - - [b] [B] {|} @3\n1 3 0 0 - - - [q] [] {|} @4\n"
       "1 9 1 0 - - - [k] [K] {t|} @5\n"},
      // Labels are trimmed and decoded; a comma needs quotes.
      {"Person(p, \"a, b\")\nPerson(r, \" a#59;b<br>c \")", "1 0 0 0 - - - [p] [a, b] {|} @2\n"
                                                            "1 0 0 0 - - - [r] [a;b\nc] {|} @3\n"},
      // A unit separator inside a packed field would split it.
      {"Container(c, \"x\", \"t\x1Fu\", \"d\x1F\")\nBoundary(b, \"y\", \"a\x1F\")",
       "1 4 0 0 - - - [c] [x] {t u|d } @2\n2 0 0 0 - - - [b] [y] {a } @3\n"},
      {"Person()\nPerson(q, \"A)\")", "1 0 0 0 - - - [] [] {|} @2\n1 0 0 0 - - - [q] [A)] {|} @3\n"},
  });
}

TEST(C4Diagram, RelationsAndImplicitElements) {
  runTable({
      {"Rel(a, b, \"uses\")\nPerson(a, \"A\")",
       "1 0 0 0 - - - [a] [A] {|} @3\n1 1 0 0 - - - [b] [b] {} @2\n3 0 0 0 - 1 2 [] [uses] {} @2\n"},
      {"Rel_Back(a, b, \"x\")\nBiRel(a, b)\nRel_U(a, b, \" l#59; \", \"t\", $techn=\"u\")",
       "1 1 0 0 - - - [a] [a] {} @2\n1 1 0 0 - - - [b] [b] {} @2\n3 0 0 0 - 2 1 [] [x] {} @2\n"
       "3 1 0 0 - 1 2 [] [] {} @3\n3 0 0 0 - 1 2 [] [l;] {u} @4\n"},
      {"RelIndex(2, a, b, \"x\", \"t\")\nRelIndex(x, a, b)\nRelIndex(1e99, a, b)",
       "1 1 0 0 - - - [a] [a] {} @2\n1 1 0 0 - - - [b] [b] {} @2\n3 0 0 0 - 1 2 [] [x] {t} @2 =2\n"
       "3 0 0 0 - 1 2 [] [] {} @3\n3 0 0 0 - 1 2 [] [] {} @4\n"},
  });
}

// A `{` opens the boundary declared last, even after other statements: in the second row `p` comes
// in between and stays outside, while `q` gets parent 1. A boundary that is never opened is
// accepted. In the last row a Person takes over the alias of the open boundary, so element 1
// changes its kind, yet `c` still goes inside it.
TEST(C4Diagram, Boundaries) {
  runTable({
      {"System_Boundary(s, \"x\") {\nSystem(q, \"Q\")\n}\nSystem(r, \"R\")",
       "2 2 0 0 - - - [s] [x] {System} @2\n1 1 0 0 1 - - [q] [Q] {|} @3\n1 1 0 0 - - - [r] [R] {|} @5\n"},
      // The `{` may come later, with other statements in between.
      {"Enterprise_Boundary(e, \"x\")\nPerson(p, \"P\")\n{\nSystem(q, \"Q\")\n}",
       "2 1 0 0 - - - [e] [x] {Enterprise} @2\n1 0 0 0 - - - [p] [P] {|} @3\n1 1 0 0 1 - - [q] [Q] {|} @5\n"},
      {"Deployment_Node(n, \"x\", \"t\")\nNode_L(m, \"y\", $descr=\"d\")\nContainer_Boundary(c, \"z\", $type=\"T\")",
       "2 4 0 0 - - - [n] [x] {t|} @2\n2 4 0 0 - - - [m] [y] {|d} @3\n2 3 0 0 - - - [c] [z] {T} @4\n"},
      // Re-declared inside itself: the record is replaced in place and keeps
      // its place, so it never holds itself and what it holds stays.
      {"Boundary(b, \"x\") {\nBoundary(b, \"y\") {\nPerson(p, \"P\")\n}\n}",
       "2 0 0 0 - - - [b] [y] {} @3\n1 0 0 0 1 - - [p] [P] {|} @4\n"},
      {"Boundary(o, \"o\") {\nBoundary(b, \"x\") {\nBoundary(b, \"y\") {\n}\n}\n}",
       "2 0 0 0 - - - [o] [o] {} @2\n2 0 0 0 1 - - [b] [y] {} @4\n"},
      {"Boundary(b, \"x\") {\nPerson(b, \"P\")\nPerson(c, \"C\")\n}",
       "1 0 0 0 - - - [b] [P] {|} @3\n1 0 0 0 1 - - [c] [C] {|} @4\n"},
  });
}

TEST(C4Diagram, PiecesSpanLinesAndHoldSeveralStatements) {
  runTable({
      {"Person(p,\n  \"A (x)\",\n  \"d\")\nSystem(s, \"S\")", "1 0 0 0 - - - [p] [A (x)] {|d} @2\n"
                                                            "1 1 0 0 - - - [s] [S] {|} @5\n"},
      {"Person(a, \"A\") System(b, \"B\"); Rel(a, b, \"x\")",
       "1 0 0 0 - - - [a] [A] {|} @2\n1 1 0 0 - - - [b] [B] {|} @2\n3 0 0 0 - 1 2 [] [x] {} @2\n"},
      {"Boundary(b, \"x\") { Person(p, \"P\") } Person(q, \"Q\")",
       "2 0 0 0 - - - [b] [x] {} @2\n1 0 0 0 1 - - [p] [P] {|} @2\n1 0 0 0 - - - [q] [Q] {|} @2\n"},
      {"Person(p, \"two\nlines\")", "1 0 0 0 - - - [p] [two\nlines] {|} @2\n"},
  });
}

// Style updates are separate elements that point at what they style: `- 1 -` for an element, `- 1
// 2` for a relation. Only `$name=value` arguments are kept, so `$broken` is dropped. Each layout
// setting makes a config element of its own. The row with an empty result lists macros that are
// accepted but leave only the root behind.
TEST(C4Diagram, StylesConfigAndTitles) {
  runTable({
      {"Rel(a, b)\nUpdateRelStyle(a, b, $textColor=\"red\", $offsetY=\"-40\")",
       "1 1 0 0 - - - [a] [a] {} @2\n1 1 0 0 - - - [b] [b] {} @2\n3 0 0 0 - 1 2 [] [] {} @2\n"
       "5 0 0 0 - 1 2 [] [] {textColor=red;offsetY=-40} @3\n"},
      {"Person(p, \"P\")\nUpdateElementStyle(p, $fontColor=\"red\", $bgColor = grey, $broken)",
       "1 0 0 0 - - - [p] [P] {|} @2\n4 0 0 0 - 1 - [] [] {fontColor=red;bgColor=grey} @3\n"},
      // An alias never declared names nothing: no phantom element, no update.
      {"Rel(a, b)\nUpdateRelStyle(a, bb, $textColor=\"red\")\nUpdateElementStyle(q, $bgColor=\"red\")",
       "1 1 0 0 - - - [a] [a] {} @2\n1 1 0 0 - - - [b] [b] {} @2\n3 0 0 0 - 1 2 [] [] {} @2\n"},
      // Descriptions and technologies are decoded as labels are.
      {"Container(c, \"x\", \"t#59;\", \"one<br/>two\")", "1 4 0 0 - - - [c] [x] {t;|one\ntwo} @2\n"},
      {"UpdateLayoutConfig($c4ShapeInRow=\"3\", $c4BoundaryInRow=\"1\")",
       "250 0 0 0 - - - [config.c4.c4ShapeInRow] [3] {} @2\n250 0 0 0 - - - [config.c4.c4BoundaryInRow] [1] {} @2\n"},
      {"AddElementTag(\"v\", $bgColor=\"red\")\nUpdateBoundaryStyle(b)\nSHOW_LEGEND()\nLAYOUT_WITH_LEGEND()", ""},
      {"title: System view\naccTitle : t \naccDescr: d", "251 0 0 0 - - - [] [System view] {} @2\n"
                                                       "252 0 0 0 - - - [] [t] {} @3\n253 0 0 0 - - - [] [d] {} @4\n"},
  });
  // The fourth field of the root tells the C4 headers apart: 0 for C4Context in the tables, 4 here
  // and 1 for C4Container below.
  EXPECT_EQ(dumpElement(parse("C4Deployment\n").elements.at(0)), "0 0 0 4 - - - [] [] {} @1");
  EXPECT_EQ(dumpElement(parse("\n\nC4Container").elements.at(0)), "0 0 0 1 - - - [] [] {} @3");
}

// An error points at the start of its piece, and leading blanks do not count: the indented
// `direction TB` is still 2:1. An unclosed `(` is reported there too, however far the search ran.
// A boundary left open is different and is reported where the text ends: the body's third line is
// two blanks, which gives 4:3. Quoted text stops at 40 bytes, as `parent` shows, and does not
// split a character.
TEST(C4Diagram, FailuresAtTheStartOfThePiece) {
  runTable({
      {"X(x)", "error 2:1 not a C4 statement: `X`\n"},
      {"  direction TB", "error 2:1 not a C4 statement: `direction TB`\n"},
      {"an overlong statement without any parenthesis at all",
       "error 2:1 not a C4 statement: `an overlong statement without any parent`\n"},
      {"qéééééééééééééééééééééééééééééé", "error 2:1 not a C4 statement: `qééééééééééééééééééé`\n"},
      {"Person(a, \"A\")\n{", "1 0 0 0 - - - [a] [A] {|} @2\nerror 3:1 `{` without a boundary\n"},
      {"}", "error 2:1 `}` without a boundary\n"},
      {"Person(a, \"A\"\n\nSystem(b, \"B\")", "error 2:1 `(` is never closed\n"},
      {"Boundary(b, \"x\") {\nPerson(a, \"A\")\n  ", "2 0 0 0 - - - [b] [x] {} @2\n1 0 0 0 1 - - [a] [A] {|} @3\n"
                                                   "error 4:3 a boundary is never closed with `}`\n"},
      {"accDescr {\nd\n}", "error 2:1 not a C4 statement: `accDescr {`\n"},
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
