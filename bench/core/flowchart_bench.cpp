// The flowchart parser: typical diagrams (time per diagram, median of
// repetitions) and texts of 256 KiB to 1 MiB that would go quadratic if the
// parser rescanned (MB/s should stay steady as the size doubles).
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

const std::vector<std::string> &typical() {
  // The list is wider than plain flowcharts: the fifth entry starts with front matter and the last
  // is a use case diagram, all read through the same parse call.
  static const std::vector<std::string> diagrams = {
      "flowchart TD\n  A[Christmas] -->|Get money| B(Go shopping)\n  B --> C{Let me think}\n"
      "  C -->|One| D[Laptop]\n  C -->|Two| E[iPhone]\n  C -->|Three| F[fa:fa-car Car]\n",
      "graph LR\n  start([Start]) --> load[Load config]\n  load --> ok{Valid?}\n  ok -- yes --> run[[Run job]]\n"
      "  ok -- no --> fail>Report error]\n  run --> db[(Database)]\n  run -.-> log[/Log line/]\n"
      "  db ==> done((Done))\n  classDef warn fill:#fee,stroke:#c00\n  class fail warn\n",
      "flowchart LR\n  subgraph dev[Development]\n    code[Write code] --> pr[Open pull request]\n  end\n"
      "  subgraph ci[Continuous Integration]\n    direction TB\n    build[Build] --> test[Run tests]\n"
      "    test --> gate{Tests pass?}\n  end\n  subgraph cd[Deployment]\n    stage[Staging] --> prod[Production]\n"
      "  end\n  pr --> build\n  gate -->|Yes| stage\n  gate -->|No| code\n  linkStyle 0 stroke:#0a0\n",
      "flowchart TD\n  Form@{ shape: manual-input, label: \"User fills in form\" }\n"
      "  Docs@{ shape: docs, label: \"Uploaded documents\" }\n  DB@{ shape: cyl, label: \"Customer database\" }\n"
      "  Form --> Docs --> DB\n  DB --> Form & Docs\n  style DB fill:#eef\n",
      "---\ntitle: Orders\n---\nflowchart LR\n  accTitle: Order flow\n  accDescr: How an order moves\n"
      "  cart[Cart] --> pay{Pay} -->|card| bank[Bank] --> receipt[\"`**Receipt**`\"]\n"
      "  pay -->|cash| till[Till] --> receipt\n  click cart \"https://example.com\"\n",
      "usecase-beta\n  actor Customer\n  systemBoundary Shop\n    usecase Browse\n    usecase Buy\n  end\n"
      "  Customer --> Browse\n  Customer --> Buy : \"checks out\"\n  note on Buy: \"Needs an account\"\n",
  };
  return diagrams;
}

void BM_FlowchartTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_FlowchartTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Everything after the header is a single line, so any step that went back to the start of the
// line for each link would show up as falling throughput.
std::string longLine(size_t size) {
  std::string out = "flowchart LR\n  n0";
  // Edge ids never repeat, while node names wrap at 5000: link 5000 leads back to n0. Counting
  // starts at 1 because n0 is already written.
  for (size_t i = 1; out.size() < size; ++i) out += " e" + std::to_string(i) + "@--> n" + std::to_string(i % 5000);
  return out + "\n";
}

std::string nestedSubgraphs(size_t size) {
  std::string out = "flowchart TB\n";
  size_t depth = 0;
  // Only half the size goes to the opening lines, and the `end` lines add about an eighth of that,
  // so the text comes out well short of the size asked for. Throughput stays right because it is
  // computed from the real length. The smallest run already nests over 4,000 levels.
  while (out.size() < size / 2) {
    // The node `shared` is named again at every level, so each nested subgraph mentions it.
    out += "subgraph s" + std::to_string(depth) + "\nshared --> n" + std::to_string(depth) + "\n";
    ++depth;
  }
  // One `end` per opened subgraph; depth must count exactly the openings for the text to balance.
  for (size_t i = 0; i < depth; ++i) out += "end\n";
  return out;
}

// The same five nodes recur in every subgraph, and each round adds four edges, since `a & b & c
// --> d` stands for three. Subgraphs and edges grow while the node set stays fixed.
std::string sharedIds(size_t size) {
  std::string out = "flowchart LR\n";
  for (size_t i = 0; out.size() < size; ++i)
    out += "subgraph g" + std::to_string(i) + "\n  a & b & c --> d\n  d --> e[Edge case]\nend\n";
  // The id `a`, a node in every round so far, finally becomes a subgraph's id, after all the edges
  // that use it.
  return out + "a\nsubgraph a\nend\n";
}

void BM_FlowchartLongLine(benchmark::State &state) { lumard::bench::parseSized(state, longLine); }
void BM_FlowchartNestedSubgraphs(benchmark::State &state) { lumard::bench::parseSized(state, nestedSubgraphs); }
void BM_FlowchartSharedIds(benchmark::State &state) { lumard::bench::parseSized(state, sharedIds); }
BENCHMARK(BM_FlowchartLongLine)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowchartNestedSubgraphs)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowchartSharedIds)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
