// Small pieces the layouts drawn row by row build their scenes from: a
// shape item from a path, straight segments, and the joins of their
// accessibility descriptions.
#pragma once

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"

namespace lumard::SceneParts {

inline DiagramItem shape(graphics::Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke,
                         double lineWidth, std::vector<double> dash = {}) {
  return {DiagramShape{std::make_shared<const graphics::Path>(std::move(path)), fill, stroke, lineWidth,
                       std::move(dash)}};
}

// Moves the items to the end of `to`, in their order.
inline void append(std::vector<DiagramItem> &to, std::vector<DiagramItem> items) {
  to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// Adds the segment from a to b to the path.
inline void segment(graphics::Path &path, graphics::Point a, graphics::Point b) {
  path.moveTo(a);
  path.lineTo(b);
}

inline graphics::Path segment(graphics::Point a, graphics::Point b) {
  graphics::Path path;
  segment(path, a, b);
  return path;
}

// The rectangle every item with bounds lies in; none without such items.
std::optional<graphics::Rect> extent(const std::vector<DiagramItem> &items);

// "Kind", ": " and the source's accessibility text when it has one, ". ",
// then the entries joined by `separator`.
std::u16string description(std::u16string_view kind, const DiagramSource &source,
                           const std::vector<std::u16string> &entries, std::u16string_view separator);

}  // namespace lumard::SceneParts
