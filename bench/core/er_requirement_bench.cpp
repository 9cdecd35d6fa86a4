// The entity-relationship and requirement parsers: typical diagrams (time
// per diagram, median of repetitions) and 1 MiB texts (MB/s, steady as the
// size doubles).
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

// The first ER diagram names entities without ever giving them a block; the second adds attributes
// with keys and comments, and one relation whose cardinalities are spelled out in words. The last
// requirement diagram ends with an arrow written right to left.
const std::vector<std::string> &typical() {
  static const std::vector<std::string> diagrams = {
      "erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  ORDER ||--|{ LINE-ITEM : contains\n"
      "  CUSTOMER }|..|{ DELIVERY-ADDRESS : uses\n",
      "erDiagram\n  CAR ||--o{ NAMED-DRIVER : allows\n  CAR {\n    string registrationNumber PK\n"
      "    string make\n    string model\n    string[] parts\n  }\n  PERSON ||--o{ NAMED-DRIVER : is\n"
      "  PERSON {\n    string driversLicence PK \"The license #\"\n    string(99) firstName \"Only 99 characters\"\n"
      "    string lastName\n    int age\n  }\n  NAMED-DRIVER {\n    string carRegistrationNumber PK, FK\n"
      "    string driverLicence PK, FK\n  }\n  MANUFACTURER only one to zero or more CAR : makes\n",
      "requirementDiagram\n  requirement test_req {\n    id: 1\n    text: the test text.\n    risk: high\n"
      "    verifymethod: test\n  }\n  element test_entity {\n    type: simulation\n  }\n"
      "  test_entity - satisfies -> test_req\n",
      "requirementDiagram\n  requirement test_req {\n    id: 1\n    text: \"the test text.\"\n    risk: high\n"
      "    verifymethod: test\n  }\n  functionalRequirement test_req2 {\n    id: 1.1\n    text: the second test text.\n"
      "    risk: low\n    verifymethod: inspection\n  }\n  performanceRequirement test_req3 {\n    id: 1.2\n"
      "    text: the third test text.\n    risk: medium\n    verifymethod: demonstration\n  }\n"
      "  element test_entity {\n    type: simulation\n  }\n  element test_entity2 {\n    type: word doc\n"
      "    docRef: reqs/test_entity\n  }\n  test_entity - satisfies -> test_req2\n  test_req - traces -> test_req2\n"
      "  test_req - contains -> test_req3\n  test_entity2 - verifies -> test_req\n  test_req <- copies - test_entity2\n",
  };
  return diagrams;
}

void BM_ErRequirementTypical(benchmark::State &state) {
  lumard::bench::parseEach(state, typical());
}
BENCHMARK(BM_ErRequirementTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string relationships(size_t size) {
  std::string out = "erDiagram\n";
  for (size_t i = 0; out.size() < size; ++i) {
    // The step of 7 shares no factor with 1000, so the right-hand names also pass through all 1000
    // entities, and no entity is ever paired with itself.
    const std::string a = "E" + std::to_string(i % 1000), b = "E" + std::to_string((i * 7 + 1) % 1000);
    // Two rounds in three use the symbols and the third uses words. Round 0 writes E0 and E1 in
    // words; round 1000 meets the same pair again but in symbols, as 1000 % 3 is 1. Past 1000
    // rounds the pairs repeat, so relationships pile up over a fixed set of entities.
    out += i % 3 ? a + " ||--o{ " + b + " : \"rel " + std::to_string(i) + "\"\n"
                 : a + " one or more optionally to zero or many " + b + " : x\n";
  }
  return out;
}

// Unlike relationships, this text gains a new name every round, so the table of requirements grows
// with the size.
std::string fields(size_t size) {
  std::string out = "requirementDiagram\n";
  for (size_t i = 0; out.size() < size; ++i) {
    const std::string n = std::to_string(i);
    // The target i / 2 is never above i, and the block is written before its relation, so the
    // target is already declared: r5 traces to r2, and r0 to itself. The distance back grows with
    // i, so lookups reach far behind the current line instead of staying near it.
    out += "requirement r" + n + " {\n  id: " + n + "\n  text: \"the text of " + n +
           "\"\n  risk: high\n  verifymethod: test\n}\nr" + n + " - traces -> r" + std::to_string(i / 2) + "\n";
  }
  return out;
}

void BM_ErManyRelationships(benchmark::State &state) { lumard::bench::parseSized(state, relationships); }
void BM_RequirementManyFields(benchmark::State &state) { lumard::bench::parseSized(state, fields); }
BENCHMARK(BM_ErManyRelationships)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequirementManyFields)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
