// Mind maps: the root in the middle, its children split into a right and a
// left half, each subtree a horizontal tidy tree growing away from the root,
// one series colour per first-level branch.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "engine/diagram/scene/NodeShape.h"
#include "engine/diagram/text/DiagramIcons.h"

namespace lumard::OutlineLayouts {

using graphics::Path;
using graphics::Point;
using graphics::Rect;
using graphics::Size;
using Role = DiagramRole::Kind;

namespace {

constexpr double siblingGap = 12;
constexpr double firstLevelGap = 24;
constexpr double levelGap = 50;
constexpr double rootGap = 75;
constexpr double iconSize = 14;
constexpr double iconGap = 4;  // between a node's icon and its label

// A bang's or cloud's box: its inner ring (`inner` of the box's ellipse)
// still holds the label's corners. The ellipse round a label is wider than
// it by a little more than its height is taller, so a one-line label's
// node stays low.
Size ringAround(Size label, double inner) {
  const double halfWidth = label.width / 2 + 6, halfHeight = label.height / 2 + 4;
  // Corner (w, h) on the ellipse (w sx, h sy) where 1/sx^2 + 1/sy^2 = 1.
  constexpr double sx = 1.15, sy = 2.03;
  return {2 * halfWidth * sx / inner, 2 * halfHeight * sy / inner};
}

Size nodeSize(Size label, std::optional<Shape> shape, bool root) {
  const double bw = label.width, bh = label.height;
  switch (shape.value_or(Shape::plain)) {
    case Shape::plain: return root ? Size{bw + 40, bh + 24} : Size{bw + 24, bh + 14};
    case Shape::square:
    case Shape::rounded: return {bw + 24, bh + 14};
    case Shape::circle: {
      const double s = std::max(bw + 24, bh + 14) + 6;
      return {s, s};
    }
    case Shape::bang: return ringAround(label, 0.78);
    case Shape::cloud: return ringAround(label, 0.86);
    case Shape::hexagon: return {bw + 24 + (bh + 14) / 2, bh + 14};
  }
  return {bw + 24, bh + 14};
}

// Every node below and including `root`, parents first; each node once.
std::vector<uint32_t> preorder(const Tree &tree, uint32_t root, size_t count) {
  std::vector<uint32_t> order;
  std::vector<bool> seen(count, false);
  std::vector<uint32_t> stack{root};
  while (!stack.empty()) {
    const uint32_t v = stack.back();
    stack.pop_back();
    if (v >= count || seen[v]) continue;
    seen[v] = true;
    order.push_back(v);
    const std::vector<uint32_t> &kids = tree.of(v);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return order;
}

struct Node {
  DiagramText::Block label;
  std::shared_ptr<const graphics::Image> icon;
  double iconWidth = 0;
  Size size;
  double height = 0;  // of the subtree
  bool placed = false;
  Point centre;
  double x = 0, top = 0;  // the edge nearer the root, the subtree's top
  double direction = 1;
  int branch = 0;

  Rect rect() const { return {{centre.x - size.width / 2, centre.y - size.height / 2}, size}; }
};

// Stacks `kids` from `top`, each `gap` below the one before, all at `x`.
void stack(std::vector<Node> &nodes, const std::vector<uint32_t> &kids, double x, double top, double gap,
           double direction, const std::function<int(size_t)> &branch) {
  for (size_t k = 0; k < kids.size(); ++k) {
    Node &c = nodes[kids[k]];
    c.x = x;
    c.top = top;
    c.direction = direction;
    c.branch = branch(k);
    top += c.height + gap;
  }
}

double stackHeight(const std::vector<Node> &nodes, const std::vector<uint32_t> &kids, double gap) {
  double sum = 0;
  for (uint32_t c : kids) sum += nodes[c].height;
  return kids.empty() ? 0 : sum + gap * double(kids.size() - 1);
}

// How far the middle of the outermost of `kids`, stacked, lies from the
// stack's middle.
double outermost(const std::vector<Node> &nodes, const std::vector<uint32_t> &kids, double gap) {
  if (kids.empty()) return 0;
  const double ends = std::min(nodes[kids.front()].height, nodes[kids.back()].height);
  return (stackHeight(nodes, kids, gap) - ends) / 2;
}

// How far a column of children stands from its parent when the outermost
// lies `span` above or below it: branches to a tall column cross the gap
// steeply, and neighbours run together unless it widens with the span; yet
// no more than a few times over, or a deep map grows too wide to read.
double reachFor(double span, double least) { return std::clamp(0.25 * span, least, 2.5 * least); }

// Where branches turn towards their children (see `turns`): the first and
// last share of the gap, and the room each rise keeps from the next.
constexpr double earliestTurn = 0.08, latestTurn = 0.8, riseStep = 6;

// The gap a column of `kids` needs for their branches' rises to stand
// `riseStep` apart: half of them rise on either side of the parent's line,
// and a curve's rise stands three quarters of its turn's share across.
double roomForRises(size_t kids) {
  const double rises = std::ceil(double(kids) / 2);
  return rises <= 1 ? 0 : riseStep * (rises - 1) / (0.75 * (latestTurn - earliestTurn));
}

// A cubic from `a` to `b` whose control points share one x, `turn` of the
// way across (a half: the midpoint); with `away` (a unit vector) it leaves
// `a` that way instead, as far.
Path branchCurve(Point a, Point b, std::optional<Point> away = std::nullopt, double turn = 0.5) {
  const double mx = a.x + (b.x - a.x) * turn, reach = std::abs((b.x - a.x) / 2);
  Path path;
  path.moveTo(a);
  path.curveTo(away ? Point{a.x + away->x * reach, a.y + away->y * reach} : Point{mx, a.y}, {mx, b.y}, b);
  return path;
}

// How far across the gap each branch turns towards its child. Branches to
// one side of their parent, above or below its line, turn the farthest
// first and the nearest last, so that their rises stand side by side, one
// inside the next, rather than on top of one another in one bundle.
struct Branch {
  uint32_t child, parent;
  Point from, to;
};
std::vector<double> turns(const std::vector<Branch> &branches) {
  std::map<std::tuple<uint32_t, bool, bool>, std::vector<size_t>> groups;
  for (size_t k = 0; k < branches.size(); ++k) {
    const Branch &b = branches[k];
    groups[{b.parent, b.to.x >= b.from.x, b.to.y < b.from.y}].push_back(k);
  }
  std::vector<double> out(branches.size(), 0.5);
  for (auto &[key, members] : groups) {
    if (members.size() < 2) continue;
    const auto rise = [&](size_t k) { return std::abs(branches[k].to.y - branches[k].from.y); };
    std::stable_sort(members.begin(), members.end(), [&](size_t x, size_t y) { return rise(x) > rise(y); });
    for (size_t r = 0; r < members.size(); ++r)
      out[members[r]] = earliestTurn + (latestTurn - earliestTurn) * double(r) / double(members.size() - 1);
  }
  return out;
}

Path outline(Shape shape, const Rect &r) {
  switch (shape) {
    case Shape::square: return Path::rect(r);
    case Shape::rounded: return Path::roundedRect(r, 8, 8);
    case Shape::circle: return Path::ellipse(r);
    case Shape::bang: return bang(r);
    case Shape::cloud: return cloud(r);
    case Shape::hexagon: return NodeShape(NodeShape::hexagon).path(r);
    case Shape::plain: break;
  }
  return Path::roundedRect(r, r.size.height / 2, r.size.height / 2);
}

// The node is drawn with an underline rather than an outline.
bool underlined(std::optional<Shape> shape, bool root) { return !root && shape.value_or(Shape::plain) == Shape::plain; }

// The underline's ends: inset from the node's sides, just above its foot.
constexpr double underlineInset = 4;
double underlineY(const Rect &r) { return r.maxY() - 2; }

// Where a branch meets a node on its `side` (+1 right, -1 left): an
// underlined node at its underline's end, so that branch and underline
// read as one line; any other at its drawn outline, level with its middle
// (a cloud's or a bang's bumps stand inside the node's box).
Point attachment(std::optional<Shape> shape, bool root, const Rect &r, double side) {
  if (underlined(shape, root))
    return {side > 0 ? r.maxX() - underlineInset : r.minX() + underlineInset, underlineY(r)};
  const Point end{side > 0 ? r.maxX() : r.minX(), r.midY()};
  return FlowchartLayout::meetOutline(outline(shape.value_or(Shape::plain), r), {end.x + side * 10, end.y}, end);
}

// Where a first-level branch leaves the root: its outline where the line
// from the root's middle to the branch's end `to` crosses it, so that the
// branches fan out round the root rather than bundling from one point.
Point rootAttachment(std::optional<Shape> shape, const Rect &r, Point to) {
  const Point centre{r.midX(), r.midY()};
  const double dx = centre.x - to.x, dy = centre.y - to.y, d = std::hypot(dx, dy);
  if (d <= 1) return attachment(shape, true, r, to.x >= centre.x ? 1 : -1);
  // From outside the root's box, along that line, onto its outline.
  const double far = std::hypot(r.size.width, r.size.height);
  return FlowchartLayout::meetOutline(outline(shape.value_or(Shape::plain), r),
                                      {centre.x - dx / d * far, centre.y - dy / d * far},
                                      {centre.x - dx / d * far / 2, centre.y - dy / d * far / 2});
}

// The root's branches to one side, above or below its middle, leave it
// at slopes spread evenly from the steepest one's down, the farthest
// steepest: aimed each at its own child, those to children high above
// leave a small root at one point, one way, and run as one line for a
// long way before they part.
void spreadRootBranches(std::vector<Branch> &branches, uint32_t root, std::optional<Shape> shape, const Rect &r) {
  const Point centre{r.midX(), r.midY()};
  std::map<std::pair<bool, bool>, std::vector<size_t>> groups;
  for (size_t k = 0; k < branches.size(); ++k)
    if (branches[k].parent == root) groups[{branches[k].to.x >= centre.x, branches[k].to.y < centre.y}].push_back(k);
  for (auto &[key, members] : groups) {
    const auto slope = [&](size_t k) {
      const Point to = branches[k].to;
      return std::atan2(std::abs(to.y - centre.y), std::max(std::abs(to.x - centre.x), 1.0));
    };
    std::stable_sort(members.begin(), members.end(), [&](size_t x, size_t y) { return slope(x) > slope(y); });
    const double steepest = slope(members.front()), m = double(members.size());
    for (size_t rank = 0; rank < members.size(); ++rank) {
      Branch &b = branches[members[rank]];
      const double angle = std::min(slope(members[rank]), steepest * (m - double(rank)) / m);
      const Point aim{centre.x + (key.first ? 1 : -1) * std::cos(angle) * 1000,
                      centre.y + (key.second ? -1 : 1) * std::sin(angle) * 1000};
      b.from = rootAttachment(shape, r, aim);
    }
  }
}

// The symbol of a node's icon name ("fa fa-book" reads as "fa:fa-book").
std::shared_ptr<const graphics::Image> icon(std::string name) {
  std::replace(name.begin(), name.end(), ' ', ':');
  std::replace(name.begin(), name.end(), '\t', ':');
  return DiagramIcons::image(DiagramIcons::symbol(name), iconSize);
}

// The label's room in the node: the icon, when there is one, stands inside
// the node before the label.
Size content(const Node &n) {
  if (!n.icon) return n.label.size;
  return {n.iconWidth + iconGap + n.label.size.width, std::max(n.label.size.height, iconSize)};
}

// A node's label, icon and size, before it is placed.
Node readNode(const DiagramSource &source, const DiagramText &text, uint32_t v, bool root) {
  const LumardDiagramElement &e = source.elements[v];
  Node n;
  n.label = text.block(source.text(e.label), e.flags & 1, root);
  if (e.style.len > 0 && (n.icon = icon(source.text(e.style))))
    n.iconWidth = iconSize * n.icon->width() / std::max(n.icon->height(), 1);
  n.size = nodeSize(content(n), shape(e.shape), root);
  return n;
}

}  // namespace

Size mindmapNodeSize(const DiagramSource &source, const DiagramText &text, uint32_t node, bool root) {
  return readNode(source, text, node, root).size;
}

DiagramScene mindmap(const DiagramSource &source, const DiagramText &text) {
  const Tree tree(source);
  const std::optional<uint32_t> root = tree.root();
  if (!root) return DiagramScene({0, 0});
  const auto &elements = source.elements;
  // The first nodes in preorder are drawn, none nested past the bound
  // (each level reaches a node's width further out): with each node its
  // parent, and of each node's children a leading run.
  const std::vector<uint32_t> all = preorder(tree, *root, elements.size());
  std::vector<uint32_t> order;
  std::vector<size_t> depth(elements.size(), 0);
  for (uint32_t v : all) {
    if (v != *root) depth[v] = depth[elements[v].parent] + 1;
    if (depth[v] <= DiagramBudget::nesting && order.size() < DiagramBudget::rows) order.push_back(v);
  }
  const size_t drawn = order.size();
  std::vector<Node> nodes(elements.size());
  std::vector<uint32_t> shownKids(elements.size(), 0);
  for (uint32_t v : order) {
    nodes[v] = readNode(source, text, v, v == *root);
    if (v != *root) ++shownKids[elements[v].parent];
  }
  // The drawn children of a drawn node.
  const auto kids = [&](uint32_t v) {
    const std::vector<uint32_t> &of = tree.of(v);
    return std::vector<uint32_t>(of.begin(), of.begin() + long(shownKids[v]));
  };

  // Subtree heights, children before parents.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    nodes[*it].height = std::max(nodes[*it].size.height, stackHeight(nodes, kids(*it), siblingGap));

  // The root's children: the first half right, the rest left.
  Node &top = nodes[*root];
  top.placed = true;
  const std::vector<uint32_t> firsts = kids(*root);
  const size_t rightCount = (firsts.size() + 1) / 2;
  const std::vector<uint32_t> right(firsts.begin(), firsts.begin() + long(rightCount));
  const std::vector<uint32_t> left(firsts.begin() + long(rightCount), firsts.end());
  // Each node at its stacked place, its children stacked beside it: a
  // tall column of children a gap farther out that grows with it, unless
  // `plain` (see below); the root's two halves alike.
  const auto gapBefore = [&](const std::vector<uint32_t> &column, double gap, double least, bool plain) {
    return std::max(plain ? least : reachFor(outermost(nodes, column, gap), least), roomForRises(column.size()));
  };
  const auto place = [&](bool plain) {
    // The root's halves keep the plain step exactly: the room for the
    // rises of a few thousand ideas has no bound.
    const auto rootReach = [&](const std::vector<uint32_t> &half) {
      return top.size.width / 2 + (plain ? rootGap : gapBefore(half, firstLevelGap, rootGap, false));
    };
    stack(nodes, right, rootReach(right), -stackHeight(nodes, right, firstLevelGap) / 2, firstLevelGap, 1,
          [](size_t k) { return int(k); });
    stack(nodes, left, -rootReach(left),
          -stackHeight(nodes, left, firstLevelGap) / 2, firstLevelGap, -1,
          [&](size_t k) { return int(rightCount + k); });
    for (uint32_t v : order) {
      if (v == *root) continue;
      Node &n = nodes[v];
      n.placed = true;
      n.centre = {n.x + n.direction * n.size.width / 2, n.top + n.height / 2};
      const std::vector<uint32_t> placedKids = kids(v);
      const double childTop = n.top + (n.height - stackHeight(nodes, placedKids, siblingGap)) / 2;
      const int branch = n.branch;
      const double gap = gapBefore(placedKids, siblingGap, levelGap, plain);
      stack(nodes, placedKids, n.x + n.direction * (n.size.width + gap), childTop, siblingGap, n.direction,
            [branch](size_t) { return branch; });
    }
  };
  const auto mapWidth = [&] {
    Rect extent = nodes[*root].rect();
    for (uint32_t v : order) extent = extent.unionWith(nodes[v].rect());
    return extent.width();
  };
  // Gaps that grew with their columns keep to the plain step where they
  // would widen the map past what a page shows its text legibly at.
  place(false);
  if (mapWidth() > DiagramBudget::legibleWidthFor(text.font.size())) place(true);

  DiagramScene scene({1, 1});
  auto colour = [&](uint32_t v) {
    return v == *root ? DiagramPaint::of(Role::nodeStroke) : DiagramPaint::of(DiagramRole::series(nodes[v].branch));
  };
  auto width = [&](uint32_t v) { return std::max(4.0 - elements[v].extra, 1.2); };

  std::vector<Branch> branches;
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != nodeKind || !nodes[i].placed || e.parent >= elements.size() || !nodes[e.parent].placed) continue;
    const double side = nodes[i].centre.x >= nodes[e.parent].centre.x ? 1 : -1;
    const Point to = attachment(shape(e.shape), false, nodes[i].rect(), -side);
    const Point from = e.parent == *root ? rootAttachment(shape(elements[e.parent].shape), nodes[e.parent].rect(), to)
                                         : attachment(shape(elements[e.parent].shape), false, nodes[e.parent].rect(), side);
    branches.push_back({i, e.parent, from, to});
  }
  spreadRootBranches(branches, *root, shape(elements[*root].shape), nodes[*root].rect());
  const std::vector<double> turn = turns(branches);
  for (size_t k = 0; k < branches.size(); ++k) {
    const auto &[i, parent, from, to] = branches[k];
    const Rect p = nodes[parent].rect();
    const double dx = from.x - p.midX(), dy = from.y - p.midY(), d = std::hypot(dx, dy);
    // The root's branches leave round its outline, and rise apart as any
    // other's do: a small root's leaving points stand too close to keep
    // its branches apart on their way.
    const Path curve = parent == *root && d > 1 ? branchCurve(from, to, Point{dx / d, dy / d}, turn[k])
                                                : branchCurve(from, to, std::nullopt, turn[k]);
    scene.items.push_back(stroked(curve, std::nullopt, colour(i), width(i)));
  }

  std::u16string ideas;
  bool more = false;
  std::vector<bool> inTree(elements.size(), false);
  for (uint32_t v : all) inTree[v] = true;
  for (uint32_t i = 0; i < elements.size(); ++i) {
    const LumardDiagramElement &e = elements[i];
    if (e.kind != nodeKind || !inTree[i]) continue;
    if (!nodes[i].placed) {
      ideas += (more ? u", " : u"") + DiagramText::plain(source.text(e.label));
      more = true;
      continue;
    }
    const Node &n = nodes[i];
    const Rect r = n.rect();
    const std::optional<Shape> s = shape(e.shape);
    const bool plain = underlined(s, i == *root);
    if (plain) {
      Path line;
      line.moveTo({r.minX() + underlineInset, underlineY(r)});
      line.lineTo({r.maxX() - underlineInset, underlineY(r)});
      scene.items.push_back(stroked(std::move(line), std::nullopt, colour(i), width(i)));
    } else {
      scene.items.push_back(
          stroked(outline(s.value_or(Shape::plain), r), DiagramPaint::of(Role::nodeFill), colour(i), 1.5));
    }
    const double midY = r.midY() - (plain ? 1 : 0);
    double labelX = r.midX();
    if (n.icon) {
      const double left = r.midX() - content(n).width / 2;
      scene.items.push_back(
          {DiagramSymbol{n.icon, Rect{{left, midY - iconSize / 2}, {n.iconWidth, iconSize}}, colour(i)}});
      labelX = left + n.iconWidth + iconGap + n.label.size.width / 2;
    }
    append(scene.items, n.label.items({labelX, midY}, DiagramPaint::of(Role::text)));
    scene.labels.push_back({n.label.plain, r});
    if (i == *root) {
      scene.description = u"Mind map: " + n.label.plain;
    } else {
      ideas += (more ? u", " : u"") + n.label.plain;
      more = true;
    }
  }
  if (more) scene.description += u". Ideas: " + ideas;
  if (drawn < all.size()) {
    Rect extent = nodes[*root].rect();
    for (uint32_t v : order) extent = extent.unionWith(nodes[v].rect());
    DiagramBudget::addMoreLine(scene, text, all.size() - drawn, u"idea", u"ideas", extent);
  }
  return scene;
}

}  // namespace lumard::OutlineLayouts
