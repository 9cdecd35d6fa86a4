// Drawing a placed flowchart: lane bands, cluster boxes, edges with their
// markers and labels, then nodes; every visible text is recorded with its
// frame, and the description names the nodes and connections.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/SidewaysWrap.h"
#include "engine/diagram/edges/RoundPorts.h"
#include "engine/diagram/edges/SlantedOutline.h"
#include "engine/diagram/flowchart/BoundedPlacement.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/scene/ShapeExit.h"
#include "platform/unicode/Utf.h"

namespace lumard::FlowchartLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

struct Canvas {
  DiagramScene &scene;

  void shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
             std::vector<double> dash = {}) {
    scene.items.push_back(
        {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}});
  }
  void add(std::vector<DiagramItem> items) {
    for (DiagramItem &item : items) scene.items.push_back(std::move(item));
  }
  void label(std::u16string text, const Rect &frame) { scene.labels.push_back({std::move(text), frame}); }
};

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

using DiagramStyles::textPaint;

// A node's or title's text paint: on a fill a theme variable set, the
// contrasting paint, as on a custom fill; else the style's.
DiagramPaint labelPaint(const Graph &g, const CSSStyle &style, Role fill) {
  if (!style.textColor && !style.fill && g.themedFills.count(fill)) return DiagramPaint::contrastingRole(DiagramRole::of(fill));
  return textPaint(style);
}

struct LinkStyles {
  std::optional<CSSStyle> fallback;
  std::map<int64_t, CSSStyle> byEdge;
  std::map<int64_t, std::string> curves;  // -1: every edge without its own
};

LinkStyles linkStyles(const DiagramSource &source) {
  LinkStyles out;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != 5) continue;
    const CSSStyle style(source.text(e.style));
    const std::string curve = source.text(e.label);
    const std::string id = source.text(e.id);
    if (id == "default") {
      out.fallback = style;
      if (!curve.empty()) out.curves[-1] = curve;
      continue;
    }
    size_t start = 0;
    while (start <= id.size()) {
      size_t comma = id.find(',', start);
      if (comma == std::string::npos) comma = id.size();
      std::string_view piece(id.data() + start, comma - start);
      while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
      while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
      start = comma + 1;
      if (piece.empty() || piece.size() > 18 ||
          !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      const int64_t ordinal = std::stoll(std::string(piece));
      out.byEdge[ordinal] = style;
      if (!curve.empty()) out.curves[ordinal] = curve;
    }
  }
  return out;
}

double markerLength(int kind, double width) {
  switch (kind) {
    case 4: return 12;
    case 2: return 8;
    case 1: return 7 + width;
    default: return 4;
  }
}

void drawBands(Canvas &c, const Graph &g, const Placement &p) {
  for (size_t k = 0; k < p.bands.size(); ++k) {
    const SwimlaneLayout::Band &band = p.bands[k];
    const Rect &r = band.rect;
    c.shape(Path::rect(r), k % 2 == 0 ? std::optional(DiagramPaint::of(Role::clusterFill)) : std::nullopt,
            DiagramPaint::of(Role::clusterStroke), 1);
    if (!band.lane) continue;
    const DiagramText::Block &title = g.labels[*band.lane];
    c.add(title.items({band.title.midX(), band.title.midY()}, DiagramPaint::of(Role::text)));
    c.label(title.plain, r);
  }
}

// A package: its title in a tab on top, from `left` (the frame's left
// side unless a line would cross the title there), the body below the
// tab's height everywhere else, all inside the frame.
Path packagePath(const Rect &f, double left, double tab, double tabHeight) {
  const double h = std::min(tabHeight, f.height());
  Path path;
  path.moveTo({left, f.minY()});
  path.lineTo({left + tab, f.minY()});
  path.lineTo({left + tab, f.minY() + h});
  path.lineTo({f.maxX(), f.minY() + h});
  path.lineTo({f.maxX(), f.maxY()});
  path.lineTo({f.minX(), f.maxY()});
  if (left > f.minX()) {
    path.lineTo({f.minX(), f.minY() + h});
    path.lineTo({left, f.minY() + h});
  }
  path.closeSubpath();
  return path;
}

// Whether node `v` was placed: every node when `placed` is empty.
bool shows(const std::vector<bool> &placed, int v) { return placed.empty() || placed[size_t(v)]; }

void drawClusters(Canvas &c, const DiagramSource &source, const Graph &g, const Placement &p,
                  const std::vector<Rect> &frames, const std::vector<bool> &placed, const std::vector<EdgeLine> &lines) {
  // The drawn lines, sampled once and only when a titled cluster asks.
  std::vector<std::vector<Point>> drawn;
  bool sampled = false;
  const auto drawnLines = [&]() -> const std::vector<std::vector<Point>> & {
    if (!sampled)
      for (const EdgeLine &line : lines)
        if (line.points.size() >= 2) drawn.push_back(samples(curve(line.points, line.curve)));
    sampled = true;
    return drawn;
  };
  std::vector<int> clusters;
  for (int v = 0; v < int(g.nodes.size()); ++v)
    if (g.cluster[v] && shows(placed, v)) clusters.push_back(v);
  std::stable_sort(clusters.begin(), clusters.end(), [&](int a, int b) { return g.depth[a] < g.depth[b]; });
  for (int v : clusters) {
    const uint32_t element = g.nodeElements[v];
    auto own = g.elementStyles.find(element);
    const CSSStyle style = own == g.elementStyles.end() ? CSSStyle() : own->second;
    const Rect &f = frames[v];
    const DiagramText::Block &title = g.labels[v];
    const bool package = g.kind == DiagramSource::Kind::usecase && propertyOf(g, element, "type") == "package";
    const double tab = std::min(title.size.width + 16, f.width());
    // Centred over the band the layout kept free for it; a package's in its
    // tab, at the left.
    double x = size_t(v) < p.titles.size() && !p.titles[v].isEmpty() ? p.titles[v].midX() : f.midX();
    if (package) x = f.minX() + tab / 2;
    // Aside from the lines that cross its band into the cluster (a
    // package's tab and all).
    if (!title.empty())
      x = GraphDrawing::titleClearOf(drawnLines(), Rect{{f.minX(), f.minY() + 4}, {f.width(), title.size.height}},
                                     package ? tab : title.size.width, x);
    c.shape(package ? packagePath(f, x - tab / 2, tab, titleRoom(title)) : Path::roundedRect(f, 4, 4),
            style.fill.value_or(DiagramPaint::of(Role::clusterFill)),
            style.stroke.value_or(DiagramPaint::of(Role::clusterStroke)), style.strokeWidth.value_or(1),
            style.dash.value_or(std::vector<double>{}));
    c.add(title.items({x, f.minY() + 4 + title.size.height / 2}, labelPaint(g, style, Role::clusterFill)));
    c.label(u16(source.text(source.elements[element].label)), f);
  }
}

}  // namespace

std::vector<Rect> drawnFrames(const Graph &g, const Placement &p) {
  std::vector<Rect> frames = p.frames;
  for (int v = 0; v < int(g.nodes.size()) && v < int(frames.size()); ++v) {
    if (!g.cluster[v]) continue;
    const double t = titleRoom(g.labels[v]);
    frames[v] = Rect{{frames[v].minX(), frames[v].minY() - t}, {frames[v].size.width, frames[v].size.height + t}};
  }
  return frames;
}

namespace {

// Whether a drawn route passes through a node other than its own ends;
// the index of node frames is built on the first question.
struct NodeFrames {
  const Graph &g;
  const std::vector<Rect> &frames;
  std::optional<RectIndex> index;

  bool passThrough(const std::vector<Point> &route, const std::string &curveName, int from, int to) {
    if (!index) {
      index.emplace();
      // Not a swimlane's lanes: every line runs through them.
      const std::set<int> lanes(g.lanes.begin(), g.lanes.end());
      for (int v = 0; v < int(frames.size()) && v < int(g.cluster.size()); ++v)
        if (!g.cluster[v] && !lanes.count(v)) index->insert(v, frames[size_t(v)]);
    }
    // Chords between samples, not the samples alone: a long leg's samples
    // lie farther apart than a small node is wide.
    const Route drawn = FlowchartLayout::samples(FlowchartLayout::curve(route, curveName));
    for (size_t i = 0; i < drawn.size(); ++i) {
      const Point a = i > 0 ? drawn[i - 1] : route.front(), b = drawn[i];
      const Rect span = rectSpanning(a, b);
      if (index->first(span, [&](int v) {
            return v != from && v != to && FlowchartLayout::crosses(a, b, frames[size_t(v)].insetBy(1, 1));
          }) >= 0)
        return true;
    }
    return false;
  }
};

// The placed route starts on the node's frame; the drawn line starts on
// its outline. Where the outline is smaller than the frame (an actor's
// figure over its wider name), the first leg tilts and can cut through a
// node beside it that the placed leg passes clear of: then the line runs
// from the outline to where the route started and on from there.
void startOnOutline(std::vector<Point> &points, const NodeShape &shape, const Rect &outline, int n, int other,
                    NodeFrames &nodes) {
  const Point placed = points.front();
  points.front() = shape.boundary(outline, points[1]);
  if (points.front() == placed || !nodes.passThrough({points[0], points[1]}, "linear", n, other) ||
      nodes.passThrough({placed, points[1]}, "linear", n, other))
    return;
  points.front() = placed;
  points.insert(points.begin(), shape.boundary(outline, placed));
}

// Where a leg ending at `end`, coming from `before`, meets the outline when
// run on straight for no more than `most`: none where it passes the shape
// by or meets it farther in. A loop's legs stand apart beside a round or
// slanted outline; aimed at the node's middle from there, its ends closed
// up on the outline and its heads met. Run on far, a leg would pass the
// ends of other lines on the outline.
std::optional<Point> legOnOutline(const NodeShape &shape, const Rect &o, Point end, Point before, double most) {
  const double leg = std::hypot(end.x - before.x, end.y - before.y);
  if (!(leg > 1e-6)) return std::nullopt;
  const Point d{(end.x - before.x) / leg, (end.y - before.y) / leg}, mid{o.midX(), o.midY()};
  const auto inside = [&](double t) {
    const Point q{end.x + t * d.x, end.y + t * d.y}, on = shape.boundary(o, q);
    return std::hypot(q.x - mid.x, q.y - mid.y) <= std::hypot(on.x - mid.x, on.y - mid.y);
  };
  constexpr double step = 0.5;
  double in = 0;
  while (in <= most && !inside(in)) in += step;
  if (in > most) return std::nullopt;
  double out = std::max(0.0, in - step);
  for (int k = 0; k < 20 && in - out > 1e-3; ++k) (inside((in + out) / 2) ? in : out) = (in + out) / 2;
  const Point on{end.x + in * d.x, end.y + in * d.y};
  // Met more aslant than half a right angle, a head would lie along the
  // outline rather than point into it.
  const Point a = shape.boundary(o, {on.x - 2 * d.y, on.y + 2 * d.x});
  const Point b = shape.boundary(o, {on.x + 2 * d.y, on.y - 2 * d.x});
  const double along = std::hypot(b.x - a.x, b.y - a.y);
  if (along > 1e-6 && std::abs((b.x - a.x) * d.x + (b.y - a.y) * d.y) / along > std::sqrt(0.5)) return std::nullopt;
  return on;
}

// How far a loop's end runs on along its leg to the outline: a stem's length.
constexpr double legRunOn = 20;

// The nodes whose loops all end where their legs, run on, meet the
// outline: where one loop's end cannot, every loop of the node aims at its
// middle, as ends aimed there and ends run on would meet.
std::set<int> loopLegsRunOn(const Graph &g, const Placement &p, const std::vector<Rect> &frames) {
  std::map<int, bool> all;
  for (size_t e = 0; e < p.routes.size() && e < p.ends.size() && e < g.edgeEnds.size(); ++e) {
    const int n = p.ends[e].first;
    const std::vector<Point> &points = p.routes[e].points;
    if (n != p.ends[e].second || g.edgeEnds[e].first != n || size_t(n) >= frames.size() || g.cluster[size_t(n)] ||
        points.size() < 2)
      continue;
    const NodeShape &s = g.shapes[size_t(n)];
    const Rect o = outline(g, n, frames[size_t(n)]);
    bool ok = true;
    for (const auto &[end, before] :
         {std::pair{points[0], points[1]}, std::pair{points.back(), points[points.size() - 2]}}) {
      const Point on = s.boundary(o, end);
      ok = ok && (std::hypot(on.x - end.x, on.y - end.y) <= 0.01 || legOnOutline(s, o, end, before, legRunOn));
    }
    all.try_emplace(n, true).first->second &= ok;
  }
  std::set<int> out;
  for (const auto &[n, ok] : all)
    if (ok) out.insert(n);
  return out;
}

// One end of a drawn line on a node's outline.
struct NodeEnd {
  size_t line;
  bool last;  // the line's last point, else its first
  int node;
  int other;  // the node at the line's other end
};

// How far apart the ends round the rim of a node with loops stand: a
// head's width and a little, as ends along a box's side.
constexpr double rimApart = 14;
// How far a moved end's last leg runs square out of the outline: a head's
// length and a little line past it.
constexpr double rimStem = 12;

// Which way is straight out of `shape`'s outline `o` at `on`, a point on it.
Point outward(const NodeShape &shape, const Rect &o, Point on) {
  const Point mid{o.midX(), o.midY()};
  const double a = std::atan2(on.y - mid.y, on.x - mid.x), far = o.width() + o.height(), turn = 0.02;
  const auto at = [&](double b) { return shape.boundary(o, {mid.x + far * std::cos(b), mid.y + far * std::sin(b)}); };
  const Point before = at(a - turn), after = at(a + turn);
  Point n{after.y - before.y, before.x - after.x};
  double length = std::hypot(n.x, n.y);
  if (!(length > 1e-9)) n = {on.x - mid.x, on.y - mid.y}, length = std::hypot(n.x, n.y);
  if (!(length > 1e-9)) return {1, 0};
  if (n.x * (on.x - mid.x) + n.y * (on.y - mid.y) < 0) length = -length;
  return {n.x / length, n.y / length};
}

// The route with its first point moved to `on` on the outline, leaving it
// square for a stem; a leg within 30 degrees of square already keeps its
// course past the stem.
std::vector<Point> leaveSquare(std::vector<Point> points, const NodeShape &shape, const Rect &o, Point on) {
  const Point out = outward(shape, o, on), next = points[1];
  const double leg = std::hypot(next.x - on.x, next.y - on.y);
  points.front() = on;
  if (leg > 1e-9 && ((next.x - on.x) * out.x + (next.y - on.y) * out.y) / leg >= std::cos(M_PI / 6)) return points;
  points.insert(points.begin() + 1, Point{on.x + rimStem * out.x, on.y + rimStem * out.y});
  return points;
}

// The nodes whose loops end round a round or slanted outline: those with
// a loop not placed with its ends on the outline (as on a box's side).
std::set<int> loopsRoundRim(const std::vector<EdgeLine> &lines, const Graph &g, const Placement &p,
                            const std::vector<Rect> &frames) {
  std::set<int> out;
  for (size_t e = 0; e < lines.size() && e < p.routes.size(); ++e) {
    const int n = lines[e].startNode;
    if (n < 0 || n != lines[e].endNode || lines[e].points.size() < 2 || p.routes[e].points.size() < 2) continue;
    const Rect o = outline(g, n, frames[size_t(n)]);
    for (const Point placed : {p.routes[e].points.front(), p.routes[e].points.back()}) {
      const Point on = g.shapes[size_t(n)].boundary(o, placed);
      if (std::hypot(on.x - placed.x, on.y - placed.y) > 0.01) out.insert(n);
    }
  }
  return out;
}

// On a node whose loops end round its rim (loopsRoundRim()), aimed at
// its middle from their legs a little way out, nested loops' ends closed
// up and their heads met, and the ends of other lines spread along the
// sides of its box fell among them. Every end there stands apart round
// the rim instead, in the order they came (a loop's from its leg), each
// moved end leaving the outline square so its head faces in; another
// line the move would take through a node keeps its end. `ends` are the
// other lines' ends.
void spreadRoundRims(std::vector<EdgeLine> &lines, const Graph &g, const Placement &p, const std::vector<Rect> &frames,
                     const std::set<int> &rims, const std::set<int> &legsRunOn, const std::vector<NodeEnd> &ends,
                     NodeFrames &nodes) {
  struct RimEnd {
    size_t line;
    bool last, loop;
    int other;
  };
  std::map<int, std::vector<RimEnd>> byNode;
  for (size_t e = 0; e < lines.size() && e < p.routes.size(); ++e) {
    const int n = lines[e].startNode;
    if (n < 0 || n != lines[e].endNode || !rims.count(n) || lines[e].points.size() < 2) continue;
    byNode[n].push_back({e, false, true, n});
    byNode[n].push_back({e, true, true, n});
  }
  for (const NodeEnd &end : ends)
    if (rims.count(end.node) && lines[end.line].points.size() >= 2)
      byNode[end.node].push_back({end.line, end.last, false, end.other});
  for (const auto &[n, at] : byNode) {
    const NodeShape &shape = g.shapes[size_t(n)];
    const Rect o = outline(g, n, frames[size_t(n)]);
    // Where each end is drawn, where it starts from in the spread (a loop
    // aimed at the middle, from its leg), and the next point of its line.
    std::vector<Point> drawn, was, toward;
    std::vector<bool> loops;
    for (const RimEnd &end : at) {
      const std::vector<Point> &points = lines[end.line].points, &placed = p.routes[end.line].points;
      drawn.push_back(end.last ? points.back() : points.front());
      toward.push_back(end.last ? points[points.size() - 2] : points[1]);
      const bool aimed = end.loop && !legsRunOn.count(n);
      was.push_back(aimed ? shape.boundary(o, end.last ? placed.back() : placed.front()) : drawn.back());
      loops.push_back(end.loop);
    }
    const std::vector<Point> spread = RoundPorts::spreadAlongRim(was, toward, loops, {o.midX(), o.midY()}, rimApart,
                                                                 [&](Point q) { return shape.boundary(o, q); });
    for (size_t i = 0; i < at.size(); ++i) {
      const bool moved = std::hypot(spread[i].x - drawn[i].x, spread[i].y - drawn[i].y) > 0.01;
      if ((!at[i].loop || legsRunOn.count(n)) && !moved) continue;
      // A loop's two ends are both here: the other may have moved already.
      std::vector<Point> points = lines[at[i].line].points;
      if (at[i].last) std::reverse(points.begin(), points.end());
      points = leaveSquare(std::move(points), shape, o, spread[i]);
      if (!at[i].loop && nodes.passThrough(points, lines[at[i].line].curve, n, at[i].other)) continue;
      if (at[i].last) std::reverse(points.begin(), points.end());
      lines[at[i].line].points = std::move(points);
    }
  }
}

// Whether node `n` is drawn as a stick figure: its links leave the figure.
bool figure(const Graph &g, int n) {
  auto picture = g.pictures.find(n);
  return picture != g.pictures.end() && picture->second.content.kind == Picture::Content::Kind::actor;
}

// One line's end at a stick figure, the line turned to start there.
struct FigureEnd {
  const NodeEnd *end;
  std::vector<Point> points;
  bool round;    // it would leave through the name, so goes round it
  bool right;    // it leaves from the figure's right side
  double order;  // a way round: the lower the higher it leaves
};

// A stick figure and the name under it that no line may cross.
struct Figure {
  Rect frame, body, name;
  bool named;
  double hand;  // the arms' height
};

Figure figureOf(const Graph &g, int n, const Rect &frame) {
  const Picture &picture = g.pictures.at(n);
  const DiagramText::Block &label = g.labels[size_t(n)];
  const Rect body = picture.frameIn(frame, label);
  return {frame, body, {{frame.midX() - label.size.width / 2, body.maxY() + 6}, label.size},
          !picture.labelOnTop && !label.empty(), body.minY() + 0.4 * body.height()};
}

// Whether the line drawn through `points` passes through `r`.
bool drawnThrough(const std::vector<Point> &points, const std::string &curveName, const Rect &r) {
  const Route drawn = FlowchartLayout::samples(FlowchartLayout::curve(points, curveName));
  for (size_t i = 1; i < drawn.size(); ++i)
    if (FlowchartLayout::crosses(drawn[i - 1], drawn[i], r)) return true;
  return false;
}

// 10 and 12 clear the name: the drawn B-spline cuts its route's corners.
constexpr double figureApart = 8, pastName = 10, underName = 12;
// A way down beside the name from the lane of another of the figure's lines.
constexpr double laneApart = 5;

// Where a route that turned out of its frame under the figure's name runs
// along its own track across the gap below (the layout doubles each turn:
// the port, the track's ends): the index of the track's far end.
std::optional<size_t> trackOut(const std::vector<Point> &points, const Figure &f) {
  const auto same = [&](size_t a, size_t b) {
    return std::abs(points[a].x - points[b].x) < 1e-6 && std::abs(points[a].y - points[b].y) < 1e-6;
  };
  if (points.size() < 7 || !same(1, 2) || !same(3, 4) || !same(5, 6) || points[1].y < f.name.maxY()) return std::nullopt;
  const bool square = std::abs(points[3].x - points[1].x) < 1e-6 && std::abs(points[5].y - points[3].y) < 1e-6;
  return square ? std::optional<size_t>(5) : std::nullopt;
}

// Where a route, from the point `from` it would turn in to under the name,
// heads straight back out toward the lane `x` a way round goes down on:
// where its next legs, past a jog down, cross the lane or run level out
// toward it. Farther on, the route is the layout's own across the ranks.
struct LaneJoin {
  Point at;
  size_t next;  // the route's first point after `at`
  bool level;   // joined on a level leg, a square turn
};

std::optional<LaneJoin> laneJoin(const std::vector<Point> &points, size_t from, double x, bool right, double under) {
  const auto out = [&](Point p) { return right ? p.x - x : x - p.x; };
  bool jogged = false;
  for (size_t i = from + 1; i < points.size(); ++i) {
    const Point p = points[i - 1], q = points[i];
    const bool level = std::abs(q.y - p.y) < 1e-6, upright = std::abs(q.x - p.x) < 1e-6;
    if (level && upright) continue;
    if (out(p) < 0 && out(q) >= 0) {
      // Onto the last leg aslant at its start's depth, on to the end from
      // there: the end's stem, set square to the node, may start above
      // where the leg crosses the lane.
      const bool last = !level && i + 1 == points.size();
      const Point at{x, last ? p.y : p.y + (q.y - p.y) * out(p) / (out(p) - out(q))};
      if (at.y < under) return std::nullopt;
      return LaneJoin{at, i, level};
    }
    if (level) {
      if (out(q) <= out(p) || q.y < under) return std::nullopt;
      return LaneJoin{{x, q.y}, i, true};
    }
    if (!upright || jogged || q.y < p.y) return std::nullopt;
    jogged = true;
  }
  return std::nullopt;
}

// The first point of a route from under the name that a way round down
// to `y` turns in to: not back in under the figure to where the route
// left its frame, the ways would meet there again.
size_t turnInPoint(const std::vector<Point> &points, double y, double x, bool right) {
  size_t rest = 1;
  while (rest + 1 < points.size() && points[rest].y <= y && (right ? points[rest].x < x : points[rest].x > x)) ++rest;
  return rest;
}

// A line from the figure's side out to `x`, down past the name and on
// down its lane to where the route heads back out to it.
std::optional<std::vector<Point>> wayToLane(const std::vector<Point> &points, const Figure &f, double x, bool right) {
  const double under = f.name.maxY() + underName;
  if (points[1].y <= f.name.minY()) return std::nullopt;
  const size_t rest = turnInPoint(points, under, x, right);
  const std::optional<LaneJoin> join = laneJoin(points, rest, x, right, under);
  if (!join) return std::nullopt;
  std::vector<Point> way{points[0], {x, points[0].y}, {x, points[0].y}};
  if (join->at.y > under) way.push_back({x, under});
  way.insert(way.end(), join->level ? 2 : 1, join->at);
  way.insert(way.end(), points.begin() + long(join->next), points.end());
  return way;
}

// How far `way` runs within `near` of the lines of `lines` other than
// `own` at a slant under 15 degrees, where the two read as one.
double lengthAlongOthers(const std::vector<Point> &way, const std::vector<EdgeLine> &lines, size_t own, double near) {
  const auto box = [&](const std::vector<Point> &points) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point p : points) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    return Rect{x0 - near, y0 - near, x1 - x0 + 2 * near, y1 - y0 + 2 * near};
  };
  const Rect mine = box(way);
  double run = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<Point> &other = lines[i].points;
    if (i == own || other.size() < 2 || !box(other).intersects(mine)) continue;
    for (size_t k = 1; k < way.size(); ++k)
      for (size_t j = 1; j < other.size(); ++j)
        run += FlowchartLayout::runAlong(way[k - 1], way[k], other[j - 1], other[j], near);
  }
  return run;
}

// The lines of `lines` other than `own` as their curves draw them, those
// that come within `region`: a B-spline sags off the legs between its
// points, and stays within their box.
std::vector<Route> drawnWithin(const std::vector<EdgeLine> &lines, size_t own, const Rect &region) {
  std::vector<Route> out;
  for (size_t i = 0; i < lines.size(); ++i)
    if (i != own && lines[i].points.size() >= 2 && FlowchartLayout::extent(lines[i].points).intersects(region))
      out.push_back(FlowchartLayout::flattened(FlowchartLayout::curve(lines[i].points, lines[i].curve)));
  return out;
}

// How far `way` runs within `near` of one of `drawn` at a slant under 15
// degrees, where the two read as one.
double lengthAlong(const std::vector<Point> &way, const std::vector<Route> &drawn, double near) {
  // A piece of another line farther than `near` from a leg's box has no run
  // along it: a flattened curve has many pieces, few of them near.
  std::vector<Rect> legs;
  for (size_t k = 1; k < way.size(); ++k) legs.push_back(rectSpanning(way[k - 1], way[k]).insetBy(-near, -near));
  const auto meets = [](const Rect &leg, Point p, Point q) {
    return std::min(p.x, q.x) <= leg.maxX() && leg.minX() <= std::max(p.x, q.x) && std::min(p.y, q.y) <= leg.maxY() &&
           leg.minY() <= std::max(p.y, q.y);
  };
  double run = 0;
  for (const Route &other : drawn)
    for (size_t k = 1; k < way.size(); ++k)
      for (size_t j = 1; j < other.size(); ++j)
        if (meets(legs[k - 1], other[j - 1], other[j]))
          run += FlowchartLayout::runAlong(way[k - 1], way[k], other[j - 1], other[j], near);
  return run;
}

// Whether a straight leg of `way` runs within `apart` along one of another
// line's, or ends within `apart` of where that one ends on its line: legs
// end to end on one line read as one line turning.
bool runsAlongOthers(const std::vector<Point> &way, const std::vector<EdgeLine> &lines, size_t own, double apart) {
  const auto overlap = [](double a, double b, double c, double d) {
    return std::min(std::max(a, b), std::max(c, d)) - std::max(std::min(a, b), std::min(c, d));
  };
  const auto along = [&](Point a, Point b, Point c, Point d) {
    const bool level = std::abs(a.y - b.y) < 0.5, upright = std::abs(a.x - b.x) < 0.5;
    if (level && std::abs(c.y - d.y) < 0.5 && std::abs(a.y - c.y) < apart) return overlap(a.x, b.x, c.x, d.x) > -apart;
    if (upright && std::abs(c.x - d.x) < 0.5 && std::abs(a.x - c.x) < apart) return overlap(a.y, b.y, c.y, d.y) > -apart;
    return false;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == own) continue;
    const std::vector<Point> &other = lines[i].points;
    for (size_t a = 1; a < way.size(); ++a)
      for (size_t c = 1; c < other.size(); ++c)
        if (along(way[a - 1], way[a], other[c - 1], other[c])) return true;
  }
  return false;
}

// A line from the figure's side out to `x`, past the name, and down past it
// `depth` deeper when it goes on below, then on along its route. A route
// on a track across the gap below comes down to the track and runs along
// it: back in under the name to where the route turned out, it would run
// over the ways beside it.
std::vector<Point> wayRound(const std::vector<Point> &points, const Figure &f, double x, bool right, size_t k,
                            size_t ways) {
  const double depth = figureApart * double(k);
  std::vector<Point> way{points[0], {x, points[0].y}};
  if (const std::optional<size_t> track = trackOut(points, f)) {
    // Each turn twice, as the track's own: the drawn B-spline then keeps
    // close to its corners, and ways nested one in another stay apart.
    way.push_back(way.back());
    way.insert(way.end(), 2, Point{x, points[*track].y});
    way.insert(way.end(), points.begin() + long(*track), points.end());
    return way;
  }
  size_t rest = 1;
  if (points[1].y > f.name.minY()) {
    const double under = f.name.maxY() + underName;
    double y = under + depth;
    rest = turnInPoint(points, y, x, right);
    // A route that runs on along the gutter under the figure runs there at
    // its way's own depth, the outer ways highest; where the gutter is too
    // shallow for every way at its depth, they share what it has.
    Point bend = points[rest];
    if (rest + 1 < points.size() && bend.y >= under - 1 && points[rest + 1].y > bend.y) {
      const double room = 0.7 * (points[rest + 1].y - bend.y);
      y = bend.y + double(k) * std::min(figureApart, room / double(std::max<size_t>(1, ways - 1)));
      bend.y = y;
    }
    // Past the name first: a B-spline cuts a corner by a sixth of each
    // leg, and the leg down may be long. Square turns twice, as on a track.
    const bool square = std::abs(bend.y - y) < 1e-6;
    if (square) way.push_back(way.back());
    if (y > under) way.push_back({x, under});
    way.insert(way.end(), square ? 2 : 1, Point{x, y});
    way.insert(way.end(), square ? 2 : 1, bend);
    ++rest;
  }
  way.insert(way.end(), points.begin() + long(rest), points.end());
  return way;
}

// The ways round on one side, top first: the outer way turns back soonest
// under the name, the inner ones below it, so that no way crosses another's
// leg down; where that depth meets a node, a way turns back just under the
// name, and where that does too, its line starts under the name. A way
// whose route heads straight back out toward its lane joins the route
// there instead, where that passes no node, keeps to the line's label and
// runs along no other line; else a way at its own depth that would run
// along another line turns back at the first depth, where that runs
// along none.
void goRound(const std::vector<FigureEnd *> &round, const Figure &f, bool right, int n,
             const std::vector<EdgeLine> &lines, const std::vector<double> &lanes, NodeFrames &nodes) {
  const double side = right ? std::max(f.name.maxX(), f.body.maxX()) + pastName
                            : std::min(f.name.minX(), f.body.minX()) - pastName;
  // Each way down stands clear of the lanes the figure's lines run down
  // beside it: on one, it would run along that line.
  std::vector<double> at;
  for (double x = side; at.size() < round.size(); x += (right ? 1 : -1) * figureApart) {
    while (std::any_of(lanes.begin(), lanes.end(), [&](double lane) { return std::abs(lane - x) < laneApart; }))
      x += right ? 1 : -1;
    at.push_back(x);
  }
  for (size_t k = 0; k < round.size(); ++k) {
    std::vector<Point> &points = round[k]->points;
    const double x = at[round.size() - 1 - k];
    const auto clear = [&](const std::vector<Point> &way) {
      return !nodes.passThrough(way, lines[round[k]->end->line].curve, n, round[k]->end->other);
    };
    const size_t own = round[k]->end->line;
    const std::optional<std::vector<Point>> toLane = wayToLane(points, f, x, right);
    // A line keeps to where its label stands: the label is not moved.
    const std::optional<Point> label = lines[own].label;
    const auto keepsLabel = [&](const std::vector<Point> &way) {
      if (!label) return true;
      const Point on = GraphDrawing::nearestOn(way, *label);
      return std::hypot(on.x - label->x, on.y - label->y) < 1;
    };
    const auto along = [&](const std::vector<Point> &way) { return runsAlongOthers(way, lines, own, laneApart); };
    if (toLane && clear(*toLane) && keepsLabel(*toLane) && !along(*toLane)) {
      points = std::move(*toLane);
      continue;
    }
    // The way at its own depth, else at the first: the first of them that
    // runs along no other line, else the first clear of nodes.
    const std::vector<Point> ways[2] = {wayRound(points, f, x, right, k, round.size()),
                                        wayRound(points, f, x, right, 0, round.size())};
    const std::vector<Point> *chosen = nullptr;
    for (const std::vector<Point> &way : ways)
      if (!chosen && clear(way) && !along(way)) chosen = &way;
    for (const std::vector<Point> &way : ways)
      if (!chosen && clear(way)) chosen = &way;
    if (chosen)
      points = *chosen;
    else
      points.front() = NodeShape(NodeShape::rect).boundary(f.frame, points[1]);
  }
}

// Where a way round runs back in under the name: the indices of the first
// and last points of its first level leg after its way down (which stands
// at its second point's x), when that leg lies below the name and a leg
// down follows it.
struct LegUnder {
  std::vector<Point> *points;
  size_t first, last;
  double y() const { return (*points)[first].y; }
  double from() const { return std::min((*points)[first].x, (*points)[last].x); }
  double to() const { return std::max((*points)[first].x, (*points)[last].x); }
  double outward;  // how far out the way went down: the farther, the deeper
};

std::optional<LegUnder> legUnder(std::vector<Point> &points, const Figure &f, double mid) {
  constexpr double same = 1e-6;
  size_t i = 1;
  if (points.size() < 3) return std::nullopt;
  const double x = points[1].x;
  while (i + 1 < points.size() && std::abs(points[i + 1].x - x) < same) ++i;
  size_t j = i;
  while (j + 1 < points.size() && std::abs(points[j + 1].y - points[i].y) < same) ++j;
  if (j == i || points[i].y < f.name.maxY() || j + 1 >= points.size() || points[j + 1].y <= points[j].y)
    return std::nullopt;
  return LegUnder{&points, i, j, std::abs(x - mid)};
}

// Whether a level leg at `y` from `a` to `b` runs within `apart` along a
// level leg of one of `drawn`.
bool alongAny(const std::vector<const std::vector<Point> *> &drawn, double y, double a, double b, double apart) {
  return std::any_of(drawn.begin(), drawn.end(), [&](const std::vector<Point> *points) {
    for (size_t i = 1; i < points->size(); ++i) {
      const Point p = (*points)[i - 1], q = (*points)[i];
      if (std::abs(p.y - q.y) < 0.5 && std::abs(p.y - y) < apart && std::max(p.x, q.x) > a && std::min(p.x, q.x) < b)
        return true;
    }
    return false;
  });
}

// The way with its leg at depth `y`. The corner doubled above the leg
// moves with it: left behind when raised, the way would run down past the
// leg and back; when lowered, the drawn B-spline would round the turn
// away, the leg no longer square to the way down.
std::vector<Point> legAt(const LegUnder &leg, double y) {
  std::vector<Point> moved = *leg.points;
  const Point corner = moved[leg.first];
  for (size_t i = leg.first; i > 1 && moved[i - 1].x == corner.x && moved[i - 1].y == corner.y; --i) moved[i - 1].y = y;
  for (size_t i = leg.first; i <= leg.last; ++i) moved[i].y = y;
  return moved;
}

// Ways round that run back in under the name at one depth (tracks the
// layout shared across a gap where they stood apart, or two sides' ways
// at their first depth) would run along one another there; so would a way
// whose track, drawn out past the name, now reaches along another line's
// track (as a figure's beside it, whose ways reach back the same way). Each such leg, the outer ways last, steps
// down until it runs along no other line and its way passes no node,
// short of the leg that follows it down: the way that went farther out
// turns in lower, so that neither crosses the other's way down. Where no
// depth below is clear, the inner ways it meets turn in higher, still
// under the name, and a leg that met only another line turns in higher
// itself; where none is, the legs stay.
void partLegsUnder(std::vector<FigureEnd> &figureEnds, std::vector<EdgeLine> &lines, const Figure &f, int n,
                   NodeFrames &nodes) {
  std::vector<std::pair<LegUnder, FigureEnd *>> legs;
  for (FigureEnd &end : figureEnds)
    if (end.round)
      if (std::optional<LegUnder> leg = legUnder(end.points, f, f.body.midX())) legs.push_back({*leg, &end});
  if (legs.size() < 2) return;
  std::stable_sort(legs.begin(), legs.end(),
                   [](const auto &a, const auto &b) { return a.first.outward < b.first.outward; });
  // Every other line as drawn: this figure's as they now run.
  std::set<size_t> own;
  for (const FigureEnd &end : figureEnds) own.insert(end.end->line);
  std::vector<const std::vector<Point> *> others;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!own.count(i)) others.push_back(&lines[i].points);
  // Moves a leg to the first depth from `from` on, a point at a time
  // toward `to`, where it runs along no other line and its way passes no
  // node; whether it found one.
  const auto step = [&](const LegUnder &leg, const FigureEnd &end, double from, double to) {
    std::vector<const std::vector<Point> *> drawn = others;
    for (const FigureEnd &e : figureEnds)
      if (&e != &end) drawn.push_back(&e.points);
    const double by = to >= from ? 1 : -1;
    for (double y = from; (y - to) * by <= 0; y += by) {
      std::vector<Point> moved = legAt(leg, y);
      if (alongAny(drawn, y, leg.from(), leg.to(), laneApart) ||
          nodes.passThrough(moved, lines[end.end->line].curve, n, end.end->other))
        continue;
      *leg.points = std::move(moved);
      return true;
    }
    return false;
  };
  for (size_t k = 0; k < legs.size(); ++k) {
    const auto &[leg, end] = legs[k];
    // One depth: a gutter's ways may stand closer than a lane, not on one line.
    const auto meets = [&](const auto &o) {
      return std::abs(o.first.y() - leg.y()) < 1 && o.first.to() > leg.from() && o.first.from() < leg.to();
    };
    const bool meetsOwn = std::any_of(legs.begin(), legs.begin() + long(k), meets);
    if (!meetsOwn && !alongAny(others, leg.y(), leg.from(), leg.to(), laneApart)) continue;
    const double floor = (*leg.points)[leg.last + 1].y - laneApart, ceiling = f.name.maxY() + underName;
    if (step(leg, *end, leg.y() + laneApart, floor)) continue;
    if (!meetsOwn) {
      step(leg, *end, leg.y() - laneApart, ceiling);
      continue;
    }
    for (size_t i = 0; i < k; ++i)
      if (meets(legs[i])) step(legs[i].first, *legs[i].second, legs[i].first.y() - laneApart, ceiling);
  }
}

// A stretch of a drawn line straight down (or up) the page.
struct LegDown {
  double x, top, bottom;
  size_t line;
};

// Every line's legs straight down, in order across.
std::vector<LegDown> legsDown(const std::vector<EdgeLine> &lines) {
  std::vector<LegDown> legs;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<Point> &points = lines[i].points;
    for (size_t k = 1; k < points.size(); ++k)
      if (std::abs(points[k].x - points[k - 1].x) < 0.5 && std::abs(points[k].y - points[k - 1].y) > 0.5)
        legs.push_back({points[k].x, std::min(points[k].y, points[k - 1].y), std::max(points[k].y, points[k - 1].y), i});
  }
  std::sort(legs.begin(), legs.end(), [](const LegDown &a, const LegDown &b) { return a.x < b.x; });
  return legs;
}

// Where the ends on a side of the figure stand closer than `figureApart`,
// and the highest of them go round the name, the row of them reaches on
// past the body's top corner across its half of the top: each end there
// is a way round whose level leg runs above the figure, reached by a stem
// up from the top, the stems and legs nested as the ends on the side are.
// A figure is small, and the legs out of a side run on as far as their
// ways down: a crowded side's legs read as one band. Returns, per end so
// moved, the stem's foot on the top; the end itself stands where its
// level leg meets the side's line, past the body (a port the ways round
// take on from).
std::map<const FigureEnd *, Point> endsRoundTheTop(std::vector<FigureEnd> &figureEnds, const Figure &f) {
  std::map<const FigureEnd *, Point> stems;
  const Rect &b = f.body;
  const auto onTop = [&](const FigureEnd &end) { return FlowchartLayout::nearestSide(b, end.points[0]) == 2; };
  if (std::any_of(figureEnds.begin(), figureEnds.end(), onTop)) return stems;
  for (const bool right : {false, true}) {
    const double x = right ? b.maxX() : b.minX();
    std::vector<FigureEnd *> on;
    for (FigureEnd &end : figureEnds)
      if (std::abs(end.points[0].x - x) < 0.5) on.push_back(&end);
    const double side = b.height(), room = side + b.width() / 2;
    if (on.size() < 2 || side / double(on.size()) >= figureApart) continue;
    // Lowest first: the order spreadEnds() kept, the farthest way highest.
    std::stable_sort(on.begin(), on.end(), [](const FigureEnd *a, const FigureEnd *c) { return a->points[0].y > c->points[0].y; });
    const double gap = std::min(figureApart, room / double(on.size()));
    const auto along = [&](size_t i) { return (double(i) + 0.5) * gap; };
    bool roundOnly = true;
    for (size_t i = 0; i < on.size(); ++i) roundOnly = roundOnly && (along(i) <= side || on[i]->round);
    if (!roundOnly) continue;
    for (size_t i = 0; i < on.size(); ++i) {
      const double s = along(i);
      on[i]->points[0].y = b.maxY() - s;
      if (s > side) stems[on[i]] = {right ? x - (s - side) : x + (s - side), b.minY()};
    }
  }
  return stems;
}

// The stem up from the top to a way's level leg, in place of the port the
// way set off from; a way that could not go round keeps its start. Returns
// the ends raised.
std::vector<const FigureEnd *> raiseStems(const std::map<const FigureEnd *, Point> &stems,
                                          std::vector<FigureEnd> &figureEnds,
                                          const std::map<const FigureEnd *, Point> &ports) {
  std::vector<const FigureEnd *> raised;
  for (FigureEnd &end : figureEnds) {
    auto stem = stems.find(&end);
    if (stem == stems.end() || end.points.empty() || end.points[0] != ports.at(&end)) continue;
    const Point foot = stem->second, turn{foot.x, end.points[0].y};
    // The turn twice: the drawn B-spline keeps close to it, and nested
    // stems and legs stay apart.
    end.points[0] = turn;
    end.points.insert(end.points.begin(), {foot, turn});
    raised.push_back(&end);
  }
  return raised;
}

// Lines at a stick figure leave it side by side, each from the side that
// faces its way. The name stands under the figure: a line that would run
// through it goes out past the name and down past it when it goes on
// below. Of the ways round on a side, the one going farthest out leaves
// highest and takes the outermost way down, so that no two share a leg.
void leaveFigures(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames,
                  const std::vector<NodeEnd> &ends, NodeFrames &nodes) {
  std::map<int, std::vector<const NodeEnd *>> byNode;
  for (const NodeEnd &end : ends) byNode[end.node].push_back(&end);
  if (byNode.empty()) return;
  for (const auto &[n, at] : byNode) {
    // As drawn so far: the ways round of a figure beside this one go
    // down where its own may.
    const std::vector<LegDown> down = legsDown(lines);
    const Figure f = figureOf(g, n, frames[size_t(n)]);
    std::vector<FigureEnd> figureEnds;
    for (const NodeEnd *e : at) {
      std::vector<Point> points = lines[e->line].points;
      if (points.size() < 2) continue;
      if (e->last) std::reverse(points.begin(), points.end());
      const Point next = points[1];
      // So does one heading down past the body's side to a turn beside the
      // name: from the body aslant, it would lie along its neighbours.
      const bool beside = next.y > f.name.minY() && (next.x < f.body.minX() || next.x > f.body.maxX());
      const bool round = f.named && (FlowchartLayout::crosses(points[0], next, f.name) || beside);
      // The side the line keeps to on its way: a route may first bend
      // under the figure before turning away. One that runs down past
      // the name beside the figure keeps to that side: going round the
      // other, it would come back in under the name across the ways
      // round from this side, along the same depth.
      double mean = 0;
      for (size_t i = 1; i < points.size(); ++i) mean += points[i].x / double(points.size() - 1);
      double keep = mean;
      for (size_t i = 1; i < points.size(); ++i)
        if (points[i].y > f.name.maxY()) {
          if (points[i].x < f.body.minX() || points[i].x > f.body.maxX()) keep = points[i].x;
          break;
        }
      // A route on a track keeps to the side its track heads for; the
      // farthest first: where its track leads, else where it ends.
      const std::optional<size_t> track = round ? trackOut(points, f) : std::nullopt;
      const bool right = (track ? points[*track].x : round ? keep : next.x) >= f.body.midX();
      const double order = -std::abs((track ? points[*track] : points.back()).x - f.body.midX());
      figureEnds.push_back({e, std::move(points), round, right, order});
    }
    // Ways round start at the hand on their side, in their order; then
    // every end is spread apart along the figure's outline. A line the
    // move takes through the name or another node starts where it did.
    std::vector<FigureEnd *> sided;
    for (FigureEnd &end : figureEnds)
      if (end.round) sided.push_back(&end);
    std::stable_sort(sided.begin(), sided.end(), [](const FigureEnd *a, const FigureEnd *b) { return a->order < b->order; });
    for (size_t k = 0; k < sided.size(); ++k)
      sided[k]->points[0] = {sided[k]->right ? f.body.maxX() : f.body.minX(), f.hand + 1e-3 * double(k)};
    std::vector<Point> placed;
    std::vector<Point *> movable;
    for (FigureEnd &end : figureEnds) {
      placed.push_back(end.points[0]);
      movable.push_back(&end.points[0]);
    }
    FlowchartLayout::spreadEnds(movable, f.body, figureApart);
    for (size_t i = 0; i < figureEnds.size(); ++i) {
      FigureEnd &end = figureEnds[i];
      if (!end.round && end.points[0] != placed[i] &&
          ((f.named && drawnThrough(end.points, lines[end.end->line].curve, f.name)) ||
           nodes.passThrough({end.points[0], end.points[1]}, "linear", n, end.end->other)))
        end.points[0] = placed[i];
    }
    // Where the figure's lines run down below its name.
    std::vector<double> lanes;
    for (const FigureEnd &end : figureEnds)
      for (size_t i = 2; i < end.points.size(); ++i)
        if (std::abs(end.points[i].x - end.points[i - 1].x) < 0.5 && end.points[i].y > f.name.minY() &&
            std::abs(end.points[i].y - end.points[i - 1].y) > 0.5)
          lanes.push_back(end.points[i].x);
    // So do other lines running down past the figure, where its ways
    // round go down: on one, a way would run along it.
    std::set<size_t> own;
    for (const FigureEnd &end : figureEnds) own.insert(end.end->line);
    const double reach = pastName + (figureApart + 2 * laneApart) * double(figureEnds.size() + 1);
    const double from = std::min(f.name.minX(), f.body.minX()) - reach, to = std::max(f.name.maxX(), f.body.maxX()) + reach;
    const double top = f.body.minY(), bottom = f.name.maxY() + underName + figureApart * double(figureEnds.size());
    for (auto leg = std::lower_bound(down.begin(), down.end(), from, [](const LegDown &l, double x) { return l.x < x; });
         leg != down.end() && leg->x <= to; ++leg)
      if (!own.count(leg->line) && leg->bottom > top && leg->top < bottom) lanes.push_back(leg->x);
    // The ways round, ends on a crowded side reaching round the top where
    // their ways there run along no other line and pass no node: over a
    // figure beside this one, they would meet its lines.
    const auto wayRoundAll = [&](const std::map<const FigureEnd *, Point> &stems) {
      std::map<const FigureEnd *, Point> ports;
      for (const auto &[end, foot] : stems) ports[end] = end->points[0];
      for (bool right : {false, true}) {
        std::vector<FigureEnd *> round;
        for (FigureEnd *end : sided)
          if (end->right == right) round.push_back(end);
        goRound(round, f, right, n, lines, lanes, nodes);
      }
      partLegsUnder(figureEnds, lines, f, n, nodes);
      return raiseStems(stems, figureEnds, ports);
    };
    std::vector<std::vector<Point>> spread;
    for (const FigureEnd &end : figureEnds) spread.push_back(end.points);
    const std::vector<const FigureEnd *> raised = wayRoundAll(endsRoundTheTop(figureEnds, f));
    std::vector<EdgeLine> others = lines;
    for (size_t line : own) others[line].points.clear();
    // The stem and the level leg above: the way on from there goRound()
    // kept clear.
    if (std::any_of(raised.begin(), raised.end(), [&](const FigureEnd *end) {
          const std::vector<Point> over(end->points.begin(), end->points.begin() + 4);
          return runsAlongOthers(over, others, end->end->line, laneApart) ||
                 nodes.passThrough(over, "linear", n, end->end->other);
        })) {
      for (size_t i = 0; i < figureEnds.size(); ++i) figureEnds[i].points = spread[i];
      wayRoundAll({});
    }
    for (FigureEnd &end : figureEnds) {
      if (end.end->last) std::reverse(end.points.begin(), end.points.end());
      lines[end.end->line].points = std::move(end.points);
    }
  }
}

// Where squaring an end to its side left the leg before the stem flat
// (farther across than twice as deep, as the layout puts a leg across a
// gap on a track), that leg runs as a track does: out square from the
// point before it, level, and into the stem, at the first depth from the
// stem's top back where it runs along no other line, else on down the
// stem as far as leaves a marker its room; off where another line's curve
// runs, where a depth is. Aslant, it crossed the tracks of other lines in
// the gap so shallowly that the two read as one.
// `upright`: the stem runs down the page, into a top or bottom side.
// `clear`: whether the line so drawn passes no node but its own ends.
std::vector<Point> levelIntoStem(std::vector<Point> points, bool upright, const std::vector<EdgeLine> &lines,
                                 size_t own, double shortest,
                                 const std::function<bool(const std::vector<Point> &)> &clear) {
  const size_t n = points.size();
  if (n < 3) return points;
  const Point end = points[n - 1];
  if (upright ? std::abs(points[n - 2].x - end.x) >= 0.5 : std::abs(points[n - 2].y - end.y) >= 0.5) return points;
  const auto onStem = [&](Point p) { return upright ? std::abs(p.x - end.x) < 0.5 : std::abs(p.y - end.y) < 0.5; };
  size_t top = n - 2;
  while (top > 0 && onStem(points[top - 1])) --top;
  // From the line's other end, on a node, the leg out square would run
  // along that node's side.
  if (top < 2) return points;
  const Point q = points[top - 1], s = points[top];
  const double across = upright ? std::abs(s.x - q.x) : std::abs(s.y - q.y);
  const double deep = upright ? s.y - q.y : s.x - q.x;  // signed: from the leg's start toward the stem
  if (!(across > 2 * std::abs(deep) && across > 10)) return points;
  const double sense = deep > 0 ? 1 : -1;
  const auto depth = [&](Point p) { return sense * (upright ? p.y : p.x); };
  const double from = depth(s), least = depth(q) + laneApart, most = depth(end) - shortest;
  std::vector<double> tries;
  for (double at = from; at >= least; at -= 1) tries.push_back(at);
  for (double at = from + 1; at <= most; at += 1) tries.push_back(at);
  const Rect reach = FlowchartLayout::extent({q, s, end, upright ? Point{q.x, end.y} : Point{end.x, q.y}})
                         .insetBy(-laneApart, -laneApart);
  const std::vector<Route> drawn = drawnWithin(lines, own, reach);
  // A turn where another line passes reads as the two joining there.
  const auto passedBy = [&](Point turn) {
    const Rect at{turn.x, turn.y, 0, 0};
    for (const Route &other : drawn)
      for (size_t j = 1; j < other.size(); ++j)
        if (FlowchartLayout::gapTo(other[j - 1], other[j], at) < laneApart) return true;
    return false;
  };
  // The first depth whose way runs along no other line as drawn and turns
  // clear of them, else the one that does so most nearly.
  std::optional<std::vector<Point>> best;
  std::pair<bool, double> bestRun{true, INFINITY};
  for (double at : tries) {
    const double y = sense * at;
    const Point turn = upright ? Point{q.x, y} : Point{y, q.y}, into = upright ? Point{s.x, y} : Point{y, s.y};
    const std::vector<Point> way{q, turn, into, end};
    if (runsAlongOthers(way, lines, own, laneApart)) continue;
    // As drawn: a rounded turn swings along a line passing near it.
    const std::pair<bool, double> run{
        passedBy(turn),
        lengthAlong(FlowchartLayout::flattened(FlowchartLayout::curve({q, turn, turn, into, into, end}, lines[own].curve)),
                    drawn, laneApart)};
    if (run >= bestRun) continue;
    std::vector<Point> out(points.begin(), points.begin() + long(top));
    out.insert(out.end(), {turn, turn, into, into});
    for (size_t k = top; k + 1 < n; ++k)
      if (depth(points[k]) > at) out.push_back(points[k]);
    out.push_back(end);
    if (!clear(out)) continue;
    if (!run.first && run.second <= 0) return out;
    best = std::move(out);
    bestRun = run;
  }
  return best ? *best : points;
}

// A moved end (the last of `points`, once at `was` on a flat side of `o`)
// whose leg ran straight out of that side to a turn takes the leg along,
// to the turn: squared back onto the old leg from a stem, the line ran on
// along any line still leaving the end's old place. A leg running straight
// on to the route's other end stays, as moving it would slant that end.
// Returns whether the leg moved; it stays where moving it would fold a
// leg back on itself.
bool carryTurningLeg(std::vector<Point> &points, Point was, const Rect &o) {
  const bool alongY = FlowchartLayout::nearestSide(o, was) < 2;
  const auto onLeg = [&](Point p) { return std::abs(alongY ? p.y - was.y : p.x - was.x) <= 0.5; };
  size_t k = points.size() - 1;
  while (k > 0 && onLeg(points[k - 1])) --k;
  if (k == 0 || k + 1 == points.size()) return false;
  const std::vector<Point> before = points;
  std::reverse(points.begin(), points.end());
  FlowchartLayout::carryEndLeg(points, was, o);
  std::reverse(points.begin(), points.end());
  // Carried past where the leg at the turn set off, that leg would double
  // back on itself.
  for (size_t i = 1; i < points.size(); ++i) {
    const Point a{before[i].x - before[i - 1].x, before[i].y - before[i - 1].y},
        b{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y};
    if (a.x * b.x + a.y * b.y < 0) {
      points = before;
      return false;
    }
  }
  return points != before;
}

// The ends of node `n`'s loops: placed with their routes, they stay, and
// the ends of other lines keep apart from them.
std::vector<Point> loopEnds(const std::vector<EdgeLine> &lines, int n) {
  std::vector<Point> out;
  for (const EdgeLine &line : lines)
    if (line.startNode == n && line.endNode == n && !line.points.empty())
      out.insert(out.end(), {line.points.front(), line.points.back()});
  return out;
}

// The least distance between a point of `a` and one of `b`, or between
// two of `a` when `b` is `a` itself.
double leastApart(const std::vector<Point> &a, const std::vector<Point> &b) {
  double least = INFINITY;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = &a == &b ? i + 1 : 0; k < b.size(); ++k)
      least = std::min(least, std::hypot(a[i].x - b[k].x, a[i].y - b[k].y));
  return least;
}

// The side of `o` (0 left, 1 right, 2 top, 3 bottom) a line whose last
// leg runs from `q` to `end` comes in over: the one `q` lies beyond, or of
// two, the one the leg crosses last; none where `q` lies within the box.
// On a slanted outline the side nearest the end can be another: an end
// low on a flank lies nearest the bottom though its line comes in from
// the side.
std::optional<int> sideComingIn(const Rect &o, Point end, Point q) {
  // How far along the leg from `q` it crosses into the box's span.
  const auto enters = [](double from, double to, double low, double high) {
    if (from < low) return to != from ? (low - from) / (to - from) : 1.0;
    if (from > high) return to != from ? (high - from) / (to - from) : 1.0;
    return -1.0;
  };
  const double tx = enters(q.x, end.x, o.minX(), o.maxX()), ty = enters(q.y, end.y, o.minY(), o.maxY());
  if (tx < 0 && ty < 0) return std::nullopt;
  if (tx >= ty) return q.x < o.minX() ? 0 : 1;
  return q.y < o.minY() ? 2 : 3;
}

// Whether `q`, the point before an end on side `side` of `o`, lies out
// beyond that side: only such a line can move along the side without
// swinging through the node.
bool beyondSide(const Rect &o, int side, Point q) {
  switch (side) {
    case 0: return q.x < o.minX();
    case 1: return q.x > o.maxX();
    case 2: return q.y < o.minY();
    default: return q.y > o.maxY();
  }
}

// Where along side `side` of `o` the line `points` comes in to `shape`:
// on the line of its leg into the last point but one, where that leg runs
// square to the side and its line meets the outline squarely enough
// (sideReach()), or passes just beyond the box's corner, within a stem's
// length, where it comes in at that corner; else at its end's own place.
// Drawn to the middle of a slanted outline, an end had left its leg's
// line for a short slanted stub, which squared from the end's place
// folded back on the leg, or crossed the lines coming in beside it.
double legLine(const std::vector<Point> &points, const NodeShape &shape, const Rect &o, int side) {
  constexpr double stem = 20;
  const bool alongX = side >= 2;
  const Point q = points[points.size() - 2];
  const double own = alongX ? points.back().x : points.back().y, leg = alongX ? q.x : q.y;
  const double low = alongX ? o.minX() : o.minY(), high = alongX ? o.maxX() : o.maxY();
  const auto [from, to] = sideReach(shape.polygon(o), o, side);
  const bool meets = leg >= from && leg <= to;
  const bool pastCorner = (leg < low && leg >= low - stem) || (leg > high && leg <= high + stem);
  if (!meets && !pastCorner) return own;
  for (size_t k = points.size() - 2; k-- > 0;) {
    const Point r = points[k];
    if (std::hypot(r.x - q.x, r.y - q.y) <= 0.5) continue;
    if (std::abs(alongX ? r.x - q.x : r.y - q.y) <= 0.5) return std::clamp(leg, low, high);
    break;
  }
  return own;
}

// Ends on the sides of `o` (each on the side `sides` gives) spread
// `apart` across their lines, as spreadEnds() spreads them on a box, but
// on each side only over the stretch whose lines meet the slanted outline
// squarely enough (sideReach()), and kept within it: lines come in square
// to the box's side, so heads side by side are as far apart across them
// as their ends along that side, where drawn in towards the middle they
// closed up on a slant.
void spreadOnSlants(std::vector<Point> &ends, const std::vector<int> &sides, const NodeShape &shape, const Rect &o,
                    double apart, const std::vector<Point> &pinned) {
  const std::vector<Point> polygon = shape.polygon(o);
  for (int side = 0; side < 4; ++side) {
    const bool alongX = side >= 2;
    std::vector<Point *> on;
    for (size_t i = 0; i < ends.size(); ++i)
      if (sides[i] == side) on.push_back(&ends[i]);
    if (on.empty()) continue;
    const auto [low, high] = sideReach(polygon, o, side);
    for (Point *p : on) (alongX ? p->x : p->y) = std::clamp(alongX ? p->x : p->y, low, high);
    std::vector<double> pins;
    for (Point p : pinned)
      if (FlowchartLayout::nearestSide(o, p) == side) pins.push_back(alongX ? p.x : p.y);
    FlowchartLayout::spreadAlongSide(on, alongX, low, high, apart, {}, pins);
  }
}

// Where an end spread on side `side` of `o` meets `shape`'s outline:
// straight on in on a slanted outline, so that its line and head stay
// square to the box's side; aimed at the middle on others.
Point landEnd(const NodeShape &shape, const Rect &o, int side, Point end, bool slanted) {
  if (!slanted) return shape.boundary(o, end);
  const std::optional<Landing> l = landSquare(shape.polygon(o), o, side, side < 2 ? end.y : end.x);
  return l ? l->at : shape.boundary(o, end);
}

// `ends` (on the sides of `o`) spread `apart`; where that leaves one on
// a loop's end, so that its line and head read as the loop's, spread
// keeping clear of the loops' ends instead, unless that leaves the ends,
// once on a round outline, no farther apart: spreading along a box's
// sides pushes ends off a loop's toward the corners, where a round
// outline draws in the ends of both sides meeting there. Ends merely near
// a loop's stay spread as the lines' legs came: moved farther, a leg
// that cannot move with its end bends aside to it.
std::vector<Point> spreadBesideLoops(const std::vector<Point> &ends, const std::vector<int> &sides,
                                     const NodeShape &shape, const Rect &o, double apart,
                                     const std::vector<Point> &loops) {
  constexpr double onLoop = 3;  // a stroke's width and a little air either side
  const bool slanted = slantedSides(shape, o);
  const auto spreadWith = [&](const std::vector<Point> &pinned) {
    std::vector<Point> at = ends;
    if (slanted) {
      spreadOnSlants(at, sides, shape, o, apart, pinned);
      return at;
    }
    std::vector<Point *> movable;
    for (Point &p : at) movable.push_back(&p);
    FlowchartLayout::spreadEnds(movable, o, apart, {}, pinned);
    return at;
  };
  // Where the ends stand once on the outline, and how near the nearest
  // two, or an end and a loop's, stand there.
  const auto least = [&](const std::vector<Point> &spread) {
    std::vector<Point> on;
    for (size_t i = 0; i < spread.size(); ++i) on.push_back(landEnd(shape, o, sides[i], spread[i], slanted));
    return std::pair{leastApart(on, loops), std::min(leastApart(on, on), leastApart(on, loops))};
  };
  std::vector<Point> plain = spreadWith({});
  const auto [toLoop, overall] = least(plain);
  if (toLoop >= onLoop) return plain;
  std::vector<Point> beside = spreadWith(loops);
  return least(beside).second > overall ? beside : plain;
}

// Ends crowded on one side of a node stand apart along it, so that each
// head and each line into the node can be told from the others (on a
// curved outline, moved onto it); a line meeting a flat side aslant ends
// square to it, so its head or mark faces into the node rather than
// dipping across its edge. A line the move would take through another
// node stays as it was.
void spreadEnds(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames,
                const std::vector<NodeEnd> &ends, NodeFrames &nodes) {
  // A stem long enough that its last leg holds the longest marker (an
  // open triangle, 12) with the line stopping at the marker's base.
  constexpr double apart = 14, stem = 20, headRoom = 9;
  // The least stem that still holds a head square to the side.
  constexpr double markerStem = 12;
  constexpr double alongNear = 3;  // a stroke's width and a little air either side
  std::map<int, std::vector<const NodeEnd *>> byNode;
  for (const NodeEnd &end : ends)
    if (lines[end.line].points.size() >= 2) byNode[end.node].push_back(&end);
  for (const auto &[node, at] : byNode) {
    const Rect o = outline(g, node, frames[size_t(node)]);
    const NodeShape &shape = g.shapes[size_t(node)];
    // On a slanted outline an end is spread on the box's side its line
    // comes in over, and lands straight on from there (landEnd()).
    const bool slanted = slantedSides(shape, o);
    std::vector<std::vector<Point>> moved;
    std::vector<const NodeEnd *> whose;
    std::vector<int> sides;
    for (const NodeEnd *e : at) {
      std::vector<Point> points = lines[e->line].points;
      if (!e->last) std::reverse(points.begin(), points.end());
      const Point q = points[points.size() - 2];
      const std::optional<int> comes = slanted ? sideComingIn(o, points.back(), q) : std::nullopt;
      const int side = comes.value_or(FlowchartLayout::nearestSide(o, points.back()));
      if (!beyondSide(o, side, q)) continue;
      if (slanted) points.back() = onBoxSide(o, side, legLine(points, shape, o, side));
      moved.push_back(std::move(points));
      whose.push_back(e);
      sides.push_back(side);
    }
    std::vector<Point> was;
    for (const std::vector<Point> &points : moved) was.push_back(points.back());
    const std::vector<Point> spread = spreadBesideLoops(was, sides, shape, o, apart, loopEnds(lines, node));
    for (size_t i = 0; i < moved.size(); ++i) moved[i].back() = spread[i];
    for (size_t i = 0; i < moved.size(); ++i) {
      std::vector<Point> &points = moved[i];
      const Point onOutline = slanted ? points.back() : shape.boundary(o, points.back());
      // Squared to the side of the box round the outline, the end's head
      // stands on the line's last stretch, out from the side: on a notch or
      // a slanted side within the box that stretch ran inside the shape,
      // and the head was hidden under it.
      const Point normals[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      const Point side = normals[slanted ? sides[i] : FlowchartLayout::nearestSide(o, onOutline)];
      const Point back{onOutline.x + side.x * headRoom, onOutline.y + side.y * headRoom};
      const Point backOn = shape.boundary(o, back);
      const bool underShape = !slanted && std::hypot(back.x - o.midX(), back.y - o.midY()) <
                                              std::hypot(backOn.x - o.midX(), backOn.y - o.midY()) - 0.5;
      const bool flat =
          std::hypot(onOutline.x - points.back().x, onOutline.y - points.back().y) <= 0.5 && !underShape;
      points.back() = onOutline;
      // A leg square to its side already (a flat outline's sides run along
      // x or y) stays as it is.
      const Point q = points[points.size() - 2];
      const double dx = std::abs(q.x - onOutline.x), dy = std::abs(q.y - onOutline.y);
      EdgeLine &line = lines[whose[i]->line];
      const auto clear = [&](const std::vector<Point> &way) {
        return !nodes.passThrough(way, line.curve, node, whose[i]->other);
      };
      if (flat && std::min(dx, dy) > 0.5) {
        std::vector<Point> carried = points;
        if (carryTurningLeg(carried, was[i], o) && clear(carried)) points = std::move(carried);
        else {
          // Squared, an end on a curve (a cylinder's base, off its box's
          // side) whose slanted leg ran beside a neighbour's (a twin
          // line's, leaving the curve by the one beside it) can turn onto
          // that neighbour and run along it: it keeps its slant then, its
          // head meeting the curve about square. On a flat side, aslant,
          // the head would lie along the side and dip under it.
          std::vector<Point> squared = levelIntoStem(FlowchartLayout::squareMovedEnd(points, o, stem), side.y != 0,
                                                     lines, whose[i]->line, markerStem, clear);
          const double offSide[4] = {onOutline.x - o.minX(), o.maxX() - onOutline.x, onOutline.y - o.minY(),
                                     o.maxY() - onOutline.y};
          const bool onCurve = std::abs(offSide[FlowchartLayout::nearestSide(o, onOutline)]) > 0.5;
          if (!onCurve || lengthAlongOthers(squared, lines, whose[i]->line, alongNear) <=
              lengthAlongOthers(points, lines, whose[i]->line, alongNear))
            points = std::move(squared);
        }
      }
      // Squared on the box's side, the end goes on in to the outline.
      if (slanted && points.size() >= 2)
        points.back() = landEnd(shape, o, sides[i], points.back(), slanted);
      if (!whose[i]->last) std::reverse(points.begin(), points.end());
      if (points != line.points && !nodes.passThrough(points, line.curve, node, whose[i]->other))
        line.points = std::move(points);
    }
  }
}

// Ends on a curved outline (an ellipse, a circle) that came in over two
// sides of its box, one over the top and one over the side, stand close
// at its shoulder, where spreading along each side does not part them:
// walking round the outline, an end closer than a head's room to the one
// before it moves on round until it has that room, coming in square to
// the outline so its head covers none of the node, unless its last legs
// would then run through another node.
void partCurvedEnds(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames,
                    const std::vector<NodeEnd> &ends, NodeFrames &nodes) {
  constexpr double apart = 14, most = 0.6, step = 0.02, stem = 12, headLength = 9;
  std::map<int, std::vector<const NodeEnd *>> byNode;
  for (const NodeEnd &end : ends)
    if (lines[end.line].points.size() >= 2) byNode[end.node].push_back(&end);
  for (const auto &entry : byNode) {
    // Plain names, not a structured binding: a lambda below captures them.
    const int node = entry.first;
    const std::vector<const NodeEnd *> &at = entry.second;
    if (at.size() < 2) continue;
    const Rect o = outline(g, node, frames[size_t(node)]);
    const NodeShape &shape = g.shapes[size_t(node)];
    const Point corner{o.maxX(), o.minY()}, onCorner = shape.boundary(o, corner);
    if (std::hypot(corner.x - onCorner.x, corner.y - onCorner.y) <= 0.5 || o.width() <= 0 || o.height() <= 0) continue;
    const double a = o.width() / 2, b = o.height() / 2;
    const auto endOf = [&](const NodeEnd *e) -> Point & {
      std::vector<Point> &points = lines[e->line].points;
      return e->last ? points.back() : points.front();
    };
    const auto angle = [&](Point p) { return std::atan2((p.y - o.midY()) / b, (p.x - o.midX()) / a); };
    std::vector<const NodeEnd *> round(at.begin(), at.end());
    const auto squareAt = [&](const NodeEnd *e, Point p) {
      std::vector<Point> points = lines[e->line].points;
      if (!e->last) std::reverse(points.begin(), points.end());
      const double nx = (p.x - o.midX()) / (a * a), ny = (p.y - o.midY()) / (b * b), n = std::hypot(nx, ny);
      points.back() = {p.x + stem * nx / n, p.y + stem * ny / n};
      points.push_back(p);
      if (!e->last) std::reverse(points.begin(), points.end());
      return points;
    };
    std::stable_sort(round.begin(), round.end(),
                     [&](const NodeEnd *x, const NodeEnd *y) { return angle(endOf(x)) < angle(endOf(y)); });
    // A head's tip and base: its line's end and a head's length back
    // along the last leg.
    const auto head = [&](const std::vector<Point> &points, bool last) {
      const Point tip = last ? points.back() : points.front(), q = last ? points[points.size() - 2] : points[1];
      const double d = std::max(std::hypot(q.x - tip.x, q.y - tip.y), 1e-9);
      return std::pair{tip, Point{tip.x + headLength * (q.x - tip.x) / d, tip.y + headLength * (q.y - tip.y) / d}};
    };
    const auto crowded = [&](const std::vector<Point> &x, bool xLast, const NodeEnd *y) {
      const auto [tx, bx] = head(x, xLast);
      const auto [ty, by] = head(lines[y->line].points, y->last);
      const auto d = [](Point u, Point v) { return std::hypot(u.x - v.x, u.y - v.y); };
      return d(tx, ty) < apart || std::min({d(bx, by), d(tx, by), d(bx, ty)}) < headLength;
    };
    // Moves end `e` round, the way `sense` says, until its head stands
    // clear of `other`'s; false where every place within reach is blocked.
    const auto moveRound = [&](const NodeEnd *e, const NodeEnd *other, double sense) {
      const double from = angle(endOf(e));
      for (double t = step; t <= most; t += step) {
        const double at = from + sense * t;
        const Point p = shape.boundary(o, {o.midX() + 2 * a * std::cos(at), o.midY() + 2 * b * std::sin(at)});
        std::vector<Point> points = squareAt(e, p);
        if (crowded(points, e->last, other)) continue;
        if (nodes.passThrough(points, lines[e->line].curve, node, e->other)) continue;
        lines[e->line].points = std::move(points);
        return true;
      }
      return false;
    };
    for (size_t k = 1; k < round.size(); ++k) {
      if (!crowded(lines[round[k]->line].points, round[k]->last, round[k - 1])) continue;
      if (!moveRound(round[k], round[k - 1], 1)) moveRound(round[k - 1], round[k], -1);
    }
  }
}

// The box a label's paper covers, centred at `at`.
Rect labelBox(const DiagramText::Block &label, Point at) {
  return {{at.x - label.size.width / 2 - 4, at.y - label.size.height / 2 - 2},
          {label.size.width + 8, label.size.height + 4}};
}

// A label stands on its line's route, but the drawn curve rounds the
// route's corners and can swing well off a label at one: a label farther
// from its drawn line than a few points moves to the line's nearest point,
// where it covers no node, no other label and no line's end.
void keepLabelsOnLines(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames) {
  constexpr double near = 4;
  for (size_t e = 0; e < lines.size() && e < g.edgeLabels.size(); ++e) {
    EdgeLine &line = lines[e];
    const DiagramText::Block &label = g.edgeLabels[e];
    if (!line.label || label.empty() || line.points.size() < 2) continue;
    const Route drawn = samples(curve(line.points, line.curve), 2);
    Point best = *line.label;
    double nearest = INFINITY;
    for (const Point &p : drawn)
      if (const double d = std::hypot(p.x - line.label->x, p.y - line.label->y); d < nearest) {
        nearest = d;
        best = p;
      }
    if (nearest <= near) continue;
    const Rect box = labelBox(label, best);
    bool onNode = false;
    for (size_t v = 0; v < frames.size() && !onNode; ++v)
      onNode = !(v < g.cluster.size() && g.cluster[v]) && frames[v].intersects(box);
    bool onLabel = false;
    for (size_t o = 0; o < lines.size() && o < g.edgeLabels.size() && !onLabel; ++o)
      onLabel = o != e && lines[o].label && !g.edgeLabels[o].empty() &&
                labelBox(g.edgeLabels[o], *lines[o].label).intersects(box);
    // Nor any line's end, where its marker stands.
    const Rect reach = box.insetBy(-12, -12);
    bool onEnd = false;
    for (size_t o = 0; o < lines.size() && !onEnd; ++o)
      onEnd = lines[o].points.size() >= 2 &&
              (reach.contains(lines[o].points.front()) || reach.contains(lines[o].points.back()));
    if (!onNode && !onLabel && !onEnd) line.label = best;
  }
}

// A name hanging outside its node's outline is part of what a reader sees
// as the node: a line that would strike through it on its way to the
// outline stops just outside its ink.
void stopAtCaptions(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames) {
  constexpr double clear = 2;
  const auto stop = [&](Route &points, int v) {
    if (v < 0 || size_t(v) >= frames.size() || g.cluster[size_t(v)]) return;
    const std::optional<Point> centre = captionCentre(g, v, frames[size_t(v)]);
    if (!centre) return;
    if (const std::optional<Rect> ink = g.labels[size_t(v)].inkAt(*centre))
      points = cutAcross(points, ink->insetBy(-clear, -clear));
  };
  for (size_t e = 0; e < lines.size() && e < g.edgeEnds.size(); ++e) {
    Route &points = lines[e].points;
    if (points.size() < 2 || g.edgeEnds[e].first == g.edgeEnds[e].second) continue;
    stop(points, g.edgeEnds[e].second);
    std::reverse(points.begin(), points.end());
    stop(points, g.edgeEnds[e].first);
    std::reverse(points.begin(), points.end());
  }
}

}  // namespace

// Curved lines turn square where rounding a turn would close on another
// line beside it (a neighbouring track) so slowly the two read as one.
// An end on a notched outline stands where its last leg, coming from
// outside, first meets the outline: the end found from the centre can lie
// at the notch's apex, past an edge the leg already crossed, and the line
// and its head then run on hidden under the shape's fill.
void meetNotchesFirst(std::vector<EdgeLine> &lines, const Graph &g, const std::vector<Rect> &frames,
                      const std::vector<NodeEnd> &ends) {
  for (const NodeEnd &end : ends) {
    const NodeShape &shape = g.shapes[size_t(end.node)];
    std::vector<Point> &points = lines[end.line].points;
    if (!shape.concave() || points.size() < 2) continue;
    const Rect o = outline(g, end.node, frames[size_t(end.node)]);
    Point &at = end.last ? points.back() : points.front();
    const Point before = end.last ? points[points.size() - 2] : points[1];
    if (shape.covers(o, before)) continue;
    const Point first = exitPolygon(shape.polygon(o), before, at);
    const double reach = std::hypot(at.x - before.x, at.y - before.y);
    const double met = std::hypot(first.x - before.x, first.y - before.y);
    if (met > 1e-6 && met < reach) at = first;
  }
}

void squareTurnsBesideLines(std::vector<EdgeLine> &lines) {
  constexpr double near = 3;  // a stroke's width and a little air either side
  std::vector<Route> routes;
  std::vector<bool> curved;
  for (const EdgeLine &line : lines) {
    routes.push_back(line.points);
    curved.push_back(line.curve != "linear" && line.curve != "straight");
  }
  squareTurnsBeside(routes, curved, near);
  squareBendsBeside(routes, curved, near, stem(markerLength(1, 1)));
  for (size_t e = 0; e < lines.size(); ++e) lines[e].points = std::move(routes[e]);
}

std::vector<EdgeLine> edgeLines(const DiagramSource &source, const Graph &g, const Placement &p,
                                const std::vector<Rect> &frames) {
  const LinkStyles links = linkStyles(source);
  std::vector<EdgeLine> lines(p.routes.size());
  std::vector<NodeEnd> ends, figureEnds;
  NodeFrames nodes{g, frames, std::nullopt};
  const std::set<int> legsRunOn = loopLegsRunOn(g, p, frames);
  for (size_t e = 0; e < p.routes.size() && e < g.edgeElements.size(); ++e) {
    if ((source.elements[g.edgeElements[e]].flags & 3) == 3) continue;
    std::vector<Point> points = p.routes[e].points;
    std::optional<Point> labelAt = p.routes[e].label;
    if (points.size() < 2) continue;

    const auto [from, to] = g.edgeEnds[e];
    const auto [fromAt, toAt] = p.ends[e];
    // A route into a cluster from inside it (a node's link to its own
    // group) never meets the frame: it ends on the member the engine
    // attached it to, as any line between two nodes does.
    const bool toInside = g.cluster[to] && toAt != to && frames[to].contains(points.front());
    const bool fromInside = g.cluster[from] && fromAt != from && frames[from].contains(points.back());
    const bool cutEnd = g.cluster[to] && toAt != to && !toInside;
    const bool cutStart = g.cluster[from] && fromAt != from && !fromInside;
    // Ends on a cluster's own frame, not on a member's outline.
    const bool toFrame = g.cluster[to] && !toInside, fromFrame = g.cluster[from] && !fromInside;
    if (cutEnd) points = cut(points, frames[to]);
    if (cutStart) {
      std::reverse(points.begin(), points.end());
      points = cut(points, frames[from]);
      std::reverse(points.begin(), points.end());
    }
    // A label that meets a frame the route is cut at goes to the middle of
    // what is drawn.
    const graphics::Size labelSize = g.edgeLabels[e].size;
    auto meets = [&](const Rect &f) {
      return f.insetBy(-labelSize.width / 2 - 4, -labelSize.height / 2 - 2).contains(*labelAt);
    };
    if (labelAt && ((cutEnd && meets(frames[to])) || (cutStart && meets(frames[from]))) && points.size() >= 2)
      labelAt = ERLayout::split(points).second.front();
    if (points.size() < 2) continue;
    // A loop placed with its ends on its node's outline (square to a side,
    // a lane's) keeps them: moved to where the way from the middle meets
    // the outline, its ends and heads would close up.
    // A copy: a lambda may not name a structured binding in every compiler.
    const bool loop = fromAt == toAt;
    const auto kept = [&](Point end, const NodeShape &s, const Rect &o) {
      const Point on = s.boundary(o, end);
      return loop && std::hypot(on.x - end.x, on.y - end.y) <= 0.01;
    };
    const auto onOutline = [&](std::vector<Point> &route, const NodeShape &s, const Rect &o, int n, int other) {
      const std::optional<Point> on =
          loop && legsRunOn.count(n) ? legOnOutline(s, o, route[0], route[1], legRunOn) : std::nullopt;
      if (on) route.front() = *on;
      else startOnOutline(route, s, o, n, other, nodes);
    };
    if (!cutEnd) {
      const int n = toFrame ? to : toAt;
      const NodeShape s = toFrame ? NodeShape(NodeShape::rect) : g.shapes[n];
      const Rect o = toFrame ? frames[n] : outline(g, n, frames[n]);
      std::reverse(points.begin(), points.end());
      if (!kept(points.front(), s, o)) onOutline(points, s, o, n, fromAt);
      std::reverse(points.begin(), points.end());
    }
    if (!cutStart) {
      const int n = fromFrame ? from : fromAt;
      const NodeShape s = fromFrame ? NodeShape(NodeShape::rect) : g.shapes[n];
      const Rect o = fromFrame ? frames[n] : outline(g, n, frames[n]);
      if (!kept(points.front(), s, o)) onOutline(points, s, o, n, toAt);
    }

    std::string curveName = g.curve;
    if (auto own = links.curves.find(int64_t(e)); own != links.curves.end()) curveName = own->second;
    else if (auto all = links.curves.find(-1); all != links.curves.end()) curveName = all->second;
    const bool stepped = curveName == "step" || curveName == "stepAfter" || curveName == "stepBefore";
    lines[e] = {std::move(points), labelAt, std::move(curveName)};
    if (fromAt == toAt) {
      // A loop's heads keep out of its node's outline as any line's do.
      if (!cutStart && !fromFrame && !g.pictures.count(fromAt)) lines[e].startNode = fromAt;
      if (!cutEnd && !toFrame && !g.pictures.count(toAt)) lines[e].endNode = toAt;
      continue;
    }
    if (!cutStart && !fromFrame && figure(g, fromAt)) figureEnds.push_back({e, false, fromAt, toAt});
    if (!cutEnd && !toFrame && figure(g, toAt)) figureEnds.push_back({e, true, toAt, fromAt});
    // Ends on a node's own outline (not cut at a frame, not a loop back,
    // not at the end of a right-angled leg).
    if (!cutStart && !fromFrame && !g.pictures.count(fromAt)) {
      lines[e].startNode = fromAt;
      if (!stepped) ends.push_back({e, false, fromAt, toAt});
    }
    if (!cutEnd && !toFrame && !g.pictures.count(toAt)) {
      lines[e].endNode = toAt;
      if (!stepped) ends.push_back({e, true, toAt, fromAt});
    }
  }
  leaveFigures(lines, g, frames, figureEnds, nodes);
  const std::set<int> rims = loopsRoundRim(lines, g, p, frames);
  spreadRoundRims(lines, g, p, frames, rims, legsRunOn, ends, nodes);
  std::erase_if(ends, [&](const NodeEnd &end) { return rims.count(end.node) > 0; });
  for (EdgeLine &line : lines) {
    // Step legs become the route, so markers follow the legs as drawn.
    if (line.curve == "step" || line.curve == "stepAfter" || line.curve == "stepBefore") {
      line.points = steps(line.points, line.curve == "stepBefore");
      line.curve = "linear";
    }
    line.points = withoutStubs(std::move(line.points));
  }
  spreadEnds(lines, g, frames, ends, nodes);
  meetNotchesFirst(lines, g, frames, ends);
  stopAtCaptions(lines, g, frames);
  // Use cases are ellipses, and lines into wrapped rows come in aslant
  // over their shoulders.
  if (g.kind == DiagramSource::Kind::usecase) partCurvedEnds(lines, g, frames, ends, nodes);
  // A use case's labels keep the places its wrapped rows give them.
  if (g.kind != DiagramSource::Kind::usecase) keepLabelsOnLines(lines, g, frames);
  squareTurnsBesideLines(lines);
  return lines;
}

namespace {

// How far back along its last leg a marker with its tip at `end` moves so
// that no part of it lies inside node `n`'s outline, which is drawn over
// it: a circle or cross centred on the line, or an arrow's barb, dips
// into a side or curve the line meets aslant. 0 where it lies clear
// already or no place within `most` is clear.
double clearOfNode(const Graph &g, const std::vector<Rect> &frames, int n, int kind, Point end, Point before,
                   double width, double most) {
  if (n < 0 || size_t(n) >= frames.size()) return 0;
  const NodeShape &shape = g.shapes[size_t(n)];
  const Rect o = outline(g, n, frames[size_t(n)]);
  const Point mid{o.midX(), o.midY()};
  const auto inside = [&](Point q) {
    if (!o.contains(q)) return false;
    if (shape.concave()) return shape.covers(o, q);
    const Point on = shape.boundary(o, q);
    return std::hypot(q.x - mid.x, q.y - mid.y) < std::hypot(on.x - mid.x, on.y - mid.y) - 0.5;
  };
  const double leg = std::hypot(before.x - end.x, before.y - end.y);
  if (leg < 1e-6) return 0;
  const Point back{(before.x - end.x) / leg, (before.y - end.y) / leg};
  constexpr double step = 0.5;
  for (double s = 0; s <= std::min(most, leg - markerLength(kind, width)); s += step) {
    const Point tip{end.x + s * back.x, end.y + s * back.y}, from{tip.x + back.x, tip.y + back.y};
    const std::vector<Point> ink = headInk(kind, tip, from, width);
    if (std::none_of(ink.begin(), ink.end(), inside)) return s;
  }
  return 0;
}

// Whether the ink of a marker at `tip` reaches node `n`'s outline: a cross
// whose arms meet a flat side stands off a corner or a curve (a rhombus's
// point) it faces.
bool reachesNode(const Graph &g, const std::vector<Rect> &frames, int n, int kind, Point tip, Point from,
                 double width) {
  if (n < 0 || size_t(n) >= frames.size()) return true;
  const NodeShape &shape = g.shapes[size_t(n)];
  const Rect o = outline(g, n, frames[size_t(n)]);
  const Point mid{o.midX(), o.midY()};
  const std::vector<Point> ink = headInk(kind, tip, from, width);
  return std::any_of(ink.begin(), ink.end(), [&](Point q) {
    const Point on = shape.boundary(o, q);
    return std::hypot(q.x - mid.x, q.y - mid.y) - std::hypot(on.x - mid.x, on.y - mid.y) <= 1;
  });
}

// Every line and its heads first, then every label: a label's paper then
// hides the lines of other links that pass under it, and none strikes
// through its text.
void drawEdges(Canvas &c, const DiagramSource &source, const Graph &g, const std::vector<Rect> &frames,
               std::vector<EdgeLine> lines) {
  const LinkStyles links = linkStyles(source);
  const auto styleOf = [&](size_t e) {
    CSSStyle style = links.fallback.value_or(CSSStyle());
    if (auto own = links.byEdge.find(int64_t(e)); own != links.byEdge.end()) style.merge(own->second);
    return style;
  };
  for (size_t e = 0; e < lines.size(); ++e) {
    std::vector<Point> &points = lines[e].points;
    if (points.size() < 2) continue;
    const LumardDiagramElement &element = source.elements[g.edgeElements[e]];
    const int line = element.flags & 3;
    const CSSStyle style = styleOf(e);
    const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::edge));
    const double w = style.strokeWidth.value_or(line == 1 ? 3 : 1.4);
    const int endKind = element.shape & 15, startKind = element.shape >> 4;
    // A marker that would dip into its node moves back along the line: a
    // circle or cross with the line running on to the outline under it,
    // an arrow no farther than its tip still meets the outline.
    const auto marker = [&](int kind, std::vector<Point> &route, bool last, int node) {
      Point &end = last ? route.back() : route.front();
      const Point before = last ? route[route.size() - 2] : route[1];
      const bool arrow = kind == 1 || kind == 4;
      // In a notch an arrow backs off the apex until it clears both edges.
      const bool notched = node >= 0 && size_t(node) < frames.size() && g.shapes[size_t(node)].concave();
      const double back = clearOfNode(g, frames, node, kind, end, before, w, arrow && !notched ? 2 : 12);
      const double d = std::max(std::hypot(before.x - end.x, before.y - end.y), 1e-9);
      const auto at = [&](double s) {
        return Point{end.x + (before.x - end.x) * s / d, end.y + (before.y - end.y) * s / d};
      };
      const Point tip = at(back), from = at(std::min(back + markerLength(kind, w), std::max(back, 0.9 * d)));
      // A marker standing off the outline has its line run on under it to
      // the outline, as one moved back does.
      if (arrow || (back == 0 && reachesNode(g, frames, node, kind, tip, from, w))) end = from;
      return head(kind, tip, from, w, stroke);
    };
    std::vector<DiagramItem> endHead, startHead;
    if (endKind) endHead = marker(endKind, points, true, lines[e].endNode);
    if (startKind) startHead = marker(startKind, points, false, lines[e].startNode);
    std::vector<double> dash = style.dash.value_or(line == 2 ? std::vector<double>{3, 3} : std::vector<double>{});
    c.shape(curve(points, lines[e].curve), std::nullopt, stroke, w, std::move(dash));
    c.add(std::move(endHead));
    c.add(std::move(startHead));
  }
  for (size_t e = 0; e < lines.size(); ++e) {
    const std::optional<Point> &labelAt = lines[e].label;
    const DiagramText::Block &label = g.edgeLabels[e];
    if (lines[e].points.size() < 2 || !labelAt || label.empty()) continue;
    const LumardDiagramElement &element = source.elements[g.edgeElements[e]];
    const Rect box = labelBox(label, *labelAt);
    c.shape(Path::roundedRect(box, 3, 3), DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
    c.add(label.items(*labelAt, styleOf(e).textColor.value_or(DiagramPaint::of(Role::text))));
    c.label(u16(source.text(element.label)), box);
  }
}

void drawJson(Canvas &c, const Graph &g, int v, const Rect &f, const CSSStyle &style) {
  const DiagramText::Block &title = g.jsonTitles.at(v);
  const DiagramText::Block &body = g.labels[v];
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  c.shape(Path::rect(f), style.fill.value_or(DiagramPaint::of(Role::nodeFill)), stroke, 1.2);
  c.add(title.items({f.midX(), f.minY() + 8 + title.size.height / 2}, DiagramPaint::of(Role::text)));
  const double y = f.minY() + title.size.height + 14;
  Path separator;
  separator.moveTo({f.minX(), y});
  separator.lineTo({f.maxX(), y});
  c.shape(std::move(separator), std::nullopt, stroke, 1);
  for (size_t i = 0; i < body.lines.size() && i < body.baselines.size(); ++i)
    c.scene.items.push_back(
        {DiagramTextLine{body.lines[i], {f.minX() + 12, y + 6 + body.baselines[i]}, DiagramPaint::of(Role::text)}});
  std::u16string text = title.plain + u" " + body.plain;
  c.label(std::move(text), f);
}

void drawNodes(Canvas &c, const DiagramSource &source, const Graph &g, const std::vector<Rect> &frames,
               const std::vector<bool> &placed) {
  for (int v = 0; v < int(g.nodes.size()); ++v) {
    if (g.cluster[v] || !shows(placed, v)) continue;
    const uint32_t element = g.nodeElements[v];
    const LumardDiagramElement &e = source.elements[element];
    if (e.kind != 1 && !g.collapsed.count(element)) continue;
    const CSSStyle &style = g.styles[v];
    const Rect &f = frames[v];
    const std::u16string name = u16(source.text(e.label));
    if (auto picture = g.pictures.find(v); picture != g.pictures.end()) {
      c.add(picture->second.items(f, g.labels[v], style));
      c.label(name, f);
      continue;
    }
    if (g.jsonTitles.count(v)) {
      drawJson(c, g, v, f, style);
      continue;
    }
    const NodeShape s = g.shapes[v];
    auto props = g.properties.find(element);
    const bool note = props != g.properties.end() && props->second.count("shape") &&
                      props->second.at("shape") == "note";
    std::optional<DiagramPaint> fill = style.fill;
    if (!fill) {
      if (s == NodeShape::filledCircle || s == NodeShape::fork) fill = DiagramPaint::of(Role::edge);
      else if (s == NodeShape::text) fill = std::nullopt;
      else fill = DiagramPaint::of(note ? Role::noteFill : Role::nodeFill);
    }
    std::optional<DiagramPaint> stroke;
    if (s != NodeShape::text) stroke = style.stroke.value_or(DiagramPaint::of(note ? Role::noteStroke : Role::nodeStroke));
    const Rect body = outline(g, v, f);
    c.shape(s.path(body), fill, stroke, style.strokeWidth.value_or(1.2), style.dash.value_or(std::vector<double>{}));
    const DiagramText::Block &label = g.labels[v];
    const double lift = s == NodeShape::cylinder ? NodeShape::cylinderCap(f.size.width) / 2 : 0;
    if (g.captioned.count(v))  // a caption, on the page's own ground
      c.add(label.items(*captionCentre(g, v, f), DiagramPaint::of(Role::text)));
    else
      c.add(label.items({f.midX() + s.notchRoom(f, label.size.width), f.midY() + lift}, labelPaint(g, style, Role::nodeFill)));
    c.label(name, f);
  }
}

std::u16string description(const DiagramSource &source, const Graph &g) {
  std::string name(DiagramSource::kindName(source.kind));
  if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  std::string out = name;
  if (auto accessible = source.accessibilityDescription()) out += ": " + *accessible;
  std::string nodes;
  int named = 0;
  for (int v = 0; v < int(g.nodes.size()); ++v) {
    if (g.cluster[v]) continue;
    if (named++) nodes += ", ";
    nodes += source.text(source.elements[g.nodeElements[v]].label);
  }
  if (named) out += ". Nodes: " + nodes;
  std::string links;
  for (size_t e = 0; e < g.edgeElements.size(); ++e) {
    const LumardDiagramElement &edge = source.elements[g.edgeElements[e]];
    if (e) links += "; ";
    links += source.text(source.elements[edge.a].label) + " to " + source.text(source.elements[edge.b].label);
    if (const std::string label = source.text(edge.label); !label.empty()) links += " (" + label + ")";
  }
  if (!g.edgeElements.empty()) out += ". Connections: " + links;
  return u16(out);
}

}  // namespace

DiagramScene draw(const DiagramSource &source, const Graph &g, const Placement &p) { return draw(source, g, p, {}); }

DiagramScene draw(const DiagramSource &source, const Graph &g, const Placement &p, const std::vector<bool> &placed) {
  DiagramScene scene(p.size);
  Canvas c{scene};
  // Clusters get their title room back, for their boxes and for cutting
  // the edges that stop at them.
  const std::vector<Rect> frames = drawnFrames(g, p);
  drawBands(c, g, p);
  std::vector<EdgeLine> lines = edgeLines(source, g, p, frames);
  drawClusters(c, source, g, p, frames, placed, lines);
  drawEdges(c, source, g, frames, std::move(lines));
  drawNodes(c, source, g, frames, placed);
  scene.description = description(source, g);
  return scene;
}

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  Graph graph = read(source, text);
  graph.reorderCyclesToFit = false;
  BoundedPlacement bounded = placeWithinBudget(graph);
  // Sideways, ranks stand side by side each as wide as its widest label:
  // narrower labels, not rows, bring such a drawing within the width, and
  // only then cycles broken out of the written order, where any would break
  // otherwise (the cycles are the source's, whatever the labels' wrap).
  const double legible = DiagramBudget::legibleWidthFor(graph.textSize);
  if (graph.horizontal && bounded.placement.size.width > legible) {
    std::optional<std::pair<Graph, BoundedPlacement>> again;
    const auto layOut = [&](const DiagramText &narrower, bool reorder) {
      Graph tried = read(source, narrower);
      tried.reorderCyclesToFit = reorder;
      BoundedPlacement placed = placeWithinBudget(tried);
      again.emplace(std::move(tried), std::move(placed));
      return again->second.placement.size.width;
    };
    const auto keep = [&] {
      graph = std::move(again->first);
      bounded = std::move(again->second);
    };
    const double width = bounded.placement.size.width;
    if (bounded.placement.reorderable)
      SidewaysWrap::narrowestThenReordered(text, graph.nodes.size(), width, legible, layOut, keep);
    else
      SidewaysWrap::narrowest(
          text, graph.nodes.size(), width, legible, [&](const DiagramText &narrower) { return layOut(narrower, false); },
          keep);
  }
  DiagramScene out = draw(source, graph, bounded.placement, bounded.placed);
  // Every node and connection is named in the description, placed or not.
  DiagramBudget::addMoreLineBelowItems(out, text, bounded.nodesLeftOut, u"node", u"nodes");
  DiagramBudget::addMoreLineBelowItems(out, text, bounded.edgesLeftOut, u"connection", u"connections");
  return out;
}

}  // namespace lumard::FlowchartLayout
