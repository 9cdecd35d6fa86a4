// The resolved colours one page is drawn with, made from a theme definition.
// Drawing never reads colour texts; color() is the one parser for them.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/TextRole.h"
#include "page/LumardThemeDefinition.h"
#include "platform/graphics/Color.h"

namespace lumard {

using graphics::Color;
using page::LumardThemeDefinition;

// The colours diagram drawing reads.
struct DiagramColors {
  Color nodeFill;
  Color nodeStroke;
  Color clusterFill;
  Color clusterStroke;
  Color edge;
  Color labelBackground;  // the paper actually used, not the theme's label role
  Color noteFill;
  Color noteStroke;
  std::vector<Color> series;

  DiagramColors(const LumardThemeDefinition &theme, Color paper);

  friend bool operator==(const DiagramColors &, const DiagramColors &) = default;
};

struct PageColors {
  Color paper;
  Color text;
  Color muted;
  Color rule;
  Color quoteRule;
  Color codeBackground;
  Color link;
  Color match;
  Color matchCurrent;
  Color position;
  Color selection;
  Color error;
  DiagramColors diagram;
  std::map<TextRole, Color> syntax;  // keyword ... variable only
  bool isDark;

  // paper, when given, replaces the theme's paper (also under diagram labels).
  explicit PageColors(const LumardThemeDefinition &theme, std::optional<Color> paper = std::nullopt);

  // "#RRGGBB" or "#RRGGBBAA" (the "#" optional) to an sRGB colour. Never
  // fails: text without hex digits reads as 0, so as black.
  static Color color(std::string_view text);

  // Lightness step between an editor's paper and the preview's paper.
  static constexpr double editShade = 0.03;
  struct EditPapers {
    Color editor;
    Color preview;
  };
  // Papers for an editor beside the preview that differ by a full editShade.
  static EditPapers editPapers(Color paper);

  friend bool operator==(const PageColors &, const PageColors &) = default;
};

// Hue (a fraction of a turn, -1/6 ... 5/6), saturation, lightness and alpha.
struct HSL {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
  double alpha = 1;

  explicit HSL(Color color);
  // The colour of this hue, saturation and alpha at lightness l.
  Color with(double l) const;
};

}  // namespace lumard
