// Hostile figure texts on a worker-sized stack, under a memory limit in the
// plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

// Runs the figure parsers over very large or random texts and checks that each keeps its diagram
// type and that a failure carries a message. The crafted texts are built first, then summarize
// runs on each one inside onSmallStack, which itself runs inside underMemoryLimit.
constexpr size_t kMiB = 1 << 20;

struct Hostile {
  const char *name;
  std::string text;
  int type;
};

std::vector<Hostile> hostileFigures() {
  std::vector<Hostile> out;
  std::string chain = "sankey-beta\n";
  for (size_t i = 0; chain.size() < kMiB - 32; ++i) chain += std::to_string(i) + "," + std::to_string(i + 1) + ",1\n";
  out.push_back({"1 MiB chain", chain, 16});
  // After the opening quote comes an even number of quotes, which pair up as doubled quotes, so
  // the field stays open to the end of the text.
  out.push_back({"1 MiB CSV line", "sankey-beta\n\"" + std::string(kMiB - 32, '"') + ",b,1", 16});
  std::string column = "sankey-beta\n";
  for (int i = 0; i < 1000; ++i) column += "S,T" + std::to_string(i) + ",1\n";
  out.push_back({"1,000 nodes in a column", column, 16});
  out.push_back({"all bits", "packet-beta\n0-4294967295: all\n", 19});
  std::string counts = "packet-beta\n";
  for (int i = 0; i < 1000; ++i) counts += "+4294967295: x\n";
  out.push_back({"repeated largest counts", counts, 19});
  std::string deep = "treemap-beta\n";
  // Each row is indented one blank more than the last, which nests about 1,020 levels in half a
  // MiB.
  for (size_t i = 0; deep.size() < kMiB / 2; ++i) deep += std::string(i % 4000, ' ') + "n: 1\n";
  out.push_back({"deep treemap", deep, 23});
  std::string unions = "venn-beta\nset A\nunion ";
  unions += std::string(kMiB - 64, ',') + "A";
  out.push_back({"long union", unions, 24});
  return out;
}

TEST(FigureRobustness, HostileFiguresGiveAResultOrAClearError) {
  const std::vector<Hostile> inputs = hostileFigures();
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const Hostile &input : inputs) {
        EXPECT_LE(input.text.size(), kMiB) << input.name;
        const Summary s = summarize(input.text);
        EXPECT_EQ(s.type, input.type) << input.name;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << input.name;
          EXPECT_GE(s.line, 1u) << input.name;
        }
      }
    });
  });
  // Index 4 is "repeated largest counts", so this breaks if the list above is reordered. The first
  // count fits and the second passes the last bit number.
  EXPECT_EQ(summarize(inputs[4].text).error, "`+4294967295` isn't a bit count");
}

TEST(FigureRobustness, RandomBytesGiveAResultOrAClearError) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(66);
  std::string bytes(1 << 18, '\0');
  for (char &c : bytes) c = char(rng());
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const char *header : {"sankey-beta\n", "treemap-beta\n", "packet-beta\n", "venn-beta\n"}) {
        const Summary s = summarize(header + bytes);
        EXPECT_NE(s.type, 0) << header;
        if (s.hasError) {
          EXPECT_FALSE(s.error.empty()) << header;
        }
      }
    });
  });
}

}  // namespace
}  // namespace lumard::mermaid::testing
