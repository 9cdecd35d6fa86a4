// The class and state parsers: typical diagrams (time per diagram, median of
// repetitions) and 1 MiB texts (MB/s, steady as the size doubles).
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

const std::vector<std::string> &typical() {
  // The first class diagram gives members both as `Animal : ...` lines and inside braces, and the
  // second adds a namespace, generics, an annotation and a note. The last state diagram has a
  // composite cut in two by `--`, a fork and a multi-line note.
  static const std::vector<std::string> diagrams = {
      "classDiagram\n  Animal <|-- Duck\n  Animal <|-- Fish\n  Animal : +int age\n  Animal : +String gender\n"
      "  Animal: +isMammal() bool\n  Animal: +mate()\n  class Duck{\n    +String beakColor\n    +swim()\n"
      "    +quack()\n  }\n  class Fish{\n    -int sizeInFeet\n    -canEat()\n  }\n",
      "classDiagram\n  direction LR\n  namespace Shapes.Base {\n    class Shape~T~ {\n      <<interface>>\n"
      "      +area()$ double\n    }\n  }\n  Shape~T~ \"1\" *-- \"many\" Point : has\n  Square ..|> Shape\n"
      "  note for Square \"four equal sides\"\n  cssClass \"Square,Point\" highlight\n  style Point fill:#f9f\n",
      "stateDiagram-v2\n  [*] --> Still\n  Still --> [*]\n  Still --> Moving\n  Moving --> Still\n"
      "  Moving --> Crash\n  Crash --> [*]\n",
      "stateDiagram-v2\n  state Active {\n    [*] --> NumLockOff\n    NumLockOff --> NumLockOn : EvNumLockPressed\n"
      "    --\n    [*] --> CapsLockOff\n    CapsLockOff --> CapsLockOn : EvCapsLockPressed\n  }\n"
      "  state fork_state <<fork>>\n  [*] --> fork_state\n  fork_state --> Active\n"
      "  note right of Active\n    two regions\n  end note\n  state \"Waiting for input\" as W\n  W : idle\n",
  };
  return diagrams;
}

void BM_ClassStateTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_ClassStateTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The class names wrap at 500 while the field names stay unique, so a larger text means more
// members per class, not more classes: about a dozen each at 256 KiB and over forty at the top
// size.
std::string members(size_t size) {
  std::string out = "classDiagram\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string c = "C" + std::to_string(i % 500);
    // Round 0 writes a field for C0 and `C0 <|-- C1`, naming C1 before its own first member. Round
    // 499 links C499 back to C0, and round 500 repeats the C0 to C1 relation with a new field.
    out += c + " : +List~int~ field" + std::to_string(i) + "\n" + c + " <|-- C" + std::to_string((i + 1) % 500) + "\n";
  }
  return out;
}

std::string cutComposites(size_t size) {
  std::string out = "stateDiagram-v2\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    // `[*]` is the start on the left of an arrow and the end on the right. Each composite closes
    // before the next opens, so the number of composites grows but the nesting depth does not.
    out += "state C" + n + " {\n[*] --> A" + n + "\nA" + n + " --> [*]\n--\nB" + n + " : waits\n}\n";
  }
  return out;
}

void BM_ClassMembersAndRelations(benchmark::State &state) { lumard::bench::parseSized(state, members); }
void BM_StateCutComposites(benchmark::State &state) { lumard::bench::parseSized(state, cutComposites); }
BENCHMARK(BM_ClassMembersAndRelations)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateCutComposites)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
