// What a reader of a diagram scene trips over, found in its items: text
// that a box drawn later hides, and where each text line stands.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "platform/text/Line.h"

namespace lumard::test {

// Every text line of the scene with its item index and box: as wide as
// what it shows, without the space a wrapped line ends with.
inline std::vector<std::pair<size_t, graphics::Rect>> textBoxes(const DiagramScene &scene) {
  std::vector<std::pair<size_t, graphics::Rect>> out;
  for (size_t i = 0; i < scene.items.size(); ++i)
    if (const auto *t = std::get_if<DiagramTextLine>(&scene.items[i].payload)) {
      const text::TypographicBounds &b = t->line->typographicBounds();
      const double width = b.width - t->line->trailingWhitespaceWidth();
      out.push_back({i, graphics::Rect{{t->at.x, t->at.y - b.ascent}, {width, b.ascent + b.descent}}});
    }
  return out;
}

// The pairs of text lines (item indices) whose boxes overlap by more than
// `slack` on a side.
inline std::vector<std::pair<size_t, size_t>> meetingTexts(const DiagramScene &scene, double slack = 0.5) {
  const auto boxes = textBoxes(scene);
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].second.insetBy(slack, slack).intersects(boxes[j].second)) out.push_back({boxes[i].first, boxes[j].first});
  return out;
}

// Whether `inner` lies within `outer` widened by `slack` on every side.
inline bool within(const graphics::Rect &inner, const graphics::Rect &outer, double slack = 0.5) {
  return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
         inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

// The frames of the text lines that a filled shape drawn after them meets
// (its bounds, by more than `slack` on a side).
inline std::vector<graphics::Rect> coveredText(const DiagramScene &scene, double slack = 1) {
  std::vector<graphics::Rect> texts, covered;
  for (const DiagramItem &item : scene.items) {
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
      const text::TypographicBounds &b = t->line->typographicBounds();
      if (b.width > 0) texts.push_back(graphics::Rect{{t->at.x, t->at.y - b.ascent}, {b.width, b.ascent + b.descent}});
    } else if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill) {
      const graphics::Rect box = s->path->bounds().insetBy(slack, slack);
      for (const graphics::Rect &text : texts)
        if (text.intersects(box)) covered.push_back(text);
    }
  }
  return covered;
}

// The pairs of text lines (as indexes into `textBoxes`) whose frames
// overlap by more than half a point.
inline std::vector<std::pair<size_t, size_t>> meetingText(const DiagramScene &scene) {
  const std::vector<std::pair<size_t, graphics::Rect>> boxes = textBoxes(scene);
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].second.insetBy(0.25, 0.25).intersects(boxes[j].second.insetBy(0.25, 0.25))) out.push_back({i, j});
  return out;
}

// Points along a path's lines and curves; with a `spacing`, no farther
// apart than that, so that none steps over a node on a long line.
inline std::vector<graphics::Point> pointsAlong(const graphics::Path &path, double spacing = INFINITY) {
  return FlowchartLayout::samples(path, spacing);
}

// A graph diagram as a reader sees it: its node boxes (filled shapes in
// the node, solid or ring colours), its lines (the shapes `isLine` picks),
// and its edge-label boxes (paper-coloured, no outline), each with its own
// line: the one drawn last before it, or with `inTurn` (every line drawn
// before the labels) the line of its own rank.
struct GraphParts {
  std::vector<graphics::Rect> nodes;
  std::vector<std::vector<graphics::Point>> lines;
  std::vector<std::pair<graphics::Rect, int>> labels;  // box, own line (-1 none)
};

template <typename IsLine>
GraphParts graphParts(const DiagramScene &scene, IsLine isLine, bool inTurn = false, double spacing = INFINITY) {
  using Kind = DiagramRole::Kind;
  GraphParts out;
  for (const DiagramItem &item : scene.items) {
    const auto *s = std::get_if<DiagramShape>(&item.payload);
    if (!s) continue;
    const graphics::Rect box = s->path->bounds();
    if (s->fill == DiagramPaint::of(Kind::labelBackground) && !s->stroke)
      out.labels.push_back({box, inTurn ? int(out.labels.size()) : int(out.lines.size()) - 1});
    else if (s->fill == DiagramPaint::of(Kind::nodeFill) || s->fill == DiagramPaint::of(Kind::labelBackground) ||
             (s->fill == DiagramPaint::of(Kind::edge) && !s->stroke))
      out.nodes.push_back(box);
    else if (!s->fill && isLine(*s))
      out.lines.push_back(pointsAlong(*s->path, spacing));
  }
  return out;
}

// What misleads a reader of a graph: a line through a node it does not
// end at (an end lies within `reach` of its box) or through another line's
// label, a label box meeting another label box or a node, a label box away
// from its own line.
inline std::vector<std::string> graphFaults(const GraphParts &g, double reach = 10) {
  std::vector<std::string> out;
  auto place = [](const graphics::Rect &r) {
    return "(" + std::to_string(int(r.minX())) + "," + std::to_string(int(r.minY())) + ")";
  };
  for (size_t k = 0; k < g.lines.size(); ++k) {
    const auto &line = g.lines[k];
    if (line.empty()) continue;
    for (const graphics::Rect &node : g.nodes) {
      const graphics::Rect near = node.insetBy(-reach, -reach);
      if (near.contains(line.front()) || near.contains(line.back())) continue;
      for (const graphics::Point &p : line)
        if (node.insetBy(2, 2).contains(p)) {
          out.push_back("line " + std::to_string(k) + " through the node at " + place(node));
          break;
        }
    }
  }
  for (size_t k = 0; k < g.lines.size(); ++k)
    for (const auto &[box, own] : g.labels) {
      if (own == int(k)) continue;
      for (const graphics::Point &p : g.lines[k])
        if (box.insetBy(1, 1).contains(p)) {
          out.push_back("line " + std::to_string(k) + " through the label at " + place(box));
          break;
        }
    }
  for (size_t i = 0; i < g.labels.size(); ++i) {
    const auto &[box, own] = g.labels[i];
    for (size_t j = i + 1; j < g.labels.size(); ++j)
      if (box.insetBy(0.5, 0.5).intersects(g.labels[j].first))
        out.push_back("labels at " + place(box) + " and " + place(g.labels[j].first) + " meet");
    for (const graphics::Rect &node : g.nodes)
      if (box.insetBy(0.5, 0.5).intersects(node)) out.push_back("label at " + place(box) + " meets the node at " + place(node));
    bool onLine = own < 0 || size_t(own) >= g.lines.size();
    if (!onLine)
      for (const graphics::Point &p : g.lines[size_t(own)]) onLine |= box.insetBy(-2, -2).contains(p);
    if (!onLine) out.push_back("label at " + place(box) + " off its line");
  }
  return out;
}

// The unfilled strokes of the edge role: the drawn lines of a graph.
inline std::vector<const graphics::Path *> edgeLines(const DiagramScene &scene) {
  std::vector<const graphics::Path *> out;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload);
        s && !s->fill && s->stroke == DiagramPaint::of(DiagramRole::Kind::edge))
      out.push_back(s->path.get());
  return out;
}

// The points of the scene's edge lines that stand in a container's title:
// the text lines inside `frame` that end above `below` (its first member),
// but for edge labels (text on a label's paper), each inset by a point.
inline std::vector<graphics::Point> linesThroughTitle(const DiagramScene &scene, const graphics::Rect &frame,
                                                      double below) {
  std::vector<graphics::Rect> papers, title;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload);
        s && s->fill == DiagramPaint::of(DiagramRole::Kind::labelBackground))
      papers.push_back(s->path->bounds());
  for (const auto &[index, box] : textBoxes(scene)) {
    const graphics::Point mid{box.midX(), box.midY()};
    if (frame.contains(mid) && box.maxY() <= below &&
        std::none_of(papers.begin(), papers.end(), [&](const graphics::Rect &p) { return p.contains(mid); }))
      title.push_back(box.insetBy(1, 1));
  }
  std::vector<graphics::Point> out;
  for (const graphics::Path *line : edgeLines(scene))
    for (const graphics::Point &p : pointsAlong(*line, 1))
      if (std::any_of(title.begin(), title.end(), [&](const graphics::Rect &r) { return r.contains(p); }))
        out.push_back(p);
  return out;
}

}  // namespace lumard::test
