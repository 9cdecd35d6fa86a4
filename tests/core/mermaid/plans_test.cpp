// The plan parser: the header line of the five modes, the statement reader
// (quotes carried over lines, trimming, line numbers), titles and accessible
// texts, and the Gantt statements with their failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"

namespace lumard::mermaid::testing {
namespace {

struct Case {
  const char *text;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(dumpAll(parse(c.text), 0), c.expected) << c.text;
}

TEST(PlanDiagram, HeaderLines) {
  runTable({
      {"gantt", ""},
      {"journey\n\n  \n", ""},
      {"cynefin-beta", ""},
      {"gitGraph", "0 0 0 0 - - - [] [] {} @1\n"},
      {"gitGraph TB:", "0 0 0 1 - - - [] [] {} @1\n"},
      {"gitGraph BT", "0 0 0 2 - - - [] [] {} @1\n"},
      {"gitGraph LR:\n", "0 0 0 0 - - - [] [] {} @1\n"},
      {"info", "0 0 0 0 - - - [] [] {} @1\n"},
      {"info showInfo", "0 0 1 0 - - - [] [] {} @1\n"},
  });
}

// Titles and accessible texts come first in every mode; the other
// statements of modes 2 to 4 add nothing yet.
TEST(PlanDiagram, MetaStatements) {
  runTable({
      {"gantt\ntitles", "251 0 0 0 - - - [] [s] {} @2\n"},
      {"journey\ntitle: \"My day\"\naccDescr no colon\naccTitle: a: b ;\n  Go to work: 5: Me",
       "251 0 0 0 - - - [] [My day] {} @2\n252 0 0 0 - - - [] [a: b] {} @4\n1 0 0 0 - - - [] [Go to work] {Me} @5 =5\n"},
      {"gitGraph\ncommit\ntitle T", "0 0 0 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [T] {} @3\n"},
      {"info\nshowInfo\naccDescr: x", "0 0 0 0 - - - [] [] {} @1\n253 0 0 0 - - - [] [x] {} @3\n"},
  });
}

TEST(PlanDiagram, GanttStatements) {
  runTable({
      {"gantt\ndateFormat YYYY\ndateFormat:YYYY\n\tdateFormat: YYYY \ninclusiveEndDates\nexcludes weekends\n"
       "excludes x: y, z\ndisplayMode: compact",
       "0 0 0 0 - - - [dateFormat] [YYYY] {} @2\n0 0 0 0 - - - [dateFormat] [YYYY] {} @3\n"
       "0 0 0 0 - - - [dateFormat] [YYYY] {} @4\n0 0 0 0 - - - [inclusiveEndDates] [] {} @5\n"
       "0 0 0 0 - - - [excludes] [weekends] {} @6\n0 0 0 0 - - - [excludes] [x: y, z] {} @7\n"
       "0 0 0 0 - - - [displayMode] [compact] {} @8\n"},
      {"gantt\nEarly: 1d\nsection Build;\nDesign : a1, 2024-01-01, 30d\n: x\nsection\nclick x call f()\n"
       "  Name #35; b : m \"q\", :z ;;\n",
       "2 0 0 0 - - - [] [Early] {1d} @2\n1 0 0 0 - - - [] [Build] {} @3\n"
       "2 0 0 0 1 - - [] [Design] {a1, 2024-01-01, 30d} @4\n2 0 0 0 1 - - [] [] {x} @5\n"
       "1 0 0 0 - - - [] [] {} @6\n2 0 0 0 4 - - [] [Name # b] {m \"q\", :z} @8\n"},
      // A quote left open carries the statement over the next line feed.
      {"gantt\n\"Long\nname\" : 1d\nAfter : 2d",
       "2 0 0 0 - - - [] [\"Long\nname\"] {1d} @2\n2 0 0 0 - - - [] [After] {2d} @4\n"},
      {"gantt\n\"open : 1d\nmore : 2d", "2 0 0 0 - - - [] [\"open] {1d\nmore : 2d} @2\n"},
  });
}

TEST(PlanDiagram, GanttFailuresStopAtTheStatement) {
  runTable({
      {"gantt\nsection A\ndateFormatX\nlater: 1d",
       "1 0 0 0 - - - [] [A] {} @2\nerror 3:1 a task is `name : metadata`\n"},
      {"gantt\n  click", "error 2:1 a task is `name : metadata`\n"},
      {"gantt\n\"a\nb\"", "error 2:1 a task is `name : metadata`\n"},
  });
}

TEST(PlanDiagram, JourneyStatements) {
  runTable({
      {"journey\nMake tea: 5: Me, Cat\nsection Morning;\n  Go up : 3\nDance #35;: -0.5e1 :a: b:\nsection",
       "1 0 0 0 - - - [] [Make tea] {Me, Cat} @2 =5\n0 0 0 0 - - - [] [Morning] {} @3\n"
       "1 0 0 0 1 - - [] [Go up] {} @4 =3\n1 0 0 0 1 - - [] [Dance #] {a: b:} @5 =-5\n0 0 0 0 - - - [] [] {} @6\n"},
      {"journey\n: 7 :", "1 0 0 0 - - - [] [] {} @2 =7\n"},
  });
}

TEST(PlanDiagram, JourneyFailuresStopAtTheStatement) {
  runTable({
      {"journey\nsection A\nWake: 1\n  Tea: five: Me\nlater: 2", "0 0 0 0 - - - [] [A] {} @2\n1 0 0 0 0 - - [] [Wake] {} @3 =1\nerror 4:1 `five` isn't a score\n"},
      {"journey\na:: b", "error 2:1 `` isn't a score\n"},
      {"journey\na: 1e99: b", "error 2:1 `1e99` isn't a score\n"},
      {"journey\nbare", "error 2:1 a journey task is `name: score: actors`\n"},
  });
}

// One unmatched quote makes the rest of the text one statement; reading it
// stays one pass however long the rest is.
TEST(PlanDiagram, UnmatchedQuoteOverOneMebibyte) {
  std::string text = "gantt\n\"open : 1d\n";
  while (text.size() + 26 < (1u << 20)) text += "Task : a1, 2024-01-01, 3d\n";
  const Parsed p = parse(text);
  ASSERT_FALSE(p.hasError) << p.error;
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(p.elements[0].label, "\"open");
}

}  // namespace
}  // namespace lumard::mermaid::testing
