// Suggested line breaks against ICU's own break positions.
#include "FontTestSupport.h"
#include "platform/text/Typesetter.h"
#include "platform/unicode/Boundaries.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumard::text {
namespace {

using namespace testing;

AttributedString plain(const std::u16string& text, double size = 16) {
  Attributes a;
  a.font = geist(size);
  return AttributedString(text, a);
}

// Splits the whole string into consecutive lines with no gap between them, as a caller laying out
// a column would.
std::vector<TextRange> breakAll(const Typesetter& typesetter, double width) {
  std::vector<TextRange> lines;
  for (long start = 0; start < typesetter.string().length();) {
    // At least one unit is taken each time, or a suggestion of 0 would keep the loop at the same
    // start for ever.
    const long count = std::max(typesetter.suggestLineBreak(start, width), 1L);
    lines.push_back({start, count});
    start += count;
  }
  return lines;
}

TEST(BreakingTest, MixedScriptParagraphBreaksWhereIcuAllowsAndFillsLinesGreedily) {
  const std::u16string text =
      u"Lumard sets mixed text: \u4E2D\u6587\u7684\u6BB5\u843D\u548C\u65E5\u672C\u8A9E\u306E\u6587\u7AE0, "
      u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645, emoji \U0001F44D\U0001F3FD "
      u"and well-known hyphenated words across several lines of a narrow column.";
  Typesetter typesetter(plain(text));
  // Offsets are in UTF-16 units, the same as the typesetter's ranges, so the two can be compared
  // directly.
  std::vector<unicode::LineBreak> icu = unicode::lineBreaks(text);
  auto isOpportunity = [&](long offset) {
    return std::any_of(icu.begin(), icu.end(), [&](const unicode::LineBreak& b) { return long(b.offset) == offset; });
  };
  for (double width : {60.0, 120.0, 200.0, 333.0}) {
    std::vector<TextRange> lines = breakAll(typesetter, width);
    ASSERT_GT(lines.size(), 1u) << width;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const TextRange range = lines[i];
      // Each line is judged in one of two ways. If it ends at an ICU position, it must fit and be
      // as full as possible. If it ends elsewhere, the text up to the first position after its
      // start must have been too wide.
      if (!isOpportunity(range.end())) {
        // An emergency break: only when the first opportunity did not fit.
        auto first = std::find_if(icu.begin(), icu.end(), [&](const unicode::LineBreak& b) {
          return long(b.offset) > range.location;
        });
        Line word = typesetter.line({range.location, long(first->offset) - range.location});
        // Trailing white space is taken off because it may hang past the column without making a
        // line too wide.
        EXPECT_GT(word.width() - word.trailingWhitespaceWidth(), width) << "width " << width << " line " << i;
        continue;
      }
      Line line = typesetter.line(range);
      // The small tolerance allows for rounding when advances are added up.
      EXPECT_LE(line.width() - line.trailingWhitespaceWidth(), width + 1e-6) << "width " << width << " line " << i;
      // Greedy: the next opportunity would not have fitted.
      if (i + 1 < lines.size()) {
        // The last line has nothing after it to pull up. For the others, the text from the line's
        // start to the next opportunity is measured, and it must exceed the width.
        auto next = std::find_if(icu.begin(), icu.end(), [&](const unicode::LineBreak& b) {
          return long(b.offset) > range.end();
        });
        ASSERT_NE(next, icu.end());
        Line longer = typesetter.line({range.location, long(next->offset) - range.location});
        EXPECT_GT(longer.width() - longer.trailingWhitespaceWidth(), width) << "width " << width << " line " << i;
      }
    }
  }
}

TEST(BreakingTest, EmergencyBreaksNeverSplitAGraphemeCluster) {
  // One long unbreakable word of clusters: e + acute, a flag, a family emoji.
  std::u16string word;
  // In UTF-16 units one round is 2 for the accented e, 4 for the flag, 8 for the family (three
  // pairs and two joiners) and 1 for the x: 15, or 90 for the whole word.
  for (int i = 0; i < 6; ++i) word += u"e\u0301\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469\u200D\U0001F467x";
  Typesetter typesetter(plain(word));
  std::vector<std::size_t> graphemes = unicode::boundaries(unicode::BoundaryKind::grapheme, word);
  for (double width : {1.0, 30.0, 75.0}) {
    std::vector<TextRange> lines = breakAll(typesetter, width);
    ASSERT_GT(lines.size(), 1u);
    for (const TextRange& range : lines) {
      // Offsets inside a surrogate pair, a flag or a joined emoji are missing from the list, so a
      // line ending there fails.
      EXPECT_NE(std::find(graphemes.begin(), graphemes.end(), std::size_t(range.end())), graphemes.end())
          << "width " << width << " splits at " << range.end();
      const long clusters = typesetter.suggestClusterBreak(range.location, width);
      EXPECT_NE(std::find(graphemes.begin(), graphemes.end(), std::size_t(range.location + clusters)),
                graphemes.end());
      // The cluster break does not look for line break opportunities, so it takes at least as much
      // as the line did.
      EXPECT_GE(clusters, range.length);
    }
  }
  // A width that fits nothing still advances by one whole cluster.
  EXPECT_EQ(typesetter.suggestLineBreak(0, 0), 2);
  // Offset 2 is where the flag starts, and its two surrogate pairs are 4 units.
  EXPECT_EQ(typesetter.suggestLineBreak(2, 0), 4);
}

TEST(BreakingTest, MandatoryBreaksEndLinesWithTheirBreakCharacter) {
  Typesetter typesetter(plain(u"one\ntwo\u2028three four"));
  // The count includes the break character: "one" and the newline are 4 units, although far more
  // would fit in 1000.
  EXPECT_EQ(typesetter.suggestLineBreak(0, 1000), 4);
  EXPECT_EQ(typesetter.suggestLineBreak(4, 1000), 4);
  // "three four" runs from offset 8 to the end at 18, where the next call finds nothing left and
  // returns 0.
  EXPECT_EQ(typesetter.suggestLineBreak(8, 1000), 10);
  EXPECT_EQ(typesetter.suggestLineBreak(18, 1000), 0);  // past the end
  EXPECT_EQ(typesetter.suggestLineBreak(-1, 1000), 0);
}

TEST(BreakingTest, TrailingSpacesHangPastTheWidth) {
  Font font = geist(16);
  const double word = Line::make(plain(u"word")).width();
  Typesetter typesetter(plain(u"word    next"));
  // Only half a point is left after the word, yet its four spaces stay on the line: 4 letters and
  // 4 spaces make 8.
  EXPECT_EQ(typesetter.suggestLineBreak(0, word + 0.5), 8);
}

TEST(BreakingTest, DelegatesAndTabsCountTheirWidth) {
  Attributes text;
  text.font = geist(10);
  // Tab stops lie at multiples of 50 from the line's start, so the "b" after "a" and a tab begins
  // at 50.
  text.tabInterval = 50;
  AttributedString s(u"a\tb ", text);
  Attributes object = text;
  auto delegate = std::make_shared<RunDelegate>();
  // The delegate gives the object character its width, in place of a glyph's advance.
  delegate->width = 80;
  object.delegate = delegate;
  s.append(u"\uFFFC", object);
  s.append(u" c", text);
  Typesetter typesetter(s);
  const double b = geist(10).advance(*geist(10).glyph(U'b'));
  const double space = geist(10).advance(*geist(10).glyph(U' '));
  // "a<tab>b " is 50 + b wide: the image does not fit beside it in 100.
  EXPECT_EQ(typesetter.suggestLineBreak(0, 100), 4);
  // Now the image fits, with 0.01 to spare for rounding. The result is 6, not 5, because the space
  // after the image hangs.
  EXPECT_EQ(typesetter.suggestLineBreak(0, 50 + b + space + 80 + 0.01), 6);
  // A tab measured from a later line's start reaches the first stop again.
  AttributedString tabs(u"xx yy\tz", text);
  Typesetter second(tabs);
  // The break after "xx " makes the second line start at offset 3.
  EXPECT_EQ(second.suggestLineBreak(0, 20), 3);
  Line line = second.line({3, 4});
  // Index 6 is the "z". It sits at 50 from the start of its own line, not from the start of the
  // paragraph.
  EXPECT_NEAR(line.offsetForStringIndex(6), 50, 1e-9);
}

TEST(BreakingTest, AWindowInsideAParagraphReadsItInTheParagraphsDirection) {
  // A right-to-left paragraph whose window starts in its Latin words: the
  // window alone would read left to right.
  const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD abc def \u05E2\u05D5\u05DC\u05DD ghi\n"
                              u"left to right again";
  const AttributedString string = plain(text);
  const Typesetter whole(string);
  // Four Hebrew letters and a space come first, so the window begins at "abc".
  const long windowStart = 5;
  // The newline belongs to the paragraph it ends, hence the 1.
  const long paragraphEnd = long(text.find(u'\n')) + 1;
  EXPECT_TRUE(Typesetter::readsRightToLeft(std::u16string_view(text).substr(0, size_t(paragraphEnd))));
  // The last argument gives the direction of the paragraph in which the window begins. It has to
  // come from outside, because the Hebrew start is not in the window.
  const Typesetter window(string, {windowStart, string.length() - windowStart}, true);
  EXPECT_TRUE(window.rightToLeft());
  // The second range is the 19 characters of "left to right again". It is a paragraph of its own,
  // so the direction passed for the first must not carry over to it.
  for (TextRange range : {TextRange{windowStart, paragraphEnd - windowStart}, TextRange{paragraphEnd, 19}}) {
    // The typesetter over the whole string sees both paragraphs from their starts, so its lines
    // serve as the reference.
    const Line expected = whole.line(range);
    const Line line = window.line(range);
    ASSERT_EQ(line.glyphRuns().size(), expected.glyphRuns().size()) << range.location;
    for (size_t r = 0; r < line.glyphRuns().size(); ++r) {
      EXPECT_EQ(line.glyphRuns()[r].range, expected.glyphRuns()[r].range);
      // The bidi level shows the direction of each run and how deeply it is nested, so a wrong
      // paragraph direction shows up here even if the glyphs agree.
      EXPECT_EQ(line.glyphRuns()[r].level, expected.glyphRuns()[r].level);
      EXPECT_EQ(line.glyphRuns()[r].glyphs, expected.glyphRuns()[r].glyphs);
    }
  }
  // Read alone, the window's Latin start would set its direction.
  EXPECT_FALSE(Typesetter(string, {windowStart, 8}, std::nullopt).rightToLeft());
}

}  // namespace
}  // namespace lumard::text
