// The event-model parser: typical models (time per diagram, median of
// repetitions) and texts up to 1 MiB (MB/s, steady as the size doubles):
// entities with flows and inline data, and blocks referenced from every
// entity.
#include <benchmark/benchmark.h>
#include <lumard/diagram.h>

#include <string>
#include <vector>

#include "diagram_parse_bench.h"

namespace {

const std::vector<std::string> &typical() {
  // The second model uses `[[Card]]` before the `data Card` block that defines it, the opposite
  // order to the references text.
  static const std::vector<std::string> diagrams = {
      "eventmodeling\n\ntf 01 ui ShopUI\ntf 02 cmd AddItemToCart\ntf 03 evt ItemAdded\ntf 04 rmo CartView ->> 03\n"
      "tf 05 ui CheckoutUI\ntf 06 cmd PlaceOrder\ntf 07 evt OrderPlaced\ntf 08 rmo OrderStatus ->> 07\n",
      "eventmodeling\ntitle: Payments\ntf 1 ui Screen\ntf 2 cmd Pay [[Card]]\ntf 3 evt Billing.Paid {amount: 10}\n"
      "rf 4 rmo Receipt ->> 2, 3\ntf 5 pcr Mailer\ndata Card {\n  number: string\n  expiry: string\n}\n",
  };
  return diagrams;
}

void BM_EventModelTypical(benchmark::State &state) { lumard::bench::parseEach(state, typical()); }
BENCHMARK(BM_EventModelTypical)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

std::string entities(size_t size) {
  static const char *const types[] = {"ui", "cmd", "evt", "rmo", "pcr"};
  std::string out = "eventmodeling\n";
  // The margin of 64 exceeds the longest line, 45 bytes with five-digit numbers, so the text stays
  // below the requested size, even at a full 1 MiB.
  for (size_t i = 1; out.size() + 64 < size; ++i) {
    out += "tf " + std::to_string(i) + " " + types[i % 5] + " Ctx" + std::to_string(i % 10) + ".Step" + std::to_string(i);
    // Every third entity points forward to the two numbers after it: entity 3 becomes `tf 3 rmo
    // Ctx3.Step3 ->> 4, 5`. The others carry inline data instead.
    out += i % 3 ? " {id: 1}" : " ->> " + std::to_string(i + 1) + ", " + std::to_string(i + 2);
    out += "\n";
  }
  return out;
}

// One data block serves every entity, so only the number of references grows. Its inner braces
// mean that the first `}` does not end the block.
std::string references(size_t size) {
  std::string out = "eventmodeling\ndata Card {\n  number: string\n  nested: {a: 1}\n}\n";
  for (size_t i = 1; out.size() + 40 < size; ++i) out += "tf " + std::to_string(i) + " cmd Pay [[Card]]\n";
  return out;
}

void BM_EventModelEntities(benchmark::State &state) { lumard::bench::parseSized(state, entities); }
void BM_EventModelReferences(benchmark::State &state) { lumard::bench::parseSized(state, references); }
// Each step is four times the last: 16384, 65536, 262144 and 1048576 bytes.
BENCHMARK(BM_EventModelEntities)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventModelReferences)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
