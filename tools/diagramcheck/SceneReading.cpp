#include "SceneReading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "engine/style/PageColors.h"
#include "page/LumardThemeDefinition.h"
#include "platform/unicode/Utf.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Curves as 8 chords: close enough to tell whether a line runs through a box.
constexpr int chords = 8;

const PageColors &lightPage() {
  static const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  return colors;
}

bool isOpaque(const DiagramShape &shape, const DiagramOverrides &overrides) {
  return shape.fill && shape.fill->resolve(lightPage(), overrides).alpha >= 0.9;
}

bool isPaper(const DiagramPaint &paint) {
  return paint.kind == DiagramPaint::Kind::role && paint.role.kind == DiagramRole::Kind::labelBackground;
}

bool isLabelPaper(const DiagramShape &shape) { return shape.fill && isPaper(*shape.fill); }

bool inside(const Rect &inner, const Rect &outer, double slack) {
  return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
         inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}

bool small(const Rect &box) { return std::max(box.width(), box.height()) <= arrowheadSide; }

bool isBold(const text::Font &font) {
  for (const auto &v : font.variations())
    if (v.tag == text::makeTag("wght")) return v.value >= 600;
  const std::string &name = font.postScriptName();
  return name.find("Bold") != std::string::npos || name.find("Semibold") != std::string::npos;
}

SceneItem textItem(uint32_t index, const DiagramItem &item) {
  SceneItem out;
  out.role = Role::text;
  out.index = index;
  out.opaque = true;
  if (const auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
    // The ink, not the line's typographic box: a reader sees glyphs meet,
    // not the room above a digit or below a capital.
    const Rect ink = t->line->imageBounds();
    out.box = Rect{{t->at.x + ink.minX(), t->at.y - ink.maxY()}, {ink.width(), ink.height()}};
    out.text = shownText(*t->line);
    out.paint = t->paint;
    for (const text::GlyphRun &run : t->line->glyphRuns()) {
      if (run.glyphs.empty()) continue;
      out.fontSize = std::max(out.fontSize, run.font.size());
      out.bold = out.bold || isBold(run.font);
    }
  } else {
    out.box = item.bounds().value_or(Rect{});
    if (const auto *m = std::get_if<DiagramMath>(&item.payload)) out.paint = m->paint;
  }
  return out;
}

// Filled shapes that hold a node drawn after them are containers: of full
// size, as a small mark inside a node (a dot in a ring) is part of it,
// unless the shape is a dashed frame, which holds even a junction's dot.
void findContainers(std::vector<SceneItem> &items) {
  for (SceneItem &outer : items) {
    if (outer.role != Role::node) continue;
    for (const SceneItem &inner : items)
      if (&inner != &outer && inner.index > outer.index && inner.role == Role::node &&
          (outer.dashed || !small(inner.box)) &&
          inside(inner.box, outer.box, 0.5) && inner.box.width() * inner.box.height() < outer.box.width() * outer.box.height()) {
        outer.role = Role::container;
        break;
      }
  }
}

// Whether a path's pieces are several strokes, not one line: a piece
// starts away from where the one before it ended.
int strokes(const std::vector<Segment> &segments) {
  int out = segments.empty() ? 0 : 1;
  for (size_t i = 1; i < segments.size(); ++i)
    if (segments[i].from.x != segments[i - 1].to.x || segments[i].from.y != segments[i - 1].to.y) ++out;
  return out;
}

// A stick figure is one thing to a reader: a small round head, and drawn
// right after it the limbs, unfilled strokes hanging from the head's
// column. The limbs become the figure's node, its outline the box of head
// and limbs together, so that a line leaving the figure is a line leaving
// a node. The figure hides nothing under it: only its strokes are ink.
void findFigures(std::vector<SceneItem> &items) {
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    const SceneItem &head = items[i];
    SceneItem &limbs = items[i + 1];
    if (head.role != Role::node || !small(head.box) || std::abs(head.box.width() - head.box.height()) > 1 ||
        limbs.index != head.index + 1 || limbs.role != Role::other || !limbs.stroked || limbs.paint ||
        strokes(limbs.segments) < 3)
      continue;
    const Rect &h = head.box, &l = limbs.box;
    const bool hangs = std::abs(l.midX() - h.midX()) <= 1 && l.minY() >= h.minY() - 1 && l.minY() <= h.maxY() + 1 &&
                       l.maxY() >= h.maxY() + h.height() && l.width() >= h.width();
    if (!hangs) continue;
    const Rect box = h.unionWith(l);
    const Point corners[] = {{box.minX(), box.minY()}, {box.maxX(), box.minY()}, {box.maxX(), box.maxY()},
                             {box.minX(), box.maxY()}};
    limbs.role = Role::node;
    limbs.box = box;
    limbs.segments.clear();
    for (int k = 0; k < 4; ++k) limbs.segments.push_back({corners[k], corners[(k + 1) % 4]});
  }
}

bool marker(const Rect &box) { return std::max(box.width(), box.height()) <= markerSide; }

// The text lines set centred under a node that holds no text of its own
// (an icon, a figure), the first within a line's gap of it and each next
// right under the one before, held by no other node (a container round
// both holds them alike).
void findCaptions(std::vector<SceneItem> &items) {
  constexpr double below = 20, between = 16;
  std::vector<const SceneItem *> texts, shapes;
  for (const SceneItem &item : items) {
    if (item.role == Role::text) texts.push_back(&item);
    if (item.role == Role::node) shapes.push_back(&item);
  }
  const auto loose = [&](const SceneItem &text) {
    const Point middle{text.box.midX(), text.box.midY()};
    return std::none_of(shapes.begin(), shapes.end(), [&](const SceneItem *s) { return s->box.contains(middle); });
  };
  for (SceneItem &node : items) {
    if (node.role != Role::node || small(node.box)) continue;
    if (std::any_of(texts.begin(), texts.end(), [&](const SceneItem *t) {
          return node.box.contains({t->box.midX(), t->box.midY()});
        }))
      continue;
    double bottom = node.box.maxY(), gap = below;
    for (bool more = true; more;) {
      more = false;
      for (const SceneItem *text : texts)
        if (text->box.minY() >= bottom - 1 && text->box.minY() <= bottom + gap &&
            std::abs(text->box.midX() - node.box.midX()) <= 1.5 && loose(*text)) {
          node.caption = node.caption ? node.caption->unionWith(text->box) : text->box;
          bottom = text->box.maxY();
          gap = between;
          more = true;
          break;
        }
    }
  }
}

// Whether an end lies within reach of a node's box, or at its name (a
// line stopping short of a name reaches for the node's outline).
bool within(Point p, const SceneItem &node) {
  return distance(p, node.box) <= endReach || (node.caption && distance(p, *node.caption) <= nameTouch);
}

// The node or container of full size, or of marker size, whose outline
// lies nearest a point, within `endReach`. An outline hidden there deep
// under an opaque node drawn over it (a line ending there ends well inside
// that node) is none a reader sees a line reach. Of marker size, none that
// touches the line's drawn end `drawn`, when given: that is a mark of the
// line itself (its head), not what it ends at.
uint32_t nearestOutline(Point p, const std::vector<const SceneItem *> &nodes, bool smallOnes,
                        std::optional<Point> drawn = std::nullopt) {
  const auto hidden = [&](const SceneItem *node) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const SceneItem *c) {
      return c->index > node->index && c->opaque && !small(c->box) && c->box.contains(p) &&
             encloses(c->segments, p) && outlineDistance(p, c->segments) > endReach;
    });
  };
  uint32_t best = noItem;
  double nearest = endReach;
  for (const SceneItem *node : nodes) {
    if (small(node->box) != smallOnes || !within(p, *node) || hidden(node)) continue;
    if (smallOnes && drawn && distance(*drawn, node->box) <= 1.5) continue;
    const double d = nodeDistance(p, *node);
    if (d <= nearest) {
      nearest = d;
      best = node->index;
    }
  }
  return best;
}

// A shape no larger than an arrowhead at an end (a start dot, a filled
// head) is the end's mark, not its node; but where a kind's lines run on
// under its marks to their middles (a commit's dot over the lines joining
// it to its parents), an end hidden at the middle of such a mark drawn
// after the line ends at that mark.
uint32_t markOver(Point p, const SceneItem &line, const std::vector<const SceneItem *> &nodes) {
  for (const SceneItem *node : nodes)
    if (node->index > line.index && node->opaque && marker(node->box) && std::abs(node->box.midX() - p.x) <= 1 &&
        std::abs(node->box.midY() - p.y) <= 1 && encloses(node->segments, p))
      return node->index;
  return noItem;
}

// Whether marks drawn after a line stand on it with their middles, away
// from its ends.
bool carriesMarks(const SceneItem &line, const std::vector<const SceneItem *> &nodes) {
  const Point ends[] = {line.segments.front().from, line.segments.back().to};
  for (const SceneItem *node : nodes) {
    const Point middle{node->box.midX(), node->box.midY()};
    if (node->index < line.index || !node->opaque || !marker(node->box) ||
        std::any_of(std::begin(ends), std::end(ends),
                    [&](Point end) { return std::hypot(end.x - middle.x, end.y - middle.y) < markerSide; }))
      continue;
    if (outlineDistance(middle, line.segments) <= 1) return true;
  }
  return false;
}

// The end a reader sees: the outline nearest the end `p` of a full-size
// node; but where that is the frame of a container or of a group (dashed,
// holding nothing), a dot nearer still to where the line's ink stops,
// `tip` (past its head): a junction the line stops at just inside a
// group's frame or beside it. No mark on the line's drawn end `drawn` (its
// head, a start dot it leaves) and no other line's head is such a dot.
uint32_t endNode(Point p, Point tip, Point drawn, const SceneItem &line, const std::vector<const SceneItem *> &nodes,
                 bool marksOverEnds) {
  if (const uint32_t mark = marksOverEnds ? markOver(p, line, nodes) : noItem; mark != noItem) return mark;
  const uint32_t large = nearestOutline(p, nodes, false);
  const auto find = [&](uint32_t n) -> const SceneItem * {
    const auto at = std::find_if(nodes.begin(), nodes.end(), [&](const SceneItem *x) { return x->index == n; });
    return at == nodes.end() ? nullptr : *at;
  };
  const SceneItem *frame = find(large);
  if (!frame || !(frame->role == Role::container || frame->dashed)) return large;
  std::vector<const SceneItem *> dots;
  for (const SceneItem *node : nodes)
    if (!(node->paint && node->segments.size() == 3)) dots.push_back(node);
  const SceneItem *dot = find(nearestOutline(tip, dots, true, drawn));
  return dot && nodeDistance(tip, *dot) < nodeDistance(p, *frame) ? dot->index : large;
}

// How far a shape reaches along a line's piece and across it (infinite
// along a piece of no length, which gives no direction).
struct Extents {
  double along, across;
};
Extents extents(const SceneItem &piece, const Segment &s) {
  const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
  if (length <= 0) return {INFINITY, 0};
  const Point u{(s.to.x - s.from.x) / length, (s.to.y - s.from.y) / length};
  double along[2] = {INFINITY, -INFINITY}, across[2] = {INFINITY, -INFINITY};
  for (const Segment &t : piece.segments)
    for (const Point p : {t.from, t.to}) {
      const double a = p.x * u.x + p.y * u.y, c = p.y * u.x - p.x * u.y;
      along[0] = std::min(along[0], a), along[1] = std::max(along[1], a);
      across[0] = std::min(across[0], c), across[1] = std::max(across[1], c);
    }
  return {along[1] - along[0], across[1] - across[0]};
}

// Whether an item sits at an edge's end: touching the end, or on the line
// near it (the ring of a zero-or-more mark stands a little way out).
bool atEnd(const SceneItem &item, const SceneItem &edge, int end) {
  const Point p = endPoint(edge, end);
  const double d = distance(p, item.box);
  if (d <= 1.5) return true;
  if (d > markerReach) return false;
  // A mark the line runs on past stands across it (a bar, a foot, a
  // ring); a shape drawn longer along the line than across it is
  // something the line passes, such as an activation bar on a lifeline.
  const Extents e = extents(item, end == 0 ? edge.segments.front() : edge.segments.back());
  if (std::isfinite(e.along) && e.along > e.across + 1) return false;
  for (const Segment &s : edge.segments)
    if (crosses(s, item.box.insetBy(-0.5, -0.5))) return true;
  return false;
}

bool same(Point a, Point b) { return std::abs(a.x - b.x) <= 0.5 && std::abs(a.y - b.y) <= 0.5; }

// One line drawn as several paths (split where its label sits, or piece by
// piece along its route) read as one: each piece whose end meets the start
// or end of exactly one other piece takes that piece's segments in, and
// the piece taken in keeps its own segments but no longer stands alone.
// Where lines end under marks, two lines meeting at a mark's middle are
// two lines joined by it.
void joinPieces(std::vector<SceneItem> &items, std::vector<bool> &joined, bool marksOverEnds) {
  std::vector<SceneItem *> pieces;
  std::vector<const SceneItem *> nodes;
  for (SceneItem &item : items) {
    if (item.role == Role::other && item.stroked && !item.paint && !item.segments.empty()) pieces.push_back(&item);
    if (item.role == Role::node) nodes.push_back(&item);
  }
  std::multimap<std::pair<long, long>, SceneItem *> byEnd;
  auto key = [](Point p) { return std::pair<long, long>{std::lround(p.x), std::lround(p.y)}; };
  for (SceneItem *piece : pieces) {
    byEnd.emplace(key(piece->segments.front().from), piece);
    byEnd.emplace(key(piece->segments.back().to), piece);
  }
  auto position = [&](const SceneItem *item) { return size_t(item - items.data()); };
  for (SceneItem *piece : pieces) {
    if (joined[position(piece)]) continue;
    for (;;) {
      const Point end = piece->segments.back().to;
      if (marksOverEnds && markOver(end, *piece, nodes) != noItem) break;
      SceneItem *next = nullptr;
      int found = 0;
      const auto [from, to] = byEnd.equal_range(key(end));
      for (auto at = from; at != to; ++at) {
        SceneItem *other = at->second;
        if (other == piece || joined[position(other)]) continue;
        if (same(other->segments.front().from, end) || same(other->segments.back().to, end)) {
          next = other;
          ++found;
        }
      }
      if (found != 1) break;
      std::vector<Segment> taken = next->segments;
      if (!same(taken.front().from, end)) {
        std::reverse(taken.begin(), taken.end());
        for (Segment &s : taken) std::swap(s.from, s.to);
      }
      piece->segments.insert(piece->segments.end(), taken.begin(), taken.end());
      piece->box = piece->box.unionWith(next->box);
      joined[position(next)] = true;
    }
  }
}

// Whether an unfilled piece runs straight on in the line of the edge's end
// it sits at (a short connector beside it), rather than across it as a bar
// does. Only that end counts: a curved line may leave its far end in any
// direction, the bars' own among them.
bool continuesLine(const SceneItem &piece, const SceneItem &edge) {
  if (piece.paint) return false;
  const auto direction = [](const Segment &s) { return std::atan2(s.to.y - s.from.y, s.to.x - s.from.x); };
  const double along = direction(piece.segments.front());
  for (const Segment &s : piece.segments)
    if (std::abs(std::sin(direction(s) - along)) > 0.05) return false;
  const bool first = distance(endPoint(edge, 0), piece.box) <= distance(endPoint(edge, 1), piece.box);
  return std::abs(std::sin(direction(first ? edge.segments.front() : edge.segments.back()) - along)) < 0.35;
}

// Whether a shape is no larger than an end marker measured along and
// across the line's end it sits at: a crow's foot with its bar on a
// slanting line fills a larger upright box than on a level one.
bool markerAt(const SceneItem &piece, const SceneItem &edge, int end) {
  if (marker(piece.box)) return true;
  const Extents e = extents(piece, end == 0 ? edge.segments.front() : edge.segments.back());
  return std::max(e.along, e.across) <= markerSide;
}

// Unfilled paths whose both ends reach a node become edges; marker-sized
// shapes at an edge's end, filled or only stroked, become its arrowheads.
void findEdges(std::vector<SceneItem> &items, bool marksOverEnds) {
  std::vector<const SceneItem *> nodes;
  for (const SceneItem &item : items)
    if (item.role == Role::node || item.role == Role::container) nodes.push_back(&item);
  auto reached = [&](Point p) {
    std::vector<uint32_t> out;
    for (const SceneItem *node : nodes)
      if (within(p, *node)) out.push_back(node->index);
    return out;
  };
  // An end that stops at a head reaches as far as the head does: the
  // point across the head from where the line meets it.
  auto beyondHead = [&](Point p, const SceneItem &line) {
    for (const SceneItem &m : items) {
      // A line as short as a head is not its own head.
      const bool shape = m.role == Role::node || (m.role == Role::other && m.stroked && &m != &line);
      if (!shape || m.segments.empty() || !marker(m.box) || distance(p, m.box) > 1.5) continue;
      // Nor is a straight piece starting where the line ends and running
      // on in its line (a lead-in where the track forks or loops back):
      // the track goes on through it.
      if (m.role == Role::other && (same(m.segments.front().from, p) || same(m.segments.back().to, p)) &&
          continuesLine(m, line))
        continue;
      return Point{2 * m.box.midX() - p.x, 2 * m.box.midY() - p.y};
    }
    return p;
  };
  std::vector<bool> joined(items.size());
  joinPieces(items, joined, marksOverEnds);
  std::vector<SceneItem *> edges;
  for (size_t i = 0; i < items.size(); ++i) {
    SceneItem &item = items[i];
    if (item.role != Role::other || item.segments.empty() || !item.stroked || joined[i]) continue;
    Point first = item.segments.front().from, last = item.segments.back().to;
    // A closed outline (a lane's frame, a ring) is no line between nodes,
    // nor, where marks stand over lines' ends, a stroke drawn inside a mark
    // (a cross on a dot).
    if (item.segments.size() > 2 && same(first, last)) continue;
    if (marksOverEnds && std::any_of(nodes.begin(), nodes.end(),
                    [&](const SceneItem *n) { return marker(n->box) && inside(item.box, n->box, 0.5); }))
      continue;
    // There a line with neither end under a mark, with marks drawn over it
    // along the way, is a lane the marks stand on, not a line between them.
    if (marksOverEnds && markOver(first, item, nodes) == noItem && markOver(last, item, nodes) == noItem &&
        carriesMarks(item, nodes))
      continue;
    const auto found = [&](uint32_t n) {
      const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SceneItem *x) { return x->index == n; });
      return node == nodes.end() ? nullptr : *node;
    };
    const Point drawnFirst = first, drawnLast = last;
    // Where the ink stops: past a head at the end, not back along the line
    // under another line's head drawn over its start.
    const auto tipOf = [&](Point p, Point before) {
      const Point q = beyondHead(p, item);
      return (q.x - p.x) * (p.x - before.x) + (q.y - p.y) * (p.y - before.y) > 0 ? q : p;
    };
    const Point tipFirst = tipOf(first, item.segments.front().to), tipLast = tipOf(last, item.segments.back().from);
    // Where only a marker is within reach, the end reaches on from its far
    // side; so it does where only a group's frame is, and the marker's far
    // side lies nearer an outline than the end does (a line stopped behind
    // a diamond on a class, near the frame of the namespace holding it).
    const auto reach = [&](Point &p, Point tip) {
      const Point q = beyondHead(p, item);
      const SceneItem *near = found(nearestOutline(p, nodes, false)), *far = found(nearestOutline(q, nodes, false));
      // An arrow across a gap hardly longer than its head: the line stops
      // by the node it leaves, the head's tip touches the one it enters,
      // and there a reader sees it end.
      const SceneItem *pointed = same(tip, p) ? nullptr : found(nearestOutline(tip, nodes, false));
      if (pointed && near && pointed != near && nodeDistance(tip, *pointed) < nodeDistance(p, *near)) {
        p = tip;
        return reached(p);
      }
      if (far && (!near || (near->role == Role::container &&
                            nodeDistance(q, *far) < nodeDistance(p, *near))))
        p = q;
      return reached(p);
    };
    std::vector<uint32_t> a = reach(first, tipFirst), b = reach(last, tipLast);
    if (a.empty() || b.empty()) continue;
    const std::array<uint32_t, 2> ends{endNode(first, tipFirst, drawnFirst, item, nodes, marksOverEnds),
                                       endNode(last, tipLast, drawnLast, item, nodes, marksOverEnds)};
    // A rule or mark drawn inside one node (a row's line, a divider) is
    // part of that node, not a line between nodes.
    const auto within = [&](uint32_t n) {
      const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SceneItem *x) { return x->index == n; });
      return node != nodes.end() && inside(item.box, (*node)->box, 0.5);
    };
    // Nor is a line that stays beside one node (an underline, a stem):
    // a loop back to its node goes farther out.
    const auto beside = [&](uint32_t n) {
      const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SceneItem *x) { return x->index == n; });
      return node != nodes.end() && inside(item.box, (*node)->box, endReach);
    };
    if (ends[0] == ends[1] && ends[0] != noItem && (within(ends[0]) || beside(ends[0]))) continue;
    item.role = Role::edge;
    item.ends = std::move(a);
    item.ends.insert(item.ends.end(), b.begin(), b.end());
    item.endNodes = ends;
    edges.push_back(&item);
  }
  // A marker-sized edge at a larger edge's end is an open head or a foot
  // drawn with lines. A filled triangle heads even a short edge (an arrow
  // across a gap between boxes): no line is a filled triangle.
  // So is an open head that was no edge (its wings stand beside the node
  // its tip touches), where the line's end lies on it.
  for (SceneItem &item : items) {
    const bool loose = item.role == Role::other && item.stroked && !item.segments.empty();
    const bool shape = item.role == Role::node || item.role == Role::edge || loose;
    if (!shape || std::max(item.box.width(), item.box.height()) > markerSide * M_SQRT2) continue;
    const bool triangle = item.paint && item.segments.size() == 3;
    // Of the lines the shape may head, the one whose end lies nearest it:
    // a line slanting past a head on its way to the same node is not the
    // line that head ends.
    double nearest = INFINITY;
    for (const SceneItem *edge : edges) {
      if (edge == &item || (marker(edge->box) && !triangle) || continuesLine(item, *edge)) continue;
      // The node an end meets is no head of it (a start dot, a commit).
      // On a short line a head at one end lies within reach of the other
      // too: the nearer end is its own.
      int own = -1;
      for (int end : {0, 1})
        if (edge->endNodes[size_t(end)] != item.index &&
            (loose ? distance(endPoint(*edge, end), item.box) <= 1.5 : atEnd(item, *edge, end)) &&
            (own < 0 || distance(endPoint(*edge, end), item.box) < distance(endPoint(*edge, own), item.box)))
          own = end;
      if (own < 0 || !markerAt(item, *edge, own)) continue;
      const double away = distance(endPoint(*edge, own), item.box);
      if (away >= nearest) continue;
      nearest = away;
      item.role = Role::arrowhead;
      item.headOf = edge->index;
      item.headEnd = own;
      if (away == 0) break;
    }
  }
}

// Glyph to character, per font face: every character of the basic plane
// and the emoji planes the face maps, the lowest first, so a reader's text
// in any script is read back as it stands.
const std::unordered_map<text::Glyph, char32_t> &characters(const text::Font &font) {
  static std::mutex lock;
  static std::map<std::string, std::unordered_map<text::Glyph, char32_t>> faces;
  std::lock_guard<std::mutex> hold(lock);
  // Plain names: the lambda below captures the place.
  const auto placed = faces.try_emplace(font.postScriptName());
  const auto at = placed.first;
  if (placed.second) {
    auto add = [&](char32_t from, char32_t to) {
      for (char32_t c = from; c <= to; ++c)
        if (auto g = font.glyph(c)) at->second.emplace(*g, c);
    };
    // Not the presentation forms: a ligature or a shaped Arabic letter
    // reads back as no one character rather than as a form the writer
    // never typed.
    add(0x20, 0x7E);
    add(0xA1, 0xD7FF);
    add(0xF900, 0xFAFF);
    add(0xFE00, 0xFE6F);
    add(0xFF00, 0xFFFD);
    add(0x1F300, 0x1FAFF);
  }
  return at->second;
}

}  // namespace

std::string shownText(const text::Line &line) {
  // Each glyph with the place of its characters in the text: glyphs stand
  // in visual order, and right-to-left words and the numbers beside them
  // are read back in the writer's order by sorting on that place.
  std::vector<std::pair<long, std::string>> pieces;
  for (const text::GlyphRun &run : line.glyphRuns()) {
    const auto &map = characters(run.font);
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      const long at = i < run.stringIndices.size() ? run.stringIndices[i] : run.range.location;
      std::string glyph;
      if (const auto c = map.find(run.glyphs[i]); c != map.end()) {
        unicode::appendUtf8(glyph, c->second);
      } else {
        // A ligature or a shaped form stands for as many characters as it
        // covers of the text: up to the next glyph's place.
        long next = run.range.end();
        for (long other : run.stringIndices)
          if (other > at) next = std::min(next, other);
        glyph = std::string(size_t(std::max(1L, next - at)), '?');
      }
      pieces.push_back({at, std::move(glyph)});
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string out;
  for (const auto &piece : pieces) out += piece.second;
  return out;
}

std::vector<Segment> flatten(const graphics::Path &path, bool filled) {
  std::vector<Segment> out;
  Point at{}, start{};
  auto to = [&](Point p) {
    out.push_back({at, p});
    at = p;
  };
  // A fill closes every subpath.
  auto close = [&] {
    if (filled && (at.x != start.x || at.y != start.y)) to(start);
  };
  for (const graphics::PathElement &e : path.elements()) {
    switch (e.kind) {
      case graphics::PathElementKind::moveTo:
        close();
        at = start = e.points[0];
        break;
      case graphics::PathElementKind::lineTo:
        to(e.points[0]);
        break;
      case graphics::PathElementKind::quadCurveTo: {
        const Point p0 = at;
        for (int i = 1; i <= chords; ++i) {
          const double t = double(i) / chords;
          to(lerp(lerp(p0, e.points[0], t), lerp(e.points[0], e.points[1], t), t));
        }
        break;
      }
      case graphics::PathElementKind::curveTo: {
        const Point p0 = at;
        for (int i = 1; i <= chords; ++i) {
          const double t = double(i) / chords;
          const Point a = lerp(p0, e.points[0], t), b = lerp(e.points[0], e.points[1], t),
                      c = lerp(e.points[1], e.points[2], t);
          to(lerp(lerp(a, b, t), lerp(b, c, t), t));
        }
        break;
      }
      case graphics::PathElementKind::closeSubpath:
        to(start);
        break;
    }
  }
  close();
  return out;
}

Point endPoint(const SceneItem &edge, int end) { return end == 0 ? edge.segments.front().from : edge.segments.back().to; }

double distance(Point p, const Rect &box) {
  const double dx = std::max({box.minX() - p.x, 0.0, p.x - box.maxX()});
  const double dy = std::max({box.minY() - p.y, 0.0, p.y - box.maxY()});
  return std::hypot(dx, dy);
}

double distance(Point p, const Segment &s) {
  const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(p.x - s.from.x - t * dx, p.y - s.from.y - t * dy);
}

double outlineDistance(Point p, const std::vector<Segment> &outline) {
  double out = std::numeric_limits<double>::infinity();
  for (const Segment &s : outline) out = std::min(out, distance(p, s));
  return out;
}

double nodeDistance(Point p, const SceneItem &node) {
  return std::min(outlineDistance(p, node.segments), node.caption ? distance(p, *node.caption) : INFINITY);
}

const SceneItem *SceneReading::item(uint32_t index) const {
  const auto at = std::lower_bound(items.begin(), items.end(), index,
                                   [](const SceneItem &i, uint32_t n) { return i.index < n; });
  return at != items.end() && at->index == index ? &*at : nullptr;
}

bool crosses(const Segment &s, const Rect &box) {
  if (box.width() <= 0 || box.height() <= 0) return false;
  // Liang-Barsky clipping against the open box.
  double t0 = 0, t1 = 1;
  const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.from.x - box.minX(), box.maxX() - s.from.x, s.from.y - box.minY(), box.maxY() - s.from.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] <= 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 >= t1) return false;
  }
  return true;
}

bool encloses(const std::vector<Segment> &outline, Point p) {
  // Nonzero winding, the rule every fill is drawn with: a ring drawn as two
  // circles turning the same way is filled across its middle.
  int winding = 0;
  for (const Segment &s : outline)
    if ((s.from.y > p.y) != (s.to.y > p.y) &&
        p.x < s.from.x + (p.y - s.from.y) * (s.to.x - s.from.x) / (s.to.y - s.from.y))
      winding += s.to.y > s.from.y ? 1 : -1;
  return winding != 0;
}

SceneReading read(const DiagramScene &scene, bool marksOverEnds) {
  SceneReading out;
  for (uint32_t i = 0; i < scene.items.size(); ++i) {
    const DiagramItem &item = scene.items[i];
    if (std::holds_alternative<DiagramTextLine>(item.payload) || std::holds_alternative<DiagramMath>(item.payload)) {
      SceneItem text = textItem(i, item);
      if (text.box.width() > 0) out.items.push_back(std::move(text));
      continue;
    }
    const auto *shape = std::get_if<DiagramShape>(&item.payload);
    if (!shape) {  // symbols and pictures: drawn boxes, never edges
      if (auto box = item.bounds()) {
        SceneItem other;
        other.index = i;
        other.box = *box;
        out.items.push_back(std::move(other));
      }
      continue;
    }
    if (!shape->path || shape->path->isEmpty()) continue;
    SceneItem s;
    s.index = i;
    s.box = shape->path->bounds();
    s.opaque = isOpaque(*shape, scene.overrides);
    s.stroked = shape->stroke && shape->lineWidth > 0;
    s.paperStroke = s.stroked && isPaper(*shape->stroke);
    s.dashed = s.stroked && !shape->dash.empty();
    s.paint = shape->fill;
    // Paper under a label has no outline; a shape filled with paper and
    // outlined is a hollow head, a ring or a node.
    if (shape->fill) s.role = isLabelPaper(*shape) && !s.stroked ? Role::labelBox : Role::node;
    if (shape->fill || shape->stroke) s.segments = flatten(*shape->path, shape->fill.has_value());
    out.items.push_back(std::move(s));
  }
  findFigures(out.items);
  findContainers(out.items);
  findCaptions(out.items);
  findEdges(out.items, marksOverEnds);
  return out;
}

}  // namespace lumard::diagramcheck
