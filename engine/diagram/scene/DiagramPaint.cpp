#include <cmath>

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

using graphics::Color;

namespace {

// The contrast text needs on its ground.
constexpr double kReadable = 4.5;

Color roleColor(const DiagramRole &role, const PageColors &colors, const DiagramOverrides &overrides) {
  auto found = overrides.find(role);
  return found != overrides.end() ? found->second : role.color(colors);
}

Color contrastingOn(const Color &color, const PageColors &colors, const DiagramOverrides &overrides) {
  auto textOverride = overrides.find(DiagramRole::of(DiagramRole::Kind::text));
  const Color text = textOverride != overrides.end() ? textOverride->second : colors.text;
  const Color paper = colors.paper;
  const Color shown = DiagramPaint::over(color, paper);
  const Color better = DiagramPaint::contrast(paper, shown) > DiagramPaint::contrast(text, shown) ? paper : text;
  // On a mid tone neither may read at 4.5 : 1; black or white always does.
  // A text colour the diagram's theme sets is kept as chosen while it reads
  // so; under that it is lost on its ground (white set for dark boxes, on a
  // light page).
  if (DiagramPaint::contrast(better, shown) >= kReadable) return better;
  const Color black = Color::rgb(0, 0, 0), white = Color::rgb(1, 1, 1);
  return DiagramPaint::contrast(black, shown) > DiagramPaint::contrast(white, shown) ? black : white;
}

Color fadedRole(const DiagramRole &role, double factor, const PageColors &colors, const DiagramOverrides &overrides) {
  const Color c = roleColor(role, colors, overrides);
  const double alpha = c.alpha * factor;
  return std::isfinite(alpha) ? c.withAlpha(alpha) : c;
}

}  // namespace

Color DiagramRole::color(const PageColors &colors) const {
  const DiagramColors &d = colors.diagram;
  switch (kind) {
    case Kind::series: {
      const int c = int(d.series.size());
      if (c == 0) return colors.text;  // never so for page colours; guards a hand-made palette
      return d.series[size_t(((index % c) + c) % c)];
    }
    case Kind::nodeFill: return d.nodeFill;
    case Kind::nodeStroke: return d.nodeStroke;
    case Kind::clusterFill: return d.clusterFill;
    case Kind::clusterStroke: return d.clusterStroke;
    case Kind::edge: return d.edge;
    case Kind::text: return colors.text;
    case Kind::mutedText: return colors.muted;
    case Kind::labelBackground: return d.labelBackground;
    case Kind::noteFill: return d.noteFill;
    case Kind::noteStroke: return d.noteStroke;
    case Kind::error: return colors.error;
  }
  return colors.text;
}

Color DiagramPaint::resolve(const PageColors &colors, const DiagramOverrides &overrides) const {
  switch (kind) {
    case Kind::role: return roleColor(role, colors, overrides);
    case Kind::custom: return color;
    case Kind::contrasting: return contrastingOn(color, colors, overrides);
    case Kind::contrastingRole: return contrastingOn(fadedRole(role, factor, colors, overrides), colors, overrides);
    case Kind::faded: return fadedRole(role, factor, colors, overrides);
  }
  return color;
}

double DiagramPaint::contrast(const Color &a, const Color &b) { return Color::contrast(a, b); }

Color DiagramPaint::over(const Color &color, const Color &background) {
  const double a = color.alpha;
  auto mix = [a](double c, double b) { return a * c + (1 - a) * b; };
  return {mix(color.red, background.red), mix(color.green, background.green), mix(color.blue, background.blue), 1};
}

}  // namespace lumard
