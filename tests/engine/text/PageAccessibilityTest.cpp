// How one block of the page text reads to assistive technologies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/PageAccessibility.h"

namespace lumard {
namespace {

using pageaccessibility::Block;
using pageaccessibility::blockText;

PageTextFormula inlineFormula(long location, long length, std::u16string tex) {
  return {{location, length}, std::move(tex), false};
}

TEST(PageAccessibility, BlockTexts) {
  const std::u16string bullet = u"\u2022";
  const std::u16string description = u"flowchart with 2 nodes";
  const std::u16string empty;
  const std::vector<PageTextFormula> one{inlineFormula(5, 2, u"x^2")};
  // No typeset box: nothing stands for it, it is read at its place.
  const std::vector<PageTextFormula> unboxed{inlineFormula(3, 0, u"y")};
  const std::vector<PageTextFormula> two{inlineFormula(0, 1, u"a"), inlineFormula(2, 1, u"b")};
  const std::vector<PageTextFormula> display{{{0, 0}, u"\\int f", true}};
  // A range past the string (a damaged flow) is cut at its end.
  const std::vector<PageTextFormula> past{inlineFormula(2, 9, u"z")};
  struct Case {
    Block block;
    std::u16string read;
  };
  const Case cases[] = {
      {{u"plain"}, u"plain"},
      {{u"one\u2028two"}, u"one\ntwo"},
      {{u"item", nullptr, nullptr, &bullet}, u"\u2022 item"},
      {{u"Area \uFFFC\uFFFC here", &one}, u"Area math: x^2 here"},
      {{u"abc def", &unboxed}, u"abcmath: y def"},
      {{u"\uFFFC+\uFFFC", &two, nullptr, &bullet}, u"\u2022 math: a+math: b"},
      {{u"", &display, nullptr, &bullet}, u"math: \\int f"},
      {{u"A\nB", nullptr, &description, &bullet}, u"diagram: flowchart with 2 nodes"},
      {{u"A", nullptr, &empty}, u"diagram: "},
      {{u"ab\uFFFC", &past}, u"abmath: z"},
  };
  for (const Case &c : cases) EXPECT_EQ(blockText(c.block), c.read);
}

}  // namespace
}  // namespace lumard
