/*
 * Renders a picture of rectangles and polylines into an in-memory bitmap and writes it out as a
 * PNG. Painting runs back to front: white background, clusters, boxes, then each route with its
 * arrowhead and label, so later shapes cover earlier ones. Colours, line widths and dashes are
 * state on the one shared context, so each stage sets what it needs before drawing.
 */
#include "LayeredPicture.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace lumard::tools {

namespace {

using graphics::Color;
using graphics::Path;
using graphics::Point;
using graphics::Rect;

bool finite(const Rect &r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// Fills with the context's current fill colour, so the caller must set it first. For from (0,0)
// and tip (10,0), the base corners land at (3,3.5) and (3,-3.5).
void arrowHead(graphics::Context &context, Point from, Point tip) {
  double dx = tip.x - from.x, dy = tip.y - from.y, length = std::hypot(dx, dy);
  // Coincident points give no direction to normalise; the negated test also rejects a NaN length.
  if (!(length > 0)) return;
  dx /= length;
  dy /= length;
  const double size = 7, half = 3.5;
  Path head;
  head.moveTo(tip);
  head.lineTo({tip.x - dx * size - dy * half, tip.y - dy * size + dx * half});
  head.lineTo({tip.x - dx * size + dy * half, tip.y - dy * size - dx * half});
  head.closeSubpath();
  context.fill(head);
}

}  // namespace

bool writePicture(const Picture &picture, const std::string &path) {
  const double limit = 32000, side = std::max({picture.size.width, picture.size.height, 1.0});
  // Scale is 2 until the longer side passes 16000; a side of 20000 gives 1.6, or 32000 pixels.
  const double scale = std::min(2.0, limit / side);
  int width = std::max(1, int(std::ceil(picture.size.width * scale)));
  int height = std::max(1, int(std::ceil(picture.size.height * scale)));
  auto bitmap = graphics::BitmapContext::create(width, height, true);
  if (!bitmap) return false;
  bitmap->setFillColor(Color::white(1));
  bitmap->fillRect(Rect{0, 0, double(width), double(height)});
  // Set after the background fill, which is in pixels; everything later uses picture units.
  bitmap->scale(scale, scale);
  bitmap->setLineJoin(graphics::LineJoin::round);
  bitmap->setLineCap(graphics::LineCap::round);

  std::vector<Rect> clusters = picture.clusters;
  // Largest area first keeps nested clusters visible; equal areas keep their input order.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Rect &a, const Rect &b) { return a.width() * a.height() > b.width() * b.height(); });
  for (const Rect &frame : clusters) {
    if (!finite(frame)) continue;
    bitmap->setFillColor(Color::hex(0x3b82f6, 0.06));
    bitmap->fillRect(frame);
    bitmap->setStrokeColor(Color::hex(0x3b6fb6));
    bitmap->setLineWidth(1);
    bitmap->setLineDash(0, {4, 3});
    bitmap->strokeRect(frame);
    // Without this reset, box and route outlines would be dashed too.
    bitmap->setLineDash(0, {});
  }
  for (const Rect &box : picture.boxes) {
    if (!finite(box)) continue;
    bitmap->setFillColor(Color::hex(0xfff4d6));
    bitmap->fillRect(box);
    bitmap->setStrokeColor(Color::hex(0x8a6d1f));
    bitmap->setLineWidth(1.2);
    bitmap->strokeRect(box);
  }
  for (const PictureRoute &route : picture.routes) {
    bitmap->setStrokeColor(Color::hex(0x333333));
    bitmap->setFillColor(Color::hex(0x333333));
    bitmap->setLineWidth(1.2);
    if (route.points.size() >= 2) {
      Path line;
      line.addLines(route.points);
      bitmap->stroke(line);
      // The last segment alone sets the arrow's direction.
      arrowHead(*bitmap, route.points[route.points.size() - 2], route.points.back());
    }
    if (route.label && finite(*route.label)) {
      bitmap->setFillColor(Color::hex(0xe6f4ea));
      bitmap->fillRect(*route.label);
      bitmap->setStrokeColor(Color::hex(0x2e7d32));
      bitmap->setLineWidth(0.8);
      bitmap->strokeRect(*route.label);
    }
  }
  return bitmap->makeImage().writePng(path);
}

}  // namespace lumard::tools
