// Line drawing: inline code backgrounds merged over runs, run colours by
// role, links and bare links, underline and strike positions, baseline
// shifts, inline images and formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawingSupport.h"
#include "engine/style/AttributeKeys.h"
#include "engine/draw/LineDrawing.h"
#include "engine/math/MathRun.h"

namespace lumard {
namespace {

using graphics::Color;
using graphics::Image;
using graphics::Rect;
using test::colorAt;
using test::countNear;
using test::countOther;

// The baseline sits halfway down the 80-point page drawLine makes, so ink both above and below it
// can be probed. The left margin leaves room for a code background, which starts a little before
// its text.
constexpr double kBaseline = 40;
constexpr double kLeft = 10;
const Color kBase{1, 0, 0, 1};  // the block's colour: pure red, unlike any theme colour

// One stretch of text with its own attributes. Tests fill it by position in braces: an empty font
// means the 15-point body font, and a null delegate means ordinary text rather than an inline
// object.
struct Piece {
  std::u16string text;
  std::vector<std::pair<std::string_view, text::AttributeValue>> named;
  std::optional<text::Font> font;
  std::shared_ptr<const text::RunDelegate> delegate;
};

text::Font body(double size = 15) { return test::readerStyle().body.withSize(size); }

// Joins the pieces into one string and shapes it as a single line. String indices therefore run on
// across pieces: after "see " the next piece starts at index 4.
text::Line lineOf(const std::vector<Piece> &pieces) {
  text::AttributedString s;
  for (const Piece &piece : pieces) {
    text::Attributes a;
    a.font = piece.font ? *piece.font : body();
    a.delegate = piece.delegate;
    for (const auto &[key, value] : piece.named) a.set(std::string(key), value);
    s.append(piece.text, a);
  }
  return text::Line::make(s);
}

// The role is stored as a double, the same form in which the colour test passes the out-of-range
// values 12.0 and -1.0.
const std::pair<std::string_view, text::AttributeValue> role(TextRole r) {
  return {AttributeKey::lumardRole, double(rawValue(r))};
}

// Draws at 1 pixel per point and paints no paper first, so pixels the line leaves alone stay
// clear. The tests rely on this when they compare against Color::clear().
Image drawLine(const text::Line &line, const PageColors &colors, bool linkBare = true,
               const LineDrawing::ImageForNode &images = {}) {
  graphics::BitmapContext context = test::pageContext(400, 80);
  LineDrawing::drawLine(line, {kLeft, kBaseline}, kBase, colors, linkBare, images, context);
  return context.makeImage();
}

// Runs of pixels of a colour along one row (points, at 1 pixel per point).
int stretchesOf(const Image &image, double y, const Color &color) {
  // Counts entries into the colour, not pixels: a row coloured at 5 to 20 and again at 25 to 30
  // gives 2. Sampling at x + 0.5 reads pixel centres, and a stretch that touches the left edge
  // counts because inside starts false.
  int stretches = 0;
  bool inside = false;
  for (int x = 0; x < image.width(); ++x) {
    const bool here = colorAt(image, x + 0.5, y, color);
    if (here && !inside) ++stretches;
    inside = here;
  }
  return stretches;
}

// A background belongs to a whole stretch of code, however many glyph runs it was shaped into, and
// ends where text of another role begins.
TEST(LineDrawing, InlineCodeBackgroundsMergeOverRunsAndSplitAtOtherText) {
  const PageColors c = test::lightColors();
  const text::Font mono = test::readerStyle().mono;
  const text::Font monoBold = test::readerStyle().monoBold;
  // One code span shaped as three runs (two fonts, a link in the middle).
  const text::Line one = lineOf({{u"see ", {role(TextRole::text)}, {}, {}},
                                 {u"ab", {role(TextRole::code)}, mono, {}},
                                 {u"cd", {role(TextRole::code)}, monoBold, {}},
                                 {u"ef", {role(TextRole::code), {AttributeKey::lumardLink, std::string("x")}}, mono, {}},
                                 {u" end", {role(TextRole::text)}, {}, {}}});
  // Guards the setup: if shaping had joined the pieces into fewer runs, one background would prove
  // nothing about merging.
  ASSERT_GE(one.glyphRuns().size(), 5u);
  // The background's top edge lies 0.12 of the font size above the mono ascent.
  const double top = kBaseline - mono.ascent() - 0.12 * mono.size();
  // A row just inside the background's top edge, above the code's ink.
  const Image image = drawLine(one, c);
  EXPECT_EQ(stretchesOf(image, top + 1.5, c.codeBackground), 1);
  // It starts round(0.35 s) before the code and ends where the code ends.
  const double start = kLeft + one.offsetForStringIndex(4) - std::round(0.35 * mono.size());
  // Index 10 is the end of the code: 4 units of "see " plus three runs of 2. The probes below look
  // one point outside each end.
  const double end = kLeft + one.offsetForStringIndex(10);
  EXPECT_TRUE(colorAt(image, start + 2.5, kBaseline, c.codeBackground));
  EXPECT_FALSE(colorAt(image, start - 1, top + 4, c.codeBackground));
  EXPECT_FALSE(colorAt(image, end + 1, top + 4, c.codeBackground));

  // A single space in the text role is enough to split the background in two.
  const text::Line two = lineOf({{u"ab", {role(TextRole::code)}, mono, {}},
                                 {u" ", {role(TextRole::text)}, {}, {}},
                                 {u"cd", {role(TextRole::code)}, mono, {}}});
  EXPECT_EQ(stretchesOf(drawLine(two, c), top + 1.5, c.codeBackground), 2);

  const text::Line none = lineOf({{u"plain words", {role(TextRole::text)}, {}, {}}});
  EXPECT_EQ(countNear(drawLine(none, c), Rect{0, 0, 400, 80}, c.codeBackground, 1, 0.01), 0);
}

// Each case draws the same six letters with different attributes, then checks both the ink colour
// and whether an underline is present.
TEST(LineDrawing, RunColoursFollowRolesLinksAndTheBareLinkSetting) {
  PageColors c = test::lightColors();
  // Removing the keyword colour lets one case show that a known role missing from the theme falls
  // back to the block's colour.
  c.syntax.erase(TextRole::keyword);
  // The case table reads this entry with at(), which throws if the key is missing.
  ASSERT_TRUE(c.syntax.count(TextRole::string));
  const auto link = std::pair<std::string_view, text::AttributeValue>{AttributeKey::lumardLink, std::string("u")};
  const auto bare = std::pair<std::string_view, text::AttributeValue>{AttributeKey::lumardBare, true};
  struct Case {
    const char *name;
    std::vector<std::pair<std::string_view, text::AttributeValue>> named;
    bool linkBare;
    Color expected;
    bool underlined;
  };
  // The plain link runs with linkBare false to show that the setting affects bare links only. The
  // last case is muted rather than plain text, so it shows that a bare link drawn as text keeps
  // its role's colour instead of dropping to kBase.
  const std::vector<Case> cases = {
      {"no role", {}, true, kBase, false},
      {"text role", {role(TextRole::text)}, true, kBase, false},
      {"muted", {role(TextRole::muted)}, true, c.muted, false},
      {"string with a theme colour", {role(TextRole::string)}, true, c.syntax.at(TextRole::string), false},
      {"keyword without a theme colour", {role(TextRole::keyword)}, true, kBase, false},
      {"unknown role 12", {{AttributeKey::lumardRole, 12.0}}, true, kBase, false},
      {"negative role", {{AttributeKey::lumardRole, -1.0}}, true, kBase, false},
      {"link", {role(TextRole::text), link}, false, c.link, true},
      {"bare link shown as link", {role(TextRole::text), link, bare}, true, c.link, true},
      {"bare link shown as text", {role(TextRole::muted), link, bare}, false, c.muted, false},
  };
  const text::Font font = body(10);
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    const text::Line line = lineOf({{u"mmmmmm", test.named, font, {}}});
    const Image image = drawLine(line, c, test.linkBare);
    // The band from the x-height down to the baseline, which the letter "m" fills well.
    const Rect ink{kLeft, kBaseline - font.xHeight(), line.width(), font.xHeight()};
    EXPECT_GT(countNear(image, ink, test.expected, 1, 0.05), 10);
    // Underline for a 10-point font: one point high at round(baseline + 1.5).
    const double underlineY = std::round(kBaseline + 1.5);
    const double mid = kLeft + line.width() / 2;
    if (test.underlined) {
      EXPECT_TRUE(colorAt(image, mid, underlineY + 0.5, test.expected));
    } else {
      // "m" has no descender, so any ink from 41 to 45 would have to be an underline.
      EXPECT_EQ(countOther(image, Rect{kLeft, kBaseline + 1, line.width(), 4}, Color::clear()), 0);
    }
  }
}

TEST(LineDrawing, UnderlineAndStrikeSitOnTheLineBaseline) {
  const PageColors c = test::lightColors();
  const auto link = std::pair<std::string_view, text::AttributeValue>{AttributeKey::lumardLink, std::string("u")};
  const auto strike = std::pair<std::string_view, text::AttributeValue>{AttributeKey::lumardStrike, true};
  // Underline at round(baseline + max(0.15 s, 1.5)): 20-point text at baseline + 3.
  const text::Font big = body(20);
  // With size 20, 0.15 s is 3 and beats the 1.5 minimum, so the underline covers 43 to 44. The row
  // above it, probed at 42.5, must not have the link colour.
  const text::Line struck = lineOf({{u"mmmm", {link, strike}, big, {}}});
  const Image image = drawLine(struck, c);
  const double mid = kLeft + struck.width() / 2;
  EXPECT_TRUE(colorAt(image, mid, kBaseline + 3 + 0.5, c.link));
  EXPECT_FALSE(colorAt(image, mid, kBaseline + 2 + 0.5, c.link));
  // The strike line at round(baseline - x-height / 2), across the gaps
  // between the letters too.
  const double strikeY = std::round(kBaseline - 0.5 * big.xHeight());
  // Index 1 is the boundary between the first two letters, where the strike line has to supply the
  // colour itself.
  const double gap = kLeft + struck.offsetForStringIndex(1);
  EXPECT_TRUE(colorAt(image, gap, strikeY + 0.5, c.link, 1, 0.1));
}

TEST(LineDrawing, BaselineShiftRaisesTheGlyphsButNotTheUnderline) {
  const PageColors c = test::lightColors();
  const text::Font font = body(10);
  const auto link = std::pair<std::string_view, text::AttributeValue>{AttributeKey::lumardLink, std::string("u")};
  const text::Line plain = lineOf({{u"mmm", {link}, font, {}}});
  // Same text and font as the plain line, lifted 4 points, so its glyphs should end at 36 instead
  // of 40.
  const text::Line raised = lineOf({{u"mmm", {link, {AttributeKey::lumardBaseline, 4.0}}, font, {}}});
  const Image low = drawLine(plain, c);
  const Image high = drawLine(raised, c);
  const double w = plain.width();
  // The glyphs' bottom edge moves 4 points up.
  EXPECT_GT(countNear(low, Rect{kLeft, kBaseline - 2, w, 2}, c.link, 1, 0.2), 4);
  // Looks from 36.5 to 39.5, starting half a point under the raised glyphs to keep clear of their
  // softened edge. The next check finds their ink at 34 to 36.
  EXPECT_EQ(countNear(high, Rect{kLeft, kBaseline - 3.5, w, 3}, c.link, 1, 0.2), 0);
  EXPECT_GT(countNear(high, Rect{kLeft, kBaseline - 6, w, 2}, c.link, 1, 0.2), 4);
  // Both underlines stay at round(baseline + 1.5).
  EXPECT_TRUE(colorAt(low, kLeft + w / 2, std::round(kBaseline + 1.5) + 0.5, c.link));
  EXPECT_TRUE(colorAt(high, kLeft + w / 2, std::round(kBaseline + 1.5) + 0.5, c.link));
}

TEST(LineDrawing, InlineImagesStandUprightOrLeaveTheirSpaceEmpty) {
  const PageColors c = test::lightColors();
  // Top half blue, bottom half green.
  std::vector<uint32_t> pixels(16 * 16);
  // Pixels are 0xAARRGGBB with row 0 at the top, so rows 0 to 7 are opaque blue and the rest
  // opaque green.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[size_t(y * 16 + x)] = y < 8 ? 0xFF0000FFu : 0xFF00FF00u;
  const Image picture = Image::fromPremultipliedArgb(16, 16, pixels);
  // Reserves a space 30 wide, 20 above the baseline and 0 below. The object replacement character
  // in the line holds its place.
  auto delegate = std::make_shared<const text::RunDelegate>(text::RunDelegate{30, 20, 0, nullptr});
  const text::Line line = lineOf({{u"a", {}, {}, {}},
                                  {u"\uFFFC", {{AttributeKey::lumardImage, 7.0}}, {}, delegate},
                                  {u"b", {}, {}, {}}});
  const double x = kLeft + line.offsetForStringIndex(1);
  std::vector<uint32_t> asked;
  const Image shown = drawLine(line, c, true, [&](uint32_t node) -> std::optional<Image> {
    asked.push_back(node);
    return picture;
  });
  // The node number is stored as the double 7.0, reaches the lookup as the integer 7, and is asked
  // for once.
  EXPECT_EQ(asked, std::vector<uint32_t>{7});
  // The image box spans 20 to 40 down the page. Blue at 23 and green at 37 mean it is upright; a
  // flipped image would swap them.
  EXPECT_TRUE(colorAt(shown, x + 15, kBaseline - 17, Color{0, 0, 1, 1}, 1, 0.05));
  EXPECT_TRUE(colorAt(shown, x + 15, kBaseline - 3, Color{0, 1, 0, 1}, 1, 0.05));
  // Nothing may spill above the box, which starts at 20; the check stops at 19.5.
  EXPECT_EQ(countOther(shown, Rect{x, kBaseline - 30, 30, 9.5}, Color::clear()), 0);

  // A lookup that finds no image and an empty lookup must both leave the space blank. The probed
  // area is inset a point at each side to avoid ink from the neighbouring letters.
  const Image missing = drawLine(line, c, true, [](uint32_t) -> std::optional<Image> { return std::nullopt; });
  EXPECT_EQ(countOther(missing, Rect{x + 1, kBaseline - 20, 28, 20}, Color::clear()), 0);
  const Image noLookup = drawLine(line, c, true, {});
  EXPECT_EQ(countOther(noLookup, Rect{x + 1, kBaseline - 20, 28, 20}, Color::clear()), 0);
}

TEST(LineDrawing, AnInlineFormulaKeepsTheTextStateForTheRunsAfterIt) {
  const PageColors c = test::lightColors();
  // Only the box's dimensions are set, matching the delegate's 20, 8 and 2, so the test needs no
  // drawn formula, just its effect on later text.
  MathBox box;
  box.width = 20;
  box.ascent = 8;
  box.descent = 2;
  auto math = std::make_shared<const MathRun>(box);
  auto delegate = std::make_shared<const text::RunDelegate>(text::RunDelegate{20, 8, 2, math});
  const text::Line line = lineOf({{u"\uFFFC", {{AttributeKey::lumardMath, text::ObjectRef(math)}}, {}, delegate},
                                  {u"mmm", {}, {}, {}}});
  graphics::BitmapContext context = test::pageContext(400, 80);
  // Saved before drawing, since the whole line must leave the context's text matrix as it found
  // it.
  const graphics::AffineTransform flip = context.textMatrix();
  LineDrawing::drawLine(line, {kLeft, kBaseline}, kBase, c, true, {}, context);
  EXPECT_EQ(context.textMatrix(), flip);
  const Image image = context.makeImage();
  // The text after the formula stands upright on the baseline.
  const double x = kLeft + line.offsetForStringIndex(1);
  EXPECT_GT(countNear(image, Rect{x, kBaseline - 6, 20, 6}, kBase, 1, 0.1), 10);
  // Letters drawn upside down would hang below the baseline, so this band must stay clear.
  EXPECT_EQ(countOther(image, Rect{x, kBaseline + 1, 30, 10}, Color::clear()), 0);
}

}  // namespace
}  // namespace lumard
