#include <gtest/gtest.h>

#include <string>

#include "platform/ui/DoubleClick.h"

using lumard::ui::doubleClickRange;

TEST(DoubleClick, SelectsTheWordSpacesOrMarkAtAnOffset) {
  struct Case {
    std::u16string text;
    size_t index;
    size_t first, last;
  };
  const Case cases[] = {
      {u"hello brave world", 0, 0, 5},
      {u"hello brave world", 8, 6, 11},
      {u"hello brave world", 11, 11, 12},  // the space
      {u"hello brave world", 16, 12, 17},
      {u"hello brave world", 99, 12, 17},  // clamped to the last character
      {u"don't stop", 2, 0, 5},            // apostrophe inside a word
      {u"a, b", 1, 1, 2},                  // punctuation alone
      {u"x \U0001F600 y", 2, 2, 4},        // an emoji is one piece
      {u"x \U0001F600 y", 3, 2, 4},        // from its low surrogate too
      {u"3.14 apples", 1, 0, 4},
      {u"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto span = doubleClickRange(c.text, c.index);
    EXPECT_EQ(span.first, c.first) << "index " << c.index;
    EXPECT_EQ(span.last, c.last) << "index " << c.index;
  }
}
