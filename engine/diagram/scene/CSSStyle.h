// The small subset of CSS that diagram styles honour (`style`, `classDef`,
// `linkStyle` statements, style keys and theme variables), and the one
// parser for every colour written in diagram text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"

namespace lumard {

struct CSSStyle {
  std::optional<DiagramPaint> fill;
  std::optional<DiagramPaint> stroke;
  std::optional<double> strokeWidth;  // 0...100
  // The text colour ("color"); named apart from the colour parser below.
  std::optional<DiagramPaint> textColor;
  std::optional<std::vector<double>> dash;
  bool bold = false;

  CSSStyle() = default;
  // Reads a declaration list; never fails.
  explicit CSSStyle(std::string_view declarations);

  // An sRGB colour, or none when the text names none.
  static std::optional<graphics::Color> color(std::string_view text);

  // Every field the other style sets replaces this one's; bold when either is.
  void merge(const CSSStyle &other);

  // The 148 lower-case CSS colour names to 0xRRGGBB ("transparent" aside).
  static const std::unordered_map<std::string_view, uint32_t> &cssNames();
};

}  // namespace lumard
