/*
 * Checks how entity references, backslash escapes and emoji shortcodes are turned into UTF-8, from
 * the lookup tables up to the C interface. The table tests pin down order and known rows, the
 * matcher tests then look up table names inside text, and the decode tests run whole strings
 * through both modes. A matched reference carries its code points, while a matched emoji carries
 * an index into the emoji table. Expected multi-byte text is built with the same encode function
 * that decoding relies on, so its byte counts have a test of their own.
 */
#include "md/entities.h"

#include <lumard/lumard.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumard::md;

namespace {

// The pointer refers to the string's own storage, so the string has to outlive the call that uses
// it.
const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Decodes in two passes: a call with no buffer and zero capacity measures the result, then a
// second call fills a string of exactly that size. Both calls must report the same length, so
// "a&amp;b" gives 3 twice.
std::string decoded(const std::string &s, DecodeMode mode) {
  size_t n = decode(nullptr, 0, bytes(s), s.size(), mode);
  std::string out(n, '\0');
  EXPECT_EQ(decode(reinterpret_cast<uint8_t *>(out.data()), out.size(), bytes(s), s.size(), mode), n);
  return out;
}

// Builds expected text from code points. The length encode returns decides how much of the
// four-byte buffer is appended, so 0xA9 adds two bytes and an invalid code point adds none.
std::string utf8(std::initializer_list<uint32_t> cps) {
  std::string out;
  for (uint32_t cp : cps) {
    uint8_t buf[4];
    size_t n = encode(buf, sizeof buf, 0, cp);
    out.append(reinterpret_cast<char *>(buf), n);
  }
  return out;
}

}  // namespace

TEST(EntityTable, CountsAndOrder) {
  size_t twoCodePoints = 0;
  for (size_t i = 0; i < kNamedReferenceCount; ++i) {
    // A second value of zero means the name stands for a single code point.
    if (kNamedReferences[i].second) ++twoCodePoints;
    if (i) {
      // Strictly less, not just in order: two equal names would fail here as well.
      EXPECT_LT(referenceName(i - 1), referenceName(i)) << i;
    }
  }
  EXPECT_EQ(twoCodePoints, 93u);
  // Upper-case names sort before lower-case ones.
  EXPECT_EQ(referenceName(0), "AElig");
  EXPECT_EQ(referenceName(kNamedReferenceCount - 1), "zwnj");
  std::vector<std::string_view> legacy;
  // The legacy table stores positions in the main table rather than names, so a change to the main
  // table's order has to be carried over to it.
  for (uint16_t index : kLegacyReferences) legacy.push_back(referenceName(index));
  EXPECT_EQ(legacy.front(), "AElig");
  EXPECT_EQ(legacy[1], "AMP");
  EXPECT_EQ(legacy[2], "Aacute");
  EXPECT_EQ(legacy.back(), "yuml");
  for (size_t i = 1; i < legacy.size(); ++i) EXPECT_LT(legacy[i - 1], legacy[i]);
}

TEST(EmojiTable, CountsOrderAndTellingRows) {
  for (size_t i = 1; i < kEmojiCount; ++i) EXPECT_LT(emojiShortcode(i - 1), emojiShortcode(i)) << i;
  // The rows take both ends of the table and some between. "zero" shows that one shortcode can
  // give several code points: a digit, a variation selector and a keycap mark.
  struct Row {
    const char *name;
    std::string emoji;
  } rows[] = {
      {"+1", utf8({0x1F44D})},           {"-1", utf8({0x1F44E})},
      {"100", utf8({0x1F4AF})},          {"1234", utf8({0x1F522})},
      {"smile", utf8({0x1F604})},        {"tada", utf8({0x1F389})},
      {"white_check_mark", utf8({0x2705})}, {"zero", utf8({0x30, 0xFE0F, 0x20E3})},
      {"zzz", utf8({0x1F4A4})},
  };
  for (const Row &row : rows) {
    ptrdiff_t index = findEmoji(row.name);
    // Stops before the cast below, which would turn a result of -1 into a huge index.
    ASSERT_GE(index, 0) << row.name;
    EXPECT_EQ(emojiBytes(size_t(index)), row.emoji) << row.name;
  }
  EXPECT_EQ(findEmoji("+1"), 0);
  EXPECT_EQ(findEmoji("zzz"), ptrdiff_t(kEmojiCount - 1));
  for (size_t i = 0; i < kEmojiCount; ++i) {
    std::string_view name = emojiShortcode(i);
    ASSERT_TRUE(!name.empty() && name.size() <= kMaxShortcode) << i;
    ASSERT_FALSE(emojiBytes(i).empty()) << i;
  }
}

// Zero, surrogates and values above 0x10FFFF still match but yield 0xFFFD, whereas too many digits
// is no match at all. Leading zeros count as digits: "&#0000065;" has seven and gives 0x41,
// "&#00000065;" has eight and stays plain text although its value is the same. Names are
// case-sensitive, so "&Amp;" fails where "&amp;" and "&AMP;" pass.
TEST(MatchReference, NamedAndNumeric) {
  struct Case {
    std::string text;
    bool matches;
    uint32_t first, second;
  } cases[] = {
      {"&amp;", true, 0x26, 0},
      {"&AMP;", true, 0x26, 0},
      {"&Amp;", false, 0, 0},
      {"&amp", false, 0, 0},
      {"&NotEqualTilde;", true, 0x2242, 0x338},
      {"&nosuchname;", false, 0, 0},
      {"&;", false, 0, 0},
      {"&#0;", true, 0xFFFD, 0},
      {"&#xD800;", true, 0xFFFD, 0},
      {"&#x110000;", true, 0xFFFD, 0},
      {"&#X41;", true, 0x41, 0},
      {"&#x10FFFF;", true, 0x10FFFF, 0},
      {"&#x0000041;", false, 0, 0},  // seven hexadecimal digits
      {"&#9999999;", true, 0xFFFD, 0},
      {"&#1234567;", true, 0xFFFD, 0},
      {"&#0000065;", true, 0x41, 0},
      {"&#00000065;", false, 0, 0},  // eight decimal digits
      {"&#;", false, 0, 0},
      {"&#x;", false, 0, 0},
      {"&#65", false, 0, 0},
      {"&" + std::string(33, 'a') + ";", false, 0, 0},
  };
  for (const Case &c : cases) {
    auto m = matchReference(bytes(c.text), c.text.size(), 0);
    ASSERT_EQ(m.has_value(), c.matches) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->end, c.text.size()) << c.text;
    EXPECT_EQ(m->first, c.first) << c.text;
    EXPECT_EQ(m->second, c.second) << c.text;
  }
  // Every table name round-trips, and a match ends at its own `;`.
  for (size_t i = 0; i < kNamedReferenceCount; ++i) {
    std::string text = "&" + std::string(referenceName(i)) + ";tail";
    auto m = matchReference(bytes(text), text.size(), 0);
    ASSERT_TRUE(m) << text;
    // The two extra bytes are the ampersand and the semicolon: for "AElig" the match ends at 7 and
    // leaves "tail" unread.
    EXPECT_EQ(m->end, referenceName(i).size() + 2);
    EXPECT_EQ(m->first, kNamedReferences[i].first);
  }
}

TEST(MatchReference, LegacyNamesTakeTheLongest) {
  std::string text = "&notin x";
  auto m = matchLegacyReference(bytes(text), text.size(), 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end, 4u);  // "not" is a legacy name, "notin" needs its `;`
  EXPECT_EQ(m->first, 0xACu);
  text = "&AElig";
  m = matchLegacyReference(bytes(text), text.size(), 0);
  ASSERT_TRUE(m);
  // The input has no semicolon, so the match ends right after the name, at the end of the text.
  EXPECT_EQ(m->end, 6u);
  EXPECT_EQ(m->first, 0xC6u);
  text = "&zwnj";
  // A name from the main table that is not a legacy one needs its semicolon, so this finds
  // nothing.
  EXPECT_FALSE(matchLegacyReference(bytes(text), text.size(), 0));
}

TEST(MatchEmoji, Shortcodes) {
  struct Case {
    std::string text;
    ptrdiff_t index;  // -1: no match
  } cases[] = {
      {":+1:", 0},
      {":smile:", findEmoji("smile")},
      {":Smile:", -1},
      {":smile", -1},
      {"::", -1},
      {":no_such_emoji:", -1},
      {":" + std::string(41, 'a') + ":", -1},
      {":smile :", -1},
  };
  for (const Case &c : cases) {
    auto m = matchEmoji(bytes(c.text), c.text.size(), 0);
    if (c.index < 0) {
      EXPECT_FALSE(m) << c.text;
      continue;
    }
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(m->index, uint32_t(c.index));
    // The end lies past the closing colon, so it equals the length of the whole text.
    EXPECT_EQ(m->end, c.text.size());
  }
  // The longest shortcode (40 bytes) still matches.
  for (size_t i = 0; i < kEmojiCount; ++i) {
    std::string text = ":" + std::string(emojiShortcode(i)) + ":";
    auto m = matchEmoji(bytes(text), text.size(), 0);
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(m->index, i);
  }
}

// The modes part ways at a backslash. For "\&amp;" the references mode keeps the backslash and
// decodes what follows, while the other mode uses the backslash up on the ampersand, leaving
// "amp;" as plain text. A backslash before a letter or at the end of the input stays in both
// modes.
TEST(Decode, ModesAndCapacity) {
  struct Case {
    std::string in, references, escapes;
  } cases[] = {
      {"a&amp;b", "a&b", "a&b"},
      {"&amp", "&amp", "&amp"},
      {"\\a\\*", "\\a\\*", "\\a*"},
      {"\\&amp;", "\\&", "&amp;"},
      {"x\\", "x\\", "x\\"},
      {"&NotEqualTilde;", utf8({0x2242, 0x338}), utf8({0x2242, 0x338})},
      {"&#00000065;", "&#00000065;", "&#00000065;"},
      {"&#x110000;", utf8({0xFFFD}), utf8({0xFFFD})},
      {"&copy;&#169;", utf8({0xA9, 0xA9}), utf8({0xA9, 0xA9})},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(decoded(c.in, DecodeMode::references), c.references) << c.in;
    EXPECT_EQ(decoded(c.in, DecodeMode::referencesAndEscapes), c.escapes) << c.in;
  }
  // A short buffer gets a prefix and never a byte past its capacity.
  std::string in = "&copy; 2026";
  uint8_t buf[8];
  // Fills the buffer with a value the output does not contain, so a byte written past the capacity
  // shows up.
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  EXPECT_EQ(decode(buf, 1, bytes(in), in.size(), DecodeMode::references), 7u);
  EXPECT_EQ(buf[0], 0xC2);
  EXPECT_EQ(buf[1], 0xEE);
}

TEST(Encode, LengthsAndInvalidValues) {
  uint8_t buf[4];
  EXPECT_EQ(encode(buf, 4, 0, 0x41), 1u);
  EXPECT_EQ(encode(buf, 4, 0, 0x7FF), 2u);
  EXPECT_EQ(encode(buf, 4, 0, 0xFFFF), 3u);
  EXPECT_EQ(encode(buf, 4, 0, 0x10FFFF), 4u);
  EXPECT_EQ(encode(buf, 4, 0, 0xD800), 0u);
  EXPECT_EQ(encode(buf, 4, 0, 0x110000), 0u);
  // With no room at all the needed length is still reported, which is what lets decode measure
  // with a null buffer.
  EXPECT_EQ(encode(buf, 0, 0, 0x1F600), 4u);
}

// The C function undoes escapes as well as references, so the backslash before the underscore goes
// and "&amp;" becomes "&". Its argument order differs from decode: input first, output last.
TEST(ExportedDecode, ReferencesAndEscapes) {
  std::string in = "http://a/b\\_c?x=1&amp;y=2";
  size_t n = lumard_decode(bytes(in), in.size(), nullptr, 0);
  std::string out(n, '\0');
  ASSERT_EQ(lumard_decode(bytes(in), in.size(), reinterpret_cast<uint8_t *>(out.data()), n), n);
  EXPECT_EQ(out, "http://a/b_c?x=1&y=2");
}

TEST(ExportedEmoji, IndexesAndEnd) {
  // Starts at a value that is not a valid result here, so a length left unset would be noticed.
  size_t len = 99;
  const uint8_t *p = lumard_emoji(0, &len);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), len), utf8({0x1F44D}));
  // 1913 is one past the last emoji. The end is signalled by a length of zero, not by a null
  // pointer, so callers have to test the length.
  p = lumard_emoji(1913, &len);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(len, 0u);
  lumard_emoji(1912, &len);
  EXPECT_EQ(len, 4u);  // zzz
}
