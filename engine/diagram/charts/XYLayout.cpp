// XY charts: bar and line series over a category axis and a value axis,
// vertical (categories along the bottom) or horizontal (down the left),
// grid lines at round ticks, data labels, axis titles and a legend.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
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

// How many lines a category's name under a vertical chart takes at most.
constexpr size_t kNameLines = 4;
// A band this wide holds a word of about eight letters: narrower bands
// give their names two rows, each name twice as wide.
constexpr double kWordRoom = 60;
constexpr double kLeastName = 48;

// The words of a name, split at spaces.
std::vector<std::string> wordsOf(std::string_view name) {
  std::vector<std::string> out;
  for (size_t from = 0; from < name.size();) {
    const size_t space = std::min(name.find(' ', from), name.size());
    if (space > from) out.emplace_back(name.substr(from, space - from));
    from = space + 1;
  }
  return out;
}

// `text` ended by "…", cut back as far as it must to stay within `width`
// (a first character always stays).
std::string cutToWidth(const DiagramText &line, const std::string &text, double width) {
  const std::u16string units = unicode::decodeUtf8(text);
  const auto made = [&](size_t keep) {
    while (keep > 1 && unicode::isHighSurrogate(units[keep - 1])) --keep;
    return unicode::encodeUtf8(units.substr(0, keep)) + "\u2026";
  };
  size_t fits = 1, over = units.size() + 1;
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    (line.block(made(mid), false, false).size.width <= width ? fits : over) = mid;
  }
  return made(fits);
}

// A category's name in lines no wider than `width`, broken between words
// only: a word wider than a line is cut with "…", and a name longer than
// `kNameLines` lines ends with "…" after the last whole word that fits.
Block nameBlock(const DiagramText &small, const std::string &name, double width) {
  DiagramText line = small;
  line.maxWidth = std::numeric_limits<double>::infinity();
  const auto fits = [&](const std::string &t) { return line.block(t, false, false).size.width <= width; };
  std::vector<std::string> lines;
  for (std::string word : wordsOf(name)) {
    if (!fits(word)) word = cutToWidth(line, word, width);
    if (!lines.empty() && fits(lines.back() + " " + word)) lines.back() += " " + word;
    else lines.push_back(word);
  }
  if (lines.size() > kNameLines) {
    lines.resize(kNameLines);
    std::vector<std::string> last = wordsOf(lines.back());
    while (last.size() > 1 && !fits(last.back() + "\u2026")) last.pop_back();
    std::string kept;
    for (const std::string &w : last) kept += (kept.empty() ? "" : " ") + w;
    lines.back() = fits(kept + "\u2026") ? kept + "\u2026" : cutToWidth(line, kept, width);
  }
  std::string joined;
  for (const std::string &l : lines) joined += (joined.empty() ? "" : "\n") + l;
  return line.block(joined, false, false);
}

// The widest word of the first names (a chart of thousands of categories
// names few of them).
double widestWord(const DiagramText &small, const std::vector<std::string> &names, size_t slots) {
  double out = 0;
  for (size_t i = 0; i < std::min({names.size(), slots, size_t(2000)}); ++i)
    for (const std::string &word : wordsOf(names[i])) out = std::max(out, small.block(word, false, false).size.width);
  return out;
}

// The names under a vertical chart: every `step`-th category's, in one or
// two rows; blocks of names not drawn are empty.
struct Names {
  std::vector<Block> blocks;
  size_t step = 1, rows = 1;
  double firstRow = 0;  // the first row's height
  double height = 0;    // of both rows
};

// `widestName`: the widest name on one line.
Names namesUnder(const DiagramText &small, const std::vector<std::string> &names, size_t slots, double band,
                 double widestName) {
  Names out;
  // Names that each fit their band need no look at their words.
  const double word = widestName <= band - kNameGap ? widestName : widestWord(small, names, slots);
  out.rows = word <= band - kNameGap || band - kNameGap >= kWordRoom ? 1 : 2;
  // A name is at least wide enough for a short word, or six letters of a
  // long one: narrower, every other one is named.
  const double least = std::min(word, kLeastName);
  out.step = std::max<size_t>(1, size_t(std::ceil((least + kNameGap) / (double(out.rows) * band))));
  const double width = double(out.step * out.rows) * band - kNameGap;
  // Where every word fits a line, the typesetter's own wrapping breaks
  // between words: one typesetting a name, unless it runs past its lines.
  DiagramText wrapped = small;
  wrapped.maxWidth = width;
  const auto name = [&](const std::string &text) {
    if (word <= width)
      if (Block b = wrapped.block(text, false, false); b.lines.size() <= kNameLines) return b;
    return nameBlock(small, text, width);
  };
  double second = 0;
  for (size_t i = 0; i < std::min(names.size(), slots); ++i) {
    if (i % out.step) {
      out.blocks.emplace_back();
      continue;
    }
    out.blocks.push_back(name(names[i]));
    double &row = out.rows > 1 && (i / out.step) % 2 ? second : out.firstRow;
    row = std::max(row, out.blocks.back().size.height);
  }
  out.height = out.firstRow + (second > 0 ? second + 2 : 0);
  return out;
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

size_t barSeriesCount(const Chart &chart) {
  size_t count = 0;
  for (size_t j = 0; j < drawnSeries(chart); ++j) count += !chart.series[j].line;
  return count;
}

// The thickness of one bar: the bar series share 0.7 of a band.
double barThickness(const Plot &plot, size_t barSeries) { return plot.band * 0.7 / double(std::max<size_t>(barSeries, 1)); }

// A data label waiting for its place: drawn after every bar and line, so
// that no later bar hides it, at the far end of its mark.
struct DataLabel {
  std::string text;
  Rect mark;         // the bar, or the dot's square
  bool bar = false;  // a bar's (else a line point's)
  bool below = false;  // its mark reaches down (left in a horizontal chart)
  size_t series = 0;
};

// The smallest share of the chart's small type data labels shrink to
// before some are left out.
constexpr double kLeastLabelScale = 0.7;

// The longest data labels (by their text's length: a chart of thousands
// typesets a few), each with whether it is a bar's.
std::vector<std::pair<std::string, bool>> longestLabels(const Chart &chart, size_t slots) {
  constexpr size_t kMost = 32;
  std::vector<std::pair<std::string, bool>> out;
  size_t longest = 0;
  for (size_t j = 0; j < drawnSeries(chart); ++j)
    for (size_t i = 0; i < std::min(chart.series[j].entries.size(), slots); ++i) {
      std::string label = dataLabel(chart, chart.series[j].entries[i]);
      if (label.empty() || label.size() + 1 < longest) continue;
      if (label.size() > longest + 1) out.clear();
      longest = std::max(longest, label.size());
      if (out.size() < kMost) out.push_back({std::move(label), !chart.series[j].line});
    }
  return out;
}

// The band the widest data label asks for: its width (its height in a
// horizontal chart) on each bar of a slot, the bars taking 0.7 of it.
double labelBand(const Chart &chart, const DiagramText &small, size_t slots) {
  double widest = 0;
  for (const auto &[label, bar] : longestLabels(chart, slots)) {
    const Block b = small.block(label, false, false);
    widest = std::max(widest, (chart.horizontal ? b.size.height : b.size.width) + 4);
  }
  const size_t barSeries = barSeriesCount(chart);
  return barSeries > 1 ? widest * double(barSeries) / 0.7 : widest;
}

// The data labels' type: the charts' small type, shrunk as far as the
// room each label has across its band asks (its bar's thickness where
// bars stand side by side), down to `kLeastLabelScale`.
DiagramText labelType(const DiagramText &text, const Chart &chart, const Plot &plot, size_t slots) {
  const DiagramText small = text.small();
  const size_t barSeries = barSeriesCount(chart);
  double scale = 1;
  for (const auto &[label, bar] : longestLabels(chart, slots)) {
    const Block b = small.block(label, false, false);
    const double room = (bar && barSeries > 1 ? barThickness(plot, barSeries) : plot.band) - 2;
    const double needs = plot.horizontal ? b.size.height : b.size.width;
    if (needs > room) scale = std::min(scale, room / needs);
  }
  return text.small(0.85 * std::max(scale, kLeastLabelScale));
}

// Draws each data label at its mark's far end, on a backing of paper so
// grid and series lines pass behind it (a line point's over bars too);
// where that is taken, a bar's goes inside its end, in the ink that reads
// on it, and a line point's below the point. A label with no such place is left out (the description keeps
// every value); how many.
// How far apart two boxes stand (0 where they meet).
double apart(const Rect &a, const Rect &b) {
  const double dx = std::max({0.0, a.minX() - b.maxX(), b.minX() - a.maxX()});
  const double dy = std::max({0.0, a.minY() - b.maxY(), b.minY() - a.maxY()});
  return std::hypot(dx, dy);
}

// The bars in order along the category axis, to find those a label
// stands level with without walking them all.
class BarsAlong {
 public:
  BarsAlong(const std::vector<DataLabel> &pending, bool horizontal) : horizontal_(horizontal) {
    for (const DataLabel &l : pending)
      if (l.bar) {
        bars_.push_back(&l.mark);
        widest_ = std::max(widest_, high(l.mark) - low(l.mark));
      }
    std::sort(bars_.begin(), bars_.end(), [&](const Rect *a, const Rect *b) { return low(*a) < low(*b); });
  }

  // Whether a bar's label at `frame` reads as the bar `own`'s: no other
  // bar it stands level with (overhanging it) ends nearer to it.
  bool readsAsOwn(const Rect &frame, const Rect &own) const {
    const double near = apart(frame, own);
    auto at = std::lower_bound(bars_.begin(), bars_.end(), low(frame) - widest_,
                               [&](const Rect *bar, double v) { return low(*bar) < v; });
    for (; at != bars_.end() && low(**at) < high(frame); ++at)
      if (*at != &own && high(**at) > low(frame) && apart(frame, **at) < near) return false;
    return true;
  }

 private:
  double low(const Rect &r) const { return horizontal_ ? r.minY() : r.minX(); }
  double high(const Rect &r) const { return horizontal_ ? r.maxY() : r.maxX(); }

  bool horizontal_;
  double widest_ = 0;
  std::vector<const Rect *> bars_;
};

size_t drawDataLabels(DiagramScene &scene, const std::vector<DataLabel> &pending, const DiagramText &type,
                      const Plot &plot, LabelRoom &room, const LabelRoom &bars) {
  size_t left = 0;
  const BarsAlong along(pending, plot.horizontal);
  for (const DataLabel &l : pending) {
    const Block b = type.block(l.text, false, false);
    // A point of paper either side of the text.
    const graphics::Size size{b.size.width + 2, b.size.height};
    const double gap = l.bar ? 4 : 8 - 3.5;
    const Rect &m = l.mark;
    // Centred on the mark's end, or, for a label wider than its upright
    // bar, flush with one of its sides, overhanging the other way only:
    // its text, not its point of paper, flush, and a point more for the
    // glyph's own margin, so that the ink spans the whole of a thin bar.
    const auto beyondAt = [&](bool far, int slide) {
      const bool down = far ? l.below : !l.below;
      const double across = plot.horizontal ? size.height : size.width;
      const double lo = plot.horizontal ? m.minY() : m.minX(), hi = plot.horizontal ? m.maxY() : m.maxX();
      constexpr double overhang = 2;
      const double start = slide < 0 ? hi - across + overhang : slide > 0 ? lo - overhang : (lo + hi - across) / 2;
      return plot.horizontal ? Rect{{down ? m.minX() - gap - size.width : m.maxX() + gap, start}, size}
                             : Rect{{start, down ? m.maxY() + gap : m.minY() - gap - size.height}, size};
    };
    const auto beyond = [&](bool far) { return beyondAt(far, 0); };
    const Rect within = plot.horizontal
                            ? Rect{{l.below ? m.minX() + 2 : m.maxX() - 2 - size.width, m.midY() - size.height / 2}, size}
                            : Rect{{m.midX() - size.width / 2, l.below ? m.maxY() - 2 - size.height : m.minY() + 2}, size};
    const Rect grown = m.insetBy(-0.01, -0.01);
    const bool fitsWithin = l.bar && grown.contains(within.origin) && grown.contains({within.maxX(), within.maxY()});
    // The backing hides the lines behind the text: the page's paper, or
    // inside a bar the bar's own colour.
    const auto backed = [&](const Rect &frame, const DiagramPaint &paper, const DiagramPaint &ink) {
      room.take(frame);
      scene.items.push_back(shape(Path::rect(frame), paper, std::nullopt, 0));
      append(scene, b.items({frame.midX(), frame.midY()}, ink));
    };
    // A line point's label may stand over a bar, on its paper.
    const auto freeAt = [&](const Rect &frame) { return room.free(frame) && (!l.bar || bars.free(frame)); };
    const auto freeBeyond = [&](bool far) { return freeAt(beyond(far)); };
    // Centred past its end; else inside the bar where it fits; else, for an
    // upright bar, flush with a side (across a horizontal chart's bars a
    // reader follows the text's line, which must stay on its bar's middle).
    const auto pastAt = [&](int slide) -> std::optional<Rect> {
      const Rect frame = beyondAt(true, slide);
      if (freeAt(frame) && (!l.bar || along.readsAsOwn(frame, l.mark))) return frame;
      return std::nullopt;
    };
    std::optional<Rect> past = pastAt(0);
    const bool inside = !past && fitsWithin && room.free(within);
    if (!past && !inside && l.bar && !plot.horizontal)
      if (!(past = pastAt(-1))) past = pastAt(1);
    if (past)
      backed(*past, DiagramPaint::of(Role::labelBackground), DiagramPaint::of(Role::text));
    else if (inside)
      backed(within, seriesPaint(l.series), seriesInk(l.series));
    else if (!l.bar && freeBeyond(false))
      backed(beyond(false), DiagramPaint::of(Role::labelBackground), DiagramPaint::of(Role::text));
    else
      ++left;
  }
  return left;
}

void bars(DiagramScene &scene, const Chart &chart, const Plot &plot, size_t slots, std::vector<DataLabel> &labels,
          LabelRoom &room) {
  const double thickness = barThickness(plot, barSeriesCount(chart));
  // Bars stand on 0, or on the category axis where the range is drawn
  // upside down (a rank of 10 on a 100 --> 0 axis is the tall bar).
  const double base = plot.scale.flipped ? plot.at(plot.scale.top)
                                         : plot.at(std::clamp(0.0, plot.scale.bottom, plot.scale.top));
  size_t k = 0;
  for (size_t j = 0; j < drawnSeries(chart); ++j) {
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
      room.take(bar);
      if (std::string label = dataLabel(chart, s.entries[i]); !label.empty())
        labels.push_back({std::move(label), bar, true, plot.horizontal ? c < base : c > base, j});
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

void lines(DiagramScene &scene, const Chart &chart, const Plot &plot, size_t slots, std::vector<DataLabel> &labels,
           LabelRoom &room) {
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
      const Rect square{p.x - 3.5, p.y - 3.5, 7, 7};
      if (inside && dots) {
        scene.items.push_back(shape(circle(p, 3.5), color, DiagramPaint::of(Role::labelBackground), 1));
        room.take(square);
      }
      if (std::string label = dataLabel(chart, s.entries[i]); !label.empty())
        labels.push_back({std::move(label), square, false, false, j});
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
  // Data labels widen the bands too, so that each stands over its own bar
  // at the small type's size while the plot has room.
  const double widestName = h ? 0 : widest(typeset(small, names, slots));
  const double band = std::max(h ? 36 : std::clamp(widestName + kNameGap, kBand, kWideBand),
                               labelBand(chart, small, slots));
  const double across = std::min(std::max(double(slots) * band, h ? 240.0 : 360.0), DiagramBudget::readableWidth);
  const Rect box = h ? Rect{labelWidth + 34, kTop, 420, std::max(double(slots) * 36, across)}
                     : Rect{labelWidth + 34, kTop, across, 280};
  const Plot plot{h, box, (h ? box.height() : box.width()) / double(slots), values};
  // Side by side, a category's name wraps to its band, so long names stand
  // in lines under it rather than over their neighbours; bands narrower
  // than a short word name every k-th category, as many as fit.
  // Under a vertical chart, names break between words; bands narrower than
  // a long word give the names two rows, the second read by a tick from
  // the axis, and bands narrower than a short word name every k-th
  // category, as many as fit.
  const Names under = h ? Names{} : namesUnder(small, names, slots, plot.band, widestName);
  if (!h) categoryLabels = under.blocks;
  const size_t step = h ? 1 : under.step;
  // What stands below a vertical chart's category names stands below the
  // tallest of them.
  const double namesBelow = h ? 24 : 24 + under.height - (categoryLabels.empty() ? 0 : categoryLabels[0].lineHeight);
  const DiagramPaint ink = DiagramPaint::of(Role::text);

  DiagramScene scene({1, 1});
  // What the data labels keep clear of: every text and mark drawn.
  LabelRoom room;
  const auto placed = [&](const Block &b, Point center) {
    room.take({{center.x - b.size.width / 2, center.y - b.size.height / 2}, b.size});
    return center;
  };
  for (size_t t = 0; t < values.ticks.size(); ++t) {
    const double c = plot.at(values.ticks[t]);
    const Block &b = tickLabels[t];
    scene.items.push_back(polyline(h ? std::vector<Point>{{c, box.minY()}, {c, box.maxY()}}
                                     : std::vector<Point>{{box.minX(), c}, {box.maxX(), c}},
                                   DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3), 1));
    append(scene, b.items(placed(b, h ? Point{c, box.maxY() + 6 + b.size.height / 2} : Point{box.minX() - 8 - b.size.width / 2, c}),
                          DiagramPaint::of(Role::mutedText)));
  }
  for (size_t i = 0; i < categoryLabels.size(); i += step) {
    const Block &b = categoryLabels[i];
    if (h) {
      append(scene, b.items(placed(b, Point{box.minX() - 8 - b.size.width / 2, box.minY() + plot.slot(i)}), ink));
      continue;
    }
    const double top = box.maxY() + 6 + (under.rows > 1 && (i / step) % 2 ? under.firstRow + 2 : 0);
    if (top > box.maxY() + 6)
      scene.items.push_back(polyline({{box.minX() + plot.slot(i), box.maxY()}, {box.minX() + plot.slot(i), top - 1}},
                                     DiagramPaint::faded(DiagramRole::of(Role::edge), 0.5), 0.75));
    append(scene, b.items(placed(b, Point{box.minX() + plot.slot(i), top + b.size.height / 2}), ink));
  }
  scene.items.push_back(polyline({h ? Point{box.minX(), box.minY()} : Point{box.minX(), box.maxY()},
                                  h ? Point{box.minX(), box.maxY()} : Point{box.maxX(), box.maxY()}},
                                 DiagramPaint::of(Role::edge), 1.5));

  // Axis titles: below the plot for the axis along the bottom; above the
  // value axis of a vertical chart, above the categories of a horizontal one.
  // Placed before the data labels, drawn after them.
  std::vector<std::vector<DiagramItem>> titles;
  if (chart.x && !chart.x->title.empty()) {
    const Block b = small.block(chart.x->title, false, true);
    // A wrapped title grows up from where one line stands, clear of the
    // first category's name.
    const double firstName = categoryLabels.empty() ? box.minY() : box.minY() + plot.slot(0) - categoryLabels[0].size.height / 2;
    const double grown = double(std::max<size_t>(b.lines.size(), 1) - 1) * b.lineHeight / 2;
    const double middle = std::min(box.minY() - 12 - grown, firstName - 2 - b.size.height / 2);
    titles.push_back(b.items(placed(b, h ? Point{box.minX() - labelWidth - 24, middle}
                                         : Point{box.midX(), box.maxY() + 6 + namesBelow + b.size.height / 2}),
                             ink));
  }
  if (chart.y && !chart.y->title.empty()) {
    const Block b = small.block(chart.y->title, false, true);
    titles.push_back(b.items(placed(b, h ? Point{box.midX(), box.maxY() + 30 + b.size.height / 2}
                                         : Point{box.minX(), box.minY() - 12 - b.size.height / 2}),
                             ink));
  }

  std::vector<DataLabel> pending;
  // Bars apart: a label may stand inside its own.
  LabelRoom barRoom;
  bars(scene, chart, plot, slots, pending, barRoom);
  lines(scene, chart, plot, slots, pending, room);
  const size_t labelsBefore = scene.items.size();
  const size_t labelsLeft = drawDataLabels(scene, pending, labelType(text, chart, plot, slots), plot, room, barRoom);
  for (std::vector<DiagramItem> &title : titles) append(scene, std::move(title));

  double legendEnd = box.minY();
  if (chart.series.size() >= 2 || (chart.series.size() == 1 && !chart.series[0].name.empty())) {
    // Right of the plot and of any data label standing past its edge.
    double right = box.maxX();
    for (size_t i = labelsBefore; i < scene.items.size(); ++i)
      if (const auto r = scene.items[i].bounds()) right = std::max(right, r->maxX());
    LegendRows legend({right + 20, box.minY()}, 12);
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
  // Values, not elements, go unlabelled: the description has them all.
  if (labelsLeft > 0) {
    DiagramText oneLine = small;
    oneLine.maxWidth = std::numeric_limits<double>::infinity();
    const Block b = oneLine.block(std::to_string(labelsLeft) + (labelsLeft == 1 ? " value" : " values") +
                                    " without a label for want of room",
                                false, false);
    const Rect under = below();
    append(scene, b.leftItems({under.minX(), under.maxY() + 12}, DiagramPaint::of(Role::mutedText)));
    scene.size = {std::max(scene.size.width, under.minX() + b.size.width), std::max(scene.size.height, under.maxY() + 12 + b.size.height)};
  }
  return scene;
}

}  // namespace lumard::ChartLayouts
