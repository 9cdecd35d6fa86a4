// The Wardley map parser: positioned elements, pipelines, links and flows,
// evolve arrows, notes, annotations, stages and accelerators; names
// resolved after the last line; the failures at their statement's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"
#include "mermaid/parsers.h"

namespace lumard::mermaid::testing {
namespace {

struct Case {
  const char *text;
  // One line per element in map order, then the error, if there is one, as line, column and
  // message. Elements read before a failure stay in front of it.
  const char *expected;
};

// Puts the header in front of each text and compares the whole dump as one string, so a changed
// order, line number, flag or message fails the row. EXPECT_EQ lets the later rows run, and the
// streamed text tells which one failed.
void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(dumpAll(parse(std::string("wardley-beta\n") + c.text), 0), c.expected) << c.text;
}

// The braces hold visibility, evolution and the two label offsets, with an empty slot for what
// isn't given. A lone value is the evolution: `[0.8]` gives `0.5|0.8`, and `[]` keeps the 0.5 with
// no evolution. The third column holds hex flags that add up: `(inertia)` gives 1, the `market`
// keyword 10, and the four marks from `(build)` to `(market)` together 1e. The fifth column is the
// parent's index, so Tea and Cup point at element 1, the pipeline.
TEST(WardleyMap, PositionedElements) {
  // A header alone is a valid empty map, with or without a line end, in lower or upper case.
  EXPECT_EQ(dumpAll(parse("wardley-beta"), 0), "");
  EXPECT_EQ(dumpAll(parse("WARDLEY-BETA\n"), 0), "");
  runTable({
      {"component Kettle [0.45, 0.57] label [-57, 4] (inertia)", "0 0 1 0 - - - [] [Kettle] {0.45|0.57|-57|4} @2\n"},
      {"component Tea [0.8]", "0 0 0 0 - - - [] [Tea] {0.5|0.8||} @2\n"},
      // Inside a pipeline a single value takes its component's visibility.
      {"component Kettle [0.73, 0.4]\npipeline Kettle {\n  component Tea [0.8];\n  component Cup [0.9,]\n}\n"
       "component Mug [0.2]",
       "0 0 0 0 - - - [] [Kettle] {0.73|0.4||} @2\n4 0 0 0 - 0 - [] [] {} @3\n"
       "0 0 0 0 1 - - [] [Tea] {0.73|0.8||} @4\n0 0 0 0 1 - - [] [Cup] {0.73|0.9||} @5\n"
       "0 0 0 0 - - - [] [Mug] {0.5|0.2||} @7\n"},
      {"market Shop [0.9, 0.6]\nanchor Business [0.95, 0.63]\ncomponent [] (build) (buy) (outsource) (market)",
       "0 0 10 0 - - - [] [Shop] {0.9|0.6||} @2\n1 0 0 0 - - - [] [Business] {0.95|0.63||} @3\n"
       "0 0 1e 0 - - - [] [] {0.5|||} @4\n"},
      // Fields are text as written; an unclosed label runs to the line's end.
      {"component Odd [high, 0.5, 9] label [ 3 ", "0 0 0 0 - - - [] [Odd] {high|0.5|3|} @2\n"},
      {"component Cup", "error 2:1 `component` needs a position `[visibility, evolution]`\n"},
      {"anchor", "error 2:1 `anchor` needs a position `[visibility, evolution]`\n"},
      {"component Cup [0.5, 0.5", "error 2:1 `[` is never closed\n"},
  });
}

TEST(WardleyMap, LinksResolveAfterTheLastLine) {
  // The operators set flags in the third column: `+>` gives 5, `+<` 6 and `+<>` 7, so 4 marks a
  // flow and 1 and 2 its directions. A quoted label beats the text after `;`, but `+''>` is empty,
  // so `via shop` is used.
  runTable({
      {"component Kettle [0.4, 0.3]\nKettle -> Power\ncomponent Power [0.1, 0.7]",
       "0 0 0 0 - - - [] [Kettle] {0.4|0.3||} @2\n2 0 0 0 - 0 2 [] [] {} @3\n0 0 0 0 - - - [] [Power] {0.1|0.7||} @4\n"},
      // The last declaration of a name wins.
      {"component A [1, 1]\nA -> A\ncomponent A [0, 0]",
       "0 0 0 0 - - - [] [A] {1|1||} @2\n2 0 0 0 - 2 2 [] [] {} @3\n0 0 0 0 - - - [] [A] {0|0||} @4\n"},
      {"component A [0, 0]\ncomponent B [1, 1]\nA +<> B\nA +> B\nA +< B\nA +'sells'> B; via shop\nA +''> B; via shop\n"
       "A -> B;\nA ->",
       "0 0 0 0 - - - [] [A] {0|0||} @2\n0 0 0 0 - - - [] [B] {1|1||} @3\n2 0 7 0 - 0 1 [] [] {} @4\n"
       "2 0 5 0 - 0 1 [] [] {} @5\n2 0 6 0 - 0 1 [] [] {} @6\n2 0 5 0 - 0 1 [] [sells] {} @7\n"
       "2 0 5 0 - 0 1 [] [via shop] {} @8\n2 0 0 0 - 0 1 [] [] {} @9\n2 0 0 0 - 0 - [] [] {} @10\n"},
      {"component Kettle [0, 0]\nKettle -> Gas\ncomponent X [1, 1]",
       "0 0 0 0 - - - [] [Kettle] {0|0||} @2\n2 0 0 0 - - - [] [] {} @3\n0 0 0 0 - - - [] [X] {1|1||} @4\n"
       "error 3:1 no component named `Gas`\n"},
      {"-> B", "2 0 0 0 - - - [] [] {} @2\nerror 2:1 no component named ``\n"},
      // A label form without its ">" is no operator.
      {"A +'x' B", "error 2:1 not a Wardley map statement: `A +'x' B`\n"},
      {"pipeline Later\ncomponent Later [0, 0]", "error 2:1 no component named `Later`\n"},
  });
}

// An evolution is read as a number while coordinates stay text: `1e-3` is dumped as 0.001, but
// `0.80` keeps its last zero. A second `evolve` of a component adds an element and leaves the
// first in place. A note's text ends at the next quote, so `"x"y"` gives `x`.
TEST(WardleyMap, EvolveNotesAnnotationsStagesAccelerators) {
  // An annotation's points are joined by `;` and come from before its text, so `[9]` inside the
  // quotes isn't one. An unclosed bracket there just means no points, where an accelerator fails.
  // In `evolution` a leading arrow is dropped, but an empty stage between two arrows is kept: `->
  // A -> -> B` gives `A||B`.
  runTable({
      {"component Kettle [0, 0]\nevolve Kettle 0.62\nevolve  Kettle\t1e-3",
       "0 0 0 0 - - - [] [Kettle] {0|0||} @2\n3 0 0 0 - 0 - [] [] {} @3 =0.62\n3 0 0 0 - 0 - [] [] {} @4 =0.001\n"},
      {"evolve Kettle", "error 2:1 `evolve` needs a component and an evolution\n"},
      {"evolve Kettle fast", "error 2:1 `fast` isn't an evolution\n"},
      // An evolution must be finite.
      {"evolve Kettle 1e39", "error 2:1 `1e39` isn't an evolution\n"},
      {"evolve Kettle inf", "error 2:1 `inf` isn't an evolution\n"},
      {"note \"Hot water\" [0.48, 0.80]\nnote \"x\"y\" [1,0]", "5 0 0 0 - - - [] [Hot water] {0.48|0.80} @2\n"
                                                            "5 0 0 0 - - - [] [x] {1|0} @3\n"},
      {"note Hot [0.4, 0.8]", "error 2:1 a note is `note \"text\" [v, e]`\n"},
      {"note \"Hot\"", "error 2:1 a note needs `[visibility, evolution]`\n"},
      {"annotation 1,[[0.1, 0.2], [0.3, 0.4]] \"Note\"\nannotation 2,[0.1, 0.2] [0.3, 0.4] \"B [9]\"\n"
       "annotation 3 , \"none\"\nannotation 4,[0.1 \"open\"",
       "6 0 0 0 - - - [1] [Note] {0.1|0.2;0.3|0.4} @2\n6 0 0 0 - - - [2] [B [9]] {0.1|0.2;0.3|0.4} @3\n"
       "6 0 0 0 - - - [3] [none] {} @4\n6 0 0 0 - - - [4] [open] {} @5\n"},
      {"annotation 1 \"Note\"", "error 2:1 an annotation is `annotation n,[v, e] \"text\"`\n"},
      {"annotation 1,[0.1, 0.2]", "error 2:1 an annotation needs its text\n"},
      {"annotations [0.97, 0.03]\nannotations here", "7 0 0 0 - - - [] [] {0.97|0.03} @2\n"},
      {"evolution Genesis -> Custom Built -> Product -> Commodity\nevolution -> A -> -> B\nevolution",
       "8 0 0 0 - - - [] [Genesis|Custom Built|Product|Commodity] {} @2\n8 0 0 0 - - - [] [A||B] {} @3\n"
       "8 0 0 0 - - - [] [] {} @4\n"},
      {"accelerator Speed [0.3, 0.2]\ndeaccelerator Price [0.3, 0.8, 9]",
       "9 0 0 0 - - - [] [Speed] {0.3|0.2} @2\n9 0 1 0 - - - [] [Price] {0.3|0.8} @3\n"},
      {"accelerator Speed", "error 2:1 `accelerator` needs a position\n"},
      {"deaccelerator Price [0.3", "error 2:1 `[` is never closed\n"},
  });
}

// A coordinate off the map is refused at its line, whatever states it;
// text that is no number, and label offsets, are not coordinates.
TEST(WardleyMap, CoordinatesOffTheMapAreRefused) {
  // Both limits are on the map: `[0, 1]` passes and 1.01 fails. The first bad value is the one
  // named, so `[50, 80]` reports 50. A number too small to represent passes, as 1e-400 does.
  // `evolve` can fail in two ways: 3e38 still reads as a finite number and is off the map, while
  // 1e400 doesn't and isn't an evolution.
  runTable({
      {"component Far [50, 80]", "error 2:1 `50` is off the map: coordinates run from 0 to 1\n"},
      {"component Near [0, 1]\ncomponent Far [0.5, +1.5]",
       "0 0 0 0 - - - [] [Near] {0|1||} @2\nerror 3:1 `+1.5` is off the map: coordinates run from 0 to 1\n"},
      {"anchor A [-0.1, 0.5]", "error 2:1 `-0.1` is off the map: coordinates run from 0 to 1\n"},
      {"market M [2]", "error 2:1 `2` is off the map: coordinates run from 0 to 1\n"},
      {"note \"far\" [0.5, 100]", "error 2:1 `100` is off the map: coordinates run from 0 to 1\n"},
      {"annotation 1,[[0.1, 0.2], [0.3, 4]] \"x\"", "error 2:1 `4` is off the map: coordinates run from 0 to 1\n"},
      {"annotations [1e300, 0]", "error 2:1 `1e300` is off the map: coordinates run from 0 to 1\n"},
      {"accelerator Go [0.5, 1.01]", "error 2:1 `1.01` is off the map: coordinates run from 0 to 1\n"},
      {"component A [0.5, 0.5]\nevolve A 3e38", "0 0 0 0 - - - [] [A] {0.5|0.5||} @2\n"
                                                "error 3:1 `3e38` is off the map: coordinates run from 0 to 1\n"},
      {"component Odd [high, 0.5x] label [500, -900]", "0 0 0 0 - - - [] [Odd] {high|0.5x|500|-900} @2\n"},
      {"component Tiny [1e-400, 0.5]", "0 0 0 0 - - - [] [Tiny] {1e-400|0.5||} @2\n"},
      // A label offset is in points: one that would take the name far off
      // the map, or is no finite number, is refused at its line too.
      {"component Far [0.5, 0.5] label [1e308, 0]",
       "error 2:1 `1e308` is off the map: a label offset runs from -1000 to 1000 points\n"},
      {"component A [0.5, 0.5]\nanchor Far [0.5, 0.5] label [5, -1001]",
       "0 0 0 0 - - - [] [A] {0.5|0.5||} @2\nerror 3:1 `-1001` is off the map: a label offset runs from -1000 to 1000 points\n"},
      {"component Far [0.5, 0.5] label [inf, 1e999]",
       "error 2:1 `inf` is off the map: a label offset runs from -1000 to 1000 points\n"},
      {"component Near [0.5, 0.5] label [-1000, 1000]", "0 0 0 0 - - - [] [Near] {0.5|0.5|-1000|1000} @2\n"},
      // Not-a-number, infinity and values too large to read would land on
      // the map's edge, so they are refused like any other far coordinate.
      {"component A [nan, inf]", "error 2:1 `nan` is off the map: coordinates run from 0 to 1\n"},
      {"component A [0.5, -Infinity]", "error 2:1 `-Infinity` is off the map: coordinates run from 0 to 1\n"},
      {"component B [0.5, 1e400]", "error 2:1 `1e400` is off the map: coordinates run from 0 to 1\n"},
      {"note \"n\" [NaN, 0.5]", "error 2:1 `NaN` is off the map: coordinates run from 0 to 1\n"},
      {"component A [0.5, 0.5]\nevolve A 1e400", "0 0 0 0 - - - [] [A] {0.5|0.5||} @2\n"
                                                 "error 3:1 `1e400` isn't an evolution\n"},
  });
}

TEST(WardleyMap, TitlesAndIgnoredLines) {
  // In the excerpt row, 19 two-byte characters and the `x` make 39 bytes. The next character would
  // end at byte 41, so the cut comes at 39.
  runTable({
      {"title Tea Shop;\ntitle\naccTitle: T \naccDescr no colon\naccDescr: D\nsize [1100, 800]\nstyle wardley\n"
       "annotations here\n  ;;  \n",
       "251 0 0 0 - - - [] [Tea Shop] {} @2\n251 0 0 0 - - - [] [] {} @3\n252 0 0 0 - - - [] [T] {} @4\n"
       "253 0 0 0 - - - [] [D] {} @6\n"},
      {"Style wardley", "error 2:1 not a Wardley map statement: `Style wardley`\n"},
      {"title: Tea Shop", "error 2:1 not a Wardley map statement: `title: Tea Shop`\n"},
      // The excerpt ends at 40 bytes, never inside a character.
      {"component A [0, 0]\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x\xc3\xa9\xc3\xa9 and more",
       "0 0 0 0 - - - [] [A] {0|0||} @2\nerror 3:1 not a Wardley map statement: `"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x`\n"},
  });
}

TEST(WardleyMap, Helpers) {
  // Blanks around the values and the third value are dropped. The expected literal is in two
  // pieces because `\x1F0` would be read as one longer hex escape.
  EXPECT_EQ(wardley::pair(" 0.1 , 0.2 , 9"), "0.1\x1F" "0.2");
  // The separator stays when there is no second value, so the result still has two parts.
  EXPECT_EQ(wardley::pair("0.7"), "0.7\x1F");
  const auto q = wardley::quoted("a \"b\" c");
  // ASSERT ends the test here if nothing was found, since the checks below read through `q`.
  ASSERT_TRUE(q);
  EXPECT_EQ(q->text, "b");
  // Offsets count from 0: the quotes stand at 2 and 4, so `end` is one past the closing quote.
  EXPECT_EQ(q->open, 2u);
  EXPECT_EQ(q->end, 5u);
  EXPECT_FALSE(wardley::quoted("lone \""));
  EXPECT_FALSE(wardley::quoted("\"open"));
  // The search starts at the first `[`, passing over the stray `]` before it, and stops at the
  // next `]`, not the last.
  EXPECT_EQ(wardley::bracket("x ] [1, 2] ]"), "1, 2");
  EXPECT_FALSE(wardley::bracket("[1, 2"));
  EXPECT_FALSE(wardley::bracket("1, 2]"));
}

}  // namespace
}  // namespace lumard::mermaid::testing
