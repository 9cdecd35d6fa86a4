/*
 * Checks conversion between UTF-8, UTF-16 and scalar values, above all how malformed input is
 * repaired with U+FFFD rather than refused.
 */
#include "platform/unicode/Utf.h"

#include <gtest/gtest.h>

namespace lumard::unicode {
namespace {

TEST(UtfTest, RepairsEachMaximalIllFormedSubpartWithOneReplacement) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"café"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\x80" "b", u"a\uFFFDb"},                  // lone continuation byte
      {"\xE1\x80" "A", u"\uFFFDA"},                // truncated 3-byte sequence: one U+FFFD
      {"\xF0\x9F\x98", u"\uFFFD"},                 // truncated at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong lead: each byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeUtf8(c.bytes), c.text) << c.bytes;
    // The length is asked of the raw bytes and must agree with the decoder, repairs included, so a
    // change to one repair rule has to reach both.
    EXPECT_EQ(utf16Length(c.bytes), c.text.size()) << c.bytes;
  }
}

TEST(UtfTest, RoundTripsAndReplacesLoneSurrogates) {
  // Holds sequences of one, two, three and four bytes, the last needing a surrogate pair in
  // UTF-16.
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  EXPECT_EQ(encodeUtf8(decodeUtf8(text)), text);
  EXPECT_EQ(encodeUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(decodeUtf8Scalars("a\xF0\x9F\x98\x80"), U"a\U0001F600");
  std::u16string_view pair = u"\U0001F600";
  std::size_t i = 0;
  EXPECT_EQ(decodeUtf16Scalar(pair, i), U'\U0001F600');
  // The index has moved past both halves of the pair.
  EXPECT_EQ(i, 2u);
}

}  // namespace
}  // namespace lumard::unicode
