// The entity-relationship parser: entities and aliases, attribute rows,
// relationships in symbol and word form, subgraphs, classes, styles and
// failures.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed er(const std::string &body) { return parse("erDiagram\n" + body); }

std::string hex(uint8_t v) {
  const char digits[] = "0123456789abcdef";
  // Prints the high four bits first, so a relationship's two packed cardinalities show as one
  // digit each.
  return std::string("0x") + digits[v >> 4] + digits[v & 15];
}

// U+001F shown as `|`, so expectations stay readable.
std::string visible(std::string s) {
  for (char &c : s)
    if (c == '\x1f') c = '|';
  return s;
}

std::string show(const Parsed &p, const Element &e) {
  // Parents and relationship ends are indexes into the element list. at() throws on an index past
  // the end, where [] would read outside the vector.
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 1: return "entity " + e.id + " [" + e.label + "] in " + name(e.raw.parent) + at;
    // The id holds the attribute's type and the label its name. The style holds the keys and the
    // comment with U+001F between them, so `string name PK "c"` shows as "string [name] {PK|c}".
    case 2: return "attribute of " + name(e.raw.parent) + " " + e.id + " [" + e.label + "] {" + visible(e.style) + "}" + at;
    case 3:
      // The high digit of shape is the cardinality at a and the low digit the one at b. The flags
      // tell the line style: 0 for `--`, 1 for `.-`, 2 for `-.` and 3 for `..`.
      return "rel " + name(e.raw.a) + " " + name(e.raw.b) + " " + hex(e.raw.shape) + " " + std::to_string(e.raw.flags) +
             " [" + e.label + "]" + at;
    case 4: return "subgraph " + e.id + " [" + e.label + "] in " + name(e.raw.parent) + at;
    case 5: return "classDef " + e.id + " {" + e.style + "}" + at;
    // The id is the class name; a points at the entity or subgraph that receives it.
    case 6: return "class " + name(e.raw.a) + " " + e.id + at;
    case 7: return "style " + name(e.raw.a) + " {" + e.style + "}" + at;
    case 251: return "title " + e.label;
    case 252: return "accTitle " + e.label;
    case 253: return "accDescr " + e.label;
    // A kind without a case still yields a line, so an unexpected element breaks the comparison
    // and cannot go unnoticed.
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

std::string all(const Parsed &p) {
  std::string out;
  // Starts at 1 because element 0 is the root, which runTable checks separately.
  for (size_t i = 1; i < p.elements.size(); ++i) out += show(p, p.elements[i]) + "\n";
  if (p.hasError) out += "error " + p.where() + "\n";
  return out;
}

struct Case {
  const char *body;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = er(c.body);
    EXPECT_EQ(p.type, 5);
    // Fatal because the next checks index element 0. It leaves this function, so the remaining
    // cases of the table are not run.
    ASSERT_FALSE(p.elements.empty()) << c.body;
    EXPECT_EQ(p.elements[0].raw.kind, 0) << c.body;
    EXPECT_EQ(p.elements[0].raw.line, 1u) << c.body;
    EXPECT_EQ(all(p), c.expected) << c.body;
  }
}

// In `||--o{` the left side gives 2 and the right side 3, hence 0x23 with flags 0. An entity is
// listed once, ahead of the relationship that first names it, so a second line about A and B adds
// only its rel.
TEST(ErDiagram, SymbolRelationships) {
  runTable({
      {"A ||--o{ B : x", "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x23 0 [x] @2\n"},
      {"A }|..|{ B", "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x44 3 [] @2\n"},
      {"A |o.-o| B : \" a #9829; \"\nA }o-.|| B : ",
       "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x11 1 [a \u2665] @2\nrel A B 0x32 2 [] @3\n"},
      // Single-character cardinalities need a blank towards the name.
      {"A 1--u B", "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x25 0 [] @2\n"},
      {"A1--1B", "entity A1--1B [] in - @2\n"},
      // The first operator with cardinalities on both sides counts; quotes
      // hide operators and colons, and `:::` is no label colon.
      {"\"a--b\" ||--|| \"c: d\":::hot : e:f",
       "entity a--b [] in - @2\nentity c: d [] in - @2\nclass c: d hot @2\nrel a--b c: d 0x22 0 [e:f] @2\n"},
      {"A[\"The #quot;A#quot;\"] ||--|{ B[ b ] : has",
       "entity A [The \"A\"] in - @2\nentity B [b] in - @2\nrel A B 0x24 0 [has] @2\n"},
  });
}

// Words end in the same codes as symbols: `one or more` is 4 and `zero or many` is 3, hence 0x43.
// `optionally to` sets flags to 3 as `..` does, and plain `to` leaves them 0. The short forms
// agree, with `many(1)` and `1+` read as 4 and `many(0)` and `0+` as 3.
TEST(ErDiagram, WordRelationships) {
  runTable({
      {"A one or more optionally to zero or many B : x",
       "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x43 3 [x] @2\n"},
      {"A only one to zero or one B", "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x21 0 [] @2\n"},
      {"A one or zero to many(1) B\nA 0+ to 1+ B\nA many(0) to one or many B",
       "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x14 0 [] @2\nrel A B 0x34 0 [] @3\nrel A B 0x34 0 [] @4\n"},
      // No cardinality on one side: an entity declaration of the whole line.
      {"A goes to B", "entity A goes to B [] in - @2\n"},
  });
}

// Attributes follow their entity and name it as parent. A row with neither keys nor comment shows
// as {|}, a lone word is the name with an empty type, and further words that are not keys are
// dropped, so `free text words here` gives type `free` and name `text`.
TEST(ErDiagram, EntityBlocksAndAttributes) {
  runTable({
      {"A {\n  string name PK \"c\"\n}",
       "entity A [] in - @2\nattribute of A string [name] {PK|c} @3\n"},
      {"A {\n  int id PK, FK\n  int other UK,PK \"x\" \n  string[] tags \"\"\n  single\n  free text words here\n}",
       "entity A [] in - @2\nattribute of A int [id] {PK,FK|} @3\nattribute of A int [other] {UK,PK|x} @4\n"
       "attribute of A string[] [tags] {|} @5\nattribute of A  [single] {|} @6\n"
       "attribute of A free [text] {|} @7\n"},
      // A row on the opening line, a row before the closing brace, one-line
      // blocks and empty ones.
      {"A { int a\n  int b }\nB { int c }\nC {}\nD[\"d\"] {\n}",
       "entity A [] in - @2\nattribute of A int [a] {|} @2\nattribute of A int [b] {|} @3\n"
       "entity B [] in - @4\nattribute of B int [c] {|} @4\nentity C [] in - @5\nentity D [d] in - @6\n"},
      // Inside a block nothing but rows is read.
      {"A {\n  end\n  direction up\n}", "entity A [] in - @2\nattribute of A  [end] {|} @3\n"
                                        "attribute of A direction [up] {|} @4\n"},
      // A `<br>` in a name breaks the shown line; the id keeps the name.
      {"\"Customer<br>Account\" {\n}\nA<b>", "entity Customer<br>Account [Customer\nAccount] in - @2\n"
                                              "entity A<b> [A<b>] in - @4\n"},
      // A later alias replaces the label.
      {"A:::hot {\n}\nA[alias]\nA[\"other\"]", "entity A [other] in - @2\nclass A hot @2\n"},
  });
}

// An entity belongs to the subgraph that is open where it is first named. In the first case `B
// ||--|| A` inside T puts B in T, while A stays in S. A subgraph without a title shows its id as
// label, and a quoted one keeps the quotes in its id but not in its label.
TEST(ErDiagram, SubgraphsAndStatements) {
  runTable({
      {"subgraph S [\"Title\"]\nA\nsubgraph T\nB ||--|| A\nend\nend\nC\nsubgraph \"Q q\"\nend\nsubgraph\nend",
       "subgraph S [Title] in - @2\nentity A [] in S @3\nsubgraph T [T] in S @4\nentity B [] in T @5\n"
       "rel B A 0x22 0 [] @5\nentity C [] in - @8\nsubgraph \"Q q\" [Q q] in - @9\nsubgraph  [] in - @11\n"},
      {"classDef hot fill:#f00, color:red\nclass A,B hot\nstyle A,C fill:red\nclassDef bare",
       "classDef hot {fill:#f00, color:red} @2\nentity A [] in - @3\nclass A hot @3\nentity B [] in - @3\n"
       "class B hot @3\nstyle A {fill:red} @4\nentity C [] in - @4\nstyle C {fill:red} @4\nclassDef bare {} @5\n"},
      // A subgraph's id in `style` or `class` names the subgraph, not a new
      // entity; a known entity of that name keeps its claim.
      {"subgraph Shop\nCART\nend\nsubgraph Q[\"Queue\"]\nend\nstyle Shop,Q fill:#0d47a1\nclass Shop hot\n"
       "A\nsubgraph A\nend\nstyle A fill:red",
       "subgraph Shop [Shop] in - @2\nentity CART [] in Shop @3\nsubgraph Q [Queue] in - @5\n"
       "style Shop {fill:#0d47a1} @7\nstyle Q {fill:#0d47a1} @7\nclass Shop hot @8\nentity A [] in - @9\n"
       "subgraph A [A] in - @10\nstyle A {fill:red} @12\n"},
      // Blanks after a comma stay in the list.
      {"class A, B foo\nstyle A,  C fill:red",
       "entity A [] in - @2\nclass A foo @2\nentity B [] in - @2\nclass B foo @2\nstyle A {fill:red} @3\n"
       "entity C [] in - @3\nstyle C {fill:red} @3\n"},
      {"title : The title\naccTitle : at\naccDescr: ad\naccTitle", "title The title\naccTitle at\naccDescr ad\n"
                                                                   "entity accTitle [] in - @5\n"},
  });
  // The direction is stored in the root's extra, which the rendered text leaves out, so it is
  // checked directly. Lower case is accepted too.
  EXPECT_EQ(er("direction LR").elements[0].raw.extra, 2);
  EXPECT_EQ(er("direction bt\nA").elements[0].raw.extra, 1);
}

// A failing statement is placed at its first character after the blanks, so `  end` gives 2:3. The
// two unclosed cases point just past the end of the text: the last line `  int a` has seven
// characters, which gives 3:8.
TEST(ErDiagram, FailuresAndWhereTheyAre) {
  struct Failure {
    const char *body;
    const char *where;
  } cases[] = {
      {"direction up", "2:1 `direction` needs TB, BT, LR, or RL"},
      {"  end", "2:3 `end` without a subgraph"},
      {"class A", "2:1 `class` needs entities and a class name"},
      {"class", "2:1 `class` needs entities and a class name"},
      {"class A, B", "2:1 `class` needs entities and a class name"},
      {"A ||--o{ : x", "2:1 an entity needs a name"},
      {"\"\" {", "2:1 an entity needs a name"},
      {"A {\n  int a", "3:8 an entity's `{` is never closed"},
      {"subgraph S\nA", "3:2 a subgraph is never closed with `end`"},
  };
  for (const Failure &f : cases) EXPECT_EQ(er(f.body).where(), f.where) << f.body;
  // Elements before a failure stay.
  EXPECT_EQ(all(er("A ||--|| B\nend")), "entity A [] in - @2\nentity B [] in - @2\nrel A B 0x22 0 [] @2\n"
                                          "error 3:1 `end` without a subgraph\n");
}

}  // namespace
}  // namespace lumard::mermaid::testing
