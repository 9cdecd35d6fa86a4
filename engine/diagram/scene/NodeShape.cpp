/*
 * Turns a shape name and a label's measurements into a node's box, its drawn outline and the
 * points where edges meet it. A name becomes a kind, size() wraps that kind's box round the label,
 * and path() and polygon() then draw in the placed rectangle, reading slants and notches back from
 * its height. The corner list serves the straight-edged outlines, covers() and exitFrom() alike,
 * so moving a corner there moves the drawing and the edge ends together. Ellipses and cylinder
 * ends are the curves solved by equation instead, and their formulas must agree with what path()
 * draws. Nothing is kept between calls: each result follows from the kind and the arguments.
 */
#include "engine/diagram/scene/NodeShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "engine/diagram/scene/ShapeExit.h"

namespace lumard {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

// Kinds whose outer outline is the full ellipse in their rectangle. exitFrom() solves these by
// equation, since polygon() gives only their bounding box; a kind added here must also be drawn as
// that ellipse by path().
bool roundKind(NodeShape::Kind kind) {
  return kind == NodeShape::circle || kind == NodeShape::doubleCircle || kind == NodeShape::ellipse ||
         kind == NodeShape::smallCircle || kind == NodeShape::filledCircle || kind == NodeShape::crossedCircle;
}

struct Alias {
  std::string_view name;
  NodeShape::Kind kind;
};

// Names must be lower case here, because named() lowers the query but not the table. The first
// match wins, so a repeated name would leave its later entry unreachable. The kind asymmetric has
// no name in the table and can only be set directly.
constexpr Alias aliases[] = {
    {"rect", NodeShape::rect}, {"rectangle", NodeShape::rect}, {"proc", NodeShape::rect},
    {"process", NodeShape::rect}, {"square", NodeShape::rect},
    {"rounded", NodeShape::round}, {"event", NodeShape::round}, {"task", NodeShape::round},
    {"stadium", NodeShape::stadium}, {"pill", NodeShape::stadium}, {"terminal", NodeShape::stadium},
    {"action", NodeShape::stadium},
    {"fr-rect", NodeShape::subroutine}, {"subproc", NodeShape::subroutine}, {"subprocess", NodeShape::subroutine},
    {"subroutine", NodeShape::subroutine}, {"framed-rectangle", NodeShape::subroutine}, {"tool", NodeShape::subroutine},
    {"cyl", NodeShape::cylinder}, {"cylinder", NodeShape::cylinder}, {"database", NodeShape::cylinder},
    {"db", NodeShape::cylinder},
    {"circle", NodeShape::circle}, {"circ", NodeShape::circle},
    {"dbl-circ", NodeShape::doubleCircle}, {"double-circle", NodeShape::doubleCircle},
    {"fr-circ", NodeShape::doubleCircle}, {"framed-circle", NodeShape::doubleCircle}, {"stop", NodeShape::doubleCircle},
    {"sm-circ", NodeShape::smallCircle}, {"small-circle", NodeShape::smallCircle}, {"start", NodeShape::smallCircle},
    {"f-circ", NodeShape::filledCircle}, {"filled-circle", NodeShape::filledCircle},
    {"junction", NodeShape::filledCircle},
    {"cross-circ", NodeShape::crossedCircle}, {"crossed-circle", NodeShape::crossedCircle},
    {"summary", NodeShape::crossedCircle},
    {"diam", NodeShape::rhombus}, {"diamond", NodeShape::rhombus}, {"decision", NodeShape::rhombus},
    {"question", NodeShape::rhombus},
    {"hex", NodeShape::hexagon}, {"hexagon", NodeShape::hexagon}, {"prepare", NodeShape::hexagon},
    {"connector", NodeShape::hexagon},
    {"lean-r", NodeShape::leanRight}, {"lean-right", NodeShape::leanRight}, {"in-out", NodeShape::leanRight},
    {"input", NodeShape::leanRight},
    {"lean-l", NodeShape::leanLeft}, {"lean-left", NodeShape::leanLeft}, {"out-in", NodeShape::leanLeft},
    {"trap-b", NodeShape::trapezoid}, {"trapezoid-bottom", NodeShape::trapezoid}, {"priority", NodeShape::trapezoid},
    {"trapezoid", NodeShape::trapezoid},
    {"trap-t", NodeShape::trapezoidAlt}, {"trapezoid-top", NodeShape::trapezoidAlt},
    {"manual", NodeShape::trapezoidAlt}, {"inv-trapezoid", NodeShape::trapezoidAlt},
    {"doc", NodeShape::document}, {"document", NodeShape::document}, {"refdoc", NodeShape::document},
    {"lin-doc", NodeShape::linedDocument}, {"lined-document", NodeShape::linedDocument},
    {"tag-doc", NodeShape::taggedDocument}, {"tagged-document", NodeShape::taggedDocument},
    {"docs", NodeShape::stackedDocument}, {"documents", NodeShape::stackedDocument},
    {"st-doc", NodeShape::stackedDocument}, {"stacked-document", NodeShape::stackedDocument},
    {"text", NodeShape::text},
    {"fork", NodeShape::fork}, {"join", NodeShape::fork},
    {"hourglass", NodeShape::hourglass}, {"collate", NodeShape::hourglass},
    {"notch-rect", NodeShape::notchedRect}, {"notched-rectangle", NodeShape::notchedRect},
    {"card", NodeShape::notchedRect},
    {"lin-rect", NodeShape::linedRect}, {"lined-rectangle", NodeShape::linedRect}, {"lin-proc", NodeShape::linedRect},
    {"lined-process", NodeShape::linedRect}, {"shaded-process", NodeShape::linedRect},
    {"tag-rect", NodeShape::taggedRect}, {"tagged-rectangle", NodeShape::taggedRect},
    {"tag-proc", NodeShape::taggedRect}, {"tagged-process", NodeShape::taggedRect},
    {"bolt", NodeShape::bolt}, {"com-link", NodeShape::bolt}, {"lightning-bolt", NodeShape::bolt},
    {"delay", NodeShape::delay}, {"half-rounded-rectangle", NodeShape::delay},
    {"h-cyl", NodeShape::horizontalCylinder}, {"horizontal-cylinder", NodeShape::horizontalCylinder},
    {"das", NodeShape::horizontalCylinder}, {"direct-access-storage", NodeShape::horizontalCylinder},
    {"lin-cyl", NodeShape::linedCylinder}, {"lined-cylinder", NodeShape::linedCylinder},
    {"disk", NodeShape::linedCylinder},
    {"curv-trap", NodeShape::curvedTrapezoid}, {"curved-trapezoid", NodeShape::curvedTrapezoid},
    {"display", NodeShape::curvedTrapezoid},
    {"div-rect", NodeShape::dividedRect}, {"divided-rectangle", NodeShape::dividedRect},
    {"div-proc", NodeShape::dividedRect}, {"divided-process", NodeShape::dividedRect},
    {"tri", NodeShape::triangle}, {"triangle", NodeShape::triangle}, {"extract", NodeShape::triangle},
    {"flip-tri", NodeShape::flippedTriangle}, {"flipped-triangle", NodeShape::flippedTriangle},
    {"manual-file", NodeShape::flippedTriangle},
    {"win-pane", NodeShape::windowPane}, {"window-pane", NodeShape::windowPane},
    {"internal-storage", NodeShape::windowPane},
    {"flag", NodeShape::flag}, {"paper-tape", NodeShape::flag},
    {"bow-rect", NodeShape::bowRect}, {"bow-tie-rectangle", NodeShape::bowRect}, {"stored-data", NodeShape::bowRect},
    {"notch-pent", NodeShape::notchedPentagon}, {"notched-pentagon", NodeShape::notchedPentagon},
    {"loop-limit", NodeShape::notchedPentagon},
    {"st-rect", NodeShape::stackedRect}, {"stacked-rectangle", NodeShape::stackedRect},
    {"procs", NodeShape::stackedRect}, {"processes", NodeShape::stackedRect},
    {"sl-rect", NodeShape::slopedRect}, {"sloped-rectangle", NodeShape::slopedRect},
    {"manual-input", NodeShape::slopedRect},
    {"brace", NodeShape::brace}, {"brace-l", NodeShape::brace}, {"comment", NodeShape::brace},
    {"brace-r", NodeShape::braceRight},
    {"braces", NodeShape::braces},
    {"odd", NodeShape::odd},
    {"usecase", NodeShape::ellipse},
};

// The arc of the ellipse in `r` from angle `from` to `to` (radians; y down,
// so pi/2 is the bottom), continuing the current sub-path with a line to its
// start. Built from cubic pieces of at most a quarter turn each.
void ellipseArc(Path &p, const Rect &r, double from, double to) {
  const double cx = r.midX(), cy = r.midY(), a = r.size.width / 2, b = r.size.height / 2;
  auto at = [&](double t) { return Point{cx + a * std::cos(t), cy + b * std::sin(t)}; };
  p.lineTo(at(from));
  // The small subtraction keeps an exact quarter or half turn from being rounded up to an extra
  // piece: a sweep of pi gives 2, not 3. A zero sweep still gets one piece.
  const int pieces = std::max(1, int(std::ceil(std::fabs(to - from) / (M_PI / 2) - 1e-9)));
  const double step = (to - from) / pieces;
  // The usual handle length for a cubic that follows a circular arc, about 0.552 of the radius for
  // a quarter turn. It takes the sign of the step, so arcs running backwards, as on the cylinder,
  // need no separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double t0 = from + i * step, t1 = t0 + step;
    const Point c1{cx + a * (std::cos(t0) - k * std::sin(t0)), cy + b * (std::sin(t0) + k * std::cos(t0))};
    const Point c2{cx + a * (std::cos(t1) + k * std::sin(t1)), cy + b * (std::sin(t1) - k * std::cos(t1))};
    p.curveTo(c1, c2, at(t1));
  }
}

// Walks down the left side, along the base, up the right side and back over the lid, then adds the
// front rim. Each end is half of an ellipse 2 * cap high, so the straight sides stop one cap short
// of the box at top and bottom. The rim runs left to right through its low point, turning the same
// way as the body, so a non-zero fill leaves no hole under the lid.
Path cylinderPath(const Rect &r) {
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY(), w = r.size.width;
  const double cap = NodeShape::cylinderCap(w);
  const Rect bottom{{x0, y1 - 2 * cap}, {w, 2 * cap}};
  const Rect top{{x0, y0}, {w, 2 * cap}};
  Path p;
  p.moveTo({x0, y0 + cap});
  p.lineTo({x0, y1 - cap});
  ellipseArc(p, bottom, M_PI, 0);  // left end, through the bottom, right end
  p.lineTo({x1, y0 + cap});
  ellipseArc(p, top, 0, -M_PI);  // right end, through the top, left end
  p.closeSubpath();
  // The lid's visible front rim, an open sub-path.
  p.moveTo({x0, y0 + cap});
  ellipseArc(p, top, M_PI, 0);
  return p;
}

// Three sheets, each 5 up and right of the one in front of it, the front
// one in (x0, y0 + 10) to (x1 - 10, y1), with a wavy foot for documents.
// The back sheets show only their top and right edges. Every sub-path
// turns the same way, so the non-zero fill is the union of the sheets.
Path stackedSheets(const Rect &r, bool documents) {
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  Path p;
  // The rearmost sheet goes first. With d = 10 it touches the top and right of `r`, with d = 5 it
  // lies half way, and each sheet is 10 narrower and 10 lower than `r`.
  for (const double d : {10.0, 5.0}) {
    const double left = x0 + d, top = y0 + 10 - d, right = x1 - 10 + d, bottom = y1 - d;
    // The line starts and stops where the next sheet forward, 5 lower and 5 further left, begins
    // to hide this one. Left open, it strokes only the visible edges, while a fill closes it along
    // a diagonal.
    p.addLines({{left, top + 5}, {left, top}, {right, top}, {right, bottom}, {right - 5, bottom}});
  }
  const double right = x1 - 10, top = y0 + 10;
  if (!documents) {
    p.addLines({{x0, y1}, {x0, top}, {right, top}, {right, y1}});
    p.closeSubpath();
    return p;
  }
  // The foot dips below its line on the left and rises on the right, and
  // its lowest point is the node's bottom.
  const double wave = std::min(r.size.height / 12, 6.0), foot = y1 - wave, w = right - x0;
  p.addLines({{x0, foot}, {x0, top}, {right, top}, {right, foot}});
  // The foot is drawn from right to left. The two control points lie opposite each other about the
  // middle point, so the curves join there without a kink.
  p.quadCurveTo({right - w / 4, foot - 2 * wave}, {x0 + w / 2, foot});
  // A quadratic curve with level ends goes only half way to its control point, so an offset of 2 *
  // wave dips by just wave and touches y1. At a height of 60, wave is 5, the foot line lies 5
  // above y1 and the curve reaches down exactly those 5.
  p.quadCurveTo({x0 + w / 4, foot + 2 * wave}, {x0, foot});
  p.closeSubpath();
  return p;
}

// Adds a separate open sub-path, which encloses no area: the inner lines show in the stroke and
// leave the fill unchanged.
void addSegment(Path &p, Point a, Point b) {
  p.moveTo(a);
  p.lineTo(b);
}

// A box with its left side pulled in to a point h / 2 deep at mid height. In a box 40 tall the
// notch reaches 20 in; when the box is narrower than it is tall, the notch passes the centre.
std::vector<Point> asymmetricPolygon(double x0, double x1, double y0, double y1, double h, double ym) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0 + h / 2, ym}};
}

}  // namespace

// Equal to 25w / (w + 125), so it rises with the width but stays below 25: about 11.1 at 100 wide
// and 12.5 at 125. size(), cylinderPath() and exitFrom() all take the cap from here, which keeps
// the room, the drawing and the edge ends in step.
double NodeShape::cylinderCap(double w) { return (w / 2) / (w / 50 + 2.5); }

double NodeShape::notchRoom(const Rect &r, double labelWidth) const {
  if (kind != asymmetric && kind != odd) return 0;
  // The notch's tip plus 4, less the centred label's left edge; a negative result means there is
  // already room. An asymmetric node for a 100 by 60 label is 170 by 80, so the tip plus 4 is at
  // 44, the label starts at 35 and it moves by 9. For a 100 by 20 label the result is -1, clamped
  // to 0.
  return std::max(0.0, r.minX() + r.size.height / 2 + 4 - (r.midX() - labelWidth / 2));
}

NodeShape NodeShape::named(std::string_view name) {
  std::string lowered(name);
  // The cast is needed because std::tolower is undefined for negative values other than EOF, which
  // bytes above 127 become where char is signed.
  for (char &c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const Alias &a : aliases)
    if (a.name == lowered) return a.kind;
  return rect;
}

Size NodeShape::size(Size label) const {
  // The padded label: 15 points of margin at each side and 10 above and below. The cases below add
  // what their outline takes away from this box.
  const double w = label.width + 30, h = label.height + 20, m = std::max(w, h);
  switch (kind) {
    // A hexagon's points take h / 4 at each end, so the extra h / 2 leaves its flat top and bottom
    // exactly w long.
    case stadium: case asymmetric: case hexagon: case flag: case horizontalCylinder: return {w + h / 2, h};
    // Matches the two inner lines path() draws 8 points in from either side, leaving w between
    // them.
    case subroutine: return {w + 16, h};
    // One cap for the lid and one for the base, so the straight sides stay h tall.
    case cylinder: case linedCylinder: return {w, h + 2 * cylinderCap(w)};
    case circle: case crossedCircle: return {m, m};
    // The inner ring is inset by 5 all round, so 10 more keeps that ring m across.
    case doubleCircle: return {m + 10, m + 10};
    // The smallest square diamond that holds the padded box: its corners satisfy w / 2 + h / 2 =
    // (w + h) / 2 and so lie on the slanted sides.
    case rhombus: return {w + h, w + h};
    // The slanted sides lean by at most h / 2 each, so the extra h leaves a column w wide clear of
    // both.
    case leanRight: case leanLeft: case trapezoid: case trapezoidAlt: case curvedTrapezoid: case slopedRect:
      return {w + h, h};
    case ellipse: return {1.2 * w, 1.2 * h};
    case document: case stackedDocument: case linedDocument: case taggedDocument: return {w, 1.2 * h};
    // This and the next two cases are fixed sizes that ignore the label.
    case smallCircle: case filledCircle: return {14, 14};
    case fork: return {70, 10};
    case hourglass: return {30, 30};
    case bolt: return {std::max(w, 40.0), std::max(h, 60.0)};
    case triangle: case flippedTriangle: return {1.6 * m, 1.2 * m};
    case stackedRect: return {w + 10, h + 10};
    case brace: case braceRight: case braces: return {w + 20, h};
    default: return {w, h};
  }
}

// Corners are listed in outline order, with the edge from the last back to the first implied;
// path(), covers() and exitPolygon() depend on that order. Kinds without a case get their box,
// including the round ones and the cylinders, whose curves exitFrom() handles itself.
std::vector<Point> NodeShape::polygon(const Rect &r) const {
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  const double xm = r.midX(), ym = r.midY(), W = r.size.width, H = r.size.height;
  switch (kind) {
    case asymmetric: case odd: return asymmetricPolygon(x0, x1, y0, y1, H, ym);
    case rhombus: return {{xm, y0}, {x1, ym}, {xm, y1}, {x0, ym}};
    case stadium: {
      // Its round ends in short sides, so a line ends on the curve, not on
      // the box's corner beyond it: sides that touch the curve, so that no
      // line stops inside it. Drawn with corners half its height, which a
      // stadium taller than wide cannot take across: its ends are then
      // half ellipses as tall as it is (an ellipse in all).
      constexpr int steps = 8;
      // Each end is split into 8 steps of 22.5 degrees. Corners at the middle of a step are pushed
      // out by 1 / cos(11.25 degrees), about 1.02, which makes the sides touch the curve at the
      // step ends. With a radius of 20 the corners lie about 20.4 from the centre. When H exceeds
      // W, rx is W / 2 and both ends share the centre xm.
      const double rx = std::min(H, W) / 2, ry = H / 2, out_ = 1 / std::cos(M_PI / steps / 2);
      std::vector<Point> out;
      // The right end runs from its top to its bottom and the left end from its bottom to its top,
      // so the straight sides arise from joining one end to the next.
      for (const auto &[cx, from] : {std::pair{x1 - rx, -M_PI / 2}, std::pair{x0 + rx, M_PI / 2}}) {
        out.push_back({cx + rx * std::cos(from), ym + ry * std::sin(from)});
        for (int k = 1; k <= steps; ++k) {
          const double a = from + M_PI * (k - 0.5) / steps;
          out.push_back({cx + out_ * rx * std::cos(a), ym + out_ * ry * std::sin(a)});
        }
        out.push_back({cx + rx * std::cos(from + M_PI), ym + ry * std::sin(from + M_PI)});
      }
      return out;
    }
    case hexagon:
      return {{x0 + H / 4, y0}, {x1 - H / 4, y0}, {x1, ym}, {x1 - H / 4, y1}, {x0 + H / 4, y1}, {x0, ym}};
    case leanRight: return {{x0 + H / 2, y0}, {x1, y0}, {x1 - H / 2, y1}, {x0, y1}};
    // A box whose top falls to the left, no lower than the label's margin.
    case slopedRect: return {{x0, y0 + std::min(H / 4, 10.0)}, {x1, y0}, {x1, y1}, {x0, y1}};
    case leanLeft: return {{x0, y0}, {x1 - H / 2, y0}, {x1, y1}, {x0 + H / 2, y1}};
    case trapezoid: case curvedTrapezoid: return {{x0 + H / 2, y0}, {x1 - H / 2, y0}, {x1, y1}, {x0, y1}};
    case trapezoidAlt: return {{x0, y0}, {x1, y0}, {x1 - H / 2, y1}, {x0 + H / 2, y1}};
    // The order crosses over on purpose: the two diagonals meet at the centre and form a triangle
    // above and one below. Listing the corners round the box would give a plain rectangle.
    case hourglass: return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    case bolt:
      return {{x0 + 0.6 * W, y0}, {x0, ym + 0.1 * H}, {xm, ym + 0.1 * H},
              {x0 + 0.4 * W, y1}, {x1, ym - 0.1 * H}, {xm, ym - 0.1 * H}};
    case triangle: return {{xm, y0}, {x1, y1}, {x0, y1}};
    case flippedTriangle: return {{x0, y0}, {x1, y0}, {xm, y1}};
    case flag: return {{x0, y0}, {x1, y0}, {x1 - H / 4, ym}, {x1, y1}, {x0, y1}};
    case notchedPentagon:
      return {{x0 + H / 4, y0}, {x1 - H / 4, y0}, {x1, y0 + H / 4}, {x1, y1}, {x0, y1}, {x0, y0 + H / 4}};
    default: return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  }
}

bool NodeShape::isRound() const { return roundKind(kind); }

Path NodeShape::path(const Rect &r) const {
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  const double xm = r.midX(), ym = r.midY(), W = r.size.width, H = r.size.height;
  Path p;
  switch (kind) {
    case round: p.addRoundedRect(r, 5, 5); return p;
    case stadium: p.addRoundedRect(r, H / 2, H / 2); return p;
    case subroutine:
      p.addRect(r);
      addSegment(p, {x0 + 8, y0}, {x0 + 8, y1});
      addSegment(p, {x1 - 8, y0}, {x1 - 8, y1});
      return p;
    case cylinder: case linedCylinder: return cylinderPath(r);
    case circle: case ellipse: case smallCircle: case filledCircle: p.addEllipse(r); return p;
    case doubleCircle:
      p.addEllipse(r);
      p.addEllipse(r.insetBy(5, 5));
      return p;
    case crossedCircle: {
      p.addEllipse(r);
      // 0.7071 is close to the square root of one half, which puts the ends of the cross on the
      // circle at 45 degrees. W serves for both directions because size() makes this kind square.
      const double d = 0.7071 * W / 2;
      addSegment(p, {xm - d, ym - d}, {xm + d, ym + d});
      addSegment(p, {xm - d, ym + d}, {xm + d, ym - d});
      return p;
    }
    case linedRect:
      p.addRect(r);
      addSegment(p, {x0 + 8, y0}, {x0 + 8, y1});
      return p;
    case horizontalCylinder:
      // The corner radii make both ends half ellipses H / 4 deep. The ellipse added next is H / 2
      // wide, so its right half follows the right end and its left half shows as the rim of the
      // lid.
      p.addRoundedRect(r, H / 4, H / 2);
      p.addEllipse(Rect{{x1 - H / 2, y0}, {H / 2, H}});
      return p;
    case dividedRect:
      p.addRect(r);
      addSegment(p, {x0, y0 + 0.2 * H}, {x1, y0 + 0.2 * H});
      return p;
    case stackedRect: return stackedSheets(r, false);
    case stackedDocument: return stackedSheets(r, true);
    case windowPane:
      p.addRect(r);
      addSegment(p, {x0 + 10, y0}, {x0 + 10, y1});
      addSegment(p, {x0, y0 + 10}, {x1, y0 + 10});
      return p;
    default: {
      // Plain rectangles and every straight-edged shape: the polygon, closed.
      // `odd` is drawn with the notched polygon its edges attach to.
      p.addLines(polygon(r));
      p.closeSubpath();
      return p;
    }
  }
}

Point NodeShape::boundary(const Rect &r, Point toward) const { return exitFrom(*this, r, {r.midX(), r.midY()}, toward); }

bool NodeShape::concave() const { return kind == asymmetric || kind == odd || kind == flag; }

// Take an asymmetric shape 150 by 40 at the origin. From (10, 20) the ray crosses the notch at x =
// 20 and the right side at 150: two crossings, so outside. From (30, 20) only the right side lies
// ahead, so the point is inside.
bool NodeShape::covers(const Rect &r, Point q) const {
  // Even-odd crossings of a ray to the right.
  const std::vector<Point> corners = polygon(r);
  bool in = false;
  // j trails k by one and starts at the last corner, which brings in the closing edge.
  for (size_t k = 0, j = corners.size() - 1; k < corners.size(); j = k++) {
    const Point a = corners[k], b = corners[j];
    // A corner level with `q` counts as not below it, so the two edges meeting at a notch's tip
    // give one crossing, not two. The same test skips level edges, so the division never meets a
    // zero height.
    if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

namespace {

// Where the line from `c` toward `toward` last leaves the ellipse in `r`
// (the larger root of |(c + t d - m) / (a, b)| = 1); nothing when it
// misses it.
std::optional<Point> exitEllipse(const Rect &r, Point c, Point toward) {
  const double dx = toward.x - c.x, dy = toward.y - c.y;
  const double a = r.size.width / 2, b = r.size.height / 2;
  // Dividing by the half axes turns the ellipse into a unit circle. B is half the usual linear
  // coefficient, which is why the root below has no factors of 2 or 4.
  const double px = (c.x - r.midX()) / a, py = (c.y - r.midY()) / b, qx = dx / a, qy = dy / b;
  const double A = qx * qx + qy * qy, B = px * qx + py * qy, C = px * px + py * py - 1;
  const double t = (-B + std::sqrt(B * B - A * C)) / A;
  // A line that misses gives the square root of a negative number, hence NaN, and lands here, as
  // does a zero direction or an ellipse without width or height.
  if (!std::isfinite(t)) return std::nullopt;
  return Point{c.x + t * dx, c.y + t * dy};
}

}  // namespace

// `toward` gives only a direction: the result may lie beyond it, or short of it when it is outside
// the shape. With both points equal there is no direction, and `from` comes back unchanged. For a
// circle 40 across centred on (20, 20) and a target of (60, 20), A = 4, B = 0 and C = -1, so t =
// 0.5 and the exit is (40, 20).
Point exitFrom(NodeShape shape, const Rect &r, Point from, Point toward) {
  const Point c = from;
  const double dx = toward.x - c.x, dy = toward.y - c.y;
  if (dx == 0 && dy == 0) return c;
  if (roundKind(shape.kind)) {
    // From inside, the line always meets the outline: a rounding miss
    // counts as touching it.
    const double a = r.size.width / 2, b = r.size.height / 2;
    const double px = (c.x - r.midX()) / a, py = (c.y - r.midY()) / b, qx = dx / a, qy = dy / b;
    const double A = qx * qx + qy * qy, B = px * qx + py * qy, C = px * px + py * py - 1;
    const double t = (-B + std::sqrt(std::max(0.0, B * B - A * C))) / A;
    if (!std::isfinite(t)) return c;
    return {c.x + t * dx, c.y + t * dy};
  }
  const Point side = exitPolygon(shape.polygon(r), from, toward);
  if (shape.kind == NodeShape::cylinder || shape.kind == NodeShape::linedCylinder) {
    // A cylinder's lid and base are half ellipses: a line leaving above
    // the lid's rim or below the base's ends on the curve, not on the
    // box round it.
    const double cap = NodeShape::cylinderCap(r.size.width);
    // `side` lies on the bounding box here and serves to tell whether the line leaves through an
    // end or a straight side. On a cylinder 100 wide, the lid 40 right of the middle is about 4.4
    // below the box's top, the gap an edge would otherwise show. If the line misses the ellipse,
    // the box point stands.
    if (side.y < r.minY() + cap)
      return exitEllipse({{r.minX(), r.minY()}, {r.size.width, 2 * cap}}, from, toward).value_or(side);
    if (side.y > r.maxY() - cap)
      return exitEllipse({{r.minX(), r.maxY() - 2 * cap}, {r.size.width, 2 * cap}}, from, toward).value_or(side);
  }
  return side;
}

// Finds the nearest crossing ahead of `from`, so on a notched outline this is the first way out,
// not the last. The corners may run either way round.
Point exitPolygon(const std::vector<Point> &corners, Point from, Point toward) {
  const Point c = from;
  const double dx = toward.x - c.x, dy = toward.y - c.y;
  if (dx == 0 && dy == 0) return c;
  double best = INFINITY;
  for (size_t k = 0; k < corners.size(); ++k) {
    const Point a = corners[k], b = corners[(k + 1) % corners.size()];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double den = dx * ey - dy * ex;
    // Skips edges parallel to the line and edges of no length; written as a negated comparison, it
    // drops NaN as well.
    if (!(std::fabs(den) > 1e-9)) continue;
    // u is the position along the edge, from 0 to 1, and s the distance along the line in units of
    // from-to-toward. The slack allowed on u below keeps a line through a corner from slipping
    // between both edges. In a box 100 by 40, going from (50, 20) toward (250, 20), the right side
    // gives u = 0.5 and s = 0.25, hence x = 100; the left side gives s = -0.25 and is dropped as
    // lying behind.
    const double u = (dy * (a.x - c.x) - dx * (a.y - c.y)) / den;
    const double s = ((a.x - c.x) * ey - (a.y - c.y) * ex) / den;
    // A crossing at the start itself (the hourglass's diagonals meet at
    // the centre) is no way out of the shape.
    if (u < -1e-6 || u > 1.000001 || !(s > 1e-9)) continue;
    if (s < best) best = s;
  }
  // No edge lies ahead, as when `from` is outside and faces away or the corner list is empty; the
  // start is returned, not an infinite point.
  if (!std::isfinite(best)) return c;
  return {c.x + best * dx, c.y + best * dy};
}

}  // namespace lumard
