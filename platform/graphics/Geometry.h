// Points, sizes, rectangles and affine transforms in points, as doubles.
#pragma once

namespace lumard::graphics {

struct Point {
  double x = 0;
  double y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle by origin and size. A negative width or height is allowed and
// means the rectangle extends the other way; the min/max accessors and every
// operation below work on the standardised form.
struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}

  double minX() const;
  double maxX() const;
  double midX() const { return origin.x + size.width / 2; }
  double minY() const;
  double maxY() const;
  double midY() const { return origin.y + size.height / 2; }
  double width() const;   // absolute width
  double height() const;  // absolute height

  // Zero width or height, or a non-finite number anywhere.
  bool isEmpty() const;
  Rect standardized() const;
  Rect insetBy(double dx, double dy) const;
  Rect offsetBy(double dx, double dy) const;
  // Points on the minimum edges are inside, on the maximum edges outside.
  bool contains(Point p) const;
  // Overlap of positive area.
  bool intersects(const Rect& other) const;
  // The overlap, or an empty rect at the origin when they do not overlap.
  Rect intersection(const Rect& other) const;
  // The smallest rect holding both; an empty operand is ignored.
  Rect unionWith(const Rect& other) const;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rect holding both points, zero wide or tall where they line
// up. Built from points rather than by union, which passes over an empty
// rect: a point, or a level or upright leg, would be lost.
Rect rectSpanning(Point a, Point b);
// The smallest rect holding `r` and the point `p`.
Rect rectIncluding(const Rect& r, Point p);

// The affine map  x' = a·x + c·y + tx,  y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static constexpr AffineTransform identity() { return {}; }
  static AffineTransform translation(double tx, double ty);
  static AffineTransform scale(double sx, double sy);
  static AffineTransform rotation(double radians);

  // The map that applies this one, then `then`.
  AffineTransform concatenating(const AffineTransform& then) const;
  // Maps that first translate, scale or rotate, then apply this one (so a
  // translation is in the units of this transform's input space).
  AffineTransform translatedBy(double tx, double ty) const;
  AffineTransform scaledBy(double sx, double sy) const;
  AffineTransform rotatedBy(double radians) const;
  // The inverse, or this transform unchanged when it is not invertible.
  AffineTransform inverted() const;
  bool isInvertible() const;
  bool isIdentity() const;
  // Every coefficient is finite.
  bool isFinite() const;

  Point apply(Point p) const;
  Size apply(Size s) const;  // linear part only
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const;

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace lumard::graphics
