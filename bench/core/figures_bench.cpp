// The figure parser: one generated text per mode (MB/s, steady as the size
// doubles): Sankey rows over a few hundred names, nested treemap sections,
// packet fields and Venn sets with unions.
#include <benchmark/benchmark.h>

#include <string>

#include "diagram_parse_bench.h"

namespace {

std::string sankeyRows(size_t size) {
  std::string out = "sankey-beta\n";
  // Sources are quoted and targets bare, over the same 300 names. Row 0 is `"Node 0",Node 1,1.5`;
  // row 300 repeats that pair with 10.5. No row links a node to itself, and the values stay
  // between 1.5 and 97.5.
  for (size_t i = 0; out.size() < size; ++i)
    out += "\"Node " + std::to_string(i % 300) + "\",Node " + std::to_string((i * 7 + 1) % 300) + "," +
           std::to_string(i % 97 + 1) + ".5\n";
  return out;
}

std::string treemapSections(size_t size) {
  std::string out = "treemap-beta\n";
  for (size_t i = 0; out.size() < size; ++i)
    out += std::string((i % 6) * 2, ' ') + (i % 6 == 5 ? "\"Leaf " + std::to_string(i) + "\": 12" : "Section " + std::to_string(i)) + "\n";
  return out;
}

std::string packetFields(size_t size) {
  std::string out = "packet-beta\n";
  // Each field is 8 bits wide, so the two forms interlock: `0-7`, then `+8` for bits 8 to 15, then
  // `16-23`. Changing one width alone would break the sequence.
  for (size_t i = 0; out.size() < size; ++i)
    out += i % 2 ? "+8: \"Flags " + std::to_string(i) + "\"\n" : std::to_string(i * 8) + "-" + std::to_string(i * 8 + 7) + ": Byte\n";
  return out;
}

std::string vennSets(size_t size) {
  std::string out = "venn-beta\n";
  // Rounds 0 and 1 declare S0 and S1, and round 2 joins them. Numbers with i % 3 == 2 never name a
  // set, so i - 1 and i - 2 always refer to sets already declared, and i - 2 can't wrap below
  // zero.
  for (size_t i = 0; out.size() < size; ++i)
    out += i % 3 == 2 ? "union S" + std::to_string(i - 1) + ", S" + std::to_string(i - 2) + " [Both]\n"
                      : "set S" + std::to_string(i) + ":" + std::to_string(i) + "[\"Set " + std::to_string(i) + "\"]\n";
  return out;
}

void BM_FigureSankey(benchmark::State &state) { lumard::bench::parseSized(state, sankeyRows); }
void BM_FigureTreemap(benchmark::State &state) { lumard::bench::parseSized(state, treemapSections); }
void BM_FigurePacket(benchmark::State &state) { lumard::bench::parseSized(state, packetFields); }
void BM_FigureVenn(benchmark::State &state) { lumard::bench::parseSized(state, vennSets); }
BENCHMARK(BM_FigureSankey)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigureTreemap)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigurePacket)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigureVenn)->RangeMultiplier(2)->Range(256 << 10, 1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
