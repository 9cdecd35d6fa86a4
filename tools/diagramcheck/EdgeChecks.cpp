#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "CheckParts.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using K = DiagramSource::Kind;

// A box a hair larger each way: a straight line's box has no height or no
// width, yet meets what it crosses.
Rect grown(const Rect &box) { return box.insetBy(-hair, -hair); }

// Whether a segment runs inside a node's outline, farther than `edgeInset`
// from its box, where no opaque node drawn over it (of `covers`) hides
// that part of it: there the line is seen over the later node alone.
bool runsThrough(const Segment &s, const SceneItem &node, const std::vector<const SceneItem *> &covers) {
  const Rect inner = node.box.insetBy(edgeInset, edgeInset);
  if (!crosses(s, inner)) return false;
  const auto hidden = [&](Point p) {
    return std::any_of(covers.begin(), covers.end(), [&](const SceneItem *c) {
      return c->index > node.index && c->box.contains(p) && encloses(c->segments, p);
    });
  };
  const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
  const int steps = std::max(1, int(length / 2));
  for (int i = 0; i <= steps; ++i) {
    const Point p{s.from.x + (s.to.x - s.from.x) * i / steps, s.from.y + (s.to.y - s.from.y) * i / steps};
    if (inner.contains(p) && encloses(node.segments, p) && !hidden(p)) return true;
  }
  return false;
}

// Whether a node is one an edge ends at for the purpose of passing
// through: the end node itself, or a part drawn inside one (a compartment,
// a row); a container's inside is not part of it, only its frame.
bool endsAt(const SceneItem &edge, const SceneItem &node, const SceneReading &read) {
  for (uint32_t n : edge.endNodes) {
    if (n == noItem) continue;
    if (n == node.index) return true;
    const SceneItem *end = read.item(n);
    if (end && end->role != Role::container && (partOf(node.box, end->box) || partOf(end->box, node.box))) return true;
  }
  return false;
}

void throughNodes(K kind, const SceneReading &read, const std::vector<const SceneItem *> &edges,
                  std::vector<Finding> &out) {
  std::vector<const SceneItem *> nodes, covers;
  for (const SceneItem &item : read.items)
    if (item.role == Role::node && !small(item.box)) {
      nodes.push_back(&item);
      if (item.opaque) covers.push_back(&item);
    }
  for (const SceneItem *edge : edges)
    for (const SceneItem *node : nodes) {
      if (!overlaps(grown(edge->box), node->box, 0) || endsAt(*edge, *node, read)) continue;
      for (const Segment &s : edge->segments)
        if (runsThrough(s, *node, covers) && !excepted(kind, Invariant::edgeThroughNode, {read, edge, node})) {
          out.push_back({Invariant::edgeThroughNode, "edge " + where(edge->box) + " through node " + where(node->box)});
          break;
        }
    }
}

// Whether a later opaque shape hides a point: it lies inside the shape's
// outline by more than a hair.
bool hiddenBy(const SceneItem &shape, Point p) {
  return shape.box.contains(p) && encloses(shape.segments, p) && outlineDistance(p, shape.segments) > hair;
}

void coveredHeads(K kind, const SceneReading &read, const std::vector<const SceneItem *> &heads,
                  std::vector<Finding> &out) {
  for (const SceneItem *head : heads) {
    const std::vector<Point> points = samples(*head);
    for (const SceneItem &other : read.items) {
      if (!overlaps(grown(other.box), grown(head->box), 0)) continue;
      const bool text = other.role == Role::text;
      const bool shape = other.index > head->index && isShape(other.role) && other.role != Role::arrowhead &&
                         !small(other.box) && other.opaque;
      if (!text && !shape) continue;
      const Rect ink = other.box.insetBy(hair / 2, hair / 2);
      const bool covers = std::any_of(points.begin(), points.end(),
                                      [&](Point p) { return text ? ink.contains(p) : hiddenBy(other, p); });
      if (covers && !excepted(kind, Invariant::arrowheadCovered, {read, head, &other}))
        out.push_back({Invariant::arrowheadCovered, "arrowhead " + where(head->box) + " under " +
                                                        (text ? quote(other) : std::string("shape")) + " " +
                                                        where(other.box)});
    }
  }
}

// Whether `p` lies at an end of an underline: a level line drawn just under
// a text, no narrower, the mark of a node drawn without an outline. An
// edge running on into it ends at that node, whatever box lies within reach.
bool atUnderline(const SceneReading &read, Point p) {
  return std::any_of(read.items.begin(), read.items.end(), [&](const SceneItem &line) {
    if (line.role != Role::other || !line.stroked || line.paint || line.segments.size() != 1) return false;
    const Segment &s = line.segments.front();
    const auto at = [&](Point q) { return std::hypot(q.x - p.x, q.y - p.y) <= hair; };
    if (std::abs(s.from.y - s.to.y) > hair || !(at(s.from) || at(s.to))) return false;
    const double left = std::min(s.from.x, s.to.x), right = std::max(s.from.x, s.to.x);
    return std::any_of(read.items.begin(), read.items.end(), [&](const SceneItem &text) {
      return text.role == Role::text && text.box.maxY() <= s.from.y + hair && text.box.maxY() >= s.from.y - 12 &&
             text.box.minX() >= left - hair && text.box.maxX() <= right + hair;
    });
  });
}

// An edge end touches its node: the end itself or its head's nearest
// point lies within `endTouch` of the node's outline, or inside a node
// drawn over the end, which then shows the line stopping at its outline.
void endsAway(K kind, const SceneReading &read, const std::vector<const SceneItem *> &edges,
              const std::multimap<uint32_t, const SceneItem *> &headsOf, std::vector<Finding> &out) {
  for (const SceneItem *edge : edges)
    for (int end : {0, 1}) {
      const SceneItem *node = read.item(edge->endNodes[size_t(end)]);
      if (!node || node->segments.empty()) continue;
      const Point p = endPoint(*edge, end);
      if (node->opaque && node->index > edge->index && encloses(node->segments, p)) continue;
      double nearest = outlineDistance(p, node->segments);
      // An end at the foot of the name set under a node ends at the node.
      const auto atName = [&](Point q) { return node->caption && distance(q, *node->caption) <= nameTouch; };
      bool named = atName(p);
      // An end joined to another line's end, which goes on to the node
      // (a branch leaving the track a connector leads into), reaches it.
      const bool joined = std::any_of(read.items.begin(), read.items.end(), [&](const SceneItem &line) {
        if (&line == edge || !line.stroked || line.paint || line.segments.empty()) return false;
        const Point a = line.segments.front().from, b = line.segments.back().to;
        const auto at = [&](Point q) { return std::hypot(q.x - p.x, q.y - p.y) <= hair; };
        return (at(a) && outlineDistance(b, node->segments) <= endTouch) ||
               (at(b) && outlineDistance(a, node->segments) <= endTouch);
      });
      if (joined || atUnderline(read, p)) continue;
      const auto [from, to] = headsOf.equal_range(edge->index);
      for (auto h = from; h != to; ++h)
        if (h->second->headEnd == end)
          for (const Segment &s : h->second->segments) {
            nearest = std::min({nearest, outlineDistance(s.from, node->segments), outlineDistance(s.to, node->segments)});
            named = named || atName(s.from) || atName(s.to);
          }
      if (nearest > endTouch && !named && !excepted(kind, Invariant::edgeEndAway, {read, edge, node})) {
        char gap[32];
        std::snprintf(gap, sizeof gap, "%.1f pt", nearest);
        out.push_back({Invariant::edgeEndAway, "edge " + where(edge->box) + " ends " + gap + " from node " +
                                                   where(node->box)});
      }
    }
}

// Where the lines through the end pieces of two edges at those ends meet,
// if they are not parallel.
std::optional<Point> aimedAt(const SceneItem &a, int endA, const SceneItem &b, int endB) {
  const Segment &s = endA == 0 ? a.segments.front() : a.segments.back();
  const Segment &t = endB == 0 ? b.segments.front() : b.segments.back();
  const double ux = s.to.x - s.from.x, uy = s.to.y - s.from.y, vx = t.to.x - t.from.x, vy = t.to.y - t.from.y;
  const double den = ux * vy - uy * vx;
  if (std::fabs(den) < 1e-9) return std::nullopt;
  const double k = ((t.from.x - s.from.x) * vy - (t.from.y - s.from.y) * vx) / den;
  return Point{s.from.x + k * ux, s.from.y + k * uy};
}

// Whether two edge ends stop at the edge of one bold name, both lines aimed
// at one point inside it: they leave the name as lines leave a node (a
// map's anchor is its name).
bool leaveOneName(const SceneReading &read, const SceneItem &a, int endA, const SceneItem &b, int endB) {
  const std::optional<Point> meet = aimedAt(a, endA, b, endB);
  if (!meet) return false;
  const Point p = endPoint(a, endA), q = endPoint(b, endB);
  return std::any_of(read.items.begin(), read.items.end(), [&](const SceneItem &name) {
    return name.role == Role::text && name.bold && name.box.insetBy(-2, -2).contains(*meet) &&
           distance(p, name.box) <= 8 && distance(q, name.box) <= 8;
  });
}

// The small marks (a dot, a ring, a head: no larger than a head) whose
// rim an edge's end stops at, per end.
std::array<std::vector<uint32_t>, 2> marksAtEnds(const SceneReading &read, const SceneItem &edge) {
  std::array<std::vector<uint32_t>, 2> out;
  for (const SceneItem &m : read.items)
    if ((m.role == Role::node || m.role == Role::arrowhead) && std::max(m.box.width(), m.box.height()) <= arrowheadSide)
      for (int end : {0, 1})
        if (distance(endPoint(edge, end), m.box) <= endTouch) out[size_t(end)].push_back(m.index);
  return out;
}

// Two edges run along one another where points of one lie within
// `togetherGap` of the other, heading the same way, away from the ends
// they share: at one node, at one point, or at the rim of one small mark
// (a map's component circle is read as the head of one of its lines, yet
// every line ending at its ring ends at it as at a node).
void runTogether(K kind, const SceneReading &read, const std::vector<const SceneItem *> &edges,
                 std::vector<Finding> &out) {
  const double parallel = std::sin(togetherAngle * M_PI / 180);
  std::map<const SceneItem *, std::array<std::vector<uint32_t>, 2>> marks;
  for (const SceneItem *e : edges) marks[e] = marksAtEnds(read, *e);
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const SceneItem &a = *edges[i], &b = *edges[j];
      const Rect near = b.box.insetBy(-togetherGap, -togetherGap);
      if (!overlaps(grown(a.box), near, 0)) continue;
      // The ends of either edge at a node both end at: lines meeting there
      // may run together into it.
      // So may lines that leave one point (a figure drawn of lines has no
      // node to end at).
      std::vector<Point> shared;
      for (const auto &[x, y] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (int end : {0, 1}) {
          const uint32_t n = x->endNodes[size_t(end)];
          const Point p = endPoint(*x, end);
          const bool sameNode =
              n != noItem && std::find(y->endNodes.begin(), y->endNodes.end(), n) != y->endNodes.end();
          const bool samePoint = std::hypot(p.x - endPoint(*y, 0).x, p.y - endPoint(*y, 0).y) <= endTouch ||
                                 std::hypot(p.x - endPoint(*y, 1).x, p.y - endPoint(*y, 1).y) <= endTouch;
          const std::vector<uint32_t> &own = marks[x][size_t(end)];
          const std::array<std::vector<uint32_t>, 2> &theirs = marks[y];
          const bool sameMark = std::any_of(own.begin(), own.end(), [&](uint32_t m) {
            return std::count(theirs[0].begin(), theirs[0].end(), m) + std::count(theirs[1].begin(), theirs[1].end(), m) > 0;
          });
          if (sameNode || samePoint || sameMark) shared.push_back(p);
        }
      for (int endA : {0, 1})
        for (int endB : {0, 1})
          if (leaveOneName(read, a, endA, b, endB)) {
            shared.push_back(endPoint(a, endA));
            shared.push_back(endPoint(b, endB));
          }
      double run = 0;
      for (const Segment &s : a.segments) {
        const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
        if (length <= 0 || !crosses(s, near)) continue;
        const Point u{(s.to.x - s.from.x) / length, (s.to.y - s.from.y) / length};
        const int steps = std::max(1, int(std::ceil(length)));
        for (int k = 0; k < steps; ++k) {
          const double t = (k + 0.5) / steps;
          const Point p{s.from.x + (s.to.x - s.from.x) * t, s.from.y + (s.to.y - s.from.y) * t};
          if (!near.contains(p)) continue;
          if (std::any_of(shared.begin(), shared.end(),
                          [&](Point end) { return std::hypot(p.x - end.x, p.y - end.y) <= markerReach; }))
            continue;
          for (const Segment &o : b.segments) {
            const double ol = std::hypot(o.to.x - o.from.x, o.to.y - o.from.y);
            if (ol <= 0 || distance(p, o) > togetherGap) continue;
            const double cross = std::abs(u.x * (o.to.y - o.from.y) - u.y * (o.to.x - o.from.x)) / ol;
            if (cross < parallel) {
              run += length / steps;
              break;
            }
          }
        }
      }
      if (run > togetherRun && !excepted(kind, Invariant::edgesTogether, {read, &a, &b})) {
        char along[32];
        std::snprintf(along, sizeof along, "%.0f pt", run);
        out.push_back({Invariant::edgesTogether, "edges " + where(a.box) + " and " + where(b.box) + " run together for " +
                                                     along});
      }
    }
}

// Whether two marks' ink meets: a point of one's outline lies within a
// hair of the other's, or inside it when it is filled. Boxes alone meet
// where two slanted heads aim at one point from two sides, their tips
// apart.
bool inkMeets(const SceneItem &a, const SceneItem &b) {
  const auto touches = [](const SceneItem &x, const SceneItem &y) {
    const std::vector<Point> points = samples(x);
    return std::any_of(points.begin(), points.end(), [&](Point p) {
      return outlineDistance(p, y.segments) <= hair || (y.paint && encloses(y.segments, p));
    });
  };
  return touches(a, b) || touches(b, a);
}

// Two heads meet where their ink does, unless they are the parts of one
// end's mark (a crow's foot and its ring).
void headsMeeting(K kind, const SceneReading &read, const std::vector<const SceneItem *> &heads,
                  std::vector<Finding> &out) {
  for (size_t i = 0; i < heads.size(); ++i)
    for (size_t j = i + 1; j < heads.size(); ++j) {
      const SceneItem &a = *heads[i], &b = *heads[j];
      // Grown: a bar or a flat mark has a box without height.
      if (!overlaps(grown(a.box), grown(b.box), hair) || !inkMeets(a, b)) continue;
      // The parts of one end's mark (a circle and its cross, a foot's two
      // bars) meet by design; one mark drawn twice over itself does not.
      const bool oneEnd = a.headOf == b.headOf && a.headEnd == b.headEnd;
      const bool twice = std::abs(a.box.width() - b.box.width()) <= 1 &&
                         std::abs(a.box.height() - b.box.height()) <= 1 && a.segments.size() == b.segments.size() &&
                         std::hypot(a.box.midX() - b.box.midX(), a.box.midY() - b.box.midY()) <= 2;
      if (oneEnd && !twice) continue;
      if (!excepted(kind, Invariant::headsMeet, {read, &a, &b}))
        out.push_back({Invariant::headsMeet, "arrowheads " + where(a.box) + " and " + where(b.box) + " meet"});
    }
}

}  // namespace

double distance(const Segment &s, const Rect &box) {
  if (crosses(s, box) || box.contains(s.from)) return 0;
  double d = std::min(diagramcheck::distance(s.from, box), diagramcheck::distance(s.to, box));
  for (Point corner : {Point{box.minX(), box.minY()}, Point{box.maxX(), box.minY()}, Point{box.minX(), box.maxY()},
                       Point{box.maxX(), box.maxY()}})
    d = std::min(d, diagramcheck::distance(corner, s));
  return d;
}

std::vector<Point> samples(const SceneItem &item) {
  std::vector<Point> out;
  for (const Segment &s : item.segments) {
    const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
    const int steps = std::max(1, int(std::ceil(length)));
    for (int k = 0; k < steps; ++k)
      out.push_back({s.from.x + (s.to.x - s.from.x) * k / steps, s.from.y + (s.to.y - s.from.y) * k / steps});
    out.push_back(s.to);
  }
  return out;
}

void edgeChecks(K kind, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> edges, heads;
  std::multimap<uint32_t, const SceneItem *> headsOf;
  for (const SceneItem &item : read.items) {
    if (item.role == Role::edge) edges.push_back(&item);
    if (item.role != Role::arrowhead) continue;
    heads.push_back(&item);
    if (item.headOf != noItem) headsOf.emplace(item.headOf, &item);
  }
  throughNodes(kind, read, edges, out);
  coveredHeads(kind, read, heads, out);
  endsAway(kind, read, edges, headsOf, out);
  runTogether(kind, read, edges, out);
  headsMeeting(kind, read, heads, out);
}

void lineChecks(K kind, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> lines, papers;
  for (const SceneItem &item : read.items) {
    if (item.stroked && !item.segments.empty() && item.role != Role::arrowhead) lines.push_back(&item);
    if (item.opaque && isShape(item.role)) papers.push_back(&item);
  }
  for (const SceneItem &text : read.items) {
    if (text.role != Role::text) continue;
    const Rect ink = text.box.insetBy(hair, hair);
    if (ink.width() <= 0 || ink.height() <= 0) continue;
    for (const SceneItem *line : lines) {
      if (!overlaps(grown(line->box), ink, 0)) continue;
      // A gap of paper under the text leaves its ink whole.
      if (line->paperStroke && line->index < text.index) continue;
      // Where the line crosses the ink, it shows unless an opaque shape
      // drawn between the two (a label's paper) covers it.
      const auto hidden = [&](Point p) {
        return std::any_of(papers.begin(), papers.end(), [&](const SceneItem *paper) {
          return paper->index > line->index && paper->index < text.index && paper->box.contains(p) &&
                 encloses(paper->segments, p);
        });
      };
      bool shows = false;
      for (const Segment &s : line->segments) {
        if (shows || !crosses(s, ink)) continue;
        const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
        const int steps = std::max(1, int(std::ceil(length)));
        for (int k = 0; k <= steps && !shows; ++k) {
          const Point p{s.from.x + (s.to.x - s.from.x) * k / steps, s.from.y + (s.to.y - s.from.y) * k / steps};
          shows = ink.contains(p) && !hidden(p);
        }
      }
      if (shows && !excepted(kind, Invariant::lineThroughText, {read, &text, line}))
        out.push_back({Invariant::lineThroughText, "line " + where(line->box) + " through " + quote(text) + " " +
                                                       where(text.box)});
    }
  }
}

void labelChecks(K kind, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> edges;
  for (const SceneItem &item : read.items)
    if (item.role == Role::edge) edges.push_back(&item);
  if (edges.empty()) return;
  std::vector<const SceneItem *> nodes;
  for (const SceneItem &item : read.items)
    if (item.role == Role::node) nodes.push_back(&item);
  for (const SceneItem &paper : read.items) {
    if (paper.role != Role::labelBox) continue;
    // Paper inside a node is a row or a field of it, not an edge's label.
    if (std::any_of(nodes.begin(), nodes.end(), [&](const SceneItem *n) { return partOf(paper.box, n->box); }))
      continue;
    // The label's lines are the texts drawn on its paper.
    const SceneItem *first = nullptr;
    double lineHeight = 0;
    for (const SceneItem &text : read.items)
      if (text.role == Role::text && text.index > paper.index && paper.box.contains({text.box.midX(), text.box.midY()})) {
        if (!first) first = &text;
        lineHeight = std::max(lineHeight, text.box.height());
      }
    if (!first) continue;
    double nearest = INFINITY;
    for (const SceneItem *edge : edges)
      for (const Segment &s : edge->segments) nearest = std::min(nearest, distance(s, paper.box));
    if (nearest > lineHeight + hair && !excepted(kind, Invariant::labelAway, {read, first, &paper})) {
      char gap[32];
      std::snprintf(gap, sizeof gap, "%.0f pt", nearest);
      out.push_back({Invariant::labelAway, "edge label " + quote(*first) + " " + where(paper.box) + " " + gap +
                                               " from the nearest line"});
    }
  }
}

}  // namespace lumard::diagramcheck

namespace lumard::diagramcheck {

namespace {

// The node or container that holds a text (the smallest whose box holds
// its middle), else the nearest within two lines' height (a stick figure's
// name stands under it).
const SceneItem *holderOf(const SceneReading &read, const SceneItem &text) {
  const Point middle{text.box.midX(), text.box.midY()};
  const SceneItem *best = nullptr;
  double bestArea = INFINITY, bestGap = 2 * text.box.height();
  for (const SceneItem &item : read.items) {
    if (item.role != Role::node && item.role != Role::container) continue;
    const double area = item.box.width() * item.box.height();
    if (item.box.contains(middle)) {
      if (area < bestArea) best = &item, bestArea = area, bestGap = 0;
    } else if (bestArea == INFINITY) {
      const double gap = gapBetween(item.box, text.box);
      if (gap < bestGap) best = &item, bestGap = gap;
    }
  }
  return best;
}

const SceneItem *holderOf(const SceneReading &read, const std::string &shown) {
  if (shown.empty()) return nullptr;
  const std::vector<const SceneItem *> lines = shownBy(read, shown);
  return lines.empty() ? nullptr : holderOf(read, *lines.front());
}

double gapTo(const SceneItem &edge, const Rect &box) {
  double gap = INFINITY;
  for (const Segment &s : edge.segments) gap = std::min(gap, distance(s, box));
  return gap;
}

}  // namespace

LinkLabel linkLabel(const SceneReading &read, const Element &element) {
  LinkLabel out;
  if (element.from.empty() || element.to.empty()) return out;
  const SceneItem *from = holderOf(read, element.from), *to = holderOf(read, element.to);
  if (!from || !to) return out;
  out.lines = shownBy(read, element.text);
  if (out.lines.empty()) return out;
  // An end at a head drawn over its holder's body (a person's) is an end
  // at the holder.
  const auto at = [&](uint32_t end, const SceneItem &holder) {
    if (end == holder.index) return true;
    const SceneItem *head = read.item(end);
    return head && head->role == Role::node && std::abs(head->box.midX() - holder.box.midX()) <= 1 &&
           head->box.width() < holder.box.width() && head->box.maxY() <= holder.box.minY() + hair &&
           head->box.maxY() >= holder.box.minY() - 8;
  };
  // Every line between the two ends is the label's own: a reader cannot
  // tell twins apart by their labels' places either.
  for (const SceneItem &edge : read.items) {
    const uint32_t a = edge.endNodes[0], b = edge.endNodes[1];
    if (edge.role == Role::edge && ((at(a, *from) && at(b, *to)) || (at(a, *to) && at(b, *from))))
      out.own.push_back(&edge);
  }
  return out;
}

void ownLineChecks(K kind, const SceneReading &read, const Generated &generated, std::vector<Finding> &out) {
  for (const Element &element : generated.elements) {
    const LinkLabel label = linkLabel(read, element);
    if (label.own.empty()) continue;
    Rect box = label.lines.front()->box;
    double lineHeight = 0;
    for (const SceneItem *line : label.lines) {
      box = box.unionWith(line->box);
      lineHeight = std::max(lineHeight, line->box.height());
    }
    double own = INFINITY, other = INFINITY;
    for (const SceneItem &edge : read.items) {
      if (edge.role != Role::edge) continue;
      const bool isOwn = std::find(label.own.begin(), label.own.end(), &edge) != label.own.end();
      double &nearest = isOwn ? own : other;
      nearest = std::min(nearest, gapTo(edge, box));
    }
    // A label far from every line is the check above's finding.
    if (own > lineHeight + hair && other > lineHeight + hair) continue;
    if (other + hair >= own || excepted(kind, Invariant::labelAway, {read, label.lines.front(), nullptr, &element}))
      continue;
    char gaps[64];
    std::snprintf(gaps, sizeof gaps, "%.0f pt from its own line, %.0f pt from another", own, other);
    out.push_back({Invariant::labelAway, "edge label " + quote(*label.lines.front()) + " " + where(box) + " " + gaps});
  }
}

}  // namespace lumard::diagramcheck
