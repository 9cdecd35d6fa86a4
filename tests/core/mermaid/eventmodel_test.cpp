// The event-model parser: entity, flow and data statements, titles and
// accessible texts, block references resolved after the last line, and the
// failures, each at its statement's line and column 1.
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

TEST(EventModelDiagram, Statements) {
  runTable({
      {"eventmodeling", ""},
      {"eventmodeling\n", ""},
      {"eventmodeling\ntf 1 evt OrderPlaced", "0 4 0 0 - - - [1] [OrderPlaced] {} @2\n"},
      // Long type names, reset frames, inline data and flows split at
      // blanks and commas.
      {"eventmodeling\n  rf 3 readmodel Basket {items: []} ->> 4, 5 ",
       "0 3 1 0 - - - [3] [Basket] {{items: []}} @2\n1 0 0 0 - 0 - [4] [] {} @2\n1 0 0 0 - 0 - [5] [] {} @2\n"},
      {"eventmodeling\ntimeframe x1 ui A ->>\nresetframe 2 processor B ->> ,a,, b\ntf 3 command C ignored\n"
       "tf 4 rmo D {",
       "0 0 0 0 - - - [x1] [A] {} @2\n0 1 1 0 - - - [2] [B] {} @3\n1 0 0 0 - 1 - [a] [] {} @3\n"
       "1 0 0 0 - 1 - [b] [] {} @3\n0 2 0 0 - - - [3] [C] {} @4\n0 3 0 0 - - - [4] [D] {{} @5\n"},
      // A reference takes the last block of its name, written after it;
      // an unknown one leaves the data empty without a failure.
      {"eventmodeling\ntf 2 cmd Pay [[ Card ]]\ntf 3 evt Lost [[Nowhere]]\ndata Card {x}\ndata Card {\n  n: {2}\n} tf 9\n"
       "tf 4 evt E [[Card",
       "0 2 0 0 - - - [2] [Pay] {{\n  n: {2}\n}} @2\n0 4 0 0 - - - [3] [Lost] {} @3\n"
       "2 0 0 0 - - - [Card] [{x}] {} @4\n2 0 0 0 - - - [Card] [{\n  n: {2}\n}] {} @5\n"
       "0 4 0 0 - - - [4] [E] {{\n  n: {2}\n}} @8\n"},
      // The brace may stand on the name or open a later line after blank
      // ones; lines inside the block are not statements.
      {"eventmodeling\ndata N{a}\ndata M\n\n  \n{b\ntf 1 evt Inside}\ntf 2 ui U",
       "2 0 0 0 - - - [N{a}] [{a}] {} @2\n2 0 0 0 - - - [M] [{b\ntf 1 evt Inside}] {} @3\n0 0 0 0 - - - [2] [U] {} @8\n"},
      // Data may follow the flows; further arrows separate targets as
      // blanks and commas do.
      {"eventmodeling\ntf 02 cmd PlaceOrder ->> 03 {\"orderId\": 17}\ntf 08 evt E ->> 09 ->> 10->>11 [[D]]",
       "0 2 0 0 - - - [02] [PlaceOrder] {{\"orderId\": 17}} @2\n1 0 0 0 - 0 - [03] [] {} @2\n"
       "0 4 0 0 - - - [08] [E] {} @3\n1 0 0 0 - 2 - [09] [] {} @3\n1 0 0 0 - 2 - [10] [] {} @3\n"
       "1 0 0 0 - 2 - [11] [] {} @3\n"},
      // Data before the arrow wins over data after it.
      {"eventmodeling\ntf 1 evt A {a} ->> 2 {b}", "0 4 0 0 - - - [1] [A] {{a}} @2\n1 0 0 0 - 0 - [2] [] {} @2\n"},
      // An unbalanced block runs to the end of the text.
      {"eventmodeling\ndata D { a {\ntf 1 evt X\n\n", "2 0 0 0 - - - [D] [{ a {\ntf 1 evt X] {} @2\n"},
      {"eventmodeling\ntitleMy board\ntitle: Board :\ntitle\naccTitle Board\naccTitle: T\naccDescr: Flows of the shop",
       "251 0 0 0 - - - [] [My board] {} @2\n251 0 0 0 - - - [] [Board] {} @3\n251 0 0 0 - - - [] [] {} @4\n"
       "252 0 0 0 - - - [] [T] {} @6\n253 0 0 0 - - - [] [Flows of the shop] {} @7\n"},
  });
}

TEST(EventModelDiagram, FailuresStopAtTheirStatement) {
  runTable({
      {"eventmodeling\ntf 1 evt A\n  tf 1 view Home\ntf 2 evt B",
       "0 4 0 0 - - - [1] [A] {} @2\nerror 3:1 `view` isn't an entity type (ui, pcr, cmd, rmo, evt)\n"},
      {"eventmodeling\ntf", "error 2:1 a timeframe needs a number\n"},
      {"eventmodeling\ntf 1", "error 2:1 a timeframe needs an entity type\n"},
      {"eventmodeling\ntf 1 ui", "error 2:1 a timeframe needs an entity name\n"},
      {"eventmodeling\ntf 1 EVT X", "error 2:1 `EVT` isn't an entity type (ui, pcr, cmd, rmo, evt)\n"},
      {"eventmodeling\n data", "error 2:1 `data` needs a name\n"},
      {"eventmodeling\ndata X\n", "error 2:1 `data` needs a `{` block\n"},
      // A forgotten brace does not swallow the statements after it.
      {"eventmodeling\ndata Card\ntf 1 evt A\ntf 2 cmd B {x: 1}\ntf 3 evt C",
       "error 2:1 `data` needs a `{` block\n"},
      {"eventmodeling\ndata Card\n\nsku: 1 {\n}", "error 2:1 `data` needs a `{` block\n"},
      {"eventmodeling\nFrame 1 evt X", "error 2:1 not an event model statement: `Frame`\n"},
      // References are not resolved once a failure stops the parse.
      {"eventmodeling\ndata C {c}\ntf 1 ui A [[C]]\nnope",
       "2 0 0 0 - - - [C] [{c}] {} @2\n0 0 0 0 - - - [1] [A] {} @3\nerror 4:1 not an event model statement: `nope`\n"},
  });
}

// A reference points at its block instead of copying it: a 500 KB block
// referenced 140 times (70 MB if copied) stays far inside the builder's 64 MiB pool, and
// every entity sees the whole block.
TEST(EventModelDiagram, ReferencesShareTheirBlock) {
  const std::string block = "{" + std::string(500000, 'x') + "}";
  std::string text = "eventmodeling\ndata Big " + block + "\n";
  for (int i = 0; i < 140; ++i) text += "tf " + std::to_string(i) + " evt E [[Big]]\n";
  const Parsed p = parse(text);
  ASSERT_FALSE(p.hasError) << p.where();
  const auto entities = p.ofKind(0);
  ASSERT_EQ(entities.size(), 140u);
  for (const Element &e : entities) {
    EXPECT_EQ(e.style.size(), block.size());
    EXPECT_EQ(e.raw.style.off, p.elements[0].raw.label.off);
  }
}

}  // namespace
}  // namespace lumard::mermaid::testing
