// Drawing a block diagram: composite frames, links between block outlines,
// then the blocks, with their labels and the description. The first blocks
// within the budget are drawn; the description names them all.
#include "engine/diagram/block/BlockLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/DiagramStyles.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/common/SceneParts.h"
#include "engine/diagram/common/WorkMeter.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/GutterRouter.h"
#include "engine/diagram/scene/ShapeExit.h"
#include "platform/unicode/Utf.h"

namespace lumard::BlockLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

constexpr uint32_t none = UINT32_MAX;

struct Drawing {
  DiagramScene scene;
  std::u16string names;
  std::u16string connections;
  GraphDrawing::Canvas draw{scene};  // writes into `scene`
};

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

void append(std::u16string &list, std::u16string_view separator, std::u16string_view item) {
  if (!list.empty()) list += separator;
  list += item;
}

Point centre(const Rect &r) { return {r.midX(), r.midY()}; }

// The tree of grids: members by enclosing composite (-1 the top level),
// blocks that stand only in links last at the top level.
void readTree(const DiagramSource &source, Grid &grid) {
  std::vector<uint32_t> setAside;
  grid.children[-1];
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != block || (e.flags & superseded)) continue;
    if (!shown.take()) grid.leftOut.push_back(i);
    else if (e.flags & referencedOnly) setAside.push_back(i);
    else grid.children[e.parent < source.elements.size() ? int64_t(e.parent) : -1].push_back(i);
  }
  auto &topLevel = grid.children[-1];
  topLevel.insert(topLevel.end(), setAside.begin(), setAside.end());
}

struct Labels {
  std::unordered_map<uint32_t, DiagramText::Block> blocks;  // leaves
  std::unordered_map<uint32_t, DiagramText::Block> titles;  // composites
  std::unordered_map<const LumardDiagramElement *, DiagramText::Block> links;  // labelled links within the budget
};

// How far a link's line shows beyond its label on either side: a head and
// a stretch of line, so the label reads as the line's.
constexpr double lineInSight = 12;
// Link labels wrap narrower than block labels: each widens a gap of the
// whole grid.
constexpr double linkLabelWrap = 120;

DiagramText::Block linkLabel(const DiagramText &text, const std::string &label) {
  DiagramText narrow = text;
  narrow.maxWidth = std::min(text.maxWidth, linkLabelWrap);
  return narrow.block(label, false, false);
}

// The link labels within the budget.
void readLinkLabels(const DiagramSource &source, const DiagramText &text, Labels &out) {
  DiagramBudget::Allowance shown(DiagramBudget::links);
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != link || !shown.take()) continue;
    const std::string label = source.text(e.label);
    if (!label.empty()) out.links.emplace(&e, linkLabel(text, label));
  }
}

// The room link labels need to stand on their lines, by grid.
struct LabelRooms {
  std::unordered_map<int64_t, double> rows;                // down between rows
  std::unordered_map<int64_t, std::vector<double>> gaps;  // across, after each column
};

Rect outlineRect(const DiagramSource &source, const Grid &grid, uint32_t i, const Rect &cell);

// The longest stretch across, between members `ma` and `mb` of grid `key`
// standing side by side, that no other member's outline takes between
// heights `top` and `bottom`: where a label on their link may stand.
double freeRunBetween(const DiagramSource &source, const Grid &grid, int64_t key, uint32_t ma, uint32_t mb,
                      double top, double bottom) {
  const Rect &a = grid.frames.at(ma), &b = grid.frames.at(mb);
  const double from = std::min(a.maxX(), b.maxX()), to = std::max(a.minX(), b.minX());
  std::vector<std::pair<double, double>> taken;
  for (uint32_t m : grid.children.at(key)) {
    auto frame = grid.frames.find(m);
    if (m == ma || m == mb || frame == grid.frames.end() || (source.elements[m].flags & space)) continue;
    const Rect r = outlineRect(source, grid, m, frame->second);
    if (r.maxY() > top && r.minY() < bottom && r.maxX() > from && r.minX() < to) taken.push_back({r.minX(), r.maxX()});
  }
  std::sort(taken.begin(), taken.end());
  double longest = 0, x = from;
  for (const auto &[l, r] : taken) {
    longest = std::max(longest, l - x);
    x = std::max(x, r);
  }
  return std::max(longest, to - x);
}

// The gaps that hold each link label on its line, placed as the grids now
// stand: in the innermost grid holding both blocks, between the members of
// it that hold them (the blocks themselves, or the composites round them),
// the gap after the left member's columns where they stand side by side
// (none where the columns between leave the label room enough), between
// rows where one stands above the other, both for any other.
LabelRooms labelRoomOf(const DiagramSource &source, const Grid &grid, const Labels &labels) {
  std::unordered_map<uint32_t, int64_t> gridOf;
  for (const auto &[key, members] : grid.children)
    for (uint32_t m : members) gridOf[m] = key;
  // The grids round a block, innermost first, each with its member that
  // holds the block.
  const auto around = [&](uint32_t block) {
    std::vector<std::pair<int64_t, uint32_t>> out;
    for (auto in = gridOf.find(block); in != gridOf.end() && out.size() <= gridOf.size(); in = gridOf.find(uint32_t(in->second))) {
      out.push_back({in->second, in->first});
      if (in->second < 0) break;
    }
    return out;
  };
  LabelRooms rooms;
  for (const auto &[e, block] : labels.links) {
    if (e->a == e->b) continue;
    const auto fromA = around(e->a), fromB = around(e->b);
    std::unordered_map<int64_t, uint32_t> holdsB(fromB.begin(), fromB.end());
    const auto common = std::find_if(fromA.begin(), fromA.end(), [&](const auto &g) { return holdsB.count(g.first); });
    if (common == fromA.end()) continue;
    const int64_t key = common->first;
    const uint32_t ma = common->second, mb = holdsB.at(key);
    auto from = grid.frames.find(ma), to = grid.frames.find(mb);
    auto cellA = grid.cells.find(ma), cellB = grid.cells.find(mb);
    if (ma == mb || from == grid.frames.end() || to == grid.frames.end() || cellA == grid.cells.end() ||
        cellB == grid.cells.end())
      continue;
    const Rect &a = from->second, &b = to->second;
    const bool sideBySide = a.minY() < b.maxY() && b.minY() < a.maxY();
    const bool stacked = a.minX() < b.maxX() && b.minX() < a.maxX();
    if (!stacked) {
      const auto &left = a.minX() < b.minX() ? cellA->second : cellB->second;
      const auto &right = a.minX() < b.minX() ? cellB->second : cellA->second;
      const size_t after = size_t(std::max(0, left.first + left.second - 1));
      const double asked = block.size.width + 8 + 2 * lineInSight;
      // Members columns apart leave their link the columns between: the
      // label stands there where no member takes its line's heights.
      const double reach = block.size.height / 2 + 2;
      const bool roomBetween = left.first + left.second < right.first &&
                               freeRunBetween(source, grid, key, ma, mb, std::min(a.midY(), b.midY()) - reach,
                                              std::max(a.midY(), b.midY()) + reach) >= asked;
      if (!roomBetween) {
        std::vector<double> &gaps = rooms.gaps[key];
        if (gaps.size() <= after) gaps.resize(after + 1, 0);
        gaps[after] = std::max(gaps[after], asked);
      }
    }
    if (!sideBySide) {
      double &room = rooms.rows[key];
      room = std::max(room, block.size.height + 4 + 2 * lineInSight);
    }
  }
  return rooms;
}

// The widest gap a grid's labels ask for.
double widestGapRoom(const Grid &grid, int64_t key) {
  auto found = grid.gapRoom.find(key);
  if (found == grid.gapRoom.end() || found->second.empty()) return 0;
  return *std::max_element(found->second.begin(), found->second.end());
}

// Takes in what `more` asks beyond `into`; whether it asked for more.
bool widen(LabelRooms &into, const LabelRooms &more) {
  bool grew = false;
  for (const auto &[key, room] : more.rows) {
    double &mine = into.rows[key];
    grew = grew || room > mine;
    mine = std::max(mine, room);
  }
  for (const auto &[key, gaps] : more.gaps) {
    std::vector<double> &mine = into.gaps[key];
    if (mine.size() < gaps.size()) mine.resize(gaps.size(), 0);
    for (size_t c = 0; c < gaps.size(); ++c) {
      grew = grew || gaps[c] > mine[c];
      mine[c] = std::max(mine[c], gaps[c]);
    }
  }
  return grew;
}

// How far a block arrow's outline keeps from its label.
constexpr double arrowMargin = 4;

// The least length of an arrow along its heads' axis that keeps a label
// `along` long (margins in) off the heads' slanted sides: the label reaches
// into each head as far as the head is wider than it. `k`: the label's
// thickness across as a share of the arrow's; `head(L)`: a head's length.
template <typename Head>
double arrowLength(double along, double k, Head head) {
  // The label's half length left clear, L / 2 - k * head(L), grows with L:
  // the length it first fits, by halving.
  double lo = along, hi = along;
  while (hi / 2 - k * head(hi) < along / 2) hi *= 2;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (mid / 2 - k * head(mid) < along / 2 ? lo : hi) = mid;
  }
  return hi;
}

// A block arrow's size for its label: a label's width and height and room
// for the heads, but also wide enough across that the label stands within
// the shaft (a long label on an arrow pointing up, several lines on one
// pointing across) and long enough that it keeps off the heads' sides,
// where the outline would strike it through.
graphics::Size arrowSize(graphics::Size label, uint8_t directions) {
  graphics::Size s{label.width + 60, std::max(label.height + 30, 50.0)};
  const double across = label.width + 2 * arrowMargin, down = label.height + 2 * arrowMargin;
  if (!(std::isfinite(across) && std::isfinite(down))) return s;
  if (verticalArrow(directions)) {
    // The shaft is 0.6 of the width; a head 0.35 of the height, at most
    // half the width.
    s.width = std::max(s.width, across / 0.6);
    const double k = across / s.width;
    s.height = std::max(s.height, arrowLength(down, k, [&](double h) { return std::min(0.5 * s.width, 0.35 * h); }));
  } else {
    s.height = std::max(s.height, down / 0.6);
    const double k = down / s.height;
    s.width = std::max(s.width, arrowLength(across, k, [&](double w) { return std::min(0.6 * s.height, 0.3 * w); }));
  }
  return s;
}

// A block arrow's label, wrapped narrower on an arrow pointing up or down,
// whose shaft is 0.6 of its width: the arrow then stays about as wide as a
// block with the same label rather than half as wide again.
DiagramText::Block arrowLabel(const DiagramText &text, const std::string &label, uint8_t directions) {
  if (!verticalArrow(directions)) return text.block(label, false, false);
  DiagramText narrow = text;
  narrow.maxWidth = std::max(40.0, 0.6 * text.maxWidth - 2 * arrowMargin);
  return narrow.block(label, false, false);
}

DiagramText::Block leafLabel(const DiagramText &text, const LumardDiagramElement &e, const std::string &label) {
  return (e.flags & blockArrow) ? arrowLabel(text, label, e.extra) : text.block(label, false, false);
}

graphics::Size leafSize(const LumardDiagramElement &e, graphics::Size label) {
  return (e.flags & blockArrow) ? arrowSize(label, e.extra) : FlowchartLayout::shape(e.shape).size(label);
}

Labels readLabels(const DiagramSource &source, const DiagramText &text, Grid &grid) {
  Labels out;
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != block || std::binary_search(grid.leftOut.begin(), grid.leftOut.end(), i)) continue;
    const std::string label = source.text(e.label);
    if (e.flags & composite) {
      if (label.empty() || label == source.text(e.id)) continue;
      DiagramText::Block title = text.block(label, false, true);
      grid.titleRoom[i] = title.size.height + 6;
      grid.titleWidth[i] = title.size.width;
      out.titles.emplace(i, std::move(title));
    } else if (!(e.flags & space)) {
      DiagramText::Block b = leafLabel(text, e, label);
      grid.natural[i] = leafSize(e, b.size);
      out.blocks.emplace(i, std::move(b));
    }
  }
  return out;
}

void drawComposites(const DiagramSource &source, const Grid &grid, const Labels &labels,
                    const DiagramStyles::Table &styles, Drawing &d) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    const LumardDiagramElement &e = source.elements[i];
    auto frame = grid.frames.find(i);
    if (e.kind != block || !(e.flags & composite) || frame == grid.frames.end()) continue;
    const Rect &f = frame->second;
    auto own = styles.elements.find(i);
    const CSSStyle style = own == styles.elements.end() ? CSSStyle() : own->second;
    d.draw.shape(Path::roundedRect(f, 4, 4), style.fill.value_or(DiagramPaint::of(Role::clusterFill)),
            style.stroke.value_or(DiagramPaint::of(Role::clusterStroke)), style.strokeWidth.value_or(1),
            style.dash.value_or(std::vector<double>{}));
    auto title = labels.titles.find(i);
    if (title == labels.titles.end()) continue;
    d.draw.add(title->second.items({f.midX(), f.minY() + 5 + title->second.size.height / 2}, DiagramPaint::of(Role::text)));
    d.draw.label(title->second.plain, f);
  }
}

double headCut(int code, double width) {
  switch (code) {
    case 1: return width + 7;
    case 2: return 8;
    case 4: return 12;
    default: return 4;
  }
}

std::u16string blockName(const DiagramSource &source, uint32_t i) { return u16(source.text(source.elements[i].label)); }

bool isCylinder(const LumardDiagramElement &e) {
  const NodeShape::Kind kind = FlowchartLayout::shape(e.shape).kind;
  return !(e.flags & blockArrow) && (kind == NodeShape::cylinder || kind == NodeShape::linedCylinder);
}

// A cylinder stretched across its cell: a wider cylinder has a deeper lid,
// which would come down over the label, so it grows by as much as its lid
// deepens, and where the cell is too low for that it stays narrower.
graphics::Size stretchedCylinder(graphics::Size natural, const Rect &cell) {
  const double room = std::max(0.0, cell.height() - natural.height);
  const double deepest = NodeShape::cylinderCap(natural.width) + room / 2;
  // The inverse of the lid's depth, w / 2 / (w / 50 + 2.5), which stays under 25.
  double w = cell.width();
  if (deepest < 25) w = std::min(w, 125 * deepest / (25 - deepest));
  w = std::max(w, std::min(natural.width, cell.width()));
  const double deepen = std::max(0.0, NodeShape::cylinderCap(w) - NodeShape::cylinderCap(natural.width));
  return {w, std::min(natural.height + 2 * deepen, cell.height())};
}

// The rectangle a block's outline is drawn in: a block arrow at its own
// size and a circle at its own width, centred in the cell; any other shape
// at its own height, as wide as the cell. A composite fills its cell.
Rect outlineRect(const DiagramSource &source, const Grid &grid, uint32_t i, const Rect &cell) {
  auto natural = grid.natural.find(i);
  if (natural == grid.natural.end()) return cell;
  const LumardDiagramElement &e = source.elements[i];
  const NodeShape::Kind kind = FlowchartLayout::shape(e.shape).kind;
  const bool ownWidth = (e.flags & blockArrow) || kind == NodeShape::circle || kind == NodeShape::doubleCircle;
  double w = ownWidth ? std::min(natural->second.width, cell.width()) : cell.width();
  double h = std::min(natural->second.height, cell.height());
  if (isCylinder(e)) {
    const graphics::Size s = stretchedCylinder(natural->second, cell);
    w = s.width;
    h = s.height;
  }
  return {{cell.midX() - w / 2, cell.midY() - h / 2}, {w, h}};
}

// Where a block's label, `width` wide, is centred: its outline's middle,
// but in a cylinder the middle of the body below the lid, and in an
// asymmetric shape right of its notch.
graphics::Point labelCentre(const DiagramSource &source, uint32_t i, const Rect &outline, double width) {
  const LumardDiagramElement &e = source.elements[i];
  const double below = isCylinder(e) ? NodeShape::cylinderCap(outline.width()) : 0;
  const double right = (e.flags & (blockArrow | composite)) ? 0 : FlowchartLayout::shape(e.shape).notchRoom(outline, width);
  return {outline.midX() + right, outline.midY() + below};
}

// A link's end on its block's drawn outline, toward the other block; from
// `offset` beside the middle, across the way to it, for a link that runs
// beside others between the same two blocks.
Point linkEnd(const DiagramSource &source, const Grid &grid, uint32_t i, const Rect &cell, Point toward,
              Point offset = {}) {
  const Rect r = outlineRect(source, grid, i, cell);
  const LumardDiagramElement &e = source.elements[i];
  const Point from{r.midX() + offset.x, r.midY() + offset.y}, to{toward.x + offset.x, toward.y + offset.y};
  // A block arrow's outline is its own: a line ending at its rectangle
  // would stop short of its shaft.
  if (e.flags & blockArrow) return exitPolygon(arrowCorners(r, e.extra), from, to);
  const NodeShape shape = (e.flags & composite) ? NodeShape(NodeShape::rect) : FlowchartLayout::shape(e.shape);
  return exitFrom(shape, r, from, to);
}

// Between the lines of links joining the same two blocks, so that their
// heads stand apart.
constexpr double parallelStep = 12;

// How far beside the line between its blocks' middles each link runs that
// shares its two blocks with others (either way round): side by side, the
// step apart, or closer where the blocks are too narrow across the line
// for that. Links alone between their blocks are not listed.
std::unordered_map<const LumardDiagramElement *, Point> besideOffsets(const DiagramSource &source, const Grid &grid) {
  std::map<std::pair<uint32_t, uint32_t>, std::vector<const LumardDiagramElement *>> byPair;
  DiagramBudget::Allowance shown(DiagramBudget::links);
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != link || !grid.frames.count(e.a) || !grid.frames.count(e.b) || !shown.take() || e.a == e.b) continue;
    byPair[{std::min(e.a, e.b), std::max(e.a, e.b)}].push_back(&e);
  }
  std::unordered_map<const LumardDiagramElement *, Point> out;
  for (const auto &[pair, links] : byPair) {
    if (links.size() < 2) continue;
    const Rect a = outlineRect(source, grid, pair.first, grid.frames.at(pair.first));
    const Rect b = outlineRect(source, grid, pair.second, grid.frames.at(pair.second));
    const double dx = b.midX() - a.midX(), dy = b.midY() - a.midY(), length = std::hypot(dx, dy);
    if (!(length > 0)) continue;
    const Point across{-dy / length, dx / length};
    // Half the narrower outline across the line, less a head's half width.
    auto half = [&](const Rect &r) { return std::fabs(across.x) * r.width() / 2 + std::fabs(across.y) * r.height() / 2; };
    const double room = std::max(0.0, std::min(half(a), half(b)) - 6);
    const double n = double(links.size());
    const double step = std::min(parallelStep, 2 * room / (n - 1));
    for (size_t k = 0; k < links.size(); ++k) {
      const double off = (double(k) - (n - 1) / 2) * step;
      out[links[k]] = {across.x * off, across.y * off};
    }
  }
  return out;
}

// A link's straight line between its blocks' outlines, beside the others
// between the same blocks.
std::vector<Point> straightLine(const DiagramSource &source, const Grid &grid, const LumardDiagramElement &e,
                                const std::unordered_map<const LumardDiagramElement *, Point> &beside) {
  const Rect &from = grid.frames.at(e.a), &to = grid.frames.at(e.b);
  const Point c0 = centre(outlineRect(source, grid, e.a, from)), c1 = centre(outlineRect(source, grid, e.b, to));
  auto found = beside.find(&e);
  const Point offset = found == beside.end() ? Point{} : found->second;
  return {linkEnd(source, grid, e.a, from, c1, offset), linkEnd(source, grid, e.b, to, c0, offset)};
}

// A link label waiting to be drawn above the blocks.
struct LinkLabel {
  DiagramText::Block block;
  Point at;
  Rect back;
  std::u16string text;
  std::vector<Point> route;  // the link's line, which the label stays on or beside
  size_t own;                // its index among the drawn routes
  bool across;               // the leg the label is on runs more across than down
  std::optional<Rect> letters;  // their bounds about the paper's centre, once measured
};

// How far a straight link passes from a block it does not join.
constexpr double passClear = 3;

// The outlines of the drawn leaf blocks and the composites' titles, which a
// link must not run through unless it ends there.
struct Outlines {
  std::vector<uint32_t> blocks;
  std::vector<Rect> rects;
  RectIndex index;

  void add(uint32_t block, const Rect &r) {
    index.insert(int(rects.size()), r);
    blocks.push_back(block);
    rects.push_back(r);
  }

  // Whether the straight line meets a block, or a composite's title other
  // than that of a composite it ends at, or passes one closer than
  // `passClear`: a line grazing a corner reads as ending there.
  bool meet(const std::vector<Point> &route, uint32_t a, uint32_t b) const {
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Point p = route[i], q = route[i + 1];
      const Rect span = rectSpanning(p, q);
      const int hit = index.first(span.insetBy(-passClear, -passClear), [&](int k) {
        return blocks[size_t(k)] != a && blocks[size_t(k)] != b &&
               FlowchartLayout::crosses(p, q, rects[size_t(k)].insetBy(-passClear, -passClear));
      });
      if (hit >= 0) return true;
    }
    return false;
  }
};

Outlines outlinesOf(const DiagramSource &source, const Grid &grid, const Labels &labels) {
  Outlines out;
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    auto frame = grid.frames.find(i);
    if (frame == grid.frames.end()) continue;
    if (labels.blocks.count(i)) {
      out.add(i, outlineRect(source, grid, i, frame->second));
    } else if (auto title = labels.titles.find(i); title != labels.titles.end()) {
      const graphics::Size size = title->second.size;
      out.add(i, {{frame->second.midX() - size.width / 2, frame->second.minY() + 5}, size});
    }
  }
  return out;
}

// Half the narrowest gap between cells, so a way round runs in the gap's
// middle; lanes a gap holds when routes share it, this far apart.
constexpr double halfGap = 5, laneStep = 10;
// The lanes of a gap when routes share one: at least three, so a straight
// link between neighbours keeps a line longer than its head beside them;
// at most eight, past which a gap is wider than the blocks it parts.
constexpr int sharedLanes = 3, mostLanes = 8;

// The most lanes of the ring round a grid, past which ways round share one.
constexpr int ringLanes = 32;

// The width of the grid the picture shows (see shownExtent()).
double shownWidth(const DiagramSource &source, const Grid &grid) { return shownExtent(source, grid).width(); }

// The gap between cells that holds `lanes` routes apart.
double gapFor(int lanes) { return 2 * halfGap + (lanes - 1) * laneStep; }

// The boxes a way round keeps out of: every drawn leaf block and every
// composite's title, and the heads of the straight links (`heads`), which
// stand in the gaps the ways run in. Unless each way is made as if alone,
// the router keeps its ways apart from one another and from the straight
// lines: a leg along an earlier one costs ten times its length more, so
// two share a stretch of line only where the way round is much longer.
GutterRouter routerOf(const Outlines &outlines, int lanes, int rowLanes, const std::vector<Rect> &heads, bool alone) {
  // A turn costs 40 points of way, so a route with fewer turns, easier to
  // follow, wins over a slightly shorter one.
  constexpr double turn = 40, along = 10;
  std::vector<Rect> boxes = outlines.rects;
  boxes.insert(boxes.end(), heads.begin(), heads.end());
  // Routes kept apart have a line more beside each box than the lanes the
  // gaps are sized for: in a gap wider than its lanes (widened for a
  // label), a way a straight link's head turns off its lane takes another
  // rather than a lane a way already runs on. In a gap just wide enough
  // that line stands in the block across, closed.
  const int lines = std::max(lanes, 1) + (alone ? 0 : 1);
  return GutterRouter(std::move(boxes), halfGap, turn, alone ? 0 : along, lines, laneStep, outlines.rects.size(),
                      std::max(rowLanes, 1));
}

// Where a link may leave or enter block `i`: each side's middle and, on
// the long sides, the place facing the other end; when routes are kept
// `apart`, places beside the middle as well.
std::vector<GutterRouter::Port> portsOf(const DiagramSource &source, const Grid &grid, uint32_t i, Point toward,
                                        bool apart) {
  const Rect &cell = grid.frames.at(i);
  const Rect r = outlineRect(source, grid, i, cell);
  constexpr double reach = 5, corner = 10;
  std::vector<GutterRouter::Port> out;
  auto add = [&](Point far, Point direction) {
    const Point at = linkEnd(source, grid, i, cell, far);
    // The end leg reaches past the outline's box, so the route turns clear
    // of the block whatever its shape.
    out.push_back({at, direction, reach + std::max(0.0, direction.x > 0   ? r.maxX() - at.x
                                                         : direction.x < 0 ? at.x - r.minX()
                                                         : direction.y > 0 ? r.maxY() - at.y
                                                                           : at.y - r.minY())});
  };
  std::vector<double> xs{r.midX()}, ys{r.midY()};
  // A block arrow's ends point along it: a line enters them at the middle
  // only, where its shaft or tip is, not beside it in the empty corners.
  const LumardDiagramElement &e = source.elements[i];
  const bool arrowBlock = e.flags & blockArrow;
  const bool tipsDown = arrowBlock && verticalArrow(e.extra), tipsAcross = arrowBlock && !tipsDown;
  if (r.width() > 2 * corner && !tipsDown) xs.push_back(std::clamp(toward.x, r.minX() + corner, r.maxX() - corner));
  if (r.height() > 2 * corner && !tipsAcross) ys.push_back(std::clamp(toward.y, r.minY() + corner, r.maxY() - corner));
  // Beside the middle too, where a side is long enough, so ends that share
  // a side stand apart.
  for (double d : {-laneStep * 2, laneStep * 2}) {
    if (!apart) break;
    if (r.width() > 2 * corner + 4 * laneStep && !tipsDown) xs.push_back(r.midX() + d);
    if (r.height() > 2 * corner + 4 * laneStep && !tipsAcross) ys.push_back(r.midY() + d);
  }
  for (double x : xs) {
    add({x, r.minY() - 1}, {0, -1});
    add({x, r.maxY() + 1}, {0, 1});
  }
  for (double y : ys) {
    add({r.minX() - 1, y}, {-1, 0});
    add({r.maxX() + 1, y}, {1, 0});
  }
  return out;
}

// A link's line and heads; the route runs from the start block to the end
// block, each head set back along its own last leg.
void drawLink(const std::vector<Point> &route, const LumardDiagramElement &e, std::vector<DiagramItem> &out) {
  const int style = e.flags & 3;
  const double w = style == 1 ? 3 : 1.4;
  const std::vector<double> dash = style == 2 ? std::vector<double>{3, 3} : std::vector<double>{};
  const int endCode = e.shape & 0xF, startCode = e.shape >> 4;
  auto moved = [&](Point end, Point other, int code) {
    if (!code) return end;
    const double length = std::max(std::hypot(other.x - end.x, other.y - end.y), 0.001);
    const double t = std::min(headCut(code, w), 0.9 * length) / length;
    return Point{end.x + (other.x - end.x) * t, end.y + (other.y - end.y) * t};
  };
  std::vector<Point> drawn = route;
  const size_t last = route.size() - 1;
  drawn.back() = moved(route[last], route[last - 1], endCode);
  drawn.front() = moved(route[0], route[1], startCode);
  Path line;
  line.moveTo(drawn.front());
  for (size_t i = 1; i < drawn.size(); ++i) line.lineTo(drawn[i]);
  const DiagramPaint edge = DiagramPaint::of(Role::edge);
  out.push_back(SceneParts::shape(std::move(line), std::nullopt, edge, w, dash));
  if (endCode) SceneParts::append(out, FlowchartLayout::head(endCode, route[last], drawn.back(), w, edge));
  if (startCode) SceneParts::append(out, FlowchartLayout::head(startCode, route[0], drawn.front(), w, edge));
}

// The ends of the straight links and, unless each way is made as if alone,
// of the routes made so far: a later route leaves and enters elsewhere, so
// no two heads meet, nor a head stands on an earlier route's line.
class EndsApart {
 public:
  explicit EndsApart(bool keep) : keep_(keep) {}
  std::vector<GutterRouter::Port> free(std::vector<GutterRouter::Port> ports) const {
    // Rather none near nor facing (two ends facing each other across a
    // gap would run their end legs together), else none near, else any.
    for (const double reach : {facing, 0.0}) {
      std::vector<GutterRouter::Port> out;
      for (const GutterRouter::Port &p : ports)
        if (!taken(p, reach)) out.push_back(p);
      if (!out.empty()) return out;
    }
    return ports;
  }
  void take(const Route &route) {
    if (!keep_) return;
    keep(route);
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Point a = route[i], b = route[i + 1];
      legIndex_.insert(int(legs_.size()),
                       rectSpanning(a, b));
      legs_.push_back({a, b});
    }
  }
  // The ends of a line drawn anyway (a straight link), which every route
  // keeps off, and its line, which no end leg runs along.
  void keep(const std::vector<Point> &line) {
    for (Point p : {line.front(), line.back()}) {
      index_.insert(int(ends_.size()), {p, {0, 0}});
      ends_.push_back(p);
    }
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const Point a = line[i], b = line[i + 1];
      lineIndex_.insert(int(lines_.size()),
                        rectSpanning(a, b));
      lines_.push_back({a, b});
    }
  }

 private:
  // Whether an end lies near the port, or ahead of it within `reach`, in
  // line with it.
  bool taken(const GutterRouter::Port &p, double reach) const {
    const Point far{p.at.x + p.out.x * reach, p.at.y + p.out.y * reach};
    const Rect near = Rect{{std::min(p.at.x, far.x), std::min(p.at.y, far.y)},
                           {std::fabs(far.x - p.at.x), std::fabs(far.y - p.at.y)}}
                          .insetBy(-endGap, -endGap);
    const bool nearEnd = index_.first(near, [&](int k) {
                           const Point e = ends_[size_t(k)];
                           const double ahead = (e.x - p.at.x) * p.out.x + (e.y - p.at.y) * p.out.y;
                           const double aside = std::fabs((e.x - p.at.x) * p.out.y - (e.y - p.at.y) * p.out.x);
                           return std::hypot(e.x - p.at.x, e.y - p.at.y) < endGap ||
                                  (ahead > 0 && ahead < reach && aside < endGap);
                         }) >= 0;
    if (nearEnd) return true;
    // The end leg, the router's to leave straight, would run along a
    // straight line or cross it so slantwise that the two read as one
    // (a line into the same block, converging on the leg near its end).
    const Point stub = GutterRouter::stub(p);
    const Rect leg = Rect{{std::min(p.at.x, stub.x), std::min(p.at.y, stub.y)},
                          {std::fabs(stub.x - p.at.x), std::fabs(stub.y - p.at.y)}}
                         .insetBy(-alongGap, -alongGap);
    const auto meets = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) <= 2; };
    if (lineIndex_.first(leg, [&](int k) {
          const auto &[a, b] = lines_[size_t(k)];
          return !meets(a, p.at) && !meets(b, p.at) && FlowchartLayout::runAlong(p.at, stub, a, b, alongGap) > alongRun;
        }) >= 0)
      return true;
    // A head there would stand on an earlier way's line.
    const Point head{p.at.x + p.out.x * endGap, p.at.y + p.out.y * endGap};
    const Rect under{{std::min(p.at.x, head.x), std::min(p.at.y, head.y)},
                     {std::fabs(head.x - p.at.x), std::fabs(head.y - p.at.y)}};
    return legIndex_.first(under.insetBy(-1, -1), [&](int k) {
             return FlowchartLayout::crosses(legs_[size_t(k)].first, legs_[size_t(k)].second, under.insetBy(-1, -1));
           }) >= 0;
  }
  // Ends nearer than this put their heads side by side, touching.
  static constexpr double endGap = 12;
  // The widest gap two facing ends share: a wide one holds both end legs.
  static constexpr double facing = 40;
  // Lines nearer than this, for longer than that, read as one.
  static constexpr double alongGap = 3, alongRun = 4;
  bool keep_;
  std::vector<Point> ends_;
  RectIndex index_{64};
  std::vector<std::pair<Point, Point>> lines_;  // of the straight links
  RectIndex lineIndex_{128};
  std::vector<std::pair<Point, Point>> legs_;  // of the ways made so far
  RectIndex legIndex_{128};
};

// Lines closer than this read as one.
constexpr double asOne = 3;

// Whether two routes run along one line, or lines closer than `asOne`,
// for more than a point, or end within a lane of each other.
bool meet(const Route &r, const Route &s) {
  if (r.empty() || s.empty()) return false;
  auto near = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < laneStep; };
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1)) > 1;
  };
  for (Point a : {r.front(), r.back()})
    if (near(a, s.front()) || near(a, s.back())) return true;
  for (size_t k = 0; k + 1 < r.size(); ++k)
    for (size_t m = 0; m + 1 < s.size(); ++m) {
      const Point a = r[k], b = r[k + 1], c = s[m], d = s[m + 1];
      if (a.y == b.y && c.y == d.y && std::fabs(a.y - c.y) < asOne && overlap(a.x, b.x, c.x, d.x)) return true;
      if (a.x == b.x && c.x == d.x && std::fabs(a.x - c.x) < asOne && overlap(a.y, b.y, c.y, d.y)) return true;
    }
  return false;
}

bool routesMeet(const std::vector<Route> &routes) {
  for (size_t i = 0; i < routes.size(); ++i)
    for (size_t j = i + 1; j < routes.size(); ++j)
      if (meet(routes[i], routes[j])) return true;
  return false;
}

// How many pairs of routes meet.
size_t meetings(const std::vector<Route> &routes) {
  size_t n = 0;
  for (size_t i = 0; i < routes.size(); ++i)
    for (size_t j = i + 1; j < routes.size(); ++j) n += meet(routes[i], routes[j]);
  return n;
}

// The most routes that run along one line (lines closer than `asOne` are
// one) at any one place: how many lanes the gap of that line needs.
int mostAlongOneLine(const std::vector<Route> &routes) {
  struct Leg {
    double line, from, to;
    size_t route;
  };
  std::vector<Leg> legs[2];  // across, down
  for (size_t r = 0; r < routes.size(); ++r)
    for (size_t k = 0; k + 1 < routes[r].size(); ++k) {
      const Point a = routes[r][k], b = routes[r][k + 1];
      if (a.y == b.y) legs[0].push_back({a.y, std::min(a.x, b.x), std::max(a.x, b.x), r});
      else if (a.x == b.x) legs[1].push_back({a.x, std::min(a.y, b.y), std::max(a.y, b.y), r});
    }
  int most = 0;
  for (std::vector<Leg> &axis : legs) {
    std::sort(axis.begin(), axis.end(), [](const Leg &a, const Leg &b) { return a.line < b.line; });
    for (size_t first = 0; first < axis.size();) {
      size_t last = first + 1;
      while (last < axis.size() && axis[last].line - axis[last - 1].line < asOne) ++last;
      // Along one line: the routes over each leg's start, a route counted once.
      for (size_t i = first; i < last; ++i) {
        std::vector<size_t> over;
        for (size_t j = first; j < last; ++j)
          if (axis[j].from <= axis[i].from + 1 && axis[j].to > axis[i].from + 1) over.push_back(axis[j].route);
        std::sort(over.begin(), over.end());
        most = std::max(most, int(std::unique(over.begin(), over.end()) - over.begin()));
      }
      first = last;
    }
  }
  return most;
}

// A link within the budget between two placed blocks, with its straight
// line and whether it goes round instead (`meets`).
struct Straight {
  const LumardDiagramElement *e;
  Point c0, c1;  // the outlines' centres
  std::vector<Point> line;
  bool meets;
};

// The boxes the heads of a straight link take at its ends, as drawn.
std::vector<Rect> headsOf(const Straight &l) {
  std::vector<DiagramItem> items;
  drawLink(l.line, *l.e, items);
  std::vector<Rect> out;
  for (size_t i = 1; i < items.size(); ++i)
    if (auto box = items[i].bounds()) out.push_back(*box);
  return out;
}

// How far beside its line a straight link's heads reach, and more.
constexpr double headReach = 8;

// Whether the heads of two straight links meet, or either's line runs
// through the other's heads.
bool crowd(const Straight &l, const Straight &m) {
  const std::vector<Rect> lh = headsOf(l), mh = headsOf(m);
  for (const Rect &h : lh) {
    if (FlowchartLayout::crosses(m.line[0], m.line[1], h)) return true;
    for (const Rect &k : mh)
      if (h.intersects(k)) return true;
  }
  return std::any_of(mh.begin(), mh.end(),
                     [&](const Rect &k) { return FlowchartLayout::crosses(l.line[0], l.line[1], k); });
}

// The links within the budget between placed blocks with their straight
// lines. A line that would meet a block goes round; so does one whose heads
// would crowd those of a straight link before it (links between blocks
// corner to corner, their heads in one narrow gap), where no reader could
// tell which head is whose.
std::vector<Straight> straightLinks(const DiagramSource &source, const Grid &grid, const Outlines &outlines) {
  std::vector<Straight> out;
  const auto beside = besideOffsets(source, grid);
  DiagramBudget::Allowance shown(DiagramBudget::links);
  RectIndex kept;  // the straight links that stay straight, by their lines' reach
  auto reach = [](const std::vector<Point> &line) {
    const Rect r{{std::min(line[0].x, line[1].x), std::min(line[0].y, line[1].y)},
                 {std::fabs(line[1].x - line[0].x), std::fabs(line[1].y - line[0].y)}};
    return r.insetBy(-headReach, -headReach);
  };
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != link) continue;
    auto from = grid.frames.find(e.a), to = grid.frames.find(e.b);
    if (from == grid.frames.end() || to == grid.frames.end() || !shown.take()) continue;
    const Point c0 = centre(outlineRect(source, grid, e.a, from->second));
    const Point c1 = centre(outlineRect(source, grid, e.b, to->second));
    std::vector<Point> line = straightLine(source, grid, e, beside);
    bool meets = e.a != e.b && outlines.meet(line, e.a, e.b);
    out.push_back({&e, c0, c1, std::move(line), meets});
    if (e.a == e.b || meets) continue;
    const Straight &l = out.back();
    if (kept.first(reach(l.line), [&](int k) { return crowd(l, out[size_t(k)]); }) >= 0) out.back().meets = true;
    else kept.insert(int(out.size() - 1), reach(l.line));
  }
  return out;
}

// The boxes the heads of the straight links take at their ends.
std::vector<Rect> headsOf(const std::vector<Straight> &links) {
  std::vector<Rect> out;
  for (const Straight &l : links)
    if (!l.meets) {
      const std::vector<Rect> heads = headsOf(l);
      out.insert(out.end(), heads.begin(), heads.end());
    }
  return out;
}

// Where the labels of straight links across will stand off their line's
// middle, so that a way round keeps out of there: a way through the
// label's letters would make it read as the way's rather than its own
// short line's. Too short a line (gaps kept narrow in a drawing past the
// width a page shows legibly) has it just above its heads, the place a
// label centred on the line is moved to off them (see clearOfText()). A
// label taller than the room above or below its line within the picture
// (`height` tall), centred there, would stand past the picture's edge,
// which its placing shuns: it goes right beside the line on the other
// side.
std::vector<Rect> labelSpotsOf(const std::vector<Straight> &straight, const Labels &blocks, double height) {
  std::vector<Rect> out;
  for (const Straight &l : straight) {
    if (l.meets || l.line.size() != 2) continue;
    const auto label = blocks.links.find(l.e);
    if (label == blocks.links.end()) continue;
    const Point a = l.line.front(), b = l.line.back();
    const double length = std::fabs(b.x - a.x);
    if (length < std::fabs(b.y - a.y)) continue;
    const graphics::Size paper{label->second.size.width + 8, label->second.size.height + 4};
    const double x = (a.x + b.x) / 2 - paper.width / 2;
    if (length >= paper.width + 2 * lineInSight) {
      const double y = (a.y + b.y) / 2;
      if (y - paper.height / 2 < 0)
        out.push_back({{x, y + 1}, paper});
      else if (y + paper.height / 2 > height)
        out.push_back({{x, y - 1 - paper.height}, paper});
      continue;
    }
    double top = std::min(a.y, b.y);
    for (const Rect &head : headsOf(l)) top = std::min(top, head.minY());
    out.push_back({{x, top - 1 - paper.height}, paper});
  }
  return out;
}

// The ways round of one drawing. A way keeps off the heads of the straight
// links where it can: where they close every way (a crowded grid), the
// router without them answers. A labelled link's way keeps within the grid
// where it can, so its label stands on it inside the picture. Each router
// keeps the ways of the others apart from its own. The ends keep off those
// of the straight links and of the other ways.
//
// A way keeps off the places where labels of short straight lines stand
// (`spots`, see labelSpotsOf()) as it keeps off heads.
//
// A way within the grid is looked for this many steps at most: where none
// is (blocks that fill a column's width close its sides), the search would
// look through every place of the grid before the next router answers.
constexpr int64_t fencedSteps = 20'000;

class WaysRound {
 public:
  // `alone`: each way as if the others were not there.
  // `within`: every way looked for within the grid first, as a labelled
  // one is (a plain one first looks round the outside too).
  WaysRound(const Outlines &outlines, const std::vector<Straight> &straight, const std::vector<Rect> &spots, int lanes,
            int rowLanes, const Rect &grid, bool alone, int ringLanes = 0, bool within = false)
      : ends_(!alone), apart_(lanes > 1), within_(within) {
    std::vector<Rect> heads = headsOf(straight);
    heads.insert(heads.end(), spots.begin(), spots.end());
    // Fences along the grid's outside close the lines round it.
    constexpr double f = 20;
    const double x0 = grid.minX(), y0 = grid.minY(), x1 = grid.maxX(), y1 = grid.maxY();
    const double w = grid.width(), h = grid.height();
    std::vector<Rect> fenced = heads;
    fenced.insert(fenced.end(), {Rect{{x0 - f, y0 - f}, {w + 2 * f, f - 1}}, Rect{{x0 - f, y1 + 1}, {w + 2 * f, f - 1}},
                                 Rect{{x0 - f, y0 - f}, {f - 1, h + 2 * f}}, Rect{{x1 + 1, y0 - f}, {f - 1, h + 2 * f}}});
    routers_.push_back(routerOf(outlines, lanes, rowLanes, fenced, alone));
    routers_.back().limitEachSearch(fencedSteps);
    // Within the grid only where no earlier way is in the way: a line
    // shared there reads as one, and a way round outside stands apart.
    if (!alone) routers_.back().refuseAlong();
    routers_.push_back(routerOf(outlines, lanes, rowLanes, heads, alone));
    routers_.push_back(routerOf(outlines, lanes, rowLanes, {}, alone));
    // The ring round the grid holds a lane for each way round that may
    // take it: it costs the drawing width only where a way runs, and ways
    // sharing a lane of it run on one line for most of the grid's height.
    ringLanes = std::max(ringLanes, rowLanes);
    for (size_t k = 1; k < routers_.size() && ringLanes > lanes; ++k)
      routers_[k].addRing(grid, ringLanes, halfGap, laneStep);
    for (const Straight &l : straight)
      if (!l.meets) {
        ends_.keep(l.line);
        for (GutterRouter &r : routers_) r.keep(l.line);
      }
  }
  // Empty when there is none.
  Route route(const DiagramSource &source, const Grid &grid, const Straight &l) {
    const auto from = ends_.free(portsOf(source, grid, l.e->a, l.c1, apart_));
    const auto to = ends_.free(portsOf(source, grid, l.e->b, l.c0, apart_));
    Route way;
    size_t made = within_ || !source.text(l.e->label).empty() ? 0 : 1;
    for (; made < routers_.size(); ++made)
      if (way = routers_[made].route(from, to); !way.empty()) break;
    if (way.empty()) return way;
    for (size_t k = 0; k < routers_.size(); ++k)
      if (k != made) routers_[k].keep(way);
    ends_.take(way);
    return way;
  }

 private:
  std::vector<GutterRouter> routers_;  // within the grid, clear of heads, plain
  EndsApart ends_;
  bool apart_;
  bool within_;
};

// How many lanes the gaps between cells need: one, unless routes that go
// round, each taking its own way as if alone, would share a line or an
// end; then one for each route along the most crowded line.
int lanesNeeded(const DiagramSource &source, const Grid &grid, const Labels &blocks) {
  const Outlines outlines = outlinesOf(source, grid, blocks);
  const std::vector<Straight> straight = straightLinks(source, grid, outlines);
  // Without the label spots: a way shunning one takes another line of the
  // narrow gaps the label found no room in, which more lanes would widen.
  WaysRound ways(outlines, straight, {}, 1, 1, shownExtent(source, grid), true);
  std::vector<Route> routes;
  for (const Straight &l : straight) {
    if (!l.meets) continue;
    Route way = ways.route(source, grid, l);
    if (!way.empty()) routes.push_back(std::move(way));
  }
  if (!routesMeet(routes)) return 1;
  return std::clamp(mostAlongOneLine(routes), sharedLanes, mostLanes);
}

// The ways round of the links within the budget, by their straight lines'
// order: empty for a link drawn straight or one that finds no way round.
std::vector<Route> waysOf(const DiagramSource &source, const Grid &grid, const Labels &blocks, int lanes, int rowLanes,
                          bool within = false) {
  const Outlines outlines = outlinesOf(source, grid, blocks);
  const std::vector<Straight> straight = straightLinks(source, grid, outlines);
  const int waysRound = int(std::count_if(straight.begin(), straight.end(), [](const Straight &l) { return l.meets; }));
  WaysRound ways(outlines, straight, labelSpotsOf(straight, blocks, grid.measured.at(-1).size.height), lanes, rowLanes,
                 shownExtent(source, grid), false, std::min(waysRound, ringLanes), within);
  std::vector<Route> out;
  for (const Straight &l : straight) out.push_back(l.meets ? ways.route(source, grid, l) : Route{});
  return out;
}

// The lanes a gap `width` wide holds.
int lanesHeld(double width) { return 1 + int(std::floor((width - 2 * halfGap) / laneStep + 1e-9)); }

// A gap a link label asks room of keeps in `narrow` what the lanes gave it
// in `wide`: the label stands there on its line.
void keepLabelRoom(const DiagramSource &source, const Grid &wide, const Labels &labels, Grid &narrow) {
  for (const auto &[key, asked] : labelRoomOf(source, wide, labels).gaps)
    for (size_t c = 0; c < asked.size(); ++c) {
      if (asked[c] <= 0) continue;
      std::vector<double> &room = narrow.laneRoom[key];
      if (room.size() <= c) room.resize(c + 1, narrow.gap);
      room[c] = std::max(room[c], std::min(asked[c], wide.laneGap(key, int(c))));
    }
}

// `wide` with every column gap back to one lane: the gaps the ways need
// widen again from there.
Grid oneLane(const Grid &wide) {
  Grid narrow = wide;
  narrow.gap = gapFor(1);
  narrow.laneRoom.clear();
  return narrow;
}

// How many of `routes` found a way.
size_t waysFound(const std::vector<Route> &routes) {
  return size_t(std::count_if(routes.begin(), routes.end(), [](const Route &r) { return !r.empty(); }));
}

// `wide`, its gaps all widened for `lanes`, with each column gap only as
// wide as the routes that run down it (`ways`, made in `wide`) need: a gap
// no route runs down costs the drawing no width, and one that two run down
// holds two lanes, not `lanes`. Kept, with its routes made anew, only where
// it is narrower, every block keeps its row and column, and the routes find
// as many ways, run no more of them side by side in a gap than it holds,
// and meet no more often.
std::optional<std::pair<Grid, std::vector<Route>>> gapsAsUsed(const DiagramSource &source, const Grid &wide,
                                                              const Labels &labels, const std::vector<Route> &ways,
                                                              int lanes, int rowLanes) {
  if (DiagramBudget::dry()) return std::nullopt;
  Grid narrow = oneLane(wide);
  const auto used = routesDownGaps(wide, ways);
  for (const auto &[key, most] : used) {
    std::vector<double> &room = narrow.laneRoom[key];
    for (int n : most) room.push_back(gapFor(std::clamp(n, 1, lanes)));
  }
  keepLabelRoom(source, wide, labels, narrow);
  measureAndPlace(source, narrow);
  if (narrow.cells != wide.cells || shownWidth(source, narrow) >= shownWidth(source, wide) - 1)
    return std::nullopt;
  std::vector<Route> again = waysOf(source, narrow, labels, lanes, rowLanes);
  if (waysFound(again) < waysFound(ways)) return std::nullopt;
  // The routes side by side down a gap that it holds no lane for: no more
  // than the wide gap left so (where more run down one gap than the grid
  // has lanes, some share one there too).
  const auto beyond = [](const Grid &g, int64_t key, size_t c, int most) {
    return std::max(0, most - lanesHeld(g.across(key, int(c))));
  };
  const auto usedBefore = [&](int64_t key, size_t c) {
    const auto found = used.find(key);
    return found == used.end() || c >= found->second.size() ? 0 : found->second[c];
  };
  for (const auto &[key, most] : routesDownGaps(narrow, again))
    for (size_t c = 0; c < most.size(); ++c)
      if (beyond(narrow, key, c, most[c]) > beyond(wide, key, c, usedBefore(key, c))) return std::nullopt;
  if (meetings(again) > meetings(ways)) return std::nullopt;
  return std::pair{std::move(narrow), std::move(again)};
}

// How wide the grid and its ways round stand together: a way round the
// grid's outside widens the drawing past its columns.
double widthWith(const DiagramSource &source, const Grid &grid, const std::vector<Route> &ways) {
  Rect all = shownExtent(source, grid);
  for (const Route &way : ways)
    for (Point p : way) all = graphics::rectIncluding(all, p);
  return all.width();
}

// `wide` with its column gaps one lane wide (those a link label asks room
// of as wide as it asks), and the ways made anew, each looked for within
// the grid first: the lanes beside a block run on through an empty cell
// next to its gap, which costs the drawing no width, where a way round the
// outside widens it by a lane each. Kept, as gapsAsUsed() keeps its
// narrower gaps, only where the drawing stands narrower, every block keeps
// its row and column, and the ways find as many, run no more of them side
// by side in a gap than it holds, and meet no more often.
std::optional<std::pair<Grid, std::vector<Route>>> waysWithin(const DiagramSource &source, const Grid &wide,
                                                              const Labels &labels, const std::vector<Route> &ways,
                                                              int lanes, int rowLanes) {
  if (DiagramBudget::dry()) return std::nullopt;
  Grid narrow = oneLane(wide);
  keepLabelRoom(source, wide, labels, narrow);
  measureAndPlace(source, narrow);
  if (narrow.cells != wide.cells) return std::nullopt;
  std::vector<Route> again = waysOf(source, narrow, labels, lanes, rowLanes, true);
  if (widthWith(source, narrow, again) >= widthWith(source, wide, ways) - 1) return std::nullopt;
  if (waysFound(again) < waysFound(ways) || meetings(again) > meetings(ways)) return std::nullopt;
  for (const auto &[key, most] : routesDownGaps(narrow, again))
    for (size_t c = 0; c < most.size(); ++c)
      if (most[c] > lanesHeld(narrow.across(key, int(c)))) return std::nullopt;
  return std::pair{std::move(narrow), std::move(again)};
}

// Links go under the blocks, so that a line ends at a block's outline;
// a link whose straight line would cross a block it does not join, or
// crowd the heads of another, goes round in the gaps between the cells
// instead (`ways`, from waysOf()). One that finds no way round
// is drawn straight above the blocks (`over`), where it reads as passing them.
// The first links within the budget are drawn, the others named in the
// description alone; how many were left out.
size_t drawLinks(const DiagramSource &source, const DiagramText &text, const Grid &grid, const Labels &blocks,
                 std::vector<Route> ways, Drawing &d, std::vector<LinkLabel> &labels, std::vector<Rect> &heads,
                 std::vector<DiagramItem> &over, std::vector<Route> &routes) {
  const Outlines outlines = outlinesOf(source, grid, blocks);
  const std::vector<Straight> straight = straightLinks(source, grid, outlines);
  size_t next = 0;  // the drawn link's straight line
  DiagramBudget::Allowance shown(DiagramBudget::links);
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != link) continue;
    auto from = grid.frames.find(e.a), to = grid.frames.find(e.b);
    if (from == grid.frames.end() || to == grid.frames.end()) continue;
    if (!shown.take()) {
      const std::string label = source.text(e.label);
      append(d.connections, u"; ", blockName(source, e.a) + u" to " + blockName(source, e.b) +
                                     (label.empty() ? u"" : u" (" + u16(label) + u")"));
      continue;
    }
    Route &way = ways[next];
    const Straight &l = straight[next++];
    std::vector<Point> route = l.line;
    bool across = std::fabs(route[1].x - route[0].x) >= std::fabs(route[1].y - route[0].y);
    Point mid{(route[0].x + route[1].x) / 2, (route[0].y + route[1].y) / 2};
    bool above = false;
    if (l.meets) {
      if (!way.empty()) {
        route = std::move(way);
        const LegMiddle middle = longestLegMiddle(route);
        mid = middle.at;
        across = middle.across;  // the label sits on the longest leg
      } else {
        above = true;
      }
    }
    std::vector<DiagramItem> items;
    drawLink(route, e, items);
    for (size_t i = 1; i < items.size(); ++i)
      if (auto box = items[i].bounds()) heads.push_back(*box);
    // The heads go over the blocks: one meeting a side at a slant reaches
    // past it with a corner, which the block would hide.
    if (above) {
      SceneParts::append(over, std::move(items));
    } else {
      std::vector<DiagramItem> line;
      line.push_back(std::move(items.front()));
      d.draw.add(std::move(line));
      over.insert(over.end(), std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
    }
    std::u16string sentence = blockName(source, e.a) + u" to " + blockName(source, e.b);
    const std::string label = source.text(e.label);
    if (!label.empty()) {
      // Measured when the gaps were sized, unless past the links counted then.
      auto measured = blocks.links.find(&e);
      const DiagramText::Block b = measured != blocks.links.end() ? measured->second : linkLabel(text, label);
      const Rect back{{mid.x - b.size.width / 2 - 4, mid.y - b.size.height / 2 - 2},
                      {b.size.width + 8, b.size.height + 4}};
      labels.push_back({b, mid, back, u16(label), route, routes.size(), across, std::nullopt});
      sentence += u" (" + u16(label) + u")";
    }
    append(d.connections, u"; ", sentence);
    routes.push_back(std::move(route));
  }
  return shown.leftOut();
}

// A link label moved off the blocks' text and the arrowheads it would
// hide: above them beside a link that runs across, to their right beside
// one that runs down; a few moves at most, else where it was (false).
bool clearOfText(LinkLabel &l, const RectIndex &index, const std::vector<Rect> &texts) {
  LinkLabel moved = l;
  for (int moves = 0; moves < 8; ++moves) {
    const int hit = index.first(moved.back, [&](int id) { return texts[size_t(id)].intersects(moved.back); });
    if (hit < 0) {
      l = std::move(moved);
      return true;
    }
    const Rect &t = texts[size_t(hit)];
    const double dx = moved.across ? 0 : t.maxX() + 1 - moved.back.minX();
    const double dy = moved.across ? t.minY() - 1 - moved.back.maxY() : 0;
    moved.back = moved.back.offsetBy(dx, dy);
    moved.at = {moved.at.x + dx, moved.at.y + dy};
  }
  return false;
}

// What a link label keeps clear of: the blocks' text, the arrowheads and
// the labels placed so far (`texts`), and, where it can, the blocks'
// outlines and the other links' lines too.
struct LabelObstacles {
  RectIndex index;
  std::vector<Rect> texts;
  LabelRoom withOutlines;
  std::vector<std::pair<size_t, std::pair<Point, Point>>> legs;  // every drawn route's, by route
  RectIndex legIndex{128};

  void takeRoutes(const std::vector<Route> &routes) {
    for (size_t r = 0; r < routes.size(); ++r)
      for (size_t i = 0; i + 1 < routes[r].size(); ++i) {
        const Point p = routes[r][i], q = routes[r][i + 1];
        legIndex.insert(int(legs.size()), rectSpanning(p, q));
        legs.push_back({r, {p, q}});
      }
  }
  // Whether `r`, widened by `hair`, meets a line of a route other than `own`.
  bool hidesOther(const Rect &r, size_t own, double hair = 2) const {
    const Rect wide = r.insetBy(-hair, -hair);
    return legIndex.first(wide, [&](int id) {
             const auto &[route, leg] = legs[size_t(id)];
             return route != own && FlowchartLayout::crosses(leg.first, leg.second, wide);
           }) >= 0;
  }

  void take(const Rect &r) {
    index.insert(int(texts.size()), r);
    texts.push_back(r);
    withOutlines.take(r);
  }
  bool clearOfTexts(const Rect &r) const {
    return index.first(r, [&](int id) { return texts[size_t(id)].intersects(r); }) < 0;
  }
};

// At most this many places along one leg: a long leg is looked at in
// longer steps.
constexpr double placesPerLeg = 48;

// Calls `at(point, across)` at points of each leg of a route, at least
// `step(across)` apart (further on a long leg), `across` whether the leg
// runs more across than down.
template <typename Step, typename At>
void alongLegs(const Route &route, Step step, At at) {
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const Point a = route[i], b = route[i + 1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0) || !std::isfinite(length)) continue;
    const bool across = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const double by = std::max({6.0, length / placesPerLeg, step(across)});
    for (double t = 0; t <= length; t += by) at(Point{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length}, across);
  }
}

// Places of a label's paper of `size` centred at `centres`, the nearest to
// `at` first.
std::vector<Rect> nearestFirst(const std::vector<Point> &centres, Point at, graphics::Size size) {
  std::vector<std::pair<double, Rect>> out;
  for (const Point m : centres)
    out.push_back({std::hypot(m.x - at.x, m.y - at.y), {{m.x - size.width / 2, m.y - size.height / 2}, size}});
  std::stable_sort(out.begin(), out.end(), [](const auto &p, const auto &q) { return p.first < q.first; });
  std::vector<Rect> places;
  for (const auto &[distance, r] : out) places.push_back(r);
  return places;
}

// Places of a label of `size` all along a route, on each leg and just
// beside it either side, the nearest to `at` first: where lanes run side
// by side for a stretch, a leg has a stretch of its own further along.
std::vector<Rect> alongEveryLeg(const Route &route, Point at, graphics::Size size) {
  std::vector<Point> centres;
  alongLegs(
      route, [&](bool across) { return (across ? size.width : size.height) / 4; },
      [&](Point c, bool across) {
        // Beside the leg: the label's near side a point off the line.
        const double aside = (across ? size.height : size.width) / 2 + 1;
        for (const double off : {0.0, -aside, aside}) centres.push_back(across ? Point{c.x, c.y + off} : Point{c.x + off, c.y});
      });
  return nearestFirst(centres, at, size);
}

// Places of a label's paper of `size` that a route crosses through its
// letters (`letters`, their bounds about the paper's centre): a point of
// each leg at the letters' middle, or off it by a quarter of their width
// or height, the nearest to `at` first. Where heads or texts close the
// places centred on a short line, one off its centre still reads as the
// line's.
std::vector<Rect> acrossLetters(const Route &route, Point at, graphics::Size size, const Rect &letters) {
  std::vector<Point> centres;
  alongLegs(
      route, [&](bool) { return std::min(size.width, size.height) / 2; },
      [&](Point c, bool) {
        for (const double ox : {0.0, -letters.width() / 4, letters.width() / 4})
          for (const double oy : {0.0, -letters.height() / 4, letters.height() / 4})
            centres.push_back({c.x - letters.midX() - ox, c.y - letters.midY() - oy});
      });
  return nearestFirst(centres, at, size);
}

// The width of the widest word of `label` set on one line: a label wrapped
// narrower would break it.
double widestWord(const DiagramText &text, std::u16string_view label) {
  DiagramText unwrapped = text;
  unwrapped.maxWidth = std::numeric_limits<double>::max();
  double widest = 0;
  for (size_t from = 0; from < label.size();) {
    const size_t to = std::min(label.find(u' ', from), label.size());
    if (to > from) widest = std::max(widest, unwrapped.block(label.substr(from, to - from), false, false).size.width);
    from = to + 1;
  }
  return widest;
}

// The label wrapped at `width`, its paper centred where it stood.
LinkLabel rewrapped(const LinkLabel &l, const DiagramText &text, double width) {
  LinkLabel out = l;
  DiagramText wrapped = text;
  wrapped.maxWidth = width;
  out.block = wrapped.block(unicode::encodeUtf8(l.text), false, false);
  const graphics::Size size{out.block.size.width + 8, out.block.size.height + 4};
  out.back = {{l.back.midX() - size.width / 2, l.back.midY() - size.height / 2}, size};
  out.at = {out.back.midX(), out.back.midY()};
  return out;
}

// The label's paper, and its text with it, moved to `back`.
void moveTo(LinkLabel &l, const Rect &back) {
  l.at = {l.at.x + back.minX() - l.back.minX(), l.at.y + back.minY() - l.back.minY()};
  l.back = back;
}

// Where a link label goes, inside the grid where it can (a place outside
// widens the picture): on its line or right beside it, rather where it leaves the
// blocks' outlines in sight; else moved off what it meets as it always
// has; else the first free place further off; else where it was.
void placeLinkLabel(LinkLabel &l, const LabelObstacles &o, graphics::Size grid, const DiagramText &text) {
  const auto onLine = [&](const LinkLabel &k, const Rect &r) {
    for (size_t i = 0; i + 1 < k.route.size(); ++i)
      if (FlowchartLayout::crosses(k.route[i], k.route[i + 1], r.insetBy(-4, -4))) return true;
    return false;
  };
  // The places along the label's route, those inside the grid first (a
  // route round the grid's outside may have no place inside: there it
  // rather stands outside, on its own line, than on another link's).
  const auto placesOf = [&](const LinkLabel &k) {
    std::vector<Rect> anywhere = LabelRoom::alongRoute(k.route, k.at, k.back.size);
    const std::vector<Rect> further = alongEveryLeg(k.route, k.at, k.back.size);
    anywhere.insert(anywhere.end(), further.begin(), further.end());
    std::vector<Rect> inside = anywhere;
    std::erase_if(inside, [&](const Rect &r) {
      return r.minX() < 0 || r.minY() < 0 || r.maxX() > grid.width || r.maxY() > grid.height;
    });
    return std::pair{std::move(inside), std::move(anywhere)};
  };
  const auto firstIn = [&](const std::vector<Rect> &among, auto fits) -> std::optional<Rect> {
    auto found = std::find_if(among.begin(), among.end(), fits);
    return found == among.end() ? std::nullopt : std::optional<Rect>(*found);
  };
  // First where it hides no other link's line, so that it stands nearer
  // its own line than any other: at its own wrap, then wider (fewer lines
  // along a leg across, where a tall label met the lines beside it), then
  // narrower.
  std::vector<LinkLabel> wraps{l};
  for (const double width : {1.5 * linkLabelWrap, 2 * linkLabelWrap})
    if (LinkLabel wider = rewrapped(l, text, width); wider.block.size.width > l.block.size.width + 1)
      wraps.push_back(std::move(wider));
  // Then, a label on one line, on two about half as wide (no narrower than
  // its widest word): between heads on a short line. A taller label made
  // narrower would stand as a tower across other lines.
  if (l.block.lines.size() == 1)
    if (LinkLabel narrower = rewrapped(l, text, std::max(l.block.size.width / 2, widestWord(text, l.text) + 0.5));
        narrower.block.size.width < l.block.size.width - 1)
      wraps.push_back(std::move(narrower));
  for (LinkLabel &k : wraps) k.letters = k.block.inkAt({0, 0});
  std::vector<std::pair<std::vector<Rect>, std::vector<Rect>>> places;
  for (const LinkLabel &k : wraps) places.push_back(placesOf(k));
  // The label, at the first wrap with a place `fits` accepts, there
  // (false where none): of the places `among` gives for each wrap.
  const auto standAmong = [&](auto among, auto fits) {
    for (size_t w = 0; w < wraps.size(); ++w) {
      const LinkLabel &k = wraps[w];
      if (const std::optional<Rect> near = firstIn(among(w), [&](const Rect &r) { return fits(k, r); })) {
        l = k;
        moveTo(l, *near);
        return true;
      }
    }
    return false;
  };
  // Of the places inside the grid, or anywhere.
  const auto standFirst = [&](bool inside, auto fits) {
    return standAmong([&](size_t w) -> const std::vector<Rect> & { return inside ? places[w].first : places[w].second; },
                      fits);
  };
  // A label beside its line, which passes a few points off its paper,
  // keeps any other line further off than that, else it reads as the
  // other's.
  const auto crossedBy = [](const LinkLabel &k, const Rect &r) {
    for (size_t i = 0; i + 1 < k.route.size(); ++i)
      if (FlowchartLayout::crosses(k.route[i], k.route[i + 1], r)) return true;
    return false;
  };
  for (const bool inside : {true, false})
    for (const bool overOutlines : {false, true})
      if (standFirst(inside, [&](const LinkLabel &k, const Rect &r) {
            return onLine(k, r) && (overOutlines ? o.clearOfTexts(r) : o.withOutlines.free(r)) &&
                   !o.hidesOther(r, k.own, crossedBy(k, r) ? 2 : 6);
          }))
        return;
  // Else over another link's line: through its own letters then, so that
  // its own line is as near as that one (a line grazing the paper's margin
  // passes a line's height off the text, and one through the room above
  // or below a line's letters passes them too), at a place off the line's
  // middle where that is closed; else through its text's room; else right
  // beside its line.
  const auto throughLetters = [&](const LinkLabel &k, const Rect &r) {
    return k.letters && crossedBy(k, k.letters->offsetBy(r.midX(), r.midY()).insetBy(1, 1));
  };
  const auto throughText = [&](const LinkLabel &k, const Rect &r) {
    return crossedBy(k, r.insetBy((r.width() - k.block.size.width) / 2, (r.height() - k.block.size.height) / 2));
  };
  std::vector<std::vector<Rect>> crossing;
  for (size_t w = 0; w < wraps.size(); ++w) {
    crossing.push_back(places[w].first);
    if (!wraps[w].letters) continue;
    for (const Rect &r : acrossLetters(wraps[w].route, wraps[w].at, wraps[w].back.size, *wraps[w].letters))
      if (r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= grid.width && r.maxY() <= grid.height) crossing[w].push_back(r);
  }
  for (const bool overOutlines : {false, true})
    if (standAmong([&](size_t w) -> const std::vector<Rect> & { return crossing[w]; },
                   [&](const LinkLabel &k, const Rect &r) {
                     return throughLetters(k, r) && (overOutlines ? o.clearOfTexts(r) : o.withOutlines.free(r));
                   }))
      return;
  for (const bool strict : {true, false})
    for (const bool overOutlines : {false, true})
      if (standFirst(true, [&](const LinkLabel &k, const Rect &r) {
            return (strict ? throughText(k, r) : onLine(k, r)) &&
                   (overOutlines ? o.clearOfTexts(r) : o.withOutlines.free(r));
          }))
        return;
  if (clearOfText(l, o.index, o.texts)) return;
  if (const std::optional<Rect> near = firstIn(places.front().first, [&](const Rect &r) { return o.clearOfTexts(r); }))
    moveTo(l, *near);
}

// Link labels go above the blocks (a label between neighbouring blocks is
// wider than the gap between them), each where `placeLinkLabel` puts it.
void drawLinkLabels(const DiagramSource &source, const DiagramText &text, std::vector<LinkLabel> &labels,
                    const std::vector<Rect> &heads,
                    const std::vector<Route> &routes, const Grid &grid, const Labels &blocks, Drawing &d) {
  if (labels.empty()) return;
  LabelObstacles obstacles;
  obstacles.takeRoutes(routes);
  std::vector<uint32_t> order;  // element order, so the first text met is the same every time
  for (const auto &[i, block] : blocks.blocks) order.push_back(i);
  std::sort(order.begin(), order.end());
  for (uint32_t i : order)
    if (auto frame = grid.frames.find(i); frame != grid.frames.end()) {
      const graphics::Size size = blocks.blocks.at(i).size;
      const Rect outline = outlineRect(source, grid, i, frame->second);
      const Point c = labelCentre(source, i, outline, size.width);
      obstacles.take({{c.x - size.width / 2, c.y - size.height / 2}, size});
      obstacles.withOutlines.take(outline);
    }
  for (const Rect &head : heads) obstacles.take(head);
  // The labels of straight links are placed first: such a label has one
  // short line to stand on, in the gap its label room widened, where a way
  // round passing through that gap has legs elsewhere to hold its own.
  // They are drawn in the links' order.
  std::vector<size_t> placing(labels.size());
  for (size_t k = 0; k < placing.size(); ++k) placing[k] = k;
  std::stable_partition(placing.begin(), placing.end(), [&](size_t k) { return labels[k].route.size() <= 2; });
  for (size_t k : placing) {
    placeLinkLabel(labels[k], obstacles, d.scene.size, text);
    // A later label moves off this one as off the blocks' text.
    obstacles.take(labels[k].back);
  }
  for (const LinkLabel &l : labels) {
    d.draw.shape(Path::roundedRect(l.back, 3, 3), DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
    d.draw.add(l.block.items(l.at, DiagramPaint::of(Role::text)));
    d.draw.label(l.text, l.back);
  }
}

void drawBlocks(const DiagramSource &source, const Grid &grid, const Labels &labels,
                const DiagramStyles::Table &styles, Drawing &d) {
  for (uint32_t i = 0; i < source.elements.size(); ++i) {
    auto frame = grid.frames.find(i);
    auto label = labels.blocks.find(i);
    if (frame == grid.frames.end() || label == labels.blocks.end()) continue;
    const LumardDiagramElement &e = source.elements[i];
    const Rect &f = frame->second;
    const CSSStyle style = styles.of(i);
    const Rect r = outlineRect(source, grid, i, f);
    Path outline = (e.flags & blockArrow) ? arrow(r, e.extra) : FlowchartLayout::shape(e.shape).path(r);
    d.draw.shape(std::move(outline), style.fill.value_or(DiagramPaint::of(Role::nodeFill)),
            style.stroke.value_or(DiagramPaint::of(Role::nodeStroke)), style.strokeWidth.value_or(1.2),
            style.dash.value_or(std::vector<double>{}));
    d.draw.add(label->second.items(labelCentre(source, i, r, label->second.size.width), DiagramStyles::textPaint(style)));
    d.draw.label(label->second.plain, f);
    append(d.names, u", ", label->second.plain);
  }
}

}  // namespace

graphics::Size naturalSize(const DiagramText &text, const LumardDiagramElement &e, const std::string &label) {
  return leafSize(e, leafLabel(text, e, label).size);
}

bool verticalArrow(uint8_t directions) { return (directions & (4 | 8 | 0x20)) && !(directions & (1 | 2 | 0x10)); }

std::vector<Point> arrowCorners(const Rect &r, uint8_t directions) {
  const double x = r.minX(), y = r.minY(), W = r.width(), H = r.height(), mx = r.midX(), my = r.midY();
  const uint8_t horizontalBits = directions & (1 | 2 | 0x10);
  const bool vertical = verticalArrow(directions);
  std::vector<Point> p;
  if (!vertical) {
    const double h = std::min(0.6 * H, 0.3 * W), t = 0.3 * H;
    const bool left = directions & (2 | 0x10);
    const bool right = horizontalBits != 2;
    const double xl = x + (left ? h : 0), xr = x + W - (right ? h : 0);
    p.push_back({xl, my - t});
    p.push_back({xr, my - t});
    if (right) {
      p.push_back({xr, y});
      p.push_back({x + W, my});
      p.push_back({xr, y + H});
    }
    p.push_back({xr, my + t});
    p.push_back({xl, my + t});
    if (left) {
      p.push_back({xl, y + H});
      p.push_back({x, my});
      p.push_back({xl, y});
    }
  } else {
    const double h = std::min(0.5 * W, 0.35 * H), t = 0.3 * W;
    const bool up = directions & (4 | 0x20), down = directions & (8 | 0x20);
    const double yt = y + (up ? h : 0), yb = y + H - (down ? h : 0);
    p.push_back({mx - t, yt});
    if (up) {
      p.push_back({x, yt});
      p.push_back({mx, y});
      p.push_back({x + W, yt});
    }
    p.push_back({mx + t, yt});
    p.push_back({mx + t, yb});
    if (down) {
      p.push_back({x + W, yb});
      p.push_back({mx, y + H});
      p.push_back({x, yb});
    }
    p.push_back({mx - t, yb});
  }
  return p;
}

Path arrow(const Rect &r, uint8_t directions) {
  const std::vector<Point> corners = arrowCorners(r, directions);
  Path p;
  p.moveTo(corners.front());
  for (size_t i = 1; i < corners.size(); ++i) p.lineTo(corners[i]);
  p.closeSubpath();
  return p;
}

namespace {

// The grid's gaps widened for its link labels: between rows, and between
// columns too unless `across` is false. Gaps widened may wrap a row,
// setting linked blocks in other places, side by side or one above the
// other: the gaps there widen for their labels too, a few rounds at most.
void widenForLabels(const DiagramSource &source, const Labels &labels, bool across, Grid &grid) {
  for (int round = 0; round < 4; ++round) {
    LabelRooms asked = labelRoomOf(source, grid, labels);
    if (!across) asked.gaps.clear();
    LabelRooms now{grid.rowRoom, grid.gapRoom};
    if (!widen(now, asked)) break;
    grid.rowRoom = std::move(now.rows);
    grid.gapRoom = std::move(now.gaps);
    measureAndPlace(source, grid);
  }
}

// Past this many gaps a drawing too wide to widen them all tries no more
// of them one by one: each try measures the whole grid again.
constexpr size_t gapsTried = 64;

// `narrow` with as many of the gaps `wide` widened for its labels as keep
// it within `legible`, the least widened first: a drawing too wide to
// widen every label's gap still holds those labels on their lines. None
// where no gap keeps it within.
std::optional<Grid> widenedWithin(const DiagramSource &source, const Grid &narrow, const Grid &wide, double legible) {
  struct Gap {
    int64_t key;
    size_t column;
    double more;
  };
  std::vector<Gap> gaps;
  for (const auto &[key, rooms] : wide.gapRoom)
    for (size_t c = 0; c < rooms.size(); ++c)
      if (const double more = wide.across(key, int(c)) - narrow.across(key, int(c)); more > 0)
        gaps.push_back({key, c, more});
  std::sort(gaps.begin(), gaps.end(), [](const Gap &a, const Gap &b) {
    return a.more != b.more ? a.more < b.more : a.key != b.key ? a.key < b.key : a.column < b.column;
  });
  if (gaps.size() > gapsTried) gaps.resize(gapsTried);
  Grid out = narrow;
  bool any = false;
  for (const Gap &g : gaps) {
    Grid trial = out;
    std::vector<double> &rooms = trial.gapRoom[g.key];
    if (rooms.size() <= g.column) rooms.resize(g.column + 1, 0);
    rooms[g.column] = wide.across(g.key, int(g.column));
    measureAndPlace(source, trial);
    if (shownWidth(source, trial) <= legible) out = std::move(trial), any = true;
  }
  return any ? std::optional<Grid>(std::move(out)) : std::nullopt;
}

double drawnWidth(const DiagramScene &scene) {
  std::optional<Rect> all;
  for (const DiagramItem &item : scene.items)
    if (const auto box = item.bounds()) all = all ? all->unionWith(*box) : *box;
  return all ? all->width() : 0;
}

DiagramScene drawn(const DiagramSource &source, const DiagramText &text, Grid grid, const Labels &labels);

}  // namespace

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  Grid grid;
  readTree(source, grid);
  Labels labels = readLabels(source, text, grid);
  readLinkLabels(source, text, labels);
  measureAndPlace(source, grid);
  // The gaps widen to hold the link labels on their lines, the gaps
  // between columns while the page still shows the drawing's text legibly
  // (routes round the outside included): a label that stands on another
  // link's line, because its own gap is narrower than it, reads as that
  // link's. A drawing too wide for all of them widens those it can, the
  // least first; the other labels stand as near their lines as the narrow
  // gaps between columns allow. The gaps between rows, which cost no
  // width, still widen.
  const double legible = std::max(DiagramBudget::readableWidth, DiagramBudget::legibleWidthFor(text.font.size()));
  Grid narrow = grid;
  widenForLabels(source, labels, false, narrow);
  // A composite stretched to its cell still widens its gaps from its
  // spare width.
  narrow.gapWish = labelRoomOf(source, narrow, labels).gaps;
  measureAndPlace(source, narrow);
  if (labelRoomOf(source, grid, labels).gaps.empty()) return drawn(source, text, std::move(narrow), labels);
  widenForLabels(source, labels, true, grid);
  const Grid all = grid;
  if (shownWidth(source, all) > legible) {
    std::optional<Grid> some = widenedWithin(source, narrow, all, legible);
    if (!some) return drawn(source, text, std::move(narrow), labels);
    grid = std::move(*some);
  }
  const DiagramBudget::WorkMeter *meter = DiagramBudget::meter();
  // Drawn again, the grid takes about as much of the work meter as it
  // took: where that is not left, the drawing stands as it is.
  const auto roomToDrawAgain = [&](uint64_t before) {
    return !meter || (!meter->dry() && 2 * meter->spent() - before <= DiagramBudget::work);
  };
  uint64_t before = meter ? meter->spent() : 0;
  const double measured = shownWidth(source, grid);
  DiagramScene wide = drawn(source, text, std::move(grid), labels);
  const double width = drawnWidth(wide);
  if (width <= legible) return wide;
  if (!roomToDrawAgain(before)) return wide;
  // The ways round the grid's outside took it past legible: fewer gaps
  // widen, leaving them that much room.
  before = meter ? meter->spent() : 0;
  if (std::optional<Grid> fewer = widenedWithin(source, narrow, all, legible - (width - measured))) {
    DiagramScene again = drawn(source, text, std::move(*fewer), labels);
    if (drawnWidth(again) <= legible || !roomToDrawAgain(before)) return again;
  }
  return drawn(source, text, std::move(narrow), labels);
}

namespace {

DiagramScene drawn(const DiagramSource &source, const DiagramText &text, Grid grid, const Labels &labels) {
  const double legible = DiagramBudget::legibleWidthFor(text.font.size());
  // Routes that would share a gap get lanes of their own: the gaps widen.
  int lanes = lanesNeeded(source, grid, labels);
  // The gaps between rows take every lane the routes need: they cost the
  // drawing height, which a page shows at any length, not width.
  const int rowLanes = lanes;
  grid.rowGap = gapFor(rowLanes);
  if (lanes > 1) {
    const double narrow = shownWidth(source, grid);
    // Links that can be told apart are worth text a little smaller: three
    // lanes stay unless they take the grid past the widest drawing whose
    // text a page still shows legibly (routes round the outside included)
    // and shrink its text on the page by more than a fifth; more lanes
    // only within that width, or, where the grid's own columns already
    // pass it (the writer's column count), while they shrink its text by a
    // fifth at most. Fewer lanes before none.
    const bool pastLegible = narrow > legible;
    for (;; lanes = lanes > sharedLanes ? std::max(sharedLanes, lanes - 2) : 1) {
      grid.gap = gapFor(lanes);
      measureAndPlace(source, grid);
      const double widened = shownWidth(source, grid);
      const double widest = legible - 4 * std::max(grid.gap, widestGapRoom(grid, -1));
      if (lanes == 1 || widened <= std::max(widest, lanes <= sharedLanes || pastLegible ? narrow * 1.25 : 0)) break;
    }
  }
  const DiagramBudget::WorkMeter *meter = DiagramBudget::meter();
  const uint64_t before = meter ? meter->spent() : 0;
  std::vector<Route> ways = waysOf(source, grid, labels, lanes, rowLanes);
  // Past the widest drawing a page shows legibly (the lanes of the ring
  // round it included), the gaps no route runs down give their lanes'
  // width back: there every point of width shrinks the text. Made again in
  // the narrower gaps, the routes take about as much of the work meter:
  // where that is not left, the gaps stay.
  const bool roomToRouteAgain = !meter || 2 * meter->spent() - before <= DiagramBudget::work;
  const bool pastLegible = shownWidth(source, grid) > legible - 4 * grid.gap;
  if (lanes > 1 && pastLegible && roomToRouteAgain)
    if (auto asUsed = gapsAsUsed(source, grid, labels, ways, lanes, rowLanes)) {
      grid = std::move(asUsed->first);
      ways = std::move(asUsed->second);
    }
  // Still past it, ways round the outside among them, the ways look within
  // the grid first, through empty cells beside narrow gaps.
  const bool roomToRouteWithin = !meter || 2 * meter->spent() - before <= DiagramBudget::work;
  const double withWays = widthWith(source, grid, ways);
  if (lanes > 1 && roomToRouteWithin && withWays > legible && withWays > shownWidth(source, grid) + 1)
    if (auto within = waysWithin(source, grid, labels, ways, lanes, rowLanes)) {
      grid = std::move(within->first);
      ways = std::move(within->second);
    }
  // A class statement names one class, as in state diagrams.
  const DiagramStyles::Table styles = DiagramStyles::read(source, {classDef, classAssign, styleElement, true});

  Drawing d;
  d.scene.size = grid.measured.at(-1).size;
  drawComposites(source, grid, labels, styles, d);
  std::vector<LinkLabel> linkLabels;
  std::vector<Rect> heads;
  std::vector<DiagramItem> linksAbove;
  std::vector<Route> routes;
  const size_t linksLeftOut = drawLinks(source, text, grid, labels, std::move(ways), d, linkLabels, heads, linksAbove, routes);
  drawBlocks(source, grid, labels, styles, d);
  d.draw.add(std::move(linksAbove));
  drawLinkLabels(source, text, linkLabels, heads, routes, grid, labels, d);
  size_t blocksLeftOut = 0;  // spaces are no blocks to the reader
  for (uint32_t i : grid.leftOut) {
    if (source.elements[i].flags & space) continue;
    ++blocksLeftOut;
    if (!(source.elements[i].flags & composite)) append(d.names, u", ", blockName(source, i));
  }

  std::u16string description = u"Block diagram";
  if (auto accessible = source.accessibilityDescription()) description += u": " + u16(*accessible);
  if (!d.names.empty()) description += u". Blocks: " + d.names;
  if (!d.connections.empty()) description += u". Connections: " + d.connections;
  d.scene.description = std::move(description);
  DiagramBudget::addMoreLine(d.scene, text, blocksLeftOut, u"block", u"blocks");
  DiagramBudget::addMoreLine(d.scene, text, linksLeftOut, u"link", u"links");
  return std::move(d.scene);
}

}  // namespace

}  // namespace lumard::BlockLayout
