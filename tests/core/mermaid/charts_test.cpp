// The chart parser: pie, XY, quadrant and radar statements, the statement
// scanner they share (lists over several lines, trimming, titles and
// accessible texts), the number reader and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "element_dump.h"
#include "mermaid/number.h"
#include "mermaid/parsers.h"

namespace lumard::mermaid::testing {
namespace {

struct Case {
  const char *text;
  const char *expected;
};

// The whole parse from the first element the chart parser writes; U+001E
// shown as `^` (U+001F is `|`).
std::string dumpChart(std::string_view text) {
  std::string out = dumpAll(parse(text), 0);
  for (char &c : out)
    if (c == '\x1E') c = '^';
  return out;
}

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(dumpChart(c.text), c.expected) << c.text;
}

TEST(ChartDiagram, Pies) {
  runTable({
      {"pie showData title Key elements", "251 0 0 0 - - - [] [Key elements] {} @1\n1 0 1 0 - - - [] [] {} @1\n"},
      {"pie", "1 0 0 0 - - - [] [] {} @1\n"},
      {"pie title Pets\n  \"Dogs\" : 386\n\"Cats\":85.5;\n\n \"  A #35; b<br>c \" : -2e1 \n\"Zero\": +0",
       "251 0 0 0 - - - [] [Pets] {} @1\n1 0 0 0 - - - [] [] {} @1\n0 0 0 0 - - - [] [Dogs] {} @2 =386\n"
       "0 0 0 0 - - - [] [Cats] {} @3 =85.5\n0 0 0 0 - - - [] [A # b\nc] {} @5 =-20\n"
       "0 0 0 0 - - - [] [Zero] {} @6\n"},
      // showData as a statement flags the options; title and accessible
      // texts are common to every mode.
      {"pie\nshowData\ntitle: \"Sales\"\naccTitle: T \naccDescr{\n  no colon here\n}\naccDescr {\n a: b\n}",
       "1 0 1 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [Sales] {} @3\n252 0 0 0 - - - [] [T] {} @4\n"
       "253 0 0 0 - - - [] [b\n}] {} @8\n"},
      // A value too small for a float reads as 0.
      {"pie\n\"a\": 1e-60", "1 0 0 0 - - - [] [] {} @1\n0 0 0 0 - - - [] [a] {} @2\n"},
      // A value the float rounds keeps its exact text beside it.
      {"pie\n\"Photos\" : 123456789\n\"Tenth\": 0.1\n\"Half\": 0.5",
       "1 0 0 0 - - - [] [] {} @1\n0 0 0 0 - - - [] [Photos] {123456789} @2 =1.23457e+08\n"
       "0 0 0 0 - - - [] [Tenth] {0.1} @3 =0.1\n0 0 0 0 - - - [] [Half] {} @4 =0.5\n"},
      // Inside quotes a bracket opens no list: the next line is a slice.
      {"pie\n\"Rent [USD\" : 50\n\"Food {x\": 20",
       "1 0 0 0 - - - [] [] {} @1\n0 0 0 0 - - - [] [Rent [USD] {} @2 =50\n0 0 0 0 - - - [] [Food {x] {} @3 =20\n"},
  });
}

TEST(ChartDiagram, PieFailuresQuoteTheStatementAtColumnOne) {
  runTable({
      {"pie\n\"A\" 5", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"A\" 5`\n"},
      {"pie\n\"A : 5", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"A : 5`\n"},
      {"pie\n\"A\": 5\n  dogs: 5\n\"B\": 1",
       "1 0 0 0 - - - [] [] {} @1\n0 0 0 0 - - - [] [A] {} @2 =5\nerror 3:1 not a chart statement: `dogs: 5`\n"},
      // Too large for a float is no number (every share would be NaN).
      {"pie\n\"A\": 1e39", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"A\": 1e39`\n"},
      {"pie\n\"A\": ", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"A\":`\n"},
      {"pie\n\"", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"`\n"},
      {"pie\n\"A\": 0x10", "1 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `\"A\": 0x10`\n"},
  });
  // Cut at 40 bytes, never inside a character: 60 bytes of é quote 20 of them.
  std::string e;
  for (int i = 0; i < 30; ++i) e += "é";
  const Parsed p = parse("pie\n" + e);
  EXPECT_EQ(p.error, "not a chart statement: `" + e.substr(0, 40) + "`");
  const Parsed odd = parse("pie\nx" + e);
  EXPECT_EQ(odd.error, "not a chart statement: `x" + e.substr(0, 38) + "`");
  const Parsed long_ = parse("pie\n" + std::string(50, 'a'));
  EXPECT_EQ(long_.error, "not a chart statement: `" + std::string(40, 'a') + "`");
  // A statement over several lines is quoted past its first line break.
  const Parsed lines = parse("xychart\nsums [1,\n2, 3]\n");
  EXPECT_EQ(lines.error, "not a chart statement: `sums [1,\n2, 3]`");
}

// A title needs a blank, a colon or the statement's end after the word:
// a quadrant point named "titles" stays a point.
TEST(ChartDiagram, TitlesAreWholeWords) {
  runTable({
      {"quadrantChart\ntitles: [0.3, 0.5]\ntitle:Q\ntitle",
       "2 0 0 0 - - - [] [titles] {0.3|0.5|} @2\n251 0 0 0 - - - [] [Q] {} @3\n251 0 0 0 - - - [] [] {} @4\n"},
      {"radar-beta\ntitles", "error 2:1 not a chart statement: `titles`\n"},
  });
}

TEST(ChartDiagram, XYCharts) {
  runTable({
      {"xychart-beta horizontal\ntitle \"Sales\"\nx-axis [a,\n b,\n  c]\ny-axis \"Revenue (k)\" 0 --> 100",
       "2 0 1 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [Sales] {} @2\n0 0 1 0 - - - [x] [] {a|b|c} @3\n"
       "0 0 2 0 - - - [y] [Revenue (k)] {0|100} @6\n"},
      {"xychart\nx-axis 0 --> 100\nx-axis Months [jan, \"f,eb\", , \"mar\"]\ny-axis Things\ny-axis \"Q",
       "2 0 0 0 - - - [] [] {} @1\n0 0 2 0 - - - [x] [] {0|100} @2\n"
       "0 0 1 0 - - - [x] [Months] {jan|\"f|eb\"||mar} @3\n0 0 0 0 - - - [y] [Things] {} @4\n"
       "0 0 0 0 - - - [y] [Q] {} @5\n"},
      {"xychart\nbar Sales [10, 20 \"Q2\"]\nline \"Trend\" [ 1.5 , , -2  x ]\nbar [3]",
       "2 0 0 0 - - - [] [] {} @1\n1 0 0 0 - - - [] [] {10^|20^Q2} @2\n1 1 0 0 - - - [] [Trend] {1.5^|-2^x} @3\n"
       "1 0 0 0 - - - [] [] {3^} @4\n"},
  });
}

TEST(ChartDiagram, XYFailures) {
  runTable({
      {"xychart\nbar", "2 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `bar`\n"},
      {"xychart\nline \"T\"", "2 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `line \"T\"`\n"},
      {"xychart\nbar 1, 2", "2 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `bar 1, 2`\n"},
      {"xychart\nbar ]1[", "2 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `bar ]1[`\n"},
      {"xychart\nab", "2 0 0 0 - - - [] [] {} @1\nerror 2:1 not a chart statement: `ab`\n"},
  });
}

TEST(ChartDiagram, QuadrantCharts) {
  runTable({
      {"quadrantChart\nx-axis Low --> \"High\"\ny-axis \"Only low\"\nquadrant-1 \"Expand\"\nquadrant-4 Fix\n"
       "classDef hot color: #f00, radius: 3\nPoint A:::hot: [0.3, 0.6] radius: 10\n\"B\" : [ 1 ,2 ]",
       "0 0 0 0 - - - [x] [Low] {High} @2\n0 0 0 0 - - - [y] [Only low] {} @3\n"
       "1 0 0 0 - - - [] [Expand] {} @4 =1\n1 0 0 0 - - - [] [Fix] {} @5 =4\n"
       "3 0 0 0 - - - [hot] [] {color: #f00, radius: 3} @6\n2 0 0 0 - - - [hot] [Point A] {0.3|0.6|radius: 10} @7\n"
       "2 0 0 0 - - - [] [B] {1|2|} @8\n"},
  });
  for (const char *bad : {"quadrant-5 Five", "quadrant-1", "[0.1, 0.2]", "A [0.1, 0.2]", "A: [0.1 0.2]", "A: [0.1",
                          "A: 0.1, 0.2]"}) {
    const Parsed p = parse(std::string("quadrantChart\n") + bad);
    EXPECT_EQ(p.where(), std::string("2:1 not a chart statement: `") + bad + "`") << bad;
  }
}

TEST(ChartDiagram, RadarCharts) {
  runTable({
      {"radar-beta\naxis a, b[\"Beta\"], c\ncurve x[\"Ex\"]{1, 2, 3}\ncurve y{ \"a\": 1, b : 2,, }\n"
       "max 100\nshowLegend false\nticks5",
       "0 0 0 0 - - - [a] [a] {} @2\n0 0 0 0 - - - [b] [Beta] {} @2\n0 0 0 0 - - - [c] [c] {} @2\n"
       "1 0 0 0 - - - [x] [Ex] {1|2|3} @3\n1 0 0 0 - - - [y] [y] {a=1|b=2} @4\n"
       "2 0 0 0 - - - [max] [100] {} @5\n2 0 0 0 - - - [showLegend] [false] {} @6\n"
       "2 0 0 0 - - - [ticks] [5] {} @7\n"},
      // An empty axis piece is an axis too.
      {"radar-beta\naxis a,", "0 0 0 0 - - - [a] [a] {} @2\n0 0 0 0 - - - [] [] {} @2\n"},
      {"radar-beta\ncurve c 1, 2", "error 2:1 not a chart statement: `curve c 1, 2`\n"},
      {"radar-beta\ncurve c }1{", "error 2:1 not a chart statement: `curve c }1{`\n"},
      {"radar-beta\naxis", "error 2:1 not a chart statement: `axis`\n"},
  });
  EXPECT_EQ(charts::nameAndLabel("A[\"Alpha\"]"), std::pair(std::string_view("A"), std::string_view("Alpha")));
  EXPECT_EQ(charts::nameAndLabel("speed"), std::pair(std::string_view("speed"), std::string_view("speed")));
  EXPECT_EQ(charts::nameAndLabel(" s [ x"), std::pair(std::string_view("s"), std::string_view("x")));
}

// A statement holding one text ends at its line: an unquoted bracket in it
// opens no list, so the next line stays a statement of its own.
TEST(ChartDiagram, UnbalancedBracketsInTextsEndAtTheLine) {
  runTable({
      {"quadrantChart\nquadrant-1 Do [now\nPoint A: [0.3, 0.6]",
       "1 0 0 0 - - - [] [Do [now] {} @2 =1\n2 0 0 0 - - - [] [Point A] {0.3|0.6|} @3\n"},
      {"quadrantChart\nquadrant-2 Plan {later\nx-axis Low [cost --> High\ny-axis Few {a\nB: [0.5, 0.5]",
       "1 0 0 0 - - - [] [Plan {later] {} @2 =2\n0 0 0 0 - - - [x] [Low [cost] {High} @3\n"
       "0 0 0 0 - - - [y] [Few {a] {} @4\n2 0 0 0 - - - [] [B] {0.5|0.5|} @5\n"},
      {"quadrantChart\ntitle Risks [draft\naccTitle: Map {v2\naccDescr: Points [x\nC: [0.1, 0.2]",
       "251 0 0 0 - - - [] [Risks [draft] {} @2\n252 0 0 0 - - - [] [Map {v2] {} @3\n"
       "253 0 0 0 - - - [] [Points [x] {} @4\n2 0 0 0 - - - [] [C] {0.1|0.2|} @5\n"},
      {"xychart\ntitle Sales [2024\nbar [1, 2]",
       "2 0 0 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [Sales [2024] {} @2\n1 0 0 0 - - - [] [] {1^|2^} @3\n"},
      {"pie title Pets\ntitle Pets [all\n\"Dogs\": 3",
       "251 0 0 0 - - - [] [Pets] {} @1\n1 0 0 0 - - - [] [] {} @1\n251 0 0 0 - - - [] [Pets [all] {} @2\n"
       "0 0 0 0 - - - [] [Dogs] {} @3 =3\n"},
      {"radar-beta\ntitle Skills {team\naxis a, b",
       "251 0 0 0 - - - [] [Skills {team] {} @2\n0 0 0 0 - - - [a] [a] {} @3\n0 0 0 0 - - - [b] [b] {} @3\n"},
      // Lists still span lines, the brace block of an accessible text too.
      {"quadrantChart\nP: [0.1,\n 0.2]\naccDescr {\n a: b\n}",
       "2 0 0 0 - - - [] [P] {0.1|\n 0.2|} @2\n253 0 0 0 - - - [] [b\n}] {} @4\n"},
  });
}

TEST(ChartDiagram, UnclosedListsRunToTheEnd) {
  // One statement from the "[" on: the whole text, quoted from its start.
  const Summary s = summarize("xychart\nx-axis [a\n" + std::string((1 << 20) - 64, 'b') + "\nbar [1]");
  EXPECT_FALSE(s.hasError) << s.where();
  EXPECT_EQ(s.elements, 2u);
}

TEST(ChartNumberReader, DecimalTextOnly) {
  const struct {
    const char *text;
    std::optional<float> value;
  } cases[] = {
      {"5", 5.f},        {"+5", 5.f},        {"-2.5", -2.5f},  {".5", .5f},          {"5.", 5.f},
      {"1e3", 1000.f},   {"1E+2", 100.f},    {"2.5e-1", .25f}, {"1e-60", 0.f},       {"-1e-60", -0.f},
      {"3.4e38", 3.4e38f},
      {"", {}},          {"+", {}},          {"-", {}},        {".", {}},            {"+-5", {}},
      {"--5", {}},       {"1e", {}},         {"1e+", {}},      {"e5", {}},           {" 5", {}},
      {"5 ", {}},        {"inf", {}},        {"nan", {}},      {"0x10", {}},         {"1e39", {}},
      {"1,5", {}},       {"5%", {}},         {"1e100000000", {}},
  };
  for (const auto &c : cases) {
    const std::optional<float> got = readNumber(c.text);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_EQ(*got, *c.value) << c.text;
    }
  }
  EXPECT_FALSE(readNumber(std::string(400, '9')));
  EXPECT_EQ(readNumber("0." + std::string(400, '0') + "1"), 0.f);
}

}  // namespace
}  // namespace lumard::mermaid::testing
