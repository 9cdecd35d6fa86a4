// The railroad grammar parser: the four dialects' rule boundaries, comments
// and operators, the element tree it emits, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_dump.h"

namespace lumard::mermaid::testing {
namespace {

// Each element as "kind parent label", separated by "; ", then the error.
std::string tree(std::string_view text) {
  const Parsed p = parse(text);
  std::string out;
  for (const Element &e : p.elements) {
    if (!out.empty()) out += "; ";
    out += std::to_string(e.raw.kind) + " " + dumpIndex(e.raw.parent) + " " + e.label;
  }
  if (p.hasError) out += (out.empty() ? "" : "; ") + std::string("error ") + p.where();
  return out;
}

struct Case {
  std::string text;
  std::string expected;
};

void runTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(tree(c.text), c.expected) << c.text;
}

TEST(RailroadParser, TreesInEveryDialect) {
  runTable({
      {"railroad-beta\nexpr ::= term ( '+' term )* ;",
       "0 - expr; 3 0 ; 2 1 term; 6 1 ; 3 3 ; 1 4 +; 2 4 term"},
      // ABNF: `/` is a choice, a line that starts no rule continues the
      // one above, `;` starts a comment.
      {"railroad-abnf-beta\nrule = a / b ; c\n   c\nnext = x", "0 - rule; 4 0 ; 2 1 a; 3 1 ; 2 3 b; 2 3 c; 0 - next; 2 6 x"},
      {"RAILROAD-ABNF-BETA\nr = 3x 1*x 2*4x *x 0*1x 99999999999999999999999999999x 000*y",
       "0 - r; 3 0 ; 7 1 3; 2 2 x; 7 1 1*; 2 4 x; 7 1 2*4; 2 6 x; 6 1 *; 2 8 x; 6 1 0*1; 2 10 x; "
       "7 1 99999999999999999999999999999; 2 12 x; 6 1 000*; 2 14 y"},
      {"railroad-abnf-beta\nhex = %x41-5A.30", "0 - hex; 1 0 %x41-5A.30"},
      // ABNF has no "(* … *)" comments: "(*" opens a group that repeats.
      {"railroad-abnf-beta\nrulelist = 1*( rule / (*c-wsp c-nl) ) ;\nlist = (*item) ;",
       "0 - rulelist; 7 0 1*; 4 1 ; 2 2 rule; 3 2 ; 6 4 *; 2 5 c-wsp; 2 4 c-nl; 0 - list; 6 8 *; 2 9 item"},
      {"railroad-peg-beta\ns <- (* note *) x", "0 - s; 2 0 x"},
      // An apostrophe in a title or accessible text opens no quote: the
      // comments below it stay comments.
      {"railroad-abnf-beta\ntitle The standard's rules\na = b ; it's a comment", "251 - The standard's rules; 0 - a; 2 1 b"},
      {"railroad-peg-beta\n  accTitle: Peter's grammar\na <- b # note\nc <- 'x'",
       "252 - Peter's grammar; 0 - a; 2 1 b; 0 - c; 1 3 x"},
      // PEG: predicates wrap the next primary, `.` is any, `#` a comment, a
      // final `;` closes the rule.
      {"railroad-peg-beta\ns <- &a . !b ; # note\nt <- 'x'", "0 - s; 3 0 ; 8 1 &; 2 2 a; 8 1 any; 8 1 !; 2 5 b; 0 - t; 1 7 x"},
      {"railroad-ebnf-beta\nc = [a-z] | ? any letter ? ;\nd = [x] ;\ne = [^ab] [a b-c] (* note *) ;",
       "0 - c; 4 0 ; 1 1 [a-z]; 8 1 any letter; 0 - d; 5 4 ; 2 5 x; 0 - e; 3 7 ; 1 8 [^ab]; 5 8 ; 3 10 ; 2 11 a; 2 11 b-c"},
      // Postfix operators wrap innermost first; constructors and angle names.
      {"railroad-beta\na ::= x*? <y-z> ;", "0 - a; 3 0 ; 5 1 ; 6 2 ; 2 3 x; 2 1 y-z"},
      {"railroad-beta\na ::= terminal('x') ;", "0 - a; 1 0 x"},
      {"railroad-beta\na ::= choice(terminal(\"p\"), sequence(q r), zeroOrMore()) ;",
       "0 - a; 4 0 ; 1 1 p; 3 1 ; 2 3 q; 2 3 r; 6 1 "},
      // Titles first (also "titleRule ::= x"), then rules.
      {"railroad-beta\na ::= x ;\ntitle: Grammar :\naccTitle: T\ntitleRule ::= x",
       "251 - Grammar; 252 - T; 251 - Rule ::= x; 0 - a; 2 3 x"},
      {"railroad-beta\n", ""},
  });
}

TEST(RailroadParser, FailuresOnTheRuleLine) {
  runTable({
      {"railroad-beta\na ::= x\nb ::= y", "error 2:1 unexpected `:`"},
      {"railroad-beta\na ::= ;", "error 2:1 an empty expression"},
      {"railroad-beta\na ::= x | ;", "error 2:1 an empty expression"},
      {"railroad-beta\na ::= 'x", "error 2:1 a string is never closed"},
      {"railroad-beta\na ::= ( b", "error 2:1 `(` is never closed"},
      {"railroad-beta\na ::= { b ;", "error 2:1 `{` is never closed"},
      {"railroad-beta\na ::= terminal('x' ;", "error 2:1 `(` is never closed"},
      {"railroad-beta\na ::= opt(b) ;", "error 2:1 `opt` isn't a railroad constructor"},
      {"railroad-beta\na ::= x ;\n\nb ::= ( c ) ) d ;", "0 - a; 2 0 x; error 4:1 unexpected `) d ` in rule `b`"},
      {"railroad-beta\na ::= b ?", "error 2:1 unexpected `?`"},
      {"railroad-beta\na ::= é ;", "error 2:1 unexpected `é`"},
      {"railroad-ebnf-beta\na = ? open ;", "error 2:1 a special sequence is never closed"},
      {"railroad-peg-beta\na <- &", "error 2:1 an expression ends too early"},
      {"railroad-beta\nhello world", "error 2:1 expected a rule (`name ::= …`), found `hello world`"},
      // A statement after a `;` fails at column 1 of its line too.
      {"railroad-beta\na ::= x ; hello", "error 2:1 expected a rule (`name ::= …`), found `hello`"},
      {"railroad-beta\na ::= x ; b ::= ( c ;", "0 - a; 2 0 x; error 2:1 `(` is never closed"},
      // The excerpts stop before a character they would cut.
      {"railroad-beta\n" + std::string(29, 'h') + " é", "error 2:1 expected a rule (`name ::= …`), found `" +
                                                             std::string(29, 'h') + " `"},
      {"railroad-beta\na ::= x ) 1234567890é ;", "error 2:1 unexpected `) 1234567890` in rule `a`"},
  });
}

// Every wrapper counts toward the depth limit; a megabyte of them fails
// cleanly instead of exhausting the stack.
TEST(RailroadParser, NestingBombsFailOnTheirRule) {
  const size_t n = 1 << 19;
  for (const std::string &body : {std::string(n, '('), std::string(n, '['), std::string(n, '{'),
                                  "x" + std::string(n, '?'), [&] {
                                    std::string s;
                                    while (s.size() < n) s += "optional(";
                                    return s;
                                  }()}) {
    EXPECT_EQ(tree("railroad-beta\na ::= b ;\nbomb ::= " + body), "0 - a; 2 0 b; error 3:1 the rule nests too deeply")
        << body.substr(0, 12);
  }
  std::string abnf = "railroad-abnf-beta\nbomb = ";
  for (int i = 0; i < 5000; ++i) abnf += "1*(";
  EXPECT_EQ(tree(abnf), "error 2:1 the rule nests too deeply");
  // 150 levels stay within the limit.
  EXPECT_EQ(tree("railroad-beta\nok ::= " + std::string(150, '[') + "x" + std::string(150, ']')).substr(0, 14),
            "0 - ok; 5 0 ; ");
}

// Terminals that stand for a set of characters (EBNF classes, ABNF values)
// carry flag 1; quoted text does not, however it looks.
TEST(RailroadParser, CharacterSetsAreFlagged) {
  for (const auto &[text, flagged] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"railroad-ebnf-beta\nc = [a-z] | \"[a-z]\" | [^ab] ;", {"[a-z]", "[^ab]"}},
           {"railroad-abnf-beta\nd = %x30-39 / \"%x30-39\" / %d13.10", {"%x30-39", "%d13.10"}},
       }) {
    const Parsed p = parse(text);
    ASSERT_FALSE(p.hasError) << p.where();
    std::vector<std::string> sets;
    for (const Element &e : p.ofKind(1))
      if (e.raw.flags & 1) sets.push_back(e.label);
    EXPECT_EQ(sets, flagged) << text;
    EXPECT_EQ(p.ofKind(1).size(), flagged.size() + 1) << text;
  }
}

TEST(RailroadParser, ReferenceSamplesParse) {
  for (const char *text : {
           "railroad-peg-beta\n  title Calculator\n\n  Expression <- Term ((\"+\" / \"-\") Term)* ;\n"
           "  Number <- Digit+ ;\n  Digit <- \"0\" / \"1\" ;",
           "railroad-abnf-beta\nrulelist = 1*( rule / ( *c-wsp c-nl ) )\nrule = rulename defined-as elements c-nl\n"
           "        ; continues if next line starts with white space\nrulename = ALPHA *(ALPHA / DIGIT / \"-\")",
       }) {
    const Parsed p = parse(text);
    EXPECT_FALSE(p.hasError) << p.where();
    EXPECT_EQ(p.ofKind(0).size(), 3u) << text;
  }
}

}  // namespace
}  // namespace lumard::mermaid::testing
