#include "engine/diagram/common/BoundedGraph.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "engine/diagram/common/DiagramBudget.h"

namespace lumard::BoundedGraph {

namespace {

using LayeredLayout::Edge;
using LayeredLayout::Node;
using Directions = std::map<int64_t, LayeredLayout::Direction>;
using Rooms = std::map<int64_t, double>;

struct Graph {
  const std::vector<Node> &nodes;
  const std::vector<Edge> &edges;
  const Directions &directions;
  const Rooms &titleRoom;
};

int64_t parentOf(const std::vector<Node> &nodes, int64_t v) {
  const std::optional<int64_t> p = nodes[size_t(v)].parent;
  return p && *p >= 0 && *p < int64_t(nodes.size()) && *p != v ? *p : -1;
}

// Each node's number of ancestors (a cycle, which the callers never pass,
// counts as none).
std::vector<size_t> depths(const std::vector<Node> &nodes) {
  const int64_t n = int64_t(nodes.size());
  std::vector<int64_t> depth(size_t(n), -1);
  std::vector<int64_t> path;
  for (int64_t v = 0; v < n; ++v) {
    path.clear();
    int64_t u = v;
    for (; u >= 0 && depth[size_t(u)] < 0 && int64_t(path.size()) <= n; u = parentOf(nodes, u)) path.push_back(u);
    int64_t d = u >= 0 && depth[size_t(u)] >= 0 ? depth[size_t(u)] : -1;
    for (auto it = path.rbegin(); it != path.rend(); ++it) depth[size_t(*it)] = ++d;
  }
  return {depth.begin(), depth.end()};
}

// Nodes in source order up to `most`, none deeper than the budget's
// nesting and none inside a cluster left out: a cluster is decided before
// its members.
std::vector<bool> chooseNodes(const std::vector<Node> &nodes, const std::vector<size_t> &depth, size_t most) {
  const int64_t n = int64_t(nodes.size());
  std::vector<int8_t> placed(size_t(n), -1);
  DiagramBudget::Allowance allowed(most);
  std::vector<int64_t> path;
  for (int64_t v = 0; v < n; ++v) {
    path.clear();
    for (int64_t u = v; u >= 0 && placed[size_t(u)] < 0 && int64_t(path.size()) <= n; u = parentOf(nodes, u))
      path.push_back(u);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const int64_t p = parentOf(nodes, *it);
      placed[size_t(*it)] = (p < 0 || placed[size_t(p)] == 1) && depth[size_t(*it)] < DiagramBudget::nesting &&
                            allowed.take();
    }
  }
  return {placed.begin(), placed.end()};
}

struct PairHash {
  size_t operator()(const std::pair<int64_t, int64_t> &p) const {
    return std::hash<int64_t>()(p.first) * 31 + std::hash<int64_t>()(p.second);
  }
};

}  // namespace

std::vector<bool> links(const std::vector<Edge> &edges, const std::vector<bool> &node, size_t most) {
  std::vector<bool> placed(edges.size(), false);
  std::unordered_map<std::pair<int64_t, int64_t>, size_t, PairHash> between;
  DiagramBudget::Allowance allowed(most);
  const int64_t n = int64_t(node.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    const int64_t a = edges[k].from, b = edges[k].to;
    if (a < 0 || b < 0 || a >= n || b >= n || !node[size_t(a)] || !node[size_t(b)]) continue;
    placed[k] = ++between[{std::min(a, b), std::max(a, b)}] <= DiagramBudget::columns && allowed.take();
  }
  return placed;
}

double rowWidth(double area, double widestGroup) {
  return std::clamp(std::sqrt(area), std::min(widestGroup, widest), widest);
}

std::vector<bool> placeable(const std::vector<Node> &nodes) {
  return chooseNodes(nodes, depths(nodes), DiagramBudget::elements);
}

namespace {

size_t count(const std::vector<bool> &v) { return size_t(std::count(v.begin(), v.end(), true)); }

// The nodes and edges `node` and `edge` keep, numbered anew, with the maps
// back to the input's numbers.
struct Sub {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  Directions directions;
  Rooms titleRoom;
  std::vector<int64_t> nodeOf, edgeOf;
};

Sub subgraph(const Graph &g, const std::vector<bool> &node, const std::vector<bool> &edge) {
  Sub s;
  std::vector<int64_t> local(g.nodes.size(), -1);
  for (size_t v = 0; v < g.nodes.size(); ++v)
    if (node[v]) {
      local[v] = int64_t(s.nodes.size());
      s.nodeOf.push_back(int64_t(v));
      s.nodes.push_back(g.nodes[v]);
    }
  for (Node &n : s.nodes) {
    const int64_t p = n.parent && *n.parent >= 0 && *n.parent < int64_t(local.size()) ? local[size_t(*n.parent)] : -1;
    n.parent = p >= 0 ? std::optional<int64_t>(p) : std::nullopt;
  }
  for (size_t k = 0; k < g.edges.size(); ++k) {
    if (!edge[k]) continue;
    Edge e = g.edges[k];
    if (e.from < 0 || e.to < 0 || e.from >= int64_t(local.size()) || e.to >= int64_t(local.size())) continue;
    e.from = local[size_t(e.from)];
    e.to = local[size_t(e.to)];
    if (e.from < 0 || e.to < 0) continue;
    s.edgeOf.push_back(int64_t(k));
    s.edges.push_back(e);
  }
  for (const auto &[v, d] : g.directions)
    if (v >= 0 && v < int64_t(local.size()) && local[size_t(v)] >= 0) s.directions[local[size_t(v)]] = d;
  for (const auto &[v, room] : g.titleRoom)
    if (v >= 0 && v < int64_t(local.size()) && local[size_t(v)] >= 0) s.titleRoom[local[size_t(v)]] = room;
  return s;
}

// Copies a layout of `s` into `out` (numbered as `s`'s source), moved by
// (dx, dy).
void expand(const Sub &s, const NestedLayout::Output &part, NestedLayout::Output &out, double dx, double dy) {
  for (size_t i = 0; i < s.nodeOf.size() && i < part.frames.size(); ++i) {
    const size_t v = size_t(s.nodeOf[i]);
    out.frames[v] = part.frames[i].offsetBy(dx, dy);
    out.titles[v] = part.titles[i].size.width > 0 || part.titles[i].size.height > 0 ? part.titles[i].offsetBy(dx, dy)
                                                                                    : part.titles[i];
  }
  for (size_t i = 0; i < s.edgeOf.size() && i < part.edges.size(); ++i) {
    LayeredLayout::Route route = part.edges[i];
    for (graphics::Point &p : route.points) p = {p.x + dx, p.y + dy};
    if (route.label) route.label = graphics::Point{route.label->x + dx, route.label->y + dy};
    out.edges[size_t(s.edgeOf[i])] = std::move(route);
    if (i < part.ends.size())
      out.ends[size_t(s.edgeOf[i])] = {s.nodeOf[size_t(part.ends[i].from)], s.nodeOf[size_t(part.ends[i].to)]};
  }
  out.simplified = out.simplified || part.simplified;
  out.reorderable = out.reorderable || part.reorderable;
}

bool fits(graphics::Size size) { return size.width <= widest && size.height <= tallest; }

// Within a scene's bounds and, where the caller asks, as narrow as a page
// shows legibly.
bool fitsPage(graphics::Size size, const LayeredLayout::Options &options) {
  return fits(size) && (options.fitWidth <= 0 || size.width <= options.fitWidth);
}

// Each node's group: nodes joined by an edge or by nesting.
std::vector<size_t> components(const Sub &s) {
  std::vector<size_t> root(s.nodes.size());
  std::iota(root.begin(), root.end(), size_t(0));
  const auto find = [&](size_t v) {
    while (root[v] != v) v = root[v] = root[root[v]];
    return v;
  };
  const auto join = [&](size_t a, size_t b) {
    a = find(a), b = find(b);
    if (a != b) root[std::max(a, b)] = std::min(a, b);
  };
  for (size_t v = 0; v < s.nodes.size(); ++v)
    if (s.nodes[v].parent) join(v, size_t(*s.nodes[v].parent));
  for (const Edge &e : s.edges) join(size_t(e.from), size_t(e.to));
  for (size_t v = 0; v < root.size(); ++v) root[v] = find(v);
  return root;
}

// The nested layout of `s`; when that is wider or taller than a scene may
// be, or wider than the options' legible width, and `s` falls apart in
// unconnected groups, each group laid out alone and the groups set in
// rows, in source order, about as wide as they are tall all together and
// no wider than the legible width beyond the widest group. Rows kept for
// legibility alone stand only where they bring the drawing within it.
NestedLayout::Output packed(const Sub &s, const LayeredLayout::Options &options) {
  NestedLayout::Output whole = NestedLayout::layout(s.nodes, s.edges, s.directions, s.titleRoom, options);
  if (fitsPage(whole.size, options)) return whole;
  const std::vector<size_t> group = components(s);
  std::vector<size_t> heads;
  for (size_t v = 0; v < group.size(); ++v)
    if (group[v] == v) heads.push_back(v);
  if (heads.size() < 2) return whole;

  const Graph g{s.nodes, s.edges, s.directions, s.titleRoom};
  struct Part {
    Sub sub;
    NestedLayout::Output laid;
  };
  std::vector<Part> parts;
  std::unordered_map<size_t, size_t> partOf;
  for (size_t head : heads) {
    const size_t next = partOf.size();
    partOf[head] = next;
  }
  std::vector<std::vector<bool>> nodeMasks(heads.size(), std::vector<bool>(s.nodes.size(), false));
  std::vector<std::vector<bool>> edgeMasks(heads.size(), std::vector<bool>(s.edges.size(), false));
  for (size_t v = 0; v < group.size(); ++v) nodeMasks[partOf[group[v]]][v] = true;
  for (size_t k = 0; k < s.edges.size(); ++k) edgeMasks[partOf[group[size_t(s.edges[k].from)]]][k] = true;
  double area = 0, widestPart = 0;
  for (size_t i = 0; i < heads.size(); ++i) {
    Sub sub = subgraph(g, nodeMasks[i], edgeMasks[i]);
    NestedLayout::Output laid = NestedLayout::layout(sub.nodes, sub.edges, sub.directions, sub.titleRoom, options);
    area += laid.size.width * laid.size.height;
    widestPart = std::max(widestPart, laid.size.width);
    parts.push_back({std::move(sub), std::move(laid)});
  }
  double rowWidth = BoundedGraph::rowWidth(area, widestPart);
  if (options.fitWidth > 0) rowWidth = std::min(rowWidth, std::max(widestPart, options.fitWidth));
  const double gap = std::max(0.0, options.nodeSeparation - 2 * options.margin);
  NestedLayout::Output out;
  out.frames.assign(s.nodes.size(), {});
  out.titles.assign(s.nodes.size(), {});
  out.edges.assign(s.edges.size(), {});
  out.ends.assign(s.edges.size(), {});
  double x = 0, y = 0, rowHeight = 0, width = 0;
  for (Part &p : parts) {
    // Within the group's own numbering, mapped back to `s`'s by `expand`.
    if (x > 0 && x + p.laid.size.width > rowWidth) {
      y += rowHeight + gap;
      x = rowHeight = 0;
    }
    expand(p.sub, p.laid, out, x, y);
    width = std::max(width, x + p.laid.size.width);
    rowHeight = std::max(rowHeight, p.laid.size.height);
    x += p.laid.size.width + gap;
  }
  out.size = {width, y + rowHeight};
  return fits(whole.size) && !fitsPage(out.size, options) ? whole : out;
}

}  // namespace

Placed layout(const std::vector<Node> &nodes, const std::vector<Edge> &edges, const Directions &directions,
              const Rooms &titleRoom, const LayeredLayout::Options &options) {
  const Graph g{nodes, edges, directions, titleRoom};
  const std::vector<size_t> depth = depths(nodes);
  std::vector<bool> node = chooseNodes(nodes, depth, DiagramBudget::elements);
  std::vector<bool> edge = links(edges, node, DiagramBudget::links);
  Placed placed;
  placed.laid.frames.assign(nodes.size(), {});
  placed.laid.titles.assign(nodes.size(), {});
  placed.laid.edges.assign(edges.size(), {});
  for (const Edge &e : edges) placed.laid.ends.push_back({e.from, e.to});
  // Within the budget: laid out exactly as the nested layout does.
  if (count(node) == nodes.size() && count(edge) == edges.size()) {
    NestedLayout::Output whole = NestedLayout::layout(nodes, edges, directions, titleRoom, options);
    if (fitsPage(whole.size, options)) return {std::move(whole), std::move(node), std::move(edge), 0, 0};
  }
  // Each round that is still too large places half the links, while there
  // are more links than boxes, else half the boxes.
  for (int round = 0;; ++round) {
    const Sub s = subgraph(g, node, edge);
    const NestedLayout::Output part = packed(s, options);
    const size_t nodesPlaced = s.nodes.size(), edgesPlaced = s.edges.size();
    if (fits(part.size) || nodesPlaced <= 1 || round == 16) {
      expand(s, part, placed.laid, 0, 0);
      placed.laid.size = part.size;
      placed.nodesLeftOut = nodes.size() - nodesPlaced;
      placed.edgesLeftOut = edges.size() - edgesPlaced;
      placed.node = std::move(node);
      placed.edge = std::move(edge);
      return placed;
    }
    if (edgesPlaced > nodesPlaced) {
      edge = links(edges, node, edgesPlaced / 2);
    } else {
      node = chooseNodes(nodes, depth, nodesPlaced / 2);
      edge = links(edges, node, std::min(edgesPlaced, DiagramBudget::links));
    }
  }
}

}  // namespace lumard::BoundedGraph
