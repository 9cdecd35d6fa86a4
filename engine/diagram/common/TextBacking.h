// A backing under a text that lines drawn before it cross: the page's
// paper with the translucent grounds under the text laid over it again, so
// that the text keeps the colour it stands on while the lines break
// around it.
#pragma once

#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "platform/graphics/Geometry.h"

namespace lumard::TextBacking {

// A translucent fill drawn under the texts.
struct Ground {
  graphics::Rect rect;
  DiagramPaint paint;
};

// Something drawn before the texts: a filled shape (a bar) hides a text
// wherever it meets it; an outline (a frame, a box's sides, a lifeline as
// a rectangle without width) only where one of its sides runs through it.
struct Line {
  graphics::Rect rect;
  bool filled = false;
};

// The backings, in the texts' order, of the texts some line crosses. The
// grounds in the order they were drawn.
std::vector<DiagramItem> backings(const std::vector<graphics::Rect> &texts, const std::vector<Line> &lines,
                                  const std::vector<Ground> &grounds);

}  // namespace lumard::TextBacking
