// The resolved colours one page is drawn with, made from a theme definition.
// Drawing never reads colour texts; color() is the one parser for them.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/style/TextRole.h"
#include "page/LumardThemeDefinition.h"
#include "platform/graphics/Color.h"

namespace lumard {

// The colours diagram drawing reads.
struct DiagramColors {
  graphics::Color nodeFill;
  graphics::Color nodeStroke;
  graphics::Color clusterFill;
  graphics::Color clusterStroke;
  graphics::Color edge;
  graphics::Color labelBackground;  // the paper actually used, not the theme's label role
  graphics::Color noteFill;
  graphics::Color noteStroke;
  std::vector<graphics::Color> series;

  DiagramColors(const page::LumardThemeDefinition &theme, graphics::Color paper);

  friend bool operator==(const DiagramColors &, const DiagramColors &) = default;
};

struct PageColors {
  graphics::Color paper;
  graphics::Color text;
  graphics::Color muted;
  graphics::Color rule;
  graphics::Color quoteRule;
  graphics::Color codeBackground;
  graphics::Color link;
  graphics::Color match;
  graphics::Color matchCurrent;
  graphics::Color position;
  graphics::Color selection;
  graphics::Color error;
  DiagramColors diagram;
  std::map<TextRole, graphics::Color> syntax;  // keyword ... variable only
  bool isDark;

  // paper, when given, replaces the theme's paper (also under diagram labels).
  explicit PageColors(const page::LumardThemeDefinition &theme, std::optional<graphics::Color> paper = std::nullopt);

  // "#RRGGBB" or "#RRGGBBAA" (the "#" optional) to an sRGB colour. Never
  // fails: text without hex digits reads as 0, so as black.
  static graphics::Color color(std::string_view text);

  // Lightness step between an editor's paper and the preview's paper.
  static constexpr double editShade = 0.03;
  struct EditPapers {
    graphics::Color editor;
    graphics::Color preview;
  };
  // Papers for an editor beside the preview that differ by a full editShade.
  static EditPapers editPapers(graphics::Color paper);

  friend bool operator==(const PageColors &, const PageColors &) = default;
};

// Hue (a fraction of a turn, -1/6 ... 5/6), saturation, lightness and alpha.
struct HSL {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
  double alpha = 1;

  explicit HSL(graphics::Color color);
  // The colour of this hue, saturation and alpha at lightness l.
  graphics::Color with(double l) const;
};

}  // namespace lumard
