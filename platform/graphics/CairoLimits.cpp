/*
 * Keeps what is handed to cairo within the coordinate, size and width limits of its backend.
 * setPath transforms a path to device space and feeds it to an Emitter, which moves outlying
 * points onto the edge of the box from boxFor; isInRange tests a single point against the same
 * box. The remaining functions check surface sizes and matrices, or tame dashes and line widths,
 * before cairo sees them.
 */
#include "platform/graphics/CairoLimits.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lumard::graphics::cairo_limits {

namespace {

// Each level halves the curve, so 16 levels give at most 65536 pieces.
constexpr int kMaxSplitDepth = 16;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The allowed box in device space (the space of cairo's identity matrix).
struct Box {
  double x0, y0, x1, y1;
};

Box boxFor(cairo_t* cr) {
  // Inside a pushed group, drawing goes to the group's own surface, which has its own offset.
  cairo_surface_t* target = cairo_get_group_target(cr);
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  // Also catches NaN. A positive scale keeps x0 below x1 and y0 below y1, as std::clamp requires.
  if (!(sx > 0) || !(sy > 0)) sx = sy = 1;
  // Cairo goes from device to backend space by scale, then offset; this solves for the device
  // value. With a limit of 1000, scale 2 and offset 10, the x range is -505 to 495.
  return {(-kMaxBackend - ox) / sx, (-kMaxBackend - oy) / sy, (kMaxBackend - ox) / sx,
          (kMaxBackend - oy) / sy};
}

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Emits a device-space path. Moving every point onto the box is a continuous
// retraction that never passes through the box's inside, so the winding number
// of every inside point, and with it every fill and clip there, is unchanged.
class Emitter {
 public:
  Emitter(cairo_t* cr, Box box) : cr_(cr), box_(box) {}

  void moveTo(Point p) {
    // The unclamped point is kept, because the next segment's crossings must be worked out from
    // the original path.
    last_ = p;
    Point c = clampToBox(p);
    cairo_move_to(cr_, c.x, c.y);
  }

  // A straight segment maps under the retraction to a broken line whose
  // corners are where it crosses the lines x = ±L and y = ±L.
  void lineTo(Point q) {
    Point p = last_;
    // The box is convex, so a segment with both ends inside never leaves it and needs no corners.
    if (!inside(p) || !inside(q)) {
      double ts[4];
      int n = 0;
      auto cross = [&](double a, double b, double edge) {
        // Counts only ends strictly on opposite sides, so b - a is not zero. From 0 to 40 with the
        // edge at 10, t is 0.25.
        if ((a - edge) * (b - edge) < 0) ts[n++] = (edge - a) / (b - a);
      };
      cross(p.x, q.x, box_.x0);
      cross(p.x, q.x, box_.x1);
      cross(p.y, q.y, box_.y0);
      cross(p.y, q.y, box_.y1);
      for (int i = 1; i < n; ++i) {  // at most four: insertion sort
        for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
      }
      // Corners must follow the segment's direction. In a box of ±10, the line from (0,0) to
      // (20,40) crosses y = 10 at t = 0.25 and x = 10 at t = 0.5, giving (5,10), then (10,10).
      for (int i = 0; i < n; ++i) {
        Point c = clampToBox({p.x + (q.x - p.x) * ts[i], p.y + (q.y - p.y) * ts[i]});
        cairo_line_to(cr_, c.x, c.y);
      }
    }
    Point c = clampToBox(q);
    cairo_line_to(cr_, c.x, c.y);
    last_ = q;
  }

  void curveTo(Point c1, Point c2, Point q, int depth = 0) {
    Point p = last_;
    // A Bézier curve stays within the hull of its four points, so if all are inside it can go to
    // cairo unchanged.
    if (inside(p) && inside(c1) && inside(c2) && inside(q)) {
      cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, q.x, q.y);
      last_ = q;
      return;
    }
    // Wholly beyond one edge, the curve and its chord retract onto the same
    // line, so the chord will do; so will a tiny piece at the split limit.
    auto beyond = [&](auto coord, double edge, bool above) {
      Point pts[4] = {p, c1, c2, q};
      for (const Point& pt : pts) {
        double v = coord(pt);
        if (above ? v <= edge : v >= edge) return false;
      }
      return true;
    };
    auto x = [](const Point& pt) { return pt.x; };
    auto y = [](const Point& pt) { return pt.y; };
    if (depth >= kMaxSplitDepth || beyond(x, box_.x1, true) || beyond(x, box_.x0, false) ||
        beyond(y, box_.y1, true) || beyond(y, box_.y0, false)) {
      lineTo(q);
      return;
    }
    // Splits the curve at its halfway parameter by repeated midpoints. For x values 0, 0, 8, 8 the
    // halves are 0, 0, 2, 4 and 4, 6, 8, 8.
    Point ab = mid(p, c1), bc = mid(c1, c2), cd = mid(c2, q);
    Point abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
    // The first half must go first: it leaves last_ at m, where the second half starts.
    curveTo(ab, abc, m, depth + 1);
    curveTo(bcd, cd, q, depth + 1);
  }

  void close() { cairo_close_path(cr_); }
  void setLast(Point p) { last_ = p; }

 private:
  bool inside(Point p) const {
    return p.x >= box_.x0 && p.x <= box_.x1 && p.y >= box_.y0 && p.y <= box_.y1;
  }
  Point clampToBox(Point p) const {
    return {std::clamp(p.x, box_.x0, box_.x1), std::clamp(p.y, box_.y0, box_.y1)};
  }

  cairo_t* cr_;
  Box box_;
  Point last_{};
};

}  // namespace

bool isValidSurfaceSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

bool isValidSurfaceSize(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
         width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

bool isUsableMatrix(const cairo_matrix_t& m) {
  // Cairo's own test: a finite, non-zero determinant.
  double det = m.xx * m.yy - m.yx * m.xy;
  if (!toTransform(m).isFinite() || !std::isfinite(det) || det == 0) return false;
  // Inverting works in place, hence the copy. A tiny determinant can pass the test above and still
  // overflow the inverse.
  cairo_matrix_t inverse = m;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
  return toTransform(inverse).isFinite();
}

bool isInRange(cairo_t* cr, Point user) {
  double x = user.x, y = user.y;
  cairo_user_to_device(cr, &x, &y);
  Box box = boxFor(cr);
  return std::isfinite(x) && std::isfinite(y) && x >= box.x0 && x <= box.x1 && y >= box.y0 &&
         y <= box.y1;
}

double backendScale(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  // Takes the longer image of the two unit vectors. A matrix scaling by 3 and 4 on a device scale
  // of 2 gives 8.
  return std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy)) * std::max(sx, sy);
}

void setDash(cairo_t* cr, double phase, std::span<const double> lengths) {
  bool usable = !lengths.empty();
  double total = 0;
  for (double v : lengths) {
    if (!std::isfinite(v) || v < 0) usable = false;
    else total += v;
  }
  // Falls back to a solid line. Cairo answers a negative or all-zero pattern with an error that
  // sticks to the context and stops later drawing.
  if (!usable || !(total > 0) || !std::isfinite(total)) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), std::isfinite(phase) ? phase : 0);
}

void strokeWithinLimits(cairo_t* cr) {
  const double width = cairo_get_line_width(cr);
  // Line width is in user units, so the backend limit is divided by the scale. The old width is
  // put back after the stroke.
  const double limit = kMaxBackendLineWidth / backendScale(cr);
  if (width > limit) cairo_set_line_width(cr, limit);
  cairo_stroke(cr);
  cairo_set_line_width(cr, width);
}

AffineTransform toTransform(const cairo_matrix_t& m) {
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

cairo_matrix_t toMatrix(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

bool setPath(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  AffineTransform t = toTransform(ctm);

  // Device-space copy first, so a non-finite point leaves nothing behind.
  std::vector<PathElement> device = path.transformed(t).elements();
  for (const PathElement& e : device) {
    for (const Point& p : e.points) {
      // Returning here leaves the caller's matrix untouched and the current path empty. Points of
      // a closeSubpath are not used below, so they are not tested.
      if (e.kind != PathElementKind::closeSubpath && !finite(p)) return false;
    }
  }

  // The points are already in device space; the caller's matrix would transform them a second
  // time.
  cairo_identity_matrix(cr);
  Emitter out(cr, boxFor(cr));
  Point current{}, start{};
  for (const PathElement& e : device) {
    switch (e.kind) {
      case PathElementKind::moveTo:
        out.moveTo(e.points[0]);
        current = start = e.points[0];
        break;
      case PathElementKind::lineTo:
        out.lineTo(e.points[0]);
        current = e.points[0];
        break;
      case PathElementKind::quadCurveTo: {
        Point c = e.points[0], q = e.points[1];
        // Raises the quadratic to the equivalent cubic: from x = 0 with control 3 and end 6, the
        // controls are 2 and 4.
        Point c1{current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y)};
        Point c2{q.x + 2.0 / 3.0 * (c.x - q.x), q.y + 2.0 / 3.0 * (c.y - q.y)};
        out.curveTo(c1, c2, q);
        current = q;
        break;
      }
      case PathElementKind::curveTo:
        out.curveTo(e.points[0], e.points[1], e.points[2]);
        current = e.points[2];
        break;
      case PathElementKind::closeSubpath:
        out.close();
        current = start;
        // A segment that follows without a moveTo continues from the start of the closed subpath.
        out.setLast(start);
        break;
    }
  }
  // Cairo holds the path in device space, so restoring the matrix does not move it.
  cairo_set_matrix(cr, &ctm);
  return true;
}

}  // namespace lumard::graphics::cairo_limits
