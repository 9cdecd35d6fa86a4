// A flowchart node drawn as a picture instead of a shape: an icon, a named
// image or a stick figure, in an optional frame, with its label above or
// below. Read from the node's metadata; the layout sizes the node rectangle
// to hold the frame and the label, then asks for the items.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard {

struct Picture {
  struct Content {
    enum class Kind { icon, image, actor };
    Kind kind = Kind::actor;
    // The icon name as written (prefix included), or the image's name; ""
    // for an actor.
    std::string name;
    friend bool operator==(const Content &, const Content &) = default;
  };

  Content content;
  // "circle", "rounded", any other text (a square frame), or "" (none).
  std::string form;
  bool labelOnTop = false;
  graphics::Size size;  // the picture alone, without frame and label

  // From the metadata keys "shape", "icon", "img", "h", "w", "form" and
  // "pos"; none when they ask for no picture. Sizes are clamped to
  // 1...1000 points, and 0 or less counts as absent.
  static std::optional<Picture> from(const std::map<std::string, std::string> &metadata);

  // The frame's width and height (the picture plus its padding), and the
  // room a label block takes above or below it.
  graphics::Size frameSize() const;
  static double labelRoom(const DiagramText::Block &label);

  // Where the frame (the picture and its padding) sits inside `node`.
  graphics::Rect frameIn(graphics::Rect node, const DiagramText::Block &label) const;

  // Where the label's middle stands inside `node`: over or under the frame.
  graphics::Point labelCentreIn(graphics::Rect node, const DiagramText::Block &label) const;

  // The node's items inside `node`: frame, picture, then the label centred
  // on the node's mid x. Pictures an `image` names are only looked up when
  // drawn (the dashed placeholder stands in when nothing provides them).
  std::vector<DiagramItem> items(graphics::Rect node, const DiagramText::Block &label, const CSSStyle &style) const;

  // Frame padding and extra frame height when `form` is set.
  static constexpr double framePadding = 10;
  static constexpr double frameExtraHeight = 20;
  static constexpr double maxSide = 1000;

  friend bool operator==(const Picture &, const Picture &) = default;
};

}  // namespace lumard
