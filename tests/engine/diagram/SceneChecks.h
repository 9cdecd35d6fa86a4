// What a reader of a diagram scene trips over, found in its items: text
// that a box drawn later hides, and where each text line stands.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "platform/text/Line.h"

namespace lumard::test {

// Every text line of the scene with its item index and box.
inline std::vector<std::pair<size_t, graphics::Rect>> textBoxes(const DiagramScene &scene) {
  std::vector<std::pair<size_t, graphics::Rect>> out;
  for (size_t i = 0; i < scene.items.size(); ++i)
    if (const auto *t = std::get_if<DiagramTextLine>(&scene.items[i].payload)) {
      const text::TypographicBounds &b = t->line->typographicBounds();
      out.push_back({i, graphics::Rect{{t->at.x, t->at.y - b.ascent}, {b.width, b.ascent + b.descent}}});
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

}  // namespace lumard::test
