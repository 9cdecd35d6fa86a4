// The C4 layout: measure elements, group them by boundary, size the
// boundaries innermost first, place them outermost first, then draw
// boundaries, relations (with their labels kept apart) and elements. The
// first elements and boundaries within the budget are drawn, and the first
// relations among them within theirs; the description names them all.
#include "engine/diagram/c4/C4Layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/GutterRouter.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/scene/NodeShape.h"
#include "platform/unicode/Utf.h"

namespace lumard::C4Layout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using graphics::Size;
using Role = DiagramRole::Kind;
using Pairs = std::map<std::string, std::string>;

enum ElementKind : uint8_t { header = 0, element = 1, boundary = 2, relation = 3, elementStyle = 4, relationStyle = 5 };

constexpr uint8_t dynamicView = 3;  // the header's variant of C4Dynamic
constexpr double wrap = 184;
constexpr double margin = 16, lineWidth = 1.2;
// How far apart straight relations between one pair run; how far apart
// the ends of two relations on one side stand at least.
constexpr double pairLane = 10, endGap = 12;

// How far a routed relation runs beside a box, and the lanes beside each
// side, this far apart: routes that share a gap run apart in it, and the
// lanes of both boxes beside the narrowest gap (80) meet on lines as far
// apart.
constexpr double laneGap = 20, laneStep = 8;
constexpr int lanesBeside = 4;
// What a relation's turn costs, and each point it runs along an earlier
// relation's line, in points of length: few corners, lanes kept apart. A
// stretch along another line reads as one line with it, so a way round
// takes a lane of its own unless that is many times as long, as a block
// grid's ways do.
constexpr double laneTurn = 30, laneAlong = 10;
constexpr int top = -1;
// How far the label of a pair's outer line stands off it, on its outer
// side: its paper holds the text's line spacing, so the text stands
// farther off than that, and the next line of the pair only a lane away.
constexpr double besideGap = 1;
// Between columns where no label asks for more.
constexpr double plainGap = 100;
// Offsets move a label this far at most: an absurd offset would make the
// whole scene that large.
constexpr double offsetLimit = 10'000;

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

Shape shapeOf(uint8_t raw) { return raw <= uint8_t(Shape::componentQueue) ? Shape(raw) : Shape::system; }
bool isDatabase(Shape s) { return s == Shape::systemDb || s == Shape::containerDb || s == Shape::componentDb; }
bool isQueue(Shape s) {
  return s == Shape::systemQueue || s == Shape::containerQueue || s == Shape::componentQueue;
}

// How far a queue's cap reaches along it, by the database cylinder's rule
// for its caps turned on its side: a tall queue keeps shallow caps rather
// than caps that grow with its height and widen every box of its group.
double queueCap(double height) { return (height / 2) / (height / 50 + 2.5); }

// "k=v;k=v": empty entries dropped, each split at its first "=", entries
// without both parts dropped; nothing trimmed.
void mergePairs(Pairs &into, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(start, end - start);
    start = end + 1;
    // Splitting at one "=" and dropping empty parts: "=a=b" gives a → b.
    std::vector<std::string_view> parts;
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      parts.push_back(entry);
    } else {
      parts.push_back(entry.substr(0, eq));
      parts.push_back(entry.substr(eq + 1));
      if (parts[0].empty()) {
        const std::string_view rest = parts[1];
        const size_t again = rest.find('=');
        parts = {rest.substr(0, again)};
        if (again != std::string_view::npos) parts.push_back(rest.substr(again + 1));
      }
    }
    std::erase_if(parts, [](std::string_view p) { return p.empty(); });
    if (parts.size() == 2) into[std::string(parts[0])] = std::string(parts[1]);
  }
}

std::optional<DiagramPaint> colourOf(const Pairs &pairs, const char *key) {
  auto found = pairs.find(key);
  if (found == pairs.end()) return std::nullopt;
  if (auto c = CSSStyle::color(found->second)) return DiagramPaint::custom(*c);
  return std::nullopt;
}

double offsetOf(const Pairs &pairs, const char *key) {
  auto found = pairs.find(key);
  if (found == pairs.end()) return 0;
  std::string_view s = found->second;
  // A leading plus sign is a sign, not text ("+30").
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  double v = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
  return std::clamp(v, -offsetLimit, offsetLimit);
}

struct Content {
  std::vector<std::pair<DiagramText::Block, bool>> blocks;
  Box box;
};

// A person: a rounded body under a head 24 pt across, standing 28 pt into
// the frame.
constexpr double personHead = 28, personRadius = 10;
Rect personBody(const Rect &f) { return {{f.minX(), f.minY() + personHead}, {f.width(), f.height() - personHead}}; }
Path headOf(const Rect &f) { return Path::ellipse({{f.midX() - 12, f.minY()}, {24, 24}}); }

// The drawn outline of an element of `shape` in frame `f`, where its
// relations' lines end.
Path outlineOf(Shape shape, const Rect &f) {
  if (shape == Shape::person) {
    Path p = Path::roundedRect(personBody(f), personRadius, personRadius);
    p.addPath(headOf(f));
    return p;
  }
  if (isDatabase(shape)) return NodeShape(NodeShape::cylinder).path(f);
  if (isQueue(shape)) {
    // The database's cylinder on its side: caps r wide on a box H high.
    const double r = queueCap(f.height());
    Path p;
    p.addRoundedRect(f, r, f.height() / 2);
    p.addEllipse(Rect{{f.maxX() - 2 * r, f.minY()}, {2 * r, f.height()}});
    return p;
  }
  return Path::roundedRect(f, 4, 4);
}

// A queue's text stands between its caps: the left one r wide, the right
// one 2r.
Rect queueBody(const Rect &f) {
  const double r = queueCap(f.height());
  return {{f.minX() + r, f.minY()}, {f.width() - 3 * r, f.height()}};
}

struct Texts {
  DiagramText boundaryName;
  DiagramText name;
  DiagramText small;
};

Texts textsOf(const DiagramText &text) {
  Texts t{text, text, text.small(0.85, wrap)};
  t.name.maxWidth = wrap;
  t.small.formula = text.formula;  // C4 keeps formulas in its small text
  return t;
}

Content measure(const DiagramSource &source, const LumardDiagramElement &e, const Texts &t) {
  const Shape shape = shapeOf(e.shape);
  Content c;
  const std::string style = source.text(e.style);
  const size_t sep = style.find("\x1f");
  const std::string technology = style.substr(0, sep);
  const std::string description = sep == std::string::npos ? "" : style.substr(sep + 1);
  const std::string tag = std::string("«") + ((e.flags & 1) ? "external_" : "") + std::string(kindName(shape)) + "»";
  c.blocks.push_back({t.small.block(tag, false, false), false});
  c.blocks.push_back({t.name.block(source.text(e.label), false, true), true});
  if (!technology.empty()) c.blocks.push_back({t.small.block("[" + technology + "]", false, false), false});
  if (!description.empty()) c.blocks.push_back({t.small.block(description, false, false), false});
  double widest = 0, heights = 0;
  for (const auto &[block, bold] : c.blocks) {
    widest = std::max(widest, block.size.width);
    heights += block.size.height + 4;
  }
  double width = std::max(widest + 32, 216.0);
  const double database = isDatabase(shape) ? 3 * (width / 2) / (width / 50 + 2.5) : 0;
  const double extra = shape == Shape::person ? 28 : 0;
  Box &b = c.box;
  b.size = {width, std::max(extra + heights + 32 + database, 60.0)};
  b.textWidth = widest + 32;
  b.queue = isQueue(shape);
  if (b.queue) b.size.width = std::max(width, b.textWidth + 3 * queueCap(b.size.height));
  return c;
}

struct Layout {
  int perRow = 4, boundariesPerRow = 2;
  // Between boxes: 100 across and 80 down, more where a relation's label
  // needs it to stand between two boxes clear of both.
  double columnGap = plainGap, rowGap = 80;
  std::vector<bool> leftOut;  // elements and boundaries past the budget, by element index
  std::unordered_map<uint32_t, Content> contents;
  std::unordered_map<int64_t, std::vector<uint32_t>> elementsOf, boundariesOf;  // by parent, -1 the top
  std::unordered_map<uint32_t, std::vector<DiagramText::Block>> titles;
  std::unordered_map<int64_t, Size> sizes;
  std::unordered_map<int64_t, Size> cells;  // the common box of a group's elements
  std::unordered_map<uint32_t, Rect> frames;
  // Each grouped element's group and place in it, in source order.
  std::unordered_map<uint32_t, std::pair<int64_t, size_t>> cellOf;

  // Whether two elements of one group stand in different rows of its grid:
  // a line between them runs down across a row gap, so its label needs
  // that gap's height rather than a column gap's width.
  bool rowsApart(uint32_t a, uint32_t b) const {
    const auto x = cellOf.find(a), y = cellOf.find(b);
    return x != cellOf.end() && y != cellOf.end() && x->second.first == y->second.first &&
           x->second.second / size_t(perRow) != y->second.second / size_t(perRow);
  }

  const std::vector<uint32_t> &list(const std::unordered_map<int64_t, std::vector<uint32_t>> &m, int64_t key) const {
    static const std::vector<uint32_t> none;
    auto found = m.find(key);
    return found == m.end() ? none : found->second;
  }

  double titleHeight(int64_t b) const {
    if (b == top) return 0;
    auto found = titles.find(uint32_t(b));
    if (found == titles.end() || found->second.empty()) return 0;
    double h = 16;
    for (const auto &block : found->second) h += block.size.height;
    return h;
  }

  // The group's size; the sizes of its child boundaries are already known.
  Size size(int64_t b) {
    const auto &members = list(elementsOf, b);
    double width = 0, height = 0;
    if (!members.empty()) {
      std::vector<Box> boxes;
      for (uint32_t m : members) boxes.push_back(contents[m].box);
      const Size cell = cells[b] = groupCell(boxes);
      const int64_t n = int64_t(members.size());
      const int64_t columns = std::min<int64_t>(n, perRow), rows = (n + perRow - 1) / perRow;
      width = cell.width * double(columns) + double(columns - 1) * columnGap;
      height = cell.height * double(rows) + double(rows - 1) * rowGap;
    }
    const auto &children = list(boundariesOf, b);
    for (size_t i = 0; i < children.size(); i += size_t(boundariesPerRow)) {
      double rowWidth = 0, tallest = 0;
      const size_t end = std::min(children.size(), i + size_t(boundariesPerRow));
      for (size_t k = i; k < end; ++k) {
        const Size s = sizes[children[k]];
        rowWidth += s.width;
        tallest = std::max(tallest, s.height);
      }
      rowWidth += double(end - i - 1) * columnGap;
      width = std::max(width, rowWidth);
      height += (height > 0 ? rowGap : 0) + tallest;
    }
    if (b == top) return {width, height};
    double widestTitle = 0;
    if (auto found = titles.find(uint32_t(b)); found != titles.end())
      for (const auto &block : found->second) widestTitle = std::max(widestTitle, block.size.width);
    return {32 + std::max(width, widestTitle), 32 + height + titleHeight(b)};
  }

  // Frames the group's elements and child boundaries from `origin`.
  void place(int64_t b, Point origin) {
    const double m = b == top ? 0 : margin;
    const double x = origin.x + m;
    double y = origin.y + m + titleHeight(b);
    const auto &members = list(elementsOf, b);
    if (!members.empty()) {
      const Size cell = cells[b];
      for (size_t k = 0; k < members.size(); ++k)
        frames[members[k]] = {{x + (cell.width + columnGap) * double(k % size_t(perRow)),
                               y + (cell.height + rowGap) * double(k / size_t(perRow))},
                              cell};
      y += (cell.height + rowGap) * double((members.size() + size_t(perRow) - 1) / size_t(perRow));
    }
    const auto &children = list(boundariesOf, b);
    for (size_t i = 0; i < children.size(); i += size_t(boundariesPerRow)) {
      double cx = x, tallest = 0;
      for (size_t k = i; k < std::min(children.size(), i + size_t(boundariesPerRow)); ++k) {
        auto found = sizes.find(children[k]);
        const Size s = found == sizes.end() ? Size{} : found->second;
        frames[children[k]] = {{cx, y}, s};
        cx += s.width + columnGap;
        tallest = std::max(tallest, s.height);
      }
      y += tallest + rowGap;
    }
  }
};

// The boundary holding each element and boundary; -1 none.
std::vector<int> parentsOf(const DiagramSource &source) {
  const size_t n = source.elements.size();
  std::vector<int> parents(n, -1);
  for (uint32_t i = 0; i < n; ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if ((e.kind == element || e.kind == boundary) && e.parent < n && source.elements[e.parent].kind == boundary)
      parents[i] = int(e.parent);
  }
  return parents;
}

// The elements and boundaries of each group in source order; a boundary
// loop (cut by the ancestry) stays out of every group, unplaced.
std::vector<bool> cutOf(const std::vector<int> &parents, const Ancestry &ancestry) {
  std::vector<bool> cut(parents.size(), false);
  for (size_t i = 0; i < parents.size(); ++i) cut[i] = parents[i] >= 0 && ancestry.parent[i] < 0;
  return cut;
}

void group(const DiagramSource &source, Layout &l) {
  const std::vector<int> parents = parentsOf(source);
  const std::vector<bool> cut = cutOf(parents, Ancestry(parents));
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if ((e.kind != element && e.kind != boundary) || cut[i] || l.leftOut[i]) continue;
    std::vector<uint32_t> &members = (e.kind == element ? l.elementsOf : l.boundariesOf)[parents[i]];
    if (e.kind == element) l.cellOf[i] = {parents[i], members.size()};
    members.push_back(i);
  }
}

// The sizes of the boundaries, innermost first, and of the whole; its width.
double measureGroups(const DiagramSource &source, const Ancestry &ancestry, const std::vector<bool> &cut, Layout &l) {
  for (auto it = ancestry.order.rbegin(); it != ancestry.order.rend(); ++it)
    if (source.elements[size_t(*it)].kind == boundary && !cut[size_t(*it)]) l.sizes[*it] = l.size(*it);
  l.sizes[top] = l.size(top);
  return l.sizes[top].width;
}

// Column gaps widened for labels, narrowed again as far as keeps the
// drawing, with `beside` of routes and labels round the grid, within the
// width a page shows its small text legibly at: labels take more lines
// rather than shrink every text on the page. A drawing whose boxes alone
// pass that grows by a tenth at most, room for labels that would otherwise
// stand over its boxes.
void keepLegible(const DiagramSource &source, const Ancestry &ancestry, const std::vector<bool> &cut, double beside,
                 Layout &l) {
  const double wanted = l.columnGap;
  if (wanted <= plainGap) return;
  const auto widthAt = [&](double gap) {
    l.columnGap = gap;
    return measureGroups(source, ancestry, cut, l);
  };
  const double plain = widthAt(plainGap);
  const double most = std::max(DiagramBudget::legibleWidth, plain + beside);
  const double limit = (plain + beside > DiagramBudget::legibleWidth ? most * 1.1 : most) - beside;
  if (widthAt(wanted) <= limit) return;
  double fits = plainGap, wide = wanted;
  while (wide - fits > 1) {
    const double middle = (fits + wide) / 2;
    (widthAt(middle) <= limit ? fits : wide) = middle;
  }
  l.columnGap = fits;
}

// Boundaries innermost first for sizes, outermost first for places.
void arrange(const DiagramSource &source, Layout &l, double beside) {
  const std::vector<int> parents = parentsOf(source);
  const Ancestry ancestry(parents);
  const std::vector<bool> cut = cutOf(parents, ancestry);
  keepLegible(source, ancestry, cut, beside, l);
  measureGroups(source, ancestry, cut, l);
  l.place(top, {0, 0});
  for (int v : ancestry.order) {
    auto frame = l.frames.find(uint32_t(v));
    if (frame == l.frames.end() || source.elements[size_t(v)].kind != boundary) continue;
    const Point origin = frame->second.origin;  // placing adds frames
    l.place(v, origin);
  }
}

struct Canvas {
  DiagramScene scene;
  std::u16string names, relations;
  GraphDrawing::Canvas draw{scene};  // writes into `scene`
};

const Pairs &pairsOf(const std::unordered_map<uint32_t, Pairs> &styles, uint32_t key) {
  static const Pairs none;
  auto found = styles.find(key);
  return found == styles.end() ? none : found->second;
}

void drawBoundaries(const DiagramSource &source, const Layout &l, const std::unordered_map<uint32_t, Pairs> &styles,
                    Canvas &c) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    auto frame = l.frames.find(i);
    if (source.elements[i].kind != boundary || frame == l.frames.end()) continue;
    const Rect &f = frame->second;
    const Pairs &style = pairsOf(styles, i);
    c.draw.shape(Path::roundedRect(f, 4, 4), colourOf(style, "bgColor"),
            colourOf(style, "borderColor").value_or(DiagramPaint::of(Role::clusterStroke)), lineWidth, {7, 5});
    c.scene.labels.push_back({u16(source.text(source.elements[i].label)), f});
  }
}

// The rectangle of a boundary's title lines, flush left inside its frame.
Rect titleRect(const Layout &l, uint32_t i, const Rect &f) {
  double width = 0, height = 0;
  if (auto titles = l.titles.find(i); titles != l.titles.end())
    for (const DiagramText::Block &block : titles->second) {
      width = std::max(width, block.size.width);
      height += block.size.height;
    }
  return {{f.minX() + 16, f.minY() + 8}, {width, height}};
}

// Titles go last: a relation's line or label may cross a boundary's top.
void drawBoundaryTitles(const DiagramSource &source, const Layout &l, Canvas &c) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    auto frame = l.frames.find(i);
    auto titles = l.titles.find(i);
    if (source.elements[i].kind != boundary || frame == l.frames.end() || titles == l.titles.end()) continue;
    double y = frame->second.minY() + 8;
    for (const DiagramText::Block &block : titles->second) {
      c.draw.add(block.leftItems({frame->second.minX() + 16, y}, DiagramPaint::of(Role::text)));
      y += block.size.height;
    }
  }
}

Point centre(const Rect &r) { return {r.midX(), r.midY()}; }
Point boundaryOf(const Rect &r, Point toward) { return NodeShape(NodeShape::rect).boundary(r, toward); }

// A point on a person's body outline near `p`, a point on its body's
// rectangle: within a rounded corner, the corner's arc.
Point ontoBody(const Rect &body, Point p) {
  const double r = personRadius;
  const Point c{std::clamp(p.x, body.minX() + r, body.maxX() - r), std::clamp(p.y, body.minY() + r, body.maxY() - r)};
  const double d = std::hypot(p.x - c.x, p.y - c.y);
  if (d <= 0 || (c.x == p.x || c.y == p.y)) return p;
  return {c.x + (p.x - c.x) * r / d, c.y + (p.y - c.y) * r / d};
}

// Whether a point on a person's frame above its body meets its head: a
// line there ends on the head, anywhere else above the body in the air.
bool onHead(const Rect &frame, Point p) { return std::fabs(p.x - frame.midX()) <= 12; }

// Where a line toward `toward` meets an element's frame; on a person's
// body, a rounded corner's arc rather than the frame's corner, and beside
// the head the body's outline, aimed from the body's middle.
Point endOf(const Rect &frame, bool person, Point toward) {
  const Point p = boundaryOf(frame, toward);
  if (!person) return p;
  const Rect body = personBody(frame);
  if (p.y >= body.minY()) return ontoBody(body, p);
  return onHead(frame, p) ? p : ontoBody(body, boundaryOf(body, toward));
}

// A person's ports on the top of its frame clear of the head standing
// there: a line down beside the head would graze it on its way to the
// body.
std::vector<GutterRouter::Port> besideHead(std::vector<GutterRouter::Port> ports, const Rect &frame, bool person) {
  if (!person) return ports;
  constexpr double clear = 12 + 8;  // the head's radius and a gap
  for (GutterRouter::Port &p : ports)
    if (p.out.y < 0 && std::fabs(p.at.x - frame.midX()) < clear)
      p.at.x = frame.midX() + (p.at.x < frame.midX() ? -clear : clear);
  return ports;
}

// Where the line from `inside` along `direction` leaves `r`, if it does.
std::optional<Point> exitOf(const Rect &r, Point inside, Point direction) {
  double t = INFINITY;
  if (direction.x > 0) t = std::min(t, (r.maxX() - inside.x) / direction.x);
  if (direction.x < 0) t = std::min(t, (r.minX() - inside.x) / direction.x);
  if (direction.y > 0) t = std::min(t, (r.maxY() - inside.y) / direction.y);
  if (direction.y < 0) t = std::min(t, (r.minY() - inside.y) / direction.y);
  if (!std::isfinite(t)) return std::nullopt;
  return Point{inside.x + t * direction.x, inside.y + t * direction.y};
}

// Where the line from `inside` along `direction` leaves an element's frame,
// on a person's body its outline, or its head where it runs up into it;
// none when `inside` is not at least `margin` within the frame (a person's
// body: a line beside its head would end in the air), as a line along the
// edge reads as the outline.
std::optional<Point> leaveAlong(const Rect &frame, bool person, Point inside, Point direction, double margin) {
  const Rect box = person ? personBody(frame) : frame;
  if (!box.insetBy(margin, margin).contains(inside)) return std::nullopt;
  const std::optional<Point> p = exitOf(box, inside, direction);
  if (!p || !person) return p;
  if (p->y <= box.minY() + 0.5 && onHead(frame, *p)) return exitOf(frame, inside, direction);
  return ontoBody(box, *p);
}

// The first element box in element order that the straight route passes
// through, tested at t = 0.05 … 0.90.
std::optional<Rect> firstObstacle(const RectIndex &index, const std::vector<Rect> &boxes, Point start, Point end,
                                  uint32_t a, uint32_t b, const std::vector<uint32_t> &ids) {
  int best = -1;
  for (int k = 0; k < 18; ++k) {
    const double t = std::fma(0.05, double(k), 0.05);
    const Point p{start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t};
    const int hit = index.first({p, {0, 0}}, [&](int id) {
      return ids[size_t(id)] != a && ids[size_t(id)] != b && boxes[size_t(id)].contains(p);
    });
    if (hit >= 0 && (best < 0 || hit < best)) best = hit;
  }
  if (best < 0) return std::nullopt;
  return boxes[size_t(best)];
}

// Whether the drawn path runs through an element box other than a's and
// b's, sampled along its lines and curves.
bool meetsBox(const Path &path, const RectIndex &index, const std::vector<Rect> &boxes,
              const std::vector<uint32_t> &ids, uint32_t a, uint32_t b) {
  for (const Point &p : FlowchartLayout::samples(path))
    if (index.first({p, {0, 0}}, [&](int id) {
          return ids[size_t(id)] != a && ids[size_t(id)] != b && boxes[size_t(id)].contains(p);
        }) >= 0)
      return true;
  return false;
}

// Whether the straight line from `p` to `q` crosses a box but those of
// elements `a` and `b`, even at a corner.
bool crossesBox(const RectIndex &index, const std::vector<Rect> &boxes, const std::vector<uint32_t> &ids, Point p,
                Point q, uint32_t a, uint32_t b) {
  const Rect span = rectSpanning(p, q);
  return index.first(span, [&](int id) {
           return ids[size_t(id)] != a && ids[size_t(id)] != b && FlowchartLayout::crosses(p, q, boxes[size_t(id)]);
         }) >= 0;
}

double legLength(const Route &points, size_t i) {
  return std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
}

// The labels that found no free place along their lines, and the room
// they ask for: the height of one whose line runs down, between rows; the
// width of one whose line runs across, between columns.
struct Crowding {
  size_t labels = 0;
  Size room;
};

// A relation whose line is drawn, waiting for its label: labels go above
// every line, so that no line crosses a label's text.
struct PendingLabel {
  const LumardDiagramElement *e;
  const Pairs *style;
  Point anchor;
  Point tip;      // where the head's point is
  bool straight;
  float number;   // the step shown before the label; 0 for none
  std::vector<Rect> heads;  // the bounds of the drawn heads
  Route route;              // the line's points, its ends unmoved
  size_t firstLeg = 0, legCount = 0;  // its drawn legs in Relations::legs
  // The outer lines of a pair's straight lines keep their labels on their
  // outer sides, the way off the others (none for any other line).
  Point outward;
};

// The straight relations planned between one pair of elements: how many,
// the largest label among them, and which way the second runs (its lane
// goes to the left of its way, the others' lanes alternate from there).
struct PairPlan {
  int count = 0;
  Size largest;
  bool secondFromLower = true;
};

// How far the k-th straight line of a pair stands off the line between
// the centres, along `normal` (a unit vector across them): a lane off on
// alternate sides. Two lines stand a lane apart, each label outside its
// own line; three or more stand far enough apart that a label centred on
// an inner line covers no other line (from four on, no other such label).
double laneOffset(const PairPlan &plan, Point normal, int k) {
  const double extent = std::fabs(normal.x) * plan.largest.width + std::fabs(normal.y) * plan.largest.height;
  const double apart = plan.count >= 4 ? extent + 4 : plan.count == 3 ? extent / 2 + 4 : 0;
  return (k % 2 ? 1 : -1) * ((k + 1) / 2) * std::max(pairLane, apart);
}

// The side of the k-th line on which its label stands: away from the
// others for the outermost lane on either side, none for an inner one.
Point outwardOf(const PairPlan &plan, Point normal, int k) {
  if (plan.count < 2) return {};
  const int last = plan.count - 1;
  const int highest = last % 2 ? last : last - 1, lowest = plan.count < 3 ? 0 : last % 2 ? last - 1 : last;
  if (k == highest) return normal;
  if (k == lowest) return {-normal.x, -normal.y};
  return {};
}

// The bounds of the items, added to `out`.
void addBounds(std::vector<Rect> &out, const std::vector<DiagramItem> &items) {
  for (const DiagramItem &item : items)
    if (std::optional<Rect> r = item.bounds()) out.push_back(*r);
}

struct Relations {
  Relations(const DiagramSource &source, const Layout &l, const Texts &t) : source(source), l(l), t(t) {}

  const DiagramSource &source;
  const Layout &l;
  const Texts &t;
  std::map<std::pair<uint32_t, uint32_t>, Pairs> styles;
  RectIndex obstacles;
  std::vector<Rect> boxes;
  std::vector<uint32_t> boxElements;
  RectIndex labelIndex;
  std::vector<Rect> placed;
  RectIndex titleIndex;  // boundary titles
  std::vector<Rect> titles;
  std::vector<PendingLabel> pending;
  std::vector<Rect> claims;  // see claimed
  // Where earlier lines' labels stand beside them (see ownSpot): a later
  // straight line through one goes round, or that label is pushed off
  // its line and reads as the later line's.
  RectIndex spotIndex;
  std::vector<Rect> spots;
  bool dynamic = false;  // a dynamic view numbers its steps in source order
  double step = 0;       // the highest step shown so far
  std::unordered_map<uint32_t, size_t> boxOf;  // element index → its box in `boxes`
  std::map<std::pair<uint32_t, uint32_t>, int> straightPairs;  // straight lines drawn between a pair so far
  std::map<std::pair<uint32_t, uint32_t>, PairPlan> pairPlans;  // by pair, the lower element first
  std::unique_ptr<GutterRouter> router;        // over `boxes`, once they are known
  Crowding crowded;                            // the labels with no free place so far
  // What a relation's label must leave uncovered: element boxes, boundary
  // titles, every head, and the labels placed so far.
  LabelRoom clearOf;
  // Every relation's legs, by relation: a label is first sought where it
  // hides no other relation's line.
  std::vector<std::pair<size_t, std::pair<Point, Point>>> legs;
  RectIndex legIndex{128};
  // Each relation's label text and blocks at the full wrap width.
  std::unordered_map<const LumardDiagramElement *, std::pair<std::string, std::vector<DiagramText::Block>>> measured;

  // A relation's step: its own number when it has one, else in a dynamic
  // view the next whole number after every step before it (so that a plain
  // relation after RelIndex(5, ...) reads 6, never a number already shown).
  float stepOf(const LumardDiagramElement &e) {
    const double shown = e.value > 0 ? e.value : dynamic ? std::floor(step) + 1 : 0;
    step = std::max(step, shown);
    return float(shown);
  }

  void prepare() {
    for (uint32_t i = 0; i < source.elements.size(); ++i) {
      auto frame = l.frames.find(i);
      if (source.elements[i].kind != element || frame == l.frames.end()) continue;
      obstacles.insert(int(boxes.size()), frame->second);
      boxOf[i] = boxes.size();
      boxes.push_back(frame->second);
      boxElements.push_back(i);
    }
    for (uint32_t i = 0; i < source.elements.size(); ++i) {
      auto frame = l.frames.find(i);
      if (source.elements[i].kind != boundary || frame == l.frames.end() || !l.titles.count(i)) continue;
      const Rect title = titleRect(l, i, frame->second);
      titleIndex.insert(int(titles.size()), title);
      titles.push_back(title);
    }
    // Titles are boxes to the router too: a line into a boundary enters
    // beside its title, never through it.
    std::vector<Rect> blocking = boxes;
    blocking.insert(blocking.end(), titles.begin(), titles.end());
    router = std::make_unique<GutterRouter>(std::move(blocking), laneGap, laneTurn, laneAlong, lanesBeside, laneStep);
    for (const Rect &r : boxes) clearOf.take(r);
    for (const Rect &r : titles) clearOf.take(r);
  }

  // The first placed label, then the first boundary title, that `r` meets; none when clear.
  std::optional<Rect> firstMet(const Rect &r) const {
    const int hit = labelIndex.first(r, [&](int id) { return placed[size_t(id)].intersects(r); });
    if (hit >= 0) return placed[size_t(hit)];
    const int title = titleIndex.first(r, [&](int id) { return titles[size_t(id)].intersects(r); });
    if (title >= 0) return titles[size_t(title)];
    return std::nullopt;
  }

  // The label's top after moving it below the labels it meets, at most six
  // times.
  double clearTop(double left, double top, double wide, double total) const {
    auto candidate = [&](double y) { return Rect{{left - 4, y - 2}, {wide + 8, total + 4}}; };
    for (int moves = 0; moves < 6; ++moves) {
      const Rect r = candidate(top);
      const int hit = labelIndex.first(r, [&](int id) { return placed[size_t(id)].intersects(r); });
      if (hit < 0) break;
      top = placed[size_t(hit)].maxY() + 4;
    }
    // A label over a boundary's title is then sought along its own line
    // (see drawLabel), which now enters beside the title.
    return top;
  }

  void draw(const LumardDiagramElement &e, Canvas &c) {
    const float shown = stepOf(e);
    auto fa = l.frames.find(e.a), fb = l.frames.find(e.b);
    if (fa == l.frames.end() || fb == l.frames.end()) return;
    const Rect &ra = fa->second, &rb = fb->second;
    static const Pairs none;
    auto styleFound = styles.find({e.a, e.b});
    const Pairs &style = styleFound == styles.end() ? none : styleFound->second;
    const DiagramPaint paint = colourOf(style, "lineColor").value_or(DiagramPaint::of(Role::edge));
    const bool personA = shapeOf(source.elements[e.a].shape) == Shape::person && source.elements[e.a].kind == element;
    const bool personB = shapeOf(source.elements[e.b].shape) == Shape::person && source.elements[e.b].kind == element;
    const Point start = endOf(ra, personA, centre(rb)), end = endOf(rb, personB, centre(ra));

    std::vector<Point> points;
    Point anchor, outward;
    bool curved = false;
    auto boxA = boxOf.find(e.a), boxB = boxOf.find(e.b);
    const bool elements = boxA != boxOf.end() && boxB != boxOf.end();
    Route lanes;  // none when the straight line is clear or no lane joins the boxes
    const Path outlineA = outlineOf(shapeOf(source.elements[e.a].shape), ra),
               outlineB = outlineOf(shapeOf(source.elements[e.b].shape), rb);
    const bool apart = elements && boxA->second != boxB->second;
    const auto round = [&] {
      return router->route(besideHead(router->portsOf(boxA->second, centre(rb), laneGap), ra, personA),
                           besideHead(router->portsOf(boxB->second, centre(ra), laneGap), rb, personB));
    };
    if (apart && router->blocked(start, end, {boxA->second, boxB->second})) lanes = round();
    bool routed = !lanes.empty();
    if (routed) {
      // In the lanes between the boxes; the label on the longest leg.
      points = std::move(lanes);
      anchor = longestLegMiddle(points).at;
    } else if (std::optional<Rect> r = firstObstacle(obstacles, boxes, start, end, e.a, e.b, boxElements)) {
      const double dx = end.x - start.x, dy = end.y - start.y;
      const double L = std::max(std::hypot(dx, dy), 0.001);
      const Point n{-dy / L, dx / L};
      const double offset = (std::fabs(n.x) * r->width() * 0.5 + std::fabs(n.y) * r->height() * 0.5 + 30) * 2;
      const double s = n.y > 0 ? -1 : 1;
      // The bend may meet another box: the other side, then wider bends,
      // before a line that reads as a relation to a box it is not; when
      // every one meets some, the first, drawn above the boxes.
      auto bend = [&](double k) {
        const Point control{(start.x + end.x) / 2 + k * offset * n.x, (start.y + end.y) / 2 + k * offset * n.y};
        return std::vector<Point>{endOf(ra, personA, control), control, endOf(rb, personB, control)};
      };
      auto clear = [&](const std::vector<Point> &route) {
        return !meetsBox(FlowchartLayout::curve(route, "basis"), obstacles, boxes, boxElements, e.a, e.b);
      };
      points = bend(s);
      if (!clear(points))
        for (double k : {-s, 2 * s, -2 * s, 3 * s, -3 * s})
          if (std::vector<Point> other = bend(k); clear(other)) {
            points = std::move(other);
            break;
          }
      const Point from = points[0], control = points[1], to = points[2];
      anchor = {0.25 * from.x + 0.5 * control.x + 0.25 * to.x, 0.25 * from.y + 0.5 * control.y + 0.25 * to.y};
      curved = true;
    } else {
      points = {start, end};
      // A second straight relation between one pair (its answer, say) runs
      // beside the first, a lane off on alternate sides, not over it.
      const std::pair key{std::min(e.a, e.b), std::max(e.a, e.b)};
      const int k = straightPairs[key]++;
      const double dx = end.x - start.x, dy = end.y - start.y, L = std::hypot(dx, dy);
      // Lanes go across the pair the same way whichever way each line runs.
      const PairPlan &plan = pairPlans[key];
      const double forward = (e.a < e.b) == plan.secondFromLower ? 1 : -1;
      const Point across = L > 0 ? Point{-dy / L * forward, dx / L * forward} : Point{};
      outward = outwardOf(plan, across, k);
      if (k > 0 && L > 0) {
        const double off = laneOffset(plan, across, k);
        const Point d{dx / L, dy / L}, n{across.x * off, across.y * off};
        const std::optional<Point> from = leaveAlong(ra, personA, {ra.midX() + n.x, ra.midY() + n.y}, d, pairLane),
                                   to = leaveAlong(rb, personB, {rb.midX() + n.x, rb.midY() + n.y}, {-d.x, -d.y},
                                                   pairLane);
        const auto crossesTitle = [&](Point p, Point q) {
          const Rect span = rectSpanning(p, q);
          return titleIndex.first(span, [&](int id) { return FlowchartLayout::crosses(p, q, titles[size_t(id)]); }) >= 0;
        };
        if (from && to && !crossesBox(obstacles, boxes, boxElements, *from, *to, e.a, e.b) && !crossesTitle(*from, *to))
          points = {*from, *to};
        // With no room beside the first (a box or a title in the way), in
        // lanes of its own rather than over the first's line.
        else if (apart)
          lanes = round();
      }
      // A line that would end by an earlier line's end, its head on that
      // one's, goes round from ends of its own; one beside another of its
      // pair ends a pair's lane from that one's. So does one that would
      // cross an earlier line at so shallow an angle that the two read as
      // one there.
      const double gap = k > 0 ? pairLane : endGap;
      if (lanes.empty() && apart &&
          (nearEnd(outlineA, points[1], points[0], gap) || nearEnd(outlineB, points[0], points[1], gap) ||
           router->grazes(points[0], points[1]) || crossesSpot(points[0], points[1])))
        lanes = round();
      if ((routed = !lanes.empty())) {
        points = std::move(lanes);
        outward = {};
      }
      anchor = routed ? longestLegMiddle(points).at
                      : Point{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2};
    }
    // Ends on a box's bounds reach on to its drawn edge (a cylinder's lid,
    // a queue's cap, a person's head or rounded body).
    points.front() = FlowchartLayout::meetOutline(outlineA, points[1], points.front());
    points.back() = FlowchartLayout::meetOutline(outlineB, points[points.size() - 2], points.back());
    const bool both = e.shape == 1;
    std::vector<Point> moved = points;
    moved.back() = FlowchartLayout::pulledBack(points.back(), points[points.size() - 2]);
    if (both) moved.front() = FlowchartLayout::pulledBack(points.front(), points[1]);
    Path line;
    line = FlowchartLayout::curve(moved, curved ? "basis" : "linear");
    c.draw.shape(std::move(line), std::nullopt, paint, lineWidth);
    std::vector<Rect> heads;
    auto drawHead = [&](Point tip, Point from) {
      std::vector<DiagramItem> items = FlowchartLayout::head(1, tip, from, lineWidth, paint);
      addBounds(heads, items);
      c.draw.add(std::move(items));
    };
    drawHead(points.back(), moved.back() == points.back() ? points[points.size() - 2] : moved.back());
    if (both) drawHead(points.front(), moved.front() == points.front() ? points[1] : moved.front());
    for (const Rect &h : heads) clearOf.take(h);
    // A head on a slanting line leans across from its tip by up to its
    // length: later ports keep off its base as off the tip.
    const auto slanting = [](Point a, Point b) { return std::fabs(a.x - b.x) > 0.5 && std::fabs(a.y - b.y) > 0.5; };
    if (points.size() == 2 && slanting(points[0], points[1])) router->keepOffEnds(moved.front(), moved.back());
    const Route drawn = curved ? FlowchartLayout::flattened(FlowchartLayout::curve(points, "basis")) : points;
    // Later routes enter and leave away from this line's ends, and shun
    // its legs.
    if (!routed) router->keep(drawn);
    for (size_t i = 0; i + 1 < drawn.size(); ++i) {
      const Point p = drawn[i], q = drawn[i + 1];
      legIndex.insert(int(legs.size()), rectSpanning(p, q));
      legs.push_back({pending.size(), {p, q}});
    }
    pending.push_back({&e, &style, anchor, points.back(), points.size() == 2, shown, std::move(heads), points,
                       legs.size() - (drawn.size() - 1), drawn.size() - 1, outward});
    if (std::optional<Rect> spot = ownSpot(pending.back())) {
      spotIndex.insert(int(spots.size()), *spot);
      spots.push_back(*spot);
    }
  }

  bool crossesSpot(Point a, Point b) const {
    const Rect span = rectSpanning(a, b);
    return spotIndex.first(span, [&](int id) { return FlowchartLayout::crosses(a, b, spots[size_t(id)]); }) >= 0;
  }

  // Whether the straight line from `from` to `end` would end on `outline`
  // by an earlier line's end: its tip, or the base of its head, which on a
  // slanting line leans across toward an end beside it.
  bool nearEnd(const Path &outline, Point from, Point end, double gap) const {
    const Point tip = FlowchartLayout::meetOutline(outline, from, end);
    return router->nearEnd(tip, gap) || router->nearEnd(FlowchartLayout::pulledBack(tip, from), gap);
  }

  // The label's blocks, wrapped at `width`.
  std::vector<DiagramText::Block> labelBlocks(const std::string &label, const std::string &technology,
                                              double width) const {
    auto blocksOf = [&](const DiagramText &name, const DiagramText &small) {
      std::vector<DiagramText::Block> blocks{name.block(label, false, false)};
      if (!technology.empty()) blocks.push_back(small.block("[" + technology + "]", false, false));
      return blocks;
    };
    if (width == wrap) return blocksOf(t.name, t.small);
    DiagramText name = t.name, small = t.small;
    name.maxWidth = small.maxWidth = width;
    return blocksOf(name, small);
  }

  // Widens the gaps between boxes to hold the relation's label with its
  // heads across and its lanes down, up to the label's full wrap width.
  void makeRoom(const LumardDiagramElement &e, Layout &into) {
    const auto &[text, blocks] = measured[&e] = {source.text(e.label), labelBlocks(source.text(e.label), source.text(e.style), wrap)};
    const auto [wide, total] = extentOf(blocks);
    // A step number ("12: ") may go before the label. Between columns a
    // label takes two thirds of the wrap width, more lines rather than a
    // wider grid, and never less than its longest word.
    if (!into.rowsApart(e.a, e.b)) {
      const double across = std::min(wide, std::max(wrap * 2 / 3, longestWord(blocks)));
      into.columnGap = std::max(into.columnGap, across + 8 + 24 + 24);
    }
    into.rowGap = std::max(into.rowGap, total + 4 + 2 * laneGap);
    // A pair's lanes leave room for its labels as drawn, where a step
    // number may go first and take a line of its own.
    Size drawn{wide, total};
    if (e.value > 0 || dynamic)
      drawn = extentOf(labelBlocks(number(std::max(e.value, 10.f)) + ": " + text, source.text(e.style), wrap));
    PairPlan &plan = pairPlans[{std::min(e.a, e.b), std::max(e.a, e.b)}];
    if (++plan.count == 2) plan.secondFromLower = e.a < e.b;
    plan.largest = {std::max(plan.largest.width, drawn.width + 8), std::max(plan.largest.height, drawn.height + 4)};
  }

  // The widest block's width and the blocks' height.
  static Size extentOf(const std::vector<DiagramText::Block> &blocks) {
    Size out;
    for (const DiagramText::Block &b : blocks) {
      out.width = std::max(out.width, b.size.width);
      out.height += b.size.height;
    }
    return out;
  }

  // The width of the widest word of the blocks, read off their lines (a
  // word never breaks at the full wrap width, so no word is typeset again).
  static double longestWord(const std::vector<DiagramText::Block> &blocks) {
    double widest = 0;
    for (const DiagramText::Block &block : blocks)
      for (const auto &line : block.lines) {
        const text::TextRange r = line->range();
        long from = r.location;
        for (long i = r.location; i <= r.end(); ++i) {
          const bool gap = i == r.end() || i >= long(block.plain.size()) || block.plain[size_t(i)] == u' ' ||
                           block.plain[size_t(i)] == u'\n';
          if (!gap) continue;
          if (i > from) widest = std::max(widest, line->offsetForStringIndex(i) - line->offsetForStringIndex(from));
          from = i + 1;
        }
      }
    return widest;
  }

  // Whether a word of the blocks breaks across lines: one wider than the
  // wrap breaks anyhow, and may break narrower where that finds its label a
  // place by its own line.
  static bool breaksAWord(const std::vector<DiagramText::Block> &blocks) {
    for (const DiagramText::Block &block : blocks) {
      const auto inWord = [&](long i) {
        return i >= 0 && size_t(i) < block.plain.size() && block.plain[size_t(i)] != u' ' && block.plain[size_t(i)] != u'\n';
      };
      for (size_t k = 1; k < block.lines.size(); ++k) {
        const long end = block.lines[k - 1]->range().end(), start = block.lines[k]->range().location;
        if (start == end && inWord(end - 1) && inWord(start)) return true;
      }
    }
    return false;
  }

  // Where the blocks, stacked and centred on their paper (see drawLabel),
  // have ink, from the paper's corner: a reader pairs a label with a line
  // by its text, not by the room round it.
  static Rect inkOnPaper(const std::vector<DiagramText::Block> &blocks) {
    const double wide = extentOf(blocks).width;
    std::optional<Rect> ink;
    double y = 2;
    for (const DiagramText::Block &b : blocks) {
      if (const std::optional<Rect> part = b.inkAt({4 + wide / 2, y + b.size.height / 2}))
        ink = ink ? ink->unionWith(*part) : *part;
      y += b.size.height;
    }
    return ink.value_or(Rect{{4, 2}, extentOf(blocks)});
  }

  // The height of the label's tallest line of text, its ink: how far from
  // its line a label still reads as standing by it.
  static double textHeight(const std::vector<DiagramText::Block> &blocks) {
    double tallest = 0;
    for (const DiagramText::Block &b : blocks)
      for (const auto &line : b.lines) tallest = std::max(tallest, line->imageBounds().height());
    return tallest;
  }

  // The centre of the first free place for a label of `size` on the
  // route: the middles of its legs, longest first, then points nearer their
  // ends; then the same places beside the line (above or below a leg that
  // runs across, right or left of one that runs down). Places that hide no
  // other relation's line first; with an `outward` side, places on that
  // side first. Only the tiers (see below) from `tiers.first` to
  // `tiers.second` count. `ink` is where the label's text stands on its
  // paper, from the paper's corner.
  std::optional<Point> alongRoute(const Route &route, size_t own, double width, double height, const Rect &ink,
                                  Point outward, std::pair<int, int> tiers) const {
    auto hidesLine = [&](const Rect &r) {
      return legIndex.first(r, [&](int id) {
               const auto &[relation, leg] = legs[size_t(id)];
               return relation != own && FlowchartLayout::crosses(leg.first, leg.second, r);
             }) >= 0;
    };
    if (route.size() < 2) return std::nullopt;
    const auto inkOf = [&](const Rect &r) { return Rect{{r.minX() + ink.minX(), r.minY() + ink.minY()}, ink.size}; };
    std::vector<size_t> order(route.size() - 1);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return legLength(route, a) > legLength(route, b); });
    // Places that hide no other line and lie by no other line more than
    // by its own first, then those that hide one, then any free place.
    const auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    for (int tier = tiers.first; tier <= tiers.second; ++tier)
      for (int order3 : {0, 1, 2})
        for (int step = 0; step < 19; ++step)
          for (size_t i : order) {
            const double t = 0.5 + (step % 2 ? -1 : 1) * 0.05 * ((step + 1) / 2);
            const Point p = route[i], q = route[i + 1];
            Point at{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            const bool flat = std::fabs(q.x - p.x) >= std::fabs(q.y - p.y);
            const int preferred = sign(flat ? outward.y : outward.x);
            const int side = preferred == 0 ? std::array{0, -1, 1}[size_t(order3)]
                                            : std::array{preferred, 0, -preferred}[size_t(order3)];
            const double gap = side == preferred ? besideGap : 3;
            if (flat) at.y += side * (height / 2 + gap);
            else at.x += side * (width / 2 + gap);
            const Rect r{{at.x - width / 2, at.y - height / 2}, {width, height}};
            if (clearOf.free(r) && !(tier == 0 && hidesLine(r)) &&
                (tier == 2 || (byOwnLine(inkOf(r), own) && !claimed(r))))
              return at;
          }
    return std::nullopt;
  }

  // Whether `r` meets the spot beside its line that a later label of the
  // same pair stands at: a label that must look elsewhere leaves a
  // neighbour's own side to it rather than push it off its line.
  bool claimed(const Rect &r) const {
    return std::any_of(claims.begin(), claims.end(), [&](const Rect &c) { return c.intersects(r); });
  }

  // Where the outer line of a pair's label stands by its own line, its
  // paper as typeset when the gaps were sized; none for any other label.
  std::optional<Rect> ownSpot(const PendingLabel &q) const {
    const Pairs &style = *q.style;
    if ((q.outward.x == 0 && q.outward.y == 0) || offsetOf(style, "offsetX") != 0 || offsetOf(style, "offsetY") != 0)
      return std::nullopt;
    const auto known = measured.find(q.e);
    if (known == measured.end()) return std::nullopt;
    double total = 0, wide = 0;
    for (const auto &b : known->second.second) {
      total += b.size.height;
      wide = std::max(wide, b.size.width);
    }
    const Point u = q.outward;
    const double d = (std::fabs(u.x) * (wide + 8) + std::fabs(u.y) * (total + 4)) / 2 + besideGap;
    const Point at{q.anchor.x + u.x * d, q.anchor.y + u.y * d};
    return Rect{{at.x - wide / 2 - 4, at.y - total / 2 - 2}, {wide + 8, total + 4}};
  }

  // The own spots of the labels still to come between the same two elements.
  void claimsAfter(size_t own) {
    claims.clear();
    const LumardDiagramElement &e = *pending[own].e;
    for (size_t k = own + 1; k < pending.size(); ++k) {
      const LumardDiagramElement &o = *pending[k].e;
      if (std::minmax(o.a, o.b) != std::minmax(e.a, e.b)) continue;
      if (std::optional<Rect> spot = ownSpot(pending[k])) claims.push_back(*spot);
    }
  }

  // Whether a label's text at `r` lies no farther from its own line than
  // from any other relation's: a reader pairs a label with the line
  // nearest it.
  bool byOwnLine(const Rect &r, size_t own) const {
    const PendingLabel &p = pending[own];
    double mine = INFINITY;
    for (size_t k = p.firstLeg; k < p.firstLeg + p.legCount; ++k)
      mine = std::min(mine, FlowchartLayout::gapTo(legs[k].second.first, legs[k].second.second, r));
    if (!std::isfinite(mine)) return true;
    return legIndex.first(r.insetBy(-mine, -mine), [&](int id) {
             const auto &[relation, leg] = legs[size_t(id)];
             return relation != own && FlowchartLayout::gapTo(leg.first, leg.second, r) + 0.5 < mine;
           }) < 0;
  }

  void crowd(const Route &route, double width, double height) {
    const Point from = route.front(), to = route.back();
    if (std::fabs(to.x - from.x) >= std::fabs(to.y - from.y)) crowded.room.width = std::max(crowded.room.width, width);
    else crowded.room.height = std::max(crowded.room.height, height);
    ++crowded.labels;
  }

  void drawLabels(Canvas &c) {
    for (const PendingLabel &p : pending) drawLabel(p, c);
  }

  // A label that still meets one of its own heads (a word wider than the
  // gap) moves beside the line: above one that runs across, right of one
  // that runs down, and on past the labels and titles it then meets.
  void besideHeads(const PendingLabel &p, double wide, double total, double &cx, double &top) const {
    auto background = [&] { return Rect{{cx - wide / 2 - 4, top - 2}, {wide + 8, total + 4}}; };
    const bool across = std::fabs(p.tip.x - p.anchor.x) >= std::fabs(p.tip.y - p.anchor.y);
    auto moveOff = [&](const Rect &r) {
      if (across) top = std::min(top, r.minY() - 3 - total);
      else cx = std::max(cx, r.maxX() + 5 + wide / 2);
    };
    bool moved = false;
    for (const Rect &head : p.heads)
      if (background().intersects(head)) {
        moveOff(head);
        moved = true;
      }
    for (int moves = 0; moved && moves < 12; ++moves) {
      const Rect r = background();
      std::optional<Rect> met = firstMet(r);
      for (const Rect &head : p.heads)
        if (!met && r.intersects(head)) met = head;
      if (!met) break;
      moveOff(*met);
    }
  }

  void drawLabel(const PendingLabel &p, Canvas &c) {
    const LumardDiagramElement &e = *p.e;
    const Pairs &style = *p.style;
    const Point anchor = p.anchor;
    std::string label = source.text(e.label);
    if (p.number > 0) label = number(p.number) + ": " + label;
    const std::string technology = source.text(e.style);
    // Typeset once when the gaps were sized, unless a step now goes first.
    auto known = measured.find(&e);
    std::vector<DiagramText::Block> blocks = known != measured.end() && known->second.first == label
                                                 ? std::move(known->second.second)
                                                 : labelBlocks(label, technology, wrap);
    auto measure = [&](double &total, double &wide) {
      total = wide = 0;
      for (const auto &b : blocks) {
        total += b.size.height;
        wide = std::max(wide, b.size.width);
      }
    };
    double total, wide;
    measure(total, wide);
    const bool offset = offsetOf(style, "offsetX") != 0 || offsetOf(style, "offsetY") != 0;
    // An outer line of a pair's keeps its label beside it, on its outer
    // side; any other label is centred on its line.
    const auto centre = [&] {
      const Point u = offset ? Point{} : p.outward;
      const double d = (std::fabs(u.x) * (wide + 8) + std::fabs(u.y) * (total + 4)) / 2 + besideGap;
      return Point{anchor.x + offsetOf(style, "offsetX") + u.x * d, anchor.y + offsetOf(style, "offsetY") + u.y * d};
    };
    double cx = centre().x, cy = centre().y;
    double topY = clearTop(cx - wide / 2, cy - total / 2, wide, total);
    // A label wider than a short straight line would hide the line and its
    // head: wrapped narrower, it leaves the head and a stretch of line.
    const double room = 2 * (std::fabs(p.tip.x - cx) - 16) - 8;
    const Rect head{{p.tip.x - 9, p.tip.y - 5}, {18, 10}};
    if (p.straight && std::fabs(p.tip.x - anchor.x) > std::fabs(p.tip.y - anchor.y) && room >= 40 &&
        Rect{{cx - wide / 2 - 4, topY - 2}, {wide + 8, total + 4}}.intersects(head)) {
      // Never narrower than its longest word, which would break apart.
      blocks = labelBlocks(label, technology, std::max(room, longestWord(blocks)));
      measure(total, wide);
      cx = centre().x, cy = centre().y;
      topY = clearTop(cx - wide / 2, cy - total / 2, wide, total);
    }
    besideHeads(p, wide, total, cx, topY);
    // Where that covers a box, a head or another label, the first place
    // along the line that covers none, narrower if need be.
    auto backgroundAt = [&](double x, double y) { return Rect{{x - wide / 2 - 4, y - 2}, {wide + 8, total + 4}}; };
    // A label that the labels stacked at its spot pushed a line or more
    // off its own line is sought along that line, as one over a box is.
    const auto byItsLine = [&](const Rect &r) {
      const double h = textHeight(blocks);
      for (size_t i = 0; i + 1 < p.route.size(); ++i)
        if (FlowchartLayout::crosses(p.route[i], p.route[i + 1], r.insetBy(-h, -h))) return true;
      return false;
    };
    const size_t own = size_t(&p - pending.data());
    const auto inkAt = [&](const Rect &paper) {
      const Rect ink = inkOnPaper(blocks);
      return Rect{{paper.minX() + ink.minX(), paper.minY() + ink.minY()}, ink.size};
    };
    if (!offset && (!clearOf.free(backgroundAt(cx, topY)) || !byItsLine(backgroundAt(cx, topY)) ||
                    !byOwnLine(inkAt(backgroundAt(cx, topY)), own))) {
      std::vector<DiagramText::Block> first = blocks;
      std::optional<Point> at;
      const double least = breaksAWord(first) ? 0 : longestWord(first);
      claimsAfter(own);
      // Narrower by its own line before wider by another's.
      for (const std::pair<int, int> tiers : {std::pair{0, 1}, std::pair{2, 2}}) {
        for (double width : {wrap, wrap * 2 / 3, wrap / 2}) {
          blocks = width == wrap ? first : labelBlocks(label, technology, std::max(width, least));
          measure(total, wide);
          if ((at = alongRoute(p.route, own, wide + 8, total + 4, inkOnPaper(blocks), p.outward, tiers))) break;
        }
        // One that stands by another's line asks for room as one with no
        // place does.
        if (at && tiers.first == 2) crowd(p.route, wide + 8, total + 4);
        if (at) break;
      }
      if (!at) {
        blocks = std::move(first);
        measure(total, wide);
        crowd(p.route, wide + 8, total + 4);
      }
      if (at) {
        cx = at->x;
        topY = at->y - total / 2;
      }
    }
    const double left = cx - wide / 2;
    const Rect background{{left - 4, topY - 2}, {wide + 8, total + 4}};
    labelIndex.insert(int(placed.size()), background);
    placed.push_back(background);
    clearOf.take(background);
    c.draw.shape(Path::roundedRect(background, 3, 3), DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
    const DiagramPaint textPaint = colourOf(style, "textColor").value_or(DiagramPaint::of(Role::text));
    double y = topY;
    for (const auto &b : blocks) {
      c.draw.add(b.items({cx, y + b.size.height / 2}, textPaint));
      y += b.size.height;
    }
    if (!label.empty()) c.scene.labels.push_back({u16(label), {{left, topY}, {wide, total}}});
    describe(e, label, c);
  }

  // Adds the relation to the description's list, with its step number when
  // it shows one.
  void describe(const LumardDiagramElement &e, float step, Canvas &c) const {
    std::string label = source.text(e.label);
    if (step > 0) label = number(step) + ": " + label;
    describe(e, label, c);
  }
  void describe(const LumardDiagramElement &e, const std::string &label, Canvas &c) const {
    std::u16string entry = u16(source.text(source.elements[e.a].label)) + u" to " +
                           u16(source.text(source.elements[e.b].label));
    if (!label.empty()) entry += u": " + u16(label);
    if (!c.relations.empty()) c.relations += u"; ";
    c.relations += entry;
  }
};

void drawElements(const DiagramSource &source, const Layout &l, const std::unordered_map<uint32_t, Pairs> &styles,
                  Canvas &c) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    auto frame = l.frames.find(i);
    auto content = l.contents.find(i);
    if (e.kind != element || frame == l.frames.end() || content == l.contents.end()) continue;
    const Rect &f = frame->second;
    const Pairs &style = pairsOf(styles, i);
    const bool external = e.flags & 1;
    const std::optional<DiagramPaint> bg = colourOf(style, "bgColor");
    const DiagramPaint fill = bg.value_or(DiagramPaint::of(external ? Role::clusterFill : Role::nodeFill));
    const DiagramPaint stroke =
        colourOf(style, "borderColor").value_or(DiagramPaint::of(external ? Role::clusterStroke : Role::nodeStroke));
    DiagramPaint text = DiagramPaint::of(external ? Role::mutedText : Role::text);
    if (auto font = colourOf(style, "fontColor")) text = *font;
    else if (bg) text = DiagramPaint::contrasting(bg->color);
    const Shape shape = shapeOf(e.shape);
    Rect area = f;
    if (shape == Shape::person) {
      area = personBody(f);
      c.draw.shape(Path::roundedRect(area, 10, 10), fill, stroke, lineWidth);
      c.draw.shape(headOf(f), fill, stroke, lineWidth);
    } else {
      if (isQueue(shape)) area = queueBody(f);
      c.draw.shape(outlineOf(shape, f), fill, stroke, lineWidth);
    }
    double total = 0;
    for (const auto &[block, bold] : content->second.blocks) total += block.size.height + 4;
    double y;
    if (isDatabase(shape)) {
      const double r = (f.width() / 2) / (f.width() / 50 + 2.5);
      y = f.minY() + 2 * r + (f.height() - 3 * r - total) / 2;
    } else {
      y = area.midY() - total / 2;
    }
    for (const auto &[block, bold] : content->second.blocks) {
      c.draw.add(block.items({area.midX(), y + block.size.height / 2}, text));
      y += block.size.height + 4;
    }
    const std::u16string name = u16(source.text(e.label));
    if (!c.names.empty()) c.names += u", ";
    c.names += name;
    c.scene.labels.push_back({name, f});
  }
}

}  // namespace

std::string_view kindName(Shape shape) {
  switch (shape) {
    case Shape::person: return "person";
    case Shape::container:
    case Shape::containerDb:
    case Shape::containerQueue: return "container";
    case Shape::component:
    case Shape::componentDb:
    case Shape::componentQueue: return "component";
    default: return "system";
  }
}

std::string number(float value) {
  const double v = value;
  char buffer[64];
  if (std::isfinite(v) && v == std::round(v) && std::fabs(v) < 9.2e18) {
    auto end = std::to_chars(buffer, buffer + sizeof buffer, int64_t(v)).ptr;
    return std::string(buffer, end);
  }
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6).ptr;
  return std::string(buffer, end);
}

std::optional<int> integer(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
  }
  return int(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

Box elementBox(const DiagramSource &source, const LumardDiagramElement &e, const DiagramText &text) {
  return measure(source, e, textsOf(text)).box;
}

Size groupCell(const std::vector<Box> &members) {
  Size cell;
  for (const Box &m : members) {
    cell.width = std::max(cell.width, m.size.width);
    cell.height = std::max(cell.height, m.size.height);
  }
  // A taller cell widens a queue's caps: its text still fits between them.
  for (const Box &m : members)
    if (m.queue) cell.width = std::max(cell.width, m.textWidth + 3 * queueCap(cell.height));
  return cell;
}

namespace {

// One layout with `extra` added to the gaps between columns and rows (see
// keepLegible() for `beside`), and what its labels still lacked.
std::pair<DiagramScene, Crowding> laidOut(const DiagramSource &source, const DiagramText &text, Size extra,
                                          double beside) {
  const auto config = source.config();
  auto setting = [&](const char *key, int fallback) {
    auto found = config.find(key);
    std::optional<int> v = found == config.end() ? std::nullopt : integer(found->second);
    return std::max(v.value_or(fallback), 1);
  };
  const Texts t = textsOf(text);
  Layout l;
  l.perRow = setting("config.c4.c4ShapeInRow", 4);
  l.boundariesPerRow = setting("config.c4.c4BoundaryInRow", 2);

  // Elements and boundaries in source order, so a boundary drawn holds
  // its first members; none nested deeper than the budget's nesting, where
  // one more boundary only adds a frame a reader cannot tell apart.
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  size_t tooDeep = 0;
  l.leftOut.assign(source.elements.size(), false);
  const std::vector<int> depth = Ancestry(parentsOf(source)).depths();
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const uint8_t kind = source.elements[i].kind;
    if (kind != element && kind != boundary) continue;
    // Its frame, if a boundary, and those around it.
    const bool deep = depth[i] + (kind == boundary) > int(DiagramBudget::nesting);
    tooDeep += deep;
    l.leftOut[i] = deep || !shown.take();
  }

  std::unordered_map<uint32_t, Pairs> elementStyles;
  Relations relations(source, l, t);
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind == elementStyle) mergePairs(elementStyles[e.a], source.text(e.style));
    else if (e.kind == relationStyle) mergePairs(relations.styles[{e.a, e.b}], source.text(e.style));
  }
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (l.leftOut[i]) continue;
    if (e.kind == element) {
      l.contents[i] = measure(source, e, t);
    } else if (e.kind == boundary) {
      auto &titles = l.titles[i];
      titles.push_back(t.boundaryName.block(source.text(e.label), false, true));
      const std::string style = source.text(e.style);
      const size_t sep = style.find("\x1f");
      const std::string first = style.substr(0, sep);
      if (!first.empty()) titles.push_back(t.small.block("[" + first + "]", false, false));
      if (sep != std::string::npos) {
        const std::string second = style.substr(sep + 1, style.find("\x1f", sep + 1) - sep - 1);
        if (!second.empty()) titles.push_back(t.small.block(second, false, false));
      }
    }
  }
  group(source, l);
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == header) {
      relations.dynamic = e.extra == dynamicView;
      break;
    }
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == relation) relations.makeRoom(e, l);
  l.columnGap += extra.width;
  l.rowGap += extra.height;
  arrange(source, l, beside);

  Canvas c;
  c.scene.size = l.sizes[top];
  // Elements before relations, relation labels above every line, titles
  // last: no text under a later box.
  drawBoundaries(source, l, elementStyles, c);
  drawElements(source, l, elementStyles, c);
  relations.prepare();
  // Relations past their budget, or to an element past its own, are left
  // out but described.
  DiagramBudget::Allowance drawn(DiagramBudget::links);
  size_t toLeftOut = 0;
  std::vector<std::pair<const LumardDiagramElement *, float>> undrawn;  // with the step each would show
  const auto isLeftOut = [&](uint32_t i) { return i < l.leftOut.size() && l.leftOut[i]; };
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != relation) continue;
    const bool ends = !isLeftOut(e.a) && !isLeftOut(e.b);
    if (ends && drawn.take()) {
      relations.draw(e, c);
      continue;
    }
    relations.step += 1;
    toLeftOut += !ends;
    if (e.a < source.elements.size() && e.b < source.elements.size())
      undrawn.push_back({&e, e.value > 0 ? e.value : relations.dynamic ? relations.step : 0});
  }
  relations.drawLabels(c);
  drawBoundaryTitles(source, l, c);
  for (const auto &[e, step] : undrawn) relations.describe(*e, step, c);
  for (uint32_t i = 0; i < source.elements.size(); ++i)
    if (l.leftOut[i] && source.elements[i].kind == element)
      c.names += (c.names.empty() ? u"" : u", ") + u16(source.text(source.elements[i].label));

  std::u16string description = u"C4 diagram";
  if (auto accessible = source.accessibilityDescription()) description += u": " + u16(*accessible);
  if (!c.names.empty()) description += u". Elements: " + c.names;
  if (!c.relations.empty()) description += u". Relations: " + c.relations;
  c.scene.description = std::move(description);
  DiagramBudget::addMoreLine(c.scene, text, shown.leftOut() + tooDeep, u"element", u"elements");
  DiagramBudget::addMoreLine(c.scene, text, drawn.leftOut() + toLeftOut, u"relation", u"relations");
  return {std::move(c.scene), relations.crowded};
}

// A layout whose widened gaps keep it legible on a page: what stands
// beside the grid (routes round it, their labels) counts, so a grid that
// they widen past that is laid out again that much narrower; and again,
// once, where the narrower grid's routes stand out farther still.
std::pair<DiagramScene, Crowding> legible(const DiagramSource &source, const DiagramText &text, Size extra) {
  auto out = laidOut(source, text, extra, 0);
  double assumed = 0;
  for (int again = 0; again < 2; ++again) {
    const std::optional<Rect> all = SceneParts::extent(out.first.items);
    const double beside = all ? all->width() - out.first.size.width : 0;
    if (!all || all->width() <= DiagramBudget::legibleWidth || beside <= assumed) break;
    assumed = beside;
    out = laidOut(source, text, extra, assumed);
  }
  return out;
}

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  // Where labels find no free place along their lines (two in one gap,
  // heads and lines around them), the gaps grow by what they lacked and the
  // diagram is laid out again, twice at most; the layout that leaves the
  // fewest labels without a place is kept.
  Size extra;
  auto [best, crowded] = legible(source, text, extra);
  size_t fewest = crowded.labels;
  for (int again = 0; again < 2 && crowded.labels > 0; ++again) {
    extra = {extra.width + crowded.room.width, extra.height + crowded.room.height};
    auto [roomier, still] = legible(source, text, extra);
    if (still.labels <= fewest) {
      best = std::move(roomier);
      fewest = still.labels;
    }
    crowded = still;
  }
  return std::move(best);
}

}  // namespace lumard::C4Layout
