// A flowchart node drawn as a picture instead of a shape: an icon, a named
// image (looked up when the page draws, never fetched here) or a stick
// figure, with an optional frame and its label above or below.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard {

struct Picture {
  struct Icon {
    std::string name;  // as written, prefix included
  };
  struct Image {
    std::string name;  // the name or address the diagram gives
  };
  struct Actor {};
  using Content = std::variant<Icon, Image, Actor>;

  Content content = Actor{};
  std::string form;  // lower-cased; "" draws no frame
  bool labelOnTop = false;
  graphics::Size size;

  // The picture a node's metadata asks for, if any.
  static std::optional<Picture> from(const std::map<std::string, std::string> &metadata);

  // The node's items in `frame`: the frame, the picture and the label.
  std::vector<DiagramItem> items(const graphics::Rect &frame, const DiagramText::Block &label,
                                 const CSSStyle &style) const;
};

}  // namespace lumard
