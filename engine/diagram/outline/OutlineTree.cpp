/*
 * Groups a diagram source's elements into a tree, and builds the outlines and items that draw it.
 * The constructor walks the elements once, filing node indices under their parents and attributes
 * under their nodes; the lookups then only read those two maps. The path builders fit closed
 * outlines to a rectangle, which can be wrapped as drawable items and gathered into one list.
 */
#include <cmath>
#include <numbers>

#include "engine/diagram/outline/OutlineLayouts.h"

namespace lumard::OutlineLayouts {

using graphics::Path;
using graphics::Point;
using graphics::Rect;

Tree::Tree(const DiagramSource &source) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind == nodeKind) {
      // Top-level nodes share the empty key; siblings keep source order.
      children[e.parent == LUMARD_NONE ? std::nullopt : std::optional<uint32_t>(e.parent)].push_back(i);
    } else if (e.kind == attributeKind) {
      // A key repeated on one node keeps its last value.
      attributes[e.a][source.text(e.id)] = source.text(e.label);
    }
  }
}

const std::vector<uint32_t> &Tree::of(std::optional<uint32_t> parent) const {
  // Outlives the call, so a parent without children still yields a valid reference.
  static const std::vector<uint32_t> none;
  auto it = children.find(parent);
  return it == children.end() ? none : it->second;
}

std::optional<uint32_t> Tree::root() const {
  const std::vector<uint32_t> &top = of(std::nullopt);
  if (top.empty()) return std::nullopt;
  return top.front();
}

const std::string *Tree::attribute(uint32_t node, const std::string &key) const {
  auto it = attributes.find(node);
  if (it == attributes.end()) return nullptr;
  auto value = it->second.find(key);
  // Null means absent; a key set to empty text still gives a pointer.
  return value == it->second.end() ? nullptr : &value->second;
}

std::optional<Shape> shape(uint8_t code) {
  if (code > uint8_t(Shape::hexagon)) return std::nullopt;
  return Shape(code);
}

Path bang(const Rect &r) {
  const double cx = r.midX(), cy = r.midY(), rx = r.size.width / 2, ry = r.size.height / 2;
  Path path;
  path.moveTo({cx + rx, cy});
  for (int i = 1; i <= 27; ++i) {
    const double a = i * std::numbers::pi / 14;
    // Even steps reach the full radii, odd ones 0.78 of them: 28 corners, 14 of them tips.
    const double f = i % 2 == 0 ? 1 : 0.78;
    path.lineTo({cx + f * rx * std::cos(a), cy + f * ry * std::sin(a)});
  }
  path.closeSubpath();
  return path;
}

Path cloud(const Rect &r) {
  const double cx = r.midX(), cy = r.midY(), rx = r.size.width / 2, ry = r.size.height / 2;
  Path path;
  for (int i = 0; i < 9; ++i) {
    const double a0 = i / 9.0 * 2 * std::numbers::pi, a1 = (i + 1) / 9.0 * 2 * std::numbers::pi;
    const double am = (a0 + a1) / 2;
    if (i == 0) path.moveTo({cx + rx * std::cos(a0) * 0.86, cy + ry * std::sin(a0) * 0.86});
    // Each lobe peaks near 0.96 of the radii (half of 1.12 plus half of 0.86 cos 20°), so it stays
    // inside the rectangle.
    path.quadCurveTo({cx + std::cos(am) * rx * 1.12, cy + std::sin(am) * ry * 1.12},
                     {cx + std::cos(a1) * rx * 0.86, cy + std::sin(a1) * ry * 0.86});
  }
  path.closeSubpath();
  return path;
}

DiagramItem stroked(Path path, std::optional<DiagramPaint> fill, DiagramPaint stroke, double width) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, {}}};
}

void append(std::vector<DiagramItem> &to, std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) to.push_back(std::move(item));
}

}  // namespace lumard::OutlineLayouts
