// The ZenUML parser: calls with their bodies and replies, assignments,
// creation, asynchronous messages, comments as notes, blocks with their
// continuations, declarations, the look for a type before a variable, and
// failures.
#include <gtest/gtest.h>

#include <string>

#include "diagram_support.h"

namespace lumard::mermaid::testing {
namespace {

Parsed zen(const std::string &body) { return parse("zenuml\n" + body); }

std::string show(const Parsed &p, const Element &e) {
  auto name = [&](uint32_t i) { return i == LUMARD_NONE ? std::string("-") : p.elements.at(i).id; };
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x/%02x", e.raw.shape, e.raw.flags);
  const std::string at = " @" + std::to_string(e.raw.line);
  switch (e.raw.kind) {
    case 0: return "participant " + e.id + " [" + e.label + "] " + hex + at;
    case 1: return "message " + name(e.raw.a) + "->" + name(e.raw.b) + " " + hex + " [" + e.label + "]" + at;
    case 2: return "note " + std::to_string(e.raw.extra) + " " + name(e.raw.a) + " [" + e.label + "]" + at;
    case 3: return "activation " + name(e.raw.a) + " " + std::to_string(e.raw.flags) + at;
    case 4: return "start " + std::to_string(e.raw.shape) + " [" + e.label + "]" + at;
    case 5: return "section [" + e.label + "] of " + std::to_string(e.raw.parent) + at;
    case 6: return "end of " + std::to_string(e.raw.a) + at;
    case 251: return "title " + e.label + at;
    default: return "kind " + std::to_string(e.raw.kind);
  }
}

using Lines = std::vector<std::string>;

// An element's line is that of the parser's position when it is written,
// which for a declaration is already the next statement's.
Lines all(const Parsed &p) {
  Lines out;
  for (const Element &e : p.elements) out.push_back(show(p, e));
  if (p.hasError) out.push_back("error " + p.where());
  return out;
}

TEST(ZenUML, CallBodiesRepliesAndTheStarter) {
  EXPECT_EQ(all(zen("@Actor A\nB.m(x) {\n  C.n()\n  return done\n}")),
            (Lines{"participant A [A] 01/00 @3", "participant _STARTER_ [] 01/01 @3", "participant B [B] 00/01 @3",
                   "message _STARTER_->B 01/08 [m(x)] @3", "participant C [C] 00/01 @4",
                   "message B->C 01/08 [n()] @4", "activation C 0 @5", "message B->_STARTER_ 03/01 [done] @5",
                   "activation B 0 @6"}));
  EXPECT_EQ(all(zen("x = A.m()")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [A] 00/01 @2",
                   "message _STARTER_->A 01/08 [x = m()] @2", "message A->_STARTER_ 03/01 [x] @2",
                   "activation A 0 @2"}));
  // A call body without a return replies with its variable at the "}".
  EXPECT_EQ(all(zen("r = A.m() {\n}")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [A] 00/01 @2",
                   "message _STARTER_->A 01/08 [r = m()] @2", "message A->_STARTER_ 03/01 [r] @3",
                   "activation A 0 @3"}));
  EXPECT_EQ(all(zen("return ok")), (Lines{"participant _STARTER_ [] 01/01 @2",
                                          "message _STARTER_->_STARTER_ 03/01 [ok] @2"}));
  EXPECT_EQ(all(zen("A.m() { @reply fine; }")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [A] 00/01 @2",
                   "message _STARTER_->A 01/08 [m()] @2", "message A->_STARTER_ 03/01 [fine] @2",
                   "activation A 0 @2"}));
}

TEST(ZenUML, CallForms) {
  struct Case {
    const char *source;
    const char *message;
  } cases[] = {
      {"A.b.c.d(1, (2))", "message _STARTER_->A 01/08 [b.c.d(1, (2))] @2"},
      {"A.m(\"a)\")", "message _STARTER_->A 01/08 [m(\"a)\")] @2"},
      {"m()", "message _STARTER_->_STARTER_ 01/08 [m()] @2"},
      {"int x = A.m()", "message _STARTER_->A 01/08 [x = m()] @2"},
      {"\"A B\".m()", "message _STARTER_->A B 01/08 [m()] @2"},
      {"A->B: hello there ", "message A->B 03/00 [hello there] @2"},
      {"A->B", "message A->B 03/00 [] @2"},
      {"A->B.m(1)", "message A->B 01/08 [m(1)] @2"},
      {"new A(1)", "message _STARTER_->A 01/00 [\u00ABcreate\u00BB(1)] @2"},
      {"new A()", "message _STARTER_->A 01/00 [\u00ABcreate\u00BB] @2"},
      {"a = new A", "message _STARTER_->A 01/00 [\u00ABcreate\u00BB] @2"},
  };
  for (const Case &c : cases) {
    Parsed p = zen(c.source);
    EXPECT_FALSE(p.hasError) << c.source << ": " << p.where();
    const auto messages = p.ofKind(1);
    ASSERT_FALSE(messages.empty()) << c.source;
    EXPECT_EQ(show(p, messages.front()), c.message) << c.source;
  }
  EXPECT_EQ(all(zen("new A(1)")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [A] 00/02 @2",
                   "message _STARTER_->A 01/00 [\u00ABcreate\u00BB(1)] @2", "activation A 0 @2"}));
}

TEST(ZenUML, CommentsBecomeNotesBeforeTheirStatement) {
  EXPECT_EQ(all(zen("// x\nA.m()")),
            (Lines{"participant _STARTER_ [] 01/01 @3", "participant A [A] 00/01 @3", "note 2 A [x] @3",
                   "message _STARTER_->A 01/08 [m()] @3", "activation A 0 @3"}));
  // A declaration leaves the comment pending; a later one replaces it.
  const Parsed p = zen("// one\nA\n//  two \nA->B: hi\n// dropped");
  EXPECT_EQ(show(p, p.ofKind(2).at(0)), "note 2 A [two] @5");
  EXPECT_EQ(p.ofKind(2).size(), 1u);
  // Before a block at the top, with no starter drawn, it waits for the first
  // message inside.
  const Parsed block = zen("// c\nif (x) {\n  A->B: hi\n}");
  EXPECT_EQ(all(block), (Lines{"start 1 [x] @3", "participant A [A] 00/01 @4", "participant B [B] 00/01 @4",
                               "note 2 A [c] @4", "message A->B 03/00 [hi] @4", "end of 0 @5"}));
}

TEST(ZenUML, BlocksAndTheirContinuations) {
  EXPECT_EQ(all(zen("if (ok) {\n} else if (retry) {\n} else {\n}")),
            (Lines{"start 1 [ok] @2", "section [retry] of 0 @3", "section [else] of 0 @4", "end of 0 @5"}));
  EXPECT_EQ(all(zen("try {\n} catch (e) {\n} catch {\n} finally {\n}")),
            (Lines{"start 8 [] @2", "section [catch e] of 0 @3", "section [catch] of 0 @4",
                   "section [finally] of 0 @5", "end of 0 @6"}));
  EXPECT_EQ(all(zen("section(x) { A.m() }")),
            (Lines{"start 7 [] @2", "participant _STARTER_ [] 01/01 @2", "participant A [A] 00/01 @2",
                   "message _STARTER_->A 01/08 [m()] @2", "activation A 0 @2", "end of 0 @2"}));
  struct Case {
    const char *keyword;
    int code;
  } blocks[] = {{"while", 0}, {"forEach", 0}, {"for", 0}, {"loop", 0}, {"opt", 2}, {"par", 3}, {"critical", 5}};
  for (const Case &c : blocks) {
    const Parsed p = zen(std::string(c.keyword) + "(c) {}");
    EXPECT_EQ(all(p), (Lines{"start " + std::to_string(c.code) + " [c] @2", "end of 0 @2"}))
        << c.keyword;
  }
  // Inside a call's body, the block's caller is the callee.
  const Parsed nested = zen("A.m() { loop { B.n() } }");
  EXPECT_EQ(show(nested, nested.ofKind(1).at(1)), "message A->B 01/08 [n()] @2");
  // `else` after a loop is a plain name, not a continuation.
  EXPECT_EQ(zen("loop {} else {}").ofKind(5).size(), 0u);
}

TEST(ZenUML, Declarations) {
  EXPECT_EQ(all(zen("@Database \"A B\" as x\n@X W\n@queue Q as #amp; q")),
            (Lines{"participant A B [x] 05/00 @2", "participant W [W] 00/00 @4", "participant Q [& q] 07/00 @4"}));
  EXPECT_EQ(all(zen("A.m()\nA as #lt;B\n@Actor A")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [<B] 01/01 @2",
                   "message _STARTER_->A 01/08 [m()] @2", "activation A 0 @3"}));
  EXPECT_EQ(all(zen("title  Orders; \nA")), (Lines{"title Orders @2", "participant A [A] 00/00 @3"}));
}

// A colour after a declared name (or its alias) is the participant's;
// `@Starter(Name)` makes that participant the one the top messages leave.
TEST(ZenUML, ColoursAndTheNamedStarter) {
  const Parsed p = zen("A #FFEBE6\n@Actor B #0747A6\nC as Carol #abc\n@Starter(Client)\nA.m()\nD as x #amp; y");
  ASSERT_FALSE(p.hasError) << p.where();
  struct Want {
    const char *id, *label, *style;
    int shape, extra;
  } wants[] = {{"A", "A", "#FFEBE6", 0, 0}, {"B", "B", "#0747A6", 1, 0}, {"C", "Carol", "#abc", 0, 0},
               {"Client", "Client", "", 0, 1}, {"D", "x & y", "", 0, 0}};
  const std::vector<Element> people = p.ofKind(0);
  ASSERT_EQ(people.size(), std::size(wants));
  for (size_t i = 0; i < people.size(); ++i) {
    EXPECT_EQ(people[i].id, wants[i].id);
    EXPECT_EQ(people[i].label, wants[i].label);
    EXPECT_EQ(people[i].style, wants[i].style) << wants[i].id;
    EXPECT_EQ(people[i].raw.shape, wants[i].shape) << wants[i].id;
    EXPECT_EQ(people[i].raw.extra, wants[i].extra) << wants[i].id;
  }
  EXPECT_EQ(show(p, p.ofKind(1).at(0)), "message Client->A 01/08 [m()] @6");
  // The nameless starter is marked too, wherever it comes in the list.
  const Parsed late = zen("Client\nServer\nServer.handle() { return ok }");
  EXPECT_EQ(late.ofKind(0).at(2).id, "_STARTER_");
  EXPECT_EQ(late.ofKind(0).at(2).raw.extra, 1);
  EXPECT_EQ(zen("@Starter()").where(), "2:1 `@Starter` needs a name");
}

// A comment that ends a block or a call body with nothing after it is
// drawn there, over the participant it would have spoken for.
TEST(ZenUML, ACommentEndingABlockIsItsLastNote) {
  EXPECT_EQ(all(zen("title Retry policy\nwhile(retries < 3) {\n  // back off, then try again\n}")),
            (Lines{"title Retry policy @2", "start 0 [retries < 3] @3", "participant _STARTER_ [] 01/01 @5",
                   "note 2 _STARTER_ [back off, then try again] @5", "end of 1 @5"}));
  EXPECT_EQ(all(zen("A.m() {\n  // later\n}")),
            (Lines{"participant _STARTER_ [] 01/01 @2", "participant A [A] 00/01 @2",
                   "message _STARTER_->A 01/08 [m()] @2", "note 2 A [later] @4", "activation A 0 @4"}));
}

// The starter is drawn only when a message leaves or reaches it: a block
// at the top with none inside calls up no nameless figure.
TEST(ZenUML, TheStarterOnlyWhereAMessageMeetsIt) {
  const std::pair<const char *, bool> cases[] = {
      {"@Actor A\nif (ok) {\n  A->B: hi\n}", false},
      {"try {\n  A->B: x\n} catch {\n  B->A: y\n}", false},
      {"while (more) {\n  loop {\n    A->B: next\n  }\n}", false},
      {"A->B.m() {\n  if (x) {\n    B->C: y\n  }\n}", false},
      {"if (ok) {\n  A.m()\n}", true},
      {"opt {\n  return x\n}", true},
      {"par {\n  new A()\n}", true},
  };
  for (const auto &[source, starter] : cases) {
    const Parsed p = zen(source);
    EXPECT_FALSE(p.hasError) << source << ": " << p.where();
    bool found = false;
    for (const Element &e : p.ofKind(0)) found = found || e.id == "_STARTER_";
    EXPECT_EQ(found, starter) << source;
  }
}

// A stereotype stands above the participant's name; a group puts the
// participants declared in it in one box.
TEST(ZenUML, StereotypesAndGroups) {
  EXPECT_EQ(all(zen("@Database <<DynamoDB>> Store\n<< BFF >> Orders as Order service\n@Actor <<>> U")),
            (Lines{"participant Store [\u00ABDynamoDB\u00BB\nStore] 05/00 @3",
                   "participant Orders [\u00ABBFF\u00BB\nOrder service] 00/00 @3", "participant U [U] 01/00 @4"}));
  struct Case {
    const char *source;
    const char *title;          // of the one box, or null for none
    std::vector<bool> members;  // per participant: inside the box
  } cases[] = {
      {"group Backend {\n  @Database Store\n  Cache\n}\nClient", "Backend", {true, true, false}},
      {"A\ngroup {\n  B\n}\nB.m()", "", {false, true, false}},
      {"group \"Back end\" { @Queue Q }", "Back end", {true}},
      {"group.m()", nullptr, {false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    const Parsed p = zen(c.source);
    ASSERT_FALSE(p.hasError) << p.where();
    const auto boxes = p.ofKind(7);
    ASSERT_EQ(boxes.size(), c.title ? 1u : 0u);
    if (c.title) EXPECT_EQ(boxes[0].label, c.title);
    std::vector<bool> members;
    for (const Element &e : p.ofKind(0))
      members.push_back(e.raw.parent != LUMARD_NONE && p.elements.at(e.raw.parent).raw.kind == 7);
    EXPECT_EQ(members, c.members);
  }
  EXPECT_EQ(zen("@Database <<DynamoDB Store").where(), "2:1 `@Database` needs a name");
  EXPECT_EQ(zen("group G {\n  A\n").where(), "4:1 a `{` is never closed");
}

// `@return` or `@reply` before an asynchronous message makes that message
// one dashed reply with its text; before anything else it is a `return`.
TEST(ZenUML, ReplyAnnotationsOnAsynchronousMessages) {
  const std::pair<const char *, Lines> cases[] = {
      {"@return\nB->A: done", {"message B->A 03/01 [done] @3"}},
      {"@reply B->A: done\nA->B: next", {"message B->A 03/01 [done] @2", "message A->B 03/00 [next] @3"}},
      {"@Return A -> B", {"message A->B 03/01 [] @2"}},
      {"@return done", {"message _STARTER_->_STARTER_ 03/01 [done] @2"}},
      {"A.m() {\n  @return ok\n}", {"message _STARTER_->A 01/08 [m()] @2", "message A->_STARTER_ 03/01 [ok] @3"}},
  };
  for (const auto &[source, messages] : cases) {
    const Parsed p = zen(source);
    EXPECT_FALSE(p.hasError) << source << ": " << p.where();
    Lines got;
    for (const Element &e : p.ofKind(1)) got.push_back(show(p, e));
    EXPECT_EQ(got, messages) << source;
  }
}

// A look for a further name stays on its own line and ends when none is
// read: a trailing blank used to swallow the next line's receiver, and a
// blank before anything else looped for ever.
TEST(ZenUML, FurtherNamesStayOnTheirLine) {
  EXPECT_EQ(all(zen("A \nB.m()")),
            (Lines{"participant A [A] 00/00 @3", "participant _STARTER_ [] 01/01 @3", "participant B [B] 00/01 @3",
                   "message _STARTER_->B 01/08 [m()] @3", "activation B 0 @3"}));
  EXPECT_EQ(all(zen("A (x)")), (Lines{"participant _STARTER_ [] 01/01 @2",
                                      "message _STARTER_->_STARTER_ 01/08 [A(x)] @2", "activation _STARTER_ 0 @2"}));
  EXPECT_EQ(all(zen("A ;B")), (Lines{"participant A [A] 00/00 @2", "participant B [B] 00/00 @2"}));
  EXPECT_EQ(all(zen("a b c d")), (Lines{"participant c [c] 00/00 @2", "participant d [d] 00/00 @2"}));
}

TEST(ZenUML, Failures) {
  struct Case {
    const char *source;
    const char *where;
  } cases[] = {
      {"}", "2:1 `}` without a `{`"},
      {"A.", "2:3 `.` needs a method"},
      {"A. ()", "2:4 `.` needs a method"},
      {"if (x)", "2:7 `if` needs a `{` block"},
      {"try {} catch (e)", "2:17 `catch` needs a `{` block"},
      {"try {} finally x", "2:16 `finally` needs a `{` block"},
      {"if (x) {} else if (y) z", "2:23 `else` needs a `{` block"},
      {"while {", "2:8 a `{` is never closed"},
      {"A.m() {\n", "3:1 a `{` is never closed"},
      {"@", "2:1 `@` needs a type"},
      {"  @Actor", "2:3 `@Actor` needs a name"},
      {"new (1)", "2:1 `new` needs a participant"},
      {"x = new", "2:1 `new` needs a participant"},
      {"x =  +", "2:6 `=` needs a call"},
      {"A-> :x", "2:5 `->` needs a receiver"},
      {"A.m(1, (2)", "2:4 `(` is never closed"},
      {"A.m(\")\"", "2:4 `(` is never closed"},
      {"+", "2:1 not a ZenUML statement"},
  };
  for (const Case &c : cases) EXPECT_EQ(zen(c.source).where(), c.where) << c.source;
  // The elements before a failure stay.
  EXPECT_EQ(zen("A.m()\n}").elements.size(), 4u);
}

}  // namespace
}  // namespace lumard::mermaid::testing
