// The drawing pieces the chart layouts share: plain shapes, dots, the
// legend row of the XY and radar charts, and appending a label's items.
#pragma once

#include <algorithm>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::ChartLayouts {

// Appends items to the scene in their order.
void append(DiagramScene &scene, std::vector<DiagramItem> items);

// A shape item with no dash.
DiagramItem shape(graphics::Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke,
                  double lineWidth);
// A stroked open line through the points.
DiagramItem polyline(const std::vector<graphics::Point> &points, DiagramPaint stroke, double lineWidth);
// The circle of `radius` around `center`.
graphics::Path circle(graphics::Point center, double radius);

// Legend rows down a column: a `side`-square swatch in the series colour,
// the text flush left 6 beyond it, centred on the swatch's middle. Rows
// stand `pitch` apart, further where a name of several lines would reach
// into the next row.
class LegendRows {
 public:
  LegendRows(graphics::Point first, double side, double pitch = 20) : next_(first), side_(side), pitch_(pitch) {}
  void add(DiagramScene &scene, const DiagramText::Block &text, int series);
  // Where the next row would start: below every row added.
  double bottom() const { return std::max(next_.y, textBottom_); }

 private:
  graphics::Point next_;  // the next swatch's top left
  double side_, pitch_;
  double textBottom_ = -1e300;  // where the previous row's text ends
};

// (v − low) / (high − low), worked in halves where a difference overflows
// (a range of -1e308 to 1e308).
double fraction(double v, double low, double high);

// The text without the given characters at either end (white space by
// default).
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\r\n\f\v");

// The chart's configuration flag `key`: on only when it reads "true".
bool configFlag(const std::map<std::string, std::string> &config, std::string_view key);

}  // namespace lumard::ChartLayouts
