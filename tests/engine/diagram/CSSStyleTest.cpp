/*
 * Checks how CSSStyle turns CSS declaration text into fields that stay unset when nothing readable
 * was given, how its static colour reader treats a single colour value, and how merge lays one
 * style over another. Fixed cases come first; a seeded random test then checks only the ranges of
 * what is read, not exact values. Paint fields are compared through one helper that unwraps the
 * colour, while the random test uses its own range check.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/diagram/scene/CSSStyle.h"

namespace lumard {
namespace {

using graphics::Color;

// An unset paint stays nullopt, so comparing it with a colour fails the test instead of
// dereferencing nothing. The kind check is not fatal: the colour is still returned and compared.
std::optional<Color> custom(const std::optional<DiagramPaint> &paint) {
  if (!paint) return std::nullopt;
  EXPECT_EQ(paint->kind, DiagramPaint::Kind::custom);
  return paint->color;
}

TEST(CSSStyle, Declarations) {
  const CSSStyle a("fill:#f9f,stroke:#333,stroke-width:4px");
  EXPECT_EQ(custom(a.fill), Color::hex(0xff99ff));
  EXPECT_EQ(custom(a.stroke), Color::hex(0x333333));
  EXPECT_EQ(a.strokeWidth, 4);
  // Property names match in any case and the last declaration wins, even over an earlier
  // "!important": red, then blue, leaves 0x0000ff.
  EXPECT_EQ(custom(CSSStyle("fill: red !important; FILL: blue").fill), Color::hex(0x0000ff));
  // An unreadable later value clears the field; it does not fall back to the red before it.
  EXPECT_FALSE(CSSStyle("fill: red; fill: nonsense").fill);
  EXPECT_EQ(custom(CSSStyle("color: #abc").textColor), Color::hex(0xaabbcc));
  EXPECT_EQ(custom(CSSStyle("background-color: teal").fill), Color::hex(0x008080));
  EXPECT_EQ(custom(CSSStyle("border-color: navy").stroke), Color::hex(0x000080));
  const CSSStyle empty("");
  EXPECT_FALSE(empty.fill || empty.stroke || empty.strokeWidth || empty.textColor || empty.dash || empty.bold);
  // Leading colons are skipped; pieces without a value are ignored.
  EXPECT_EQ(custom(CSSStyle(":fill:red").fill), Color::hex(0xff0000));
  EXPECT_FALSE(CSSStyle("fill:").fill);
  EXPECT_FALSE(CSSStyle("fill").fill);
  // A comma inside a colour's parentheses separates no declarations.
  const CSSStyle functional("fill:rgb(255, 0, 0),stroke:hsl(120, 100%, 25%);stroke-width:2");
  EXPECT_EQ(custom(functional.fill), Color::rgb(1, 0, 0));
  // Full saturation at 25% lightness gives a strongest channel of 0.25 * 2 = 0.5, and hue 120
  // makes that channel green.
  EXPECT_EQ(custom(functional.stroke), Color::rgb(0, 0.5, 0));
  EXPECT_EQ(functional.strokeWidth, 2);
  // A parenthesis that is never closed does not swallow the rest of the list, so the stroke after
  // it is still read.
  EXPECT_EQ(custom(CSSStyle("fill:rgb(10, 20, 30,stroke:red").stroke), Color::hex(0xff0000));
}

TEST(CSSStyle, Numbers) {
  struct Case {
    const char *text;
    std::optional<double> width;
  } widths[] = {{"stroke-width: 2.5px", 2.5}, {"stroke-width: thick", std::nullopt},
                {"stroke-width: inf", std::nullopt}, {"stroke-width: nan", std::nullopt},
                {"stroke-width: 1e999", std::nullopt}, {"stroke-width: 1000", 100},
                {"stroke-width: -3", 0}, {"stroke-width:  2 ", 2}};
  // Finite widths are clamped to 0...100, so 1000 gives 100 and -3 gives 0. Infinite, NaN and
  // overflowing texts leave the width unset instead of clamping it.
  for (const Case &c : widths) EXPECT_EQ(CSSStyle(c.text).strokeWidth, c.width) << c.text;

  EXPECT_EQ(CSSStyle("stroke-dasharray: 5 5").dash, (std::vector<double>{5, 5}));
  // The comma ends the declaration here too: the value is "5", and the second "5" is a piece
  // without a value, which is ignored.
  EXPECT_EQ(CSSStyle("stroke-dasharray: 5,5").dash, (std::vector<double>{5}));
  // Bad entries are dropped one by one, so the negative, the word and the overflowing number go
  // while 4 and 3 stay.
  EXPECT_EQ(CSSStyle("stroke-dasharray: 4 -2 x 1e999 3").dash, (std::vector<double>{4, 3}));
  // "none" gives a list that is present but empty, which differs from an unset dash: nullopt would
  // not compare equal to an empty vector.
  EXPECT_EQ(CSSStyle("stroke-dasharray: none").dash, std::vector<double>{});

  struct Weight {
    const char *text;
    bool bold;
  } weights[] = {{"font-weight: 600", true}, {"font-weight: 599", false}, {"font-weight: Bold", false},
                 {"font-weight: bold", true}, {"font-weight: bolder", false}, {"font-weight: +700", true}};
  // Numeric weights turn bold at 600. The keyword, unlike property names, must be lower case.
  for (const Weight &w : weights) EXPECT_EQ(CSSStyle(w.text).bold, w.bold) << w.text;
}

TEST(CSSStyle, Colors) {
  struct Case {
    const char *text;
    std::optional<Color> color;
  } cases[] = {
      {"#abc", Color::hex(0xaabbcc)},
      {"#abcd", std::nullopt},
      {"#80ff0080", Color::rgb(128 / 255.0, 1, 0, 128 / 255.0)},
      {"#12345g", std::nullopt},
      {"#0x1234", std::nullopt},
      {"# 12345", std::nullopt},
      {"#", std::nullopt},
      {"rgba(255, 0, 0, 0.5)", Color::rgb(1, 0, 0, 0.5)},
      // The modern forms: spaces, a "/" before the alpha, percentages, and hsl.
      {"rgb(255 0 0)", Color::rgb(1, 0, 0)},
      {"rgb(255 220 180)", Color::rgb(1, 220 / 255.0, 180 / 255.0)},
      {"rgb(0 0 255 / 50%)", Color::rgb(0, 0, 1, 0.5)},
      {"rgb(100%, 0%, 0%)", Color::rgb(1, 0, 0)},
      {"hsl(0, 100%, 50%)", Color::rgb(1, 0, 0)},
      {"hsl(120 100% 25%)", Color::rgb(0, 0.5, 0)},
      {"HSLA(240, 100%, 50%, 0.5)", Color::rgb(0, 0, 1, 0.5)},
      {"hsl(0.5turn 100% 50% / 0.25)", Color::rgb(0, 1, 1, 0.25)},
      {"hsl(-240deg, 100%, 50%)", Color::rgb(0, 1, 0)},
      {"hsl(12, 50%)", std::nullopt},
      {"rgb(300, -5, 0, 7)", Color::rgb(1, 0, 0, 1)},
      {"rgb(inf, 0, 0)", std::nullopt},
      {"rgb(10, 20, 30", Color::rgb(10 / 255.0, 20 / 255.0, 30 / 255.0)},
      {"  RebeccaPurple\t", Color::hex(0x663399)},
      {"Transparent", Color::rgb(0, 0, 0, 0)},
      {"NONE", Color::rgb(0, 0, 0, 0)},
      {"grey", Color::hex(0x808080)},
      {"notacolour", std::nullopt},
  };
  // Hex texts need real hex digits throughout: "0x1234" and " 12345" have six characters but are
  // refused. Channels out of range are clamped, so (300, -5, 0, 7) reads as (1, 0, 0, 1). Hues
  // wrap: -240deg is 120, green, and 0.5turn is 180, cyan.
  for (const Case &c : cases) EXPECT_EQ(CSSStyle::color(c.text), c.color) << c.text;
  // An exact count, so a name added to or lost from the table fails here even when no case above
  // uses it.
  EXPECT_EQ(CSSStyle::cssNames().size(), 148u);
}

TEST(CSSStyle, Merge) {
  CSSStyle base("fill: blue; stroke: black");
  // Fields set in the argument replace those in base; the stroke it leaves unset survives.
  base.merge(CSSStyle("fill: red; font-weight: bold"));
  EXPECT_EQ(custom(base.fill), Color::hex(0xff0000));
  EXPECT_EQ(custom(base.stroke), Color::hex(0x000000));
  EXPECT_TRUE(base.bold);
  CSSStyle bold("font-weight: bold");
  bold.merge(CSSStyle("fill: red"));
  EXPECT_TRUE(bold.bold);
}

// Random declaration lists and colour texts: every colour read is finite and
// within 0...1, every width within 0...100.
TEST(CSSStyle, RandomTextsGiveSaneValues) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "#:;, ()!.-+eEfFxX0123456789abcdefgrbnilpstw%\t";
  const char *words[] = {"fill", "stroke", "stroke-width", "color", "stroke-dasharray", "font-weight", "rgb(",
                         "rgba(", "#", "!important", "inf", "nan", "1e999", "px"};
  auto sane = [](const std::optional<DiagramPaint> &p) {
    if (!p) return true;
    const Color c = p->color;
    // Written as a negated range test so that NaN fails as well: v < 0 || v > 1 would be false for
    // NaN and let it pass.
    for (double v : {c.red, c.green, c.blue, c.alpha})
      if (!(v >= 0 && v <= 1)) return false;
    return true;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int pieces = int(random() % 12);
    for (int i = 0; i < pieces; ++i) {
      // About half the pieces are whole words, since single random characters would seldom spell a
      // property name and reach the value readers.
      if (random() % 2) text += words[random() % std::size(words)];
      else text += alphabet[random() % alphabet.size()];
    }
    const CSSStyle style(text);
    EXPECT_TRUE(sane(style.fill) && sane(style.stroke) && sane(style.textColor)) << text;
    if (style.strokeWidth) {
      EXPECT_TRUE(*style.strokeWidth >= 0 && *style.strokeWidth <= 100) << text;
    }
    for (double d : style.dash.value_or(std::vector<double>{})) {
      EXPECT_TRUE(std::isfinite(d) && d >= 0) << text;
    }
    // The same text is also read as one bare colour, then wrapped in a paint so the range check
    // can be reused.
    if (auto c = CSSStyle::color(text)) {
      EXPECT_TRUE(sane(DiagramPaint::custom(*c))) << text;
    }
  }
}

}  // namespace
}  // namespace lumard
