#include "SceneReading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "engine/style/PageColors.h"
#include "page/LumardThemeDefinition.h"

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

bool isLabelPaper(const DiagramShape &shape) {
  return shape.fill && shape.fill->kind == DiagramPaint::Kind::role &&
         shape.fill->role.kind == DiagramRole::Kind::labelBackground;
}

bool inside(const Rect &inner, const Rect &outer, double slack) {
  return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
         inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}

bool small(const Rect &box) { return std::max(box.width(), box.height()) <= arrowheadSide; }

SceneItem textItem(uint32_t index, const DiagramItem &item) {
  SceneItem out{Role::text, index, {}, true, {}, {}, {}};
  if (const auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
    // The ink, not the line's typographic box: a reader sees glyphs meet,
    // not the room above a digit or below a capital.
    const Rect ink = t->line->imageBounds();
    out.box = Rect{{t->at.x + ink.minX(), t->at.y - ink.maxY()}, {ink.width(), ink.height()}};
    out.text = shownText(*t->line);
  } else {
    out.box = item.bounds().value_or(Rect{});
  }
  return out;
}

// Filled shapes that hold a node drawn after them are containers.
void findContainers(std::vector<SceneItem> &items) {
  for (SceneItem &outer : items) {
    if (outer.role != Role::node) continue;
    for (const SceneItem &inner : items)
      if (&inner != &outer && inner.index > outer.index && inner.role == Role::node && !small(inner.box) &&
          inside(inner.box, outer.box, 0.5) && inner.box.width() * inner.box.height() < outer.box.width() * outer.box.height()) {
        outer.role = Role::container;
        break;
      }
  }
}

// Unfilled paths whose both ends reach a node become edges; small filled
// shapes at an edge's end become its arrowheads.
void findEdges(std::vector<SceneItem> &items) {
  std::vector<const SceneItem *> nodes;
  for (const SceneItem &item : items)
    if (item.role == Role::node || item.role == Role::container) nodes.push_back(&item);
  auto reached = [&](Point p) {
    std::vector<uint32_t> out;
    for (const SceneItem *node : nodes)
      if (distance(p, node->box) <= endReach) out.push_back(node->index);
    return out;
  };
  std::vector<Point> edgeEnds;
  for (SceneItem &item : items) {
    if (item.role != Role::other || item.segments.empty()) continue;
    const Point first = item.segments.front().from, last = item.segments.back().to;
    std::vector<uint32_t> a = reached(first), b = reached(last);
    if (a.empty() || b.empty()) continue;
    item.role = Role::edge;
    item.ends = std::move(a);
    item.ends.insert(item.ends.end(), b.begin(), b.end());
    edgeEnds.push_back(first);
    edgeEnds.push_back(last);
  }
  for (SceneItem &item : items)
    if (item.role == Role::node && small(item.box))
      for (Point end : edgeEnds)
        if (distance(end, item.box) <= 1.5) {
          item.role = Role::arrowhead;
          break;
        }
}

// Glyph to character of printable ASCII, per font face.
const std::unordered_map<text::Glyph, char> &characters(const text::Font &font) {
  static std::mutex lock;
  static std::map<std::string, std::unordered_map<text::Glyph, char>> faces;
  std::lock_guard<std::mutex> hold(lock);
  auto [at, made] = faces.try_emplace(font.postScriptName());
  if (made)
    for (char c = ' '; c <= '~'; ++c)
      if (auto g = font.glyph(char32_t(c))) at->second.emplace(*g, c);
  return at->second;
}

}  // namespace

std::string shownText(const text::Line &line) {
  std::string out;
  for (const text::GlyphRun &run : line.glyphRuns()) {
    const auto &map = characters(run.font);
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
      const auto c = map.find(run.glyphs[i]);
      if (c != map.end()) {
        out += c->second;
        continue;
      }
      // A ligature stands for as many characters as its string range.
      const long next = i + 1 < run.stringIndices.size() ? run.stringIndices[i + 1] : run.range.end();
      const long span = i < run.stringIndices.size() ? std::labs(next - run.stringIndices[i]) : 1;
      out += std::string(size_t(std::max(1L, span)), '?');
    }
  }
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

double distance(Point p, const Rect &box) {
  const double dx = std::max({box.minX() - p.x, 0.0, p.x - box.maxX()});
  const double dy = std::max({box.minY() - p.y, 0.0, p.y - box.maxY()});
  return std::hypot(dx, dy);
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
  bool in = false;
  for (const Segment &s : outline)
    if ((s.from.y > p.y) != (s.to.y > p.y) &&
        p.x < s.from.x + (p.y - s.from.y) * (s.to.x - s.from.x) / (s.to.y - s.from.y))
      in = !in;
  return in;
}

SceneReading read(const DiagramScene &scene) {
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
      if (auto box = item.bounds()) out.items.push_back({Role::other, i, *box, false, {}, {}, {}});
      continue;
    }
    if (!shape->path || shape->path->isEmpty()) continue;
    SceneItem s{Role::other, i, shape->path->bounds(), isOpaque(*shape, scene.overrides), {}, {}, {}};
    if (shape->fill)
      s.role = isLabelPaper(*shape) ? Role::labelBox : Role::node;
    if (shape->fill || shape->stroke) s.segments = flatten(*shape->path, shape->fill.has_value());
    out.items.push_back(std::move(s));
  }
  findContainers(out.items);
  findEdges(out.items);
  return out;
}

}  // namespace lumard::diagramcheck
