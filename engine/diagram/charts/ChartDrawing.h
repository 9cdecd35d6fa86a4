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

// A chart's sixteen series colours: the theme's eight, then each again at
// half strength over the paper; after sixteen they repeat. `share` fades
// series i's colour further (a translucent fill).
inline constexpr size_t kChartColors = 16;
DiagramPaint seriesPaint(size_t i, double share = 1);
// The text colour that reads on series i's paint.
DiagramPaint seriesInk(size_t i);

// Legend rows down a column: a `side`-square swatch in the series colour,
// the text flush left `textGap` beyond it, centred on the swatch's middle.
// Rows stand `pitch` apart, or their text's height plus `spacing` where that
// is more, and further where a name of several lines would reach into the
// row before or after.
struct LegendStyle {
  double side;
  double pitch = 20;
  double textGap = 6;
  double spacing = -1e300;  // none: rows `pitch` apart
  double corner = 0;        // of the swatch
};

class LegendRows {
 public:
  LegendRows(graphics::Point first, double side, double pitch = 20) : LegendRows(first, LegendStyle{side, pitch}) {}
  LegendRows(graphics::Point first, const LegendStyle &style) : next_(first), style_(style) {}
  void add(DiagramScene &scene, const DiagramText::Block &text, size_t series);
  // A row with its own swatch fill; the swatch's top left.
  graphics::Point add(DiagramScene &scene, const DiagramText::Block &text, const DiagramPaint &fill);
  // Where the next row would start: below every row added.
  double bottom() const { return std::max(next_.y, textBottom_); }

 private:
  graphics::Point next_;  // the next swatch's top left
  LegendStyle style_;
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
