// The figure parser: Sankey rows, treemap nesting, packet bit fields and
// Venn sets, the line scanner they share, their numbers and their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"
#include "mermaid/number.h"

namespace lumard::mermaid::testing {
namespace {

struct Case {
  const char *text;
  const char *expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(dumpAll(parse(c.text), 0), c.expected) << c.text;
}

TEST(FigureDiagram, TitlesAndAccessibleTextsInEveryMode) {
  for (const char *header : {"sankey-beta", "treemap-beta", "packet-beta", "venn-beta"})
    EXPECT_EQ(dumpAll(parse(std::string(header) + "\ntitle: Energy\n  accDescr no colon\naccTitle: T \n"), 0),
              "251 0 0 0 - - - [] [Energy] {} @2\n252 0 0 0 - - - [] [T] {} @4\n")
        << header;
  runTable({
      {"sankey", ""},
      {"venn-beta\n\n  \n", ""},
      {"treemap\ntitle \"Q: \"", "251 0 0 0 - - - [] [Q: ] {} @2\n"},
      {"packet\ntitle\tTabbed\ntitle", "251 0 0 0 - - - [] [Tabbed] {} @2\n251 0 0 0 - - - [] [] {} @3\n"},
      // A meta word needs a blank, a colon or the line's end after it: a
      // row or a leaf that begins with "title" stays data.
      {"sankey-beta\ntitles,Books,3",
       "0 0 0 0 - - - [] [titles] {} @2\n0 0 0 0 - - - [] [Books] {} @2\n1 0 0 0 - 0 1 [] [] {} @2 =3\n"},
      {"treemap-beta\ntitles: 5\naccDescription: 2",
       "0 0 1 0 - - - [] [titles] {} @2 =5\n0 0 1 0 - - - [] [accDescription] {} @3 =2\n"},
      {"packet\ntitles", "error 2:1 a packet field is `start-end: \"label\"`\n"},
  });
}

TEST(FigureDiagram, SankeyRows) {
  runTable({
      {"sankey-beta\n\"Coal, hard\",Power,12.5\n Power , Homes ,1_000\r\n",
       "0 0 0 0 - - - [] [Coal, hard] {} @2\n0 0 0 0 - - - [] [Power] {} @2\n1 0 0 0 - 0 1 [] [] {} @2 =12.5\n"
       "0 0 0 0 - - - [] [Homes] {} @3\n1 0 0 0 - 1 3 [] [] {} @3 =1000\n"},
      // A doubled quote stands for one; text after the closing quote is
      // dropped; a blank before the quote keeps the quotes in the name.
      {"sankey\n\"say \"\"hi\"\"\"x, \"b\",0x1p-1",
       "0 0 0 0 - - - [] [say \"hi\"] {} @2\n0 0 0 0 - - - [] [\"b\"] {} @2\n1 0 0 0 - 0 1 [] [] {} @2 =0.5\n"},
      // Self links, repeats and negative flows pass through.
      {"sankey\na,a,-1\na,a,0",
       "0 0 0 0 - - - [] [a] {} @2\n1 0 0 0 - 0 0 [] [] {} @2 =-1\n1 0 0 0 - 0 0 [] [] {} @3\n"},
      // A flow the float rounds keeps its exact text beside it.
      {"sankey\na,b,123_456_789\na,b,0x1.0000001p0",
       "0 0 0 0 - - - [] [a] {} @2\n0 0 0 0 - - - [] [b] {} @2\n1 0 0 0 - 0 1 [] [] {123456789} @2 =1.23457e+08\n"
       "1 0 0 0 - 0 1 [] [] {1.0000000037252903} @3 =1\n"},
  });
}

TEST(FigureDiagram, SankeyFailures) {
  runTable({
      {"sankey\na,b", "error 2:1 a Sankey row is `source,target,value`\n"},
      {"sankey\na,b,1,", "error 2:1 a Sankey row is `source,target,value`\n"},
      {"sankey\n\n  a,b,x", "error 3:1 `x` isn't a number\n"},
      {"sankey\nsource,target,value", "error 2:1 `value` isn't a number\n"},
      {"sankey\na,b,\" 1e39\"", "error 2:1 ` 1e39` isn't a number\n"},
      // Not finite: one such value would turn the whole figure into NaN.
      {"sankey\na,b,inf", "error 2:1 `inf` isn't a number\n"},
      {"sankey\na,b,nan", "error 2:1 `nan` isn't a number\n"},
      {"sankey\na,b,1_", "error 2:1 `1_` isn't a number\n"},
  });
}

TEST(FigureDiagram, TreemapNestingByIndentation) {
  runTable({
      {"treemap-beta\nA\n  B: 3\n\tC: 4\n  E: 2\nD: 1",
       "0 0 0 0 - - - [] [A] {} @2\n0 0 1 0 0 - - [] [B] {} @3 =3\n0 0 1 0 1 - - [] [C] {} @4 =4\n"
       "0 0 1 0 0 - - [] [E] {} @5 =2\n0 0 1 0 - - - [] [D] {} @6 =1\n"},
      {"treemap\n\"a:b\" : 5 ::: big\nclassDef big fill:#f00;stroke:red; \nclassDef bare",
       "0 0 1 0 - - - [big] [a:b] {} @2 =5\n1 0 0 0 - - - [big] [] {fill:#f00;stroke:red} @3\n"
       "1 0 0 0 - - - [bare] [] {} @4\n"},
      {"treemap\nA: 16777217", "0 0 1 0 - - - [] [A] {16777217} @2 =1.67772e+07\n"},
      {"treemap\nA: x", "error 2:1 ` x` isn't a number\n"},
      {"treemap\nA: 1e39", "error 2:1 ` 1e39` isn't a number\n"},
  });
}

TEST(FigureDiagram, PacketBitFields) {
  runTable({
      {"packet-beta\n0-15: \"Source Port\"\n+16: Dest\n+0: flag\n0--0:odd\n+1_0: x",
       "0 0 0 0 - 15 0 [] [Source Port] {} @2\n0 0 0 0 - 31 16 [] [Dest] {} @3 =16\n"
       "0 0 0 0 - 32 32 [] [flag] {} @4 =32\n"
       "0 0 0 0 - 0 0 [] [odd] {} @5\n0 0 0 0 - 10 1 [] [x] {} @6 =1\n"},
      {"packet\n8-4: a", "error 2:1 a field's last bit comes before its first\n"},
      {"packet\nx-4: a", "error 2:1 `x-4` isn't a bit range\n"},
      {"packet\n0 - 3: a", "error 2:1 `0 - 3` isn't a bit range\n"},
      {"packet\n: a", "error 2:1 `` isn't a bit number\n"},
      {"packet\n0-3 a", "error 2:1 a packet field is `start-end: \"label\"`\n"},
      {"packet\n+x: a", "error 2:1 `+x` isn't a bit count\n"},
      {"packet\n4294967296: a", "error 2:1 `4294967296` isn't a bit number\n"},
  });
}

TEST(FigureDiagram, PacketBitsNeverWrap) {
  // The last bit number fits; one more bit past it does not, and a count
  // that would pass it fails instead of wrapping round to bit 0.
  Parsed p = parse("packet\n0-4294967295: all\n+1: more");
  EXPECT_EQ(p.where(), "3:1 `+1` isn't a bit count");
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(p.elements[0].raw.a, 4294967295u);
  p = parse("packet\n+4294967295: a\n+4294967295: b");
  EXPECT_EQ(p.where(), "3:1 `+4294967295` isn't a bit count");
  // The first bit is exact in b where the float is not.
  p = parse("packet\n16777217: a");
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(p.elements[0].raw.b, 16777217u);
  EXPECT_EQ(p.elements[0].raw.value, 16777216.0f);
}

TEST(FigureDiagram, VennSetsUnionsTextsAndStyles) {
  runTable({
      {"venn-beta\nset A:10[\"Apples\"]\nset B[\"Apples\"]:10\nunion A, B\ntext t1[\"in #35; both\"]\nstyle A,B "
       "fill:red;\nunion B,,A : 2 [AB]",
       "0 0 0 0 - - - [A] [Apples] {} @2 =10\n0 0 0 0 - - - [B] [Apples] {} @3\n1 0 0 0 - - - [A,B] [] {} @4\n"
       "2 0 0 0 2 - - [t1] [in # both] {} @5\n3 0 0 0 - - - [A,B] [] {fill:red} @6\n"
       "1 0 0 0 - - - [B,A] [AB] {} @7 =2\n"},
      {"venn-beta\ntext \"early\"\nset C: x\ntext t[x]\nunion t",
       "2 0 0 0 - - - [] [early] {} @2\n0 0 0 0 - - - [C] [C] {} @3\n2 0 0 0 1 - - [t] [x] {} @4\n"
       "1 0 0 0 - - - [t] [] {} @5\n"},
      // Not finite: reads 0.
      {"venn-beta\nset A:inf", "0 0 0 0 - - - [A] [A] {} @2\n"},
      {"venn-beta\nset A\nunion A,C", "0 0 0 0 - - - [A] [A] {} @2\nerror 3:1 no set named `C`\n"},
      {"venn-beta\nSet A", "error 2:1 not a Venn statement: `Set A`\n"},
  });
  const std::string line(60, 'z');
  EXPECT_EQ(parse("venn-beta\n" + line).error, "not a Venn statement: `" + line.substr(0, 40) + "`");
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "é";
  EXPECT_EQ(parse("venn-beta\nx" + wide).error, "not a Venn statement: `x" + wide.substr(0, 38) + "`");
}

TEST(FigureDiagram, FigureNumbers) {
  EXPECT_EQ(readFigureNumber("1_000.5"), 1000.5f);
  EXPECT_EQ(readFigureNumber("-0x1.8p1"), -3.0f);
  EXPECT_EQ(readFigureNumber("+0X_1"), std::nullopt);
  EXPECT_EQ(readFigureNumber("0xA_B"), 171.0f);
  EXPECT_EQ(readFigureNumber("1e-60"), 0.0f);
  for (const char *no : {"", "_1", "1__0", "1_e5", "0x", "0xg", "infinity", "NaN", "1e39", "0x1p200", " 1"})
    EXPECT_EQ(readFigureNumber(no), std::nullopt) << no;
  EXPECT_EQ(readBitNumber("+4_294_967_295"), 4294967295u);
  EXPECT_EQ(readBitNumber("-000"), 0u);
  for (const char *no : {"", "+", "-", "-1", "4294967296", "99999999999999999999", "1_", " 1", "0x1"})
    EXPECT_EQ(readBitNumber(no), std::nullopt) << no;
}

}  // namespace
}  // namespace lumard::mermaid::testing
