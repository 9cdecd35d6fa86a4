// Sankey diagrams: nodes in columns by their longest path from a source
// (sinks in the last column), bars as tall as the larger of their in- and
// outflow, moved towards their neighbours in a few relaxation passes, and
// one ribbon per link, as thick as its value, from bar to bar. Within the
// budget: the first nodes, and the first pairs of them joined; a node all
// of whose flows are left out is left out too, never drawn unlinked.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/diagram/charts/ChartNumbers.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "platform/unicode/Utf.h"

namespace lumard::FigureLayouts {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

constexpr double kNodeWidth = 16;
constexpr double kGap = 14;
constexpr double kHeight = 420;
constexpr double kColumnStep = 200;
constexpr double kLeastStep = 80;
// The widest the columns grow before the plain gaps narrow: seven gaps of
// `kColumnStep`, where a page column shows labels at about half their size.
constexpr double kWidest = 7 * kColumnStep + kNodeWidth;
constexpr int kPasses = 6;
constexpr int kClearingPasses = 2;
constexpr double kRelaxation = 0.5;
constexpr double kRibbonOpacity = 0.4;
constexpr double kBacking = 0.8;
constexpr double kLabelDistance = 6;
// The least room between two labels, one above the other and side by side
// across a gap between columns (where two would read as one line).
constexpr double kLabelApart = 2, kLabelsFacing = 24;

struct Link {
  size_t from, to;  // node positions
  double value;
};

struct Graph {
  std::vector<std::string> names;
  std::vector<Link> links;  // every link; only those of positive value in `outgoing` and `incoming`
  std::vector<std::vector<size_t>> outgoing, incoming;  // link indexes by node, in link order
};

Graph read(const DiagramSource &source) {
  Graph g;
  std::vector<size_t> position(source.elements.size(), SIZE_MAX);
  for (size_t i = 0; i < source.elements.size(); ++i)
    if (source.elements[i].kind == 0) {
      position[i] = g.names.size();
      g.names.push_back(source.text(source.elements[i].label));
    }
  g.outgoing.resize(g.names.size());
  g.incoming.resize(g.names.size());
  for (const LumardDiagramElement &e : source.elements) {
    // A link whose ends are no nodes has nothing to join.
    if (e.kind != 1 || e.a >= position.size() || e.b >= position.size()) continue;
    const size_t from = position[e.a], to = position[e.b];
    if (from == SIZE_MAX || to == SIZE_MAX) continue;
    // A flow of 0 or less (or no number) has no thickness to draw: it stays
    // in the description but shapes neither columns nor bars nor ribbons.
    if (e.value > 0) {
      g.outgoing[from].push_back(g.links.size());
      g.incoming[to].push_back(g.links.size());
    }
    g.links.push_back({from, to, ChartLayouts::exactValue(source, e)});
  }
  return g;
}

// Longest-path depths, the first node of a cycle cut at its second visit.
// A long chain would recurse once a link: the walk keeps its own stack, and
// marks instead of copying the path at every step.
std::vector<size_t> depths(const Graph &g) {
  constexpr size_t unknown = SIZE_MAX;
  std::vector<size_t> depth(g.names.size(), unknown);
  std::vector<bool> onPath(g.names.size(), false);
  struct Frame {
    size_t node, next = 0, best = 0;
  };
  std::vector<Frame> stack;
  for (size_t start = 0; start < g.names.size(); ++start) {
    if (depth[start] != unknown) continue;
    stack.push_back({start});
    onPath[start] = true;
    while (!stack.empty()) {
      Frame &f = stack.back();
      if (f.next < g.incoming[f.node].size()) {
        const size_t source = g.links[g.incoming[f.node][f.next++]].from;
        if (depth[source] != unknown) f.best = std::max(f.best, depth[source] + 1);
        else if (onPath[source]) f.best = std::max<size_t>(f.best, 1);  // the cut node counts 0
        else {
          stack.push_back({source});
          onPath[source] = true;
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      depth[done.node] = done.best;
      onPath[done.node] = false;
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, done.best + 1);
    }
  }
  return depth;
}

struct Layout {
  size_t columnCount = 1;
  std::vector<size_t> depth;
  std::vector<double> total;
  std::vector<std::vector<size_t>> columns;
  double scale = 1;
  // From each column to the next: `kColumnStep`, narrower where many
  // columns would pass what a page shows, wider where the labels beside
  // the bars need it.
  std::vector<double> starts;  // each column's left edge, from the gaps between them
  // The drawing's height: 420, or more for a column too full to give every
  // node its gap within 420 (the scale would reach 0 and then turn negative).
  double height = kHeight;
  std::vector<double> y;

  double h(size_t node) const { return std::max(total[node] * scale, 1.0); }
  double width() const { return (columnCount < 2 ? kColumnStep : columnX(columnCount - 1)) + kNodeWidth; }
  double x(size_t node) const { return columnX(depth[node]); }
  double columnX(size_t column) const { return column < starts.size() ? starts[column] : 0; }
  void setGaps(const std::vector<double> &gaps) {
    starts.assign(1, 0);
    for (double g : gaps) starts.push_back(starts.back() + g);
  }
};

Layout arrange(const Graph &g) {
  Layout l;
  l.depth = depths(g);
  for (size_t d : l.depth) l.columnCount = std::max(l.columnCount, d + 1);
  for (size_t n = 0; n < g.names.size(); ++n)
    if (g.outgoing[n].empty()) l.depth[n] = l.columnCount - 1;
  l.total.resize(g.names.size());
  for (size_t n = 0; n < g.names.size(); ++n) {
    double in = 0, out = 0;
    for (size_t k : g.incoming[n]) in += g.links[k].value;
    for (size_t k : g.outgoing[n]) out += g.links[k].value;
    l.total[n] = std::max(in, out);
  }
  l.columns.resize(l.columnCount);
  for (size_t n = 0; n < g.names.size(); ++n) l.columns[l.depth[n]].push_back(n);
  size_t fullest = 0;
  for (const auto &column : l.columns) fullest = std::max(fullest, column.size());
  l.height = std::max(kHeight, 2 * kGap * double(fullest > 0 ? fullest - 1 : 0));
  l.scale = HUGE_VAL;
  for (const auto &column : l.columns) {
    double sum = 0;
    for (size_t n : column) sum += l.total[n];
    const double gaps = double(column.empty() ? 0 : column.size() - 1) * kGap;
    l.scale = std::min(l.scale, sum > 0 ? (l.height - gaps) / sum : 1.0);
  }
  return l;
}

// Overlaps in one column pushed apart downwards, then the column lifted
// back into the height when it runs past the bottom.
void resolve(Layout &l, const std::vector<size_t> &column) {
  std::vector<size_t> sorted = column;
  std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return l.y[a] < l.y[b]; });
  const auto down = [&] {
    double cursor = 0;
    for (size_t n : sorted) {
      l.y[n] = std::max(l.y[n], cursor);
      cursor = l.y[n] + l.h(n) + kGap;
    }
    return cursor;
  };
  const double overflow = down() - kGap - l.height;
  if (!(overflow > 0)) return;
  double shift = overflow;
  for (size_t i = sorted.size(); i-- > 0;) {
    l.y[sorted[i]] -= shift;
    if (i == 0 || l.y[sorted[i]] >= 0) break;
    shift = -l.y[sorted[i]];
  }
  down();
}

// Ribbon ends: stacked down each bar's source side in the order of their
// targets, and down the target side in the order of their sources.
struct Ends {
  std::vector<size_t> order;  // the drawn links (positive values), by target, then source
  std::vector<double> sourceTop, targetTop;
};

Ends ribbonEnds(const std::vector<Link> &links, size_t nodes, const Layout &l) {
  Ends out;
  for (size_t k = 0; k < links.size(); ++k)
    if (links[k].value > 0) out.order.push_back(k);
  std::vector<size_t> bySource = out.order;
  const auto ys = [&](size_t k, bool targetFirst) {
    const Link &link = links[k];
    return targetFirst ? std::pair{l.y[link.to], l.y[link.from]} : std::pair{l.y[link.from], l.y[link.to]};
  };
  std::stable_sort(out.order.begin(), out.order.end(), [&](size_t a, size_t b) { return ys(a, true) < ys(b, true); });
  std::stable_sort(bySource.begin(), bySource.end(), [&](size_t a, size_t b) { return ys(a, false) < ys(b, false); });
  out.sourceTop.resize(links.size());
  out.targetTop.resize(links.size());
  std::vector<double> outOffset(nodes, 0), inOffset(nodes, 0);
  for (size_t k : out.order) {
    const Link &link = links[k];
    out.sourceTop[k] = l.y[link.from] + outOffset[link.from];
    outOffset[link.from] += l.scale * link.value;
  }
  for (size_t k : bySource) {
    const Link &link = links[k];
    out.targetTop[k] = l.y[link.to] + inOffset[link.to];
    inOffset[link.to] += l.scale * link.value;
  }
  return out;
}

// A ribbon's edge from (0, 0) to (1, 1): the cubic of `ribbon`, with
// x = 1.5u − 1.5u² + u³ and y = 3u² − 2u³, both rising with u. Its height
// at x, from a table of 256 steps (u from x by Cardano's formula: with
// u = v + ½, x(u) = f is v³ + ¾v + ½ − f = 0), read between its steps to
// within 1e-5 of the rise.
double edgeAt(double x) {
  constexpr int kSteps = 256;
  static const std::array<double, kSteps + 1> table = [] {
    std::array<double, kSteps + 1> out{};
    for (int i = 0; i <= kSteps; ++i) {
      const double half = (double(i) / kSteps - 0.5) / 2, root = std::sqrt(half * half + 1.0 / 64);
      const double u = std::clamp(0.5 + std::cbrt(half + root) + std::cbrt(half - root), 0.0, 1.0);
      out[size_t(i)] = u * u * (3 - 2 * u);
    }
    return out;
  }();
  const double at = std::clamp(x, 0.0, 1.0) * kSteps;
  const int i = std::min(int(at), kSteps - 1);
  return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (at - i);
}

// The heights a ribbon's band covers between x0 and x1, its edges rising
// or falling steadily from one end to the other.
std::pair<double, double> ribbonSpan(Point s, Point t, double thickness, double x0, double x1) {
  const auto yAt = [&](double x) { return s.y + (t.y - s.y) * edgeAt((x - s.x) / (t.x - s.x)); };
  const double a = yAt(x0), b = yAt(x1);
  return {std::min(a, b), std::max(a, b) + thickness};
}

// Each column a ribbon passes on its way to a later one, with the heights
// its band covers there.
template <class Visit>
void forEachPassage(const Graph &g, const Layout &l, Visit visit) {
  const Ends ends = ribbonEnds(g.links, g.names.size(), l);
  for (size_t k : ends.order) {
    const Link &link = g.links[k];
    const Point s{l.x(link.from) + kNodeWidth, ends.sourceTop[k]}, t{l.x(link.to), ends.targetTop[k]};
    for (size_t c = l.depth[link.from] + 1; c < l.depth[link.to]; ++c)
      visit(c, ribbonSpan(s, t, l.scale * link.value, l.columnX(c), l.columnX(c) + kNodeWidth));
  }
}

// The ribbons that pass a column on their way to a later one, checked
// against no more than this many columns: past it bars stay where the
// relaxation put them.
constexpr size_t kMostCrossings = 200'000;

// Bars moved off the ribbons that pass through their column, so that a
// ribbon is not read as a flow through a bar it does not touch: each
// column's bars, in their order, into the room the passing ribbons leave,
// as near their places as they can be; where the room is too short, to
// where they cover the least of the ribbons. Whether a bar moved.
bool clearPassingRibbons(const Graph &g, Layout &l) {
  size_t crossings = 0;
  for (const Link &link : g.links)
    if (link.value > 0 && l.depth[link.to] > l.depth[link.from] + 1)
      crossings += l.depth[link.to] - l.depth[link.from] - 1;
  if (crossings == 0 || crossings > kMostCrossings) return false;
  std::vector<std::vector<std::pair<double, double>>> bands(l.columnCount);
  forEachPassage(g, l, [&](size_t c, std::pair<double, double> band) { bands[c].push_back(band); });
  constexpr double kClearance = 4;
  // The room reaches down as far as any bar already does.
  bool moved = false;
  double reach = l.height;
  for (size_t n = 0; n < l.y.size(); ++n) reach = std::max(reach, l.y[n] + l.h(n));
  for (size_t c = 0; c < l.columnCount; ++c) {
    if (bands[c].empty() || l.columns[c].empty()) continue;
    // The bands merged, with the clearance around them, and the room
    // between them.
    std::sort(bands[c].begin(), bands[c].end());
    std::vector<std::pair<double, double>> taken, room;
    for (const auto &[top, bottom] : bands[c]) {
      if (!taken.empty() && top - kClearance <= taken.back().second)
        taken.back().second = std::max(taken.back().second, bottom + kClearance);
      else
        taken.push_back({top - kClearance, bottom + kClearance});
    }
    double from = 0;
    for (const auto &[top, bottom] : taken) {
      if (top > from) room.push_back({from, top});
      from = std::max(from, bottom);
    }
    if (from < reach) room.push_back({from, reach});
    if (double(l.columns[c].size()) * double(room.size() + 1) > 1e6) continue;
    std::vector<double> before(taken.size() + 1, 0);  // lengths taken above each band
    for (size_t i = 0; i < taken.size(); ++i) before[i + 1] = before[i] + taken[i].second - taken[i].first;
    // How much of the bands lies above y.
    const auto takenAbove = [&](double y) {
      const auto startsBelow = [](double v, const std::pair<double, double> &t) { return v < t.first; };
      const size_t i = size_t(std::upper_bound(taken.begin(), taken.end(), y, startsBelow) - taken.begin());
      return i == 0 ? 0 : before[i - 1] + std::min(y, taken[i - 1].second) - taken[i - 1].first;
    };
    const auto covered = [&](double y, double h) { return takenAbove(y + h) - takenAbove(y); };

    std::vector<size_t> sorted = l.columns[c];
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return l.y[a] < l.y[b]; });
    std::vector<double> placed;
    double cursor = 0;
    for (size_t n : sorted) {
      const double h = l.h(n), last = std::max(cursor, reach - h);
      // Where it stands, or in a stretch of room as near as may be (at its
      // top where the stretch is too short): whichever covers the least of
      // the bands, a point of them weighed as two of the way moved (a bar
      // sent far off drags its own ribbons across the others).
      const auto cost = [&](double y) { return covered(y, h) + 0.5 * std::fabs(y - l.y[n]); };
      double best = std::clamp(l.y[n], cursor, last), least = cost(best);
      for (const auto &[top, bottom] : room) {
        const double lo = std::min(std::max(top, cursor), last);
        const double y = std::clamp(l.y[n], lo, std::max(lo, std::min(bottom - h, last)));
        if (cost(y) < least) best = y, least = cost(y);
      }
      placed.push_back(best);
      cursor = best + h + kGap;
    }
    // A column pushed past the bottom stays as the relaxation left it.
    if (cursor - kGap > reach + 1e-9) continue;
    for (size_t i = 0; i < sorted.size(); ++i) {
      moved = moved || std::fabs(l.y[sorted[i]] - placed[i]) > 0.5;
      l.y[sorted[i]] = placed[i];
    }
  }
  return moved;
}

// A label's frame beside its bar: left of it in the last column, right of
// it elsewhere, centred on the bar's middle.
Rect labelFrame(const Layout &l, size_t node, graphics::Size size) {
  const bool last = l.depth[node] == l.columnCount - 1;
  const double left = last ? l.x(node) - kLabelDistance - size.width : l.x(node) + kNodeWidth + kLabelDistance;
  return {{left, l.y[node] + l.h(node) / 2 - size.height / 2}, size};
}

// The gap after each column: room for the labels set into it (those right
// of its bars and, before the last column, those left of the last
// column's), and otherwise `kColumnStep`, or less where the columns would
// pass `kWidest`, down to `kLeastStep`: columns narrow before the page
// shrinks the labels.
std::vector<double> columnGaps(const Layout &l, const std::vector<graphics::Size> &labels) {
  std::vector<double> right(l.columnCount, 0), left(l.columnCount, 0);
  for (size_t n = 0; n < labels.size(); ++n) {
    const bool last = l.depth[n] == l.columnCount - 1;
    double &widest = last ? left[l.depth[n]] : right[l.depth[n]];
    widest = std::max(widest, labels[n].width);
  }
  const size_t count = l.columnCount < 2 ? 0 : l.columnCount - 1;
  std::vector<double> need(count), widened(count);
  for (size_t c = 0; c < count; ++c) {
    const auto beside = [](double width) { return width > 0 ? kLabelDistance + width : 0; };
    const bool facing = right[c] > 0 && left[c + 1] > 0, one = (right[c] > 0) != (left[c + 1] > 0);
    // A label alone in the gap stands as far from the bars across it as
    // from its own; widened, labels facing across it keep apart as two.
    need[c] = kNodeWidth + beside(right[c]) + beside(left[c + 1]) + (one ? kLabelDistance : 0);
    widened[c] = need[c] + (facing ? kLabelsFacing : 0);
  }
  // One step for every gap, as wide as the widest labelled gap needs,
  // while that stays within `kWidest`; past it, each gap as its labels
  // need, the plain ones sharing out what is left, down to `kLeastStep`.
  double step = kColumnStep;
  for (size_t c = 0; c < count; ++c)
    if (need[c] > kColumnStep) step = std::max(step, widened[c]);
  if (double(count) * step + kNodeWidth <= kWidest) return std::vector<double>(count, step);
  double labelled = 0;
  size_t plain = 0;
  for (size_t c = 0; c < count; ++c) {
    if (need[c] > kLeastStep) labelled += widened[c];
    else ++plain;
  }
  const double base =
      plain > 0 ? std::clamp((kWidest - kNodeWidth - labelled) / double(plain), kLeastStep, kColumnStep) : kLeastStep;
  std::vector<double> out(count);
  for (size_t c = 0; c < count; ++c) out[c] = need[c] > kLeastStep ? std::max(base, widened[c]) : base;
  return out;
}

// Each column's bars pushed down, in their order, until no label meets the
// one above it (a label taller than its bar reaches past it) and no bar
// comes nearer the one above than the gap. Returns the drawing's height,
// grown to the bottom of what moved.
double separateLabels(Layout &l, const std::vector<graphics::Size> &labels) {
  double bottom = l.height;
  for (const std::vector<size_t> &column : l.columns) {
    std::vector<size_t> sorted = column;
    std::stable_sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return l.y[a] < l.y[b]; });
    double labelCursor = -HUGE_VAL, barCursor = -HUGE_VAL;
    for (size_t n : sorted) {
      const double half = l.h(n) / 2, labelHalf = labels[n].height / 2;
      const double y = std::max({l.y[n], labelCursor + labelHalf - half, barCursor});
      if (y > l.y[n]) bottom = std::max({bottom, y + l.h(n), y + half + labelHalf});
      l.y[n] = y;
      labelCursor = l.y[n] + half + labelHalf + kLabelApart;
      barCursor = l.y[n] + l.h(n) + kGap;
    }
  }
  return bottom;
}

// A bar behind a ribbon it does not end at reads as part of that flow,
// however small it is: weighed as this much more ribbon behind it, more
// than the drift of moving it across the drawing's height.
constexpr double kBehindRibbon = 80;

// What a reader would still misread once the bars made way: the length of
// passing ribbon behind each bar it does not touch, and each pair of labels
// in neighbouring columns that meet, weighed as a bar's height of it.
double misreadings(const Graph &g, const Layout &l, const std::vector<graphics::Size> &labels) {
  double out = 0;
  forEachPassage(g, l, [&](size_t c, std::pair<double, double> band) {
    for (size_t n : l.columns[c]) {
      // A bar reads as far as its label reaches beside it.
      const double reach = std::max(l.h(n), labels[n].height), top = l.y[n] + l.h(n) / 2 - reach / 2;
      const double behind = std::min(band.second, top + reach) - std::max(band.first, top);
      if (behind > 0) out += behind + kBehindRibbon;
    }
  });
  for (size_t c = 0; c + 1 < l.columnCount; ++c)
    for (size_t a : l.columns[c])
      for (size_t b : l.columns[c + 1])
        if (labelFrame(l, a, labels[a]).intersects(labelFrame(l, b, labels[b]))) out += kHeight;
  return out;
}

// Past this much work (bars × places tried × links and label pairs) the
// bars stay where the clearing left them.
constexpr double kMostUntangling = 1.5e6;

// Where ribbons still run behind foreign bars or labels of neighbouring
// columns meet, each bar tried at every free place of its column, every
// few points, and kept where the least is misread (the nearest such place).
// The clearing moves a column's bars against the ribbons as they are; this
// also finds the places where a bar moved elsewhere moves the ribbons.
void untangle(const Graph &g, Layout &l, const std::vector<graphics::Size> &labels) {
  constexpr double kStep = 4;
  constexpr int kUntanglingPasses = 6;
  constexpr double kDrift = 0.15;
  double reach = l.height;
  for (size_t n = 0; n < l.y.size(); ++n) reach = std::max(reach, l.y[n] + l.h(n));
  double pairs = 0;
  for (size_t c = 0; c + 1 < l.columnCount; ++c) pairs += double(l.columns[c].size() * l.columns[c + 1].size());
  const double reading = double(g.links.size()) * double(l.columnCount) + pairs;
  if (double(g.names.size()) * (reach / kStep + 1) * reading > kMostUntangling) return;
  double worst = misreadings(g, l, labels);
  if (!(worst > 0)) return;
  const std::vector<double> start = l.y;
  for (int pass = 0; pass < kUntanglingPasses && worst > 0; ++pass) {
    bool moved = false;
    for (size_t n = 0; n < g.names.size(); ++n) {
      const std::vector<size_t> &column = l.columns[l.depth[n]];
      const double h = l.h(n), was = l.y[n];
      const auto free = [&](double y) {
        return std::none_of(column.begin(), column.end(), [&](size_t m) {
          return m != n && y < l.y[m] + l.h(m) + kGap && l.y[m] < y + h + kGap;
        });
      };
      double bestY = was, least = worst;
      for (double y = 0; y <= reach - h + kStep; y += kStep) {
        const double at = std::min(y, std::max(0.0, reach - h));
        if (!free(at)) continue;
        l.y[n] = at;
        const double m = misreadings(g, l, labels) + kDrift * (std::fabs(at - start[n]) - std::fabs(was - start[n]));
        if (m < least - 1e-6 || (m <= least + 1e-6 && std::fabs(at - was) < std::fabs(bestY - was)))
          bestY = at, least = m;
      }
      l.y[n] = bestY;
      moved = moved || bestY != was;
      worst = least;
    }
    if (!moved) break;
  }
}

void place(const Graph &g, Layout &l, const std::vector<graphics::Size> &labels) {
  l.y.assign(g.names.size(), 0);
  for (const auto &column : l.columns) {
    double y = 0;
    for (size_t n : column) {
      l.y[n] = y;
      y += l.h(n) + kGap;
    }
  }
  for (int pass = 0; pass < kPasses; ++pass)
    for (const auto &column : l.columns) {
      for (size_t n : column) {
        double weight = 0, sum = 0;
        const auto pull = [&](size_t neighbour, double value) {
          weight += value;
          sum += value * (l.y[neighbour] + l.h(neighbour) / 2);
        };
        for (size_t k : g.incoming[n]) pull(g.links[k].from, g.links[k].value);
        for (size_t k : g.outgoing[n]) pull(g.links[k].to, g.links[k].value);
        if (!(weight > 0)) continue;
        l.y[n] += (sum / weight - l.h(n) / 2 - l.y[n]) * kRelaxation;
      }
      resolve(l, column);
    }
  // Then the bars make way for the ribbons that pass their column. A few
  // times over: a bar moved changes the order of the ribbon ends at its
  // neighbours, and with it where a passing ribbon runs.
  for (int pass = 0; pass < kClearingPasses; ++pass)
    if (!clearPassingRibbons(g, l)) break;
  untangle(g, l, labels);
}

DiagramPaint ribbonPaint(const DiagramPaint &bar) {
  if (bar.kind != DiagramPaint::Kind::custom) return DiagramPaint::faded(bar.role, kRibbonOpacity);
  graphics::Color c = bar.color;
  c.alpha = kRibbonOpacity;
  return DiagramPaint::custom(c);
}

Path ribbon(Point s, Point t, double thickness) {
  const double mid = (s.x + t.x) / 2;
  Path path;
  path.moveTo(s);
  path.curveTo({mid, s.y}, {mid, t.y}, t);
  path.lineTo({t.x, t.y + thickness});
  path.curveTo({mid, t.y + thickness}, {mid, s.y + thickness}, {s.x, s.y + thickness});
  path.closeSubpath();
  return path;
}

std::shared_ptr<const Path> shared(Path path) { return std::make_shared<const Path>(std::move(path)); }

// What is drawn of the graph: the nodes within the budget, a pair of them
// joined more than once as one link as thick as all its links, the pairs
// past the budget left out, and so the nodes whose every flow is.
struct Drawn {
  Graph graph;
  std::vector<double> total;  // each drawn node's whole flow in the source, for its value
  size_t linksLeftOut = 0;    // pairs
  size_t nodesLeftOut = 0;
};

Drawn drawnPart(const Graph &g) {
  Drawn out;
  constexpr size_t dropped = SIZE_MAX;
  const size_t kept = std::min(g.names.size(), DiagramBudget::elements);
  std::vector<Link> links;
  std::vector<bool> joined(kept, false);
  std::unordered_map<uint64_t, size_t> pairAt;  // by from × node count + to
  DiagramBudget::Allowance room(DiagramBudget::links);
  for (const Link &link : g.links) {
    if (!(link.value > 0)) continue;  // described, never drawn
    const auto [it, fresh] = pairAt.try_emplace(uint64_t(link.from) * g.names.size() + link.to, links.size());
    if (!fresh) {
      if (it->second != dropped) links[it->second].value += link.value;
    } else if (link.from < kept && link.to < kept && room.take()) {
      links.push_back(link);
      joined[link.from] = joined[link.to] = true;
    } else {
      if (link.from >= kept || link.to >= kept) room.refuse();
      it->second = dropped;
    }
  }
  out.linksLeftOut = room.leftOut();
  // Nodes that had flows but kept none are left out; the rest renumbered.
  std::vector<size_t> at(kept, dropped);
  for (size_t n = 0; n < kept; ++n) {
    const bool flows = !g.outgoing[n].empty() || !g.incoming[n].empty();
    if (flows && !joined[n]) continue;
    at[n] = out.graph.names.size();
    out.graph.names.push_back(g.names[n]);
  }
  out.nodesLeftOut = g.names.size() - out.graph.names.size();
  Graph &d = out.graph;
  d.outgoing.resize(d.names.size());
  d.incoming.resize(d.names.size());
  for (const Link &link : links) {
    d.outgoing[at[link.from]].push_back(d.links.size());
    d.incoming[at[link.to]].push_back(d.links.size());
    d.links.push_back({at[link.from], at[link.to], link.value});
  }
  out.total.assign(d.names.size(), 0);
  for (size_t n = 0; n < kept; ++n) {
    if (at[n] == dropped) continue;
    double in = 0, outflow = 0;
    for (size_t k : g.incoming[n]) in += g.links[k].value;
    for (size_t k : g.outgoing[n]) outflow += g.links[k].value;
    out.total[at[n]] = std::max(in, outflow);
  }
  return out;
}

// The flows drawn (positive ones between nodes), as pairs of node element
// indexes, with the row each came from.
struct Flow {
  uint32_t from, to;
  uint32_t line;
};

std::vector<Flow> positiveFlows(const DiagramSource &source) {
  std::vector<Flow> out;
  const size_t n = source.elements.size();
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 1 && e.a < n && e.b < n && source.elements[e.a].kind == 0 && source.elements[e.b].kind == 0 &&
        ChartLayouts::exactValue(source, e) > 0)
      out.push_back({e.a, e.b, e.line});
  return out;
}

// Whether the first `count` flows hold a cycle: Kahn's peeling leaves one.
bool cyclic(const std::vector<Flow> &flows, size_t count, size_t nodes) {
  std::vector<std::vector<uint32_t>> next(nodes);
  std::vector<size_t> in(nodes, 0);
  for (size_t k = 0; k < count; ++k) next[flows[k].from].push_back(flows[k].to), ++in[flows[k].to];
  std::vector<uint32_t> ready;
  for (uint32_t v = 0; v < nodes; ++v)
    if (in[v] == 0) ready.push_back(v);
  size_t peeled = 0;
  while (!ready.empty()) {
    const uint32_t v = ready.back();
    ready.pop_back();
    ++peeled;
    for (uint32_t w : next[v])
      if (--in[w] == 0) ready.push_back(w);
  }
  return peeled < nodes;
}

// The nodes from `from` to `to` along the first `count` flows, both ends
// included (breadth first: the shortest way round).
std::vector<uint32_t> path(const std::vector<Flow> &flows, size_t count, size_t nodes, uint32_t from, uint32_t to) {
  std::vector<std::vector<uint32_t>> next(nodes);
  for (size_t k = 0; k < count; ++k) next[flows[k].from].push_back(flows[k].to);
  std::vector<uint32_t> parent(nodes, UINT32_MAX);
  std::vector<uint32_t> queue{from};
  parent[from] = from;
  for (size_t i = 0; i < queue.size() && parent[to] == UINT32_MAX; ++i)
    for (uint32_t w : next[queue[i]])
      if (parent[w] == UINT32_MAX) parent[w] = queue[i], queue.push_back(w);
  std::vector<uint32_t> out{to};
  while (out.back() != from) out.push_back(parent[out.back()]);
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

std::optional<DiagramSource::Error> sankeyCycle(const DiagramSource &source) {
  const std::vector<Flow> flows = positiveFlows(source);
  const size_t nodes = source.elements.size();
  if (!cyclic(flows, flows.size(), nodes)) return std::nullopt;
  // The shortest cyclic run of rows ends at the one that closes the loop.
  size_t low = 0, high = flows.size();  // low rows are acyclic, high are not
  while (high - low > 1) {
    const size_t mid = low + (high - low) / 2;
    (cyclic(flows, mid, nodes) ? high : low) = mid;
  }
  const Flow &closing = flows[high - 1];
  constexpr size_t kNamed = 6;  // a long loop is named by its ends
  const std::vector<uint32_t> way = path(flows, high - 1, nodes, closing.to, closing.from);
  const auto name = [&](uint32_t node) { return source.text(source.elements[node].label); };
  std::string loop = name(closing.from);
  for (size_t i = 0; i < way.size(); ++i) {
    if (way.size() > kNamed && i == kNamed - 2) {
      loop += " \u2192 \u2026";
      i = way.size() - 2;
      continue;
    }
    loop += " \u2192 " + name(way[i]);
  }
  return DiagramSource::Error{"the flow from " + name(closing.from) + " to " + name(closing.to) +
                                  " closes a loop (" + loop + "); Sankey flows run one way only",
                              int(closing.line), 1};
}

DiagramScene sankey(const DiagramSource &source, const DiagramText &text) {
  const Graph all = read(source);
  if (all.names.empty()) return DiagramScene({0, 0});
  const Drawn drawn = drawnPart(all);
  const Graph &g = drawn.graph;
  const auto config = source.config();
  const auto setting = [&](const std::string &key) {
    const auto found = config.find(key);
    return found == config.end() ? std::string() : found->second;
  };
  Layout l = arrange(g);
  const bool showValues = setting("config.sankey.showValues") == "true";
  const std::string prefix = setting("config.sankey.prefix"), suffix = setting("config.sankey.suffix");
  std::vector<DiagramText::Block> blocks;
  std::vector<graphics::Size> labelSizes;
  for (size_t n = 0; n < g.names.size(); ++n) {
    const std::string label =
        showValues ? g.names[n] + " " + prefix + ChartLayouts::format(drawn.total[n]) + suffix : g.names[n];
    blocks.push_back(text.block(label, false, false));
    labelSizes.push_back(blocks.back().size);
  }
  l.setGaps(columnGaps(l, labelSizes));
  place(g, l, labelSizes);
  l.height = separateLabels(l, labelSizes);

  std::vector<DiagramPaint> paints;
  for (size_t n = 0; n < g.names.size(); ++n) {
    const std::optional<graphics::Color> custom = CSSStyle::color(setting("config.sankey.nodeColors." + g.names[n]));
    paints.push_back(custom ? DiagramPaint::custom(*custom) : DiagramPaint::of(DiagramRole::series(int(n))));
  }

  const Ends ends = ribbonEnds(g.links, g.names.size(), l);
  DiagramScene scene({l.width(), l.height});
  for (size_t k : ends.order) {
    const Link &link = g.links[k];
    const Point s{l.x(link.from) + kNodeWidth, ends.sourceTop[k]}, t{l.x(link.to), ends.targetTop[k]};
    scene.items.push_back(
        {DiagramShape{shared(ribbon(s, t, l.scale * link.value)), ribbonPaint(paints[link.from]), std::nullopt, 0, {}}});
  }

  for (size_t n = 0; n < g.names.size(); ++n) {
    const Rect bar{{l.x(n), l.y[n]}, {kNodeWidth, l.h(n)}};
    // Above every ribbon, outlined in the page colour: a ribbon that passes
    // behind a bar it does not touch shows it is not its end.
    scene.items.push_back({DiagramShape{shared(Path::rect(bar)), paints[n],
                                        DiagramPaint::of(DiagramRole::Kind::labelBackground), 1, {}}});
    const DiagramText::Block &block = blocks[n];
    const Rect frame = labelFrame(l, n, block.size);
    // On a backing of paper, faint enough to let the ribbons under it show
    // through: a name over a ribbon's tint reads as well as on the page.
    scene.items.push_back({DiagramShape{shared(Path::roundedRect(frame.insetBy(-2, 0), 2, 2)),
                                        DiagramPaint::faded(DiagramRole::of(DiagramRole::Kind::labelBackground), kBacking),
                                        std::nullopt, 0, {}}});
    for (DiagramItem &item : block.items({frame.midX(), frame.midY()}, DiagramPaint::of(DiagramRole::Kind::text)))
      scene.items.push_back(std::move(item));
    scene.labels.push_back({block.plain, frame});
  }

  std::string description = "Sankey diagram: ";
  for (size_t k = 0; k < all.links.size(); ++k) {
    const Link &link = all.links[k];
    if (k > 0) description += ", ";
    description += all.names[link.from] + " to " + all.names[link.to] + " " + ChartLayouts::format(link.value);
  }
  scene.description = unicode::decodeUtf8(description);
  DiagramBudget::addMoreLineBelowItems(scene, text, drawn.nodesLeftOut, u"node", u"nodes");
  DiagramBudget::addMoreLineBelowItems(scene, text, drawn.linksLeftOut, u"link", u"links");
  return scene;
}

}  // namespace lumard::FigureLayouts
