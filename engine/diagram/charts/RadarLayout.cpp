// Radar charts: one spoke per axis from a common centre, clockwise from
// twelve o'clock, rings of a graticule, one translucent polygon per curve
// with its vertices on the spokes, axis labels past the spoke ends and a
// legend.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <unordered_map>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/ItemShift.h"
#include "engine/diagram/common/LabelRoom.h"
#include "platform/unicode/Utf.h"

namespace lumard::ChartLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Block = DiagramText::Block;
using Role = DiagramRole::Kind;

constexpr Point kCenter{210, 180};
constexpr double kSpoke = 150;
// The most rings drawn, as many as ticks() gives an axis.
constexpr long long kMostRings = 50;

struct Axis {
  std::string id, label;
};

struct Options {
  std::optional<double> max, min;
  long long ticks = 5;
  bool circles = false;
  bool legend = true;
};

// The "ticks" option: an integer, at most 50; a run of digits too long for
// 64 bits counts as the largest (or, negative, as any negative count).
long long ringCount(std::string_view text) {
  if (const auto v = integer(text)) return std::min(*v, kMostRings);
  const bool negative = text.starts_with('-');
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? (negative ? -1 : kMostRings) : 5;
}

Options options(const DiagramSource &source) {
  std::unordered_map<std::string, std::string> set;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2) set[source.text(e.id)] = source.text(e.label);
  Options o;
  auto value = [&](const char *key) -> const std::string * {
    const auto found = set.find(key);
    return found == set.end() ? nullptr : &found->second;
  };
  if (const std::string *v = value("max")) o.max = number(*v);
  if (const std::string *v = value("min")) o.min = number(*v);
  if (const std::string *v = value("ticks")) o.ticks = ringCount(*v);
  if (const std::string *v = value("graticule")) o.circles = *v == "circle";
  if (const std::string *v = value("showLegend")) o.legend = *v != "false";
  return o;
}

// A curve's values: one per axis when any entry is keyed ("key=value"),
// else the entries as given.
std::vector<double> curveValues(const std::string &style, std::span<const Axis> axes) {
  const std::vector<std::string> items = values(style);
  const bool keyed = std::any_of(items.begin(), items.end(), [](const std::string &i) { return i.find('=') != std::string::npos; });
  std::vector<double> out;
  if (!keyed) {
    for (const std::string &item : items) out.push_back(number(trimmed(item)).value_or(0));
    return out;
  }
  // Indexed once, not scanned per axis.
  std::unordered_map<std::string_view, double> byKey;
  for (const std::string &item : items) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == item.size() || item.find('=', equals + 1) != std::string::npos) continue;
    byKey[std::string_view(item).substr(0, equals)] = number(std::string_view(item).substr(equals + 1)).value_or(0);
  }
  for (const Axis &a : axes) {
    const auto found = byKey.find(a.id);
    out.push_back(found == byKey.end() ? 0 : found->second);
  }
  return out;
}

Path polygon(const std::vector<Point> &vertices) {
  Path path;
  path.addLines(vertices);
  path.closeSubpath();
  return path;
}

// The area a closed polygon covers (its vertices in either turn).
double area(const std::vector<Point> &vertices) {
  double twice = 0;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Point &a = vertices[i], &b = vertices[(i + 1) % vertices.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

// The legend's column: right of the chart, rows from y 30 down.
constexpr double kLegendX = 410;
constexpr double kLegendTop = 30;
constexpr double kLegendClearance = 12;

// How far right the legend moves to clear the axis labels beside its rows:
// a long label on a right-hand spoke reaches past x 410.
double legendShift(const std::vector<DiagramScene::Label> &axisLabels, double legendBottom) {
  double left = kLegendX;
  for (const DiagramScene::Label &l : axisLabels)
    if (l.frame.maxY() > kLegendTop && l.frame.minY() < legendBottom)
      left = std::max(left, l.frame.maxX() + kLegendClearance);
  return left - kLegendX;
}

Point along(double angle, double distance) {
  return {kCenter.x + distance * std::cos(angle), kCenter.y + distance * std::sin(angle)};
}

// An axis label 1.12 spokes out, pushed outwards along the horizontal by up
// to 0.56 of its width; further out along its spoke while it would meet the
// outer ring or a label before it (many axes, long names). Where one label finds no room
// the axes are too many for any: `search` goes off and the rest stand
// where they would without looking.
Rect axisLabelFrame(double angle, graphics::Size size, const LabelRoom &labels, bool &search) {
  constexpr double kStep = 4;
  constexpr int kSteps = 100;
  const auto frame = [&](int k) {
    const Point anchor = along(angle, kSpoke * 1.12 + k * kStep);
    const Point at{anchor.x + 1.12 * std::cos(angle) * size.width / 2, anchor.y};
    return Rect{at.x - size.width / 2, at.y - size.height / 2, size.width, size.height};
  };
  // Clear of the outer ring first: a wide or tall name on a slanting spoke
  // reaches back over it from 1.12 spokes out.
  const auto offTheRings = [&](const Rect &f) {
    const double dx = std::max({f.minX() - kCenter.x, 0.0, kCenter.x - f.maxX()});
    const double dy = std::max({f.minY() - kCenter.y, 0.0, kCenter.y - f.maxY()});
    return std::hypot(dx, dy) >= kSpoke + 3;
  };
  int first = 0;
  while (first < kSteps && !offTheRings(frame(first))) ++first;
  for (int k = first; search && k <= kSteps; ++k)
    if (const Rect f = frame(k); labels.free(f)) return f;
  search = false;
  return frame(first);
}

void graticule(DiagramScene &scene, const Options &o, const std::vector<double> &angles, long long rings) {
  const DiagramPaint stroke = DiagramPaint::faded(DiagramRole::of(Role::edge), 0.35);
  for (long long j = 1; j <= rings; ++j) {
    const double f = o.ticks > 0 ? double(j) / double(o.ticks) : double(j);
    if (o.circles) {
      scene.items.push_back(shape(circle(kCenter, kSpoke * f), std::nullopt, stroke, 1));
      continue;
    }
    std::vector<Point> ring;
    for (double a : angles) ring.push_back(along(a, kSpoke * f));
    scene.items.push_back(shape(polygon(ring), std::nullopt, stroke, 1));
  }
}

// Curves with no axis have no spoke to stand on: the empty ring, a line
// that says why it is empty, and the legend naming the curves.
DiagramScene withoutAxes(const DiagramSource &source, const DiagramText &text,
                         const std::vector<const LumardDiagramElement *> &curves, const Options &o) {
  const DiagramText small = text.small();
  DiagramScene scene({1, 1});
  scene.items.push_back(shape(circle(kCenter, kSpoke), std::nullopt, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.35), 1));
  const Block note = small.block("No axes: add an axis line to plot these curves", false, false);
  append(scene, note.items(kCenter, DiagramPaint::of(Role::mutedText)));
  std::string description = "Radar chart with no axes; curves: ";
  DiagramBudget::Allowance named(DiagramBudget::elements);
  LegendRows legend({kLegendX, kLegendTop}, 12);
  for (size_t c = 0; c < curves.size(); ++c) {
    if (!named.take()) continue;
    const std::string label = source.text(curves[c]->label);
    description += (c ? ", " : "") + label;
    if (o.legend) legend.add(scene, small.block(label, false, false), c);
  }
  scene.description = unicode::decodeUtf8(description);
  DiagramBudget::addMoreLineBelowItems(scene, text, named.leftOut(), u"curve", u"curves");
  return scene;
}

}  // namespace

DiagramScene radar(const DiagramSource &source, const DiagramText &text) {
  std::vector<Axis> axes;
  std::vector<const LumardDiagramElement *> curves;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind == 0) axes.push_back({source.text(e.id), source.text(e.label)});
    if (e.kind == 1) curves.push_back(&e);
  }
  const Options o = options(source);
  if (axes.empty()) return curves.empty() ? DiagramScene({0, 0}) : withoutAxes(source, text, curves, o);
  // The first axes within the budget get a spoke and a place on every ring
  // and curve: past a few hundred, spokes are closer than a hairline and
  // every ring and curve costs a vertex an axis. The description names
  // them all.
  DiagramBudget::Allowance spokes(DiagramBudget::elements);
  const size_t n = spokes.takeUpTo(axes.size());
  const std::span<const Axis> drawnAxes(axes.data(), n);
  std::vector<double> angles;
  for (size_t i = 0; i < n; ++i) angles.push_back(double(i) / double(n) * 2 * std::numbers::pi - std::numbers::pi / 2);
  const long long rings = std::max(o.ticks, 1LL);

  std::vector<std::vector<double>> curveData;
  double largest = 1;
  for (const LumardDiagramElement *c : curves) {
    curveData.push_back(curveValues(source.text(c->style), drawnAxes));
    const std::vector<double> &v = curveData.back();
    for (size_t i = 0; i < std::min(v.size(), n); ++i) largest = std::max(largest, v[i]);
  }
  const double min = o.min.value_or(0), max = o.max.value_or(largest);
  const double range = max - min;

  const DiagramText small = text.small();
  DiagramScene scene({1, 1});
  graticule(scene, o, angles, rings);
  std::string description = "Radar chart over ";
  LabelRoom labels(2);
  bool search = true;
  for (size_t i = 0; i < n; ++i) {
    const double a = angles[i];
    scene.items.push_back(polyline({kCenter, along(a, kSpoke)}, DiagramPaint::faded(DiagramRole::of(Role::edge), 0.6), 1));
    const Block b = small.block(axes[i].label, false, false);
    const Rect frame = axisLabelFrame(a, b.size, labels, search);
    labels.take(frame);
    append(scene, b.items({frame.midX(), frame.midY()}, DiagramPaint::of(Role::text)));
    scene.labels.push_back({b.plain, frame});
  }
  for (size_t i = 0; i < axes.size(); ++i) description += (i ? ", " : "") + axes[i].label;
  description += ". ";
  // Curves are translucent: past the budget of curves or of painted area
  // more layers add no ink a reader can tell apart.
  DiagramBudget::Allowance drawn(DiagramBudget::elements);
  const double disc = std::numbers::pi * kSpoke * kSpoke;
  double painted = 0;
  for (size_t c = 0; c < curves.size(); ++c) {
    const std::vector<double> &v = curveData[c];
    description += (c ? "; " : "") + source.text(curves[c]->label) + ": ";
    for (size_t i = 0; i < v.size(); ++i) description += (i ? ", " : "") + format(v[i]);
    std::vector<Point> vertices;
    for (size_t i = 0; i < n; ++i) {
      const double u = i < v.size() ? v[i] : min;
      const double f = range < 1e-9 ? (u - min) / 1e-9 : fraction(u, min, max);
      vertices.push_back(along(angles[i], kSpoke * (std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0))));
    }
    painted += area(vertices);
    if (painted > DiagramBudget::paintedLayers * disc) {
      drawn.refuse();
      continue;
    }
    if (!drawn.take()) continue;
    scene.items.push_back(shape(polygon(vertices), seriesPaint(c, 0.25), seriesPaint(c), 2));
  }
  double legendRight = 0;
  if (o.legend && drawn.taken() > 0) {
    const size_t from = scene.items.size();
    LegendRows legend({kLegendX, kLegendTop}, 12);
    for (size_t c = 0; c < drawn.taken(); ++c)
      legend.add(scene, small.block(source.text(curves[c]->label), false, false), c);
    const double dx = legendShift(scene.labels, legend.bottom());
    shiftItems(std::span(scene.items).subspan(from), dx, 0);
    legendRight = kLegendX + dx;
  }
  scene.description = unicode::decodeUtf8(description);
  const double legendEnd = o.legend ? 30 + 20 * double(drawn.taken()) : 0;
  DiagramBudget::addMoreLine(scene, text, drawn.leftOut(), u"curve", u"curves",
                             {{0, 0}, {std::max(kCenter.x + kSpoke, legendRight), std::max(kCenter.y + kSpoke * 1.12 + 20, legendEnd)}});
  // Below every label: many axes move theirs far out along the spokes.
  DiagramBudget::addMoreLineBelowItems(scene, text, spokes.leftOut(), u"axis", u"axes");
  return scene;
}

}  // namespace lumard::ChartLayouts
