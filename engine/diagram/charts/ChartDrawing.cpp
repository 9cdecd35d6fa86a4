/*
 * Builds the scene items that charts draw with and stacks legend rows. Lines and swatches end up
 * as shape items, and a series index picks both a theme colour and its strength. A legend keeps
 * its position between calls, so rows must be added in the order they are shown. The last helpers
 * scale values and read configuration text.
 */
#include "engine/diagram/charts/ChartDrawing.h"

#include <algorithm>
#include <cmath>

namespace lumard::ChartLayouts {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

void append(DiagramScene &scene, std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) scene.items.push_back(std::move(item));
}

DiagramItem shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double lineWidth) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, lineWidth, {}}};
}

DiagramItem polyline(const std::vector<Point> &points, DiagramPaint stroke, double lineWidth) {
  Path path;
  path.addLines(points);
  return shape(std::move(path), std::nullopt, stroke, lineWidth);
}

Path circle(Point center, double radius) {
  return Path::ellipse(Rect{{center.x - radius, center.y - radius}, {2 * radius, 2 * radius}});
}

namespace {

constexpr size_t kThemeColors = kChartColors / 2;
constexpr double kSecondRound = 0.5;

DiagramRole themeColor(size_t i) { return DiagramRole::series(int(i % kThemeColors)); }
double strength(size_t i) { return i % kChartColors < kThemeColors ? 1 : kSecondRound; }

}  // namespace

DiagramPaint seriesPaint(size_t i, double share) {
  // Series 10 with a share of 0.5 takes theme colour 2 at 0.5 * 0.5 = 0.25.
  const double f = strength(i) * share;
  return f == 1 ? DiagramPaint::of(themeColor(i)) : DiagramPaint::faded(themeColor(i), f);
}

DiagramPaint seriesInk(size_t i) { return DiagramPaint::contrastingRole(themeColor(i), strength(i)); }

void LegendRows::add(DiagramScene &scene, const DiagramText::Block &text, size_t series) {
  add(scene, text, seriesPaint(series));
}

Point LegendRows::add(DiagramScene &scene, const DiagramText::Block &text, const DiagramPaint &fill) {
  constexpr double kLeading = 2;  // between one row's text and the next's
  const double side = style_.side, half = text.size.height / 2;
  // The text's top is at y + side / 2 - half, so this is the smallest y that keeps it kLeading
  // below the previous text. On the first row textBottom_ is -1e300 and the given start stands.
  next_.y = std::max(next_.y, textBottom_ + kLeading + half - side / 2);
  const Point swatch = next_;
  const Rect square{swatch, {side, side}};
  scene.items.push_back(shape(style_.corner > 0 ? Path::roundedRect(square, style_.corner, style_.corner)
                                                : Path::rect(square),
                              fill, std::nullopt, 0));
  append(scene, text.leftItems({swatch.x + side + style_.textGap, swatch.y + side / 2 - half},
                               DiagramPaint::of(DiagramRole::Kind::text)));
  textBottom_ = swatch.y + side / 2 + half;
  next_.y += std::max(style_.pitch, text.size.height + style_.spacing);
  return swatch;
}

double fraction(double v, double low, double high) {
  // From -1e308 to 1e308 the difference is infinite; in halves, v = 0 gives 5e307 / 1e308 = 0.5.
  // The bounds must differ.
  if (std::isfinite(high - low) && std::isfinite(v - low)) return (v - low) / (high - low);
  return (v / 2 - low / 2) / (high / 2 - low / 2);
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const size_t from = text.find_first_not_of(blanks);
  // Text of blanks alone ends here, since substr throws when it starts at npos.
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

bool configFlag(const std::map<std::string, std::string> &config, std::string_view key) {
  const auto found = config.find(std::string(key));
  return found != config.end() && found->second == "true";
}

}  // namespace lumard::ChartLayouts
