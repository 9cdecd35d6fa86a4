// The railroad grammar parser: a typical grammar of each dialect (time per
// grammar, median of repetitions) and texts up to 1 MiB (MB/s, steady as
// the size doubles): many plain rules, ABNF rules over continuation lines,
// PEG rules with predicates, and one rule of terminals nested 150 deep.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

// Feeds the shared helpers two kinds of input: fixed grammars, handed over as a finished list, and
// generated ones, handed over as the generator itself, which takes a byte size and returns the
// text. Each generator opens with its dialect's header line and appends whole rules or terminals
// while there is room, so a text ends with a finished rule and stays below its size. The
// registrations at the end choose the sizes.
const std::vector<std::string> &typical() {
  static const std::vector<std::string> grammars = {
      "railroad-beta\ntitle Expressions\nexpr ::= term ( ( '+' | '-' ) term )* ;\n"
      "term ::= factor { ( '*' | '/' ) factor } ;\nfactor ::= number | '(' expr ')' | [ '-' ] factor ;\n"
      "number ::= sequence(oneOrMore(terminal('digit')), optional(special('fraction'))) ;\n",
      "railroad-ebnf-beta\nletter = [a-z] | [A-Z] | ? any other letter ? ;\n"
      "identifier = letter , { letter | digit | \"_\" } ;\n(* a comment *)\ndigit = [0-9] ;\n",
      "railroad-abnf-beta\ndate = 4DIGIT \"-\" 2DIGIT \"-\" 2DIGIT ; the calendar date\n"
      "time = 1*2DIGIT \":\" 2DIGIT\n       [ \":\" 2DIGIT ]\nname = ALPHA *( ALPHA / DIGIT / \"-\" )\nhex = %x41-5A\n",
      "railroad-peg-beta\nComment <- \"#\" (!EndOfLine .)* EndOfLine ;\nKeyword <- (\"if\" / \"else\") !IdentChar\n"
      "EndOfLine <- \"\\n\" / \"\\r\\n\" # line ends\n",
  };
  return grammars;
}

void BM_RailroadTypical(benchmark::State &state) { lumard::bench::parseEach(state, typical()); }
BENCHMARK(BM_RailroadTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string plainRules(size_t size) {
  std::string out = "railroad-beta\n";
  // The 100 spare bytes exceed the longest line, 49 bytes with five-digit numbers, so a rule
  // started below the limit cannot cross it. Each rule refers to the next, which leaves the last
  // reference without a definition.
  for (size_t i = 0; out.size() + 100 < size; ++i)
    out += "rule" + std::to_string(i) + " ::= 'a' ( b | \"c\" )* [ d ] rule" + std::to_string(i + 1) + " ;\n";
  return out;
}

std::string abnfLines(size_t size) {
  std::string out = "railroad-abnf-beta\n";
  // One rule spans three lines: the indented lines continue it, and the comment after the
  // semicolon ends with its line, not with the rule.
  for (size_t i = 0; out.size() + 100 < size; ++i)
    out += "rule" + std::to_string(i) + " = 1*DIGIT / \"x\" ; note\n    *( a / b ) 2*4c\n    %x41-5A\n";
  return out;
}

std::string pegRules(size_t size) {
  std::string out = "railroad-peg-beta\n";
  for (size_t i = 0; out.size() + 100 < size; ++i)
    out += "Rule" + std::to_string(i) + " <- &a (\"x\" / !b .)* c+ ; # note\n";
  return out;
}

std::string deepTerminals(size_t size) {
  std::string out = "railroad-beta\ndeep ::= " + std::string(150, '(');
  while (out.size() + 160 < size) out += "'t' ";
  // The loop's 160 spare bytes cover this tail of 153: the last terminal brings the text to at
  // most size - 157, so the result ends at size - 4 or less.
  return out + std::string(150, ')') + " ;\n";
}

void BM_RailroadPlain(benchmark::State &state) { lumard::bench::parseSized(state, plainRules); }
void BM_RailroadABNF(benchmark::State &state) { lumard::bench::parseSized(state, abnfLines); }
void BM_RailroadPEG(benchmark::State &state) { lumard::bench::parseSized(state, pegRules); }
void BM_RailroadDeep(benchmark::State &state) { lumard::bench::parseSized(state, deepTerminals); }
// A multiplier of 4 gives 16, 64 and 256 KiB, then 1 MiB.
BENCHMARK(BM_RailroadPlain)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RailroadABNF)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RailroadPEG)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RailroadDeep)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
