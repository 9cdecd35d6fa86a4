#include "LayoutChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/unicode/Utf.h"

namespace lumard::diagramcheck {

namespace {

using graphics::Point;
using graphics::Rect;
using K = DiagramSource::Kind;

const std::vector<KindRules> &rulesTable() {
  // edges: the kinds whose lines join boxes; in the others an unfilled path
  // between two filled shapes is a grid line, an axis or a ribbon's edge.
  // scrolls: the kinds that grow down as they gain elements.
  static const std::vector<KindRules> table = {
      {K::flowchart, true, true},     {K::sequence, false, true},  {K::classDiagram, true, true},
      {K::state, true, true},         {K::er, true, true},         {K::journey, false, false},
      {K::gantt, false, true},        {K::pie, false, false},      {K::quadrant, false, false},
      {K::requirement, true, true},   {K::gitgraph, false, true},  {K::c4, true, true},
      {K::mindmap, true, true},       {K::timeline, false, true},  {K::zenuml, false, true},
      {K::sankey, false, true},       {K::xychart, false, false},  {K::block, true, true},
      {K::packet, false, true},       {K::kanban, false, true},    {K::architecture, true, true},
      {K::radar, false, false},       {K::treemap, false, false},  {K::venn, false, false},
      {K::ishikawa, false, true},     {K::usecase, true, true},    {K::swimlane, true, true},
      {K::agentflow, true, true},     {K::eventmodeling, false, true}, {K::wardley, false, false},
      {K::cynefin, false, false},     {K::treeview, false, true},  {K::railroad, false, true},
      {K::info, false, false},
  };
  return table;
}

bool overlaps(const Rect &a, const Rect &b, double by) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  return w > by && h > by;
}

bool excepted(K kind, Invariant invariant, const Case &c) {
  for (const Exception &e : exceptions())
    if (e.kind == kind && e.invariant == invariant && e.applies(c)) return true;
  return false;
}

std::string where(const Rect &r) {
  char out[96];
  std::snprintf(out, sizeof out, "(%.0f, %.0f, %.0f x %.0f)", r.minX(), r.minY(), r.width(), r.height());
  return out;
}

std::string quote(const SceneItem &text) { return "\"" + text.text.substr(0, 40) + "\""; }

// Whether an opaque filled shape hides part of a box: some point of the
// box, a hair inside it, lies within the shape's outline.
bool hides(const SceneItem &shape, const Rect &box) {
  if (!overlaps(shape.box, box, hair)) return false;
  const Rect common = shape.box.intersection(box).insetBy(hair / 2, hair / 2);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 2; ++j)
      if (encloses(shape.segments, {common.minX() + common.width() * i / 4, common.minY() + common.height() * j / 2}))
        return true;
  return false;
}

// Whether a segment runs inside a node's outline, farther than `edgeInset`
// from its box.
bool runsThrough(const Segment &s, const SceneItem &node) {
  const Rect inner = node.box.insetBy(edgeInset, edgeInset);
  if (!crosses(s, inner)) return false;
  const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
  const int steps = std::max(1, int(length / 2));
  for (int i = 0; i <= steps; ++i) {
    const Point p{s.from.x + (s.to.x - s.from.x) * i / steps, s.from.y + (s.to.y - s.from.y) * i / steps};
    if (inner.contains(p) && encloses(node.segments, p)) return true;
  }
  return false;
}

// A shape no larger than an arrowhead (a marker of a line not read as an
// edge, a start dot): not a box a line runs through or an arrowhead hides
// under; where two lines end together their markers meet.
bool small(const Rect &box) { return std::max(box.width(), box.height()) <= arrowheadSide; }

bool isShape(Role r) { return r == Role::node || r == Role::container || r == Role::labelBox || r == Role::arrowhead; }

void textChecks(K kind, const DiagramScene &scene, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> texts;
  for (const SceneItem &item : read.items)
    if (item.role == Role::text) texts.push_back(&item);
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (overlaps(texts[i]->box, texts[j]->box, hair) &&
          !excepted(kind, Invariant::textOverText, {read, texts[i], texts[j]}))
        out.push_back({Invariant::textOverText, quote(*texts[i]) + " " + where(texts[i]->box) + " meets " +
                                                    quote(*texts[j]) + " " + where(texts[j]->box)});
  for (const SceneItem *text : texts)
    for (const SceneItem &shape : read.items)
      if (shape.index > text->index && isShape(shape.role) && shape.opaque && hides(shape, text->box) &&
          !excepted(kind, Invariant::textUnderShape, {read, text, &shape}))
        out.push_back({Invariant::textUnderShape,
                       quote(*text) + " " + where(text->box) + " under shape " + where(shape.box)});
}

bool partOf(const Rect &inner, const Rect &outer) {
  return inner.minX() >= outer.minX() - hair && inner.maxX() <= outer.maxX() + hair &&
         inner.minY() >= outer.minY() - hair && inner.maxY() <= outer.maxY() + hair;
}

void edgeChecks(K kind, const DiagramScene &scene, const SceneReading &read, std::vector<Finding> &out) {
  std::vector<const SceneItem *> nodes;
  for (const SceneItem &item : read.items)
    if (item.role == Role::node && !small(item.box)) nodes.push_back(&item);
  for (const SceneItem &edge : read.items) {
    if (edge.role != Role::edge) continue;
    std::vector<Rect> ends;
    for (const SceneItem &item : read.items)
      if (std::find(edge.ends.begin(), edge.ends.end(), item.index) != edge.ends.end()) ends.push_back(item.box);
    for (const SceneItem *node : nodes) {
      // A node an edge ends at, a part drawn inside one (a compartment, a
      // row) or a shape holding one is not passed through.
      const bool end = std::any_of(ends.begin(), ends.end(),
                                   [&](const Rect &e) { return partOf(node->box, e) || partOf(e, node->box); });
      if (end) continue;
      for (const Segment &s : edge.segments)
        if (runsThrough(s, *node) && !excepted(kind, Invariant::edgeThroughNode, {read, &edge, node})) {
          out.push_back({Invariant::edgeThroughNode, "edge " + where(edge.box) + " through node " + where(node->box)});
          break;
        }
    }
  }
  for (const SceneItem &head : read.items) {
    if (head.role != Role::arrowhead) continue;
    const Point middle{head.box.midX(), head.box.midY()};
    for (const SceneItem &other : read.items) {
      const bool text = other.role == Role::text && other.box.insetBy(-hair, -hair).contains(middle);
      const bool shape = other.index > head.index && isShape(other.role) && other.role != Role::arrowhead &&
                         !small(other.box) && other.opaque && encloses(other.segments, middle);
      if ((text || shape) && !excepted(kind, Invariant::arrowheadCovered, {read, &head, &other})) {
        out.push_back({Invariant::arrowheadCovered, "arrowhead " + where(head.box) + " under " +
                                                        (text ? quote(other) : std::string("shape")) + " " +
                                                        where(other.box)});
        break;
      }
    }
  }
}

// Runs of white space as one space and line breaks as spaces: a label
// keeps its words wherever it wraps.
std::string words(std::string text) {
  for (const char *br : {"<br/>", "<br />", "<br>"})
    for (size_t at = 0; (at = text.find(br, at)) != std::string::npos;) text.replace(at, std::string(br).size(), " ");
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Without spaces: lines wrap at spaces and inside long words, so a label's
// characters stay in order across its lines without them.
std::string unspaced(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t') out += c;
  return out;
}

// Whether `text` holds `part`, a '?' of the text (a glyph read back as
// no one character) standing for any character.
bool holds(const std::string &text, const std::string &part) {
  if (part.empty()) return true;
  for (size_t at = 0; at + part.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < part.size() && (text[at + i] == part[i] || text[at + i] == '?')) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

void elementChecks(K kind, const DiagramScene &scene, const SceneReading &read, const Generated &generated,
                   std::vector<Finding> &out) {
  // Text lines in drawing order: a label's lines follow one another.
  std::string shown;
  for (const SceneItem &item : read.items)
    if (item.role == Role::text) shown += unspaced(item.text);
  bool more = false;
  for (const DiagramScene::Label &label : scene.labels)
    more = more || unicode::encodeUtf8(label.text).find("more") != std::string::npos;
  const std::string described = words(unicode::encodeUtf8(scene.description));
  for (const Element &element : generated.elements) {
    const std::string name = words(element.text);
    if (holds(shown, unspaced(name))) continue;
    const bool isDescribed = described.find(name) != std::string::npos;
    if (more && isDescribed) continue;
    if (excepted(kind, Invariant::elementLost, {read, nullptr, nullptr, &element})) continue;
    out.push_back({Invariant::elementLost, "\"" + name.substr(0, 60) + "\" is " +
                                              (isDescribed ? "described, not drawn, with no \"more\" line"
                                                           : "neither drawn nor described")});
  }
}

}  // namespace

std::string_view invariantName(Invariant invariant) {
  static const char *names[invariantCount] = {"source read",       "text over text",  "text under shape",
                                              "edge through node", "arrowhead covered", "element lost",
                                              "too large"};
  return names[int(invariant)];
}

const KindRules &rulesOf(K kind) {
  for (const KindRules &rules : rulesTable())
    if (rules.kind == kind) return rules;
  static const KindRules none{K::unknown, false, true};
  return none;
}

bool hasRole(const Case &c, std::string_view role) { return c.element && c.element->role == role; }
bool emptySubgraph(const Case &c) { return hasRole(c, "empty subgraph title"); }

const std::vector<Exception> &exceptions() {
  // Few and named: each row says which items and why the kind's rules put
  // them so. A row never stands for a whole invariant of a kind.
  static const std::vector<Exception> table = {
      {K::flowchart, Invariant::elementLost, "the title of a subgraph without members",
       "an empty subgraph is laid out as a 0 x 0 node and no cluster, so nothing of it is drawn", emptySubgraph},
      {K::swimlane, Invariant::elementLost, "the title of a top-level subgraph without members",
       "only a top-level subgraph with members becomes a lane; an empty one is an empty subgraph, not drawn",
       emptySubgraph},
      {K::agentflow, Invariant::elementLost, "the name of a flow without members",
       "a flow is a subgraph of the flowchart family; without members it is not drawn", emptySubgraph},
      {K::block, Invariant::elementLost, "a [\"...\"] label holding <br>",
       "the block parser takes a quoted bracket label as written, decoding only character references, so a "
       "line-break tag stays text",
       [](const Case &c) { return hasRole(c, "quoted label with <br>"); }},
  };
  return table;
}

std::vector<Finding> check(K kind, const DiagramSource &source, const DiagramScene &scene, const Generated &generated) {
  std::vector<Finding> out;
  if (source.error || source.kind != kind) {
    out.push_back({Invariant::sourceRead, source.error ? source.error->message : "read as another kind"});
    return out;
  }
  const SceneReading read = diagramcheck::read(scene);
  textChecks(kind, scene, read, out);
  if (rulesOf(kind).edges) edgeChecks(kind, scene, read, out);
  elementChecks(kind, scene, read, generated, out);
  const KindRules &rules = rulesOf(kind);
  if (!(scene.size.width <= maxWidth) || !(rules.scrolls || scene.size.height <= maxFixedHeight) ||
      !std::isfinite(scene.size.height)) {
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f", scene.size.width, scene.size.height);
    out.push_back({Invariant::oversized, size});
  }
  return out;
}

}  // namespace lumard::diagramcheck
