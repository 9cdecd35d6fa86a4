// Quadrant charts: a 400-point square of four tinted quadrants with their
// titles, the axis end texts outside it, and every point with two readable
// coordinates as a dot styled by its classes and its own properties.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/diagram/charts/ChartDrawing.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "platform/unicode/Utf.h"

namespace lumard::ChartLayouts {

namespace {

using graphics::Point;
using graphics::Rect;
using Block = DiagramText::Block;
using Role = DiagramRole::Kind;

constexpr Rect kPlot{40, 10, 400, 400};

// Quadrant k's square: 1 top right, 2 top left, 3 bottom left, 4 bottom right.
Rect quadrantRect(int k) {
  const bool right = k == 1 || k == 4, bottom = k == 3 || k == 4;
  return {kPlot.minX() + (right ? 200 : 0), kPlot.minY() + (bottom ? 200 : 0), 200, 200};
}

// The four properties a point reads; a class is resolved to them once, so
// a point naming a class of many properties copies four texts, not the
// class.
struct Properties {
  std::optional<std::string> radius, color, strokeColor, strokeWidth;

  // "key: value" pieces between commas, a later key replacing an earlier.
  void read(std::string_view text) {
    for (size_t from = 0; from <= text.size();) {
      const size_t comma = std::min(text.find(',', from), text.size());
      const std::string_view piece = text.substr(from, comma - from);
      from = comma + 1;
      const size_t colon = piece.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view key = trimmed(piece.substr(0, colon)), value = trimmed(piece.substr(colon + 1));
      if (key.empty() || value.empty()) continue;
      std::optional<std::string> *slot = key == "radius"         ? &radius
                                         : key == "color"        ? &color
                                         : key == "stroke-color" ? &strokeColor
                                         : key == "stroke-width" ? &strokeWidth
                                                                 : nullptr;
      if (slot) *slot = std::string(value);
    }
  }

  void merge(const Properties &other) {
    for (auto [mine, theirs] : {std::pair{&radius, &other.radius}, {&color, &other.color},
                                {&strokeColor, &other.strokeColor}, {&strokeWidth, &other.strokeWidth}})
      if (*theirs) *mine = *theirs;
  }
};

std::optional<graphics::Color> colorOf(const std::optional<std::string> &text) {
  return text ? CSSStyle::color(*text) : std::nullopt;
}

double strokeWidth(const std::optional<std::string> &text) {
  if (!text) return 0;
  std::string plain = *text;
  for (size_t at; (at = plain.find("px")) != std::string::npos;) plain.erase(at, 2);
  // Bounded by the square like the radius.
  return std::clamp(number(plain).value_or(0), 0.0, kPlot.width() / 2);
}

// A coordinate inside the unit square: negatives at 0, past 1 at 1.
double clamped(double v) { return v > 0 ? std::min(v, 1.0) : 0; }

void axisEnds(DiagramScene &scene, const DiagramSource &source, const LumardDiagramElement &e,
              const DiagramText &small, LabelRoom &room) {
  const bool x = source.text(e.id) == "x";
  const DiagramPaint muted = DiagramPaint::of(Role::mutedText);
  for (const auto &[text, low] : {std::pair{source.text(e.label), true}, {source.text(e.style), false}}) {
    const Block b = small.block(text, false, false);
    const Point at = x ? Point{kPlot.minX() + (low ? 100 : 300), kPlot.maxY() + 8 + b.size.height / 2}
                       : Point{kPlot.minX() - 8 - b.size.width / 2, kPlot.minY() + (low ? 300 : 100)};
    append(scene, b.items(at, muted));
    room.take(Rect{{at.x - b.size.width / 2, at.y - b.size.height / 2}, b.size});
  }
}

// A quadrant's title at the quadrant's top, or, where a dot would hide it
// there, lower down in it, centred or flush with either side; none when
// every place has a dot.
std::optional<Point> titleCenter(const Rect &q, const Block &b, const LabelRoom &dots) {
  const double half = b.size.width / 2;
  for (double y = q.minY() + 12 + b.size.height / 2; y + b.size.height / 2 <= q.maxY(); y += b.size.height / 2)
    for (double x : {q.midX(), q.minX() + 6 + half, q.maxX() - 6 - half})
      if (dots.free(Rect{{x - half, y - b.size.height / 2}, b.size})) return Point{x, y};
  return std::nullopt;
}

struct Dot {
  const LumardDiagramElement *element;
  Point at;
  double radius;
  Properties properties;
  double x, y;  // as written
};

}  // namespace

DiagramScene quadrant(const DiagramSource &source, const DiagramText &text) {
  const DiagramText small = text.small();
  DiagramScene scene({1, 1});
  for (int k = 1; k <= 4; ++k)
    scene.items.push_back(shape(graphics::Path::rect(quadrantRect(k)), DiagramPaint::faded(DiagramRole::series(k - 1), 0.18),
                                DiagramPaint::of(Role::labelBackground), 2));
  std::unordered_map<std::string, Properties> classes;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 3) {
      Properties p;
      p.read(source.text(e.style));
      classes[source.text(e.id)] = std::move(p);
    }

  // The dots first, placed by their data: the texts keep clear of them.
  std::u16string entries;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  std::vector<Dot> dots;
  LabelRoom dotRoom;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != 2) continue;
    const std::vector<std::string> items = values(source.text(e.style));
    const std::optional<double> x = items.size() >= 2 ? number(items[0]) : std::nullopt;
    const std::optional<double> y = items.size() >= 2 ? number(items[1]) : std::nullopt;
    if (!x || !y) continue;
    if (!shown.take()) {
      entries += u", " + DiagramText::plain(source.text(e.label)) + u" (" + unicode::decodeUtf8(format(*x)) + u", " +
                 unicode::decodeUtf8(format(*y)) + u")";
      continue;
    }
    Properties p;
    const std::string names = source.text(e.id);
    for (size_t from = 0; from < names.size();) {
      const size_t space = std::min(names.find(' ', from), names.size());
      if (const auto found = classes.find(names.substr(from, space - from)); found != classes.end()) p.merge(found->second);
      from = space + 1;
    }
    if (items.size() >= 3) {
      Properties own;
      own.read(items[2]);
      p.merge(own);
    }
    // At most the square's half: a radius of 1e6 would draw a disc a
    // thousand charts wide and the chart a speck in it.
    const double r = std::clamp(p.radius ? number(*p.radius).value_or(5) : 5, 0.0, kPlot.width() / 2);
    const Point at{kPlot.minX() + clamped(*x) * 400, kPlot.maxY() - clamped(*y) * 400};
    dots.push_back({&e, at, r, std::move(p), *x, *y});
    dotRoom.take(Rect{{at.x - r, at.y - r}, {2 * r, 2 * r}});
  }

  LabelRoom room = dotRoom;
  std::vector<std::vector<DiagramItem>> overDots;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 1 && e.value >= 1 && e.value < 5) {
      const Rect q = quadrantRect(int(e.value));
      const Block b = text.block(source.text(e.label), false, true);
      const std::optional<Point> free = titleCenter(q, b, dotRoom);
      const Point at = free.value_or(Point{q.midX(), q.minY() + 12 + b.size.height / 2});
      // A title no place keeps clear of the dots is drawn over them, where
      // it stays readable.
      std::vector<DiagramItem> items = b.items(at, DiagramPaint::of(Role::text));
      if (free)
        append(scene, std::move(items));
      else
        overDots.push_back(std::move(items));
      room.take(Rect{{at.x - b.size.width / 2, at.y - b.size.height / 2}, b.size});
      scene.labels.push_back({b.plain, q});
    }
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 0) axisEnds(scene, source, e, small, room);

  // A name stands under its dot, else at the first place around it that
  // meets no other text or dot; where there is none, the description
  // still names the point and a line below the chart counts it.
  size_t unnamed = 0;
  for (const Dot &d : dots) {
    const Properties &p = d.properties;
    const auto fill = colorOf(p.color), stroke = colorOf(p.strokeColor);
    scene.items.push_back(shape(circle(d.at, d.radius), fill ? DiagramPaint::custom(*fill) : DiagramPaint::of(Role::nodeStroke),
                                stroke ? std::optional(DiagramPaint::custom(*stroke)) : std::nullopt,
                                strokeWidth(p.strokeWidth)));
    const Block b = small.block(source.text(d.element->label), false, false);
    const std::vector<Rect> places = LabelRoom::around(d.at, d.radius, 4, b.size);
    if (const std::optional<Rect> frame = room.first(places)) {
      append(scene, b.items({frame->midX(), frame->midY()}, DiagramPaint::of(Role::text)));
      scene.labels.push_back({b.plain, *frame});
      room.take(*frame);
    } else {
      ++unnamed;
    }
    entries += (entries.empty() ? u"" : u", ") + b.plain + u" (" + unicode::decodeUtf8(format(d.x)) + u", " +
               unicode::decodeUtf8(format(d.y)) + u")";
  }
  for (std::vector<DiagramItem> &title : overDots) append(scene, std::move(title));
  scene.description = entries.empty() ? u"Quadrant chart" : u"Quadrant chart: " + entries;
  // The lines saying what is left out go below everything drawn.
  Rect drawn = kPlot.insetBy(0, -40);
  for (const DiagramItem &item : scene.items)
    if (const auto box = item.bounds()) drawn = drawn.unionWith(*box);
  DiagramBudget::addMoreLine(scene, text, shown.leftOut(), u"point", u"points", drawn);
  if (shown.leftOut()) drawn = drawn.unionWith(scene.labels.back().frame);
  DiagramBudget::addMoreLine(scene, text, unnamed, u"point name too crowded to show", u"point names too crowded to show",
                             drawn);
  return scene;
}

}  // namespace lumard::ChartLayouts
