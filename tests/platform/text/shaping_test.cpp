// Shaping against HarfBuzz's own command-line shaper, font fallback and
// attributes that change advances.
#include "FontTestSupport.h"
#include "platform/text/Typesetter.h"
#include "platform/unicode/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>

namespace lumard::text {
namespace {

using namespace testing;

// Sum of the advances hb-shape reports (font units, default size = upem).
double hbShapeAdvanceSum(const std::string& font, const std::string& utf8, const std::string& options = "") {
  const std::string command = "hb-shape --no-glyph-names " + options + " '" + font + "' '" + utf8 + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  std::string output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  if (output.empty()) return -1;
  double sum = 0;
  static const std::regex advance(R"(\+(-?\d+))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), advance); it != std::sregex_iterator(); ++it) {
    sum += std::stod((*it)[1]);
  }
  return sum;
}

double lineWidth(const Font& font, const std::u16string& text) {
  Attributes a;
  a.font = font;
  return Line::make(AttributedString(text, a)).width();
}

TEST(ShapingTest, AdvanceSumsMatchHbShape) {
  struct Case {
    std::string font;
    std::string text;
    std::string options;
    std::vector<Variation> variations;
  } cases[] = {
      {geistRegular, "office affine flows", "", {}},  // ligatures
      {geistRegular, "AVATAR Tj WAVE", "", {}},       // kerning pairs
      {geistSemiBold, "Bold words", "", {}},
      {dejaVuSans, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "", {}},  // Arabic, joined forms
      {interVariable, "Variable weight", "--variations=wght=700", {{makeTag("wght"), 700}}},
  };
  for (const Case& c : cases) {
    const double size = 17;
    Font font = *Font::fromFile(c.font, size);
    if (!c.variations.empty()) font = font.withVariations(c.variations);
    const double expected = hbShapeAdvanceSum(c.font, c.text, c.options);
    ASSERT_GT(expected, 0) << "hb-shape (libharfbuzz-bin) must be installed";
    EXPECT_NEAR(lineWidth(font, unicode::decodeUtf8(c.text)), expected * size / font.unitsPerEm(), 0.02) << c.text;
  }
}

TEST(ShapingTest, LigaturesCanBeSwitchedOff) {
  Font font = geist(20);
  Attributes a;
  a.font = font;
  Line with = Line::make(AttributedString(u"office", a));
  a.font = font.withFeatures({{makeTag("liga"), 0}, {makeTag("calt"), 0}, {makeTag("dlig"), 0}});
  Line without = Line::make(AttributedString(u"office", a));
  ASSERT_EQ(with.glyphRuns().size(), 1u);
  EXPECT_EQ(with.glyphRuns()[0].glyphs.size(), 5u);  // o, ff, i, c, e
  EXPECT_EQ(without.glyphRuns()[0].glyphs.size(), 6u);
  // A ligature's characters share its width for carets.
  const double ff = with.offsetForStringIndex(3) - with.offsetForStringIndex(1);
  EXPECT_NEAR(with.offsetForStringIndex(2) - with.offsetForStringIndex(1), ff / 2, 1e-9);
}

TEST(ShapingTest, KernIsAddedAfterEveryCluster) {
  Font font = geist(20);
  Attributes plain;
  plain.font = font;
  Attributes spaced = plain;
  spaced.kern = 2;
  // e + combining acute is one cluster: kerned once.
  const std::u16string text = u"ab e\u0301";
  EXPECT_NEAR(Line::make(AttributedString(text, spaced)).width(),
              Line::make(AttributedString(text, plain)).width() + 4 * 2, 1e-6);
}

TEST(ShapingTest, FallbackFontsDrawWhatTheFontLacks) {
  Attributes a;
  a.font = geist(20);
  const std::u16string text = u"Hi \U0001F600 \u4E2D\u6587 \u0645\u0631\u062D\u0628\u0627!";
  Line line = Line::make(AttributedString(text, a));
  std::vector<std::string> families;
  bool emojiInColour = false;
  for (const GlyphRun& run : line.glyphRuns()) {
    families.push_back(run.font.familyName());
    for (Glyph g : run.glyphs) EXPECT_NE(g, 0) << run.font.familyName();  // no .notdef boxes
    if (run.range.location == 3) emojiInColour = run.font.file().hasColorGlyphs();
  }
  EXPECT_TRUE(emojiInColour);
  EXPECT_NE(std::find(families.begin(), families.end(), "Noto Color Emoji"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "WenQuanYi Micro Hei"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "Geist"), families.end());
  // Every character of the string is in exactly one run.
  long covered = 0;
  for (const GlyphRun& run : line.glyphRuns()) covered += run.range.length;
  EXPECT_EQ(covered, static_cast<long>(text.size()));
}

TEST(ShapingTest, RightToLeftRunsAreReorderedAndCaretsMirror) {
  Attributes a;
  a.font = *Font::fromFile(dejaVuSans, 20);
  // "ab", a space, an Arabic word, a space, "cd".
  const std::u16string text = u"ab \u0645\u0631\u062D\u0628\u0627 cd";
  Line line = Line::make(AttributedString(text, a));
  ASSERT_EQ(line.glyphRuns().size(), 3u);
  const GlyphRun& arabic = line.glyphRuns()[1];
  EXPECT_TRUE(arabic.rightToLeft());
  EXPECT_EQ(arabic.range.location, 3);
  EXPECT_EQ(arabic.range.length, 5);
  // The first Arabic letter sits at the run's right edge.
  EXPECT_NEAR(line.offsetForStringIndex(3), arabic.x + arabic.width, 1e-6);
  EXPECT_LT(line.offsetForStringIndex(7), line.offsetForStringIndex(3));
  EXPECT_EQ(line.stringIndexForPosition(arabic.x + arabic.width - 0.1), 3);
  EXPECT_EQ(line.stringIndexForPosition(-5), 0);
  EXPECT_EQ(line.stringIndexForPosition(line.width() + 5), static_cast<long>(text.size()));
}

TEST(ShapingTest, TypographicBoundsCaretsAndTrailingWhiteSpace) {
  Font font = geist(20);
  Attributes a;
  a.font = font;
  Line line = Line::make(AttributedString(u"ab  ", a));
  EXPECT_EQ(line.typographicBounds().ascent, font.ascent());
  EXPECT_EQ(line.typographicBounds().descent, font.descent());
  const double space = font.advance(*font.glyph(U' '));
  EXPECT_NEAR(line.trailingWhitespaceWidth(), 2 * space, 1e-6);
  EXPECT_NEAR(line.offsetForStringIndex(2) + 2 * space, line.width(), 1e-6);
  EXPECT_EQ(line.offsetForStringIndex(0), 0);
  EXPECT_EQ(line.offsetForStringIndex(99), line.width());
  // Nearest caret: the left half of "b" answers its start, the right half its end.
  const double b0 = line.offsetForStringIndex(1), b1 = line.offsetForStringIndex(2);
  EXPECT_EQ(line.stringIndexForPosition(b0 + (b1 - b0) * 0.3), 1);
  EXPECT_EQ(line.stringIndexForPosition(b0 + (b1 - b0) * 0.7), 2);
  Line empty = Line::make(AttributedString());
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.typographicBounds().ascent, 0);
  EXPECT_EQ(empty.offsetForStringIndex(0), 0);
}

TEST(ShapingTest, DelegatesReserveTheirRoomAndTabsAdvanceToStops) {
  Font font = geist(10);
  Attributes text;
  text.font = font;
  text.tabInterval = 40;
  AttributedString s(u"a\tb", text);
  Attributes object = text;
  auto delegate = std::make_shared<RunDelegate>();
  delegate->width = 30;
  delegate->ascent = 50;
  delegate->descent = 4;
  object.delegate = delegate;
  s.append(u"\uFFFC", object);
  Line line = Line::make(s);
  EXPECT_NEAR(line.offsetForStringIndex(2), 40, 1e-9);  // "b" starts at the first stop
  const double b = font.advance(*font.glyph(U'b'));
  EXPECT_NEAR(line.width(), 40 + b + 30, 1e-9);
  EXPECT_EQ(line.typographicBounds().ascent, 50);
  EXPECT_EQ(line.typographicBounds().descent, 4);
  ASSERT_EQ(line.glyphRuns().back().delegate(), delegate.get());
  EXPECT_TRUE(line.glyphRuns().back().glyphs.empty());
  // No tab interval: the default stops every 28 points.
  Attributes plain;
  plain.font = font;
  EXPECT_NEAR(Line::make(AttributedString(u"\tx", plain)).offsetForStringIndex(1), 28, 1e-9);
}

TEST(ShapingTest, NonFiniteKernDelegatesAndTabsCountAsZeroOrDefault) {
  Font font = geist(10);
  Attributes a;
  a.font = font;
  a.kern = std::nan("");
  a.tabInterval = INFINITY;
  AttributedString s(u"a\tb", a);
  Attributes object;
  object.font = font;
  auto delegate = std::make_shared<RunDelegate>();
  delegate->width = std::nan("");
  delegate->ascent = INFINITY;
  delegate->descent = -INFINITY;
  object.delegate = delegate;
  s.append(u"\uFFFC", object);
  Typesetter typesetter(s);
  Line line = typesetter.line({0, s.length()});
  EXPECT_NEAR(line.width(), 28 + font.advance(*font.glyph(U'b')), 1e-9);
  EXPECT_EQ(line.typographicBounds().ascent, font.ascent());
  EXPECT_EQ(typesetter.suggestLineBreak(0, 1000), s.length());
  EXPECT_GT(typesetter.suggestLineBreak(0, std::nan("")), 0);
}

TEST(ShapingTest, LineControlsDrawNothing) {
  Attributes a;
  a.font = geist(10);
  Line line = Line::make(AttributedString(u"a\u2028", a));
  EXPECT_NEAR(line.width(), geist(10).advance(*geist(10).glyph(U'a')), 1e-9);
  for (const GlyphRun& run : line.glyphRuns()) {
    for (Glyph g : run.glyphs) EXPECT_NE(g, 0);
  }
}

// A part of whole paragraphs makes the lines the whole string's typesetter
// makes: the same ranges, runs, string indices, carets and direction, also
// when the first paragraph is right to left and a later one is not.
TEST(ShapingTest, APartOfParagraphsTypesetsLikeTheWholeString) {
  Attributes a;
  a.font = *Font::fromFile(dejaVuSans, 20);
  const std::u16string text = u"\u0645\u0631\u062D\u0628\u0627 ab\nfirst\tline\nab \u0645\u0631\u062D cd\nlast";
  const AttributedString string(text, a);
  const Typesetter whole(string);
  const long second = long(text.find(u'\n')) + 1;
  const Typesetter part(string, {second, long(text.size()) - second});
  EXPECT_EQ(part.string().text(), text.substr(size_t(second)));
  for (long start = second; start < long(text.size());) {
    const size_t feed = text.find(u'\n', size_t(start));
    const long end = feed == std::u16string::npos ? long(text.size()) : long(feed) + 1;
    const Line expected = whole.line({start, end - start});
    const Line got = part.line({start, end - start});
    EXPECT_EQ(got.range().location, expected.range().location);
    EXPECT_EQ(got.range().length, expected.range().length);
    EXPECT_DOUBLE_EQ(got.width(), expected.width());
    ASSERT_EQ(got.glyphRuns().size(), expected.glyphRuns().size());
    for (size_t r = 0; r < got.glyphRuns().size(); ++r) {
      EXPECT_EQ(got.glyphRuns()[r].range.location, expected.glyphRuns()[r].range.location);
      EXPECT_EQ(got.glyphRuns()[r].stringIndices, expected.glyphRuns()[r].stringIndices);
      EXPECT_EQ(got.glyphRuns()[r].level, expected.glyphRuns()[r].level);
    }
    for (long i = start; i <= end; ++i) EXPECT_DOUBLE_EQ(got.offsetForStringIndex(i), expected.offsetForStringIndex(i));
    EXPECT_EQ(got.stringIndexForPosition(7), expected.stringIndexForPosition(7));
    EXPECT_EQ(part.suggestLineBreak(start, 30), whole.suggestLineBreak(start, 30));
    start = end;
  }
}

// Measuring a range gives the width of its line, to the last bit: tabs,
// right-to-left runs, fallback fonts, kern, delegates and ranges that cut a
// run, whole strings and parts of paragraphs.
TEST(ShapingTest, WidthsAreTheWidthsOfTheLines) {
  Attributes a;
  a.font = *Font::fromFile(dejaVuSans, 13);
  a.tabInterval = 30;
  a.kern = 0.25;
  AttributedString s(u"office\tAVA ab \u0645\u0631\u062D\u0628\u0627 cd \U0001F600 \u4E2D\u6587\n\tx", a);
  Attributes object = a;
  auto delegate = std::make_shared<RunDelegate>();
  delegate->width = 21.5;
  object.delegate = delegate;
  s.append(u"\uFFFC", object);
  Attributes bold;
  bold.font = *Font::fromFile(geistSemiBold, 15);
  s.append(u"tail", bold);
  const Typesetter whole(s);
  const long length = s.length();
  const long feed = long(s.text().find(u'\n')) + 1;
  const Typesetter part(s, {feed, length - feed});
  for (long start = 0; start < length; start += 3) {
    for (long end = start; end <= length + 2; end += 5) {
      EXPECT_EQ(whole.width({start, end - start}), whole.line({start, end - start}).width()) << start << " " << end;
      if (start >= feed) {
        EXPECT_EQ(part.width({start, end - start}), part.line({start, end - start}).width()) << start << " " << end;
      }
    }
  }
  EXPECT_GT(whole.width({0, length}), 100);
}

// Text that changes font every few characters (alternating emphasis,
// kanji and kana) is shaped piece by piece with recurring pieces shaped
// once: each piece's glyphs, advances and fallback font are those it has
// typeset alone.
TEST(ShapingTest, RecurringShortPiecesShapeAsAlone) {
  const Font fonts[] = {geist(17), *Font::fromFile(geistSemiBold, 17)};
  const std::u16string pieces[] = {u"a", u"ff", u"AV", u"\u6F22\u5B57", u"\u304B\u306A", u"1.5", u"caf\u00E9", u"x"};
  AttributedString string;
  std::vector<AttributedString> alone;
  for (int i = 0; i < 40; ++i) {
    Attributes a;
    a.font = fonts[i % 2];
    a.kern = i % 3 == 0 ? 1.5 : 0;
    const std::u16string& piece = pieces[size_t(i) % std::size(pieces)];
    string.append(piece, a);
    alone.emplace_back(piece, a);
  }
  const Line line = Line::make(string);
  std::vector<Glyph> glyphs, expectedGlyphs;
  std::vector<double> advances, expectedAdvances;
  std::vector<std::string> families, expectedFamilies;
  for (const GlyphRun& run : line.glyphRuns()) {
    glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
    advances.insert(advances.end(), run.advances.begin(), run.advances.end());
    families.push_back(run.font.familyName());
  }
  for (const AttributedString& piece : alone) {
    const Line pieceLine = Line::make(piece);
    for (const GlyphRun& run : pieceLine.glyphRuns()) {
      expectedGlyphs.insert(expectedGlyphs.end(), run.glyphs.begin(), run.glyphs.end());
      expectedAdvances.insert(expectedAdvances.end(), run.advances.begin(), run.advances.end());
      expectedFamilies.push_back(run.font.familyName());
    }
  }
  EXPECT_EQ(glyphs, expectedGlyphs);
  EXPECT_EQ(advances, expectedAdvances);
  EXPECT_EQ(families, expectedFamilies);
  EXPECT_NE(std::find(families.begin(), families.end(), "WenQuanYi Micro Hei"), families.end());
}

// A cluster without end (a letter under thousands of accents, emoji joined
// by ZWJ without end) is cut into bounded clusters, so shaping stays linear;
// the marks after a cut stay marks, with nothing added.
TEST(ShapingTest, EndlessClustersAreCutIntoBoundedOnes) {
  const Font font = *Font::fromFile(dejaVuSans, 17);
  struct Case {
    std::u16string text;
    long longestCluster;  // in UTF-16 units
    bool atMostOneGlyphEach;  // a base and its accent may compose into one
  };
  std::u16string zwj;
  for (int i = 0; i < 2000; ++i) zwj += i ? u"\u200D\U0001F469" : u"\U0001F469";
  const Case cases[] = {
      {u"a" + std::u16string(3000, u'\u0301'), 31, true},  // a base and 30 non-starters
      {std::u16string(101, u'\u0301'), 30, true},          // no base at all
      {zwj, 64, false},                                    // 32 scalars
  };
  for (const Case& c : cases) {
    Attributes a;
    a.font = font;
    const Line line = Line::make(AttributedString(c.text, a));
    std::size_t glyphs = 0;
    std::vector<long> starts;
    for (const GlyphRun& run : line.glyphRuns()) {
      glyphs += run.glyphs.size();
      for (long index : run.stringIndices)
        if (starts.empty() || starts.back() != index) starts.push_back(index);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    starts.push_back(long(c.text.size()));
    for (std::size_t i = 1; i < starts.size(); ++i)
      EXPECT_LE(starts[i] - starts[i - 1], c.longestCluster) << "cluster at " << starts[i - 1];
    if (c.atMostOneGlyphEach) EXPECT_LE(glyphs, c.text.size()) << "a dotted circle was added";
  }
}

// Zero-width text never fills a line: a line still ends after a bounded
// number of units, breaking at an opportunity or between clusters.
TEST(ShapingTest, ALineOfZeroWidthTextEndsAfterBoundedUnits) {
  Attributes a;
  a.font = *Font::fromFile(dejaVuSans, 17);
  const std::u16string marks = u"a" + std::u16string(20000, u'\u0301');
  std::u16string joiners;
  for (int i = 0; i < 5000; ++i) joiners += u"\u200B\u200D";  // break opportunities of no width
  for (const std::u16string& text : {marks, joiners}) {
    const Typesetter typesetter{AttributedString(text, a)};
    long start = 0;
    int lines = 0;
    while (start < long(text.size())) {
      const long n = typesetter.suggestLineBreak(start, 400);
      ASSERT_GT(n, 0);
      EXPECT_LE(n, 4096);
      start += n;
      ++lines;
    }
    EXPECT_GE(lines, int(text.size() / 4096));
  }
}

// A line takes the glyphs its text was shaped into where it may be cut
// there, and shapes its piece again where not (inside a kerned pair, a
// ligature or a cluster): either way it holds the glyphs its own text
// shapes into, left to right and right to left (text of one direction,
// whose levels do not hang on the cut), cut anywhere.
TEST(ShapingTest, ALineCutFromAShapedTextHasTheGlyphsOfItsOwnText) {
  struct Glyphs {
    std::vector<Glyph> glyphs;
    std::vector<double> advances;
    std::vector<long> indices;
  };
  const auto glyphsOf = [](const Line& line, long offset) {
    Glyphs out;
    for (const GlyphRun& run : line.glyphRuns()) {
      out.glyphs.insert(out.glyphs.end(), run.glyphs.begin(), run.glyphs.end());
      out.advances.insert(out.advances.end(), run.advances.begin(), run.advances.end());
      for (long index : run.stringIndices) out.indices.push_back(index - offset);
    }
    return out;
  };
  for (const char* font : {geistRegular.c_str(), dejaVuSans.c_str()}) {
    Attributes a;
    a.font = *Font::fromFile(font, 17);
    const std::u16string latin = u"AVAWAY To office waffle fjord e\u0301\u0323";
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05B8\u05D4\u05D5\u05BC";
    for (const std::u16string& text : {latin, hebrew}) {
      const Typesetter typesetter{AttributedString(text, a)};
      const long n = long(text.size());
      for (long cut = 1; cut < n; ++cut) {
        for (const TextRange range : {TextRange{0, cut}, TextRange{cut, n - cut}}) {
          const Glyphs line = glyphsOf(typesetter.line(range), range.location);
          const Glyphs alone =
              glyphsOf(Line::make(AttributedString(text.substr(size_t(range.location), size_t(range.length)), a)), 0);
          EXPECT_EQ(line.glyphs, alone.glyphs) << font << " cut at " << cut << " from " << range.location;
          EXPECT_EQ(line.advances, alone.advances) << font << " cut at " << cut << " from " << range.location;
          EXPECT_EQ(line.indices, alone.indices) << font << " cut at " << cut << " from " << range.location;
        }
      }
    }
  }
}

// Caret offsets are found by position, in any direction: drawing asks for
// every run's edges, so a lookup must not walk the whole line.
TEST(ShapingTest, CaretOffsetsOfMixedDirectionsMatchTheirRuns) {
  Attributes a;
  a.font = *Font::fromFile(dejaVuSans, 17);
  const Line line = Line::make(AttributedString(u"abc \u05D0\u05D1\u05D2 def \u05D3\u05D4 g", a));
  for (const GlyphRun& run : line.glyphRuns()) {
    const double leading = line.offsetForStringIndex(run.range.location);
    EXPECT_NEAR(leading, run.rightToLeft() ? run.x + run.width : run.x, 1e-6) << run.range.location;
  }
}

}  // namespace
}  // namespace lumard::text
