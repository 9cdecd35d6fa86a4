// The architecture layout: nodes placed group by group, innermost first, by
// the sides their edges name; then groups, edges and nodes drawn.
#include "engine/diagram/architecture/ArchitectureLayout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>

#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/BoundedGraph.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/common/ItemShift.h"
#include "engine/diagram/common/LabelRoom.h"
#include "engine/diagram/common/RectIndex.h"
#include "engine/diagram/architecture/Compaction.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/edges/GutterRouter.h"
#include "engine/diagram/text/DiagramIcons.h"
#include "platform/unicode/Utf.h"

namespace lumard::ArchitectureLayout {

namespace {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using graphics::Size;
using Role = DiagramRole::Kind;

enum ElementKind : uint8_t { group = 0, service = 1, junction = 2, edge = 3, alignment = 4 };

constexpr double gap = 50, clearance = 50.0 / 3, groupMargin = 18, iconBox = 56;
constexpr int top = -1;

std::u16string u16(std::string_view s) { return unicode::decodeUtf8(s); }

bool isNode(const LumardDiagramElement &e) { return e.kind == group || e.kind == service || e.kind == junction; }
bool horizontal(int side) { return side == 1 || side == 2; }

Point sideVector(int side) {
  switch (side) {
    case 1: return {-1, 0};
    case 2: return {1, 0};
    case 3: return {0, -1};
    case 4: return {0, 1};
    default: return {1, 0};
  }
}

struct Neighbour {
  int node;
  Point direction;
  double gap;  // between the two nodes' boxes: wider for a label to stand in
};

struct Diagram {
  const DiagramSource &source;
  std::vector<int> parent;  // the enclosing group of every node, -1 the top
  std::vector<int> depth;
  std::vector<int> order;   // parents first
  std::unordered_map<int, std::vector<int>> children;  // by group, -1 the top
  std::unordered_map<int, DiagramText::Block> blocks;
  std::unordered_map<int, DiagramText::Block> edgeLabels;  // by edge
  std::unordered_map<std::string, int> ids;
  // Per group: the edges among its children and the alignments of them.
  std::unordered_map<int, std::vector<std::pair<int, std::pair<int, int>>>> edgesIn;  // edge, its two children
  std::unordered_map<int, std::vector<std::pair<bool, std::vector<int>>>> alignmentsIn;  // row?, children
  std::vector<Size> sizes;
  std::vector<std::optional<Point>> offsets;
  std::vector<std::optional<Rect>> frames;
  // Nodes past the drawing budget (and those inside a group past it): in
  // no layout and not drawn, only described.
  std::vector<bool> leftOut;

  const std::vector<int> &childrenOf(int g) const {
    static const std::vector<int> none;
    auto found = children.find(g);
    return found == children.end() ? none : found->second;
  }

  double titleRoom(int g) const {
    if (g == top) return 0;
    auto found = blocks.find(g);
    return found == blocks.end() ? 0 : found->second.size.height + 10;
  }
};

// Nodes hang from the nearest group above them: a parent that is a service
// or a junction would leave its children out of every group's layout.
void readTree(const DiagramSource &source, const DiagramText &text, Diagram &d) {
  const size_t n = source.elements.size();
  std::vector<int> raw(n, -1);
  for (size_t i = 0; i < n; ++i)
    if (isNode(source.elements[i]) && source.elements[i].parent < n && isNode(source.elements[source.elements[i].parent]))
      raw[i] = int(source.elements[i].parent);
  const Ancestry ancestry(raw);
  d.order = ancestry.order;
  d.parent.assign(n, -1);
  for (int v : d.order) {
    const int p = ancestry.parent[size_t(v)];
    if (p < 0) continue;
    d.parent[size_t(v)] = source.elements[size_t(p)].kind == group ? p : d.parent[size_t(p)];
  }
  d.depth.assign(n, 0);
  for (int v : d.order)
    if (d.parent[size_t(v)] >= 0) d.depth[size_t(v)] = d.depth[size_t(d.parent[size_t(v)])] + 1;
  DiagramBudget::Allowance shown(DiagramBudget::elements);
  d.leftOut.assign(n, false);
  for (int v : d.order) {
    if (!isNode(source.elements[size_t(v)])) continue;
    const int p = d.parent[size_t(v)];
    // No frame inside more than the budget's nesting: one more adds a
    // frame a reader cannot tell apart.
    const bool deep = d.depth[size_t(v)] + (source.elements[size_t(v)].kind == group) > int(DiagramBudget::nesting);
    d.leftOut[size_t(v)] = (p >= 0 && d.leftOut[size_t(p)]) || deep || !shown.take();
  }
  for (size_t i = 0; i < n; ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (!isNode(e) || d.leftOut[i]) continue;
    d.children[d.parent[i]].push_back(int(i));
    d.ids[source.text(e.id)] = int(i);
    if (e.kind != junction) d.blocks.emplace(int(i), text.block(source.text(e.label), false, e.kind == group));
  }
  DiagramBudget::Allowance edges(DiagramBudget::links);
  for (size_t i = 0; i < n; ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != edge || !edges.take()) continue;
    if (const std::string label = source.text(e.label); !label.empty())
      d.edgeLabels.emplace(int(i), text.block(label, false, false));
  }
}

// How far a head and a stretch of line show beyond an edge's label on
// either side, so the label reads as the line's and hides no head.
constexpr double lineInSight = 14;

// The gap an edge's two nodes stand apart in `direction`: the usual one,
// or wide enough to hold the edge's label on its line with the heads in
// sight.
double gapFor(const Diagram &d, int edgeIndex, Point direction) {
  auto label = d.edgeLabels.find(edgeIndex);
  if (label == d.edgeLabels.end()) return gap;
  const Size size = label->second.size;
  const double along = direction.x != 0 ? size.width + 8 : size.height + 4;
  return std::max(gap, along + 2 * lineInSight);
}

// Each edge plays its part in one group only: the innermost one holding
// both ends in different children (found by one climb from each end).
void assignEdges(const DiagramSource &source, Diagram &d) {
  const size_t n = source.elements.size();
  for (size_t i = 0; i < n; ++i) {
    const LumardDiagramElement &e = source.elements[i];
    if (e.kind != edge || e.a >= n || e.b >= n || !isNode(source.elements[e.a]) || !isNode(source.elements[e.b]) ||
        d.leftOut[e.a] || d.leftOut[e.b])
      continue;
    int a = int(e.a), b = int(e.b);
    while (d.depth[size_t(a)] > d.depth[size_t(b)]) a = d.parent[size_t(a)];
    while (d.depth[size_t(b)] > d.depth[size_t(a)]) b = d.parent[size_t(b)];
    // Climbed to one depth: a node holding the other end is no edge between children.
    if (a == b) continue;
    while (d.parent[size_t(a)] != d.parent[size_t(b)]) {
      a = d.parent[size_t(a)];
      b = d.parent[size_t(b)];
    }
    // An end that is itself the group holding the other: a == b caught above
    // only when the climb met; here a and b are distinct siblings.
    d.edgesIn[d.parent[size_t(a)]].push_back({int(i), {a, b}});
  }
}

// An alignment applies in every group holding one of its nodes, to the
// children that hold them: one climb per named node.
void assignAlignments(const DiagramSource &source, Diagram &d) {
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind != alignment) continue;
    const bool row = source.text(e.id) == "row";
    std::unordered_map<int, size_t> slot;  // group to its entry for this alignment
    const std::string label = source.text(e.label);
    size_t start = 0;
    while (start < label.size()) {
      size_t end = label.find(' ', start);
      if (end == std::string::npos) end = label.size();
      auto found = d.ids.find(label.substr(start, end - start));
      start = end + 1;
      if (found == d.ids.end()) continue;
      for (int child = found->second, g = d.parent[size_t(child)];; child = g, g = d.parent[size_t(g)]) {
        auto &lists = d.alignmentsIn[g];
        auto [it, added] = slot.try_emplace(g, lists.size());
        if (added) lists.push_back({row, {}});
        lists[it->second].second.push_back(child);
        if (g == top) break;
      }
    }
  }
}

Size nodeSize(const Diagram &d, int k) {
  const LumardDiagramElement &e = d.source.elements[size_t(k)];
  if (e.kind == junction) return {10, 10};
  if (e.kind == service) {
    const DiagramText::Block &b = d.blocks.at(k);
    return {std::max(b.size.width, iconBox), b.size.height + 62};
  }
  return d.sizes[size_t(k)];
}

// How a group's unconnected parts stand: side by side in one row, or in
// rows `rowWidth` wide; with their area all together and the widest's width.
struct Parts {
  double rowWidth = INFINITY;
  double area = 0, widest = 0;
  size_t count = 0;
};

// The children slid left as far as their rows and lines allow (see
// Compaction): breadth-first placing pushes a node right past every one in
// its way, and a chain of such pushes spread a drawing over twice the
// width its lines need. Nodes one upright line joins straight move as one,
// and every edge keeps its ends' order across.
void slideLeft(const Diagram &d, int g, const std::vector<int> &kids, std::unordered_map<int, Point> &centres) {
  std::unordered_map<int, size_t> slot;
  std::vector<Rect> boxes;
  std::vector<int> placed;
  for (int k : kids)
    if (auto c = centres.find(k); c != centres.end()) {
      const Size s = nodeSize(d, k);
      slot[k] = boxes.size();
      boxes.push_back({{c->second.x - s.width / 2, c->second.y - s.height / 2}, s});
      placed.push_back(k);
    }
  std::vector<size_t> together(boxes.size());
  std::iota(together.begin(), together.end(), 0);
  const auto setOf = [&](size_t i) {
    while (together[i] != i) i = together[i] = together[together[i]];
    return i;
  };
  std::vector<Compaction::Order> orders;
  static const std::vector<std::pair<int, std::pair<int, int>>> none;
  const auto edges = d.edgesIn.find(g);
  for (const auto &[index, ends] : edges == d.edgesIn.end() ? none : edges->second) {
    const auto a = slot.find(ends.first), b = slot.find(ends.second);
    if (a == slot.end() || b == slot.end()) continue;
    const Rect &ra = boxes[a->second], &rb = boxes[b->second];
    if (std::fabs(ra.midX() - rb.midX()) < 0.5 && std::fabs(ra.midY() - rb.midY()) > 0.5)
      together[setOf(a->second)] = setOf(b->second);
    const bool aLeft = ra.midX() < rb.midX();
    orders.push_back({aLeft ? a->second : b->second, aLeft ? b->second : a->second, gapFor(d, index, {1, 0})});
  }
  for (size_t i = 0; i < together.size(); ++i) together[i] = setOf(i);
  Compaction::slideLeft(boxes, orders, together, gap, clearance);
  for (size_t i = 0; i < placed.size(); ++i) centres[placed[i]] = {boxes[i].midX(), boxes[i].midY()};
}

// One group's children: centres by breadth-first side placement, then the
// alignments; offsets from the group's corner; the group's size.
Size layoutGroup(Diagram &d, int g, Parts &parts) {
  const std::vector<int> &kids = d.childrenOf(g);
  std::unordered_map<int, std::vector<Neighbour>> neighbours;
  for (const auto &[index, ends] : d.edgesIn[g]) {
    const LumardDiagramElement &e = d.source.elements[size_t(index)];
    const Point first = sideVector(e.shape >> 4), second = sideVector(e.shape & 0xF);
    neighbours[ends.first].push_back({ends.second, first, gapFor(d, index, first)});
    neighbours[ends.second].push_back({ends.first, second, gapFor(d, index, second)});
  }
  std::unordered_map<int, Point> centres;
  std::vector<int> withCentre;
  RectIndex index;
  // The row's left and right ends and top, and the lowest node's bottom:
  // a part grows from its first node either way, so a row's width runs
  // from its leftmost node, which may stand left of where the row began.
  double leftmost = 0, rightmost = -1, rowTop = 0, lowest = 0;
  auto rectAt = [&](int k, Point c) {
    const Size s = nodeSize(d, k);
    return Rect{{c.x - s.width / 2, c.y - s.height / 2}, s};
  };
  auto setCentre = [&](int k, Point c) {
    centres[k] = c;
    const Rect r = rectAt(k, c);
    index.insert(int(withCentre.size()), r);
    withCentre.push_back(k);
    leftmost = std::min(leftmost, r.minX());
    rightmost = std::max(rightmost, r.maxX());
    lowest = std::max(lowest, r.maxY());
  };
  // The first placed node that the node's grown rectangle at `c` meets;
  // -1 when the place is free.
  auto blocker = [&](int k, Point c) {
    const Rect grown = rectAt(k, c).insetBy(-clearance, -clearance);
    const int id = index.first(grown, [&](int id) {
      const int other = withCentre[size_t(id)];
      return other != k && rectAt(other, centres[other]).intersects(grown);
    });
    return id < 0 ? -1 : withCentre[size_t(id)];
  };
  // Where the last nudged neighbour on each side of a node ended, so the
  // next one starts its search there, not among all the earlier ones.
  std::map<std::tuple<int, double, double>, double> frontier;
  // Moves the candidate right (`across`) or down in steps of the node's
  // size + the gap until it is free. Each move passes the whole node in the
  // way, so no node is passed twice and the moves are at most the placed
  // nodes; `reached` is where the last nudge on this side ended.
  auto nudge = [&](int v, Point &candidate, bool across, double &reached) {
    const Size sv = nodeSize(d, v);
    const double step = (across ? sv.width : sv.height) + gap;
    auto near = [&] { return (across ? candidate.x - sv.width / 2 : candidate.y - sv.height / 2) - clearance; };
    auto moveBy = [&](double steps) { (across ? candidate.x : candidate.y) += std::max(1.0, steps) * step; };
    int in = blocker(v, candidate);
    if (in < 0) return;
    if (reached > near()) moveBy(std::ceil((reached - near()) / step));
    for (size_t moves = 0; moves <= withCentre.size() && (in = blocker(v, candidate)) >= 0; ++moves) {
      const Rect r = rectAt(in, centres[in]);
      moveBy(std::ceil(((across ? r.maxX() : r.maxY()) - near()) / step));
    }
    reached = (across ? candidate.x + sv.width / 2 : candidate.y + sv.height / 2) + clearance;
  };
  for (int u : kids) {
    if (centres.count(u)) continue;
    const Size su = nodeSize(d, u);
    if (!withCentre.empty() && rightmost + gap + su.width - leftmost > parts.rowWidth) {
      rowTop = lowest + gap;
      leftmost = 0;
      rightmost = -gap;
    }
    const size_t first = withCentre.size();
    setCentre(u, {(withCentre.empty() ? 0 : rightmost + gap) + su.width / 2, rowTop + su.height / 2});
    std::deque<int> queue{u};
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop_front();
      const Size sc = nodeSize(d, c);
      for (const Neighbour &nb : neighbours[c]) {
        if (centres.count(nb.node)) continue;
        const Size sv = nodeSize(d, nb.node);
        Point candidate{centres[c].x + nb.direction.x * ((sv.width + sc.width) / 2 + nb.gap),
                        centres[c].y + nb.direction.y * ((sc.height + sv.height) / 2 + nb.gap)};
        auto reached = frontier.try_emplace({c, nb.direction.x, nb.direction.y}, -INFINITY).first;
        nudge(nb.node, candidate, nb.direction.x == 0, reached->second);
        setCentre(nb.node, candidate);
        queue.push_back(nb.node);
      }
    }
    Rect part = rectAt(u, centres[u]);
    for (size_t i = first; i < withCentre.size(); ++i) part = part.unionWith(rectAt(withCentre[i], centres[withCentre[i]]));
    parts.area += (part.width() + gap) * (part.height() + gap);
    parts.widest = std::max(parts.widest, part.width());
    ++parts.count;
  }
  slideLeft(d, g, kids, centres);
  for (const auto &[row, list] : d.alignmentsIn[g]) {
    if (list.empty() || !centres.count(list.front())) continue;
    const Point first = centres[list.front()];
    for (size_t i = 1; i < list.size(); ++i)
      if (auto it = centres.find(list[i]); it != centres.end()) (row ? it->second.y : it->second.x) = row ? first.y : first.x;
  }
  Rect bounds;
  bool any = false;
  for (int k : kids) {
    const Rect r = rectAt(k, centres[k]);
    bounds = any ? bounds.unionWith(r) : r;
    any = true;
  }
  const double margin = g == top ? 0 : groupMargin, room = d.titleRoom(g);
  for (int k : kids) {
    const Rect r = rectAt(k, centres[k]);
    d.offsets[size_t(k)] = Point{margin + r.minX() - bounds.minX(), room + margin + r.minY() - bounds.minY()};
  }
  const Size content = kids.empty() ? Size{60, 30} : bounds.size;
  double titleWidth = 0;
  if (auto b = d.blocks.find(g); g != top && b != d.blocks.end()) titleWidth = b->second.size.width + 24;
  return {std::max(titleWidth, content.width) + 2 * margin, room + content.height + 2 * margin};
}

void arrange(Diagram &d) {
  const size_t n = d.source.elements.size();
  d.sizes.assign(n, {});
  d.offsets.assign(n, std::nullopt);
  d.frames.assign(n, std::nullopt);
  // Unconnected parts standing in a row wider than a page shows legibly
  // are set in rows instead, no wider than that (or the widest part); in
  // every group, when `tight`.
  const auto layout = [&](int g, bool tight) {
    Parts parts;
    const Size size = layoutGroup(d, g, parts);
    if ((!tight && size.width <= DiagramBudget::legibleWidth) || parts.count < 2) return size;
    const double legible = std::max(parts.widest, DiagramBudget::legibleWidth);
    Parts rows{std::min(BoundedGraph::rowWidth(parts.area, parts.widest), legible)};
    return layoutGroup(d, g, rows);
  };
  const auto all = [&](bool tight) {
    for (auto it = d.order.rbegin(); it != d.order.rend(); ++it)
      if (d.source.elements[size_t(*it)].kind == group) d.sizes[size_t(*it)] = layout(*it, tight);
    return layout(top, tight);
  };
  // Groups each within the width but together wider (a row of parts in a
  // group inside a group beside others) are all set in rows, where that
  // draws the whole narrower.
  Size whole = all(false);
  if (whole.width > DiagramBudget::legibleWidth) {
    const Size tight = all(true);
    whole = tight.width < whole.width ? tight : all(false);
  }
  d.sizes.push_back(whole);  // the top level's, read by scene()
  auto placeChildren = [&](int g, Point origin) {
    for (int k : d.childrenOf(g))
      if (d.offsets[size_t(k)])
        d.frames[size_t(k)] = Rect{{origin.x + d.offsets[size_t(k)]->x, origin.y + d.offsets[size_t(k)]->y},
                                   nodeSize(d, k)};
  };
  placeChildren(top, {0, 0});
  for (int v : d.order)
    if (d.source.elements[size_t(v)].kind == group && d.frames[size_t(v)]) placeChildren(v, d.frames[size_t(v)]->origin);
}

struct Canvas {
  DiagramScene scene;
  std::u16string services, connections;
  GraphDrawing::Canvas draw{scene};  // writes into `scene`
};

std::shared_ptr<const graphics::Image> iconOf(const Diagram &d, int k, double size) {
  const std::optional<std::string> name = symbol(d.source.text(d.source.elements[size_t(k)].style));
  return name ? DiagramIcons::image(*name, size) : nullptr;
}

// Where a group's icon and title stand, at its top left.
Rect titleBox(const Diagram &d, int g) {
  const Rect f = *d.frames[size_t(g)];
  double width = d.blocks.at(g).size.width;
  if (auto image = iconOf(d, g, 16)) width += 16 * double(image->width()) / std::max(image->height(), 1) + 6;
  return {{f.minX() + 10, f.minY() + 6}, {width, std::max(d.blocks.at(g).size.height, 18.0)}};
}

void drawGroups(const Diagram &d, Canvas &c) {
  std::vector<int> groups;
  for (size_t i = 0; i < d.source.elements.size(); ++i)
    if (d.source.elements[i].kind == group && d.frames[i]) groups.push_back(int(i));
  std::stable_sort(groups.begin(), groups.end(), [&](int a, int b) { return d.depth[size_t(a)] < d.depth[size_t(b)]; });
  for (int g : groups) {
    const Rect f = *d.frames[size_t(g)];
    c.draw.shape(Path::roundedRect(f, 6, 6), DiagramPaint::of(Role::clusterFill), DiagramPaint::of(Role::clusterStroke), 1.2,
            {6, 4});
    double x = f.minX() + 10;
    if (auto image = iconOf(d, g, 16)) {
      const double w = 16 * double(image->width()) / std::max(image->height(), 1);
      c.scene.items.push_back({DiagramSymbol{image, {{x, f.minY() + 8}, {w, 16}}, DiagramPaint::of(Role::nodeStroke)}});
      x += w + 6;
    }
    const DiagramText::Block &title = d.blocks.at(g);
    c.draw.add(title.leftItems({x, f.minY() + 6}, DiagramPaint::of(Role::text)));
    c.scene.labels.push_back({title.plain, f});
  }
}

Rect attachment(const Diagram &d, int k) {
  const Rect f = *d.frames[size_t(k)];
  if (d.source.elements[size_t(k)].kind == service) return {{f.midX() - iconBox / 2, f.minY()}, {iconBox, iconBox}};
  return f;
}

Point anchor(const Rect &r, int side) {
  switch (side) {
    case 1: return {r.minX(), r.midY()};
    case 2: return {r.maxX(), r.midY()};
    case 3: return {r.midX(), r.minY()};
    default: return {r.midX(), r.maxY()};
  }
}

bool bottom(int side) { return side != 1 && side != 2 && side != 3; }

// A service's name as set centred under its icon box: its ink, and where
// a line ending at its foot stops, just under the ink (a reader sees the
// glyphs, not the room a line box keeps for descenders); none for a name
// without ink.
struct NameMarks {
  Rect ink;
  double bottom;
};
constexpr double underName = 2;
std::optional<NameMarks> nameMarks(const Diagram &d, int k) {
  const Rect f = *d.frames[size_t(k)];
  const DiagramText::Block &name = d.blocks.at(k);
  const std::optional<Rect> ink = name.inkAt({f.midX(), f.minY() + iconBox + 6 + name.size.height / 2});
  if (!ink) return std::nullopt;
  return NameMarks{*ink, ink->maxY() + underName};
}

// How far beside a name's ink a line from the icon box's bottom passes.
constexpr double besideName = 3;

// Where a line ends at a service's bottom at `x`: on its icon box, where
// the line passes clear beside the name; else at the foot of the name's
// lines, which it would strike through or graze on its way to the box
// (moved in under the ink where it would stand beside it).
Point bottomEnd(const Diagram &d, int k, double x) {
  const Rect icon = attachment(d, k);
  const std::optional<NameMarks> name = nameMarks(d, k);
  if (!name || x < name->ink.minX() - besideName || x > name->ink.maxX() + besideName) return {x, icon.maxY()};
  return {std::clamp(x, name->ink.minX(), name->ink.maxX()), name->bottom};
}

// Where an edge meets node `k` on `side`: the middle of that side of its
// attachment box, or of a service's bottom (see bottomEnd()).
Point endOf(const Diagram &d, int k, int side) {
  if (bottom(side) && d.source.elements[size_t(k)].kind == service) return bottomEnd(d, k, d.frames[size_t(k)]->midX());
  return anchor(attachment(d, k), side);
}

// The boxes an edge keeps out of unless it ends there: services' icon
// boxes and the labels under them, junctions, groups holding nothing (a
// line across one reads as ending there), groups' titles (a line into a
// group enters beside its title); each with its node.
struct Boxes {
  std::vector<Rect> rects;
  std::vector<int> owners;
  // Services' whole frames, which an edge label keeps off too: beside a
  // short name it would read as part of the name.
  std::vector<Rect> services;

  explicit Boxes(const Diagram &d) {
    for (size_t i = 0; i < d.frames.size(); ++i) {
      const uint8_t kind = d.source.elements[i].kind;
      if (!d.frames[i]) continue;
      const bool empty = kind == group && d.childrenOf(int(i)).empty();
      if (kind == group && !empty) add(titleBox(d, int(i)), int(i));
      if (kind != service && kind != junction && !empty) continue;
      const Rect f = *d.frames[i];
      if (kind != service) {
        add(f, int(i));
        continue;
      }
      services.push_back(f);
      const Rect icon = attachment(d, int(i));
      add(icon, int(i));
      // The name's ink, and halfway out to where lines pass beside it and
      // end under it, which stand outside it: a line may leave the icon
      // box's bottom beside a short name.
      if (const std::optional<NameMarks> name = nameMarks(d, int(i)))
        add({{name->ink.minX() - besideName / 2, icon.maxY()},
             {name->ink.width() + besideName, (name->ink.maxY() + name->bottom) / 2 - icon.maxY()}},
            int(i));
    }
  }

  void add(const Rect &r, int owner) {
    rects.push_back(r);
    owners.push_back(owner);
  }

  std::vector<size_t> of(std::initializer_list<int> nodes) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < owners.size(); ++i)
      if (std::find(nodes.begin(), nodes.end(), owners[i]) != nodes.end()) out.push_back(i);
    return out;
  }
};

// How far beside a box a way round runs, and the end legs: a quarter of
// the gap between placed nodes, so two ways fit in it side by side.
constexpr double beside = gap / 4;

// The named side of an end as a port; a junction's end leg without a
// head a lane long, so that the lines leaving one side of it part within
// a lane of it as the straight ones do (a head keeps the longer leg it
// stands on).
GutterRouter::Port portOf(Point end, int side, bool junctionEnd) {
  return {end, sideVector(side), junctionEnd ? 8.0 : beside};
}

// Whether a route leaves its first end and enters its last on their named
// sides, and no leg meets a box of another node (an end leg may meet its
// own node's boxes).
bool fits(const GutterRouter &router, const Boxes &boxes, Route route, int a, int b, int sideA, int sideB) {
  route.erase(std::unique(route.begin(), route.end(), [](Point p, Point q) { return p.x == q.x && p.y == q.y; }),
              route.end());
  if (route.size() < 2) return false;
  auto along = [](Point from, Point to, Point direction) {
    const Point v{to.x - from.x, to.y - from.y};
    return v.x * direction.x + v.y * direction.y > 0 && v.x * direction.y - v.y * direction.x == 0;
  };
  const Point outA = sideVector(sideA), outB = sideVector(sideB);
  if (!along(route[0], route[1], outA) || !along(route.back(), route[route.size() - 2], outB)) return false;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    const bool first = i == 0, last = i + 2 == route.size();
    const std::vector<size_t> own = first && last ? boxes.of({a, b}) : first ? boxes.of({a}) : last ? boxes.of({b}) : std::vector<size_t>{};
    if (router.blocked(route[i], route[i + 1], own)) return false;
  }
  return true;
}

// Half a head's width across its line.
constexpr double headHalf = 4.4;

// Draws the head and returns its box (none for a zero-length leg).
std::optional<Rect> arrowHead(Canvas &c, Point tip, Point from) {
  const double L = std::hypot(tip.x - from.x, tip.y - from.y);
  if (L <= 0) return std::nullopt;
  const Point u{(tip.x - from.x) / L, (tip.y - from.y) / L};
  const Point base{tip.x - 8.5 * u.x, tip.y - 8.5 * u.y};
  Path p;
  p.moveTo(tip);
  p.lineTo({base.x - headHalf * u.y, base.y + headHalf * u.x});
  p.lineTo({base.x + headHalf * u.y, base.y - headHalf * u.x});
  p.closeSubpath();
  const Rect box = p.bounds().insetBy(-0.5, -0.5);
  c.draw.shape(std::move(p), DiagramPaint::of(Role::edge), DiagramPaint::of(Role::edge), 1);
  return box;
}

// The frames of services and junctions, which an edge's legs must not cross.
struct Obstacles {
  RectIndex index;
  std::vector<int> nodes;
  std::vector<Rect> boxes;

  explicit Obstacles(const Diagram &d) {
    for (size_t i = 0; i < d.frames.size(); ++i) {
      const uint8_t kind = d.source.elements[i].kind;
      if (!d.frames[i] || (kind != service && kind != junction)) continue;
      index.insert(int(boxes.size()), *d.frames[i]);
      nodes.push_back(int(i));
      boxes.push_back(*d.frames[i]);
    }
  }

  // Calls `visit` with every box meeting `r` but those of `ends`, while it
  // returns true.
  template <class Visit>
  void each(const Rect &r, const int (&ends)[4], Visit visit) const {
    bool done = false;
    index.first(r, [&](int id) {
      if (done || std::find(std::begin(ends), std::end(ends), nodes[size_t(id)]) != std::end(ends)) return false;
      done = boxes[size_t(id)].intersects(r) && !visit(boxes[size_t(id)]);
      return false;
    });
  }
};

// Where a four-point route p, (m, p.v), (m, q.v), q turns (u the axis of
// its first and last legs, v the other; `across` true when u is x):
// halfway, unless a box other than the ends' stands in its way; then the
// nearest place between the ends, half a gap beside such a box, where no
// leg meets one. Halfway again when there is none.
Rect legRect(Point a, Point b) {
  return Rect{{std::min(a.x, b.x) - 0.75, std::min(a.y, b.y) - 0.75},
              {std::fabs(b.x - a.x) + 1.5, std::fabs(b.y - a.y) + 1.5}};
}

// Whether the route p, (m, p.v), (m, q.v), q meets no box but its ends'.
bool legsClear(const Obstacles &o, const int (&ends)[4], Point p, Point q, bool across, double m) {
  auto at = [&](double u, double v) { return across ? Point{u, v} : Point{v, u}; };
  auto meets = [&](const Rect &r) {
    bool hit = false;
    o.each(r, ends, [&](const Rect &) { return !(hit = true); });
    return hit;
  };
  const Point a = at(m, across ? p.y : p.x), b = at(m, across ? q.y : q.x);
  return !meets(legRect(p, a)) && !meets(legRect(a, b)) && !meets(legRect(b, q));
}

double middleLeg(const Obstacles &o, const int (&ends)[4], Point p, Point q, bool across) {
  auto clear = [&](double m) { return legsClear(o, ends, p, q, across, m); };
  const double lo = std::min(across ? p.x : p.y, across ? q.x : q.y);
  const double hi = std::max(across ? p.x : p.y, across ? q.x : q.y);
  const double mid = ((across ? p.x : p.y) + (across ? q.x : q.y)) / 2;
  // A route longer than any diagram a reader follows stays halfway: its
  // legs would cost thousands of index cells per edge in a crowded one.
  if (std::fabs(q.x - p.x) > 20'000 || std::fabs(q.y - p.y) > 20'000 || clear(mid)) return mid;
  // Candidates beside the boxes between the ends; a few dozen are plenty
  // for a reader's diagram and keep a crowded one cheap.
  std::vector<double> candidates;
  o.each(legRect(p, q), ends, [&](const Rect &box) {
    candidates.push_back((across ? box.minX() : box.minY()) - gap / 2);
    candidates.push_back((across ? box.maxX() : box.maxY()) + gap / 2);
    return candidates.size() < 64;
  });
  std::sort(candidates.begin(), candidates.end(),
            [&](double x, double y) { return std::fabs(x - mid) < std::fabs(y - mid); });
  for (double m : candidates)
    if (m > lo && m < hi && clear(m)) return m;
  return mid;
}

// An edge label waiting for every head to be drawn.
struct EdgeLabel {
  DiagramText::Block block;
  Point at;  // on its line: the middle leg's middle, or a way round's longest leg
  Route route;
  std::u16string text;
};

// Points along the route, 2 apart, nearest to its length `from` first.
std::vector<Point> slides(const Route &route, double from) {
  std::vector<double> lengths{0};
  for (size_t i = 1; i < route.size(); ++i)
    lengths.push_back(lengths.back() + std::hypot(route[i].x - route[i - 1].x, route[i].y - route[i - 1].y));
  auto pointAt = [&](double s) {
    size_t i = 1;
    while (i + 1 < route.size() && lengths[i] < s) ++i;
    const double span = lengths[i] - lengths[i - 1], t = span > 0 ? (s - lengths[i - 1]) / span : 0;
    return Point{route[i - 1].x + (route[i].x - route[i - 1].x) * t, route[i - 1].y + (route[i].y - route[i - 1].y) * t};
  };
  std::vector<Point> out;
  // A route longer than any a reader follows is not walked point by point.
  for (double d = 2; d <= std::min(lengths.back(), 2000.0); d += 2)
    for (double s : {from - d, from + d})
      if (s >= 0 && s <= lengths.back()) out.push_back(pointAt(s));
  return out;
}

// How far along the route its point nearest to `at` lies.
double lengthTo(const Route &route, Point at) {
  double best = INFINITY, where = 0, walked = 0;
  for (size_t i = 1; i < route.size(); ++i) {
    const Point a = route[i - 1], b = route[i];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double t = len > 0 ? std::clamp(((at.x - a.x) * (b.x - a.x) + (at.y - a.y) * (b.y - a.y)) / (len * len), 0.0, 1.0) : 0;
    const double d = std::hypot(a.x + (b.x - a.x) * t - at.x, a.y + (b.y - a.y) * t - at.y);
    if (d < best) best = d, where = walked + t * len;
    walked += len;
  }
  return where;
}

// Labels go where their line puts them unless that covers a head, a node
// or a label placed before; then slid along their line to the nearest
// place that covers none, else beside it, within the picture.
void drawEdgeLabels(const Boxes &boxes, const std::vector<Rect> &heads, std::vector<EdgeLabel> &labels, Canvas &c) {
  LabelRoom room;
  for (const Rect &r : boxes.rects) room.take(r);
  for (const Rect &r : boxes.services) room.take(r);
  for (const Rect &r : heads) room.take(r);
  const Size picture = c.scene.size;
  for (EdgeLabel &l : labels) {
    const Size size{l.block.size.width + 8, l.block.size.height + 4};
    auto centredOn = [&](Point p) { return Rect{{p.x - size.width / 2, p.y - size.height / 2}, size}; };
    Rect back = centredOn(l.at);
    if (!room.free(back)) {
      std::vector<Rect> places;
      for (Point p : slides(l.route, lengthTo(l.route, l.at))) places.push_back(centredOn(p));
      // Just beside the line, past a head's half width, before further off.
      for (const Rect &r : LabelRoom::around(l.at, 0, headHalf + 0.5, size)) places.push_back(r);
      for (const Rect &r : LabelRoom::alongRoute(l.route, l.at, size)) places.push_back(r);
      // Within the picture where there is room; else beside the picture,
      // which then grows to hold it (see holdLabels()).
      std::vector<Rect> inside = places;
      std::erase_if(inside, [&](const Rect &r) {
        return r.minX() < 0 || r.minY() < 0 || r.maxX() > picture.width || r.maxY() > picture.height;
      });
      if (const std::optional<Rect> free = room.first(inside)) back = *free;
      else if (const std::optional<Rect> further = room.first(places)) back = *further;
    }
    room.take(back);
    c.draw.shape(Path::roundedRect(back, 3, 3), DiagramPaint::of(Role::labelBackground), std::nullopt, 0);
    c.draw.add(l.block.items({back.midX(), back.midY()}, DiagramPaint::of(Role::text)));
    c.scene.labels.push_back({l.text, back});
  }
}

// The picture grown to hold the labels placed beside it, its items moved
// right and down by what it grew left and up.
void holdLabels(DiagramScene &scene) {
  constexpr double margin = 4;
  double left = 0, up = 0, right = scene.size.width, down = scene.size.height;
  for (const DiagramScene::Label &l : scene.labels) {
    left = std::min(left, l.frame.minX() - margin);
    up = std::min(up, l.frame.minY() - margin);
    right = std::max(right, l.frame.maxX() + margin);
    down = std::max(down, l.frame.maxY() + margin);
  }
  if (left == 0 && up == 0 && right == scene.size.width && down == scene.size.height) return;
  shiftItems(scene.items, -left, -up);
  for (DiagramScene::Label &l : scene.labels) l.frame = l.frame.offsetBy(-left, -up);
  scene.size = {right - left, down - up};
}

// The first edges within the budget's links are drawn, the rest described;
// how many were left out.
// One edge as drawn: its nodes (a group for a {group} end), named sides and
// ends; or left out (described only), or not drawable (neither).
struct Planned {
  const LumardDiagramElement *e;
  enum { leftOut, skipped, shown } state = skipped;
  int a = -1, b = -1, sideA = 0, sideB = 0;
  Point p{}, q{};
  int same = -1;  // an earlier edge it repeats exactly: drawn once, on its ends
};

// The box whose side `side` of node `k` its ends stand along: a service's
// bottom ends follow its name under the icon, its other sides the icon's.
Rect sideBox(const Diagram &d, int k, int side) {
  return bottom(side) && d.source.elements[size_t(k)].kind == service ? *d.frames[size_t(k)] : attachment(d, k);
}

// `end` moved along its side to `to` (x on a top or bottom side, else y).
Point onSide(const Diagram &d, int k, int side, Point end, double to) {
  if (horizontal(side)) return {end.x, to};
  if (bottom(side) && d.source.elements[size_t(k)].kind == service) return bottomEnd(d, k, to);
  return {to, end.y};
}

// Ends on one side of a service stand apart along it, in the order of where
// their lines go, so that lines sharing a side neither overlap nor cross
// there. A junction is a point every line meets.
constexpr double endsApart = 12;

// Two ends on facing sides of two nodes, on one line (a service straight
// over another, a group's side under a service): their end legs run at
// one another along that line, and where both turn the same way they run
// as one. The later end moves along its side, a spread's step, where its
// side holds that clear of the other ends there (a junction is a point:
// the other end moves).
void partFacingEnds(const Diagram &d, std::vector<Planned> &plans) {
  struct End {
    Point *at;
    int node, side;
    const Planned *plan;
  };
  std::vector<End> ends;
  for (Planned &plan : plans)
    if (plan.state == Planned::shown && plan.same < 0)
      ends.push_back({&plan.p, plan.a, plan.sideA, &plan}), ends.push_back({&plan.q, plan.b, plan.sideB, &plan});
  // Two ends of one edge facing on one line are its straight line.
  const auto facing = [](const End &x, const End &y) {
    if (x.plan == y.plan || x.node == y.node || horizontal(x.side) != horizontal(y.side) || x.side == y.side) return false;
    const Point out = sideVector(x.side), gap{y.at->x - x.at->x, y.at->y - x.at->y};
    // On one line: within a line's width and a hair, as spread ends stand.
    const double across = horizontal(x.side) ? gap.y : gap.x;
    return std::fabs(across) < 2 && out.x * gap.x + out.y * gap.y > 0;
  };
  // Moves `e` along its side, a step or else half one, where that stays
  // on the side, clear of the other ends on it and facing no other end:
  // a step onto the line of another end facing it (a side holding several
  // spread ends) would only trade one shared line for another.
  const auto moved = [&](const End &e) {
    if (d.source.elements[size_t(e.node)].kind == junction) return false;
    const bool along = !horizontal(e.side);
    const Rect box = sideBox(d, e.node, e.side);
    const auto facesAny = [&](double to) {
      Point at = *e.at;
      (along ? at.x : at.y) = to;
      const End probe{&at, e.node, e.side, e.plan};
      return std::any_of(ends.begin(), ends.end(),
                         [&](const End &o) { return o.at != e.at && facing(probe, o) && facing(o, probe); });
    };
    for (const double step : {endsApart, -endsApart, endsApart / 2, -endsApart / 2}) {
      const double to = (along ? e.at->x : e.at->y) + step;
      if (to < (along ? box.minX() : box.minY()) + endsApart / 2 || to > (along ? box.maxX() : box.maxY()) - endsApart / 2)
        continue;
      const bool clear = std::none_of(ends.begin(), ends.end(), [&](const End &o) {
        return o.at != e.at && o.node == e.node && o.side == e.side &&
               std::fabs((along ? o.at->x : o.at->y) - to) < endsApart / 2 - 0.01;
      });
      if (!clear || facesAny(to)) continue;
      *e.at = onSide(d, e.node, e.side, *e.at, to);
      return true;
    }
    return false;
  };
  for (size_t j = 0; j < ends.size(); ++j)
    for (size_t i = 0; i < j; ++i)
      if (facing(ends[i], ends[j]) && facing(ends[j], ends[i]) && !moved(ends[j])) moved(ends[i]);
}

// A junction is a point: lines sharing one of its sides run on one stub
// up to it, so a head ending there would stand on the other lines. A
// head that shares its side moves to a side no line takes, the one
// facing where its line comes from; lines without heads stay, branching
// as before (the first head stays where only heads share a side).
void headsOffSharedJunctionSides(const Diagram &d, std::vector<Planned> &plans) {
  struct End {
    Planned *plan;
    bool first;  // the plan's a end
    bool head;
  };
  std::map<std::pair<int, int>, std::vector<End>> sides;  // (junction, side)
  std::map<int, std::set<int>> taken;                     // junction: sides with ends
  for (Planned &plan : plans) {
    if (plan.state != Planned::shown || plan.same >= 0) continue;
    for (const bool first : {true, false}) {
      const int k = first ? plan.a : plan.b;
      if (d.source.elements[size_t(k)].kind != junction) continue;
      const int side = first ? plan.sideA : plan.sideB;
      sides[{k, side}].push_back({&plan, first, (plan.e->flags & (first ? 1 : 2)) != 0});
      taken[k].insert(side);
    }
  }
  for (auto &[key, ends] : sides) {
    const bool plain = std::any_of(ends.begin(), ends.end(), [](const End &x) { return !x.head; });
    if (ends.size() < 2 || std::none_of(ends.begin(), ends.end(), [](const End &x) { return x.head; })) continue;
    bool kept = plain;
    for (const End &end : ends) {
      if (!end.head) continue;
      if (!kept) {
        kept = true;
        continue;
      }
      Planned &plan = *end.plan;
      const int k = key.first;
      const Point at = end.first ? plan.p : plan.q, far = end.first ? plan.q : plan.p;
      int best = 0;
      double facing = -INFINITY;
      for (int side = 1; side <= 4; ++side) {
        if (taken[k].count(side)) continue;
        const Point v = sideVector(side);
        if (const double dot = v.x * (far.x - at.x) + v.y * (far.y - at.y); dot > facing) facing = dot, best = side;
      }
      if (best == 0) break;
      taken[k].insert(best);
      (end.first ? plan.sideA : plan.sideB) = best;
      (end.first ? plan.p : plan.q) = endOf(d, k, best);
    }
  }
  for (Planned &plan : plans)
    if (plan.state == Planned::shown && plan.same >= 0)
      plan.sideA = plans[size_t(plan.same)].sideA, plan.sideB = plans[size_t(plan.same)].sideB;
}

void spreadSides(const Diagram &d, std::vector<Planned> &plans) {
  std::map<std::pair<int, int>, std::vector<std::pair<Point *, Point>>> sides;  // (node, side): (end, far end)
  for (Planned &plan : plans)
    if (plan.state == Planned::shown && plan.same < 0) {
      sides[{plan.a, plan.sideA}].push_back({&plan.p, plan.q});
      sides[{plan.b, plan.sideB}].push_back({&plan.q, plan.p});
    }
  for (auto &[key, ends] : sides) {
    const auto [k, side] = key;
    if (ends.size() < 2 || d.source.elements[size_t(k)].kind != service) continue;
    const bool along = !horizontal(side);  // a top or bottom side runs along x
    std::stable_sort(ends.begin(), ends.end(), [&](const auto &x, const auto &y) {
      return along ? x.second.x < y.second.x : x.second.y < y.second.y;
    });
    std::vector<Point *> points;
    for (size_t i = 0; i < ends.size(); ++i) {
      (along ? ends[i].first->x : ends[i].first->y) += 1e-3 * double(i);
      points.push_back(ends[i].first);
    }
    FlowchartLayout::spreadEnds(points, bottom(side) ? *d.frames[size_t(k)] : attachment(d, k), endsApart);
    if (bottom(side))
      for (Point *p : points) *p = bottomEnd(d, k, p->x);
  }
  partFacingEnds(d, plans);
  for (Planned &plan : plans)
    if (plan.same >= 0) plan.p = plans[size_t(plan.same)].p, plan.q = plans[size_t(plan.same)].q;
}

// A leg drawn: across (upright, at x = `at`) or not, and the span it
// covers.
struct Leg {
  bool across;
  double at, lo, hi;
};
constexpr double lane = 8;

// A way round's end whose leg out would run beside a line routed before
// it, a hair apart (a lane of a neighbouring box), moves along its side by
// half a spread step, or a whole one, to where its leg runs clear and it
// keeps clear of the other ends there: drawn as planned, the two lines
// read as one out of the node.
Point clearOfRoutes(const Diagram &d, const GutterRouter &router, const std::vector<Planned> &plans, int k, int side,
                    Point end) {
  if (d.source.elements[size_t(k)].kind == junction) return end;
  const Point out = sideVector(side);
  const double reach = beside + 2 * lane;
  const auto grazes = [&](Point at) { return router.grazes(at, {at.x + out.x * reach, at.y + out.y * reach}); };
  if (!grazes(end)) return end;
  const bool along = !horizontal(side);
  const Rect box = sideBox(d, k, side);
  const auto clear = [&](double to) {
    return std::none_of(plans.begin(), plans.end(), [&](const Planned &o) {
      if (o.state != Planned::shown || o.same >= 0) return false;
      for (const auto &[node, s, at] : {std::tuple{o.a, o.sideA, o.p}, std::tuple{o.b, o.sideB, o.q}})
        if (node == k && s == side && (at.x != end.x || at.y != end.y) &&
            std::fabs((along ? at.x : at.y) - to) < endsApart / 2 - 0.01)
          return true;
      return false;
    });
  };
  for (const double step : {endsApart / 2, -endsApart / 2, endsApart, -endsApart}) {
    const double to = (along ? end.x : end.y) + step;
    if (to < (along ? box.minX() : box.minY()) + endsApart / 2 || to > (along ? box.maxX() : box.maxY()) - endsApart / 2)
      continue;
    const Point moved = onSide(d, k, side, end, to);
    if (clear(to) && !grazes(moved)) return moved;
  }
  return end;
}

// The middle leg `m` of p, (m, p.v), (m, q.v), q moved off any leg drawn
// that it would run along: to the nearest place a lane or a few apart, between the
// ends and clear of boxes; none where no such place is (drawn at `m`, the line
// would run on another and read as one with it). An end leg, on its end's line,
// keeps off a leg drawn on that line too (two lines leaving facing sides at
// one height, each turning past where the other turns, would share a
// stretch), unless that leg leaves the same point (a junction's branches).
std::optional<double> ownLane(const std::vector<Leg> &legs, const Obstacles &o, const int (&ends)[4], Point p, Point q,
                              bool across, double m) {
  const double lo = across ? std::min(p.y, q.y) : std::min(p.x, q.x);
  const double hi = across ? std::max(p.y, q.y) : std::max(p.x, q.x);
  const double first = across ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const double last = across ? std::max(p.x, q.x) : std::max(p.y, q.y);
  const auto endLegFree = [&](Point end, double at) {
    const double line = across ? end.y : end.x, from = across ? end.x : end.y;
    const double a = std::min(from, at), b = std::max(from, at);
    return std::none_of(legs.begin(), legs.end(), [&](const Leg &leg) {
      const bool sharesEnd = std::fabs(leg.lo - from) < 0.5 || std::fabs(leg.hi - from) < 0.5;
      return leg.across != across && std::fabs(leg.at - line) < 2 && !sharesEnd &&
             std::min(leg.hi, b) - std::max(leg.lo, a) > 2;
    });
  };
  const auto free = [&](double at) {
    return endLegFree(p, at) && endLegFree(q, at) && std::none_of(legs.begin(), legs.end(), [&](const Leg &leg) {
      return leg.across == across && std::fabs(leg.at - at) < lane - 0.5 && std::min(leg.hi, hi) - std::max(leg.lo, lo) > 2;
    });
  };
  if (free(m)) return m;
  for (int k = 1; k <= 4; ++k)
    for (const double at : {m - k * lane, m + k * lane})
      if (at > first + 2 && at < last - 2 && free(at) && legsClear(o, ends, p, q, across, at)) return at;
  return std::nullopt;
}

// The first edges within the budget's links are drawn, the rest described;
// how many were left out.
size_t drawEdges(const Diagram &d, const DiagramText &text, Canvas &c) {
  const size_t n = d.source.elements.size();
  const Obstacles obstacles(d);
  const Boxes boxes(d);
  // A turn costs as much way as crossing a gap: fewer turns read easier.
  // Routes that share a gap take lanes apart in it, and a way round shuns
  // the lines drawn before it: a leg along one costs thirty times its
  // length more, so that sharing even a head's length costs more than the
  // two turns stepping off it (at 2, a way round took a line's stretch
  // rather than one more turn; at 10, a stretch of 10 to 25 pt rather than
  // two: either way the two read as one line there).
  GutterRouter router(boxes.rects, beside, gap, 30, 2, lane);
  // An edge exactly over one already drawn adds nothing to see.
  std::set<std::vector<double>> drawn;
  std::vector<Rect> heads;
  std::vector<EdgeLabel> labels;
  std::vector<Leg> legs;
  auto describe = [&](const LumardDiagramElement &e, const std::string &label) {
    std::u16string entry = u16(d.source.text(d.source.elements[e.a].label)) + u" to " +
                           u16(d.source.text(d.source.elements[e.b].label));
    if (!label.empty()) entry += u" (" + u16(label) + u")";
    if (!c.connections.empty()) c.connections += u"; ";
    c.connections += entry;
  };
  DiagramBudget::Allowance shown(DiagramBudget::links);
  std::vector<Planned> plans;
  std::map<std::tuple<int, int, int, int, int>, int> firsts;
  for (const LumardDiagramElement &e : d.source.elements) {
    if (e.kind != edge || e.a >= n || e.b >= n) continue;
    Planned &plan = plans.emplace_back(Planned{&e});
    if (d.leftOut[e.a] || d.leftOut[e.b] || !shown.take()) {
      plan.state = Planned::leftOut;
      continue;
    }
    int a = int(e.a), b = int(e.b);
    if ((e.flags & 4) && d.parent[size_t(a)] >= 0) a = d.parent[size_t(a)];
    if ((e.flags & 8) && d.parent[size_t(b)] >= 0) b = d.parent[size_t(b)];
    if (!isNode(d.source.elements[size_t(a)]) || !isNode(d.source.elements[size_t(b)]) || !d.frames[size_t(a)] ||
        !d.frames[size_t(b)])
      continue;
    plan = {&e, Planned::shown, a, b, e.shape >> 4, e.shape & 0xF, endOf(d, a, e.shape >> 4), endOf(d, b, e.shape & 0xF)};
    const auto key = std::make_tuple(a, b, plan.sideA, plan.sideB, e.flags & 3);
    if (const auto [at, fresh] = firsts.emplace(key, int(plans.size() - 1)); !fresh) plan.same = at->second;
  }
  headsOffSharedJunctionSides(d, plans);
  spreadSides(d, plans);
  // Lines sharing a junction's side part right beside it, as branches do:
  // turning halfway, they would run along one another up to it.
  std::map<std::pair<int, int>, int> atJunction;
  for (const Planned &plan : plans)
    if (plan.state == Planned::shown && plan.same < 0)
      for (const auto &[k, side] : {std::pair{plan.a, plan.sideA}, std::pair{plan.b, plan.sideB}})
        if (d.source.elements[size_t(k)].kind == junction) ++atJunction[{k, side}];
  const auto branch = [&](int k, int side, Point end, Point far, bool across) -> std::optional<double> {
    const auto shared = atJunction.find({k, side});
    if (shared == atJunction.end() || shared->second < 2) return std::nullopt;
    const double from = across ? end.x : end.y, to = across ? far.x : far.y;
    if (std::fabs(to - from) < 3 * lane) return std::nullopt;
    return from + (to > from ? lane : -lane);
  };
  // The straight ways first, each as its sides put it; then the ways round
  // for those that would run back through an end or through another node,
  // from side to side round the nodes, where a way exists: a way round made
  // before a straight line drawn later would not know to shun it.
  std::vector<Route> routes(plans.size());
  std::vector<bool> roundabout(plans.size(), false);
  const auto keepLegs = [&](const Route &route) {
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const Point u = route[i], v = route[i + 1];
      if (u.x == v.x) legs.push_back({true, u.x, std::min(u.y, v.y), std::max(u.y, v.y)});
      if (u.y == v.y) legs.push_back({false, u.y, std::min(u.x, v.x), std::max(u.x, v.x)});
    }
  };
  std::vector<size_t> waysRound;
  for (size_t k = 0; k < plans.size(); ++k) {
    const Planned &plan = plans[k];
    if (plan.state != Planned::shown) continue;
    const auto [e, state, a, b, sideA, sideB, p, q, same] = plan;
    Route &route = routes[k];
    const int ends[4] = {a, b, int(e->a), int(e->b)};
    if (horizontal(sideA) == horizontal(sideB)) {
      const bool across = horizontal(sideA);
      double m = middleLeg(obstacles, ends, p, q, across);
      for (const std::optional<double> near : {branch(a, sideA, p, q, across), branch(b, sideB, q, p, across)})
        if (near && legsClear(obstacles, ends, p, q, across, *near)) {
          m = *near;
          break;
        }
      const std::optional<double> own = ownLane(legs, obstacles, ends, p, q, across, m);
      if (own) m = *own;
      route = across ? Route{p, {m, p.y}, {m, q.y}, q} : Route{p, {p.x, m}, {q.x, m}, q};
      // No place of its own between the ends: a way round, which shuns the
      // lines drawn, rather than a line drawn along another.
      if (!own) {
        waysRound.push_back(k);
        continue;
      }
    } else if (horizontal(sideA)) {
      route = {p, {q.x, p.y}, q};
    } else {
      route = {p, {p.x, q.y}, q};
    }
    if (!fits(router, boxes, route, a, b, sideA, sideB)) {
      waysRound.push_back(k);
      continue;
    }
    router.keep(route);
    keepLegs(route);
  }
  for (size_t k : waysRound) {
    Planned &plan = plans[k];
    if (plan.same < 0) {
      plan.p = clearOfRoutes(d, router, plans, plan.a, plan.sideA, plan.p);
      plan.q = clearOfRoutes(d, router, plans, plan.b, plan.sideB, plan.q);
    }
    const auto atJunction = [&](int k) { return d.source.elements[size_t(k)].kind == junction; };
    if (Route way = router.route({portOf(plan.p, plan.sideA, atJunction(plan.a) && !(plan.e->flags & 1))},
                                 {portOf(plan.q, plan.sideB, atJunction(plan.b) && !(plan.e->flags & 2))});
        !way.empty()) {
      routes[k] = std::move(way);
      roundabout[k] = true;
    } else {
      router.keep(routes[k]);
    }
    keepLegs(routes[k]);
  }
  for (size_t k = 0; k < plans.size(); ++k) {
    const Planned &plan = plans[k];
    const LumardDiagramElement &e = *plan.e;
    if (plan.state == Planned::leftOut) describe(e, d.source.text(e.label));
    if (plan.state != Planned::shown) continue;
    const Route &route = routes[k];
    const Point p = plan.p, q = plan.q;
    std::vector<Point> moved = route;
    if (e.flags & 2) moved.back() = FlowchartLayout::pulledBack(route.back(), route[route.size() - 2]);
    if (e.flags & 1) moved.front() = FlowchartLayout::pulledBack(route.front(), route[1]);
    std::vector<double> key{double(e.flags & 3)};
    for (const Point &point : route) key.insert(key.end(), {point.x, point.y});
    if (drawn.insert(std::move(key)).second) {
      Path line;
      line.moveTo(moved.front());
      for (size_t i = 1; i < moved.size(); ++i) line.lineTo(moved[i]);
      c.draw.shape(std::move(line), std::nullopt, DiagramPaint::of(Role::edge), 1.5);
      std::optional<Rect> head;
      if ((e.flags & 2) && (head = arrowHead(c, q, moved.back()))) heads.push_back(*head);
      if ((e.flags & 1) && (head = arrowHead(c, p, moved.front()))) heads.push_back(*head);
    }
    const std::string label = d.source.text(e.label);
    if (!label.empty()) {
      auto measured = d.edgeLabels.find(int(&e - d.source.elements.data()));
      const DiagramText::Block block = measured != d.edgeLabels.end() ? measured->second : text.block(label, false, false);
      const Point at = roundabout[k]      ? longestLegMiddle(route).at
                       : route.size() == 4 ? Point{(route[1].x + route[2].x) / 2, (route[1].y + route[2].y) / 2}
                                           : route[1];
      labels.push_back({block, at, route, u16(label)});
    }
    describe(e, label);
  }
  drawEdgeLabels(boxes, heads, labels, c);
  return shown.leftOut();
}

void drawNodes(const Diagram &d, Canvas &c) {
  // A node exactly over an identical one (nudged in vain) is listed and
  // searchable but not painted again.
  std::set<std::tuple<double, double, double, double, std::string, std::string>> drawn;
  for (size_t i = 0; i < d.source.elements.size(); ++i) {
    const LumardDiagramElement &e = d.source.elements[i];
    if (d.leftOut[i] && e.kind == service) {
      if (!c.services.empty()) c.services += u", ";
      c.services += DiagramText::plain(d.source.text(e.label));
    }
    if (!d.frames[i] || (e.kind != service && e.kind != junction)) continue;
    const Rect f = *d.frames[i];
    const bool again = !drawn.emplace(f.minX(), f.minY(), f.width(), f.height(), d.source.text(e.style),
                                      d.source.text(e.label)).second;
    if (e.kind == junction) {
      if (again) continue;
      c.draw.shape(Path::ellipse(f.insetBy(2, 2)), DiagramPaint::of(Role::edge), std::nullopt, 0);
      continue;
    }
    const DiagramText::Block &label = d.blocks.at(int(i));
    if (!c.services.empty()) c.services += u", ";
    c.services += label.plain;
    c.scene.labels.push_back({label.plain, f});
    if (again) continue;
    const Rect box{{f.midX() - iconBox / 2, f.minY()}, {iconBox, iconBox}};
    c.draw.shape(Path::roundedRect(box, 8, 8), DiagramPaint::of(Role::nodeFill), DiagramPaint::of(Role::nodeStroke), 1.2);
    if (auto image = iconOf(d, int(i), iconBox * 0.55)) {
      const double k = double(image->width()) / std::max(image->height(), 1);
      const double w = std::min(k * iconBox * 0.55, iconBox * 0.7), h = w / k;
      c.scene.items.push_back(
          {DiagramSymbol{image, {{box.midX() - w / 2, box.midY() - h / 2}, {w, h}}, DiagramPaint::of(Role::nodeStroke)}});
    }
    c.draw.add(label.items({f.midX(), box.maxY() + 6 + label.size.height / 2}, DiagramPaint::of(Role::text)));
  }
}

}  // namespace

std::optional<std::string> symbol(std::string_view icon) {
  if (icon.empty()) return std::nullopt;
  static const std::unordered_map<std::string_view, std::string_view> builtIn = {
      {"cloud", "cloud"}, {"database", "cylinder.split.1x2"}, {"disk", "internaldrive"},
      {"internet", "globe"}, {"server", "server.rack"}};
  if (auto found = builtIn.find(icon); found != builtIn.end()) return std::string(found->second);
  const std::string name = icon.find(':') == std::string_view::npos ? "fa:" + std::string(icon) : std::string(icon);
  return DiagramIcons::symbol(name);
}

DiagramScene scene(const DiagramSource &source, const DiagramText &text) {
  Diagram d{source, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  readTree(source, text, d);
  assignEdges(source, d);
  assignAlignments(source, d);
  arrange(d);

  Canvas c;
  c.scene.size = d.sizes.back();
  drawGroups(d, c);
  const size_t edgesLeftOut = drawEdges(d, text, c);
  drawNodes(d, c);
  holdLabels(c.scene);
  std::u16string description = u"Architecture diagram";
  if (auto accessible = source.accessibilityDescription()) description += u": " + u16(*accessible);
  if (!c.services.empty()) description += u". Services: " + c.services;
  if (!c.connections.empty()) description += u". Connections: " + c.connections;
  c.scene.description = std::move(description);
  size_t services = 0, others = 0;
  for (size_t i = 0; i < source.elements.size(); ++i)
    if (d.leftOut[i]) ++(source.elements[i].kind == service ? services : others);
  DiagramBudget::addMoreLine(c.scene, text, services, u"service", u"services");
  DiagramBudget::addMoreLine(c.scene, text, others, u"group or junction", u"groups and junctions");
  DiagramBudget::addMoreLine(c.scene, text, edgesLeftOut, u"edge", u"edges");
  return std::move(c.scene);
}

}  // namespace lumard::ArchitectureLayout
