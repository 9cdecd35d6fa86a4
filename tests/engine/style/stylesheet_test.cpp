/*
 * Pins the text of the page's CSS: the fixed stylesheet, the default typography variables and the
 * variables generated from a theme definition. The stylesheet refers to colours and sizes through
 * custom properties such as --paper and --measure, and the variable strings supply them. Exact
 * lengths and literal fragments are compared, so an intended edit to the CSS needs its numbers
 * updated here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/style/LumardPage.h"

using lumard::LumardPage;
using lumard::page::LumardThemeDefinition;

TEST(LumardPage, StylesheetShape) {
  const std::string_view css = LumardPage::stylesheet;
  EXPECT_EQ(css.size(), 2136u);
  // Thirty breaks separate thirty-one lines, as the text does not end with a newline.
  EXPECT_EQ(std::count(css.begin(), css.end(), '\n'), 30);
  EXPECT_TRUE(css.starts_with("*{box-sizing:border-box}\nhtml,body{margin:0;background:var(--paper);"));
  EXPECT_TRUE(css.ends_with("\n@media (prefers-reduced-motion: reduce){html{scroll-behavior:auto}}"));
  // With border-box sizing the padding counts towards max-width, so 96px, twice the 48px side
  // padding, is added to keep the text itself at the full measure. The padding matches
  // PageLayoutStyle's 40, 48 and 96.
  EXPECT_NE(css.find("\n.lumard-md{max-width:calc(var(--measure) + 96px);margin:0 auto;padding:40px 48px 96px;"
                     "unicode-bidi:plaintext}\n"),
            std::string_view::npos);
  // Every rule closes on its own line.
  std::size_t start = 0;
  while (start < css.size()) {
    // The last line has no newline, so find returns npos and min turns that into the end of the
    // text. The next start then lies past the end and the loop stops.
    std::size_t end = std::min(css.find('\n', start), css.size());
    std::string_view line = css.substr(start, end - start);
    EXPECT_EQ(line.back(), '}') << line;
    // Equal counts allow nesting: the closing media rule has two opening and two closing braces on
    // its line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '{'), std::count(line.begin(), line.end(), '}')) << line;
    start = end + 1;
  }
}

TEST(LumardPage, TypographyVariables) {
  EXPECT_EQ(LumardPage::defaultTypographyVariables.size(), 215u);
  EXPECT_TRUE(LumardPage::defaultTypographyVariables.starts_with("--font-page:\"Geist\", -apple-system,"));
  // There is no semicolon at the end, so anything appended after these variables has to bring its
  // own separator.
  EXPECT_TRUE(LumardPage::defaultTypographyVariables.ends_with(";--measure:80ch"));
}

TEST(LumardPage, RoleVariables) {
  ASSERT_EQ(LumardPage::roleVariables.size(), 11u);
  EXPECT_EQ(LumardPage::roleVariables.front(), "--paper");
  EXPECT_EQ(LumardPage::roleVariables.back(), "--selection");
  // The accent is written by themeVariables but is not listed as a role, so its output has twelve
  // variables against eleven names here.
  EXPECT_EQ(std::count(LumardPage::roleVariables.begin(), LumardPage::roleVariables.end(), "--accent"), 0);
}

TEST(LumardPage, ThemeVariables) {
  // Each declaration ends with a semicolon, including the last, so more can follow directly. An
  // alpha byte appears only where the theme's colour has one.
  EXPECT_EQ(LumardPage::themeVariables(LumardThemeDefinition::lumardLight()),
            "--paper:#FBFBF9;--page-text:#1B1B1B;--page-muted:#5A5A57;--rule:#DADAD6;--quote-rule:#2E6E7E;"
            "--code-bg:#E1E4E3;--link:#2E6E7E;--match:#E8B83085;--match-current:#2E6E7E59;"
            "--position:#2E6E7E;--selection:#2E6E7E38;--accent:#2E6E7E;");
  const std::string dark = LumardPage::themeVariables(LumardThemeDefinition::lumardDark());
  // The leading semicolon anchors the search to a whole variable name.
  EXPECT_NE(dark.find(";--link:#6FC3D3;"), std::string::npos);
  EXPECT_TRUE(dark.ends_with(";--accent:#6FC3D3;"));
  // The accent variable follows link, not the theme's accent role.
  const std::string gruvbox = LumardPage::themeVariables(LumardThemeDefinition::gruvboxDark());
  EXPECT_TRUE(gruvbox.ends_with(";--accent:#83A598;"));
  // Selection has a different base colour from link in this theme, so the check above can tell
  // which of them the accent follows.
  EXPECT_NE(gruvbox.find(";--selection:#FE801947;"), std::string::npos);
}
