#include "engine/diagram/charts/ChartDrawing.h"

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

void legendRow(DiagramScene &scene, Point swatch, double side, const DiagramText::Block &text, int series) {
  scene.items.push_back(shape(Path::rect(Rect{swatch, {side, side}}), DiagramPaint::of(DiagramRole::series(series)),
                              std::nullopt, 0));
  append(scene, text.leftItems({swatch.x + side + 6, swatch.y + side / 2 - text.size.height / 2},
                               DiagramPaint::of(DiagramRole::Kind::text)));
}

double fraction(double v, double low, double high) {
  if (std::isfinite(high - low) && std::isfinite(v - low)) return (v - low) / (high - low);
  return (v / 2 - low / 2) / (high / 2 - low / 2);
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const size_t from = text.find_first_not_of(blanks);
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

bool configFlag(const std::map<std::string, std::string> &config, std::string_view key) {
  const auto found = config.find(std::string(key));
  return found != config.end() && found->second == "true";
}

}  // namespace lumard::ChartLayouts
