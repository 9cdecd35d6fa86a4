// Hostile grammars on a worker-sized stack, under a memory limit in the
// plain build: nesting bombs in every form, an unclosed quote, many rules,
// deep nesting around many terminals and random bytes each give elements or
// a clear error on a line.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

struct Hostile {
  const char *name;
  std::string text;
  std::string error;  // empty: it parses
};

std::string repeated(std::string_view unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

std::vector<Hostile> hostileGrammars() {
  constexpr size_t kBomb = 256 << 10;
  std::vector<Hostile> out;
  for (const char *unit : {"(", "[", "{", "optional(", "choice(sequence("})
    out.push_back({unit, "railroad-beta\nbomb ::= " + repeated(unit, kBomb), "the rule nests too deeply"});
  out.push_back({"a???", "railroad-beta\nbomb ::= a" + std::string(kBomb, '?'), "the rule nests too deeply"});
  out.push_back({"ABNF 1*(", "railroad-abnf-beta\nbomb = " + repeated("1*(", kBomb), "the rule nests too deeply"});
  out.push_back({"PEG &(", "railroad-peg-beta\nbomb <- " + repeated("&(", kBomb), "the rule nests too deeply"});
  out.push_back({"unclosed quote", "railroad-beta\na ::= '" + std::string(kBomb, 'x'), "a string is never closed"});
  std::string rules = "railroad-abnf-beta\n";
  for (int i = 0; i < 10000; ++i) rules += "r" + std::to_string(i) + " = \"t\" / r" + std::to_string(i + 1) + "\n";
  out.push_back({"10,000 rules", rules, ""});
  out.push_back({"a tree 200 deep around 50,000 terminals",
                 "railroad-beta\ndeep ::= " + std::string(198, '[') + repeated("'t' ", 200000) + std::string(198, ']'), ""});
  for (const char *header : {"railroad-beta\n", "railroad-ebnf-beta\n", "railroad-abnf-beta\n", "railroad-peg-beta\n"}) {
    std::mt19937 rng(70);
    std::string bytes = header;
    for (int i = 0; i < 100000; ++i) bytes += char(rng());
    out.push_back({header, bytes, "?"});  // any outcome but a crash
  }
  return out;
}

TEST(RailroadRobustness, HostileGrammarsGiveElementsOrAClearError) {
  const std::vector<Hostile> inputs = hostileGrammars();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const Hostile &input : inputs) {
        const Summary s = summarize(input.text);
        EXPECT_EQ(s.type, 33) << input.name;
        if (input.error == "?") {
          EXPECT_TRUE(!s.hasError || (!s.error.empty() && s.line >= 1)) << input.name;
          continue;
        }
        EXPECT_EQ(s.error, input.error) << input.name;
        EXPECT_EQ(s.line, s.hasError ? 2u : 0u) << input.name;
      }
    });
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
