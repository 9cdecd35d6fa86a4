// A point's name beside its own dot (11): where a chart or map places
// named points, a reader pairs each name with the dot nearest it, or with
// the dot a leader line joins it to.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "CheckParts.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using K = DiagramSource::Kind;

double gapBetween(const Rect &a, const Rect &b) {
  const double dx = std::max({0.0, a.minX() - b.maxX(), b.minX() - a.maxX()});
  const double dy = std::max({0.0, a.minY() - b.maxY(), b.minY() - a.maxY()});
  return std::hypot(dx, dy);
}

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

}  // namespace

void pointChecks(K kind, const SceneReading &read, const Generated &generated, std::vector<Finding> &out) {
  const std::optional<Rect> plot = plotOf(kind, read);
  if (!plot) return;
  std::vector<const SceneItem *> dots;
  for (const SceneItem &item : read.items)
    if (isDot(item)) dots.push_back(&item);
  for (const Element &element : generated.elements) {
    if (!element.at) continue;
    const std::vector<const SceneItem *> lines = shownBy(read, element.text);
    if (lines.empty()) continue;  // a lost name is the element check's
    Rect name = lines.front()->box;
    // A line's height as set (its ink is shorter): a name set just under
    // its dot stands that far from it.
    double lineHeight = 0;
    for (const SceneItem *line : lines) {
      name = name.unionWith(line->box);
      lineHeight = std::max({lineHeight, line->box.height(), 1.2 * line->fontSize});
    }
    // A quadrant point is (x, y); a map component (visibility, evolution).
    const auto [across, up] = kind == K::wardley ? std::pair{element.at->second, element.at->first} : *element.at;
    const Point place{plot->minX() + across * plot->width(), plot->maxY() - up * plot->height()};
    const SceneItem *own = nullptr;
    for (const SceneItem *dot : dots)
      if (std::hypot(dot->box.midX() - place.x, dot->box.midY() - place.y) <= 1.5) own = dot;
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
