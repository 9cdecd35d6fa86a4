/*
 * Turns a diagram's source into one number, the least width its longest sideways row needs. Each
 * of the Row functions for a diagram kind fills a LayeredRows graph with measured node widths,
 * nesting and edges, then hands it to longestRow. That settles which cluster or diagram direction
 * governs each node, keeps the leaf nodes and edges that run sideways, and gives them to
 * longestPath for the sum. A width of -1 means "no node" all the way through, so an element no
 * builder measures drops out without a separate list.
 */
#include "LayeredRows.h"

#include <algorithm>
#include <string>

#include "engine/diagram/class/ClassLayout.h"
#include "engine/diagram/common/Ancestry.h"
#include "engine/diagram/common/GraphDrawing.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/flowchart/FlowchartLayout.h"
#include "engine/diagram/requirement/RequirementLayout.h"
#include "engine/diagram/state/StateLayout.h"

namespace lumard::diagramcheck {

namespace {

using K = DiagramSource::Kind;
using Element = LumardDiagramElement;

bool sideways(uint8_t code) { return code == 2 || code == 3; }

// The clusters some edge crosses: those holding one of its ends strictly
// below them and not the other.
std::vector<bool> crossedClusters(const LayeredRows &g, const Ancestry &tree, const std::vector<int> &depth) {
  const size_t n = g.width.size();
  std::vector<bool> crossed(n, false);
  std::vector<int> passed;
  for (const RowEdge &e : g.edges) {
    if (e.from >= n || e.to >= n) continue;
    int u = int(e.from), w = int(e.to);
    // Both ends are first raised to the same depth, so the paired climb below reaches the common
    // ancestor, or -1 for both, in the same step.
    passed.clear();
    while (depth[size_t(u)] > depth[size_t(w)]) passed.push_back(u = tree.parent[size_t(u)]);
    while (depth[size_t(w)] > depth[size_t(u)]) passed.push_back(w = tree.parent[size_t(w)]);
    while (u != w) {
      passed.push_back(u = tree.parent[size_t(u)]);
      passed.push_back(w = tree.parent[size_t(w)]);
    }
    // The common ancestor holds both ends and is not crossed. For a in C in D and b directly in D,
    // passed is C, D, D and u ends at D, so C alone is marked.
    for (int x : passed)
      if (x >= 0 && x != u) crossed[size_t(x)] = true;
  }
  return crossed;
}

}  // namespace

// A depth-first walk with its own stack, so a long chain does not deepen the call stack. Widths
// are tested at roots only: callers must leave out edges to nodes of negative width, as longestRow
// does.
double longestPath(const std::vector<double> &width, const std::vector<std::vector<std::pair<uint32_t, double>>> &out) {
  const size_t n = width.size();
  enum : uint8_t { unseen, open, done };
  std::vector<uint8_t> state(n, unseen);
  std::vector<double> best(n, 0);
  double longest = 0;
  std::vector<std::pair<uint32_t, size_t>> stack;  // node, next out-edge
  for (uint32_t root = 0; root < n; ++root) {
    if (state[root] != unseen || width[root] < 0) continue;
    stack.push_back({root, 0});
    state[root] = open;
    while (!stack.empty()) {
      auto &[v, next] = stack.back();
      if (next < out[v].size()) {
        // The edge index advances before the push, because push_back may move the stack and leave
        // v and next dangling; nothing reads them after it.
        const uint32_t w = out[v][next++].first;
        if (state[w] == unseen) {
          state[w] = open;
          stack.push_back({w, 0});
        }
        continue;
      }
      // Every successor but those on the walk's own path is done.
      double after = 0;
      // A successor still open is an ancestor on the current path or v itself, so its edge closes
      // a cycle and adds nothing.
      for (const auto &[w, step] : out[v])
        if (state[w] == done) after = std::max(after, step + best[w]);
      // With widths 40, 30, 50 and steps 50 and 60 along a chain, best is 50 for the last node, 30
      // + 60 + 50 = 140 for the middle one and 40 + 50 + 140 = 230 for the first.
      best[v] = width[v] + after;
      longest = std::max(longest, best[v]);
      // v refers into the stack's top entry, so its state is set before the pop.
      state[v] = done;
      stack.pop_back();
    }
  }
  return longest;
}

namespace {

// Parents and own directions as most layered kinds give them: the element's
// parent when that is one of `clusters`.
LayeredRows elementsOf(const DiagramSource &source, std::initializer_list<uint8_t> clusters) {
  const size_t n = source.elements.size();
  LayeredRows g;
  g.width.assign(n, -1);
  g.parent.assign(n, -1);
  g.direction.assign(n, 255);
  g.diagram = GraphDrawing::headerCode(source);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t p = source.elements[k].parent;
    // A parent of a kind not listed, or an index out of range, leaves the element at the top with
    // -1.
    if (p < n && std::find(clusters.begin(), clusters.end(), source.elements[p].kind) != clusters.end())
      g.parent[k] = int(p);
  }
  return g;
}

// Edges of element kind `kind` between elements a and b, their labels
// written as `labelled` writes them.
void addEdges(LayeredRows &g, const DiagramSource &source, const DiagramText &text, uint8_t kind,
              std::string (*labelled)(std::string) = nullptr) {
  for (const Element &e : source.elements) {
    if (e.kind != kind) continue;
    std::string label = source.text(e.label);
    if (labelled) label = labelled(std::move(label));
    // Ends are not checked here; longestRow drops edges whose ends are out of range or have no
    // width. The edge spans the default one rank.
    g.edges.push_back({e.a, e.b, label.empty() ? 0 : text.block(label, false, false).size.width});
  }
}

// 255 stays "none"; a code from 4 to 254 becomes 0, which still counts as a direction of the
// cluster's own.
uint8_t ownDirection(uint8_t extra) { return extra == 255 ? 255 : extra <= 3 ? extra : 0; }

}  // namespace

double longestRow(const LayeredRows &g) {
  const size_t n = g.width.size();
  std::vector<int> parents(n, -1);
  for (size_t v = 0; v < n && v < g.parent.size(); ++v) parents[v] = g.parent[v];
  const Ancestry tree(std::move(parents));
  const std::vector<int> depth = tree.depths();
  // A cluster is whatever has a child, not a kind: an empty composite or group stays a leaf and
  // keeps its width.
  std::vector<bool> cluster(n, false);
  for (size_t v = 0; v < n; ++v)
    if (tree.parent[v] >= 0) cluster[size_t(tree.parent[v])] = true;
  const std::vector<bool> crossed = crossedClusters(g, tree, depth);
  // Each node's level: its nearest enclosing cluster laid out on its own.
  std::vector<int> level(n, -1);
  // level[p] is read for each child, so this needs tree.order to give parents before their
  // children.
  for (int v : tree.order) {
    const int p = tree.parent[size_t(v)];
    if (p < 0) continue;
    // A crossed cluster loses its own direction, and its children take the level it stands in
    // itself.
    const bool own = size_t(p) < g.direction.size() && g.direction[size_t(p)] <= 3 && !crossed[size_t(p)];
    level[size_t(v)] = own ? p : level[size_t(p)];
  }
  std::vector<double> width(n, -1);
  for (size_t v = 0; v < n; ++v) {
    const uint8_t code = level[v] < 0 ? g.diagram : g.direction[size_t(level[v])];
    if (!cluster[v] && g.width[v] >= 0 && sideways(code)) width[v] = g.width[v];
  }
  std::vector<std::vector<std::pair<uint32_t, double>>> out(n);
  // The names bind to RowEdge's fields by position, so reordering that struct would silently swap
  // them. With a gap of 50, 2 ranks and a label of 30, the step is 130.
  for (const auto &[a, b, label, ranks] : g.edges)
    if (a < n && b < n && a != b && width[a] >= 0 && width[b] >= 0 && level[a] == level[b])
      out[a].push_back({b, g.rankGap * ranks + label});
  // Edges join nodes of one level only, so a single call over all nodes still measures each level
  // apart.
  return longestPath(width, out);
}

// Nodes as wide as the kind's rules make them, read as the layout reads
// them: lanes, collapsed subgraphs and longer links included.
double flowchartRow(const DiagramSource &source, const DiagramText &text) {
  const FlowchartLayout::Graph read = FlowchartLayout::read(source, text);
  const size_t n = read.nodes.size();
  LayeredRows g;
  g.diagram = uint8_t(read.direction);
  g.rankGap = read.rankSpacing;
  g.parent.assign(n, -1);
  g.direction.assign(n, 255);
  for (size_t v = 0; v < n; ++v) {
    g.width.push_back(read.nodes[v].width);
    if (read.nodes[v].parent) g.parent[v] = int(*read.nodes[v].parent);
  }
  for (const auto &[v, direction] : read.directions)
    if (v >= 0 && size_t(v) < n) g.direction[size_t(v)] = uint8_t(direction);
  // A minimum length of 0 counts as 1 rank and one of 250 as 100, which also keeps the conversion
  // to int lossless.
  for (const LayeredLayout::Edge &e : read.edges)
    if (e.from >= 0 && e.to >= 0)
      g.edges.push_back({uint32_t(e.from), uint32_t(e.to), e.labelSize.width, int(std::clamp<int64_t>(e.minLength, 1, 100))});
  return longestRow(g);
}

// States at their sizes; regions nest like composites.
double stateRow(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t state = 1, transition = 2, region = 4;
  const std::vector<uint8_t> flow = StateLayout::flowDirections(source);
  LayeredRows g = elementsOf(source, {state, region});
  g.rankGap = 40;
  for (size_t k = 0; k < source.elements.size(); ++k) {
    const Element &e = source.elements[k];
    // A region has no direction here, so its states take the level of the composite around it; an
    // empty region is a leaf of width 0.
    if (e.kind == region) g.width[k] = 0;
    if (e.kind != state) continue;
    const StateLayout::Shape shape = StateLayout::shapeOf(e.shape);
    const DiagramText::Block title = text.block(source.text(e.label), false, false);
    // Only a plain state's style text is measured as a description; other shapes pass null.
    const std::string described = shape == StateLayout::Shape::plain ? source.text(e.style) : "";
    const DiagramText::Block description = text.block(described, false, false);
    g.width[k] = StateLayout::stateSize(shape, false, flow[k], title, described.empty() ? nullptr : &description).width;
    g.direction[k] = ownDirection(e.extra);
  }
  addEdges(g, source, text, transition);
  return longestRow(g);
}

// Boxes as the kinds measure them.
double classRow(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t classBox = 1, member = 2, annotation = 3, relation = 4, namespaceBox = 6;
  const size_t n = source.elements.size();
  std::vector<std::vector<std::string>> annotations(n);
  std::vector<std::vector<Element>> members(n);
  // Annotations and members are gathered first, in source order, because measuring a class needs
  // its complete lists.
  for (const Element &e : source.elements) {
    if (e.kind == annotation && e.parent < n) annotations[e.parent].push_back(source.text(e.label));
    if (e.kind == member && e.parent < n) members[e.parent].push_back(e);
  }
  // Only namespaces count as parents. Were classBox listed too, a class with members would become
  // a cluster in longestRow and lose its width.
  LayeredRows g = elementsOf(source, {namespaceBox});
  g.rankGap = 60;
  for (size_t k = 0; k < n; ++k) {
    const Element &e = source.elements[k];
    if (e.kind == classBox)
      g.width[k] = ClassLayout::measure(source.text(e.label), annotations[k], members[k], source, text).size.width;
    if (e.kind == namespaceBox) g.width[k] = 0;
  }
  addEdges(g, source, text, relation);
  return longestRow(g);
}

// An entity is named by its alias, else its name.
double erRow(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t entity = 1, attribute = 2, relationship = 3, group = 4;
  const size_t n = source.elements.size();
  std::vector<std::vector<Element>> attributes(n);
  for (const Element &e : source.elements)
    if (e.kind == attribute && e.parent < n) attributes[e.parent].push_back(e);
  // Attributes reach the entity through their own lists, not as children, so an entity stays a
  // leaf.
  LayeredRows g = elementsOf(source, {group});
  g.rankGap = 70;
  for (size_t k = 0; k < n; ++k) {
    const Element &e = source.elements[k];
    const std::string name = source.text(e.label).empty() ? source.text(e.id) : source.text(e.label);
    if (e.kind == entity) g.width[k] = ERLayout::measure(name, attributes[k], source, text).size.width;
    if (e.kind == group) g.width[k] = 0;
  }
  addEdges(g, source, text, relationship);
  return longestRow(g);
}

double requirementRow(const DiagramSource &source, const DiagramText &text) {
  constexpr uint8_t requirement = 1, element = 2, relation = 3;
  // With no cluster kinds every node is at the top, and the diagram's direction alone decides.
  LayeredRows g = elementsOf(source, {});
  g.rankGap = 60;
  for (size_t k = 0; k < source.elements.size(); ++k) {
    const Element &e = source.elements[k];
    if (e.kind == requirement || e.kind == element) g.width[k] = RequirementLayout::measure(e, source, text).size.width;
  }
  // The guillemets are added before measuring, so they count in the width. The lambda must capture
  // nothing, since addEdges takes a plain function pointer.
  addEdges(g, source, text, relation, [](std::string label) { return "«" + label + "»"; });
  return longestRow(g);
}

}  // namespace lumard::diagramcheck
