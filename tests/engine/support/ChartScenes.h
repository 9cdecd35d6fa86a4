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

// Every point of every shape finite.
inline bool finitePaths(const DiagramScene &scene) {
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->path->isFinite()) return false;
  return true;
}

}  // namespace lumard::test
