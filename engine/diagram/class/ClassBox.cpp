// One class box (measured and drawn) and the relation end markers.
#include <algorithm>
#include <cmath>

#include "engine/diagram/class/ClassLayout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/text/TextRows.h"
#include "platform/unicode/Utf.h"

namespace lumard::ClassLayout {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

// Raw values 0 to 5 become a Head by a plain cast; a larger one gives nullopt, so the switches
// below never meet a value outside that range.
std::optional<Head> headOf(uint8_t raw) {
  if (raw > 5) return std::nullopt;
  return Head(raw);
}

// How deep each head reaches back from its tip, matching the shapes in head(): the triangle's base
// is at 14, the diamonds' far corner at 16, and the lollipop is a circle 12 across. The arrow is
// open and takes 0, as does none. Change these numbers together with those shapes.
double setback(Head head) {
  switch (head) {
    case Head::triangle: return 14;
    case Head::filledDiamond:
    case Head::openDiamond: return 16;
    case Head::lollipop: return 12;
    default: return 0;
  }
}

namespace {

// A method's return type, written after its parameters, reads after a
// colon: `placeOrder() Order` shows as `placeOrder() : Order`.
std::string withReturnType(std::string_view text, uint8_t flags) {
  // The last parenthesis is taken, so parentheses inside the parameter list don't end it early.
  const size_t close = text.rfind(')');
  if (!(flags & method) || close == std::string_view::npos) return std::string(text);
  std::string_view type = text.substr(close + 1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  // With nothing after the parenthesis, or a colon already there, the text stays as written and no
  // second colon appears.
  if (type.empty() || type.front() == ':') return std::string(text);
  return std::string(text.substr(0, close + 1)) + " : " + std::string(type);
}

}  // namespace

// Builds the rows for one member. A visibility of 0 adds no mark in front, and an abstract member
// falls back to the upright font when there is no italic one.
std::vector<LinePtr> memberLines(std::string_view text, uint8_t visibility, uint8_t flags, const text::Font &font,
                                 const std::optional<text::Font> &italic, double width) {
  std::u16string shown;
  if (visibility) shown += char16_t(visibility);
  shown += unicode::decodeUtf8(withReturnType(text, flags));
  text::Attributes a;
  a.font = (flags & abstract) && italic ? *italic : font;
  a.foregroundFromContext = true;
  if (flags & isStatic) a.underline = text::UnderlineStyle::single;
  return TextRows::rows(text::AttributedString(std::move(shown), a), TextRows::mostLines, width);
}

Box measure(std::string_view name, const std::vector<std::string> &annotations,
            const std::vector<LumardDiagramElement> &members, const DiagramSource &source, const DiagramText &text,
            double memberWidth) {
  Box box;
  // Annotations go in first so that the name is always title.back(), which pitch() and draw() read
  // for their row metrics.
  for (const std::string &a : annotations) box.title.push_back(text.block("«" + a + "»", false, false));
  box.title.push_back(text.block(name, false, true));
  double width = 0, titles = 0;
  for (const DiagramText::Block &b : box.title) {
    width = std::max(width, b.size.width);
    titles += b.size.height;
  }
  // A class of thousands of members would be a box taller than any page:
  // past the rows a diagram stacks, one muted row counts the rest.
  DiagramBudget::Allowance shown(DiagramBudget::rows);
  size_t leftOut = 0;
  for (const LumardDiagramElement &m : members) {
    std::vector<LinePtr> rows = memberLines(source.text(m.label), uint8_t(m.extra), m.flags, text.font, text.italic, memberWidth);
    // The budget is charged in rows, so a member is laid out before it is asked for. A refused
    // member is dropped whole, and the loop goes on so that leftOut counts members, not rows.
    if (!shown.take(rows.size())) {
      ++leftOut;
      continue;
    }
    for (LinePtr &row : rows) {
      width = std::max(width, row->typographicBounds().width);
      (m.flags & method ? box.methods : box.attributes).push_back(std::move(row));
    }
  }
  // The counting row joins the lowest compartment in use. It has to be added before the rows are
  // counted below, or the box would be one row too short.
  if (leftOut > 0) {
    text::Attributes a;
    a.font = text.font;
    a.foregroundFromContext = true;
    LinePtr more = std::make_shared<const text::Line>(
        text::Line::make(text::AttributedString(DiagramBudget::moreText(leftOut, u"member", u"members"), a)));
    width = std::max(width, more->typographicBounds().width);
    (box.methods.empty() ? box.attributes : box.methods).push_back(std::move(more));
  }
  const double rows = double(box.attributes.size() + box.methods.size());
  const double compartments =
      rows == 0 ? 0 : (text.font.ascent() + text.font.descent()) * 1.2 * rows + 40;
  // The 20s are 10 of padding on each side of the title and rows. The 40 in compartments is 5
  // above and 15 below the rows, for two compartments; rules() and draw() use the same spacing.
  box.size = {std::ceil(width + 20), std::ceil(titles + 20 + compartments)};
  return box;
}

namespace {

// The height of a member row: the name block's line pitch.
double pitch(const Box &box) { return box.title.empty() ? 16 : box.title.back().lineHeight; }

}  // namespace

// Returns either no rules or exactly two: the top of the attributes, then the top of the methods.
// With a title 20 high, two attributes and a pitch of 20, they lie 40 and 40 + 5 + 40 + 15 = 100
// below the top of the box.
std::vector<double> rules(const Box &box, const Rect &r) {
  if (box.attributes.empty() && box.methods.empty()) return {};
  double y = r.minY() + 20;
  for (const DiagramText::Block &b : box.title) y += b.size.height;
  return {y, y + 5 + double(box.attributes.size()) * pitch(box) + 15};
}

std::vector<DiagramItem> draw(const Box &box, const Rect &r, const CSSStyle &style) {
  DiagramScene out;
  GraphDrawing::Canvas c{out};
  const DiagramPaint stroke = style.stroke.value_or(DiagramPaint::of(Role::nodeStroke));
  const DiagramPaint ink = DiagramStyles::textPaint(style);
  c.shape(Path::rect(r), style.fill.value_or(DiagramPaint::of(Role::nodeFill)), stroke,
          style.strokeWidth.value_or(1.2), style.dash.value_or(std::vector<double>{}));
  // Starts at the 10 of top padding; each block is placed by its centre, hence the half height.
  double y = r.minY() + 10;
  for (const DiagramText::Block &b : box.title) {
    c.add(b.items({r.midX(), y + b.size.height / 2}, ink));
    y += b.size.height;
  }
  const std::vector<double> compartments = rules(box, r);
  if (compartments.empty()) return std::move(out.items);
  // Rows take the name block's pitch, their baseline half the extra
  // leading below the row top plus the ascent.
  const double ascent = box.title.empty() ? 12 : box.title.back().ascent;
  // Index 0 is attributes and 1 is methods. Both rules are drawn even if one compartment is empty,
  // which is why measure() reserves the space for both.
  for (size_t k = 0; k < compartments.size(); ++k) {
    c.rule({r.minX(), compartments[k]}, {r.maxX(), compartments[k]}, stroke, 1);
    y = compartments[k] + 5;
    for (const LinePtr &row : k == 0 ? box.attributes : box.methods) {
      // The pitch is taken as 1.2 times the font's height: a pitch of 18 means 15 of text and 3
      // extra, so the baseline drops 1.5 plus the ascent.
      out.items.push_back({DiagramTextLine{row, {r.minX() + 10, y + ascent + (pitch(box) - pitch(box) / 1.2) / 2}, ink}});
      y += pitch(box);
    }
  }
  return std::move(out.items);
}

// Draws the marker at tip, pointing away from `from`.
std::vector<DiagramItem> head(Head head, Point tip, Point from) {
  const double dx = tip.x - from.x, dy = tip.y - from.y;
  // The floor keeps the division defined when both points coincide; the direction is then zero and
  // at() returns the tip itself.
  const double length = std::max(std::hypot(dx, dy), 0.001);
  const Point u{dx / length, dy / length}, n{-u.y, u.x};
  // Steps back from the tip along the line, then sideways. With from at (0, 0) and tip at (100,
  // 0), at(14, 7) is (86, 7).
  auto at = [&](double back, double side) { return Point{tip.x - back * u.x + side * n.x, tip.y - back * u.y + side * n.y}; };
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  const DiagramPaint hollow = DiagramPaint::of(Role::labelBackground);
  Path p;
  std::optional<DiagramPaint> fill;
  switch (head) {
    case Head::none: return {};
    case Head::triangle:
      p.addLines({tip, at(14, 7), at(14, -7)});
      p.closeSubpath();
      fill = hollow;
      break;
    case Head::filledDiamond:
    case Head::openDiamond:
      p.addLines({tip, at(8, 5), at(16, 0), at(8, -5)});
      p.closeSubpath();
      fill = head == Head::filledDiamond ? edge : hollow;
      break;
    // Left open and without a fill, so only the two strokes meeting at the tip show.
    case Head::arrow: p.addLines({at(10, 6), tip, at(10, -6)}); break;
    case Head::lollipop: {
      // The centre lies one radius back, so the circle just touches the tip.
      const Point c = at(6, 0);
      p = Path::ellipse(Rect{{c.x - 6, c.y - 6}, {12, 12}});
      fill = hollow;
      break;
    }
  }
  return {{DiagramShape{std::make_shared<const Path>(std::move(p)), fill, edge, 1.3, {}}}};
}

}  // namespace lumard::ClassLayout
