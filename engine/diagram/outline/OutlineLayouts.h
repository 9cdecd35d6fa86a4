// Outline diagrams: mind maps, kanban boards and Ishikawa (fishbone)
// diagrams, all read from the indented outline the parser turns into nodes
// with parent links and key-value attributes. Pure and re-entrant: every
// working table lives inside one call, and no walk recurses, so a tree as
// deep as its source allows lays out on a small stack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::OutlineLayouts {

// Element kinds of the outline parser.
inline constexpr uint8_t nodeKind = 0;
inline constexpr uint8_t attributeKind = 1;

// Child lists and attribute tables of one parsed outline.
struct Tree {
  explicit Tree(const DiagramSource &source);

  // Child outline nodes by parent element index, in element order; the
  // top-level nodes under none. A key is present only with a child.
  std::unordered_map<std::optional<uint32_t>, std::vector<uint32_t>> children;
  // Attributes by node element index: key to value, the later one winning.
  std::unordered_map<uint32_t, std::map<std::string, std::string>> attributes;

  // The children of `parent`; empty when it has none.
  const std::vector<uint32_t> &of(std::optional<uint32_t> parent) const;
  // The first top-level node: a mind map's or Ishikawa diagram's root.
  std::optional<uint32_t> root() const;
  // An attribute of a node, if set.
  const std::string *attribute(uint32_t node, const std::string &key) const;
};

// The node shape codes the parser writes.
enum class Shape : uint8_t { plain = 0, square, rounded, circle, bang, cloud, hexagon };
// None for codes past hexagon.
std::optional<Shape> shape(uint8_t code);

// A 14-pointed star filling the rectangle.
graphics::Path bang(const graphics::Rect &r);
// Nine bulges around an ellipse inside the rectangle.
graphics::Path cloud(const graphics::Rect &r);

DiagramScene mindmap(const DiagramSource &source, const DiagramText &text);
// The size of mind map node `node` (the root when `root`): its label, and
// its icon if it has one, inside its shape.
graphics::Size mindmapNodeSize(const DiagramSource &source, const DiagramText &text, uint32_t node, bool root);
DiagramScene kanban(const DiagramSource &source, const DiagramText &text);
DiagramScene ishikawa(const DiagramSource &source, const DiagramText &text);

// A shape item: the path with its fill and stroke.
DiagramItem stroked(graphics::Path path, std::optional<DiagramPaint> fill, DiagramPaint stroke, double width);
// Moves `items` to the end of `to`.
void append(std::vector<DiagramItem> &to, std::vector<DiagramItem> items);

}  // namespace lumard::OutlineLayouts
