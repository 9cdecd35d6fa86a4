// What a sequence diagram draws again and again: participant symbols, message
// heads, fragment frames and autonumber text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/sequence/SequenceLayout.h"

namespace lumard::SequenceLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

// The path moves into a shared, constant object, so copies of the item share one outline. An
// absent fill or stroke leaves that part of the drawing out.
DiagramItem shape(Path path, std::optional<DiagramPaint> fill, std::optional<DiagramPaint> stroke, double width,
                  std::vector<double> dash = {}) {
  return {DiagramShape{std::make_shared<const Path>(std::move(path)), fill, stroke, width, std::move(dash)}};
}

DiagramItem outline(Path path, double width, DiagramPaint fill = DiagramPaint::of(Role::nodeFill)) {
  return shape(std::move(path), fill, DiagramPaint::of(Role::nodeStroke), width);
}

DiagramItem strokes(Path path, double width) {
  return shape(std::move(path), std::nullopt, DiagramPaint::of(Role::nodeStroke), width);
}

// Takes the items by value so that they can be moved out one by one; a caller that still needs its
// own vector must pass a copy.
void append(std::vector<DiagramItem> &to, std::vector<DiagramItem> items) {
  for (DiagramItem &item : items) to.push_back(std::move(item));
}

Path polyline(std::initializer_list<Point> points) {
  Path p;
  p.addLines(points);
  return p;
}

Path segment(Point a, Point b) { return polyline({a, b}); }

Path closed(std::initializer_list<Point> points) {
  Path p = polyline(points);
  p.closeSubpath();
  return p;
}

Rect circle(Point centre, double radius) {
  return {{centre.x - radius, centre.y - radius}, {2 * radius, 2 * radius}};
}

// The label centred on `c` with its top at `top`.
std::vector<DiagramItem> labelBelow(const DiagramText::Block &label, double c, double top) {
  // The text block is placed by its centre, hence the half height. The ink is the plain text
  // colour, not inkOn, because this label stands below the symbol and not on its fill.
  return label.items({c, top + label.size.height / 2}, DiagramPaint::of(Role::text));
}

// A header's own colour, or the theme's.
DiagramPaint fillOf(const Actor &actor) {
  return actor.fill ? DiagramPaint::custom(*actor.fill) : DiagramPaint::of(Role::nodeFill);
}

// Text on a header's fill.
DiagramPaint inkOn(const Actor &actor) {
  // A custom fill may be light or dark, so the ink is derived from it; the theme's fill goes with
  // the theme's text colour.
  return actor.fill ? DiagramPaint::contrasting(*actor.fill) : DiagramPaint::of(Role::text);
}

// Circle symbols: boundary (a bar on its left), control (an arrowhead on
// top) and entity (an underline).
std::vector<DiagramItem> roundSymbol(Symbol kind, double c, double t, const DiagramText::Block &label,
                                     const DiagramPaint &fill) {
  // The boundary's circle moves 6 right to make room for its bar. The drawing then runs from c -
  // 18 (the bar) to c + 20 (the circle's edge), the two distances reach gives for it.
  const double g = kind == Symbol::boundary ? c + 6 : c;
  std::vector<DiagramItem> out{outline(Path::ellipse(circle({g, t + 18}, 14)), 1.5, fill)};
  Path mark;
  if (kind == Symbol::boundary) {
    mark = segment({g - 24, t + 4}, {g - 24, t + 32});
    mark.addLines({{g - 24, t + 18}, {g - 14, t + 18}});
  } else if (kind == Symbol::control) {
    mark = polyline({{g + 4, t - 1}, {g - 3, t + 4}, {g + 4, t + 9}});
  } else {
    mark = segment({g - 14, t + 34}, {g + 14, t + 34});
  }
  out.push_back(strokes(std::move(mark), 1.5));
  // The layout reserves 36 plus the label's height plus 10 for these symbols, so a label starting
  // at 40 ends at least 6 above the header's bottom. Moving it means changing symbolRoom too; the
  // same holds for the stick figure and the database.
  append(out, labelBelow(label, c, t + 40));
  return out;
}

std::vector<DiagramItem> stickFigure(double c, double t, const DiagramText::Block &label, const DiagramPaint &fill) {
  const Rect headCircle{{c - 7, t + 2}, {14, 14}};
  // The head is filled here without an outline, then traced again in the figure's path, so that
  // one stroke draws head and limbs and the fill stays within the head.
  std::vector<DiagramItem> out{shape(Path::ellipse(headCircle), fill, std::nullopt, 0)};
  Path figure = Path::ellipse(headCircle);
  figure.addLines({{c, t + 16}, {c, t + 30}});
  figure.addLines({{c - 12, t + 21}, {c + 12, t + 21}});
  figure.addLines({{c - 10, t + 42}, {c, t + 30}, {c + 10, t + 42}});
  out.push_back(strokes(std::move(figure), 1.5));
  append(out, labelBelow(label, c, t + 46));
  return out;
}

}  // namespace

// Draws a participant at its header and, with another top, at its foot. The actor, the round
// symbols and the database have fixed sizes with the label underneath and ignore the height; the
// others fill the box and hold the label inside.
std::vector<DiagramItem> symbol(const Actor &actor, double top, double height) {
  const double c = actor.center, w = actor.width;
  const Rect box{{c - w / 2, top}, {w, height}};
  const DiagramPaint fill = fillOf(actor);
  std::vector<DiagramItem> out;
  switch (actor.symbol) {
    case Symbol::actor: return stickFigure(c, top, actor.label, fill);
    case Symbol::boundary:
    case Symbol::control:
    case Symbol::entity: return roundSymbol(actor.symbol, c, top, actor.label, fill);
    case Symbol::database:
      out.push_back(outline(NodeShape(NodeShape::cylinder).path({{c - 18, top + 2}, {36, 38}}), 1.5, fill));
      append(out, labelBelow(actor.label, c, top + 44));
      return out;
    case Symbol::queue: out.push_back(outline(NodeShape(NodeShape::horizontalCylinder).path(box), 1, fill)); break;
    case Symbol::collections:
      // The shadow box, 5 right and 5 up, goes first so that the front box from the next case
      // covers most of it.
      out.push_back(outline(Path::roundedRect(box.offsetBy(5, -5), 3, 3), 1, fill));
      [[fallthrough]];
    case Symbol::participant: out.push_back(outline(Path::roundedRect(box, 3, 3), 1, fill)); break;
  }
  append(out, actor.label.items({c, top + height / 2}, inkOn(actor)));
  return out;
}

// How far the drawing extends from the lifeline, which is where the layout ends an arrow that
// meets a header. The numbers repeat the geometry in symbol: the arms reach 12, the circles have
// radius 14, and the database is 36 wide. A change there must be made here as well.
double reach(const Actor &actor, bool right) {
  switch (actor.symbol) {
    case Symbol::actor: return 12;
    case Symbol::boundary: return right ? 20 : 18;
    case Symbol::control:
    case Symbol::entity: return 14;
    case Symbol::database: return 18;
    case Symbol::collections: return actor.width / 2 + (right ? 5 : 0);  // the shadow box
    default: return actor.width / 2;
  }
}

std::vector<DiagramItem> head(Head code, Point tip, double d, const DiagramPaint &paint) {
  // d is 1 for an arrow pointing right and -1 for one pointing left, and b is the head's back
  // edge. With the tip at x = 100 and d = -1, b is 110.
  const double x = tip.x, y = tip.y, b = x - 10 * d;
  auto filled = [&](Path p) { return std::vector<DiagramItem>{shape(std::move(p), paint, paint, 1)}; };
  auto stroked = [&](Path p) { return std::vector<DiagramItem>{shape(std::move(p), std::nullopt, paint, 1.5)}; };
  switch (code) {
    case Head::none: return {};
    case Head::filled: return filled(closed({{x, y}, {b, y - 4.5}, {b, y + 4.5}}));
    case Head::cross: {
      // The cross is centred 5 behind the tip, so its arms stop half a point short of it.
      const double cx = x - 5 * d;
      Path p = segment({cx - 4.5, y - 4.5}, {cx + 4.5, y + 4.5});
      p.addLines({{cx - 4.5, y + 4.5}, {cx + 4.5, y - 4.5}});
      return stroked(std::move(p));
    }
    case Head::open: return stroked(polyline({{b, y - 5}, {x, y}, {b, y + 5}}));
    // Upper and lower refer to the page, not to the arrow's direction: the upper half lies at
    // smaller y whichever way the arrow points.
    case Head::upperHalf: return filled(closed({{x, y}, {b, y - 5}, {b, y}}));
    case Head::lowerHalf: return filled(closed({{x, y}, {b, y + 5}, {b, y}}));
    case Head::upperHalfOpen: return stroked(segment({x, y}, {b, y - 5}));
    case Head::lowerHalfOpen: return stroked(segment({x, y}, {b, y + 5}));
  }
  return {};
}

// Kept apart from the labels because the layout draws these lines beneath the activation bars and
// the labels above them, with text backings in between.
std::vector<DiagramItem> frameOutline(const Rect &frame, const std::vector<Branch> &branches) {
  std::vector<DiagramItem> out{shape(Path::rect(frame), std::nullopt, DiagramPaint::of(Role::nodeStroke), 1.5, {2, 2})};
  for (const Branch &branch : branches)
    out.push_back(shape(segment({frame.minX(), branch.y}, {frame.maxX(), branch.y}), std::nullopt,
                        DiagramPaint::of(Role::nodeStroke), 1.5, {3, 3}));
  return out;
}

// Places the title and branch texts for two users: frameLabels draws them, and the layout guards
// the same rectangles against crossing lines. Computing both from here keeps the backings under
// the text.
std::vector<FrameText> frameTexts(const Rect &frame, const DiagramText::Block &tag,
                                  const std::optional<DiagramText::Block> &title,
                                  const std::vector<Branch> &branches, const DiagramText &text) {
  const double x = frame.minX(), y = frame.minY();
  // The tag's width and height, worked out again in frameLabels; the two must agree. For a tag
  // text 24 by 14 they are 40 and 20, so a title 100 wide is centred no further left than x + 100,
  // which leaves 10 between it and the tag.
  const double p = tag.size.width + 16, q = tag.size.height + 6;
  std::vector<FrameText> out;
  // Centred on the tag, but a title of several lines hangs from just below
  // the frame's top, inside the row kept for it, never above the frame.
  if (title)
    out.push_back({*title, {std::max(frame.midX(), x + p + 10 + title->size.width / 2),
                            y + std::max(q / 2, title->size.height / 2 + 3)}});
  for (const Branch &branch : branches) {
    // A branch without a label keeps its separator line but gets no text, not even empty brackets.
    if (branch.label.empty()) continue;
    DiagramText::Block label = text.block("[" + branch.label + "]", false, false);
    const double middle = branch.y + 4 + label.size.height / 2;
    out.push_back({std::move(label), {frame.midX(), middle}});
  }
  return out;
}

std::vector<DiagramItem> frameLabels(const Rect &frame, const DiagramText::Block &tag,
                                     const std::optional<DiagramText::Block> &title,
                                     const std::vector<Branch> &branches, const DiagramText &text) {
  const double x = frame.minX(), y = frame.minY();
  const double p = tag.size.width + 16, q = tag.size.height + 6;
  const DiagramPaint ink = DiagramPaint::of(Role::text);
  std::vector<DiagramItem> out{
      outline(closed({{x, y}, {x + p, y}, {x + p, y + q - 6}, {x + p - 6, y + q}, {x, y + q}}), 1)};
  append(out, tag.items({x + p / 2, y + q / 2}, ink));
  for (const FrameText &t : frameTexts(frame, tag, title, branches, text)) append(out, t.block.items(t.centre, ink));
  return out;
}

std::vector<DiagramItem> frameItems(const Rect &frame, const DiagramText::Block &tag,
                                    const std::optional<DiagramText::Block> &title,
                                    const std::vector<Branch> &branches, const DiagramText &text) {
  std::vector<DiagramItem> out = frameOutline(frame, branches);
  append(out, frameLabels(frame, tag, title, branches, text));
  return out;
}

std::string numberText(float value) {
  const double v = value;
  // The finiteness and size tests come before the cast, since converting a value long long cannot
  // hold is undefined. So 3.0 reads "3" and not "3.0", while 2e9 goes on to the general format and
  // reads "2e+09".
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e9) return std::to_string(static_cast<long long>(v));
  // std::to_chars is C's "%g" in the C locale; snprintf would follow the
  // process locale, which a desktop start-up sets from the environment.
  char buffer[64];
  // Six digits hide the noise of widening a float: 2.1f is about 2.0999999 as a double but still
  // prints as "2.1".
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
  // to_chars writes no terminating null, so the end pointer sets the length.
  return std::string(buffer, done.ptr);
}

// The index is the element's fragment code, so the order is fixed. Codes 3 and 4 share "par", and
// 7 is blank because the layout draws that kind as a tint without a tag. A code outside the table,
// such as -1 or 9, gives the last word, "try"; a word added at the end would become that fallback.
const char *fragmentWord(int code) {
  static const char *const words[] = {"loop", "alt", "opt", "par", "par", "critical", "break", "", "try"};
  constexpr int count = sizeof words / sizeof *words;
  return words[code < 0 || code >= count ? count - 1 : code];
}

}  // namespace lumard::SequenceLayout
