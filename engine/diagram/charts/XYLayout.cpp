// XY charts: bar and line series over a category axis and a value axis,
// vertical (categories along the bottom) or horizontal (down the left),
// grid lines at round ticks, data labels, axis titles and a legend.
#include <algorithm>
#include <cmath>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard::ChartLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Block = DiagramText::Block;
using Role = DiagramRole::Kind;

constexpr double kTop = 10;
// A category's band along a vertical chart's bottom while the plot has room.
constexpr double kBand = 48;
// The least room between two category names side by side.
constexpr double kNameGap = 8;
// The widest band a category's name asks for: a small label's wrap width.
constexpr double kWideBand = 160 + kNameGap;

struct Entry {
  double value = 0;
  std::string label;
};

struct Series {
  bool line = false;
  std::string name;
  std::vector<Entry> entries;
};

struct Axis {
  int flags = 0;
  std::string title;
  std::string style;
};

struct Chart {
  bool horizontal = false;
  std::optional<Axis> x, y;
  std::vector<Series> series;
  bool dataLabels = false;
};

Chart read(const DiagramSource &source) {
  Chart chart;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind == 2 && (e.flags & 1)) chart.horizontal = true;
    if (e.kind == 0) {
      const std::string id = source.text(e.id);
      std::optional<Axis> *axis = id == "x" ? &chart.x : id == "y" ? &chart.y : nullptr;
      if (axis && !*axis) *axis = Axis{int(e.flags), source.text(e.label), source.text(e.style)};
    }
    if (e.kind != 1) continue;
    Series s{e.shape == 1, source.text(e.label), {}};
    for (const std::string &item : values(source.text(e.style))) {
      const size_t cut = item.find('\x1E');
      const std::string_view text(item);
      s.entries.push_back({number(trimmed(text.substr(0, cut), " \t")).value_or(0),
                           cut == std::string::npos ? std::string() : item.substr(cut + 1)});
    }
    chart.series.push_back(std::move(s));
  }
  chart.dataLabels = configFlag(source.config(), "config.xyChart.showDataLabel");
  return chart;
}

// An axis style of exactly two numbers.
std::optional<std::pair<double, double>> range(const std::optional<Axis> &axis) {
  if (!axis || axis->flags != 2) return std::nullopt;
  std::vector<double> read;
  for (const std::string &item : values(axis->style))
    if (const auto v = number(item)) read.push_back(*v);
  if (read.size() != 2) return std::nullopt;
  return std::pair{read[0], read[1]};
}

// low + (high − low) × f, weighted apart where the difference overflows.
double between(double low, double high, double f) {
  const double span = high - low;
  return std::isfinite(span) ? low + span * f : low * (1 - f) + high * f;
}

std::vector<std::string> categories(const Chart &chart, size_t n) {
  if (chart.x && chart.x->flags == 1) return values(chart.x->style);
  std::vector<std::string> out;
  const auto r = range(chart.x);
  for (size_t k = 0; k < n; ++k)
    out.push_back(r ? format(between(r->first, r->second, double(k) / double(std::max<size_t>(n - 1, 1))))
                    : std::to_string(k + 1));
  return out;
}

// The value range, widened to the ticks; never empty.
struct Scale {
  double bottom = 0, top = 1;
  // A range written high --> low: drawn upside down, `bottom` at the far end.
  bool flipped = false;
  std::vector<double> ticks;

  // The fraction of the range, finite however far a value lies outside it
  // (an explicit range may leave values a huge multiple of it away).
  double fraction(double v) const {
    const double f = ChartLayouts::fraction(v, bottom, top);
    if (std::isnan(f)) return 0;
    return std::clamp(flipped ? 1 - f : f, -1e6, 1e6);
  }
};

Scale scale(const Chart &chart) {
  Scale s;
  bool any = false, bars = false;
  for (const Series &series : chart.series) {
    bars = bars || (!series.line && !series.entries.empty());
    for (const Entry &e : series.entries) {
      s.bottom = any ? std::min(s.bottom, e.value) : std::min(0.0, e.value);
      s.top = any ? std::max(s.top, e.value) : e.value;
      any = true;
    }
  }
  // Bars stand on 0: a range of negative values alone still shows it, or
  // the bar nearest 0 would have no length.
  if (bars) s.top = std::max(s.top, 0.0);
  if (const auto r = range(chart.y)) {
    std::tie(s.bottom, s.top) = *r;
    if (s.top < s.bottom) std::swap(s.bottom, s.top), s.flipped = true;
  }
  if (s.top <= s.bottom) {
    // Widened enough to stay a range where doubles are coarser than 1.
    const double widen = std::max(1.0, std::fabs(s.bottom) * 1e-9);
    if (std::isfinite(s.bottom + widen)) s.top = s.bottom + widen;
    else s.top = s.bottom, s.bottom -= widen;
  }
  s.ticks = ticks(s.bottom, s.top, 5);
  if (!s.ticks.empty()) {
    s.bottom = std::min(s.bottom, s.ticks.front());
    s.top = std::max(s.top, s.ticks.back());
  }
  return s;
}

double widest(const std::vector<Block> &blocks) {
  if (blocks.empty()) return 20;
  double w = 0;
  for (const Block &b : blocks) w = std::max(w, b.size.width);
  return w;
}

// How much taller than one line the block of most lines is.
double wrappedLines(const std::vector<Block> &blocks) {
  double h = 0;
  for (const Block &b : blocks) h = std::max(h, double(std::max<size_t>(b.lines.size(), 1) - 1) * b.lineHeight);
  return h;
}

// Each drawn category's name typeset once, for its room and its drawing.
std::vector<Block> typeset(const DiagramText &text, const std::vector<std::string> &names, size_t slots) {
  std::vector<Block> out;
  for (size_t i = 0; i < std::min(names.size(), slots); ++i) out.push_back(text.block(names[i], false, false));
  return out;
}

// The plot and the mapping of slots and values into it.
struct Plot {
  bool horizontal;
  Rect box;
  double band;
  Scale scale;

  double slot(size_t i) const { return band * (double(i) + 0.5); }
  // A value's coordinate along the value axis.
  double at(double v) const {
    const double f = scale.fraction(v);
    return horizontal ? box.minX() + f * box.width() : box.maxY() - f * box.height();
  }
  // A coordinate along the value axis moved into the plot.
  double inside(double c) const {
    return horizontal ? std::clamp(c, box.minX(), box.maxX()) : std::clamp(c, box.minY(), box.maxY());
  }
  double along(Point p) const { return horizontal ? p.x : p.y; }
  // The point of slot i at value coordinate c.
  Point point(size_t i, double c) const {
    return horizontal ? Point{c, box.minY() + slot(i)} : Point{box.minX() + slot(i), c};
  }
};

size_t drawnSeries(const Chart &chart) { return std::min(chart.series.size(), DiagramBudget::elements); }

std::string dataLabel(const Chart &chart, const Entry &e) {
  if (!e.label.empty()) return e.label;
  return chart.dataLabels ? format(e.value) : std::string();
}

// Data labels placed so far, by slot. A label that would cover an earlier
// one of its slot (a bar's and a line's at the same value, or bars
// thinner than a line of text) moves away from the plot past it: up, or
// right in a horizontal chart.
class DataLabels {
 public:
  DataLabels(bool horizontal, size_t slots) : horizontal_(horizontal), bySlot_(slots) {}

  void add(DiagramScene &scene, size_t slot, const Block &b, Point center) {
    std::vector<Rect> &placed = bySlot_[slot];
    const graphics::Size size = b.size;
    for (bool moved = true; moved;) {
      moved = false;
      for (const Rect &r : placed) {
        const Rect mine{center.x - size.width / 2, center.y - size.height / 2, size.width, size.height};
        if (!mine.intersects(r)) continue;
        if (horizontal_) center.x = r.maxX() + 1 + size.width / 2;
        else center.y = r.minY() - 1 - size.height / 2;
        moved = true;
      }
    }
    placed.push_back({center.x - size.width / 2, center.y - size.height / 2, size.width, size.height});
    append(scene, b.items(center, DiagramPaint::of(Role::text)));
  }

 private:
  bool horizontal_;
  std::vector<std::vector<Rect>> bySlot_;
};

void bars(DiagramScene &scene, const Chart &chart, const Plot &plot, const DiagramText &small, size_t slots,
          DataLabels &labels) {
  const size_t drawn = drawnSeries(chart);
  size_t count = 0;
  for (size_t j = 0; j < drawn; ++j) count += !chart.series[j].line;
  const double thickness = plot.band * 0.7 / double(std::max<size_t>(count, 1));
  // Bars stand on 0, or on the category axis where the range is drawn
  // upside down (a rank of 10 on a 100 --> 0 axis is the tall bar).
  const double base = plot.scale.flipped ? plot.at(plot.scale.top)
                                         : plot.at(std::clamp(0.0, plot.scale.bottom, plot.scale.top));
  size_t k = 0;
  for (size_t j = 0; j < drawn; ++j) {
    const Series &s = chart.series[j];
    if (s.line) continue;
    const double offset = plot.band * -0.35 + double(k++) * thickness;
    for (size_t i = 0; i < std::min(s.entries.size(), slots); ++i) {
      // A value past an explicit range ends its bar at the plot's edge.
      const double c = plot.inside(plot.at(s.entries[i].value));
      const double along = plot.slot(i) + offset;
      const Rect bar = plot.horizontal
                           ? Rect{std::min(base, c), plot.box.minY() + along, std::fabs(c - base), thickness}
                           : Rect{plot.box.minX() + along, std::min(base, c), thickness, std::fabs(c - base)};
      scene.items.push_back(shape(Path::rect(bar), seriesPaint(j), std::nullopt, 0));
      const std::string label = dataLabel(chart, s.entries[i]);
      if (label.empty()) continue;
      const Block b = small.block(label, false, false);
      labels.add(scene, i, b,
                 plot.horizontal ? Point{bar.maxX() + 4 + b.size.width / 2, bar.midY()}
                                 : Point{bar.midX(), bar.minY() - 4 - b.size.height / 2});
    }
  }
}

// The runs of a polyline within the plot's value range: a line leaving the
// range is cut at its edge and goes on where it comes back.
std::vector<std::vector<Point>> clipped(const Plot &plot, const std::vector<Point> &points) {
  const double lo = plot.horizontal ? plot.box.minX() : plot.box.minY();
  const double hi = plot.horizontal ? plot.box.maxX() : plot.box.maxY();
  const auto inRange = [&](Point p) { return plot.along(p) >= lo && plot.along(p) <= hi; };
  std::vector<std::vector<Point>> runs;
  std::vector<Point> run;
  const auto close = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  if (points.size() == 1 && inRange(points[0])) run.push_back(points[0]);
  for (size_t i = 1; i < points.size(); ++i) {
    const Point p = points[i - 1], q = points[i];
    const double a = plot.along(p), d = plot.along(q) - a;
    // The part of the segment p + t (q - p) with lo <= value <= hi.
    double t0 = 0, t1 = 1;
    if (d == 0) {
      if (!inRange(p)) t0 = 1, t1 = 0;
    } else {
      const double ta = (lo - a) / d, tb = (hi - a) / d;
      t0 = std::max(t0, std::min(ta, tb));
      t1 = std::min(t1, std::max(ta, tb));
    }
    if (!(t0 <= t1)) {
      close();
      continue;
    }
    const auto at = [&](double t) { return Point{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}; };
    if (t0 > 0) close();
    if (run.empty()) run.push_back(t0 > 0 ? at(t0) : p);
    run.push_back(t1 < 1 ? at(t1) : q);
    if (t1 < 1) close();
  }
  close();
  return runs;
}

// Whether the lines' points get dots: past the budget of points in all
// they stand closer than a dot is wide, and painting every one costs
// seconds for ink the lines already show.
bool dotted(const Chart &chart, size_t slots) {
  size_t points = 0;
  for (size_t j = 0; j < drawnSeries(chart); ++j)
    if (chart.series[j].line) points += std::min(chart.series[j].entries.size(), slots);
  return points <= DiagramBudget::points;
}

void lines(DiagramScene &scene, const Chart &chart, const Plot &plot, const DiagramText &small, size_t slots,
           DataLabels &labels) {
  const bool dots = dotted(chart, slots);
  for (size_t j = 0; j < drawnSeries(chart); ++j) {
    const Series &s = chart.series[j];
    if (!s.line) continue;
    const DiagramPaint color = seriesPaint(j);
    std::vector<Point> points;
    for (size_t i = 0; i < std::min(s.entries.size(), slots); ++i) points.push_back(plot.point(i, plot.at(s.entries[i].value)));
    for (const std::vector<Point> &run : clipped(plot, points))
      scene.items.push_back(polyline(run, color, 2.5));
    for (size_t i = 0; i < points.size(); ++i) {
      // A point past an explicit range has no dot; its label stands at the edge.
      const double c = plot.along(points[i]);
      const bool inside = plot.inside(c) == c;
      const Point p = plot.point(i, plot.inside(c));
      if (inside && dots)
        scene.items.push_back(
            shape(circle(p, 3.5), color, DiagramPaint::of(Role::labelBackground), 1));
      const std::string label = dataLabel(chart, s.entries[i]);
      if (label.empty()) continue;
      const Block b = small.block(label, false, false);
      labels.add(scene, i, b, {p.x, p.y - 8 - b.size.height / 2});
    }
  }
}

std::u16string description(const Chart &chart, const std::vector<std::string> &categories) {
  std::string out = "XY chart over ";
  for (size_t i = 0; i < categories.size(); ++i) out += (i ? ", " : "") + categories[i];
  out += ". ";
  for (size_t j = 0; j < chart.series.size(); ++j) {
    const Series &s = chart.series[j];
    out += (j ? "; " : "") + (s.name.empty() ? std::string(s.line ? "Line" : "Bars") : s.name) + ": ";
    for (size_t i = 0; i < s.entries.size(); ++i) out += (i ? ", " : "") + format(s.entries[i].value);
  }
  return unicode::decodeUtf8(out);
}

}  // namespace

DiagramScene xy(const DiagramSource &source, const DiagramText &text) {
  const Chart chart = read(source);
  const DiagramText small = text.small();
  size_t n = 1;
  for (const Series &s : chart.series) n = std::max(n, s.entries.size());
  const std::vector<std::string> names = categories(chart, n);
  const size_t slots = std::min(std::max(names.size(), n), DiagramBudget::points);
  const Scale values = scale(chart);
  // Each tick and category label typeset once, for the label width and the
  // drawing.
  std::vector<Block> tickLabels, categoryLabels;
  for (double t : values.ticks) tickLabels.push_back(small.block(format(t), false, false));
  const bool h = chart.horizontal;
  if (h) categoryLabels = typeset(small, names, slots);
  const double labelWidth = widest(h ? categoryLabels : tickLabels);
  // Side by side, categories widen the plot up to what a page shows at its
  // own size; past that their bands narrow. Stacked, they make it taller.
  // A band is wide enough for its widest name on one line, up to the wrap
  // width, while the plot has room.
  const double band = h ? kBand : std::clamp(widest(typeset(small, names, slots)) + kNameGap, kBand, kWideBand);
  const double across = std::min(std::max(double(slots) * band, 360.0), DiagramBudget::readableWidth);
  const Rect box = h ? Rect{labelWidth + 34, kTop, 420, std::max(double(slots) * 36, 240.0)}
                     : Rect{labelWidth + 34, kTop, across, 280};
  const Plot plot{h, box, (h ? box.height() : box.width()) / double(slots), values};
  // Side by side, a category's name wraps to its band, so long names stand
  // in lines under it rather than over their neighbours; bands narrower
  // than a short word name every k-th category, as many as fit.
  if (!h) categoryLabels = typeset(text.small(0.85, std::max(plot.band, kBand) - kNameGap), names, slots);
  const size_t step = h ? 1 : std::max<size_t>(1, size_t(std::ceil((widest(categoryLabels) + kNameGap) / plot.band)));
  // What stands below a vertical chart's category names stands below the
  // tallest of them.
  const double namesBelow = 24 + (h ? 0 : wrappedLines(categoryLabels));
  const DiagramPaint ink = DiagramPaint::of(Role::text);

  DiagramScene scene({1, 1});
  for (size_t t = 0; t < values.ticks.size(); ++t) {
    const double c = plot.at(values.ticks[t]);
    const Block &b = tickLabels[t];
    scene.items.push_back(polyline(h ? std::vector<Point>{{c, box.minY()}, {c, box.maxY()}}
                                     : std::vector<Point>{{box.minX(), c}, {box.maxX(), c}},
                                   DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3), 1));
    append(scene, b.items(h ? Point{c, box.maxY() + 6 + b.size.height / 2} : Point{box.minX() - 8 - b.size.width / 2, c},
                          DiagramPaint::of(Role::mutedText)));
  }
  for (size_t i = 0; i < categoryLabels.size(); i += step) {
    const Block &b = categoryLabels[i];
    append(scene, b.items(h ? Point{box.minX() - 8 - b.size.width / 2, box.minY() + plot.slot(i)}
                            : Point{box.minX() + plot.slot(i), box.maxY() + 6 + b.size.height / 2},
                          ink));
  }
  scene.items.push_back(polyline({h ? Point{box.minX(), box.minY()} : Point{box.minX(), box.maxY()},
                                  h ? Point{box.minX(), box.maxY()} : Point{box.maxX(), box.maxY()}},
                                 DiagramPaint::of(Role::edge), 1.5));
  DataLabels labels(h, slots);
  bars(scene, chart, plot, small, slots, labels);
  lines(scene, chart, plot, small, slots, labels);

  // Axis titles: below the plot for the axis along the bottom; above the
  // value axis of a vertical chart, above the categories of a horizontal one.
  if (chart.x && !chart.x->title.empty()) {
    const Block b = small.block(chart.x->title, false, true);
    // A wrapped title grows up from where one line stands, clear of the
    // first category's name.
    const double firstName = categoryLabels.empty() ? box.minY() : box.minY() + plot.slot(0) - categoryLabels[0].size.height / 2;
    const double grown = double(std::max<size_t>(b.lines.size(), 1) - 1) * b.lineHeight / 2;
    const double middle = std::min(box.minY() - 12 - grown, firstName - 2 - b.size.height / 2);
    append(scene, b.items(h ? Point{box.minX() - labelWidth - 24, middle}
                            : Point{box.midX(), box.maxY() + 6 + namesBelow + b.size.height / 2},
                          ink));
  }
  if (chart.y && !chart.y->title.empty()) {
    const Block b = small.block(chart.y->title, false, true);
    append(scene, b.items(h ? Point{box.midX(), box.maxY() + 30 + b.size.height / 2}
                            : Point{box.minX(), box.minY() - 12 - b.size.height / 2},
                          ink));
  }
  double legendEnd = box.minY();
  if (chart.series.size() >= 2 || (chart.series.size() == 1 && !chart.series[0].name.empty())) {
    LegendRows legend({box.maxX() + 20, box.minY()}, 12);
    for (size_t j = 0; j < drawnSeries(chart); ++j) {
      const std::string &name = chart.series[j].name;
      legend.add(scene, small.block(name.empty() ? "Series " + std::to_string(j + 1) : name, false, false), j);
    }
    legendEnd = legend.bottom();
  }
  scene.description = description(chart, names);
  const Rect drawn{{0, 0}, {box.maxX(), std::max(box.maxY() + 26 + namesBelow, legendEnd)}};
  // Each line below the one before it.
  const auto below = [&] { return Rect{{0, 0}, {drawn.maxX(), std::max(drawn.maxY(), scene.size.height)}}; };
  DiagramBudget::addMoreLine(scene, text, std::max(names.size(), n) - slots, u"category", u"categories", drawn);
  const size_t named = (categoryLabels.size() + step - 1) / step;
  DiagramBudget::addMoreLine(scene, text, categoryLabels.size() - named, u"category name", u"category names", below());
  DiagramBudget::addMoreLine(scene, text, chart.series.size() - drawnSeries(chart), u"series", u"series", below());
  return scene;
}

}  // namespace lumard::ChartLayouts
