/*
 * Prepares graph diagrams for layered layout and draws the result into a scene. Before layout,
 * `nest` sets the parents, the `roomFor` functions then enlarge nodes that are no clusters, and
 * `Edges` gathers edges with their label sizes. After it, the geometry helpers choose places for
 * labels and titles on the laid-out lines and frames. `Canvas` appends shapes, text and searchable
 * labels to its scene in call order, so what should lie beneath has to be added first.
 */
#include "engine/diagram/common/GraphDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/layered/SelfEdges.h"
#include "platform/unicode/Utf.h"

namespace lumard::GraphDrawing {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

void Canvas::shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
                   std::vector<double> dash) {
  scene.items.push_back(
      {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}});
}

void Canvas::add(std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) scene.items.push_back(std::move(item));
}

void Canvas::label(std::u16string text, const Rect &frame) { scene.labels.push_back({std::move(text), frame}); }

// Pads the text by 4 at each side and 2 above and below. `labelSize` adds the same 8 and 4, so the
// room a layout reserves is exactly the box `edgeLabel` paints; change the two together.
Rect labelBox(const DiagramText::Block &block, Point at) {
  const double w = block.size.width, h = block.size.height;
  return {{at.x - w / 2 - 4, at.y - h / 2 - 2}, {w + 8, h + 4}};
}

void Canvas::edgeLabel(const DiagramText::Block &block, Point at) {
  const Rect box = labelBox(block, at);
  // The background goes in before the text, so that it covers the line but not the words.
  shape(Path::roundedRect(box, 3, 3), DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
  add(block.items(at, DiagramPaint::of(Role::text)));
  label(block.plain, box);
}

void Canvas::note(const DiagramText::Block &block, const Rect &frame) {
  shape(Path::rect(frame), DiagramPaint::of(Role::noteFill), DiagramPaint::of(Role::noteStroke), 1);
  add(block.items({frame.midX(), frame.midY()}, DiagramPaint::of(Role::text)));
  label(block.plain, frame);
}

void Canvas::rule(Point from, Point to, const DiagramPaint &stroke, double width) {
  Path line;
  line.moveTo(from);
  line.lineTo(to);
  shape(std::move(line), std::nullopt, stroke, width);
}

void Canvas::group(const Rect &frame, const DiagramText::Block &title, double midX, const CSSStyle &style) {
  shape(Path::roundedRect(frame, 4, 4), style.fill.value_or(DiagramPaint::of(Role::clusterFill)),
        style.stroke.value_or(DiagramPaint::of(Role::clusterStroke)), 1);
  // The title's top stands 4 below the frame's: a title 20 high in a frame starting at y = 100 is
  // centred at 114. `titleBand` counts the same 4 above and another 4 below.
  add(title.items({midX, frame.minY() + 4 + title.size.height / 2}, DiagramStyles::textPaint(style)));
  label(title.plain, frame);
}

LayeredLayout::Direction direction(uint8_t code) {
  using D = LayeredLayout::Direction;
  switch (code) {
    case 1: return D::bottomToTop;
    case 2: return D::leftToRight;
    case 3: return D::rightToLeft;
    default: return D::topToBottom;
  }
}

bool sideways(LayeredLayout::Direction direction) {
  return direction == LayeredLayout::Direction::leftToRight || direction == LayeredLayout::Direction::rightToLeft;
}

// Only the first element of kind 0 counts. An `extra` above 3, or no such element, gives 0, which
// `direction` reads as top to bottom.
uint8_t headerCode(const DiagramSource &source) {
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 0) return e.extra <= 3 ? uint8_t(e.extra) : 0;
  return 0;
}

graphics::Size labelSize(const DiagramText::Block &block) {
  // An edge without a label reserves no room, not even the padding.
  if (block.empty()) return {0, 0};
  return {block.size.width + 8, block.size.height + 4};
}

DiagramText titleText(const DiagramText &text) {
  DiagramText out = text;
  out.maxWidth = 100000;
  return out;
}

graphics::Size titleBand(const DiagramText::Block &title) {
  return {title.size.width + 16, title.size.height + 8};
}

void giveTitleRoom(std::vector<Rect> &frames, const std::map<int64_t, double> &titleRoom) {
  for (const auto &[v, room] : titleRoom) {
    if (v < 0 || v >= int64_t(frames.size())) continue;
    Rect &f = frames[size_t(v)];
    // The top edge moves up and the bottom stays: with room 28, a frame from y = 100 and 50 high
    // starts at 72 and is 78 high. Each call adds the room again, so call it once per layout.
    f = Rect{{f.minX(), f.minY() - room}, {f.size.width, f.size.height + room}};
  }
}

Point nearestOn(const std::vector<Point> &line, Point at) {
  if (line.empty()) return at;
  Point best = line.front();
  double bestDistance = std::hypot(at.x - best.x, at.y - best.y);
  for (size_t i = 1; i < line.size(); ++i) {
    const Point a = line[i - 1], b = line[i];
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    // The projection onto the segment, held between its ends; a segment of no length counts as its
    // first point. For (0, 0) to (10, 0) and `at` (4, 3), t is 40 / 100 = 0.4, which gives (4, 0).
    const double t = length2 > 0 ? std::clamp(((at.x - a.x) * dx + (at.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    const Point p{a.x + t * dx, a.y + t * dy};
    if (const double d = std::hypot(at.x - p.x, at.y - p.y); d < bestDistance) best = p, bestDistance = d;
  }
  return best;
}

// Tries the nearest point of the line first, then the line's own points from near to far, and
// takes the first that `clear` accepts. When none is accepted the result is `at`, which need not
// lie on the line.
Point onDrawnLine(const std::vector<Point> &drawn, Point at, const std::function<bool(Point)> &clear) {
  const auto distance = [&](Point p) { return std::hypot(p.x - at.x, p.y - at.y); };
  std::vector<Point> places{nearestOn(drawn, at)};
  places.insert(places.end(), drawn.begin(), drawn.end());
  // The sort starts after the first place, which is the nearest point and has to stay in front.
  std::stable_sort(places.begin() + 1, places.end(), [&](Point a, Point b) { return distance(a) < distance(b); });
  for (const Point p : places)
    if (clear(p)) return p;
  return at;
}

// Takes the preferred middle when it is free, else the closest one that sets the title's edge
// against a blocked stretch. With a band from x = 0 to 200, a vertical line at 100, width 40 and
// 100 preferred, the stretch is 96 to 104 and the candidates are 76 and 124; both are 24 away, so
// the first, 76, stays.
double titleClearOf(const std::vector<std::vector<Point>> &lines, const Rect &band, double width, double preferred) {
  constexpr double pad = 4;
  // The stretches across the band that lines pass through.
  std::vector<std::pair<double, double>> blocked;
  for (const std::vector<Point> &line : lines)
    for (size_t i = 1; i < line.size(); ++i) {
      const Point a = line[i - 1], b = line[i];
      const double top = std::max(band.minY(), std::min(a.y, b.y)), bottom = std::min(band.maxY(), std::max(a.y, b.y));
      if (top > bottom) continue;
      // Where the segment is within the band's rows.
      const auto xAt = [&](double y) { return a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
      const double x0 = xAt(top), x1 = xAt(bottom);
      blocked.push_back({std::min(x0, x1) - pad, std::max(x0, x1) + pad});
    }
  const auto clear = [&](double x) {
    return std::none_of(blocked.begin(), blocked.end(), [&](const auto &b) {
      // Strict comparisons let a title touch a stretch; otherwise the candidates below, which
      // touch one by construction, would be refused.
      return b.second > x - width / 2 && b.first < x + width / 2;
    });
  };
  if (clear(preferred)) return preferred;
  const double lo = band.minX() + width / 2 + pad, hi = band.maxX() - width / 2 - pad;
  std::optional<double> best;
  for (const auto &[from, to] : blocked)
    for (double x : {from - width / 2, to + width / 2})
      if (x >= lo && x <= hi && clear(x) && (!best || std::abs(x - preferred) < std::abs(*best - preferred))) best = x;
  // With no free place inside the band, the title stays where it was preferred.
  return best.value_or(preferred);
}

double titleMidX(const std::vector<graphics::Rect> &titles, int v, const graphics::Rect &frame) {
  return v >= 0 && size_t(v) < titles.size() && !titles[size_t(v)].isEmpty() ? titles[size_t(v)].midX() : frame.midX();
}

// Stable, so nodes of equal depth keep their order. Drawn in this order, an inner group lies over
// the one around it. `depth` needs an entry for every node listed.
std::vector<int> outermostFirst(std::vector<int> nodes, const std::vector<int> &depth) {
  std::stable_sort(nodes.begin(), nodes.end(), [&](int a, int b) { return depth[size_t(a)] < depth[size_t(b)]; });
  return nodes;
}

// Lengthens the side that runs along the ranks' direction: the height when ranks go down or up,
// the width when they go sideways. Clusters are recognised by their children's `parent`, so `nest`
// has to run first.
void roomForLoops(std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
                  LayeredLayout::Direction direction, double gap) {
  std::vector<size_t> loops(nodes.size(), 0);
  for (const LayeredLayout::Edge &e : edges)
    if (e.from == e.to && e.from >= 0 && size_t(e.from) < nodes.size()) ++loops[size_t(e.from)];
  std::vector<bool> cluster(nodes.size(), false);
  for (const LayeredLayout::Node &n : nodes)
    if (n.parent && *n.parent >= 0 && size_t(*n.parent) < nodes.size()) cluster[size_t(*n.parent)] = true;
  const bool across =
      direction == LayeredLayout::Direction::leftToRight || direction == LayeredLayout::Direction::rightToLeft;
  for (size_t v = 0; v < nodes.size(); ++v) {
    if (cluster[v]) continue;
    double &side = across ? nodes[v].width : nodes[v].height;
    side = std::max(side, LayeredLayout::loopSideLength(loops[v], gap));
  }
}

// Widens a node across the ranks' direction where several line ends share a side and at least one
// bears a marker. With `least` 20 and `most` 100, three ends ask for 60 and six for 100, not 120.
// The two sides are judged apart and the larger need wins; a node is never made smaller.
void roomForMarkers(std::vector<LayeredLayout::Node> &nodes, const std::vector<LayeredLayout::Edge> &edges,
                    LayeredLayout::Direction direction, double least, double most) {
  // Per node, its lines' ends and markers toward the rank after it (out)
  // and the one before (in): a line leaves its `from` toward its `to`.
  struct Side {
    size_t ends = 0, markers = 0;
  };
  std::vector<std::array<Side, 2>> sides(nodes.size());
  const auto count = [&](int64_t v, int side, bool marked) {
    if (v < 0 || size_t(v) >= nodes.size()) return;
    Side &s = sides[size_t(v)][size_t(side)];
    ++s.ends;
    s.markers += marked;
  };
  for (const LayeredLayout::Edge &e : edges) {
    if (e.from == e.to) continue;
    count(e.from, 0, e.marked[0]);
    count(e.to, 1, e.marked[1]);
  }
  std::vector<bool> cluster(nodes.size(), false);
  for (const LayeredLayout::Node &n : nodes)
    if (n.parent && *n.parent >= 0 && size_t(*n.parent) < nodes.size()) cluster[size_t(*n.parent)] = true;
  for (size_t v = 0; v < nodes.size(); ++v) {
    if (cluster[v]) continue;
    double &across = sideways(direction) ? nodes[v].height : nodes[v].width;
    for (const Side &s : sides[v])
      if (s.markers > 0 && s.ends >= 2) across = std::max(across, std::min(least * double(s.ends), most));
  }
}

LayeredLayout::Options options(const DiagramSource &source, double rankSeparation, double smallestText) {
  LayeredLayout::Options o;
  o.direction = direction(headerCode(source));
  o.nodeSeparation = 50;
  o.edgeSeparation = 20;
  o.rankSeparation = rankSeparation;
  o.margin = 8;
  // Scales with the text: 1,800 for 11.5 points, 3,600 for 23.
  o.fitWidth = DiagramBudget::legibleWidthFor(smallestText);
  o.packToFit = true;
  return o;
}

// Reads parents only through `Ancestry`, so a link that points nowhere or closes a cycle sets no
// parent and marks no cluster. `parents` must not hold more entries than `nodes`, because a
// parent's number indexes `cluster`.
Nesting nest(std::vector<LayeredLayout::Node> &nodes, std::vector<int> parents) {
  const Ancestry tree(std::move(parents));
  Nesting out{std::vector<bool>(nodes.size(), false), tree.depths()};
  for (size_t v = 0; v < nodes.size() && v < tree.parent.size(); ++v) {
    const int p = tree.parent[v];
    if (p < 0) continue;
    nodes[v].parent = p;
    out.cluster[size_t(p)] = true;
  }
  return out;
}

// The three lists stay in step: one index gives an edge, its source element and its label. The
// label is measured before it is moved away.
void Edges::add(int from, int to, uint32_t element, DiagramText::Block label) {
  edges.push_back({from, to, 1, 1, labelSize(label)});
  elements.push_back(element);
  labels.push_back(std::move(label));
}

// Joins name, accessible description and clauses: "Graph" with a clause "Nodes" of A and B,
// separated by ", ", gives "Graph. Nodes: A, B". A clause without items leaves out its title too.
std::u16string description(const DiagramSource &source, const std::string &name, const std::vector<Clause> &clauses) {
  std::string out = name;
  if (auto accessible = source.accessibilityDescription()) out += ": " + *accessible;
  for (const Clause &clause : clauses) {
    if (clause.items.empty()) continue;
    out += ". " + clause.title + ": ";
    for (size_t i = 0; i < clause.items.size(); ++i) out += (i ? clause.separator : "") + clause.items[i];
  }
  return unicode::decodeUtf8(out);
}

}  // namespace lumard::GraphDrawing
