// The architecture parser: declarations with icons, titles and parents,
// edges between sides, names resolved after the last line, and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"

namespace lumard::mermaid::testing {
namespace {

// One table row: the statements that go below the header line, and the exact dump they must give.
struct Case {
  const char *body;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = parse(std::string("architecture-beta\n") + c.body);
    EXPECT_EQ(p.type, 21);
    // The dump starts at element 0, so the parent and edge fields in a row count its elements from
    // 0. An error line comes last, after the elements made before it was found.
    EXPECT_EQ(dumpAll(p, 0), c.expected) << c.body;
  }
}

// In the first row `in g` prints as parent 0, the place of `g`, and the edge prints `1 2` for db
// and s. The id runs up to the first `(`, which is why `s1[Label (x)]` gives the id `s1[Label` and
// the icon `x` with no title. A junction is accepted as a parent too.
TEST(ArchitectureDiagram, DeclarationsAndParents) {
  runTable({
      {"group g(cloud)[G]\nservice db(database)[D] in g\nservice s(server)[S] in g\ndb:L -- R:s",
       "0 0 0 0 - - - [g] [G] {cloud} @2\n1 0 0 0 0 - - [db] [D] {database} @3\n"
       "1 0 0 0 0 - - [s] [S] {server} @4\n3 12 0 0 - 1 2 [] [] {} @5\n"},
      // Parents resolve after the last line.
      {"service db(database)[Database] in api\ngroup api", "1 0 0 0 1 - - [db] [Database] {database} @2\n"
                                                          "0 0 0 0 - - - [api] [] {} @3\n"},
      {"service s1[Label (x)]\njunction j1\ngroup  g [ \"`a#59;b`\" ]  in  j1 ",
       "1 0 0 0 - - - [s1[Label] [] {x} @2\n2 0 0 0 - - - [j1] [] {} @3\n0 0 0 0 1 - - [g] [a;b] {} @4\n"},
      // A title may say " in "; the parent's comes after it.
      {"group g\nservice s1(server)[Sign in page]\nservice s2[Log in] in g\nservice s3 (x) [Check in here] in  g",
       "0 0 0 0 - - - [g] [] {} @2\n1 0 0 0 - - - [s1] [Sign in page] {server} @3\n"
       "1 0 0 0 0 - - [s2] [Log in] {} @4\n1 0 0 0 0 - - [s3] [Check in here] {x} @5\n"},
      // Two items with one id: references go to the one declared last.
      {"service a[First]\nservice a[Second]\ngroup g in a\na:R -- L:a",
       "1 0 0 0 - - - [a] [First] {} @2\n1 0 0 0 - - - [a] [Second] {} @3\n0 0 0 0 1 - - [g] [] {} @4\n"
       "3 21 0 0 - 1 1 [] [] {} @5\n"},
  });
}

// The two sides print as digits, the first name's side leading: B to T is 43, T to B is 34. The
// third field adds up marks: 1 for an arrow at the start, 2 at the end, 4 for `{group}` on the
// first name and 8 on the second. So `a:R <--> L:b{group}` gives 1 + 2 + 8, printed in hex as `b`.
TEST(ArchitectureDiagram, Edges) {
  runTable({
      {"service db\nservice api\ndb{group}:B --> T:api",
       "1 0 0 0 - - - [db] [] {} @2\n1 0 0 0 - - - [api] [] {} @3\n3 43 6 0 - 0 1 [] [] {} @4\n"},
      {"service a\nservice b\na:R <--> L:b{group}\na:RL:b\na:R -[uses]- L:b\na:R -[x-- L:b\na:T <-[ p [q] ]- B:b",
       "1 0 0 0 - - - [a] [] {} @2\n1 0 0 0 - - - [b] [] {} @3\n3 21 b 0 - 0 1 [] [] {} @4\n"
       "3 21 0 0 - 0 1 [] [] {} @5\n3 21 0 0 - 0 1 [] [uses] {} @6\n3 21 0 0 - 0 1 [] [x--] {} @7\n"
       "3 34 1 0 - 0 1 [] [ p [q] ] {} @8\n"},
      // A blank before `{group}` stays part of the name.
      {"service a\na {group}:R -- L:a", "1 0 0 0 - - - [a] [] {} @2\n3 21 4 0 - - - [] [] {} @3\n"
                                        "error 3:1 no service named `a `\n"},
  });
}

// `align` keeps its first word as the id and the rest as the title. With nothing after it, it
// still makes an element and no error.
TEST(ArchitectureDiagram, TitlesAndAlignment) {
  runTable({
      {"title My system\naccTitle : t\naccDescr: d \nalign row a b\nalign",
       "251 0 0 0 - - - [] [My system] {} @2\n252 0 0 0 - - - [] [t] {} @3\n253 0 0 0 - - - [] [d] {} @4\n"
       "4 0 0 0 - - - [row] [a b] {} @5\n4 0 0 0 - - - [] [] {} @6\n"},
  });
}

// A quoted statement is cut at 40 bytes without splitting a character: `q` takes one byte and each
// `é` two, so 19 of them fit and the 20th would end at byte 41. When a parent and an edge name are
// both unknown, the parent is the one reported.
TEST(ArchitectureDiagram, FailuresOnTheLineAtColumnOne) {
  runTable({
      {"service s(server[x]", "error 2:1 `(` is never closed\n"},
      {"service x]y[", "error 2:1 `[` is never closed\n"},
      {"group (cloud)[G]", "error 2:1 `group` needs an id\n"},
      {"a:r -- l:b", "error 2:1 an edge side is L, R, T, or B\n"},
      {"a:R:b", "error 2:1 an edge side is L, R, T, or B\n"},
      {"a::b", "error 2:1 an edge side is L, R, T, or B\n"},
      {"a -- b", "error 2:1 not an architecture statement: `a -- b`\n"},
      {"qéééééééééééééééééééééééééééééé", "error 2:1 not an architecture statement: `qééééééééééééééééééé`\n"},
      {"a:R -- b", "error 2:1 an edge is `a:R --> L:b`\n"},
      {"service a in nowhere\nx:R -- L:y", "1 0 0 0 - - - [a] [] {} @2\n3 21 0 0 - - - [] [] {} @3\n"
                                           "error 2:1 no group named `nowhere`\n"},
      // Reported on the edge's line once every line was read.
      {"service a\na:R -- L:b\nservice c",
       "1 0 0 0 - - - [a] [] {} @2\n3 21 0 0 - 0 - [] [] {} @3\n1 0 0 0 - - - [c] [] {} @4\n"
       "error 3:1 no service named `b`\n"},
      {"accTitle t", "error 2:1 not an architecture statement: `accTitle t`\n"},
  });
}

// The layout climbs parent chains: an item inside itself is refused on its
// own line.
TEST(ArchitectureDiagram, ItemsInsideThemselvesFail) {
  runTable({
      {"group g in g", "0 0 0 0 0 - - [g] [] {} @2\nerror 2:1 `g` is inside itself\n"},
      {"group x\ngroup a in b\ngroup b in a\nservice s in a",
       "0 0 0 0 - - - [x] [] {} @2\n0 0 0 0 2 - - [a] [] {} @3\n0 0 0 0 1 - - [b] [] {} @4\n"
       "1 0 0 0 1 - - [s] [] {} @5\nerror 3:1 `a` is inside itself\n"},
      {"group c in b\ngroup b in a\ngroup a in c", "0 0 0 0 1 - - [c] [] {} @2\n0 0 0 0 2 - - [b] [] {} @3\n"
                                                   "0 0 0 0 0 - - [a] [] {} @4\nerror 2:1 `c` is inside itself\n"},
      // A chain that ends is no loop, however long.
      {"group a in b\ngroup b in c\ngroup c\nservice s in a", "0 0 0 0 1 - - [a] [] {} @2\n0 0 0 0 2 - - [b] [] {} @3\n"
                                                            "0 0 0 0 - - - [c] [] {} @4\n1 0 0 0 0 - - [s] [] {} @5\n"},
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
