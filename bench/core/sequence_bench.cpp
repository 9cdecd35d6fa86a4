// The sequence parser: typical diagrams (time per diagram, median of
// repetitions) and 1 MiB texts (MB/s, steady as the size doubles).
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

// Measures the parser on a fixed list of small diagrams and on two generated shapes, one flat and
// one deep. The flat text grows only in messages, while the deep one grows in open fragments, so a
// cost that depends on nesting shows in the second alone. Both generators take a byte size as a
// target rather than a strict limit.
const std::vector<std::string> &typical() {
  static const std::vector<std::string> diagrams = {
      "sequenceDiagram\n  Alice->>John: Hello John, how are you?\n  John-->>Alice: Great!\n"
      "  Alice-)John: See you later!\n",
      "sequenceDiagram\n  autonumber\n  actor U as User\n  participant W as Web\n  participant D@{ \"type\": \"database\" }\n"
      "  U->>+W: Sign in\n  W->>D: Find user\n  D-->>W: Record\n  alt valid\n    W-->>U: Welcome\n  else invalid\n"
      "    W-->>U: Try again\n  end\n  W-->>-U: Done\n  note over U,W: wrap: sessions last an hour\n",
      "sequenceDiagram\n  box Aqua Front\n    participant B as Browser\n  end\n  box rgb(200,200,255) Back\n"
      "    participant S as Server\n    participant Q as Queue\n  end\n  loop every minute\n    B->>S: poll\n"
      "    S-xQ: enqueue\n  end\n  par fan out\n    S->>Q: a\n  and\n    S->>Q: b\n  end\n"
      "  rect rgb(0, 255, 0)\n    Q--)S: ack\n  end\n  destroy Q\n",
  };
  return diagrams;
}

void BM_SequenceTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_SequenceTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string messages(size_t size) {
  std::string out = "sequenceDiagram\n";
  // The size is tested before each append, so the text may pass it by up to 12 bytes. The modulo
  // keeps 50 participants at every size, with P49 sending to P0.
  for (size_t i = 0; out.size() < size; ++i)
    out += "P" + std::to_string(i % 50) + "->>P" + std::to_string((i + 1) % 50) + ": m\n";
  return out;
}

std::string nestedFragments(size_t size) {
  std::string out = "sequenceDiagram\n";
  size_t depth = 0;
  // Only half the size goes to openings, since each 16-byte level needs 4 more bytes to close. For
  // 1,024,000 bytes that gives 31,999 levels and 639,996 bytes.
  while (out.size() < size / 2) {
    out += "loop l\nA->>B: x\n";
    ++depth;
  }
  for (size_t i = 0; i < depth; ++i) out += "end\n";
  return out;
}

void BM_SequenceMessages(benchmark::State &state) { lumard::bench::parseSized(state, messages); }
void BM_SequenceNestedFragments(benchmark::State &state) { lumard::bench::parseSized(state, nestedFragments); }
// The sizes are 256, 512 and 1000 KiB; the last leaves room for the overshoot below 1 MiB.
BENCHMARK(BM_SequenceMessages)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceNestedFragments)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
