#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "NodeTree.h"
#include "engine/layout/Breaker.h"
#include "engine/flow/TextBuilder.h"
#include "engine/layout/TextMeasurer.h"
#include "engine/layout/TextWindows.h"
#include "engine/layout/TypesetterBreaks.h"
#include "engine/layout/WordWidthCache.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"
#include "platform/text/Typesetter.h"

namespace lumard::test {
namespace {

using text::TextRange;
using Lines = std::vector<TextRange>;
using FontKey = TextBuilder::FontKey;
using Flag = MarkdownDocument::Flag;

// Feeds a breaker one word of `units` units and `width` points.
void word(Breaker &b, long units, double width) {
  b.openWord();
  b.wordWidth += width;
  b.position += units;
}
void space(Breaker &b, double width) {
  b.closeWord();
  b.pendingSpace += width;
  b.position += 1;
}

TEST(Breaker, WrapsBeforeTheWordThatDoesNotFit) {
  // "aaa bbb": aaa 30, space 5, bbb 30; the limit lies between 30 and 65.
  Breaker b(50, 50, 0);
  word(b, 3, 30);
  space(b, 5);
  word(b, 3, 30);
  EXPECT_EQ(b.finish(), (Lines{{0, 4}, {4, 3}}));
  EXPECT_FALSE(b.overflowed);
}

TEST(Breaker, WideWordStaysOnItsEmptyLineAndOverflows) {
  Breaker b(20, 20, 0);
  word(b, 8, 80);
  EXPECT_EQ(b.finish(), (Lines{{0, 8}}));
  EXPECT_TRUE(b.overflowed);

  Breaker within(20, 20, 0);  // half a point over is still a fit
  word(within, 2, 20.4);
  within.closeWord();
  EXPECT_FALSE(within.overflowed);
}

TEST(Breaker, AWordTooWideForItsLineBreaksAtItsMarks) {
  // "aaa " then a word of 9 units, 90 wide, with marks after its 3rd and
  // 6th unit; each line takes as many pieces as fit.
  const auto feed = [](Breaker &b) {
    word(b, 3, 30);
    space(b, 5);
    word(b, 9, 90);
    b.markBreak(6, 60);
    b.markBreak(3, 30);
  };
  Breaker b(50, 50, 0);
  feed(b);
  EXPECT_EQ(b.finish(), (Lines{{0, 4}, {4, 3}, {7, 3}, {10, 3}}));
  EXPECT_FALSE(b.overflowed);
  Breaker wider(70, 70, 0);
  feed(wider);
  EXPECT_EQ(wider.finish(), (Lines{{0, 4}, {4, 6}, {10, 3}}));
  // A word that fits its line keeps its marks unused.
  Breaker whole(100, 100, 0);
  feed(whole);
  EXPECT_EQ(whole.finish(), (Lines{{0, 4}, {4, 9}}));
  // A piece wider than the line still overflows.
  Breaker narrow(35, 35, 0);
  word(narrow, 9, 90);
  narrow.markBreak(5, 50);
  EXPECT_EQ(narrow.finish(), (Lines{{0, 4}, {4, 5}}));
  EXPECT_TRUE(narrow.overflowed);
}

TEST(Breaker, LinesAfterASoftWrapUseTheContinuationLimit) {
  // Each word is 30 wide; the first line takes two, later lines only one.
  Breaker b(70, 40, 0);
  for (int i = 0; i < 4; ++i) {
    word(b, 1, 30);
    space(b, 5);
  }
  EXPECT_EQ(b.finish(), (Lines{{0, 4}, {4, 2}, {6, 2}}));
  EXPECT_FALSE(b.overflowed);

  // A word that fits the first limit but not the continuation overflows.
  Breaker narrow(100, 40, 0);
  word(narrow, 1, 90);
  space(narrow, 5);
  word(narrow, 1, 60);
  narrow.closeWord();
  EXPECT_TRUE(narrow.overflowed);
}

TEST(Breaker, HardBreakEndsTheLineAndResetsTheLimit) {
  Breaker b(70, 40, 0);
  word(b, 1, 50);
  space(b, 5);
  word(b, 1, 30);  // wraps: continuation from here
  b.hardBreak(1);
  EXPECT_FALSE(b.softWrapped);
  word(b, 1, 60);  // the full limit again
  EXPECT_EQ(b.finish(), (Lines{{0, 2}, {2, 2}, {4, 1}}));
  EXPECT_FALSE(b.overflowed);

  Breaker trailing(70, 70, 0);  // a break at the end leaves no empty line
  word(trailing, 1, 10);
  trailing.hardBreak(1);
  EXPECT_EQ(trailing.finish(), (Lines{{0, 2}}));
  EXPECT_EQ(Breaker(10, 10, 0).finish(), (Lines{{0, 0}}));
}

TEST(Breaker, TabsAdvanceToTheNextStop) {
  struct Case {
    double pen, interval, stop;
  };
  for (const Case &c : {Case{10, 32, 32}, Case{32, 32, 64}, Case{0, 32, 32}, Case{10, 0, 10}}) {
    Breaker b(1000, 1000, c.interval);
    if (c.pen > 0) word(b, 1, c.pen);
    b.tab();
    EXPECT_DOUBLE_EQ(b.lineWidth + b.pendingSpace, c.stop) << c.pen << " / " << c.interval;
  }
}

class TextMeasurerTest : public ::testing::Test {
 protected:
  // A paragraph of one text node.
  uint32_t paragraph(std::string_view text) {
    uint32_t p = tree.node(0, Kind::paragraph, text);
    tree.node(p, Kind::text, text);
    return p;
  }
  void build() {
    document = tree.document();
    builder = std::make_unique<TextBuilder>(document, styleAt(16), ImageSizes{});
    measurer = std::make_unique<TextMeasurer>(*builder);
  }
  double w(std::string_view s, FontKey key = FontKey{false, false, false, 16}) {
    return measurer->width(s, key, 0);
  }
  std::optional<Lines> lines(uint32_t block, double width) {
    return measurer->breakInlines(*document, block, 16, false, 0, width);
  }

  NodeTree tree;
  std::shared_ptr<MarkdownDocument> document;
  std::unique_ptr<TextBuilder> builder;
  std::unique_ptr<TextMeasurer> measurer;
};

TEST_F(TextMeasurerTest, AaaBbbBreaksAfterTheSpace) {
  uint32_t p = paragraph("aaa bbb");
  build();
  const double limit = (w("aaa") + w("aaa bbb")) / 2;
  EXPECT_EQ(lines(p, limit), (Lines{{0, 4}, {4, 3}}));
  EXPECT_EQ(lines(p, 1000), (Lines{{0, 7}}));
}

TEST_F(TextMeasurerTest, OverWideWordFallsBackToTheTypesetter) {
  uint32_t p = paragraph("a supercalifragilistic b");
  build();
  EXPECT_EQ(lines(p, w("supercali")), std::nullopt);
  EXPECT_TRUE(lines(p, w("supercalifragilistic") + 1).has_value());
}

TEST_F(TextMeasurerTest, HyphenBreaks) {
  struct Case {
    std::string text;
    Lines narrow;  // at a width too small for any two segments
  };
  std::vector<Case> cases = {
      {"well-known", {{0, 5}, {5, 5}}},  // a break after the hyphen
      {"-x", {{0, 2}}},                  // a leading hyphen is not a break
      {"a- b", {{0, 4}}},                // not split at the hyphen
      {"x-", {{0, 2}}},                  // nothing after the hyphen
  };
  std::vector<uint32_t> blocks;
  for (const Case &c : cases) blocks.push_back(paragraph(c.text));
  build();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Wide enough for any one segment, narrower than "well-known".
    Breaker b(w("known") + 1, w("known") + 1, 0);
    ASSERT_TRUE(measurer->scan(cases[i].text, FontKey{false, false, false, 16}, 0, b));
    EXPECT_EQ(b.finish(), cases[i].narrow) << cases[i].text;
  }
  // The whole of "well-known" is as wide as its two halves.
  EXPECT_NEAR(w("well-") + w("known"), w("well-known"), 0.5);
}

TEST_F(TextMeasurerTest, RefusedScriptsUseTheTypesetter) {
  std::vector<std::string> refused = {"漢", "ไทย", "ខ្មែរ", "ｘ", "\xF0\xA0\x80\x80", "မြန်"};
  std::vector<uint32_t> blocks;
  for (const auto &s : refused) blocks.push_back(paragraph("plain words " + s + " more"));
  uint32_t accented = paragraph("café naïve Ελληνικά русский 😀");
  build();
  for (size_t i = 0; i < refused.size(); ++i) EXPECT_EQ(lines(blocks[i], 1000), std::nullopt) << refused[i];
  // Other scripts with spaces stay on the fast path; the emoji is two units.
  EXPECT_EQ(lines(accented, 10000), (Lines{{0, 30}}));
}

TEST_F(TextMeasurerTest, FastPathAgreesWithTheTypesetterOnLatinText) {
  const uint32_t blocks[] = {
      paragraph("The quick brown fox jumps over the lazy dog, and then it sleeps for a while "
                "under an old oak tree beside the winding river near the village."),
      // Tabs advance to the typesetter's stops while measuring too.
      paragraph("Tab\tseparated\twords\tin\tprose\tkeep\ttheir\tstops\tas\tthey\tare\tdrawn\tin\tthe\tcolumn."),
  };
  build();
  for (uint32_t p : blocks) {
    const text::AttributedString text = builder->inlines(p, 16, false, 0);
    for (double width : {80.0, 120.0, 200.0, 333.0, 404.0, 500.0, 2000.0}) {
      auto fast = lines(p, width);
      ASSERT_TRUE(fast.has_value()) << width;
      EXPECT_EQ(*fast, typesetterBreaks(text, width, 0)) << p << " at " << width;
    }
  }
}

// Code split into pieces by escapes (`<code>main\.tex</code>`) is one word
// with one gap at each end, as the text builder draws it; a code span of
// the same text measures alike.
TEST_F(TextMeasurerTest, ConsecutiveCodePiecesMeasureAsOneWord) {
  const auto codeParagraph = [&](std::initializer_list<const char *> pieces) {
    uint32_t p = tree.node(0, Kind::paragraph, "x");
    tree.node(p, Kind::text, "see ");
    uint32_t code = tree.node(p, Kind::span, "", uint8_t(Flag::html), tag("code"));
    for (const char *piece : pieces) tree.node(code, Kind::text, piece);
    tree.node(p, Kind::text, " and more words after it to wrap");
    return p;
  };
  const uint32_t split = codeParagraph({"main", ".", "tex"});
  const uint32_t dashes = codeParagraph({"-", "-", "opt"});
  const uint32_t whole = tree.node(0, Kind::paragraph, "x");
  tree.node(whole, Kind::text, "see ");
  tree.node(whole, Kind::codeSpan, "main.tex");
  tree.node(whole, Kind::text, " and more words after it to wrap");
  build();
  const auto splitRange = measurer->widthRange(*document, split, 16, false, 0);
  const auto wholeRange = measurer->widthRange(*document, whole, 16, false, 0);
  EXPECT_NEAR(splitRange.min, wholeRange.min, 1e-6);
  EXPECT_NEAR(splitRange.max, wholeRange.max, 1e-6);
  for (uint32_t p : {split, dashes}) {
    const text::AttributedString text = builder->inlines(p, 16, false, 0);
    for (double width : {100.0, 130.0, 170.0, 230.0, 2000.0}) {
      auto fast = lines(p, width);
      ASSERT_TRUE(fast.has_value()) << width;
      EXPECT_EQ(*fast, typesetterBreaks(text, width, 0)) << p << " at " << width;
    }
  }
}

// Measuring once onto a tape (as a table does for its cells) gives the
// width range and, at any width, the lines of the two walks it replaces;
// content that needs the typesetter leaves nothing on the tape.
TEST_F(TextMeasurerTest, RecordedContentBreaksAsTheWalkDoes) {
  std::vector<uint32_t> blocks = {
      paragraph("The quick brown fox jumps over the well-known lazy dog"),
      paragraph("Tab\tseparated  words,   runs of spaces and x-"),
      paragraph("supercalifragilisticexpialidocious"),
  };
  uint32_t mixed = tree.node(0, Kind::paragraph, "x");
  tree.node(mixed, Kind::text, "code ");
  tree.node(mixed, Kind::codeSpan, "a-b c");
  tree.node(mixed, Kind::text, " and");
  tree.node(mixed, Kind::hardBreak, "");
  tree.node(tree.node(mixed, Kind::emphasis, ""), Kind::text, "after a break");
  tree.node(mixed, Kind::softBreak, "");
  tree.node(mixed, Kind::entity, "&amp;");
  blocks.push_back(mixed);
  const uint32_t refused = paragraph("plain \xE6\xBC\xA2 words");
  build();
  BreakTape tape;
  tape.word(1, 1);  // steps before a cell's are not its own
  for (uint32_t p : blocks) {
    for (bool bold : {false, true}) {
      const size_t from = tape.size();
      const auto measured = measurer->measure(*document, p, 16, bold, 0.25, tape);
      ASSERT_TRUE(measured.recorded) << p;
      const auto range = measurer->widthRange(*document, p, 16, bold, 0.25);
      EXPECT_EQ(measured.range.min, range.min) << p;
      EXPECT_EQ(measured.range.max, range.max) << p;
      for (double width : {10.0, 60.0, 97.5, 150.0, 333.0, 2000.0}) {
        EXPECT_EQ(TextMeasurer::breakRecorded(tape, from, tape.size(), width),
                  measurer->breakInlines(*document, p, 16, bold, 0.25, width))
            << p << " at " << width;
      }
    }
  }
  const size_t before = tape.size();
  EXPECT_FALSE(measurer->measure(*document, refused, 16, false, 0, tape).recorded);
  EXPECT_EQ(tape.size(), before);
}

// A huge paragraph measured in parts over the cores, its text cut where
// runs of spaces start, breaks into the lines of one walk: hyphens, runs of
// spaces, tabs and styled pieces at any cut.
TEST_F(TextMeasurerTest, HugeParagraphsBreakInPartsAsInOneWalk) {
  const char *words[] = {"lorem", "well-known", "x-", "ipsum", "a", "dolor\tsit", "consectetur-adipiscing", "elit"};
  std::string text;
  for (int i = 0; text.size() < 5 * TextMeasurer::partBytes; ++i) {
    text += words[i % 8];
    text += std::string(size_t(1 + i % 3), ' ');
  }
  const uint32_t plain = paragraph(text);
  const uint32_t styled = tree.node(0, Kind::paragraph, text);  // huge in the source too
  tree.node(styled, Kind::text, std::string_view(text).substr(0, 3 * TextMeasurer::partBytes + 17));
  tree.node(tree.node(styled, Kind::emphasis, ""), Kind::text, std::string_view(text).substr(5, 2 * TextMeasurer::partBytes));
  tree.node(styled, Kind::codeSpan, "a - b  c");
  tree.node(styled, Kind::softBreak, "");
  tree.node(styled, Kind::text, std::string_view(text).substr(11, TextMeasurer::partBytes + 3));
  build();
  for (uint32_t p : {plain, styled}) {
    for (double width : {40.0, 181.25, 300.0, 641.5}) {
      const auto inParts = measurer->breakInlines(*document, p, 16, false, 0.5, width);
      EXPECT_EQ(inParts, measurer->breakInlines(*document, p, 16, false, 0.5, width, SIZE_MAX, {}, false)) << p << " at " << width;
      if (width > 100) {
        ASSERT_TRUE(inParts.has_value()) << p << " at " << width;
        EXPECT_GT(inParts->size(), 100u);
      }
    }
  }
}

// Pieces with no space between them (half a million footnote marks) make
// one word: once it is wider than any line the paragraph overflows,
// whatever follows, and the walk reads no further. The walk asks `stop`
// every 4,096 pieces it reads.
TEST_F(TextMeasurerTest, AWalkEndsOnceItsOpenWordIsWiderThanAnyLine) {
  const uint32_t marks = tree.node(0, Kind::paragraph, "");
  for (int i = 0; i < 20000; ++i) tree.node(tree.node(marks, Kind::emphasis, ""), Kind::text, std::to_string(i));
  const uint32_t fits = tree.node(0, Kind::paragraph, "");
  for (int i = 0; i < 20000; ++i) {
    tree.node(tree.node(fits, Kind::emphasis, ""), Kind::text, "12");
    tree.node(fits, Kind::text, " ");
  }
  build();
  for (size_t lineLimit : {size_t(40), SIZE_MAX}) {
    size_t asked = 0;
    const std::function<bool()> stop = [&] {
      ++asked;
      return false;
    };
    EXPECT_EQ(measurer->breakInlines(*document, marks, 16, false, 0, 300, lineLimit, stop, false), std::nullopt);
    EXPECT_EQ(asked, 0u) << lineLimit;
    // Words that fit their lines are walked to the end (or to the last line
    // wanted).
    const auto lines = measurer->breakInlines(*document, fits, 16, false, 0, 300, lineLimit, stop, false);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size() == 40, lineLimit == 40);
  }
}

TEST_F(TextMeasurerTest, CodeWrapsWithTheHangingIndentAndTabs) {
  uint32_t code = tree.withAux(0, Kind::codeBlock, "x", "");
  tree.node(code, Kind::text, "aaaa bbbb cccc dddd");
  tree.node(code, Kind::text, "\tx");
  uint32_t empty = tree.node(0, Kind::codeBlock, "");
  build();
  const PageLayoutStyle &style = builder->style;
  const FontKey mono{false, false, true, style.fontSize * style.codeScale};
  const double cell = w(" ", mono);
  // Ten cells on the first line, six after a wrap.
  auto result = measurer->breakCode(*document, code, 10 * cell + 0.1, 4 * cell);
  EXPECT_EQ(result, (Lines{{0, 10}, {10, 5}, {15, 5}, {20, 2}}));
  // A tab stop is four cells: "\tx" fits in five.
  EXPECT_EQ(measurer->breakCode(*document, code, 5 * cell + 0.1, 0).value_or(Lines{}).back(), (TextRange{20, 2}));
  EXPECT_EQ(measurer->breakCode(*document, code, 3 * cell, 0), std::nullopt);
  EXPECT_EQ(measurer->breakCode(*document, empty, 100, 0), (Lines{{0, 0}}));
}

TEST(WordWidthCache, EmptiedWholeWhenOverItsLimit) {
  EXPECT_EQ(WordWidthCache::sharedLimit, 250'000u);
  WordWidthCache cache(3);
  auto key = [](int i) { return WordKey{0, FontKey{false, false, false, 16}, 0, std::to_string(i)}; };
  for (int i = 0; i < 4; ++i) cache.store(key(i), i);  // holds limit + 1
  EXPECT_EQ(cache.size(), 4u);
  cache.store(key(9), 9);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(key(0)), std::nullopt);
  EXPECT_EQ(cache.find(key(9)), 9.0);
  // Keys differ by every field; -0 and +0 kern are one key.
  WordKey a = key(1), b = key(1);
  b.kern = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(WordKeyHash{}(a), WordKeyHash{}(b));
  b.faces = 1;
  EXPECT_NE(a, b);
}

TEST(TypesetterBreaks, NarrowLinesHoldWholeClusters) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  text::Attributes attributes;
  attributes.font = PageLayoutStyle::readerDefault().body;
  // An emoji (a surrogate pair), e + combining acute, a flag (two pairs).
  const std::u16string s = u"\U0001F600e\u0301\U0001F1EB\U0001F1F7x";
  const text::AttributedString text(s, attributes);
  for (double width : {0.0, -5.0, 1.0}) {
    EXPECT_EQ(typesetterBreaks(text, width, 0), (Lines{{0, 2}, {2, 2}, {4, 4}, {8, 1}})) << width;
  }
  EXPECT_TRUE(typesetterBreaks(text::AttributedString(), 100, 0).empty());
}

TEST(TypesetterBreaks, HangingIndentAfterSoftWrapsOnly) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  text::Attributes attributes;
  attributes.font = PageLayoutStyle::readerDefault().body;
  const text::AttributedString text(u"aa aa aa\naa aa", attributes);
  const double two = text::Line::make(text::AttributedString(u"aa aa", attributes)).width();
  // "aa aa " fits the first line; after the soft wrap only "aa " fits.
  auto lines = typesetterBreaks(text, two + 1, two / 2);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], (TextRange{0, 6}));
  EXPECT_EQ(lines[1], (TextRange{6, 3}));   // ends with the line feed
  EXPECT_EQ(lines[2], (TextRange{9, 5}));  // full width again after it
}

// The breaks a typesetter of the whole text suggests, line after line.
Lines wholeBreaks(const text::AttributedString &text, double width) {
  const text::Typesetter typesetter(text);
  Lines lines;
  for (long start = 0; start < text.length();) {
    long n = typesetter.suggestLineBreak(start, width);
    if (n <= 0) n = text.composedCharacterRange(start).end() - start;
    lines.push_back({start, n});
    start += n;
  }
  return lines;
}

TEST(TypesetterBreaks, HugeTextsBreakAWindowAtATimeAsTheWholeTextDoes) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  text::Attributes attributes;
  attributes.font = PageLayoutStyle::readerDefault().body;
  // Words, paragraphs, and words longer than a window broken between clusters.
  std::u16string words;
  for (int i = 0; words.size() < 90000; ++i) {
    words += i % 400 == 399 ? u"end.\n" : u"lorem ipsum dolor ";
    if (i % 3000 == 1000) words += std::u16string(size_t(20000 + i), u'x') + u" ";
  }
  for (const std::u16string &s : {words, std::u16string(70000, u'a')}) {
    const text::AttributedString text(s, attributes);
    ASSERT_GT(text.length(), windowedTextLength);
    const Lines expected = wholeBreaks(text, 300);
    EXPECT_EQ(typesetterBreaks(text, 300, 0), expected);
    // A first screen: the first lines only, also from a prefix of the text.
    const Lines first(expected.begin(), expected.begin() + 40);
    EXPECT_EQ(typesetterBreaks(text, 300, 0, 40), first);
    EXPECT_EQ(typesetterBreaks(text.substring({0, 20000}), 300, 0, 40, true), first);
    // A prefix too short for them gives only the lines its end cannot cut.
    const Lines some = typesetterBreaks(text.substring({0, 800}), 300, 0, 40, true);
    EXPECT_LT(some.size(), 40u);
    EXPECT_EQ(some, Lines(expected.begin(), expected.begin() + long(some.size())));
  }
}

}  // namespace
}  // namespace lumard::test
