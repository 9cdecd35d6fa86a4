/*
 * Builds a path as a list of elements and measures, copies or compares it. Every shape is reduced
 * to moveTo, lineTo, the two curve calls and closeSubpath, which append elements and keep the
 * start point, the current point and the two state flags in step with the list. Drawing calls go
 * through ensureSubpath first, so each drawn element follows a point to start from. The measuring
 * methods rely on that order and work from the element list alone.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace lumard::graphics {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control distance of a cubic quarter circle of radius 1.
constexpr double kQuarter = 0.5522847498307936;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Starts inside out, so the first point added sets both edges; x0 still above x1 means that no
// point came. A single point gives a zero-sized rect at its place.
struct Extent {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(Point p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  Rect rect() const { return x0 > x1 ? Rect{} : Rect{x0, y0, x1 - x0, y1 - y0}; }
};

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
  double u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has a turning point:
// roots of the derivative  a·t² + b·t + c.
void cubicTurns(double p0, double p1, double p2, double p3, double out[2], int& n) {
  // The derivative divided by 3, which leaves its roots unchanged. For 0, 1, 1, 0: a = 0, b = -2
  // and c = 1, so the linear case below gives t = 0.5.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  // With `a` near zero the quadratic formula would divide by almost nothing, so the equation is
  // solved as a line.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) keep(-c / b);
    return;
  }
  double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  double s = std::sqrt(disc);
  keep((-b + s) / (2 * a));
  keep((-b - s) / (2 * a));
}

// Does not add p0: the caller has already counted it as the end of the element before. The
// extremes of a cubic lie at its ends or its turning points, so adding those is enough.
void addCubicExtent(Extent& e, Point p0, Point p1, Point p2, Point p3) {
  e.add(p3);
  double ts[2];
  int n = 0;
  cubicTurns(p0.x, p1.x, p2.x, p3.x, ts, n);
  for (int i = 0; i < n; ++i) e.add(cubicAt(p0, p1, p2, p3, ts[i]));
  // cubicTurns appends from n on, and `ts` has room for one axis only, so the count must restart.
  n = 0;
  cubicTurns(p0.y, p1.y, p2.y, p3.y, ts, n);
  for (int i = 0; i < n; ++i) e.add(cubicAt(p0, p1, p2, p3, ts[i]));
}

// Room for n more elements in one allocation, still growing geometrically
// when a path is built from many pieces.
void room(std::vector<PathElement>& elements, size_t n) {
  // Size and capacity 8 with n = 5 reserves max(13, 16) = 16. Reserving just 13 each time would
  // reallocate for nearly every piece added.
  if (elements.capacity() - elements.size() < n) elements.reserve(std::max(elements.size() + n, 2 * elements.capacity()));
}

}  // namespace

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::roundedRect(const Rect& r, double cornerWidth, double cornerHeight) {
  Path p;
  p.addRoundedRect(r, cornerWidth, cornerHeight);
  return p;
}

Path Path::ellipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

void Path::moveTo(Point p) {
  elements_.push_back({PathElementKind::moveTo, {p}});
  start_ = current_ = p;
  hasCurrent_ = subpathOpen_ = true;
}

// Called before a drawing element is stored. An empty path starts at `p`, which for curves is the
// first control point; after a close, drawing resumes at the closed subpath's start with a moveTo
// of its own.
void Path::ensureSubpath(Point p) {
  if (!hasCurrent_) {
    moveTo(p);
  } else if (!subpathOpen_) {
    moveTo(start_);
  }
}

void Path::lineTo(Point p) {
  ensureSubpath(p);
  elements_.push_back({PathElementKind::lineTo, {p}});
  current_ = p;
}

void Path::quadCurveTo(Point control, Point end) {
  ensureSubpath(control);
  elements_.push_back({PathElementKind::quadCurveTo, {control, end}});
  current_ = end;
}

void Path::curveTo(Point control1, Point control2, Point end) {
  ensureSubpath(control1);
  elements_.push_back({PathElementKind::curveTo, {control1, control2, end}});
  current_ = end;
}

// A second close in a row adds nothing. The current point survives at the subpath's start, ready
// for ensureSubpath to reopen there.
void Path::closeSubpath() {
  if (!hasCurrent_ || !subpathOpen_) return;
  elements_.push_back({PathElementKind::closeSubpath, {}});
  current_ = start_;
  subpathOpen_ = false;
}

// Shared by addArc and addArcTo; the sign of `sweep` gives the direction. An open subpath is
// joined to the arc by a line unless it already ends there, while an empty or closed path starts
// afresh at the arc's first point.
void Path::arcSweep(Point c, double r, double a0, double sweep) {
  Point first{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
  if (hasCurrent_ && subpathOpen_) {
    if (!(current_ == first)) lineTo(first);
  } else {
    moveTo(first);
  }
  if (sweep == 0) return;
  // At most a quarter turn per cubic keeps the error small. The 1e-9 stops rounding noise from
  // adding a piece: 3π/2 gives 3, while 2 radians (1.27 quarters) gives 2.
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  double step = sweep / n;
  // Control distance for a radius of 1; a quarter turn gives kQuarter. It is negative for a
  // negative step, which turns the control points the other way.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < n; ++i) {
    // The last piece ends at a0 + sweep itself, so rounding in the steps does not shift the arc's
    // end.
    double s = a0 + step * i, e = (i + 1 == n) ? a0 + sweep : a0 + step * (i + 1);
    double cs = std::cos(s), ss = std::sin(s), ce = std::cos(e), se = std::sin(e);
    Point p0{c.x + r * cs, c.y + r * ss};
    Point p3{c.x + r * ce, c.y + r * se};
    curveTo({p0.x - k * r * ss, p0.y + k * r * cs}, {p3.x + k * r * se, p3.y - k * r * ce}, p3);
  }
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle,
                  bool clockwise) {
  if (!finite(center) || !std::isfinite(radius) || !std::isfinite(startAngle) ||
      !std::isfinite(endAngle)) {
    return;
  }
  if (radius <= 0) {
    if (hasCurrent_ && subpathOpen_) lineTo(center);
    else moveTo(center);
    return;
  }
  constexpr double turn = 2 * kPi;
  double sweep = endAngle - startAngle;
  // Here angles grow. From 3π/2 to 0 the difference is -3π/2, and adding a turn gives π/2.
  // Anything beyond one turn is cut to a full circle, which ends at the start angle. The clockwise
  // branch mirrors this, and equal angles leave only the starting point.
  if (!clockwise) {
    if (sweep < 0) sweep = std::fmod(sweep, turn) + turn;
    sweep = std::min(sweep, turn);
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, turn) - turn;
    sweep = std::max(sweep, -turn);
  }
  arcSweep(center, radius, startAngle, sweep);
}

// Rounds the corner at p1 between the current point and p2. From (0, 0) with p1 = (10, 0), p2 =
// (10, 10) and radius 2, the touching points are (8, 0) and (10, 2) and the centre is (8, 2), so a
// line to (8, 0) and a quarter arc are added.
void Path::addArcTo(Point p1, Point p2, double radius) {
  if (!hasCurrent_) {
    moveTo(p1);
    return;
  }
  Point p0 = subpathOpen_ ? current_ : start_;
  double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  double cross = ux * vy - uy * vx;
  // No circle fits a missing leg or a straight line, so the corner stays sharp. The cross product
  // grows with both leg lengths, hence the scaled tolerance; the negated test also catches a NaN
  // radius.
  if (!(radius > 0) || !std::isfinite(radius) || lu == 0 || lv == 0 ||
      std::fabs(cross) < 1e-12 * lu * lv) {
    lineTo(p1);
    return;
  }
  ux /= lu, uy /= lu, vx /= lv, vy /= lv;
  // Rounding can push the product just past 1, where acos would return NaN.
  double cosAngle = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
  double half = std::acos(cosAngle) / 2;
  double along = radius / std::tan(half);
  Point t1{p1.x + ux * along, p1.y + uy * along};
  Point t2{p1.x + vx * along, p1.y + vy * along};
  double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
  double dist = radius / std::sin(half);
  Point c{p1.x + bx / lb * dist, p1.y + by / lb * dist};
  double a0 = std::atan2(t1.y - c.y, t1.x - c.x);
  double a1 = std::atan2(t2.y - c.y, t2.x - c.x);
  double sweep = a1 - a0;
  // The arc between the touching points is always the short one: angles 3 and -3 differ by -6,
  // which becomes about 0.28.
  if (sweep > kPi) sweep -= 2 * kPi;
  if (sweep < -kPi) sweep += 2 * kPi;
  lineTo(t1);
  arcSweep(c, radius, a0, sweep);
}

void Path::addRect(const Rect& r) {
  room(elements_, 5);
  Rect s = r.standardized();
  moveTo({s.minX(), s.minY()});
  lineTo({s.maxX(), s.minY()});
  lineTo({s.maxX(), s.maxY()});
  lineTo({s.minX(), s.maxY()});
  closeSubpath();
}

void Path::addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight) {
  Rect s = r.standardized();
  // Corners take at most half a side: 30 on a width of 40 becomes 20, and the straight edge
  // between them shrinks to nothing. Negative values become 0, and a zero in either direction
  // gives a plain rect.
  double cw = std::isfinite(cornerWidth) ? std::clamp(cornerWidth, 0.0, s.width() / 2) : 0;
  double ch = std::isfinite(cornerHeight) ? std::clamp(cornerHeight, 0.0, s.height() / 2) : 0;
  if (cw == 0 || ch == 0) {
    addRect(s);
    return;
  }
  double x0 = s.minX(), x1 = s.maxX(), y0 = s.minY(), y1 = s.maxY();
  double kx = cw * kQuarter, ky = ch * kQuarter;
  // One move, four lines, four curves and a close.
  room(elements_, 10);
  moveTo({x0 + cw, y0});
  lineTo({x1 - cw, y0});
  curveTo({x1 - cw + kx, y0}, {x1, y0 + ch - ky}, {x1, y0 + ch});
  lineTo({x1, y1 - ch});
  curveTo({x1, y1 - ch + ky}, {x1 - cw + kx, y1}, {x1 - cw, y1});
  lineTo({x0 + cw, y1});
  curveTo({x0 + cw - kx, y1}, {x0, y1 - ch + ky}, {x0, y1 - ch});
  lineTo({x0, y0 + ch});
  curveTo({x0, y0 + ch - ky}, {x0 + cw - kx, y0}, {x0 + cw, y0});
  closeSubpath();
}

void Path::addEllipse(const Rect& r) {
  Rect s = r.standardized();
  double cx = s.midX(), cy = s.midY(), rx = s.width() / 2, ry = s.height() / 2;
  double kx = rx * kQuarter, ky = ry * kQuarter;
  // Four quarter curves from the rightmost point, heading towards larger y.
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  closeSubpath();
}

void Path::addLines(const std::vector<Point>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0) moveTo(points[i]);
    else lineTo(points[i]);
  }
}

// Replays the elements through the drawing calls, so the start and current points follow along.
// Curves need only their control points mapped, since an affine map of a Bézier curve is the curve
// of the mapped points.
void Path::addPath(const Path& other, const AffineTransform& t) {
  room(elements_, other.elements_.size());
  for (const PathElement& e : other.elements_) {
    switch (e.kind) {
      case PathElementKind::moveTo: moveTo(t.apply(e.points[0])); break;
      case PathElementKind::lineTo: lineTo(t.apply(e.points[0])); break;
      case PathElementKind::quadCurveTo:
        quadCurveTo(t.apply(e.points[0]), t.apply(e.points[1]));
        break;
      case PathElementKind::curveTo:
        curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
        break;
      case PathElementKind::closeSubpath: closeSubpath(); break;
    }
  }
}

std::optional<Point> Path::currentPoint() const {
  if (!hasCurrent_) return std::nullopt;
  return current_;
}

// How many entries of `points` an element uses; the rest carry no meaning and must not be read as
// coordinates.
static int pointCount(PathElementKind k) {
  switch (k) {
    case PathElementKind::moveTo:
    case PathElementKind::lineTo: return 1;
    case PathElementKind::quadCurveTo: return 2;
    case PathElementKind::curveTo: return 3;
    case PathElementKind::closeSubpath: return 0;
  }
  return 0;
}

bool Path::isFinite() const {
  for (const PathElement& e : elements_) {
    for (int i = 0; i < pointCount(e.kind); ++i) {
      if (!finite(e.points[i])) return false;
    }
  }
  return true;
}

// A Bézier curve stays within the hull of its control points, so this encloses the path but may be
// larger than bounds(): heights 0, 1, 1, 0 give 1 here, though the curve peaks at 0.75.
Rect Path::controlPointBounds() const {
  Extent e;
  for (const PathElement& el : elements_) {
    for (int i = 0; i < pointCount(el.kind); ++i) e.add(el.points[i]);
  }
  return e.rect();
}

Rect Path::bounds() const {
  Extent e;
  Point cur{}, start{};
  for (const PathElement& el : elements_) {
    switch (el.kind) {
      case PathElementKind::moveTo:
        cur = start = el.points[0];
        e.add(cur);
        break;
      case PathElementKind::lineTo:
        cur = el.points[0];
        e.add(cur);
        break;
      case PathElementKind::quadCurveTo: {
        // The same curve written as a cubic, with controls two thirds of the way to the
        // quadratic's own. For 0, 3, 0 both become 2, and either form peaks at 1.5.
        Point c1 = lerp(cur, el.points[0], 2.0 / 3.0);
        Point c2 = lerp(el.points[1], el.points[0], 2.0 / 3.0);
        addCubicExtent(e, cur, c1, c2, el.points[1]);
        cur = el.points[1];
        break;
      }
      case PathElementKind::curveTo:
        addCubicExtent(e, cur, el.points[0], el.points[1], el.points[2]);
        cur = el.points[2];
        break;
      // The closing line joins two points already counted, so only the position changes.
      case PathElementKind::closeSubpath: cur = start; break;
    }
  }
  return e.rect();
}

Path Path::transformed(const AffineTransform& t) const {
  Path p;
  p.addPath(*this, t);
  return p;
}

// Compares only the points each kind uses. A NaN coordinate makes a path unequal even to itself.
bool operator==(const Path& a, const Path& b) {
  if (a.elements_.size() != b.elements_.size()) return false;
  for (size_t i = 0; i < a.elements_.size(); ++i) {
    const PathElement &x = a.elements_[i], &y = b.elements_[i];
    if (x.kind != y.kind) return false;
    for (int k = 0; k < pointCount(x.kind); ++k) {
      if (!(x.points[k] == y.points[k])) return false;
    }
  }
  return true;
}

}  // namespace lumard::graphics
