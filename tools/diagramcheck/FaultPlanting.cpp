#include "FaultPlanting.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "CheckParts.h"
#include "engine/diagram/common/SceneParts.h"
#include "platform/unicode/Utf.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using Role_ = DiagramRole::Kind;

DiagramItem moved(const DiagramItem &item, double dx, double dy) {
  DiagramItem out = item;
  if (auto *shape = std::get_if<DiagramShape>(&out.payload))
    shape->path = std::make_shared<const graphics::Path>(
        shape->path->transformed(graphics::AffineTransform::translation(dx, dy)));
  else if (auto *line = std::get_if<DiagramTextLine>(&out.payload))
    line->at = {line->at.x + dx, line->at.y + dy};
  else if (auto *math = std::get_if<DiagramMath>(&out.payload))
    math->at = {math->at.x + dx, math->at.y + dy};
  return out;
}

DiagramItem stroke(graphics::Path path) {
  return {DiagramShape{std::make_shared<const graphics::Path>(std::move(path)), std::nullopt,
                       DiagramPaint::of(Role_::edge), 1.5, {}}};
}

DiagramItem polyline(const std::vector<Segment> &segments, const DiagramShape &like) {
  graphics::Path path;
  path.moveTo(segments.front().from);
  for (const Segment &s : segments) path.lineTo(s.to);
  DiagramShape shape = like;
  shape.path = std::make_shared<const graphics::Path>(std::move(path));
  return {shape};
}

struct Kit {
  DiagramSource::Kind kind;
  const DiagramScene &scene;
  const Generated &generated;
  Rng &rng;
  SceneReading read;

  std::vector<const SceneItem *> all(bool (*keep)(const SceneItem &, const Kit &)) const {
    std::vector<const SceneItem *> out;
    for (const SceneItem &item : read.items)
      if (keep(item, *this)) out.push_back(&item);
    return out;
  }
  const SceneItem *any(bool (*keep)(const SceneItem &, const Kit &)) const {
    const std::vector<const SceneItem *> from = all(keep);
    return from.empty() ? nullptr : from[rng.below(from.size())];
  }
  const DiagramItem &itemOf(const SceneItem &s) const { return scene.items[s.index]; }
  Planted with(DiagramItem added) const {
    Planted out{scene, generated};
    out.scene.items.push_back(std::move(added));
    return out;
  }
};

bool isLine(const SceneItem &s, const Kit &k) {
  return s.role == Role::text && std::holds_alternative<DiagramTextLine>(k.itemOf(s).payload) && s.box.width() > 3 &&
         s.box.height() > 3;
}
bool isNode(const SceneItem &s, const Kit &) { return s.role == Role::node && !small(s.box); }
bool isHead(const SceneItem &s, const Kit &) { return s.role == Role::arrowhead && !s.segments.empty(); }
bool isEdge(const SceneItem &s, const Kit &) { return s.role == Role::edge; }

// A copy of a text moved onto another text's ink.
std::optional<Planted> textOnText(const Kit &k) {
  const SceneItem *a = k.any(isLine), *b = k.any(isLine);
  if (!a || a == b) return std::nullopt;
  return k.with(moved(k.itemOf(*a), b->box.minX() - a->box.minX() + 0.5, b->box.minY() - a->box.minY() + 0.5));
}

std::optional<Planted> shapeOverText(const Kit &k) {
  const SceneItem *t = k.any(isLine);
  if (!t) return std::nullopt;
  return k.with({DiagramShape{std::make_shared<const graphics::Path>(graphics::Path::rect(t->box.insetBy(-2, -2))),
                              DiagramPaint::of(Role_::nodeFill), std::nullopt, 0, {}}});
}

// A straight edge from one node's middle to another's through a third, one
// the kind's rules let no line cross (not an activation bar on its lifeline,
// not a tint laid under rows).
std::optional<Planted> edgeThroughNode(const Kit &k) {
  const std::vector<const SceneItem *> nodes = k.all(isNode);
  if (nodes.size() < 3) return std::nullopt;
  for (int tries = 0; tries < 20; ++tries) {
    const SceneItem *a = nodes[k.rng.below(nodes.size())], *b = nodes[k.rng.below(nodes.size())],
                    *c = nodes[k.rng.below(nodes.size())];
    if (a == b || a == c || b == c) continue;
    const auto related = [](const SceneItem *x, const SceneItem *y) { return partOf(x->box, y->box) || partOf(y->box, x->box); };
    if (related(a, c) || related(b, c) || related(a, b)) continue;
    if (excepted(k.kind, Invariant::edgeThroughNode, {k.read, nullptr, c})) continue;
    graphics::Path path;
    path.addLines({{a->box.midX(), a->box.midY()}, {c->box.midX(), c->box.midY()}, {b->box.midX(), b->box.midY()}});
    return k.with(stroke(std::move(path)));
  }
  return std::nullopt;
}

// A text whose ink's corner lies over a point of a head's outline.
std::optional<Planted> textOverHead(const Kit &k) {
  const SceneItem *h = k.any(isHead), *t = k.any(isLine);
  if (!h || !t) return std::nullopt;
  const std::vector<Point> points = samples(*h);
  const Point p = points[k.rng.below(points.size())];
  return k.with(moved(k.itemOf(*t), p.x - 2 - t->box.minX(), p.y - 2 - t->box.minY()));
}

std::u32string bare(std::string text) {
  for (const char *br : {"<br/>", "<br />", "<br>"})
    for (size_t at = 0; (at = text.find(br, at)) != std::string::npos;) text.erase(at, std::string(br).size());
  std::u32string out;
  for (char32_t c : unicode::decodeUtf8Scalars(text))
    if (c != ' ' && c != '\n' && c != '\t') out += c;
  return out;
}

// Whether `part` stands in `whole`, a '?' read back from a glyph (in
// either) standing for any one character.
bool within(const std::u32string &whole, const std::u32string &part) {
  for (size_t at = 0; at + part.size() <= whole.size(); ++at) {
    size_t i = 0;
    while (i < part.size() && (whole[at + i] == part[i] || whole[at + i] == U'?' || part[i] == U'?')) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// Every line of one element taken away.
std::optional<Planted> elementRemoved(const Kit &k) {
  if (k.generated.elements.empty()) return std::nullopt;
  const std::u32string name = bare(k.generated.elements[k.rng.below(k.generated.elements.size())].text);
  if (name.empty()) return std::nullopt;
  std::vector<uint32_t> gone;
  for (const SceneItem &s : k.read.items) {
    const std::u32string shown = bare(s.text);
    if (s.role == Role::text && !shown.empty() && (within(name, shown) || within(shown, name)))
      gone.push_back(s.index);
  }
  if (gone.empty()) return std::nullopt;
  Planted out{k.scene, k.generated};
  out.scene.items.clear();
  for (uint32_t i = 0; i < k.scene.items.size(); ++i)
    if (!std::binary_search(gone.begin(), gone.end(), i)) out.scene.items.push_back(k.scene.items[i]);
  return out;
}

std::optional<Planted> widened(const Kit &k, double width) {
  if (k.scene.size.width >= width) return std::nullopt;
  Planted out{k.scene, k.generated};
  out.scene.size.width = width;
  return out;
}

// A line struck through a text's ink, drawn after it.
std::optional<Planted> lineOverText(const Kit &k) {
  const SceneItem *t = k.any(isLine);
  if (!t) return std::nullopt;
  return k.with(stroke(SceneParts::segment({t->box.minX() - 5, t->box.midY()}, {t->box.maxX() + 5, t->box.midY()})));
}

// An edge end pulled back along its last piece, its heads with it, until it
// stands 6 points off its node: the drawn path that holds the end (a line
// drawn in pieces holds it in its last one) is shortened there.
// Whether an edge's end, or a head at it, touches its node.
bool touches(const Kit &k, const SceneItem &e, int end, const SceneItem &node) {
  const Point tip = end == 0 ? e.segments.front().from : e.segments.back().to;
  if (outlineDistance(tip, node.segments) <= endTouch) return true;
  for (const SceneItem &h : k.read.items)
    if (h.role == Role::arrowhead && h.headOf == e.index && h.headEnd == end)
      for (const Segment &s : h.segments)
        if (outlineDistance(s.from, node.segments) <= endTouch) return true;
  return false;
}

double length(const SceneItem &e) {
  double out = 0;
  for (const Segment &s : e.segments) out += std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
  return out;
}

std::optional<Planted> endPulledBack(const Kit &k) {
  // An end that touches its node now, outside it.
  const SceneItem *e = nullptr, *node = nullptr;
  int end = 0;
  Point tip;
  for (int tries = 0; tries < 20 && !node; ++tries) {
    e = k.any(isEdge);
    if (!e) return std::nullopt;
    end = int(k.rng.below(2));
    node = k.read.item(e->endNodes[size_t(end)]);
    tip = end == 0 ? e->segments.front().from : e->segments.back().to;
    // A short loop shortened further would read as a mark, not a line.
    if (node && ((node->opaque && encloses(node->segments, tip)) || !touches(k, *e, end, *node) || length(*e) < 40))
      node = nullptr;
  }
  if (!node) return std::nullopt;
  const auto same = [](Point a, Point b) { return std::abs(a.x - b.x) <= 0.01 && std::abs(a.y - b.y) <= 0.01; };
  // The pieces drawn end to end into the tip (a line may be drawn as a
  // run and a short stem at its end), nearest the tip last, each turned to
  // run toward it: the edge's own path first, as another line may start
  // where it ends.
  struct Piece {
    uint32_t item;
    std::vector<Segment> segments;
  };
  std::vector<Piece> chain;
  double chained = 0;
  for (Point at = tip; chain.size() < 8 && chained < 60;) {
    std::vector<uint32_t> order{e->index};
    for (uint32_t i = 0; i < k.scene.items.size(); ++i)
      if (i != e->index) order.push_back(i);
    bool found = false;
    for (uint32_t i : order) {
      if (std::any_of(chain.begin(), chain.end(), [&](const Piece &c) { return c.item == i; })) continue;
      const auto *shape = std::get_if<DiagramShape>(&k.scene.items[i].payload);
      if (!shape || !shape->path || shape->fill || !shape->stroke) continue;
      std::vector<Segment> segments = flatten(*shape->path, false);
      if (segments.empty()) continue;
      const bool atStart = same(segments.front().from, at);
      if (!atStart && !same(segments.back().to, at)) continue;
      if (atStart) {
        std::reverse(segments.begin(), segments.end());
        for (Segment &seg : segments) std::swap(seg.from, seg.to);
      }
      for (const Segment &seg : segments) chained += std::hypot(seg.to.x - seg.from.x, seg.to.y - seg.from.y);
      at = segments.front().from;
      chain.insert(chain.begin(), {i, std::move(segments)});
      found = true;
      break;
    }
    if (!found) break;
  }
  if (chain.empty() || chained < 10) return std::nullopt;
  // The point `back` from the tip along the chain, and the direction there.
  const auto along = [&](double back) {
    for (size_t c = chain.size(); c-- > 0;)
      for (size_t j = chain[c].segments.size(); j-- > 0;) {
        const Segment &seg = chain[c].segments[j];
        const double l = std::hypot(seg.to.x - seg.from.x, seg.to.y - seg.from.y);
        if (back <= l && l > 0)
          return std::tuple{Point{seg.to.x + (seg.from.x - seg.to.x) * back / l, seg.to.y + (seg.from.y - seg.to.y) * back / l}, c, j};
        back -= l;
      }
    return std::tuple{chain.front().segments.front().from, size_t(0), size_t(0)};
  };
  // Back along the chain until the end and its heads stand 6 points off
  // every node and container outline, inside no node: a line meeting its
  // node at a glancing angle moves along it otherwise, and an end left on
  // a neighbour or a frame reads as ending there.
  const auto free = [&](Point p) {
    for (const SceneItem &n : k.read.items) {
      if (n.segments.empty() || distance(p, n.box) >= 6) continue;
      if (n.role == Role::node && (outlineDistance(p, n.segments) < 6 || encloses(n.segments, p))) return false;
      // On a container's outline it reads as ending there.
      if (n.role == Role::container && outlineDistance(p, n.segments) < 6) return false;
    }
    return true;
  };
  const auto freeWithHeads = [&](Point to) {
    if (!free(to)) return false;
    const double dx = to.x - tip.x, dy = to.y - tip.y;
    for (const SceneItem &h : k.read.items)
      if (h.role == Role::arrowhead && h.headOf == e->index && h.headEnd == end)
        for (const Segment &seg : h.segments)
          if (!free({seg.from.x + dx, seg.from.y + dy})) return false;
    return true;
  };
  double back = 6;
  for (; back <= chained - 4; back += 1)
    if (freeWithHeads(std::get<0>(along(back)))) break;
  if (back > chained - 4) return std::nullopt;
  const auto [to, piece, segment] = along(back);
  // Pulled back into its node, the end would be hidden under it.
  if (node->opaque && encloses(node->segments, to)) return std::nullopt;
  Planted out{k.scene, k.generated};
  for (size_t c = 0; c < chain.size(); ++c) {
    auto &item = out.scene.items[chain[c].item];
    const DiagramShape like = std::get<DiagramShape>(item.payload);
    if (c > piece) {  // wholly past the new end
      DiagramShape none = like;
      none.path = std::make_shared<const graphics::Path>();
      item = {none};
      continue;
    }
    if (c < piece) continue;
    std::vector<Segment> kept(chain[c].segments.begin(), chain[c].segments.begin() + std::ptrdiff_t(segment) + 1);
    kept.back().to = to;
    // Drawn as it was, from its own start.
    const auto *shape = std::get_if<DiagramShape>(&k.scene.items[chain[c].item].payload);
    const std::vector<Segment> drawn = flatten(*shape->path, false);
    if (!same(drawn.back().to, chain[c].segments.back().to)) {
      std::reverse(kept.begin(), kept.end());
      for (Segment &seg : kept) std::swap(seg.from, seg.to);
    }
    item = polyline(kept, like);
  }
  for (const SceneItem &h : k.read.items)
    if (h.role == Role::arrowhead && h.headOf == e->index && h.headEnd == end)
      out.scene.items[h.index] = moved(k.itemOf(h), to.x - tip.x, to.y - tip.y);
  return out;
}


// A second route laid beside the longest edge, less than a point off.
std::optional<Planted> edgeBeside(const Kit &k) {
  const std::vector<const SceneItem *> edges = k.all(isEdge);
  if (edges.empty()) return std::nullopt;
  const SceneItem *e = *std::max_element(edges.begin(), edges.end(),
                                         [](const SceneItem *a, const SceneItem *b) { return length(*a) < length(*b); });
  if (length(*e) < 4 * markerReach) return std::nullopt;
  // The whole route, also where it is drawn in pieces.
  std::vector<Segment> beside = e->segments;
  for (Segment &s : beside) s = {{s.from.x + 0.7, s.from.y + 0.7}, {s.to.x + 0.7, s.to.y + 0.7}};
  return k.with(polyline(beside, std::get<DiagramShape>(k.itemOf(*e).payload)));
}

// A second head drawn a point off a head of an edge.
std::optional<Planted> headOverHead(const Kit &k) {
  const SceneItem *h = k.any(isHead);
  if (!h || h->headOf == noItem) return std::nullopt;
  return k.with(moved(k.itemOf(*h), 0.75, 0.5));
}

// An edge label with its paper moved below the whole diagram.
std::optional<Planted> labelMovedAway(const Kit &k) {
  std::vector<const SceneItem *> papers;
  for (const SceneItem &s : k.read.items)
    if (s.role == Role::labelBox) papers.push_back(&s);
  if (papers.empty() || k.all(isEdge).empty()) return std::nullopt;
  const SceneItem *paper = papers[k.rng.below(papers.size())];
  const double dy = k.scene.size.height + 100 - paper->box.minY();
  Planted out{k.scene, k.generated};
  bool any = false;
  out.scene.items[paper->index] = moved(k.itemOf(*paper), 0, dy);
  for (const SceneItem &t : k.read.items)
    if (t.role == Role::text && t.index > paper->index && paper->box.contains({t.box.midX(), t.box.midY()})) {
      out.scene.items[t.index] = moved(k.itemOf(t), 0, dy);
      any = true;
    }
  if (!any) return std::nullopt;
  return out;
}

// A link's label, with its paper, moved onto the middle of a line that is
// not its own and lies well clear of its own: a reader takes it for that
// line's label.
std::optional<Planted> labelOnAnotherLine(const Kit &k) {
  std::vector<LinkLabel> labels;
  for (const Element &e : k.generated.elements)
    if (LinkLabel label = linkLabel(k.read, e); !label.own.empty()) labels.push_back(std::move(label));
  if (labels.empty()) return std::nullopt;
  const LinkLabel &label = labels[k.rng.below(labels.size())];
  Rect box = label.lines.front()->box;
  for (const SceneItem *line : label.lines) box = box.unionWith(line->box);
  const double clear = std::hypot(box.width(), box.height()) + 20;
  std::vector<Point> spots;
  for (const SceneItem *edge : k.all(isEdge)) {
    if (std::find(label.own.begin(), label.own.end(), edge) != label.own.end()) continue;
    const Segment *longest = nullptr;
    for (const Segment &s : edge->segments)
      if (!longest || std::hypot(s.to.x - s.from.x, s.to.y - s.from.y) >
                          std::hypot(longest->to.x - longest->from.x, longest->to.y - longest->from.y))
        longest = &s;
    if (!longest) continue;
    const Point spot{(longest->from.x + longest->to.x) / 2, (longest->from.y + longest->to.y) / 2};
    const bool clearOfOwn = std::all_of(label.own.begin(), label.own.end(), [&](const SceneItem *own) {
      return std::all_of(own->segments.begin(), own->segments.end(),
                         [&](const Segment &s) { return distance(spot, s) > clear; });
    });
    if (clearOfOwn) spots.push_back(spot);
  }
  if (spots.empty()) return std::nullopt;
  const Point spot = spots[k.rng.below(spots.size())];
  const double dx = spot.x - box.midX(), dy = spot.y - box.midY();
  Planted out{k.scene, k.generated};
  const SceneItem &first = *label.lines.front();
  for (const SceneItem &paper : k.read.items)
    if (paper.role == Role::labelBox && paper.index < first.index && paper.box.contains({first.box.midX(), first.box.midY()}))
      out.scene.items[paper.index] = moved(k.itemOf(paper), dx, dy);
  for (const SceneItem *line : label.lines) out.scene.items[line->index] = moved(k.itemOf(*line), dx, dy);
  return out;
}

// A point's name moved off its dot: its own width and 40 points to the
// right, so it stands clear of wherever it stood beside the dot.
std::optional<Planted> nameOffDot(const Kit &k) {
  std::vector<std::vector<const SceneItem *>> names;
  for (const Element &e : k.generated.elements)
    if (e.at)
      if (std::vector<const SceneItem *> lines = shownBy(k.read, e.text); !lines.empty()) names.push_back(lines);
  if (names.empty()) return std::nullopt;
  const std::vector<const SceneItem *> &lines = names[k.rng.below(names.size())];
  Rect name = lines.front()->box;
  for (const SceneItem *line : lines) name = name.unionWith(line->box);
  Planted out{k.scene, k.generated};
  for (const SceneItem *line : lines) out.scene.items[line->index] = moved(k.itemOf(*line), name.width() + 40, 0);
  return out;
}

// A text painted in the colour of what lies under it.
std::optional<Planted> textHidden(const Kit &k) {
  const SceneItem *t = k.any(isLine);
  if (!t) return std::nullopt;
  DiagramPaint back = DiagramPaint::of(Role_::labelBackground);
  for (const SceneItem &s : k.read.items)
    if (s.index < t->index && s.paint && s.role != Role::text && s.box.contains({t->box.midX(), t->box.midY()}) &&
        encloses(s.segments, {t->box.midX(), t->box.midY()}) && s.opaque)
      back = *s.paint;
  Planted out{k.scene, k.generated};
  std::get<DiagramTextLine>(out.scene.items[t->index].payload).paint = back;
  return out;
}

}  // namespace

std::optional<Planted> plant(DiagramSource::Kind kind, Invariant invariant, const DiagramScene &scene,
                             const Generated &generated, Rng &rng) {
  const Kit k{kind, scene, generated, rng, read(scene, rulesOf(kind).marksOverEnds)};
  switch (invariant) {
    case Invariant::sourceRead: return std::nullopt;
    case Invariant::textOverText: return textOnText(k);
    case Invariant::textUnderShape: return shapeOverText(k);
    case Invariant::edgeThroughNode: return edgeThroughNode(k);
    case Invariant::arrowheadCovered: return textOverHead(k);
    case Invariant::elementLost: return elementRemoved(k);
    case Invariant::oversized: return widened(k, maxWidth + 1000);
    case Invariant::lineThroughText: return lineOverText(k);
    case Invariant::edgeEndAway: return endPulledBack(k);
    case Invariant::edgesTogether: return edgeBeside(k);
    case Invariant::headsMeet: return headOverHead(k);
    case Invariant::labelAway:
      if (auto planted = nameOffDot(k)) return planted;
      if (k.rng.chance(0.5))
        if (auto planted = labelOnAnotherLine(k)) return planted;
      return labelMovedAway(k);
    case Invariant::illegible: return widened(k, 9000);
    case Invariant::lowContrast: return textHidden(k);
  }
  return std::nullopt;
}

}  // namespace lumard::diagramcheck
