// The few ways a layout adds to its scene: shapes, typeset blocks,
// searchable labels, an edge's label on its rounded background, and the
// joining of a description's parts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard {

struct SceneCanvas {
  DiagramScene &scene;

  static DiagramItem shapeItem(graphics::Path path, std::optional<DiagramPaint> fill,
                               std::optional<DiagramPaint> stroke, double width, std::vector<double> dash = {}) {
    return {DiagramShape{std::make_shared<const graphics::Path>(std::move(path)), std::move(fill), std::move(stroke),
                         width, std::move(dash)}};
  }

  void shape(graphics::Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
             std::vector<double> dash = {}) {
    scene.items.push_back(shapeItem(std::move(path), std::move(fill), std::move(stroke), width, std::move(dash)));
  }
  void add(std::vector<DiagramItem> items) {
    for (DiagramItem &item : items) scene.items.push_back(std::move(item));
  }
  void label(std::u16string text, const graphics::Rect &frame) { scene.labels.push_back({std::move(text), frame}); }

  // An edge label centred at `at`: a rounded box 4 and 2 larger than the
  // block, filled with the label background, under the text; recorded as a
  // label with that box.
  void edgeLabel(const DiagramText::Block &block, graphics::Point at, const DiagramPaint &paint) {
    const double w = block.size.width, h = block.size.height;
    const graphics::Rect box{{at.x - w / 2 - 4, at.y - h / 2 - 2}, {w + 8, h + 4}};
    shape(graphics::Path::roundedRect(box, 3, 3), DiagramPaint::of(DiagramRole::Kind::labelBackground), std::nullopt,
          0);
    add(block.items(at, paint));
    label(block.plain, box);
  }
};

// Parts of a description joined by `separator`.
inline std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace lumard
