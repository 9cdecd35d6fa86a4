// Pie charts: one wedge per slice of positive value, clockwise from twelve
// o'clock around (120, 120) with radius 120, optionally a ring; rounded
// percentages on the wider wedges; a legend of swatches to the right.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "platform/unicode/Utf.h"

namespace lumard::ChartLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr double kRadius = 120;
constexpr Point kCenter{120, 120};
constexpr double kLegendX = 270;
constexpr double kSwatch = 14;
// The farthest a label may stand from the centre, in radii: a position of
// 1e300 would put it a universe away and the picture with it.
constexpr double kFarthestLabel = 1.5;

struct Slice {
  std::string name;
  double value;
};

struct Pie {
  std::vector<Slice> slices;
  bool showData = false;
  double hole = 0;  // fraction of the radius; 0 without a ring
  double labelRadius = 0.72 * kRadius;
};

Pie read(const DiagramSource &source) {
  Pie pie;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind == 1 && (e.flags & 1)) pie.showData = true;
    if (e.kind == 0 && e.value > 0) pie.slices.push_back({source.text(e.label), exactValue(source, e)});
  }
  const auto config = source.config();
  auto option = [&](const char *key) -> std::optional<double> {
    const auto found = config.find(key);
    return found == config.end() ? std::nullopt : number(found->second);
  };
  const double hole = option("config.pie.donutHole").value_or(0);
  if (hole > 0 && hole < 1) {
    pie.hole = hole;
    pie.labelRadius = (hole + 1) * 0.5 * kRadius;
  } else {
    pie.labelRadius = std::clamp(option("config.pie.textPosition").value_or(0.72), 0.0, kFarthestLabel) * kRadius;
  }
  return pie;
}

Path wedge(const Pie &pie, double start, double end) {
  Path path;
  const double hole = pie.hole * kRadius;
  if (end - start >= 2 * std::numbers::pi) {
    // A whole turn: a disc or ring without the seam a wedge's edges would
    // draw from the centre to twelve o'clock.
    path.addArc(kCenter, kRadius, start, end, false);
    path.closeSubpath();
    if (hole > 0) {
      path.addArc(kCenter, hole, end, start, true);
      path.closeSubpath();
    }
    return path;
  }
  if (hole > 0) {
    path.addArc(kCenter, kRadius, start, end, false);
    path.addArc(kCenter, hole, end, start, true);
  } else {
    path.moveTo(kCenter);
    path.addArc(kCenter, kRadius, start, end, false);
  }
  path.closeSubpath();
  return path;
}

std::string percent(double share) { return std::to_string(std::llround(share * 100)) + "%"; }

// Whether the box of `size` centred at `at` lies within the disc.
bool onDisc(Point at, graphics::Size size) {
  const double dx = std::fabs(at.x - kCenter.x) + size.width / 2, dy = std::fabs(at.y - kCenter.y) + size.height / 2;
  return std::hypot(dx, dy) <= kRadius;
}

// Slice i's colour among `count`: the pie's colours in turn, so that no two
// legend rows share one up to sixteen slices, but never the first slice's
// colour on the last slice, which closes the circle beside it.
struct SliceColor {
  DiagramPaint fill, ink;  // the wedge's and swatch's, and the percentage's on it
};

SliceColor sliceColor(size_t i, size_t count) {
  const size_t k = count > 1 && i == count - 1 && i % kChartColors == 0 ? i + 1 : i;
  return {seriesPaint(k), seriesInk(k)};
}

}  // namespace

DiagramScene pie(const DiagramSource &source, const DiagramText &text) {
  const Pie pie = read(source);
  // Every kept value is positive, so the slices share the circle by their
  // values, however small their total.
  double total = 0;
  for (const Slice &s : pie.slices) total += s.value;
  const DiagramText small = text.small();

  // Past the budget the slices left out share one wedge, so the drawn ones
  // keep their true share of the turn.
  const size_t drawn = std::min(pie.slices.size(), DiagramBudget::elements);
  DiagramScene scene;
  double angle = -std::numbers::pi / 2;
  for (size_t i = 0; i < drawn; ++i) {
    const double sweep = pie.slices[i].value / total * 2 * std::numbers::pi;
    const SliceColor color = sliceColor(i, pie.slices.size());
    scene.items.push_back({DiagramShape{std::make_shared<const Path>(wedge(pie, angle, angle + sweep)), color.fill,
                                        DiagramPaint::of(Role::labelBackground), 1.5, {}}});
    if (sweep > 0.25) {
      const double mid = angle + sweep / 2;
      const Point at{kCenter.x + pie.labelRadius * std::cos(mid), kCenter.y + pie.labelRadius * std::sin(mid)};
      const DiagramText::Block label = small.block(percent(pie.slices[i].value / total), false, false);
      // A label reaching out of the disc stands on the page, not on its wedge.
      const DiagramPaint ink =
          onDisc(at, label.size) ? color.ink : DiagramPaint::of(Role::text);
      append(scene, label.items(at, ink));
    }
    angle += sweep;
  }
  if (drawn < pie.slices.size())
    scene.items.push_back({DiagramShape{std::make_shared<const Path>(wedge(pie, angle, 1.5 * std::numbers::pi)),
                                        DiagramPaint::of(Role::clusterFill), DiagramPaint::of(Role::labelBackground),
                                        1.5, {}}});

  // A name of several lines, centred on its swatch, pushes its row down
  // clear of the row above.
  LegendRows legend({kLegendX, 8}, {kSwatch, 20, 8, 6, 2});
  std::u16string description = u"Pie chart: ";
  for (size_t i = 0; i < pie.slices.size(); ++i) {
    const Slice &s = pie.slices[i];
    if (i > 0) description += u", ";
    description += unicode::decodeUtf8(s.name + " " + percent(s.value / total));
    if (i >= drawn) continue;
    const std::string name = pie.showData ? s.name + " [" + format(s.value) + "]" : s.name;
    const DiagramText::Block block = text.block(name, false, false);
    const Point swatch = legend.add(scene, block, sliceColor(i, pie.slices.size()).fill);
    scene.labels.push_back({unicode::decodeUtf8(name), Rect{{swatch.x + kSwatch + 8, swatch.y}, block.size}});
  }
  scene.description = std::move(description);
  const double y = legend.bottom();
  scene.size = {280, std::max(y, 240.0)};
  DiagramBudget::addMoreLine(scene, text, pie.slices.size() - drawn, u"slice", u"slices",
                             {{kLegendX, 0}, {scene.size.width - kLegendX, y}});
  return scene;
}

}  // namespace lumard::ChartLayouts
