// The rows of a laid table a band of the page meets: every line and rule in
// the band is among them, and a band of a huge table finds only its own.
#include <gtest/gtest.h>

#include <string>

#include "DrawingSupport.h"
#include "engine/draw/BlockRows.h"
#include "support/Sanitized.h"

namespace lumard {
namespace {

using Tag = FlowBlock::Kind::Tag;

// Rows of one to four lines at a narrow width, a short row and empty cells.
std::string mixedTable(int rows) {
  std::string table = "| a | b | c |\n|---|:-:|--:|\n";
  for (int r = 0; r < rows; ++r) {
    const std::string words(size_t(r % 4) * 30, 'w');
    std::string wrapped;
    for (size_t k = 0; k < words.size(); k += 6) wrapped += words.substr(k, 6) + " ";
    table += r % 7 == 3 ? "| only |\n" : "| " + std::to_string(r) + " | " + wrapped + " | |\n";
  }
  return table;
}

struct Band {
  double top, bottom;
};

bool meets(double y0, double y1, const Band &band) { return !(y1 < band.top || y0 > band.bottom); }

TEST(BlockRows, HoldEveryLineAndRuleOfTheBand) {
  const auto layout = test::layoutOf(mixedTable(60), 320);
  const LaidBlock &laid = layout->laid[test::blockOf(*layout, Tag::table)];
  ASSERT_GT(laid.rules.size(), 50u);
  for (double top = -30; top < laid.height + 30; top += 7) {
    for (double height : {0.0, 3.0, 40.0, 250.0}) {
      const Band band{top, top + height};
      const BlockRows rows = rowsMeeting(laid, band.top, band.bottom, 0);
      for (size_t k = 0; k < laid.lines.size(); ++k) {
        const LineBox &line = laid.lines[k];
        if (!meets(line.origin.y - line.ascent, line.origin.y + line.descent, band)) continue;
        EXPECT_TRUE(k >= rows.firstLine && k < rows.endLine) << "line " << k << " at " << top << "+" << height;
      }
      for (size_t r = 0; r < laid.rules.size(); ++r) {
        if (!meets(laid.rules[r].minY(), laid.rules[r].maxY(), band)) continue;
        EXPECT_TRUE(r >= rows.firstRule && r < rows.endRule) << "rule " << r << " at " << top << "+" << height;
      }
    }
  }
}

TEST(BlockRows, ABlockWithoutRulesIsOneRow) {
  const auto layout = test::layoutOf("one\ntwo three four five six seven eight nine ten eleven twelve\n", 120);
  const LaidBlock &laid = layout->laid[test::blockOf(*layout, Tag::paragraph)];
  ASSERT_GT(laid.lines.size(), 1u);
  const BlockRows rows = rowsMeeting(laid, 1000, 2000, 0);
  EXPECT_EQ(rows.firstLine, 0u);
  EXPECT_EQ(rows.endLine, laid.lines.size());
  EXPECT_EQ(rows.endRule, 0u);
}

// A band of a tall table visits the rows it shows, wherever it lies: the
// work of drawing a screen does not grow with the rows above or below.
TEST(BlockRows, ABandOfAHugeTableFindsOnlyItsRows) {
  const int count = test::sanitized() ? 4'000 : 40'000;
  std::string table = "|a|b|\n|-|-|\n";
  for (int r = 0; r < count; ++r) table += "|x|y|\n";
  const auto layout = test::layoutOf(table);
  const LaidBlock &laid = layout->laid[test::blockOf(*layout, Tag::table)];
  ASSERT_EQ(laid.rules.size(), size_t(count) + 1);
  for (double top : {0.0, laid.height / 2, laid.height - 500}) {
    const BlockRows rows = rowsMeeting(laid, top, top + 500, 40);
    EXPECT_LE(rows.endRule - rows.firstRule, 30u) << top;
    EXPECT_LE(rows.endLine - rows.firstLine, 60u) << top;
    EXPECT_GT(rows.endLine, rows.firstLine) << top;
  }
}

}  // namespace
}  // namespace lumard
