#include <gtest/gtest.h>

#include "DrawingSupport.h"
#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {
namespace {

using graphics::Color;
using Kind = DiagramRole::Kind;

bool near(const Color &a, const Color &b) {
  return std::abs(a.red - b.red) < 1e-9 && std::abs(a.green - b.green) < 1e-9 && std::abs(a.blue - b.blue) < 1e-9 &&
         std::abs(a.alpha - b.alpha) < 1e-9;
}

TEST(DiagramPaint, SeriesWrapsBothWays) {
  const PageColors colors = test::lightColors();
  ASSERT_EQ(colors.diagram.series.size(), 8u);
  EXPECT_EQ(DiagramRole::series(8).color(colors), DiagramRole::series(0).color(colors));
  EXPECT_EQ(DiagramRole::series(-1).color(colors), DiagramRole::series(7).color(colors));
  EXPECT_EQ(DiagramRole::series(-9).color(colors), DiagramRole::series(7).color(colors));
}

TEST(DiagramPaint, RolesAreDistinctMapKeys) {
  DiagramOverrides overrides{{DiagramRole::series(0), Color::hex(0x111111)},
                             {DiagramRole::of(Kind::nodeFill), Color::hex(0x222222)}};
  EXPECT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides.at(DiagramRole::series(0)), Color::hex(0x111111));
  EXPECT_FALSE(DiagramRole::series(1) == DiagramRole::series(2));
  EXPECT_TRUE(DiagramRole::of(Kind::edge) == DiagramRole::of(Kind::edge));
}

TEST(DiagramPaint, OverridesReachRolesAndOnlyTextReachesContrasting) {
  const PageColors colors = test::lightColors();
  const Color red = Color::hex(0xff0000), mid = Color::hex(0x777777);
  const DiagramOverrides textOverride{{DiagramRole::of(Kind::text), red}};
  EXPECT_EQ(DiagramPaint::of(Kind::text).resolve(colors, textOverride), red);
  // On a dark fill the text candidate (here red) loses to paper only if paper reads better.
  const Color onBlack = DiagramPaint::contrasting(Color::hex(0x000000)).resolve(colors, textOverride);
  EXPECT_EQ(onBlack, colors.paper);
  // Red reads 4 : 1 on white, short of 4.5: black stands in; a darker red
  // that reads is kept.
  const Color onWhite = DiagramPaint::contrasting(Color::hex(0xffffff)).resolve(colors, textOverride);
  EXPECT_EQ(onWhite, Color::rgb(0, 0, 0));
  const Color darkRed = Color::hex(0xb00000);
  EXPECT_EQ(DiagramPaint::contrasting(Color::hex(0xffffff)).resolve(colors, {{DiagramRole::of(Kind::text), darkRed}}),
            darkRed);
  const DiagramOverrides fillOverride{{DiagramRole::of(Kind::nodeFill), mid}};
  EXPECT_EQ(DiagramPaint::of(Kind::nodeFill).resolve(colors, fillOverride), mid);
  EXPECT_EQ(DiagramPaint::contrasting(Color::hex(0xffffff)).resolve(colors, fillOverride), colors.text);
  // contrastingRole judges the overridden role colour.
  const DiagramOverrides darkFill{{DiagramRole::of(Kind::nodeFill), Color::hex(0x000000)}};
  EXPECT_EQ(DiagramPaint::contrastingRole(DiagramRole::of(Kind::nodeFill)).resolve(colors, darkFill), colors.paper);
}

// A theme's text colour under 4.5 : 1 on its ground is lost there: black
// or white stands in; where it reads it is kept.
TEST(DiagramPaint, AThemeTextColourLostOnItsGroundGivesWay) {
  const DiagramOverrides white{{DiagramRole::of(Kind::text), Color::hex(0xffffff)}};
  EXPECT_EQ(DiagramPaint::contrasting(Color::hex(0xffffff)).resolve(test::lightColors(), white), Color::rgb(0, 0, 0));
  EXPECT_EQ(DiagramPaint::contrasting(Color::clear()).resolve(test::lightColors(), white), Color::rgb(0, 0, 0));
  EXPECT_EQ(DiagramPaint::contrasting(Color::clear()).resolve(test::darkColors(), white), Color::hex(0xffffff));
  EXPECT_EQ(DiagramPaint::contrasting(Color::hex(0x1f2937)).resolve(test::lightColors(), white), Color::hex(0xffffff));
}

TEST(DiagramPaint, ContrastingEdgeCases) {
  PageColors colors = test::lightColors();
  // A tie gives the text colour: two colours of one luminance (alpha is
  // ignored) reach the same ratio on anything.
  colors.paper = Color::hex(0x000000);
  colors.text = Color::rgb(0, 0, 0, 0.5);
  EXPECT_EQ(DiagramPaint::contrasting(Color::hex(0x808080)).resolve(colors, {}), colors.text);
  // A transparent colour is judged on the paper itself: text wins.
  colors = test::lightColors();
  EXPECT_EQ(DiagramPaint::contrasting(Color::clear()).resolve(colors, {}), colors.text);
}

TEST(DiagramPaint, FadedMultipliesAlpha) {
  const PageColors colors = test::lightColors();
  const DiagramOverrides overrides{{DiagramRole::of(Kind::edge), Color::rgb(0.2, 0.4, 0.6, 0.8)}};
  const Color faded = DiagramPaint::faded(DiagramRole::of(Kind::edge), 0.5).resolve(colors, overrides);
  EXPECT_NEAR(faded.alpha, 0.4, 1e-12);
  EXPECT_EQ(faded.red, 0.2);
  // A factor that makes no alpha leaves the colour unfaded.
  EXPECT_EQ(DiagramPaint::faded(DiagramRole::of(Kind::edge), NAN).resolve(colors, overrides).alpha, 0.8);
}

TEST(DiagramPaint, ContrastAndComposite) {
  EXPECT_NEAR(DiagramPaint::contrast(Color::hex(0x000000), Color::hex(0xffffff)), 21, 1e-9);
  EXPECT_NEAR(DiagramPaint::contrast(Color::hex(0xffffff), Color::hex(0x000000)), 21, 1e-9);
  EXPECT_TRUE(near(DiagramPaint::over(Color::rgb(1, 0, 0, 0.5), Color::rgb(0, 0, 1)), Color::rgb(0.5, 0, 0.5)));
  EXPECT_TRUE(near(DiagramPaint::over(Color::clear(), Color::rgb(0.3, 0.3, 0.3)), Color::rgb(0.3, 0.3, 0.3)));
}

}  // namespace
}  // namespace lumard
