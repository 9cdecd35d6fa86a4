// The web form of the page style: a stylesheet for the HTML rendering of a
// document and the CSS variables that put it in a theme, so a host showing
// that HTML draws the same page as the native view.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "page/LumardThemeDefinition.h"

namespace lumard {

struct LumardPage {
  // The colour variables themeVariables() sets, "--accent" aside.
  static const std::array<std::string_view, 11> roleVariables;
  // Typography of the reader's default style, in CSS units (no final ";").
  static const std::string_view defaultTypographyVariables;
  // One rule per line, for an article of class "lumard-md".
  static const std::string_view stylesheet;

  // "--paper:#...;--page-text:#...;...;--accent:#...;", texts copied as stored.
  static std::string themeVariables(const page::LumardThemeDefinition &theme);
};

}  // namespace lumard
