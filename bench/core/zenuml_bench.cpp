// The ZenUML parser: typical diagrams (time per diagram, median of
// repetitions) and texts up to 1 MiB (MB/s, steady as the size doubles):
// many calls, deeply nested blocks, one long call chain.
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

// Sets a fixed list of small diagrams against three generated texts that each stretch one
// dimension: the number of statements, the depth of blocks, or the length of a single statement.
// Comparing their rates shows which dimension costs the parser more. Each generator reserves room
// for its ending, so its text stays below the requested size.
const std::vector<std::string> &typical() {
  static const std::vector<std::string> diagrams = {
      "zenuml\n  title Order\n  @Actor Client\n  @Database DB\n  // places an order\n"
      "  order = Client.placeOrder(items) {\n    OrderService.validate(items)\n"
      "    if (valid) {\n      id = DB.insert(order)\n      return id\n    } else {\n"
      "      @return error\n    }\n  }\n",
      "zenuml\n  @Boundary UI as \"Web page\"\n  @Control Ctl\n  UI->Ctl: submit\n  Ctl.handle() {\n"
      "    try {\n      repo = new Repository(conn)\n      repo.save(form)\n    } catch (IOException e) {\n"
      "      Ctl->UI: failed\n    } finally {\n      repo.close()\n    }\n  }\n",
      "zenuml\n  A.start() {\n    while (more) {\n      B.next()\n      par {\n        C.a()\n        D.b()\n"
      "      }\n    }\n    opt(debug) { Logger.log(\"done\") }\n    section(cleanup) { A.stop() }\n  }\n",
  };
  return diagrams;
}

void BM_ZenUMLTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_ZenUMLTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string calls(size_t size) {
  std::string out = "zenuml\n";
  // Participants repeat every 50 calls and methods every 7, so there are 350 different pairs
  // however long the text is.
  for (size_t i = 0; out.size() + 40 < size; ++i)
    out += "r = P" + std::to_string(i % 50) + ".m" + std::to_string(i % 7) + "(x)\n";
  return out;
}

std::string nestedBlocks(size_t size) {
  std::string out = "zenuml\n";
  size_t depth = 0;
  // Depth must count each opened block, as it sets the number of closing braces below. A level
  // takes 17 bytes and one brace, so 1,024,000 bytes give about 30,000 levels in little more than
  // half the size.
  while (out.size() + 20 < size / 2) {
    out += "loop (l) {\nA.m()\n";
    ++depth;
  }
  return out + std::string(depth, '}');
}

std::string chain(size_t size) {
  std::string out = "zenuml\nA";
  while (out.size() + 10 < size) out += ".b";
  // The call's parentheses come only here, so the whole text is one statement: at 1,024,000 bytes,
  // 511,991 links follow the first name.
  return out + "()";
}

void BM_ZenUMLCalls(benchmark::State &state) { lumard::bench::parseSized(state, calls); }
void BM_ZenUMLNestedBlocks(benchmark::State &state) { lumard::bench::parseSized(state, nestedBlocks); }
void BM_ZenUMLCallChain(benchmark::State &state) { lumard::bench::parseSized(state, chain); }
// Sizes run 256, 512 and 1000 KiB, the last step being slightly less than a doubling.
BENCHMARK(BM_ZenUMLCalls)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZenUMLNestedBlocks)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZenUMLCallChain)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
