// The block parser: rows of items and links, shapes, spaces, composites,
// block arrows, referenced-only blocks placed later, class and style lines,
// and failures at the offending byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"

namespace lumard::mermaid::testing {
namespace {

// One table row: statements for the lines below the header, and the full dump with any error at
// its end.
struct Case {
  const char *body;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Parsed p = parse(std::string("block-beta\n") + c.body);
    EXPECT_EQ(p.type, 18);
    // Dumping from element 0 puts the root first in each row. The root has to be there because it
    // holds the diagram's column count, and because parent and link fields count elements from it.
    EXPECT_EQ(dumpAll(p, 0), c.expected) << c.body;
  }
}

TEST(BlockDiagram, RowsAndShapes) {
  runTable({
      {"columns 3\na b c", "0 0 0 0 - - 3 [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @3 =1\n"
                           "1 0 0 0 - - - [b] [b] {} @3 =1\n1 0 0 0 - - - [c] [c] {} @3 =1\n"},
      {"columns 3\ncolumns auto", "0 0 0 0 - - - [] [] {} @1\n"},
      {"a[\"Label\"] b(round) c{{hex}}:2", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [Label] {} @2 =1\n"
                                          "1 1 0 0 - - - [b] [round] {} @2 =1\n1 8 0 0 - - - [c] [hex] {} @2 =2\n"},
      // The quoted bracket form keeps its text as written.
      {"a[\"x#59;\"] b[/\"y\"\\] c[\\\"z\"/] d[\"w\"/]", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [x#59;] {} @2 =1\n"
                                                    "1 b 0 0 - - - [b] [y] {} @2 =1\n1 c 0 0 - - - [c] [z] {} @2 =1\n"
                                                    "1 c 0 0 - - - [d] [w] {} @2 =1\n"},
      {"a(((x))) b((x)) c([x]) d[(x)] e[[x]] f[/x/] g[/x\\]\nh[\\x\\] i[\\x/] j{x} k>x] l[ \"`m#59;`\" ]",
       "0 0 0 0 - - - [] [] {} @1\n1 d 0 0 - - - [a] [x] {} @2 =1\n1 5 0 0 - - - [b] [x] {} @2 =1\n"
       "1 2 0 0 - - - [c] [x] {} @2 =1\n1 4 0 0 - - - [d] [x] {} @2 =1\n1 3 0 0 - - - [e] [x] {} @2 =1\n"
       "1 9 0 0 - - - [f] [x] {} @2 =1\n1 b 0 0 - - - [g] [x] {} @2 =1\n1 a 0 0 - - - [h] [x] {} @3 =1\n"
       "1 c 0 0 - - - [i] [x] {} @3 =1\n1 7 0 0 - - - [j] [x] {} @3 =1\n1 6 0 0 - - - [k] [x] {} @3 =1\n"
       "1 0 0 0 - - - [l] [m;] {} @3 =1\n"},
      // HTML character references are decoded in every label, the quoted
      // form included; `&` without a known name stays.
      {"a[\"x&nbsp;y\"] b[p&amp;q&#33;&#x3F;] c<[&lt;go&gt; &nope;]>(right)",
       "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [x\xC2\xA0y] {} @2 =1\n1 0 0 0 - - - [b] [p&q!?] {} @2 =1\n"
       "1 0 4 1 - - - [c] [<go> &nope;] {} @2 =1\n"},
      // A quoted label may hold its closer; no `(-` opener here.
      {"a(\"x)\") b(-y-) c:0 d:99999999999", "0 0 0 0 - - - [] [] {} @1\n1 1 0 0 - - - [a] [x)] {} @2 =1\n"
                                            "1 1 0 0 - - - [b] [-y-] {} @2 =1\n1 0 0 0 - - - [c] [c] {} @2 =1\n"
                                            "1 0 0 0 - - - [d] [d] {} @2 =1\n"},
      // Meeting a block again reshapes it where it stands.
      {"a\na(x):3\nmy-node a.b a-xb", "0 0 0 0 - - - [] [] {} @1\n1 1 0 0 - - - [a] [x] {} @2 =3\n"
                                    "1 0 0 0 - - - [my-node] [my-node] {} @4 =1\n1 0 0 0 - - - [a.b] [a.b] {} @4 =1\n"
                                    "1 0 0 0 - - - [a-xb] [a-xb] {} @4 =1\n"},
  });
}

// Spaces and unnamed composites get numbered ids, `space0` and `block0`, so each stays a separate
// element. A zero span becomes 1 for a space, but a composite keeps it, and `block:a:0` prints no
// `=`. The columns of a composite are its own: `columns 2` inside `g` changes `g`, not the root.
// Arrow directions combine in the fourth field, where right with down gives 9 and right alone, in
// the table above, gives 1.
TEST(BlockDiagram, SpacesCompositesAndArrows) {
  runTable({
      {"space\nspace:3 space:0", "0 0 0 0 - - - [] [] {} @1\n1 0 1 0 - - - [space0] [] {} @2 =1\n"
                                 "1 0 1 0 - - - [space1] [] {} @3 =3\n1 0 1 0 - - - [space2] [] {} @3 =1\n"},
      {"block:g:2\ncolumns 2\nx y\nend\nblock\nz\nend",
       "0 0 0 0 - - - [] [] {} @1\n1 0 2 0 - - 2 [g] [g] {} @2 =2\n1 0 0 0 1 - - [x] [x] {} @4 =1\n"
       "1 0 0 0 1 - - [y] [y] {} @4 =1\n1 0 2 0 - - - [block0] [block0] {} @6 =1\n1 0 0 0 4 - - [z] [z] {} @7 =1\n"},
      {"block ID[\"T\"]\nblock:a:0\nend\nend", "0 0 0 0 - - - [] [] {} @1\n1 0 2 0 - - - [ID] [T] {} @2 =1\n"
                                             "1 0 2 0 1 - - [a] [a] {} @3\n"},
      {"arr<[\"Next\"]>(right, down)\nb<[ x ]>:2 c<[]>(x,y up,nope)",
       "0 0 0 0 - - - [] [] {} @1\n1 0 4 9 - - - [arr] [Next] {} @2 =1\n1 0 4 0 - - - [b] [x] {} @3 =2\n"
       "1 0 4 52 - - - [c] [] {} @3 =1\n"},
      // A titled composite takes its span after the title, as a block
      // takes it after its shape; the title may hold blanks.
      {"block:svc[\"Services\"]:2\na\nend\nblock:right[\"Runtime engine\"]:3\nend",
       "0 0 0 0 - - - [] [] {} @1\n1 0 2 0 - - - [svc] [Services] {} @2 =2\n1 0 0 0 1 - - [a] [a] {} @3 =1\n"
       "1 0 2 0 - - - [right] [Runtime engine] {} @5 =3\n"},
      // A second mention in another composite does not move a block.
      {"a\nblock:g\na b\nend", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n"
                               "1 0 2 0 - - - [g] [g] {} @3 =1\n1 0 0 0 2 - - [b] [b] {} @4 =1\n"},
  });
}

// A block that is only the target of a link carries mark 8. When it is placed later, a new element
// is made, the old one changes to 18 in hex, and whatever pointed at the old one moves to the new.
// In the third row the link first made to element 2 ends as `1 5`, since `b` inside `g` is element
// 5. Class and style lines move the same way: in the last row they end on 6 and 7, the placed `a`
// and `b`. In a chain each link starts at the block before it, giving `1 2` and then `2 4`, as the
// link between takes place 3.
TEST(BlockDiagram, Links) {
  runTable({
      {"a --> b --> c", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n"
                        "1 0 8 0 - - - [b] [b] {} @2 =1\n2 1 0 0 - 1 2 [] [] {} @2\n"
                        "1 0 8 0 - - - [c] [c] {} @2 =1\n2 1 0 0 - 2 4 [] [] {} @2\n"},
      {"a -- \"yes\" --> b\na <-.-> b\na ==x b\na --o b\na---b", 
       "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n1 0 8 0 - - - [b] [b] {} @2 =1\n"
       "2 1 0 0 - 1 2 [] [yes] {} @2\n2 11 2 0 - 1 2 [] [] {} @3\n2 3 1 0 - 1 2 [] [] {} @4\n"
       "2 2 0 0 - 1 2 [] [] {} @5\n2 0 0 0 - 1 2 [] [] {} @6\n"},
      // Placed later inside a composite: a new element takes the link.
      {"a --> b\nblock:g\nb\nend", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n"
                                   "1 0 18 0 - - - [b] [b] {} @2 =1\n2 1 0 0 - 1 5 [] [] {} @2\n"
                                   "1 0 2 0 - - - [g] [g] {} @3 =1\n1 0 0 0 4 - - [b] [b] {} @4 =1\n"},
      {"class a,b c\nstyle a fill:#f00\na b", "0 0 0 0 - - - [] [] {} @1\n1 0 18 0 - - - [a] [a] {} @2 =1\n"
                                              "4 0 0 0 - 6 - [c] [] {} @2\n1 0 18 0 - - - [b] [b] {} @2 =1\n"
                                              "4 0 0 0 - 7 - [c] [] {} @2\n5 0 0 0 - 6 - [] [] {fill:#f00} @3\n"
                                              "1 0 0 0 - - - [a] [a] {} @4 =1\n1 0 0 0 - - - [b] [b] {} @4 =1\n"},
  });
}

// Trailing semicolons and blanks are dropped from a class definition. A bare `style` is no error:
// it makes a referenced-only block with an empty id and points at it. Column counts allow a sign
// and underscores between digits, so `+1_0_00` reads as 1000 and `-0` as 0.
TEST(BlockDiagram, KeywordStatements) {
  runTable({
      {"classDef hot fill:red; ;\nstyle\naccTitle : t\naccDescr: d",
       "0 0 0 0 - - - [] [] {} @1\n3 0 0 0 - - - [hot] [] {fill:red} @2\n1 0 8 0 - - - [] [] {} @3 =1\n"
       "5 0 0 0 - 2 - [] [] {} @3\n252 0 0 0 - - - [] [t] {} @4\n253 0 0 0 - - - [] [d] {} @5\n"},
      // The largest number is stored as given (it reads as none).
      {"columns 4294967295", "0 0 0 0 - - - [] [] {} @1\n"},
      {"columns -0", "0 0 0 0 - - 0 [] [] {} @1\n"},
      {"columns 4294967295\ncolumns +1_0_00", "0 0 0 0 - - 1000 [] [] {} @1\n"},
  });
}

// Elements made before the failure stay in the dump, so these rows also fix how far the parser
// got. Faults in a keyword line are reported at column 1 even when it is indented, as for `
// columns -1`; faults in a row of blocks point at the byte: in `  a<["x"` the `<[` is at column 4.
// An unclosed block is reported where the text ends. The last body line of `block:g` ends with a
// newline, so that is 4:1. The last row quotes 12 bytes, two `~` and five `é`, and leaves the
// sixth out.
TEST(BlockDiagram, Failures) {
  runTable({
      {"columns 4294967296", "0 0 0 0 - - - [] [] {} @1\nerror 2:1 `columns` takes a number or `auto`\n"},
      {"  columns -1", "0 0 0 0 - - - [] [] {} @1\nerror 2:1 `columns` takes a number or `auto`\n"},
      {"columns _1", "0 0 0 0 - - - [] [] {} @1\nerror 2:1 `columns` takes a number or `auto`\n"},
      {"end", "0 0 0 0 - - - [] [] {} @1\nerror 2:1 `end` without a `block`\n"},
      {"class a", "0 0 0 0 - - - [] [] {} @1\nerror 2:1 `class` needs blocks and a class\n"},
      {"a -->", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\nerror 2:6 expected a block, found ``\n"},
      {"  a<[\"x\"", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n"
                    "error 2:4 a block arrow's `<[` is never closed\n"},
      {"a<[x]>(up", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [x] {} @2 =1\nerror 2:7 `(` is never closed\n"},
      {"a:::c", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\nerror 2:2 expected a block, found `:::c`\n"},
      {"block [x]", "0 0 0 0 - - - [] [] {} @1\n1 0 2 0 - - - [block0] [block0] {} @2 =1\n"
                    "error 2:7 expected a block, found `[x]`\n"},
      {"block:g\na\n", "0 0 0 0 - - - [] [] {} @1\n1 0 2 0 - - - [g] [g] {} @2 =1\n1 0 0 0 1 - - [a] [a] {} @3 =1\n"
                       "error 4:1 a `block` is never closed with `end`\n"},
      {"a ~~~ b", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\n"
                  "error 2:3 expected a block, found `~~~ b`\n"},
      {"a ~~éééééé", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [a] [a] {} @2 =1\nerror 2:3 expected a block, found `~~ééééé`\n"},
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
