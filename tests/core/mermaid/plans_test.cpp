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

// `first`: the first element shown (1 skips a Git graph's options).
void runTable(const std::vector<Case> &cases, size_t first = 0) {
  for (const Case &c : cases) EXPECT_EQ(dumpAll(parse(c.text), first), c.expected) << c.text;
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

// Titles and accessible texts come first in every mode.
TEST(PlanDiagram, MetaStatements) {
  runTable({
      {"gantt\ntitle", "251 0 0 0 - - - [] [] {} @2\n"},
      {"gantt\ntitle:A\ntitle\tB", "251 0 0 0 - - - [] [A] {} @2\n251 0 0 0 - - - [] [B] {} @3\n"},
      {"journey\ntitle: \"My day\"\naccDescr no colon\naccTitle: a: b ;\n  Go to work: 5: Me",
       "251 0 0 0 - - - [] [My day] {} @2\n252 0 0 0 - - - [] [a: b] {} @4\n1 0 0 0 - - - [] [Go to work] {Me} @5 =5\n"},
      {"gitGraph\ncommit\ntitle T", "0 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [] [] {} @2\n251 0 0 0 - - - [] [T] {} @3\n"},
      {"info\nshowInfo\naccDescr: x", "0 0 1 0 - - - [] [] {} @1\n253 0 0 0 - - - [] [x] {} @3\n"},
  });
}

TEST(PlanDiagram, GanttStatements) {
  runTable({
      {"gantt\ndateFormat YYYY\ndateFormat:YYYY\n\tdateFormat: YYYY \ninclusiveEndDates\nexcludes weekends\n"
       "excludes x: y, z\ndisplayMode: compact",
       "0 0 0 0 - - - [dateFormat] [YYYY] {} @2\n0 0 0 0 - - - [dateFormat] [YYYY] {} @3\n"
       "0 0 0 0 - - - [dateFormat] [YYYY] {} @4\n0 0 0 0 - - - [inclusiveEndDates] [] {} @5\n"
       "0 0 0 0 - - - [excludes] [weekends] {} @6\n2 0 0 0 - - - [] [excludes x] {y, z} @7\n"
       "0 0 0 0 - - - [displayMode] [compact] {} @8\n"},
      {"gantt\nEarly: 1d\nsection Build;\nDesign : a1, 2024-01-01, 30d\n: x\nsection\nclick x call f()\n"
       "  Name #35; b : m \"q\", :z ;;\n",
       "2 0 0 0 - - - [] [Early] {1d} @2\n1 0 0 0 - - - [] [Build] {} @3\n"
       "2 0 0 0 1 - - [] [Design] {a1, 2024-01-01, 30d} @4\n2 0 0 0 1 - - [] [] {x} @5\n"
       "1 0 0 0 - - - [] [] {} @6\n2 0 0 0 4 - - [] [Name # b] {m \"q\", :z} @8\n"},
      // A quote left open carries the statement over the next line feed.
      {"gantt\n\"Long\nname\" : 1d\nAfter : 2d",
       "2 0 0 0 - - - [] [\"Long\nname\"] {1d} @2\n2 0 0 0 - - - [] [After] {2d} @4\n"},
      // ... but not over a line that is a statement of its own.
      {"gantt\n\"open : 1d\nmore : 2d", "2 0 0 0 - - - [] [\"open] {1d} @2\n2 0 0 0 - - - [] [more] {2d} @3\n"},
  });
}

// Every task of these sources is kept: a stray quote in a name holds no
// later line, and a task named like a keyword stays a task.
TEST(PlanDiagram, TasksSurviveStrayQuotesAndKeywordNames) {
  runTable({
      {"gantt\nsection A\nDesign \"v2 : 2024-01-01, 3d\nBuild : 2d\nTest : 2d\nShip : 1d",
       "1 0 0 0 - - - [] [A] {} @2\n2 0 0 0 0 - - [] [Design \"v2] {2024-01-01, 3d} @3\n"
       "2 0 0 0 0 - - [] [Build] {2d} @4\n2 0 0 0 0 - - [] [Test] {2d} @5\n2 0 0 0 0 - - [] [Ship] {1d} @6\n"},
      {"journey\nsection Morning\nMake \"tea: 5: Me\nDrink it: 4: Me, Cat\nsection Noon\nEat: 3: Me",
       "0 0 0 0 - - - [] [Morning] {} @2\n1 0 0 0 0 - - [] [Make \"tea] {Me} @3 =5\n"
       "1 0 0 0 0 - - [] [Drink it] {Me, Cat} @4 =4\n0 0 0 0 - - - [] [Noon] {} @5\n1 0 0 0 3 - - [] [Eat] {Me} @6 =3\n"},
      // A quote runs on over lines that are no statements only to close.
      {"gantt\n\"Long\n\nname\" : 1d\nsection \"B\ntitle T", "2 0 0 0 - - - [] [\"Long\n\nname\"] {1d} @2\n"
       "1 0 0 0 - - - [] [\"B] {} @5\n251 0 0 0 - - - [] [T] {} @6\n"},
      {"gantt\nA \"b : 1d\nnot a task\nlater : 1d",
       "2 0 0 0 - - - [] [A \"b] {1d} @2\nerror 3:1 a task is `name : metadata`\n"},
      {"gantt\nsectioning off the site : 2024-01-01, 2d\nweekday planning : 2d\nexcludes check : 1d\n"
       "titles review: 1d\nweekday monday\nexcludes: weekends, 2024-01-02\ntodayMarker stroke-width:5px",
       "2 0 0 0 - - - [] [sectioning off the site] {2024-01-01, 2d} @2\n2 0 0 0 - - - [] [weekday planning] {2d} @3\n"
       "2 0 0 0 - - - [] [excludes check] {1d} @4\n2 0 0 0 - - - [] [titles review] {1d} @5\n"
       "0 0 0 0 - - - [weekday] [monday] {} @6\n0 0 0 0 - - - [excludes] [weekends, 2024-01-02] {} @7\n"
       "0 0 0 0 - - - [todayMarker] [stroke-width:5px] {} @8\n"},
      {"journey\nsectioning: 3: Me\ntitles review: 3: Me\naccTitles: 2\nsection: S",
       "1 0 0 0 - - - [] [sectioning] {Me} @2 =3\n1 0 0 0 - - - [] [titles review] {Me} @3 =3\n"
       "1 0 0 0 - - - [] [accTitles] {} @4 =2\n0 0 0 0 - - - [] [: S] {} @5\n"},
  });
}

// Inch marks in names: a line that is a whole task by itself never runs on
// into the next, and the mark stays in its name; a Git command with a stray
// quote keeps every command after it.
TEST(PlanDiagram, InchMarksKeepEveryStatement) {
  runTable({
      {"gantt\nFit 3\" pipe : p1, 2024-01-01, 2d\nFit 4\" pipe : p2, after p1, 1d\nTest : after p2, 1d",
       "2 0 0 0 - - - [] [Fit 3\" pipe] {p1, 2024-01-01, 2d} @2\n2 0 0 0 - - - [] [Fit 4\" pipe] {p2, after p1, 1d} @3\n"
       "2 0 0 0 - - - [] [Test] {after p2, 1d} @4\n"},
      {"gantt\nsection 2\" pipes\nCut 2\" : 1d\nGlue : 1d",
       "1 0 0 0 - - - [] [2\" pipes] {} @2\n2 0 0 0 0 - - [] [Cut 2\"] {1d} @3\n2 0 0 0 0 - - [] [Glue] {1d} @4\n"},
      {"journey\nBuy 3\" nails: 4: Me\nBuy 2\" screws: 3: Me\nsection Home\nNail: 5: Me",
       "1 0 0 0 - - - [] [Buy 3\" nails] {Me} @2 =4\n1 0 0 0 - - - [] [Buy 2\" screws] {Me} @3 =3\n"
       "0 0 0 0 - - - [] [Home] {} @4\n1 0 0 0 2 - - [] [Nail] {Me} @5 =5\n"},
      // A name whose quote closes on the next line still runs on to it.
      {"journey\nSay \"hi\nthere\": 3: Me", "1 0 0 0 - - - [] [Say \"hi\nthere\"] {Me} @2 =3\n"},
      {"gantt\ntitle 3\" pipes\nCut 3\" : 1d", "251 0 0 0 - - - [] [3\" pipes] {} @2\n2 0 0 0 - - - [] [Cut 3\"] {1d} @3\n"},
  });
  runTable({
      {"gitGraph\ncommit id: \"a1\"\ncommit id: \"Fit 3\" pipe\"\nbranch fix\ncommit id: \"c3\"\ncheckout main\n"
       "merge fix id: \"m4\"",
       "1 0 1 0 - - - [a1] [] {} @2\n1 0 1 0 - - - [Fit 3] [] {} @3\n2 0 0 0 - - - [fix] [] {} @4 =-1\n"
       "1 0 1 0 - - - [c3] [] {} @5\n3 0 0 0 - - - [main] [] {} @6\n4 0 0 0 - - - [fix] [m4] {} @7\n"},
      // A quoted message still spans lines that start no command.
      {"gitGraph\ncommit msg: \"one\ntwo\"\ncommit", "1 0 0 0 - - - [] [one\ntwo] {} @2\n1 0 0 0 - - - [] [] {} @4\n"},
      {"gitGraph\ncommit msg: \"open\nnot a command\ncommit id: b",
       "1 0 0 0 - - - [] [open] {} @2\nerror 3:1 not a Git graph command: `not`\n"},
  }, 1);
}

// A directive whose value is a list of dates with times stays a directive;
// other values with a colon make the statement a task.
TEST(PlanDiagram, DirectivesWithTimes) {
  runTable({
      {"gantt\ndateFormat YYYY-MM-DD HH:mm\nexcludes 2024-01-02 00:00\na : 2024-01-01 00:00, 3d",
       "0 0 0 0 - - - [dateFormat] [YYYY-MM-DD HH:mm] {} @2\n0 0 0 0 - - - [excludes] [2024-01-02 00:00] {} @3\n"
       "2 0 0 0 - - - [] [a] {2024-01-01 00:00, 3d} @4\n"},
      {"gantt\nexcludes: 2024-01-02 09:30, 2024-01-05T10:00\nincludes 2024-01-06 12:00",
       "0 0 0 0 - - - [excludes] [2024-01-02 09:30, 2024-01-05T10:00] {} @2\n"
       "0 0 0 0 - - - [includes] [2024-01-06 12:00] {} @3\n"},
      {"gantt\nexcludes 2024-01-02 check : 1d\nexcludes 12: 1d\nweekday 2024: 1d",
       "2 0 0 0 - - - [] [excludes 2024-01-02 check] {1d} @2\n2 0 0 0 - - - [] [excludes 12] {1d} @3\n"
       "2 0 0 0 - - - [] [weekday 2024] {1d} @4\n"},
  });
}

// The block form of an accessible description, in every mode.
TEST(PlanDiagram, AccDescrBlocks) {
  runTable({
      {"gantt\naccDescr {\n  Two tasks,\n  one section\n}\nsection A\nt : 1d",
       "253 0 0 0 - - - [] [Two tasks,\n  one section] {} @2\n1 0 0 0 - - - [] [A] {} @6\n"
       "2 0 0 0 1 - - [] [t] {1d} @7\n"},
      {"journey\n  accDescr{ one line }\nt: 5: Me", "253 0 0 0 - - - [] [one line] {} @2\n1 0 0 0 - - - [] [t] {Me} @3 =5\n"},
      {"gitGraph\naccDescr {\nhistory\n}\ncommit", "0 0 0 0 - - - [] [] {} @1\n253 0 0 0 - - - [] [history] {} @2\n"
       "1 0 0 0 - - - [] [] {} @5\n"},
      {"cynefin-beta\ncomplex\naccDescr {\nx\n}\nitem", "0 0 0 0 - - - [complex] [] {} @2\n253 0 0 0 - - - [] [x] {} @3\n"
       "1 0 0 0 0 - - [] [item] {} @6\n"},
      {"gantt\nt : 1d\naccDescr {\nnever closed", "2 0 0 0 - - - [] [t] {1d} @2\nerror 3:1 `accDescr {` is never closed\n"},
  });
}

// Section names are decoded as task names are, in Gantt charts and journeys.
TEST(PlanDiagram, SectionNamesAreDecoded) {
  runTable({
      {"gantt\nsection Phase<br>one\nsection A #amp; B<br/>",
       "1 0 0 0 - - - [] [Phase\none] {} @2\n1 0 0 0 - - - [] [A & B\n] {} @3\n"},
      {"journey\nsection Phase<br>one", "0 0 0 0 - - - [] [Phase\none] {} @2\n"},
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

// One unmatched quote before a mebibyte of tasks keeps every task; one
// before a mebibyte of blank lines reads them once more, then ends.
TEST(PlanDiagram, UnmatchedQuoteOverOneMebibyte) {
  std::string text = "gantt\n\"open : 1d\n";
  size_t tasks = 1;
  for (; text.size() + 26 < (1u << 20); ++tasks) text += "Task : a1, 2024-01-01, 3d\n";
  const Parsed p = parse(text);
  ASSERT_FALSE(p.hasError) << p.error;
  ASSERT_EQ(p.elements.size(), tasks);
  EXPECT_EQ(p.elements[0].label, "\"open");
  const Parsed blanks = parse("gantt\n\"open : 1d" + std::string((1u << 20) - 64, '\n') + "end : 2d");
  ASSERT_FALSE(blanks.hasError) << blanks.error;
  ASSERT_EQ(blanks.elements.size(), 2u);
  EXPECT_EQ(blanks.elements[1].label, "end");
}

// Git commands after the options element: properties in any order, between
// blanks or commas, found only as whole keys followed by a colon.
TEST(PlanDiagram, GitCommands) {
  runTable({
      {"gitGraph\ncommit", "1 0 0 0 - - - [] [] {} @2\n"},
      {"gitGraph\ncommit id: \"x\" tag: \"v1\" type: HIGHLIGHT\ncommit id:\"x\",tag:\"v1\", type:HIGHLIGHT",
       "1 2 1 0 - - - [x] [] {v1} @2\n1 2 1 0 - - - [x] [] {v1} @3\n"},
      // A quote left open never swallows the next command.
      {"gitGraph\ncommit id: \"\" msg: \"a b\" type: REVERSE\ncommit type: highlight msg: \"open\ncommit hide: y",
       "1 1 1 0 - - - [] [a b] {} @2\n1 0 0 0 - - - [] [open] {} @3\n1 0 0 0 - - - [] [] {} @4\n"},
      {"gitGraph\ncommit hide: y id :  z\ncommit id:", "1 0 1 0 - - - [z] [] {} @2\n1 0 1 0 - - - [] [] {} @3\n"},
      {"gitGraph\nbranch \"a b\"\nbranch \"dev\" order: 2\nbranch c order: two\nbranch d order: -0.5",
       "2 0 0 0 - - - [\"a] [] {} @2 =-1\n2 0 0 0 - - - [dev] [] {} @3 =2\n2 0 0 0 - - - [c] [] {} @4 =-1\n"
       "2 0 0 0 - - - [d] [] {} @5 =-0.5\n"},
      {"gitGraph\ncheckout \"a b\"\nswitch \"a b\"\ncheckout x y",
       "3 0 0 0 - - - [a b] [] {} @2\n3 0 0 0 - - - [a b] [] {} @3\n3 0 0 0 - - - [x y] [] {} @4\n"},
      {"gitGraph\nmerge dev id: m tag: \"v2\" type: REVERSE\nmerge \"x\"",
       "4 1 0 0 - - - [dev] [m] {v2} @2\n4 0 0 0 - - - [x] [] {} @3\n"},
      {"gitGraph\ncherry-pick id: \"a1\" parent: \"p\" tag: t", "5 0 0 0 - - - [a1] [p] {t} @2\n"},
      // Keys inside a quoted value are its text.
      {"gitGraph\ncommit msg: \"see tag: v2 and id: 7\"\ncommit msg: \"id: x\" id: y tag: \"a, type: REVERSE\"",
       "1 0 0 0 - - - [] [see tag: v2 and id: 7] {} @2\n1 0 1 0 - - - [y] [id: x] {a, type: REVERSE} @3\n"},
      {"gitGraph\ncommit\ncommit: id: x", "1 0 0 0 - - - [] [] {} @2\nerror 3:1 not a Git graph command: `commit:`\n"},
      {"gitGraph\nCommit", "error 2:1 not a Git graph command: `Commit`\n"},
  }, 1);
}

// A branch made twice, or the main branch made again, is an error at its
// line; the commands before it stay.
TEST(PlanDiagram, GitBranchesAreMadeOnce) {
  runTable({
      {"gitGraph\nbranch dev\ncommit\ncheckout main\nbranch dev\ncommit",
       "2 0 0 0 - - - [dev] [] {} @2 =-1\n1 0 0 0 - - - [] [] {} @3\n3 0 0 0 - - - [main] [] {} @4\n"
       "error 5:1 `dev` is already a branch\n"},
      {"gitGraph\nbranch \"dev\"\nbranch dev order: 2", "2 0 0 0 - - - [dev] [] {} @2 =-1\nerror 3:1 `dev` is already a branch\n"},
      {"gitGraph\ncommit\nbranch main", "1 0 0 0 - - - [] [] {} @2\nerror 3:1 `main` is already a branch\n"},
      {"gitGraph\nbranch dev\nbranch Dev\nbranch dev2", "2 0 0 0 - - - [dev] [] {} @2 =-1\n"
       "2 0 0 0 - - - [Dev] [] {} @3 =-1\n2 0 0 0 - - - [dev2] [] {} @4 =-1\n"},
  }, 1);
  // With another main branch configured, "main" is a new name and that one is taken.
  const std::string front = "---\nconfig:\n  gitGraph:\n    mainBranchName: trunk\n---\ngitGraph\n";
  const Parsed renamed = parse(front + "branch main\ncommit");
  EXPECT_FALSE(renamed.hasError) << renamed.error;
  const Parsed taken = parse(front + "branch trunk");
  ASSERT_TRUE(taken.hasError);
  EXPECT_NE(taken.error.find("`trunk` is already a branch"), std::string::npos) << taken.error;
}

TEST(PlanDiagram, CynefinStatements) {
  runTable({
      {"cynefin-beta\ncomplex\n  Probe first\n  \"Sense, respond\"\nclear\ncomplex\nComplex",
       "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [Probe first] {} @3\n"
       "1 0 0 0 0 - - [] [Sense, respond] {} @4\n0 0 0 0 - - - [clear] [] {} @5\n1 0 0 0 0 - - [] [Complex] {} @7\n"},
      // A transition names its domains, source first, and keeps the current one.
      {"cynefin-beta\nchaotic\nclear --> chaotic: \"crisis\"\nconfusion-->clear\nAct #amp; see",
       "0 0 0 0 - - - [chaotic] [] {} @2\n0 0 0 0 - - - [clear] [] {} @3\n2 0 0 0 - 1 0 [] [crisis] {} @3\n"
       "0 0 0 0 - - - [confusion] [] {} @4\n2 0 0 0 - 3 1 [] [] {} @4\n1 0 0 0 0 - - [] [Act & see] {} @5\n"},
      {"cynefin-beta\ncomplex\n\"", "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [\"] {} @3\n"},
      {"cynefin-beta\nComplex", "error 2:1 an item needs a domain above it\n"},
      {"cynefin-beta\nclaer --> chaotic", "error 2:1 `claer` isn't a Cynefin domain\n"},
      {"cynefin-beta\nclear --> chaos: x", "0 0 0 0 - - - [clear] [] {} @2\nerror 2:1 `chaos` isn't a Cynefin domain\n"},
      {"cynefin-beta\n --> clear", "error 2:1 `` isn't a Cynefin domain\n"},
      // An open quote never runs over a domain's name: the item keeps its
      // quote, and the domain and its items stay.
      {"cynefin-beta\ncomplex\n\"Fit 3\" pipe\"\nclear\nFollow the manual",
       "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [Fit 3\" pipe] {} @3\n"
       "0 0 0 0 - - - [clear] [] {} @4\n1 0 0 0 2 - - [] [Follow the manual] {} @5\n"},
      {"cynefin-beta\ncomplex\n\"open\nProbe\n  chaotic ;\nAct",
       "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [\"open] {} @3\n1 0 0 0 0 - - [] [Probe] {} @4\n"
       "0 0 0 0 - - - [chaotic] [] {} @5\n1 0 0 0 3 - - [] [Act] {} @6\n"},
      // Nor over a transition from a domain: the transition and all below
      // it stay.
      {"cynefin-beta\ncomplex\n\"Fit 3\" pipe\"\ncomplex --> clear : \"Stabilise\"\nclear\nFollow",
       "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [Fit 3\" pipe] {} @3\n"
       "0 0 0 0 - - - [clear] [] {} @4\n2 0 0 0 - 0 2 [] [Stabilise] {} @4\n1 0 0 0 2 - - [] [Follow] {} @6\n"},
      // A quote closed before the next domain still spans its lines.
      {"cynefin-beta\ncomplex\n\"Sense,\nrespond\"\nclear",
       "0 0 0 0 - - - [complex] [] {} @2\n1 0 0 0 0 - - [] [Sense,\nrespond] {} @3\n0 0 0 0 - - - [clear] [] {} @5\n"},
  });
}

TEST(PlanDiagram, InfoStatements) {
  runTable({
      {"info\nshowInfo\ntitle T\nanything else", "0 0 1 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [T] {} @3\n"},
      {"info\nshowInfo now", "0 0 0 0 - - - [] [] {} @1\n"},
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
