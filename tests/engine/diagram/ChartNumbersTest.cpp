// The chart numbers: the display format, axis ticks, packed lists and the
// strict reading of number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "ChartScenes.h"
#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using namespace ChartLayouts;

// Whole numbers below 1e15 are written in full, other finite values with six significant digits:
// 1234567.5 becomes "1.23457e+06" while 999999999999999 keeps its digits. Negative zero and
// negative NaN lose their sign.
TEST(ChartNumbers, Format) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char *> cases[] = {
      {3.0, "3"},           {-12.0, "-12"},       {-0.0, "0"},         {999999999999999.0, "999999999999999"},
      {0.1, "0.1"},         {1.0 / 3, "0.333333"}, {1e15, "1e+15"},    {1234567.5, "1.23457e+06"},
      {1e-5, "1e-05"},      {0.5, "0.5"},         {2.25, "2.25"},      {-2.5, "-2.5"},
      {std::nan(""), "nan"}, {-std::nan(""), "nan"}, {inf, "inf"},     {-inf, "-inf"},
  };
  for (const auto &[value, text] : cases) EXPECT_EQ(format(value), text) << value;
}

TEST(ChartNumbers, Ticks) {
  using V = std::vector<double>;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ticks(0, 100, 5), (V{0, 20, 40, 60, 80, 100}));
  // The count is a target, not a limit: 7 / 5 = 1.4 lies just under the 1.41 threshold, so the
  // step stays 1 and eight ticks come back.
  EXPECT_EQ(ticks(0, 7, 5), (V{0, 1, 2, 3, 4, 5, 6, 7}));
  // The raw step 2 / 5 = 0.4 is 4 times 0.1, past the 3.16 threshold, so it rounds up to 0.5.
  EXPECT_EQ(ticks(-1, 1, 5), (V{-1, -0.5, 0, 0.5, 1}));
  EXPECT_EQ(ticks(0, 1e6, 5), (V{0, 200000, 400000, 600000, 800000, 1000000}));
  // The raw step 0.08 rounds up to 0.1, and no multiple of 0.1 lies between 0.11 and 0.19, so the
  // list is empty.
  EXPECT_EQ(ticks(0.11, 0.19, 1), V{});
  EXPECT_EQ(ticks(0, 10, 0), ticks(0, 10, 1));
  EXPECT_EQ(ticks(0, 10, -3), ticks(0, 10, 1));
  // An empty, reversed or non-finite range gives the low bound alone.
  for (const auto &[low, high] : {std::pair{3.0, 3.0}, {5.0, 1.0}, {-inf, 1.0}, {0.0, inf}, {2.0, std::nan("")}})
    EXPECT_EQ(ticks(low, high, 5), V{low}) << low << " " << high;
  // NaN never equals itself, so this case cannot join the EXPECT_EQ loop above.
  EXPECT_TRUE(std::isnan(ticks(std::nan(""), 1, 5)[0]));
  // Near zero reads as zero, not a rounding remainder.
  const V small = ticks(-0.3, 0.3, 6);
  // The search compares exactly, so a remainder such as 1e-17 in place of zero would fail.
  EXPECT_NE(std::find(small.begin(), small.end(), 0.0), small.end());
  // A bound a rounding error off a step keeps its tick: -0.3 / 0.1 is
  // -2.9999999999999996, whose ceiling alone would start at -0.2.
  for (const auto &[low, high, first, count] :
       {std::tuple{-0.3, 0.3, -0.3, size_t(7)}, {0.3, 0.9, 0.3, size_t(7)}, {-0.7, 0.0, -0.7, size_t(8)}}) {
    const V t = ticks(low, high, 5);
    ASSERT_EQ(t.size(), count) << low;
    EXPECT_NEAR(t.front(), first, 1e-12) << low;
    EXPECT_NEAR(t.back(), high, 1e-12) << low;
  }
  // At most 50, and a range too wide for doubles still ends.
  EXPECT_EQ(ticks(0, 1000, 1000).size(), 50u);
  // high - low overflows to infinity here although both bounds are finite, and only the low bound
  // is returned.
  EXPECT_EQ(ticks(-1e308, 1e308, 5), V{-1e308});
  // The high bound is the smallest positive double, so a smaller step would round to zero. Only
  // the size of the list is checked, not its ticks.
  EXPECT_LE(ticks(0, 5e-324, 1).size(), 50u);
}

TEST(ChartNumbers, Values) {
  using V = std::vector<std::string>;
  // Splitting gives one item more than there are separators, so an empty text is one empty item,
  // not an empty list.
  EXPECT_EQ(values(""), V{""});
  // The literal is split because a hex escape takes every hex digit that follows: "\x1Fb" would be
  // read as a single escape.
  EXPECT_EQ(values("a\x1F" "b"), (V{"a", "b"}));
  EXPECT_EQ(values("a\x1F"), (V{"a", ""}));
  // Only \x1F separates; \x1E stays inside its item, and spaces are not trimmed.
  EXPECT_EQ(values(" a \x1F\x1F" "1\x1E" "x"), (V{" a ", "", "1\x1E" "x"}));
}

TEST(ChartNumbers, StrictNumbers) {
  for (const auto &[text, value] : {std::pair{"0.5", 0.5}, {"-3", -3.0}, {"+2e3", 2000.0}, {".25", 0.25}, {"1E-2", 0.01}})
    EXPECT_EQ(number(text), value) << text;
  // The whole text must be a finite decimal number: blanks, units, hex and overflow each refuse
  // it.
  for (const char *text : {"", " 1", "1 ", "0x10", "inf", "nan", "-inf", "1e999", "50%", "1,5", "e5", "1e", "--1"})
    EXPECT_FALSE(number(text)) << text;
  EXPECT_EQ(integer("42"), 42);
  EXPECT_EQ(integer("+7"), 7);
  EXPECT_EQ(integer("-7"), -7);
  for (const char *text : {"", "+", "-", "+-7", "1.0", "1e3", " 1", "99999999999999999999"})
    EXPECT_FALSE(integer(text)) << text;
}

// Values past a float's 24 bits are shown as written, and so are the sums a
// figure makes of them: one reading for pies, Sankey flows and treemaps.
TEST(ChartNumbers, ValuesShownAsWritten) {
  const std::string sankeyValues = "---\nconfig:\n  sankey:\n    showValues: true\n---\nsankey\n";
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold. Through floats it would show
  // as 16777216, and the sum of two as 33554432 instead of 33554434.
  const std::tuple<test::ChartLayout, std::string, std::vector<std::string>> cases[] = {
      {pie, "pie showData\n\"Photos\" : 123456789\n\"Notes\" : 0.1", {"Photos [123456789]", "Notes [0.1]"}},
      {FigureLayouts::sankey, sankeyValues + "Budget,Roads,123456789\nBudget,Parks,98765433",
       {"Budget to Roads 123456789", "Budget 222222222", "Roads 123456789"}},
      {FigureLayouts::sankey, sankeyValues + "A,B,16777217\nA,C,16777217", {"A 33554434", "B 16777217"}},
      {FigureLayouts::treemap, "treemap\n\"All\"\n  \"Big\": 123456789\n  \"Small\": 1_000_000_001",
       {"Big 123456789", "Small 1000000001"}},
  };
  for (const auto &[layout, text, expected] : cases) {
    const DiagramScene scene = test::chartOf(layout, text);
    std::string shown = unicode::encodeUtf8(scene.description);
    for (const DiagramScene::Label &label : scene.labels) shown += "\n" + unicode::encodeUtf8(label.text);
    // A part may appear in the description or in a label; the newline between them keeps a match
    // from running across two labels.
    for (const std::string &part : expected) EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
  }
}

}  // namespace
}  // namespace lumard
