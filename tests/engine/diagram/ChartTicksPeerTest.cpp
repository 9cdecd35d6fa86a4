// ChartLayouts::ticks against npm d3-array's `ticks` over two thousand
// random ranges (tests/fixtures/charts/d3-ticks.tsv, made by
// scripts/charts/d3-ticks): the same ticks, to rounding, but for two
// known differences. d3 takes a step up where the ratio of the raw step
// to its power of ten reaches sqrt(2), sqrt(10) or sqrt(50) exactly, these
// where it reaches 1.41, 3.16 or 7.07; and d3 asks again with a count of 2
// when a count of 1 finds no tick, where these stay empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/diagram/charts/ChartNumbers.h"

namespace lumard {
namespace {

// d3 makes each tick as a whole multiple (or fraction) of the step, while
// these add the step again and again: they may differ in the last bits.
bool near(double a, double b, double span) { return std::fabs(a - b) <= 1e-9 * span; }

bool same(const std::vector<double> &a, const std::vector<double> &b, double span) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!near(a[i], b[i], span)) return false;
  return true;
}

// The raw step's ratio to its power of ten falls between a rounded
// threshold and the exact one.
bool betweenThresholds(double low, double high, int count) {
  const double raw = (high - low) / std::max(count, 1);
  const double ratio = raw / std::pow(10.0, std::floor(std::log10(raw)));
  for (const auto [rounded, exact] : {std::pair{1.41, std::sqrt(2.0)}, {3.16, std::sqrt(10.0)}, {7.07, std::sqrt(50.0)}})
    if (ratio >= rounded && ratio < exact) return true;
  return false;
}

TEST(ChartTicks, MatchD3ArrayOnRandomRanges) {
  std::ifstream in(LUMARD_FIXTURES_DIR "/charts/d3-ticks.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0, thresholds = 0, retries = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double low = 0, high = 0;
    int count = 0;
    fields >> low >> high >> count;
    std::vector<double> d3;
    for (double v; fields >> v;) d3.push_back(v);
    ++rows;
    const std::vector<double> ours = ChartLayouts::ticks(low, high, count);
    if (same(ours, d3, high - low)) continue;
    if (count == 1 && ours.empty() && same(ChartLayouts::ticks(low, high, 2), d3, high - low)) {
      ++retries;
    } else if (betweenThresholds(low, high, count)) {
      ++thresholds;
    } else {
      ADD_FAILURE() << "ticks(" << low << ", " << high << ", " << count << "): " << ours.size() << " ticks, d3 "
                    << d3.size();
    }
  }
  EXPECT_EQ(rows, 2000);
  // Both differences occur, and rarely.
  EXPECT_GT(retries, 0);
  EXPECT_GT(thresholds, 0);
  EXPECT_LT(retries + thresholds, rows / 10);
  std::printf("d3 ticks: %d ranges, %d differ at a threshold, %d by d3's retry with count 2\n", rows, thresholds,
              retries);
}

}  // namespace
}  // namespace lumard
