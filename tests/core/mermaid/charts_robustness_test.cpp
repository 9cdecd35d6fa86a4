// Hostile chart texts on a worker-sized stack, under a memory limit in the
// plain build: each gives a result, with a clear error or none.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "diagram_support.h"
#include "worker_limits.h"

namespace lumard::mermaid::testing {
namespace {

// Feeds the chart parser texts of up to 1 MiB and random bytes, and checks that each parse names
// its diagram type and that a failure carries a message. hostileCharts builds its texts before any
// limit applies. Both tests then call summarize inside onSmallStack, itself inside
// underMemoryLimit, so parsing meets both limits at once.
constexpr size_t kMiB = 1 << 20;

struct Hostile {
  const char *name;
  std::string text;
  int type;
};

std::vector<Hostile> hostileCharts() {
  std::vector<Hostile> out;
  // An unclosed "[" or "{" gathers the rest of the text into one statement.
  out.push_back({"xy unclosed", "xychart\nx-axis [a, " + std::string(kMiB - 64, ',') + "\n", 17});
  out.push_back({"quadrant unclosed", "quadrantChart\nA: [" + std::string(kMiB - 64, '\n') , 9});
  out.push_back({"radar unclosed", "radar-beta\ncurve c{" + std::string(kMiB - 64, '{'), 22});
  out.push_back({"pie unclosed", "pie\n\"a\": 1\n[" + std::string(kMiB - 64, 'x'), 8});
  // Each slice takes 5 bytes, so filling 1 MiB gives about 209,700 slices, enough for the 200,000
  // elements the first test asks for.
  std::string slices = "pie showData\n";
  while (slices.size() < kMiB - 32) slices += "\"\":1\n";
  out.push_back({"200,000 slices", slices, 8});
  std::string axes = "radar-beta\naxis ";
  // 262,144 commas part 262,145 empty pieces, and an empty piece counts as an axis.
  axes += std::string(kMiB / 4, ',');
  out.push_back({"a quarter million radar axes", axes, 22});
  std::string bars = "xychart\nbar [";
  for (size_t i = 0; bars.size() < kMiB - 32; ++i) bars += "1 \"x\",";
  out.push_back({"long bar list", bars + "]", 17});
  return out;
}

TEST(ChartRobustness, HostileChartsGiveAResultOrAClearError) {
  const std::vector<Hostile> inputs = hostileCharts();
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
  // Index 4 is the slices text, so the push order in hostileCharts matters: an entry put in before
  // it would shift this check to another chart.
  EXPECT_GE(summarize(inputs[4].text).elements, 200000u);
}

TEST(ChartRobustness, RandomBytesGiveAResultOrAClearError) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(59);
  std::string bytes(1 << 18, '\0');
  for (char &c : bytes) c = char(rng());
  underMemoryLimit([&] {
    onSmallStack([&] {
      for (const char *header : {"pie\n", "xychart\n", "quadrantChart\n", "radar-beta\n"}) {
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
