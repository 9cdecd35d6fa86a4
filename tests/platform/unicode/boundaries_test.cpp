/*
 * Checks text boundaries, case mapping, character categories and percent decoding against fixed
 * strings. Boundary offsets count UTF-16 units and mark where a piece ends, so 0 is not listed and
 * the text's length is. The functions given byte strings work in UTF-8.
 */
#include "platform/unicode/Boundaries.h"
#include "platform/unicode/CaseMapping.h"
#include "platform/unicode/Category.h"
#include "platform/unicode/Percent.h"

#include <gtest/gtest.h>

namespace lumard::unicode {
namespace {

TEST(BoundariesTest, GraphemesKeepEmojiSequencesAndMarksTogether) {
  // e + combining acute, a family emoji (ZWJ sequence), a flag, then "x".
  const std::u16string text = u"e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EAx";
  // The family is three surrogate pairs and two joiners, 8 units from 2 to 10; the flag is two
  // pairs, 4 units up to 14.
  const std::vector<std::size_t> expected = {2, 10, 14, 15};
  EXPECT_EQ(boundaries(BoundaryKind::grapheme, text), expected);
  TextSpan span = graphemeAt(text, 5);
  EXPECT_EQ(span.first, 2u);
  EXPECT_EQ(span.last, 10u);
  // An index past the end gives a span starting at the text's end.
  EXPECT_EQ(graphemeAt(text, 99).first, text.size());
}

TEST(BoundariesTest, WordsAndLines) {
  EXPECT_EQ(boundaries(BoundaryKind::word, u"hi, you"), (std::vector<std::size_t>{2, 3, 4, 7}));
  std::vector<LineBreak> breaks = lineBreaks(u"one two\nthree");
  ASSERT_EQ(breaks.size(), 3u);
  EXPECT_EQ(breaks[0].offset, 4u);
  EXPECT_FALSE(breaks[0].mandatory);
  EXPECT_EQ(breaks[1].offset, 8u);
  EXPECT_TRUE(breaks[1].mandatory);
  // The end of the text counts as a break too.
  EXPECT_EQ(breaks[2].offset, 13u);
  // Ideographs break between each other.
  EXPECT_EQ(lineBreaks(u"中文字").size(), 3u);
  EXPECT_TRUE(lineBreaks(u"").empty());
}

TEST(CaseMappingTest, FoldsAndLowers) {
  EXPECT_EQ(foldCase(u"Straße"), u"strasse");
  EXPECT_EQ(toLower(u"ÀÉÎ"), u"àéî");
  EXPECT_EQ(toLowerUtf8("MiXed"), "mixed");
  EXPECT_EQ(toLowerUtf8("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

TEST(CategoryTest, GeneralCategoriesAndProperties) {
  EXPECT_EQ(generalCategory(U'A'), GeneralCategory::Lu);
  EXPECT_EQ(generalCategory(U'中'), GeneralCategory::Lo);
  EXPECT_EQ(generalCategory(U'\u0301'), GeneralCategory::Mn);
  EXPECT_EQ(generalCategory(U'-'), GeneralCategory::Pd);
  EXPECT_EQ(generalCategory(U'\u2028'), GeneralCategory::Zl);
  EXPECT_EQ(generalCategory(U'\U000E0000'), GeneralCategory::Cn);
  EXPECT_TRUE(isEmojiPresentation(U'\U0001F600'));
  // U+263A is an emoji that is shown as text by default.
  EXPECT_FALSE(isEmojiPresentation(U'\u263A'));
  EXPECT_TRUE(isDefaultIgnorable(U'\u200D'));
  EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
}

TEST(PercentTest, DecodesOrRefuses) {
  EXPECT_EQ(removePercentEncoding("a%20b%C3%A9"), "a b\xC3\xA9");
  EXPECT_EQ(removePercentEncoding("100%"), std::nullopt);
  EXPECT_EQ(removePercentEncoding("%4"), std::nullopt);
  EXPECT_EQ(removePercentEncoding("%zz"), std::nullopt);
  EXPECT_EQ(removePercentEncoding("%FF"), std::nullopt);  // not UTF-8
  // An encoded U+FFFD is valid input, so refusal cannot be decided by finding that character in
  // the decoded text.
  EXPECT_EQ(removePercentEncoding("%EF%BF%BD"), "\xEF\xBF\xBD");
  EXPECT_EQ(removePercentEncoding(""), "");
}

}  // namespace
}  // namespace lumard::unicode
