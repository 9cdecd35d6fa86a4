// The state parser: scopes, start and end nodes per scope, concurrency
// regions, declarations, notes, descriptions and failures.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed st(const std::string &body) { return parse("stateDiagram-v2\n" + body); }

std::string show(const Parsed &p, const Element &e) {
  // Regions, start nodes and end nodes have no id, so they're shown with their element index:
  // `start1` is element 1. An id-less state counts as a start for shape 1 and as an end otherwise.
  auto name = [&](uint32_t i) {
    if (i == LUMARD_NONE) return std::string("-");
    const Element &t = p.elements.at(i);
    if (t.raw.kind == 4) return "region" + std::to_string(i);
    if (t.raw.kind == 1 && t.id.empty()) return std::string(t.raw.shape == 1 ? "start" : "end") + std::to_string(i);
    return t.id;
  };
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 0: return "header " + std::to_string(e.raw.extra);
    case 1: {
      // 0xFF means the state sets no direction of its own.
      const std::string dir = e.raw.extra == 0xFF ? "" : " dir " + std::to_string(e.raw.extra);
      // The index is worked out from the element's address, so e must lie in p.elements itself. A
      // copy would give a meaningless number.
      return "state " + name(uint32_t(&e - p.elements.data())) + " " + std::to_string(e.raw.shape) + " [" + e.label +
             "] {" + e.style + "} in " + name(e.raw.parent) + dir + at;
    }
    case 2: return "transition " + name(e.raw.a) + " " + name(e.raw.b) + " [" + e.label + "]" + at;
    case 3: return "note " + std::to_string(e.raw.extra) + " " + name(e.raw.a) + " [" + e.label + "]" + at;
    case 4: return "region" + std::to_string(uint32_t(&e - p.elements.data())) + " of " + name(e.raw.parent) + at;
    case 5: return "classDef " + e.id + " {" + e.style + "}" + at;
    case 6: return "class " + name(e.raw.a) + " " + e.id + at;
    case 7: return "style " + name(e.raw.a) + " {" + e.style + "}" + at;
    case 251: return "title " + e.label;
    case 252: return "accTitle " + e.label;
    case 253: return "accDescr " + e.label;
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

std::string all(const Parsed &p) {
  std::string out;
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
    const Parsed p = st(c.body);
    EXPECT_EQ(p.type, 4);
    // An ASSERT, because the next line reads element 0. It returns from runTable, so the cases
    // after an empty result don't run.
    ASSERT_FALSE(p.elements.empty()) << c.body;
    EXPECT_EQ(p.elements[0].raw.kind, 0) << c.body;
    EXPECT_EQ(all(p), c.expected) << c.body;
  }
}

// `[*]` is a start node as a source and an end node as a target, with one of each per scope. In
// the first case start1, A and their transition take 1 to 3, so the end node is end4, and C gets
// its own start7 and end10. The second case shows a repeated source going back to start1.
TEST(StateDiagram, StartAndEndNodesPerScope) {
  runTable({
      {"[*] --> A\nA --> [*]\nstate C {\n[*] --> D\nD --> [*]\n}",
       "state start1 1 [] {} in - @2\nstate A 0 [A] {} in - @2\ntransition start1 A [] @2\n"
       "state end4 2 [] {} in - @3\ntransition A end4 [] @3\nstate C 0 [C] {} in - @4\n"
       "state start7 1 [] {} in C @5\nstate D 0 [D] {} in C @5\ntransition start7 D [] @5\n"
       "state end10 2 [] {} in C @6\ntransition D end10 [] @6\n"},
      {"[*] --> A\n[*] --> B", "state start1 1 [] {} in - @2\nstate A 0 [A] {} in - @2\ntransition start1 A [] @2\n"
                               "state B 0 [B] {} in - @3\ntransition start1 B [] @3\n"},
      {"A --> B: on: x", "state A 0 [A] {} in - @2\nstate B 0 [B] {} in - @2\ntransition A B [on: x] @2\n"},
      {"A --> B : a#59;b ", "state A 0 [A] {} in - @2\nstate B 0 [B] {} in - @2\ntransition A B [a;b] @2\n"},
      {"A:::hot --> B", "state A 0 [A] {} in - @2\nclass A hot @2\nstate B 0 [B] {} in - @2\ntransition A B [] @2\n"},
  });
}

// The first `--` makes two regions at once and moves what the scope already holds into the first.
// That's why start2 and B are in region5, which comes after them in the list. Each later `--` adds
// one region, here region8.
TEST(StateDiagram, ConcurrencyRegions) {
  runTable({
      {"state A {\n[*] --> B\n--\nC\n--\nD\n}\nE",
       "state A 0 [A] {} in - @2\nstate start2 1 [] {} in region5 @3\nstate B 0 [B] {} in region5 @3\n"
       "transition start2 B [] @3\nregion5 of A @4\nregion6 of A @4\nstate C 0 [C] {} in region6 @5\n"
       "region8 of A @6\nstate D 0 [D] {} in region8 @7\nstate E 0 [E] {} in - @9\n"},
      // The first region keeps A's start node: a later `[*]` source in it is
      // the same node, while the second region gets its own.
      {"state A {\n[*] --> B\n--\n[*] --> C\n}",
       "state A 0 [A] {} in - @2\nstate start2 1 [] {} in region5 @3\nstate B 0 [B] {} in region5 @3\n"
       "transition start2 B [] @3\nregion5 of A @4\nregion6 of A @4\nstate start7 1 [] {} in region6 @5\n"
       "state C 0 [C] {} in region6 @5\ntransition start7 C [] @5\n"},
      // Nested composites: only the innermost is cut.
      {"state A {\nstate B {\nX\n--\nY\n}\nZ\n}",
       "state A 0 [A] {} in - @2\nstate B 0 [B] {} in A @3\nstate X 0 [X] {} in region4 @4\nregion4 of B @5\n"
       "region5 of B @5\nstate Y 0 [Y] {} in region5 @6\nstate Z 0 [Z] {} in A @8\n"},
  });
  EXPECT_EQ(st("A\n--").where(), "3:1 `--` outside a composite state");
}

// A `{` on the next line still opens the state declared before it. Description lines are joined by
// line feeds: an empty one is dropped at the start but kept in between, so V gets `a`, a blank
// line and `b`. An unknown stereotype leaves shape 0, `click` and `hide` leave no element, and
// text after the closing brace of `accDescr` is dropped.
TEST(StateDiagram, DeclarationsAndPendingComposites) {
  runTable({
      {"state A\n{\nB\n}", "state A 0 [A] {} in - @2\nstate B 0 [B] {} in A @4\n"},
      {"state \"a b\" as W\nW : first\nW : second", "state W 0 [a b] {first\nsecond} in - @2\n"},
      {"V :\nV : a\nV :\nV : b #9829;x", "state V 0 [V] {a\n\nb \u2665x} in - @2\n"},
      {"state F <<fork>>\nstate J [[join]]\nstate C <<choice>>\nstate X <<other>>",
       "state F 3 [F] {} in - @2\nstate J 4 [J] {} in - @3\nstate C 5 [C] {} in - @4\nstate X 0 [X] {} in - @5\n"},
      {"state A:desc here\nstate B : more\nstate C:::hot", "state A 0 [A] {desc here} in - @2\nstate B 0 [B] {more} in - @3\n"
                                                           "state C 0 [C] {} in - @4\nclass C hot @4\n"},
      {"state \"#quot;q#quot;\" as Q {\n}", "state Q 0 [\"q\"] {} in - @2\n"},
      {"state A {\ndirection LR\n}\ndirection BT", "state A 0 [A] {} in - dir 2 @2\n"},
      {"classDef hot fill:red;\nclass A, B hot\nstyle A,C fill:#f00\nclick A\nhide empty description",
       "classDef hot {fill:red} @2\nstate A 0 [A] {} in - @3\nclass A hot @3\nstate B 0 [B] {} in - @3\nclass B hot @3\n"
       "style A {fill:#f00} @4\nstate C 0 [C] {} in - @4\nstyle C {fill:#f00} @4\n"},
      {"title : T\naccTitle: at\naccDescr: ad\naccDescr {\n  one\n  two }  rest\nA",
       "title T\naccTitle at\naccDescr ad\naccDescr one\n  two\nstate A 0 [A] {} in - @8\n"},
  });
  // A direction at the top level goes to the header, where BT is 1.
  EXPECT_EQ(st("direction BT").elements[0].raw.extra, 1);
  // A direction inside a composite belongs to that state, so the header keeps 0.
  EXPECT_EQ(st("state A {\ndirection LR\n}").elements[0].raw.extra, 0);
}

TEST(StateDiagram, Notes) {
  runTable({
      {"Note left of A : hi #9829; x", "state A 0 [A] {} in - @2\nnote 0 A [hi \u2665 x] @2\n"},
      {"note right of A\n  line one  \n\n   two\n end note trailing\nB",
       "state A 0 [A] {} in - @2\nnote 1 A [line one\n\ntwo] @2\nstate B 0 [B] {} in - @7\n"},
  });
}

// Unclosed notes, quoted names and `accDescr` blocks are reported on the line that opens them, but
// an unclosed composite where the text ends: 3:2 is one past `B`. The indented `}` is reported at
// column 1, the start of its line. In the first case `B` stands between `state A` and the brace,
// so the brace no longer belongs to A.
TEST(StateDiagram, FailuresAndWhereTheyAre) {
  struct Failure {
    const char *body;
    const char *where;
  } cases[] = {
      {"state A\nB\n{", "4:1 `{` without a `state` before it"},
      {"  }", "2:1 `}` without a composite state"},
      {"note over A", "2:1 a note is `left of` or `right of` a state"},
      {"note left of A\ntext", "2:1 a note is never closed with `end note`"},
      {"direction XY", "2:1 `direction` needs TB, BT, LR, or RL"},
      {"class A", "2:1 `class` needs states and a class name"},
      {"accDescr {\nnever", "2:1 `accDescr {` is never closed"},
      {"state \"A", "2:1 a quoted state name is never closed"},
      {"state \"A\" B", "2:1 `state \"\u2026\"` needs `as` and an id"},
      {"A --> ", "2:1 a state needs a name"},
      {"A B", "2:1 not a state diagram statement: `A B`"},
      {"qéééééééééééééééééééééééééééééé x", "2:1 not a state diagram statement: `qééééééééééééééééééé`"},
      {"state A {\nB", "3:2 a composite state is never closed with `}`"},
  };
  for (const Failure &f : cases) EXPECT_EQ(st(f.body).where(), f.where) << f.body;
  // States and their descriptions before a failure stay.
  const Parsed p = st("A : d\nA B");
  // Stops here if the state is missing, since the next line reads the first entry.
  ASSERT_EQ(p.ofKind(1).size(), 1u);
  EXPECT_EQ(p.ofKind(1)[0].style, "d");
  EXPECT_EQ(parse("stateDiagram\nA").subtype, 0);
}

// Many description lines on one state write the joined text once.
TEST(StateDiagram, ManyDescriptionLinesStayLinear) {
  std::string body;
  for (int i = 0; i < 150000; ++i) body += "W : x\n";
  const Summary s = summarize("stateDiagram\n" + body);
  EXPECT_FALSE(s.hasError) << s.where();
  // The joined text has 150,000 letters and 149,999 line feeds, 299,999 bytes, so one copy fits
  // under the limit and two don't. Writing it anew for each line would add up to billions of
  // bytes.
  EXPECT_LT(s.poolBytes, 400000u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
