/*
 * Checks how theme definitions, whose colours are texts, become the Color values a page is drawn
 * with. PageColors::color parses a text, and the PageColors constructor applies it to the roles of
 * a definition, filling the page colours, the diagram palette and the syntax map. The later tests
 * cover the HSL conversion and editPapers, which derives an editor and a preview paper from one
 * colour by moving its lightness. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/style/PageColors.h"

using lumard::graphics::Color;
using lumard::HSL;
using lumard::PageColors;
using lumard::TextRole;
using lumard::page::LumardThemeDefinition;
using lumard::page::LumardThemeFamily;
using lumard::page::LumardThemeID;

namespace {

// Color channels run from 0 to 1, so bytes are divided by 255; leaving out the alpha means opaque.
Color bytes(int r, int g, int b, int a = 255) { return Color::rgb(r / 255.0, g / 255.0, b / 255.0, a / 255.0); }

// One byte step is about 0.0039, so a tolerance of 1e-9 absorbs rounding but still catches a
// channel that is off by one.
void expectNear(Color actual, Color expected, const char *what = "") {
  EXPECT_NEAR(actual.red, expected.red, 1e-9) << what;
  EXPECT_NEAR(actual.green, expected.green, 1e-9) << what;
  EXPECT_NEAR(actual.blue, expected.blue, 1e-9) << what;
  EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9) << what;
}

}  // namespace

TEST(PageColorsParse, ColourTexts) {
  struct Case {
    const char *text;
    Color expected;
  };
  // The number of characters after the "#", not the number of digits read, decides the layout:
  // exactly 8 means the last byte is alpha, anything else is opaque RGB. So "#nothexyz" reads as 0
  // and becomes transparent, while "#zz" is opaque black. Short values fill from the right: ABC is
  // 0x000ABC, giving red 0, green 0x0A and blue 0xBC.
  const Case cases[] = {
      {"#2E6E7E", bytes(0x2E, 0x6E, 0x7E)},
      {"2E6E7E", bytes(0x2E, 0x6E, 0x7E)},
      {"#E8B83085", bytes(0xE8, 0xB8, 0x30, 0x85)},
      {"#2e6e7e", bytes(0x2E, 0x6E, 0x7E)},
      {"ABC", bytes(0, 0x0A, 0xBC)},            // no short form
      {"#nothexyz", bytes(0, 0, 0, 0)},          // 8 characters, no digits
      {"#zz", bytes(0, 0, 0)},
      {"", bytes(0, 0, 0)},
      {"#", bytes(0, 0, 0)},
      {" 0x2E6E7E", bytes(0x2E, 0x6E, 0x7E)},    // white space and 0x are read past
      {"#12G456", bytes(0, 0, 0x12)},            // digits stop at the first non-digit
      {"##2E6E7E", bytes(0, 0, 0)},              // only one "#" is dropped
      {"#FFFFFFFFFFFFFFFFFFFF", bytes(255, 255, 255)},  // saturates, never wraps
  };
  for (const Case &c : cases) expectNear(PageColors::color(c.text), c.expected, c.text);
}

TEST(PageColors, DefaultFamilyLightAndDark) {
  const PageColors light(LumardThemeFamily(LumardThemeFamily::lumard).definition(false));
  expectNear(light.paper, bytes(0xFB, 0xFB, 0xF9));
  expectNear(light.text, bytes(0x1B, 0x1B, 0x1B));
  expectNear(light.muted, bytes(0x5A, 0x5A, 0x57));
  expectNear(light.rule, bytes(0xDA, 0xDA, 0xD6));
  expectNear(light.codeBackground, bytes(0xE1, 0xE4, 0xE3));
  expectNear(light.link, bytes(0x2E, 0x6E, 0x7E));
  expectNear(light.match, bytes(0xE8, 0xB8, 0x30, 0x85));
  // The current match and the selection share the link's RGB and differ only in alpha: 0x59 is
  // about 35 percent, 0x38 about 22 percent.
  expectNear(light.matchCurrent, bytes(0x2E, 0x6E, 0x7E, 0x59));
  expectNear(light.selection, bytes(0x2E, 0x6E, 0x7E, 0x38));
  expectNear(light.error, bytes(0xB4, 0x23, 0x18));
  EXPECT_FALSE(light.isDark);

  const PageColors dark(LumardThemeDefinition::definition(LumardThemeID::slate));
  EXPECT_TRUE(dark.isDark);
  expectNear(dark.paper, bytes(0x1B, 0x1E, 0x22));
  expectNear(dark.quoteRule, bytes(0x6F, 0xC3, 0xD3));
  expectNear(dark.position, bytes(0x6F, 0xC3, 0xD3));
  expectNear(dark.diagram.nodeFill, bytes(0x28, 0x38, 0x3E));
  expectNear(dark.diagram.noteFill, bytes(0x4A, 0x3C, 0x2B));
  expectNear(dark.diagram.clusterStroke, bytes(0x34, 0x3A, 0x43));
  expectNear(dark.diagram.noteStroke, bytes(0x34, 0x3A, 0x43));
  expectNear(dark.diagram.edge, bytes(0x9A, 0xA1, 0xAA));
  // The label background is compared with the paper itself, since it has to follow whatever paper
  // the page uses.
  expectNear(dark.diagram.labelBackground, dark.paper);
  // Stops the test on a wrong size, because index 7 below is valid only with eight entries.
  ASSERT_EQ(dark.diagram.series.size(), 8u);
  expectNear(dark.diagram.series[7], bytes(0xE5, 0xCD, 0xFF));
  expectNear(dark.syntax.at(TextRole::variable), bytes(0xED, 0x88, 0x7E));
  expectNear(dark.syntax.at(TextRole::comment), bytes(0x9D, 0xA4, 0xAD));
}

// A few roles of every family: the colours come from the right roles.
TEST(PageColors, EveryFamilyReadsItsRoles) {
  // Compares against the parsed text of the definition and not against fixed colours, so new
  // themes are covered without new numbers. A role wired to the wrong field shows up in a theme
  // where the two colours differ.
  for (const LumardThemeID &id : LumardThemeID::allCases()) {
    const LumardThemeDefinition d = LumardThemeDefinition::definition(id);
    const PageColors colors(d);
    SCOPED_TRACE(id.rawValue());
    EXPECT_EQ(colors.isDark, id.isDark);
    expectNear(colors.paper, PageColors::color(d.paper()));
    expectNear(colors.text, PageColors::color(d.pageText()));
    expectNear(colors.link, PageColors::color(d.link()));
    expectNear(colors.selection, PageColors::color(d.selection()));
    expectNear(colors.syntax.at(TextRole::keyword), PageColors::color(d.syntaxKeyword()));
    expectNear(colors.diagram.nodeStroke, PageColors::color(d.diagramNodeStroke()));
    expectNear(colors.diagram.clusterFill, PageColors::color(d.diagramCluster()));
  }
}

TEST(PageColors, PaperArgumentReplacesThemePaper) {
  // These fractions are exact in binary, so the colours can be compared with plain equality.
  const Color paper = Color::rgb(0.5, 0.25, 0.125);
  const PageColors colors(LumardThemeDefinition::lumardLight(), paper);
  EXPECT_EQ(colors.paper, paper);
  // The replacement has to reach the diagrams too; otherwise labels would show patches of the
  // theme's own paper.
  EXPECT_EQ(colors.diagram.labelBackground, paper);
}

TEST(PageColors, SyntaxHoldsOnlyCodeRoles) {
  const PageColors colors(LumardThemeDefinition::lumardLight());
  // There are eleven roles, with raw values 0 to 10. The four page roles below are left out, which
  // leaves the seven from keyword to variable.
  EXPECT_EQ(colors.syntax.size(), 7u);
  for (TextRole role : {TextRole::text, TextRole::muted, TextRole::link, TextRole::code}) {
    EXPECT_EQ(colors.syntax.count(role), 0u);
  }
  expectNear(colors.syntax.at(TextRole::string), bytes(0x2D, 0x70, 0x43));
  expectNear(colors.syntax.at(TextRole::function), bytes(0x2E, 0x6A, 0x99));
}

TEST(TextRole, RawValues) {
  EXPECT_EQ(lumard::textRoleFromRawValue(0), TextRole::text);
  EXPECT_EQ(lumard::textRoleFromRawValue(3), TextRole::code);
  EXPECT_EQ(lumard::textRoleFromRawValue(10), TextRole::variable);
  // One past the last role and a negative number both give nullopt, so a stored number can be
  // converted without a range check first.
  EXPECT_EQ(lumard::textRoleFromRawValue(11), std::nullopt);
  EXPECT_EQ(lumard::textRoleFromRawValue(-1), std::nullopt);
  EXPECT_EQ(lumard::rawValue(TextRole::keyword), 4);
}

TEST(HSL, HueAndRoundTrip) {
  EXPECT_DOUBLE_EQ(HSL(Color::rgb(1, 0, 0)).hue, 0);
  const Color magenta = Color::rgb(1, 0, 1);
  HSL hsl(magenta);
  // Hue is a fraction of a turn and is not wrapped into 0 to 1. With red as the maximum it is
  // (green - blue) / range / 6, here (0 - 1) / 1 / 6, so magenta sits at -1/6 and not at 5/6.
  EXPECT_NEAR(hsl.hue, -1.0 / 6, 1e-12);
  EXPECT_DOUBLE_EQ(hsl.saturation, 1);
  EXPECT_DOUBLE_EQ(hsl.lightness, 0.5);
  // Rebuilding with the unchanged lightness must return the same colour, so with() has to cope
  // with a negative hue. The loop below also shows that alpha is carried through.
  expectNear(hsl.with(hsl.lightness), magenta);
  for (Color c : {Color::rgb(0.2, 0.6, 0.4, 0.5), Color::rgb(0.9, 0.8, 0.1), Color::rgb(0.1, 0.3, 0.95)}) {
    HSL h(c);
    expectNear(h.with(h.lightness), c);
  }
  HSL grey(Color::rgb(0.5, 0.5, 0.5, 0.25));
  EXPECT_EQ(grey.saturation, 0);
  EXPECT_EQ(grey.alpha, 0.25);
  HSL broken(Color::rgb(NAN, 0, 0, 0.5));
  // A channel that is not a number discards the whole colour: the result is opaque black, and even
  // the valid alpha of 0.5 is dropped.
  EXPECT_EQ(broken.lightness, 0);
  EXPECT_EQ(broken.alpha, 1);
}

TEST(PageColors, EditPapers) {
  struct Case {
    Color paper;
    double editor;
    double preview;
  };
  // Lightness is the mean of the largest and smallest channel, so the last paper has (0.5 + 0.3) /
  // 2 = 0.4. The editor is 0.03 darker, stopping at 0, and the preview is 0.03 above the editor.
  // For 0.01 the editor stops at 0, so the preview rises to 0.03 to keep the two apart.
  const Case cases[] = {
      {Color::rgb(1, 1, 1), 0.97, 1},
      {Color::rgb(0, 0, 0), 0, 0.03},
      {Color::rgb(0.01, 0.01, 0.01), 0, 0.03},
      {Color::rgb(0.5, 0.4, 0.3), 0.37, 0.4},
  };
  for (const Case &c : cases) {
    auto papers = PageColors::editPapers(c.paper);
    EXPECT_NEAR(HSL(papers.editor).lightness, c.editor, 1e-9);
    EXPECT_NEAR(HSL(papers.preview).lightness, c.preview, 1e-9);
  }
  // Exact equality, unlike the checks above: a paper that needs no lift must come back without
  // rounding from the HSL round trip.
  EXPECT_EQ(PageColors::editPapers(Color::rgb(1, 1, 1)).preview, Color::rgb(1, 1, 1));
  // Hue and saturation survive the shade.
  HSL warm(Color::rgb(0.5, 0.4, 0.3));
  HSL editor(PageColors::editPapers(Color::rgb(0.5, 0.4, 0.3)).editor);
  EXPECT_NEAR(editor.hue, warm.hue, 1e-9);
  EXPECT_NEAR(editor.saturation, warm.saturation, 1e-9);
}
