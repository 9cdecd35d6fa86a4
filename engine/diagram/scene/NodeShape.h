// The catalogue of node outlines the graph layouts draw: names, sizes
// around a label, outline paths and where an edge leaves the outline.
#pragma once

#include <string_view>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace lumard {

struct NodeShape {
  enum Kind {
    rect, round, stadium, subroutine, cylinder, circle, doubleCircle, asymmetric, rhombus, hexagon,
    leanRight, leanLeft, trapezoid, trapezoidAlt, ellipse, document, text, smallCircle, filledCircle, fork,
    hourglass, notchedRect, linedRect, taggedRect, bolt, delay, horizontalCylinder, linedCylinder,
    curvedTrapezoid, dividedRect, triangle, flippedTriangle, windowPane, crossedCircle, flag, bowRect,
    notchedPentagon, stackedRect, stackedDocument, linedDocument, taggedDocument, slopedRect, brace,
    braceRight, braces, odd,
  };
  static constexpr int count = 46;

  Kind kind = rect;

  constexpr NodeShape(Kind k = rect) : kind(k) {}
  friend bool operator==(NodeShape, NodeShape) = default;

  // Unknown names (and names with blanks around them) give rect.
  static NodeShape named(std::string_view name);

  graphics::Size size(graphics::Size label) const;
  // The outline to fill and stroke, with the inner lines some shapes carry.
  graphics::Path path(const graphics::Rect &r) const;
  // The closed polygon used for straight outlines and edge attachment.
  std::vector<graphics::Point> polygon(const graphics::Rect &r) const;
  // Where the line from the centre toward `toward` leaves the shape.
  graphics::Point boundary(const graphics::Rect &r, graphics::Point toward) const;
  // Whether the outline bends inward (a notch): a ray from the centre
  // can leave it, come back in and leave again, and on a narrow one the
  // centre itself lies in the notch, outside the shape.
  bool concave() const;
  // Whether `q` lies inside the notched outline in `r` (concave shapes).
  bool covers(const graphics::Rect &r, graphics::Point q) const;
  // Half the height of a cylinder's lid at outline width `width`; a
  // wider cylinder has a deeper lid.
  static double cylinderCap(double width);
  // How far right a label `labelWidth` wide, centred in `r`, moves so that
  // the asymmetric shape's notch, H/2 deep at mid height, keeps 4 points
  // clear of it: only tall labels move; 0 for other shapes.
  double notchRoom(const graphics::Rect &r, double labelWidth) const;

 private:
  bool isRound() const;
};

}  // namespace lumard
