// The requirement parser: blocks and their packed field records, node kinds
// and types, relations in both directions, classes, styles and failures.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed rq(const std::string &body) { return parse("requirementDiagram\n" + body); }

// U+001F shown as `=` and U+001E as `;`, so expectations stay readable.
std::string visible(std::string s) {
  for (char &c : s) {
    if (c == '\x1f') c = '=';
    if (c == '\x1e') c = ';';
  }
  return s;
}

// Nodes, relations and classes refer to each other by index into `p.elements`, so names are looked
// up there; `at` throws on a bad index instead of reading past the end. The line suffix lets a
// case show which statement first created an element.
std::string show(const Parsed &p, const Element &e) {
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 1:
    case 2:
      // The number after the name is the requirement type: the cases expect 0 for `requirement`, 1
      // functional, 2 interface, 3 performance, 4 physical and 5 for a design constraint. The
      // label appears only when it differs from the id.
      return std::string(e.raw.kind == 1 ? "requirement " : "element ") + e.id + " " + std::to_string(e.raw.shape) +
             (e.label == e.id ? "" : " label " + e.label) + " {" + visible(e.style) + "}" + at;
    // `a` is the source and `b` the target whichever way the arrow was written, so `r <- copies -
    // x` prints as `x r [copies]`.
    case 3: return "relation " + name(e.raw.a) + " " + name(e.raw.b) + " [" + e.label + "]" + at;
    case 4: return "classDef " + e.id + " {" + e.style + "}" + at;
    case 5: return "class " + name(e.raw.a) + " [" + e.id + "]" + at;
    case 6: return "style " + name(e.raw.a) + " {" + e.style + "}" + at;
    case 252: return "accTitle " + e.label + at;
    case 253: return "accDescr " + e.label + at;
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

// The final state of every element, then the error.
std::string all(const Parsed &p) {
  std::string out;
  // Starts at 1 because element 0 is the root, which `runTable` checks separately.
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
    const Parsed p = rq(c.body);
    EXPECT_EQ(p.type, 10);
    // Must come before `elements[0]` is read. A failed ASSERT returns from this function, so the
    // table's later cases are skipped.
    ASSERT_FALSE(p.elements.empty()) << c.body;
    EXPECT_EQ(p.elements[0].raw.kind, 0) << c.body;
    EXPECT_EQ(all(p), c.expected) << c.body;
  }
}

// A kept trailing `;` would show up as `risk=high;}`, so the first case also proves it is dropped.
// The separator bytes sit in split literals because a hex escape swallows every hex digit after
// it: `\x1f` joined to `b` would be another character.
TEST(RequirementDiagram, BlocksAndFieldRecords) {
  runTable({
      {"requirement r {\n  id: 1\n  text: \"x y\"\n  risk: high;\n}",
       "requirement r 0 {id=1;text=x y;risk=high} @2\n"},
      {"element e {\n  type: x\n}", "element e 0 {type=x} @2\n"},
      // Field names are free; a value keeps everything after the first colon.
      {"functionalRequirement f {\n  note: a -> b\n  url : http://x:80 \n  docRef: \"\"\n} rest ignored",
       "requirement f 1 {note=a -> b;url=http://x:80;docRef=} @2\n"},
      {"designConstraint d {\n}", "requirement d 5 {} @2\n"},
      // A second block replaces the records of the first.
      {"requirement r {\n  a: 1\n}\nrequirement r {\n  b: 2\n}", "requirement r 0 {b=2} @2\n"},
      // Separator bytes inside a name or value become spaces.
      {"requirement r {\n  a\x1f" "b: c\x1e" "d\x1f" "e\n}", "requirement r 0 {a b=c d e} @2\n"},
      {"interfaceRequirement \"quoted name\" {\n}\nphysicalRequirement p:::c1,c2 {\n}\n"
       "requirement q ::: spaced {\n}",
       "requirement quoted name 2 {} @2\nrequirement p 4 {} @4\nclass p [c1,c2] @4\nrequirement q 0 {} @6\n"
       "class q [ spaced] @6\n"},
  });
}

TEST(RequirementDiagram, NodeKindsAndTypes) {
  runTable({
      {"e - satisfies -> r\nelement e {\n}\nperformanceRequirement r {\n}",
       "element e 0 {} @2\nrequirement r 3 {} @2\nrelation e r [satisfies] @2\n"},
      {"performanceRequirement n {\n}\nelement n {\n}", "element n 3 {} @2\n"},
      {"element n {\n}\nrequirement n {\n}", "requirement n 0 {} @2\n"},
  });
}

TEST(RequirementDiagram, Relations) {
  runTable({
      {"r <- copies - x", "requirement r 0 {} @2\nrequirement x 0 {} @2\nrelation x r [copies] @2\n"},
      {"a - satisfies -> b\na-traces->b\na --> b\nb <-- a\n\"q a\" - - derives - -> \"q b\"",
       "requirement a 0 {} @2\nrequirement b 0 {} @2\nrelation a b [satisfies] @2\nrelation a b [traces] @3\n"
       "relation a b [] @4\nrelation a b [] @5\nrequirement q a 0 {} @6\nrequirement q b 0 {} @6\n"
       "relation q a q b [derives] @6\n"},
      // Backward: the last separator counts and the source loses its dashes.
      {"b <- a-b - c-d", "requirement b 0 {} @2\nrequirement c-d 0 {} @2\nrelation c-d b [a-b] @2\n"},
      // Both arrows: forward.
      {"a - x -> b <- c", "requirement a 0 {} @2\nrequirement b <- c 0 {} @2\nrelation a b <- c [x] @2\n"},
  });
}

// Naming an unknown node in `class` or `style` creates it, and each name in a `class` list gets
// its own class element. A bare `style` therefore yields a node with an empty name.
TEST(RequirementDiagram, ClassesStylesAndDirection) {
  runTable({
      {"classDef hot fill:red, color:#fff\nclass a, \"b c\" hot\nstyle \"a\" fill:blue\nstyle",
       "classDef hot {fill:red, color:#fff} @2\nrequirement a 0 {} @3\nclass a [hot] @3\n"
       "requirement b c 0 {} @3\nclass b c [hot] @3\nstyle a {fill:blue} @4\nrequirement  0 {} @5\nstyle  {} @5\n"},
      {"accTitle : at\naccDescr: ad ", "accTitle at @2\naccDescr ad @3\n"},
  });
  // The dump skips the root, so the direction is read from its `extra` field.
  EXPECT_EQ(rq("direction lr").elements[0].raw.extra, 2);
  EXPECT_EQ(rq("direction BT").elements[0].raw.extra, 1);
  EXPECT_EQ(parse("requirement\n").type, 10);
}

// Statement errors point at column 1 even when the line is indented. An unclosed block points one
// past the end of the last line: `  id: 1` has 7 characters, hence 3:8. In the `é` case the
// leading one-byte `q` puts each two-byte character at an odd offset, so an excerpt cut at an even
// byte count would split one.
TEST(RequirementDiagram, FailuresAndWhereTheyAre) {
  struct Failure {
    std::string body;
    const char *where;
  } cases[] = {
      {"a -> b", "2:1 a relation is `a - kind -> b`"},
      {"a -> b - c", "2:1 a relation is `a - kind -> b`"},
      {"b <- a", "2:1 a relation is `b <- kind - a`"},
      {"b - x <- a", "2:1 a relation is `b <- kind - a`"},
      {"  title x", "2:1 not a requirement diagram statement: `title x`"},
      {"}", "2:1 not a requirement diagram statement: `}`"},
      {std::string(50, 'x'), "2:1 not a requirement diagram statement: `xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx`"},
      {"qéééééééééééééééééééééééééééééé", "2:1 not a requirement diagram statement: `qééééééééééééééééééé`"},
      {"direction left", "2:1 `direction` needs TB, BT, LR, or RL"},
      {"direction T", "2:1 `direction` needs TB, BT, LR, or RL"},
      {"class a", "2:1 `class` needs names and a class"},
      {"class", "2:1 `class` needs names and a class"},
      {"requirement{", "2:1 unknown requirement type `requirement{`"},
      {"accDescr {", "2:1 unknown requirement type `accDescr`"},
      {"Requirement r {", "2:1 unknown requirement type `Requirement`"},
      {"requirement r {\n  a - traces -> b", "3:1 a field is `name: value`"},
      {"requirement r {\n  id: 1", "3:8 a `{` is never closed"},
  };
  for (const Failure &f : cases) EXPECT_EQ(rq(f.body).where(), f.where) << f.body;
  // An open block's records are lost; elements before a failure stay.
  EXPECT_EQ(all(rq("requirement r {\n  id: 1\n}\nrequirement r {\n  id: 2")),
            "requirement r 0 {id=1} @2\nerror 6:8 a `{` is never closed\n");
}

}  // namespace
}  // namespace lumard::mermaid::testing
