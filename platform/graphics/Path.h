// An immutable-once-built outline: sub-paths of lines and Bézier curves.
// Arcs, ellipses and rounded corners are stored as cubic curves, so a
// transformed copy is exact under any affine map.
#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace lumard::graphics {

enum class PathElementKind { moveTo, lineTo, quadCurveTo, curveTo, closeSubpath };

struct PathElement {
  PathElementKind kind;
  // moveTo and lineTo use points[0]; quadCurveTo the control point and end;
  // curveTo two control points and the end; closeSubpath none.
  Point points[3];
};

class Path {
 public:
  Path() = default;

  static Path rect(const Rect& r);
  static Path roundedRect(const Rect& r, double cornerWidth, double cornerHeight);
  static Path ellipse(const Rect& r);

  void moveTo(Point p);
  // Without a current point these start a sub-path at their first point.
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point control1, Point control2, Point end);
  // The arc of the circle around `center` from `startAngle` to `endAngle`
  // (radians, measured from the +x axis towards +y). `clockwise` false sweeps
  // with increasing angle, true with decreasing angle (clockwise when y points
  // up). The sweep is at most one full turn. A line joins the current point to
  // the arc's start; without one the arc starts a sub-path. Non-finite
  // arguments add nothing; a radius of 0 or less adds only the centre.
  void addArc(Point center, double radius, double startAngle, double endAngle,
              bool clockwise);
  // A line from the current point towards `tangent1End` ending in an arc of
  // `radius` tangent to both the line (current point, tangent1End) and the
  // line (tangent1End, tangent2End). Collinear points or a radius of 0 give a
  // line to `tangent1End`; without a current point it moves there.
  void addArcTo(Point tangent1End, Point tangent2End, double radius);
  // Closed sub-paths. Corner sizes are clamped to half the rect's sides;
  // a zero corner gives plain corners.
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);
  void addEllipse(const Rect& r);
  void addLines(const std::vector<Point>& points);
  void addPath(const Path& other, const AffineTransform& transform = AffineTransform::identity());
  void closeSubpath();

  bool isEmpty() const { return elements_.empty(); }
  std::optional<Point> currentPoint() const;
  const std::vector<PathElement>& elements() const { return elements_; }
  // Every stored coordinate is finite.
  bool isFinite() const;

  // The smallest rect holding the outline itself (curve extrema, not control
  // points); an empty rect at the origin for an empty path.
  Rect bounds() const;
  // The smallest rect holding every point, control points included.
  Rect controlPointBounds() const;
  Path transformed(const AffineTransform& t) const;

  friend bool operator==(const Path& a, const Path& b);

 private:
  void arcSweep(Point center, double radius, double startAngle, double sweep);
  void ensureSubpath(Point p);

  std::vector<PathElement> elements_;
  Point start_{};         // start of the open sub-path
  Point current_{};
  bool hasCurrent_ = false;
  bool subpathOpen_ = false;  // false after close: the next segment re-moves to start_
};

}  // namespace lumard::graphics
