/*
 * Answers rectangle questions and composes affine maps. Rect operations read their edges through
 * minX, maxX and the like, so a negative width or height needs no special case, and the overlap
 * and union tests ask isEmpty first. Transforms follow the row-vector convention: concatenating
 * puts this map first and its argument second, and translatedBy, scaledBy and rotatedBy all call
 * it with the new map in front.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cmath>

namespace lumard::graphics {

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

bool Rect::isEmpty() const {
  return !(std::isfinite(origin.x) && std::isfinite(origin.y) &&
           std::isfinite(size.width) && std::isfinite(size.height)) ||
         size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const { return {minX(), minY(), width(), height()}; }

// Negative amounts grow the rect. A side that would go below zero yields the zero rect at the
// origin, while one of exactly zero keeps its place: a width of 10 inset by 5 becomes 0, inset by
// 6 gives {}.
Rect Rect::insetBy(double dx, double dy) const {
  Rect r = standardized();
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  if (r.size.width < 0 || r.size.height < 0) return {};
  return r;
}

// Keeps the sign of the size, so a rect that extends the other way still does afterwards.
Rect Rect::offsetBy(double dx, double dy) const {
  return {origin.x + dx, origin.y + dy, size.width, size.height};
}

bool Rect::contains(Point p) const {
  return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::intersects(const Rect& other) const {
  return !intersection(other).isEmpty();
}

Rect Rect::intersection(const Rect& other) const {
  if (isEmpty() || other.isEmpty()) return {};
  double x0 = std::max(minX(), other.minX());
  double y0 = std::max(minY(), other.minY());
  double x1 = std::min(maxX(), other.maxX());
  double y1 = std::min(maxY(), other.maxY());
  // Rects that only touch do not overlap: spans 0 to 10 and 10 to 20 give x0 = x1 = 10.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
  if (isEmpty()) return other.standardized();
  if (other.isEmpty()) return standardized();
  double x0 = std::min(minX(), other.minX());
  double y0 = std::min(minY(), other.minY());
  double x1 = std::max(maxX(), other.maxX());
  double y1 = std::max(maxY(), other.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect rectSpanning(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// No emptiness test here: even a zero-sized `r` contributes its position.
Rect rectIncluding(const Rect& r, Point p) {
  const double x0 = std::min(r.minX(), p.x), y0 = std::min(r.minY(), p.y);
  return {x0, y0, std::max(r.maxX(), p.x) - x0, std::max(r.maxY(), p.y) - y0};
}

AffineTransform AffineTransform::translation(double tx, double ty) {
  return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::scale(double sx, double sy) {
  return {sx, 0, 0, sy, 0, 0};
}

// A positive angle turns the x axis towards the y axis: (1, 0) maps to (cos, sin).
AffineTransform AffineTransform::rotation(double radians) {
  double s = std::sin(radians), c = std::cos(radians);
  return {c, s, -s, c, 0, 0};
}

// Order matters: translation(5, 0) followed by scale(2, 2) has tx = 5·2 = 10, while the scale
// followed by the translation has tx = 5.
AffineTransform AffineTransform::concatenating(const AffineTransform& t) const {
  return {a * t.a + b * t.c,         a * t.b + b * t.d,
          c * t.a + d * t.c,         c * t.b + d * t.d,
          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
  return translation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
  return scale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const {
  return rotation(radians).concatenating(*this);
}

bool AffineTransform::isFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) &&
         std::isfinite(d) && std::isfinite(tx) && std::isfinite(ty);
}

bool AffineTransform::isInvertible() const {
  double det = a * d - b * c;
  // A determinant so small that its reciprocal overflows counts as singular too.
  return isFinite() && det != 0 && std::isfinite(1 / det);
}

AffineTransform AffineTransform::inverted() const {
  if (!isInvertible()) return *this;
  double det = a * d - b * c;
  AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
  // The translation is undone through the inverted linear part, so r.a to r.d must be set first.
  // For x' = 2x + 10, r.a is 0.5 and r.tx is -5.
  r.tx = -(tx * r.a + ty * r.c);
  r.ty = -(tx * r.b + ty * r.d);
  return r;
}

bool AffineTransform::isIdentity() const { return *this == identity(); }

Point AffineTransform::apply(Point p) const {
  return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const {
  return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
  Rect s = r.standardized();
  // All four corners are needed, since a rotation or skew can make any one of them the extreme.
  Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace lumard::graphics
