// A point's name beside its own dot (11): where a chart or map places
// named points, a reader pairs each name with the dot nearest it, or with
// the dot a leader line joins it to.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "CheckParts.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using K = DiagramSource::Kind;

// The plot a point's units map onto: a quadrant chart's four quadrants, a
// map's frame.
std::optional<Rect> plotOf(K kind, const SceneReading &read) {
  if (kind == K::wardley) {
    std::optional<Rect> frame;
    for (const SceneItem &item : read.items)
      if (item.role == Role::other && item.stroked && (!frame || item.box.width() * item.box.height() > frame->width() * frame->height()))
        frame = item.box;
    return frame;
  }
  if (kind != K::quadrant) return std::nullopt;
  // A quadrant holding a large dot reads as a container.
  std::vector<const SceneItem *> nodes;
  for (const SceneItem &item : read.items)
    if (item.role == Role::node || item.role == Role::container) nodes.push_back(&item);
  if (nodes.size() < 4) return std::nullopt;
  std::partial_sort(nodes.begin(), nodes.begin() + 4, nodes.end(), [](const SceneItem *a, const SceneItem *b) {
    return a->box.width() * a->box.height() > b->box.width() * b->box.height();
  });
  Rect plot = nodes[0]->box;
  for (size_t i = 1; i < 4; ++i) plot = plot.unionWith(nodes[i]->box);
  return plot;
}

// A leader ending at a dot makes the reading take the dot for its head.
bool isDot(const SceneItem &item) {
  return (item.role == Role::node || item.role == Role::arrowhead) && small(item.box) && item.opaque;
}

// Whether a stroked line runs from the dot's edge to the name.
bool leads(const SceneItem &line, const Rect &dot, const Rect &name, double reach) {
  if (!line.stroked || line.segments.empty() || line.role == Role::text) return false;
  const Point a = line.segments.front().from, b = line.segments.back().to;
  const auto near = [](Point p, const Rect &box, double by) { return distance(p, box) <= by; };
  return (near(a, dot, 3) && near(b, name, reach)) || (near(b, dot, 3) && near(a, name, reach));
}

// A name's box and the height of its lines as set.
std::pair<Rect, double> extent(const std::vector<const SceneItem *> &lines) {
  Rect box = lines.front()->box;
  double lineHeight = 0;
  for (const SceneItem *line : lines) {
    box = box.unionWith(line->box);
    lineHeight = std::max({lineHeight, line->box.height(), 1.2 * line->fontSize});
  }
  return {box, lineHeight};
}

// Each value over its own bar (a bar chart's data labels): a category's
// bars stand side by side, touching, apart from the next category's, in
// series order along the category axis.
void dataLabelChecks(K kind, const SceneReading &read, const Generated &generated, std::vector<Finding> &out) {
  if (generated.dataLabels.empty()) return;
  // Bars of any length, short ones too. A legend's swatches and a line's
  // dots are small squares; a bar short enough to be as square has the
  // other bars' thickness and stands on their base line.
  const auto square = [](const SceneItem &item) {
    return small(item.box) && std::abs(item.box.width() - item.box.height()) <= hair;
  };
  // The category axis ends at bars, so the reading may take it for a line
  // between them and a short bar at its end for that line's head; a bar
  // holding a label on its backing reads as that backing's container.
  const auto filledBox = [](const SceneItem &item) {
    if (!item.opaque || (item.role != Role::node && item.role != Role::arrowhead && item.role != Role::container))
      return false;
    return std::all_of(item.segments.begin(), item.segments.end(), [](const Segment &s) {
      return std::abs(s.from.x - s.to.x) <= 0.01 || std::abs(s.from.y - s.to.y) <= 0.01;
    });
  };
  std::vector<const SceneItem *> bars;
  for (const SceneItem &item : read.items)
    if (filledBox(item) && !square(item)) bars.push_back(&item);
  const auto near = [](double a, double b) { return std::abs(a - b) <= hair; };
  const auto shortBar = [&](const SceneItem &item) {
    return std::any_of(bars.begin(), bars.end(), [&](const SceneItem *bar) {
      const Rect &a = item.box, &b = bar->box;
      return (near(a.width(), b.width()) && (near(a.maxY(), b.maxY()) || near(a.minY(), b.minY()))) ||
             (near(a.height(), b.height()) && (near(a.minX(), b.minX()) || near(a.maxX(), b.maxX())));
    });
  };
  std::vector<const SceneItem *> shortBars;
  for (const SceneItem &item : read.items)
    if (filledBox(item) && square(item) && shortBar(item)) shortBars.push_back(&item);
  bars.insert(bars.end(), shortBars.begin(), shortBars.end());
  if (bars.size() < 2) return;
  // Bars of a category touch along the category axis, which runs across
  // where the bars stand upright: bars share their base line, the foot
  // (or, below zero or on an upside-down axis, the top) of upright ones
  // and the start of bars across. A short bar's label may be all a
  // category shows, so the categories the labels name are the least.
  const auto start = [](const SceneItem *b, bool across) { return across ? b->box.minX() : b->box.minY(); };
  const auto end = [](const SceneItem *b, bool across) { return across ? b->box.maxX() : b->box.maxY(); };
  // The base line: the coordinate most bars start or end at, upright or
  // across.
  const auto base = [&](bool upright) {
    std::map<long, int> count;
    std::pair<int, long> most{0, 0};
    for (const SceneItem *bar : bars)
      for (double edge : upright ? std::array{bar->box.minY(), bar->box.maxY()} : std::array{bar->box.minX(), bar->box.maxX()})
        most = std::max(most, std::pair{++count[std::lround(edge)], std::lround(edge)});
    return most;
  };
  const auto upright = base(true), lying = base(false);
  const bool across = upright.first >= lying.first;
  const double line = double(across ? upright.second : lying.second);
  // A label's backing inside a short bar's end may touch the base line too.
  const std::vector<const SceneItem *> all = bars;
  std::erase_if(bars, [&](const SceneItem *bar) {
    const Rect &b = bar->box;
    const auto inside = [&](const SceneItem *other) { return other != bar && partOf(b, other->box); };
    return (across ? !near(b.minY(), line) && !near(b.maxY(), line) : !near(b.minX(), line) && !near(b.maxX(), line)) ||
           std::any_of(all.begin(), all.end(), inside);
  });
  std::vector<std::vector<const SceneItem *>> byCategory;
  {
    std::vector<const SceneItem *> sorted = bars;
    std::sort(sorted.begin(), sorted.end(),
              [&](const SceneItem *a, const SceneItem *b) { return start(a, across) < start(b, across); });
    for (const SceneItem *bar : sorted) {
      if (byCategory.empty() || start(bar, across) > end(byCategory.back().back(), across) + hair) byCategory.emplace_back();
      byCategory.back().push_back(bar);
    }
  }
  int categories = 0;
  for (const DataLabel &d : generated.dataLabels) categories = std::max(categories, d.category + 1);
  if (byCategory.size() < size_t(categories)) return;  // bars not told apart by category
  char detail[160];
  for (const DataLabel &d : generated.dataLabels) {
    const auto &group = byCategory[size_t(d.category)];
    // The value drawn as a text of its own, not a word of a longer one.
    const std::vector<const SceneItem *> lines = shownBy(read, d.value);
    if (lines.size() != 1 || lines.front()->text != d.value || size_t(d.series) >= group.size())
      continue;  // thinned, or its bar not told apart
    const SceneItem *own = group[size_t(d.series)];
    // Plain names, not a structured binding: the lambdas below capture them.
    const std::pair<Rect, double> measured = extent(lines);
    const Rect box = measured.first;
    const double lineHeight = measured.second;
    // A reader lines a value up with the bars it stands level with, and
    // looks along them to their ends.
    const auto inLine = [&](const SceneItem *bar) {
      return across ? std::min(bar->box.maxX(), box.maxX()) - std::max(bar->box.minX(), box.minX()) > hair
                    : std::min(bar->box.maxY(), box.maxY()) - std::max(bar->box.minY(), box.minY()) > hair;
    };
    const double gap = inLine(own) ? gapBetween(own->box, box) : INFINITY;
    double other = INFINITY;
    for (const SceneItem *bar : bars)
      if (bar != own && inLine(bar)) other = std::min(other, gapBetween(bar->box, box));
    if ((gap <= lineHeight + hair && gap <= other + hair) ||
        excepted(kind, Invariant::labelAway, {read, lines.front(), nullptr, nullptr}))
      continue;
    std::snprintf(detail, sizeof detail, " %.0f pt from its bar, %.0f pt from another", gap, other);
    out.push_back({Invariant::labelAway, "data label " + quote(*lines.front()) + " " + where(box) + detail});
  }
}

// The one circle that holds a set's name, none where the name stands in
// more than one or in none.
const SceneItem *circleOf(const SceneReading &read, const std::string &name) {
  const std::vector<const SceneItem *> lines = shownBy(read, name);
  if (lines.empty()) return nullptr;
  const Point middle{lines.front()->box.midX(), lines.front()->box.midY()};
  const SceneItem *found = nullptr;
  for (const SceneItem &item : read.items)
    if (item.role == Role::container && item.box.contains(middle) && encloses(item.segments, middle)) {
      if (found) return nullptr;
      found = &item;
    }
  return found;
}

// A Venn union's name inside the overlap of its sets' circles.
void unionChecks(K kind, const SceneReading &read, const Generated &generated, std::vector<Finding> &out) {
  if (kind != K::venn) return;
  for (const Element &element : generated.elements) {
    if (element.from.empty() || element.to.empty()) continue;
    const SceneItem *a = circleOf(read, element.from), *b = circleOf(read, element.to);
    const std::vector<const SceneItem *> lines = shownBy(read, element.text);
    if (!a || !b || lines.empty()) continue;
    const Rect box = extent(lines).first;
    const Point middle{box.midX(), box.midY()};
    const auto inside = [&](const SceneItem *circle) { return circle->box.contains(middle) && encloses(circle->segments, middle); };
    if (inside(a) && inside(b)) continue;
    if (excepted(kind, Invariant::labelAway, {read, lines.front(), nullptr, &element})) continue;
    out.push_back({Invariant::labelAway, "union " + quote(*lines.front()) + " " + where(box) + " outside the overlap of " +
                                             element.from.substr(0, 30) + " and " + element.to.substr(0, 30)});
  }
}

}  // namespace

void pointChecks(K kind, const SceneReading &read, const Generated &generated, std::vector<Finding> &out) {
  dataLabelChecks(kind, read, generated, out);
  unionChecks(kind, read, generated, out);
  const std::optional<Rect> plot = plotOf(kind, read);
  if (!plot) return;
  std::vector<const SceneItem *> dots;
  for (const SceneItem &item : read.items)
    if (isDot(item)) dots.push_back(&item);
  std::set<const SceneItem *> claimed;  // the dots of the names read so far
  constexpr double besideReach = 40, anchorHold = 9;
  // The dots standing where an element is written.
  std::set<const SceneItem *> atAPlace;
  if (kind == K::wardley)
    for (const Element &element : generated.elements)
      if (element.at)
        for (const SceneItem *dot : dots)
          if (std::hypot(dot->box.midX() - (plot->minX() + element.at->second * plot->width()),
                         dot->box.midY() - (plot->maxY() - element.at->first * plot->height())) <= 1.5)
            atAPlace.insert(dot);
  for (const Element &element : generated.elements) {
    if (!element.at) continue;
    const std::vector<const SceneItem *> lines = linesShowing(read, element.text);
    if (lines.empty()) continue;  // a lost name is the element check's
    // A line's height as set (its ink is shorter): a name set just under
    // its dot stands that far from it.
    const std::pair<Rect, double> measured = extent(lines);
    const Rect name = measured.first;
    const double lineHeight = measured.second;
    // A quadrant point is (x, y); a map component (visibility, evolution).
    const auto [across, up] = kind == K::wardley ? std::pair{element.at->second, element.at->first} : *element.at;
    const Point place{plot->minX() + across * plot->width(), plot->maxY() - up * plot->height()};
    const SceneItem *own = nullptr;
    for (const SceneItem *dot : dots)
      if (std::hypot(dot->box.midX() - place.x, dot->box.midY() - place.y) <= 1.5) own = dot;
    // A map sets a component written at an earlier one's place just beside
    // it, as a reader could not tell two circles drawn one over the other
    // apart; and one so near an anchor's point that the anchor's name (bold,
    // over its point) covers it wherever it slides just beside the name. Its
    // dot is then the nearest one that stands at no element's place and no
    // earlier name owns, a few circles' width off (past the name's half).
    if (kind == K::wardley && (!own || claimed.count(own))) {
      double reach = own ? besideReach : 0;
      for (const SceneItem &anchor : read.items)
        if (anchor.role == Role::text && anchor.bold && anchor.box.insetBy(-anchorHold, -anchorHold).contains(place))
          reach = std::max(reach, anchor.box.width() / 2 + besideReach);
      own = nullptr;
      for (const SceneItem *dot : dots)
        if (const double d = std::hypot(dot->box.midX() - place.x, dot->box.midY() - place.y);
            d <= reach && !claimed.count(dot) && !atAPlace.count(dot)) {
          reach = d;
          own = dot;
        }
    }
    if (own) claimed.insert(own);
    char detail[160];
    if (!own) {
      std::snprintf(detail, sizeof detail, "no dot at (%.0f, %.0f) for ", place.x, place.y);
      out.push_back({Invariant::labelAway, detail + quote(*lines.front())});
      continue;
    }
    const bool led = std::any_of(read.items.begin(), read.items.end(),
                                 [&](const SceneItem &line) { return leads(line, own->box, name, lineHeight); });
    const double gap = gapBetween(own->box, name);
    double other = INFINITY;
    for (const SceneItem *dot : dots)
      if (dot != own) other = std::min(other, gapBetween(dot->box, name));
    if (led || (gap <= lineHeight + hair && gap <= other + hair) ||
        excepted(kind, Invariant::labelAway, {read, lines.front(), nullptr, &element}))
      continue;
    std::snprintf(detail, sizeof detail, " %.0f pt from its dot, %.0f pt from another", gap, other);
    out.push_back({Invariant::labelAway, "name " + quote(*lines.front()) + " " + where(name) + detail});
  }
}

}  // namespace lumard::diagramcheck
