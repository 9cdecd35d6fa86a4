#include <gtest/gtest.h>

#include "engine/text/TextSelection.h"

namespace lumard {
namespace {

TEST(TextSelection, RangeInBlock) {
  const TextSelection s{{3, 6}, {2, 4}};  // made backwards: start and end still order
  EXPECT_EQ(s.start(), (TextPosition{2, 4}));
  EXPECT_EQ(s.range(3, 10), (text::TextRange{0, 6}));
  EXPECT_EQ(s.range(2, 9), (text::TextRange{4, 5}));
  EXPECT_EQ(s.range(4, 10), std::nullopt);
  EXPECT_EQ(s.range(1, 10), std::nullopt);
  EXPECT_EQ((TextSelection{{2, 4}, {2, 4}}).range(2, 10), std::nullopt);
  // Offsets past a block's text are clamped, never out of range.
  EXPECT_EQ(s.range(2, 3), std::nullopt);
  EXPECT_EQ(s.range(3, 2), (text::TextRange{0, 2}));
}

}  // namespace
}  // namespace lumard
