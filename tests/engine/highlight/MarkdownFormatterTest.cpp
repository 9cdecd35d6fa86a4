// Also built under AddressSanitizer with its leak checker (test-engine-lsan),
// so every path of `format` is seen to release the core's buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/document/MarkdownDocument.h"
#include "engine/highlight/MarkdownFormatter.h"

namespace lumard::test {
namespace {

using Outcome = MarkdownFormatter::Outcome;
using ParseError = MarkdownDocument::ParseError;

TEST(MarkdownFormatter, Outcomes) {
  const Outcome first = MarkdownFormatter::format(u"Title\n=====\n\n* a\n* b\n");
  ASSERT_EQ(first.kind, Outcome::Kind::formatted);
  EXPECT_NE(first.text, u"Title\n=====\n\n* a\n* b\n");
  // Already normalised: unchanged, and the buffer is still released.
  EXPECT_EQ(MarkdownFormatter::format(first.text), Outcome::unchanged());
  EXPECT_EQ(MarkdownFormatter::format(u""), Outcome::unchanged());
  // Only blank lines normalise to the empty text: formatted, not refused.
  EXPECT_EQ(MarkdownFormatter::format(u"\n\n  \n"), Outcome::formatted(u""));
  // Characters outside the Basic Multilingual Plane come back whole.
  const Outcome emoji = MarkdownFormatter::format(u"#   \U0001F600 x\n");
  ASSERT_EQ(emoji.kind, Outcome::Kind::formatted);
  EXPECT_NE(emoji.text.find(u"\U0001F600 x"), std::u16string::npos);
}

TEST(MarkdownFormatter, TooLarge) {
  const std::u16string big(size_t(LUMARD_MAX_INPUT) + 1, u'a');
  EXPECT_THROW(
      {
        try {
          MarkdownFormatter::format(big);
        } catch (const ParseError &e) {
          EXPECT_EQ(e.code(), ParseError::Code::tooLarge);
          throw;
        }
      },
      ParseError);
  // Fewer units than the limit, but more bytes once encoded.
  const std::u16string wide(size_t(LUMARD_MAX_INPUT) / 2 + 1, u'\u00E9');
  EXPECT_THROW(MarkdownFormatter::format(wide), ParseError);
  EXPECT_NO_THROW(MarkdownFormatter::format(std::u16string(size_t(LUMARD_MAX_INPUT) / 2, u'\u00E9')));
}

TEST(MarkdownFormatter, Caret) {
  struct Case {
    long caret;
    const char16_t *from, *to;
    long expected;
  };
  const Case cases[] = {
      {-3, u"ab", u"  ab", 2},         // clamped to 0, then before the first non-space unit
      {0, u"ab", u"\n\tab", 2},
      {1, u"a b", u"a  b", 3},         // white space before the next character is passed over
      {2, u"a b", u"a  b", 3},
      {3, u"a b", u"a b\n\n", 5},      // after the last non-space character: the end
      {99, u"a b", u"ab", 2},          // past the end
      {2, u"\U0001F600x", u" \U0001F600x", 3},  // a pair counts two on both sides
      {3, u"\U0001F600x", u" \U0001F600x", 4},
      {1, u"", u"abc", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MarkdownFormatter::caret(c.caret, c.from, c.to), c.expected) << c.caret;
}

// The core keeps no process-wide buffer, so formatting needs no lock.
TEST(MarkdownFormatter, FormatsFromSeveralThreadsAtOnce) {
  const std::u16string texts[] = {u"Title\n=====\n", u"* a\n* b\n", u"# ok\n", u"a  \nb\n\n\n\nc\n"};
  std::vector<Outcome> expected;
  for (const auto &t : texts) expected.push_back(MarkdownFormatter::format(t));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const size_t i = size_t(round + t) % std::size(texts);
        if (!(MarkdownFormatter::format(texts[i]) == expected[i])) ++mismatches;
      }
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace lumard::test
