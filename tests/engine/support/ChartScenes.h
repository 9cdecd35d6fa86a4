// What the chart layout tests look at in a scene: the chart laid out in the
// reader style, its shapes and text lines picked by paint, and the width a
// text takes in the charts' small type.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard::test {

using ChartLayout = DiagramScene (*)(const DiagramSource &, const DiagramText &);

inline DiagramText chartText() { return DiagramRenderer::labelText(readerStyle()); }

inline DiagramScene chartOf(ChartLayout layout, const std::string &text) {
  return layout(DiagramSource::parse(text), chartText());
}

inline std::vector<DiagramShape> shapesWhere(const DiagramScene &scene,
                                             const std::function<bool(const DiagramShape &)> &keep) {
  std::vector<DiagramShape> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && keep(*s)) out.push_back(*s);
  return out;
}

// Shapes filled (or, with `stroked`, outlined) with exactly this paint.
inline std::vector<DiagramShape> shapesIn(const DiagramScene &scene, const DiagramPaint &paint, bool stroked = false) {
  return shapesWhere(scene, [&](const DiagramShape &s) { return (stroked ? s.stroke : s.fill) == paint; });
}

inline std::vector<DiagramTextLine> linesIn(const DiagramScene &scene, const DiagramPaint &paint) {
  std::vector<DiagramTextLine> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->paint == paint) out.push_back(*t);
  return out;
}

// The width of a one-line text in the charts' small type (bold: the bold
// face, which the small copy keeps at the diagram's size).
inline double smallWidth(const std::string &text, bool bold = false) {
  return chartText().small().block(text, false, bold).size.width;
}

// The box a text line takes: its width, from its ascent above the baseline
// to its descent below.
inline graphics::Rect lineFrame(const DiagramTextLine &t) {
  const auto &b = t.line->typographicBounds();
  return {{t.at.x, t.at.y - b.ascent}, {b.width, b.ascent + b.descent}};
}

// The pairs of text-line frames (by index among the scene's text lines)
// that meet by more than `slack` on a side.
inline std::vector<std::pair<size_t, size_t>> meetingLineFrames(const DiagramScene &scene, double slack = 0.5) {
  std::vector<graphics::Rect> frames;
  for (const DiagramItem &item : scene.items)
    if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->line->typographicBounds().width > 0)
      frames.push_back(lineFrame(*t).insetBy(slack, slack));
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = i + 1; j < frames.size(); ++j)
      if (frames[i].intersects(frames[j])) out.push_back({i, j});
  return out;
}

// Points along a path, `steps` on each line and curve.
inline std::vector<graphics::Point> pathPoints(const graphics::Path &path, int steps = 32) {
  std::vector<graphics::Point> out;
  graphics::Point at{};
  for (const graphics::PathElement &e : path.elements()) {
    using K = graphics::PathElementKind;
    const graphics::Point *p = e.points;
    for (int i = 1; i <= steps && e.kind != K::moveTo && e.kind != K::closeSubpath; ++i) {
      const double u = double(i) / steps, v = 1 - u;
      if (e.kind == K::lineTo)
        out.push_back({v * at.x + u * p[0].x, v * at.y + u * p[0].y});
      else if (e.kind == K::quadCurveTo)
        out.push_back({v * v * at.x + 2 * u * v * p[0].x + u * u * p[1].x, v * v * at.y + 2 * u * v * p[0].y + u * u * p[1].y});
      else
        out.push_back({v * v * v * at.x + 3 * u * v * v * p[0].x + 3 * u * u * v * p[1].x + u * u * u * p[2].x,
                       v * v * v * at.y + 3 * u * v * v * p[0].y + 3 * u * u * v * p[1].y + u * u * u * p[2].y});
    }
    if (e.kind == K::moveTo) out.push_back(p[0]);
    if (e.kind != K::closeSubpath) at = e.kind == K::lineTo || e.kind == K::moveTo ? p[0] : e.kind == K::quadCurveTo ? p[1] : p[2];
  }
  return out;
}

// Every point of every shape finite.
inline bool finitePaths(const DiagramScene &scene) {
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->path->isFinite()) return false;
  return true;
}

}  // namespace lumard::test
