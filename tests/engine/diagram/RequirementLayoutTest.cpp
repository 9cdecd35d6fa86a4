/*
 * Checks how requirement diagrams are measured and drawn: the text in a box, its size, the line
 * and marks of a relation, styles and the description. Box tests measure one hand-built element,
 * while scene tests mostly lay out Mermaid text and read the result back. Scenes hold a flat list
 * of drawn items, so the tests tell lines, marks and boxes apart by stroke, fill, width and order,
 * and find boxes through the scene's labels. Two routing tests, one on a fixture and one on
 * generated diagrams, check that lines keep clear of boxes they do not join.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "DiagramLabels.h"
#include "SceneChecks.h"
#include "SourceBuilder.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/requirement/RequirementLayout.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using test::labelNamed;
using test::labelText;
using RequirementLayout::Box;

DiagramScene sceneOf(const std::string &mermaid) {
  return RequirementLayout::scene(DiagramSource::parse(mermaid), labelText());
}

// The box of one element of `kind` with `shape` and the field records
// `style`.
Box boxOf(uint8_t kind, uint8_t shape, std::string_view style, std::string_view name = "r") {
  // Built by hand rather than parsed, so a test can pass any shape byte and malformed field
  // records.
  test::SourceBuilder b(DiagramSource::Kind::requirement);
  const uint32_t e = b.add(kind, name, name, style);
  b[e].shape = shape;
  return RequirementLayout::measure(b[e], b.source, labelText());
}

std::vector<std::u16string> fieldTexts(const Box &box) {
  std::vector<std::u16string> out;
  for (const DiagramText::Block &f : box.fields) out.push_back(f.plain);
  return out;
}

Point endOf(const graphics::Path &path) {
  // The path must have at least one element. A curve keeps its two control points first and its
  // end in points[2]; a move or a line has its point in points[0].
  const graphics::PathElement &e = path.elements().back();
  return e.kind == PathElementKind::curveTo ? e.points[2] : e.points[0];
}

// Distance from `p` to the outline of `r`.
double fromEdge(Point p, const Rect &r) {
  // dx and dy are 0 while the point lies within the rectangle's span on that axis, otherwise the
  // gap to the nearer side. For a rectangle from 0,0 to 100,40 the point 103,44 gives 3 and 4, so
  // a distance of 5.
  const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
  const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  // A point inside gets the distance to its nearest side, positive as well: 10,20 in that
  // rectangle gives 10. The result is 0 only on the outline and does not tell inside from outside.
  return std::min({p.x - r.minX(), r.maxX() - p.x, p.y - r.minY(), r.maxY() - p.y});
}

TEST(RequirementLayout, TypeLines) {
  // Shapes 0 to 4 have a line each; 5, 7 and 255 show that larger values fall back to the design
  // constraint.
  const std::pair<uint8_t, const char16_t *> cases[] = {
      {0, u"«Requirement»"}, {1, u"«Functional Requirement»"}, {2, u"«Interface Requirement»"},
      {3, u"«Performance Requirement»"}, {4, u"«Physical Requirement»"}, {5, u"«Design Constraint»"},
      {7, u"«Design Constraint»"}, {255, u"«Design Constraint»"}};
  for (const auto &[shape, expected] : cases) EXPECT_EQ(boxOf(1, shape, "").head[0].plain, expected) << int(shape);
  // For an element, kind 2, the shape byte is ignored: 3 would make a requirement a performance
  // requirement.
  EXPECT_EQ(boxOf(2, 3, "").head[0].plain, u"«Element»");
  EXPECT_EQ(boxOf(2, 0, "", "elem1").head[1].plain, u"elem1");
}

TEST(RequirementLayout, FieldRecords) {
  // Byte 1f parts key from value and 1e parts records. Known keys match in either case and get a
  // fixed label; others keep their own spelling. Risk and verification values get a capital first
  // letter, even where that grows the text (ß to SS), but a type stays as written. Only the first
  // 1f splits, and a record lacking a separator, key or value is dropped. Literals are broken
  // after an escape where the next character is a hex digit, which would otherwise join the
  // escape.
  const std::pair<const char *, std::vector<std::u16string>> cases[] = {
      {"verifyMethod\x1ftest", {u"Verification: Test"}},
      {"risk\x1fhigh", {u"Risk: High"}},
      {"Risk\x1flow", {u"Risk: Low"}},
      {"Owner\x1f" "bob", {u"Owner: bob"}},
      {"id\x1f" "1\x1etext\x1fthe text\x1etype\x1fsim\x1e" "docref\x1f" "d", {u"ID: 1", u"Text: the text", u"Type: sim", u"Doc Ref: d"}},
      {"risk\x1f\xc3\x9f" "ig", {u"Risk: SSig"}},
      {"verifymethod\x1f\xc3\xa9tude", {u"Verification: Étude"}},
      {"Owner\x1f" "a\x1f" "b", {u"Owner: a\x1f" "b"}},
      {"nokey", {}},
      {"\x1fvalue", {}},
      {"key\x1f", {}},
      {"\x1e\x1e" "id\x1f" "2\x1e", {u"ID: 2"}},
  };
  for (const auto &[style, expected] : cases) EXPECT_EQ(fieldTexts(boxOf(1, 0, style)), expected) << style;
}

TEST(RequirementLayout, BoxSizes) {
  const Box bare = boxOf(1, 0, "");
  const double heads = bare.head[0].size.height + bare.head[1].size.height;
  // The bare box adds 20 to its two heading lines. Below, two fields raise that to 30, so they
  // cost 10 together besides their own heights.
  EXPECT_EQ(bare.size.height, std::ceil(heads + 20));
  EXPECT_EQ(bare.size.width, std::ceil(std::max(bare.head[0].size.width, bare.head[1].size.width) + 20));
  const Box fielded = boxOf(1, 0, "id\x1f" "1\x1erisk\x1fhigh");
  EXPECT_EQ(fielded.size.height,
            std::ceil(heads + fielded.fields[0].size.height + fielded.fields[1].size.height + 30));
}

TEST(RequirementLayout, LongFieldsWrapFlushLeft) {
  const DiagramScene scene = sceneOf(
      "requirementDiagram\n  requirement r {\n    text: a long text that goes on and on well past the width of "
      "two hundred and forty points at the least\n  }\n");
  const DiagramScene::Label *box = labelNamed(scene, u"r");
  ASSERT_TRUE(box);
  std::vector<double> fieldXs;
  std::vector<double> headXs;
  for (const DiagramItem &item : scene.items)
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload)) {
      // Heading lines are centred in the box, so a line whose middle is within half a point of the
      // box's middle counts as a heading and the rest as field lines.
      const double w = t->line->typographicBounds().width;
      (std::abs(t->at.x + w / 2 - box->frame.midX()) < 0.5 ? headXs : fieldXs).push_back(t->at.x);
    }
  EXPECT_EQ(headXs.size(), 2u);
  ASSERT_GE(fieldXs.size(), 2u) << "the text wraps";
  for (double x : fieldXs) EXPECT_DOUBLE_EQ(x, box->frame.minX() + 10);
  // The 240 text limit, 10 of padding on either side, and 1 for rounding up to whole points.
  EXPECT_LE(box->frame.size.width, 240 + 20 + 1);
}

// The pointers lead into a scene owned by relation() below, not by this struct.
struct Drawn {
  const DiagramShape *line = nullptr;
  std::vector<const DiagramShape *> marks;  // after the line, before the label box
  Rect from, to;
};

Drawn relation(const std::string &kind) {
  // Static, so the returned pointers outlive the call; a map does not move its entries when others
  // are added. Asking for the same kind again replaces its scene and leaves pointers from the
  // earlier call dangling.
  static std::map<std::string, DiagramScene> scenes;
  DiagramScene &scene = scenes[kind] =
      sceneOf("requirementDiagram\n  requirement A {\n  }\n  element B {\n  }\n  A - " + kind + " -> B\n");
  Drawn d;
  for (const DiagramItem &item : scene.items) {
    auto *s = std::get_if<DiagramShape>(&item.payload);
    // The relation's shapes come first in the scene, all with the edge stroke: the line, then its
    // marks. The first item of another sort ends them, so this depends on the drawing order.
    if (!s || s->stroke != std::optional(DiagramPaint::of(Role::edge))) break;
    (d.line ? d.marks.push_back(s) : void(d.line = s));
  }
  d.from = labelNamed(scene, u"A")->frame;
  d.to = labelNamed(scene, u"B")->frame;
  return d;
}

TEST(RequirementLayout, ContainsHasACircledPlusAndOtherKindsAnOpenHead) {
  const Drawn contains = relation("contains");
  ASSERT_TRUE(contains.line);
  EXPECT_TRUE(contains.line->dash.empty());
  EXPECT_EQ(contains.line->lineWidth, 1.3);
  // A contains line runs right up to B, since its mark sits at A's end and B has no head.
  EXPECT_NEAR(fromEdge(endOf(*contains.line->path), contains.to), 0, 1e-6);
  ASSERT_EQ(contains.marks.size(), 2u);
  const Rect circle = contains.marks[0]->path->bounds();
  EXPECT_EQ(contains.marks[0]->fill, std::optional(DiagramPaint::of(Role::labelBackground)));
  EXPECT_NEAR(circle.size.width, 14, 1e-6);
  // The circle is 14 across, so a centre 7 from A's outline makes it touch the box.
  EXPECT_NEAR(fromEdge({circle.midX(), circle.midY()}, contains.from), 7, 1e-6) << "just outside A";
  const Rect plus = contains.marks[1]->path->bounds();
  EXPECT_NEAR(plus.size.width, 14, 1e-6);
  EXPECT_NEAR(plus.size.height, 14, 1e-6);

  // The capitalised "Contains" is here because the kind is matched by exact case: it gets the
  // dashed line and open head like the others.
  for (const char *kind : {"satisfies", "Contains", "derives"}) {
    SCOPED_TRACE(kind);
    const Drawn other = relation(kind);
    ASSERT_TRUE(other.line);
    EXPECT_EQ(other.line->dash, (std::vector<double>{5, 4}));
    EXPECT_NEAR(fromEdge(endOf(*other.line->path), other.to), 8, 0.5) << "stops 8 short of B";
    ASSERT_EQ(other.marks.size(), 1u);
    EXPECT_FALSE(other.marks[0]->fill);
    // The head runs from one arm to the tip to the other arm, so element 1 is the tip. It covers
    // the 8 points the line leaves free.
    const std::vector<graphics::PathElement> &head = other.marks[0]->path->elements();
    ASSERT_EQ(head.size(), 3u);
    EXPECT_NEAR(fromEdge(head[1].points[0], other.to), 0, 1e-6) << "the tip touches B";
  }
}

TEST(RequirementLayout, LinesPassNoThirdBox) {
  // Left to right, fourteen relations between two boxes stack their labels
  // far down the middle rank: a line leaving a box straight for them would
  // run under the boxes of its rank below it and read as attached to them.
  std::ifstream in(std::string(LUMARD_FIXTURES_DIR) + "/mermaid/er-requirement-peers/requirement-forms.mmd");
  std::stringstream text;
  text << in.rdbuf();
  const DiagramSource source = DiagramSource::parse(text.str());
  ASSERT_FALSE(source.error);
  const DiagramScene scene = RequirementLayout::scene(source, labelText());
  std::vector<Rect> boxes;
  // Relation labels are wrapped in guillemets, as in «satisfies», and box labels are not, which
  // leaves only the boxes.
  for (const auto &label : scene.labels)
    if (label.text.find(u'«') == std::u16string::npos) boxes.push_back(label.frame);
  ASSERT_EQ(boxes.size(), 11u);
  size_t lines = 0;
  for (const DiagramItem &item : scene.items) {
    const auto *s = std::get_if<DiagramShape>(&item.payload);
    if (!s || s->fill || s->stroke != DiagramPaint::of(Role::edge)) continue;
    const Rect extent = s->path->bounds();
    if (std::max(extent.width(), extent.height()) <= 30) continue;  // heads and pluses
    const std::vector<Point> points = test::pointsAlong(*s->path);
    ++lines;
    for (const Rect &box : boxes) {
      // A negative inset grows the box by 3, so a line ending on or just off its outline counts as
      // joined to it. An end that stops 8 short is not skipped, but passes because it stays
      // outside.
      auto touches = [&](Point p) { return box.insetBy(-3, -3).contains(p); };
      if (touches(points.front()) || touches(points.back())) continue;  // one of its own ends
      // The box is shrunk by 2 here, so a line may graze its edge without failing.
      for (Point p : points) EXPECT_FALSE(box.insetBy(2, 2).contains(p)) << p.x << "," << p.y;
    }
  }
  // Guards the filters above: if they dropped lines, the loop would pass without checking them.
  EXPECT_EQ(lines, 14u);
}

// Five to nine requirements and elements with a few fields each, joined by
// relations of every kind, a few more relations than boxes.
std::string requirementVariant(int seed) {
  // A small generator of its own, so a seed gives the same text on every platform. The unsigned
  // arithmetic wraps by definition, and the shift drops the low bits, which repeat soonest. Adding
  // or reordering a call to next changes every diagram after it.
  uint32_t state = uint32_t(seed) * 2654435761u + 7;
  auto next = [&](uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  static const char *kinds[] = {"contains", "copies", "derives", "satisfies", "verifies", "refines", "traces"};
  const int boxes = 5 + int(next(5));
  std::string text = "requirementDiagram\n";
  if (next(4) == 0) text += "direction LR\n";
  for (int i = 0; i < boxes; ++i) {
    const std::string name = "r" + std::to_string(i);
    if (next(3) == 0) {
      text += "element " + name + " {\n  type: simulation\n}\n";
      continue;
    }
    text += "requirement " + name + " {\n  id: " + std::to_string(i) + "\n  text: the system shall do " +
            std::string(next(2) ? "this" : "that and more") + "\n  risk: high\n}\n";
  }
  const int relations = boxes + int(next(4));
  for (int k = 0; k < relations; ++k) {
    // Adding 1 to boxes - 1 before the remainder keeps b different from a, so no relation joins a
    // box to itself. With 5 boxes and a = 3, a draw of 0 gives 4 and a draw of 3 gives 7 % 5 = 2.
    const uint32_t a = next(uint32_t(boxes)), b = (a + 1 + next(uint32_t(boxes - 1))) % uint32_t(boxes);
    text += "r" + std::to_string(a) + " - " + kinds[next(7)] + " -> r" + std::to_string(b) + "\n";
  }
  return text;
}

TEST(RequirementLayout, LinesPassNoOtherLabelOrBox) {
  for (int seed = 0; seed < 60; ++seed) {
    const std::string source = requirementVariant(seed);
    // Prints the generated diagram with a failure, so it can be laid out on its own.
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    // Lines, not heads (three points) or pluses (two moves).
    const test::GraphParts parts = test::graphParts(scene, [](const DiagramShape &s) {
      // A straight line has no curve, only a move and a line, so a path of two elements counts as
      // well. A head has three elements and no curve, which sums to 0 and is left out.
      const auto &elements = s.path->elements();
      return s.stroke == DiagramPaint::of(Role::edge) &&
             std::count_if(elements.begin(), elements.end(), [](const graphics::PathElement &e) {
               return e.kind == PathElementKind::curveTo;
             }) + (elements.size() == 2 ? 1 : 0) > 0;
    }, true);
    EXPECT_EQ(test::graphFaults(parts), std::vector<std::string>{});
  }
}

TEST(RequirementLayout, DescriptionLabelsAndFormulas) {
  const DiagramScene scene = sceneOf(
      "requirementDiagram\n  requirement req1 {\n    text: $$x^2$$\n  }\n  element elem1 {\n  }\n"
      "  req1 - satisfies -> elem1\n  elem1 - traces -> ghost_of_nothing\n");
  // rfind from position 0 tests only for a prefix. ghost_of_nothing is never declared, yet the
  // relation that names it in the text gives it a place among the boxes.
  EXPECT_EQ(scene.description.rfind(u"Requirement diagram. req1, elem1, ghost_of_nothing. Relations: req1 satisfies elem1", 0), 0u);
  bool formula = false;
  for (const DiagramItem &item : scene.items) formula |= std::holds_alternative<DiagramMath>(item.payload);
  EXPECT_TRUE(formula) << "the field's formula is drawn";
  EXPECT_TRUE(labelNamed(scene, u"«satisfies»"));

  // A relation naming no box is neither drawn nor described.
  test::SourceBuilder b(DiagramSource::Kind::requirement);
  b.add(0);
  const uint32_t r = b.add(1, "req1"), e = b.add(2, "elem1"), rel = b.add(3, "satisfies"), lost = b.add(3, "x");
  b[rel].a = r;
  b[rel].b = e;
  b[lost].a = r;
  // Far beyond the few elements added here, so this end refers to nothing.
  b[lost].b = 99;
  const DiagramScene built = RequirementLayout::scene(b.source, labelText());
  EXPECT_EQ(built.description, u"Requirement diagram. req1, elem1. Relations: req1 satisfies elem1");
  // A description given in the source replaces the generated list.
  EXPECT_EQ(sceneOf("requirementDiagram\n  accDescr: none\n").description, u"Requirement diagram: none");
}

TEST(RequirementLayout, StylesColourBoxes) {
  // Box a takes its fill and width from hot, which beats the default class, and its stroke from
  // the style line. Box b has only the default class to colour it.
  const DiagramScene scene = sceneOf(
      "requirementDiagram\n  requirement a {\n  }\n  element b {\n  }\n  classDef default fill:#00f\n"
      "  classDef hot fill:#f00,stroke-width:3px\n  style a stroke:#0f0\n  class a hot\n");
  std::vector<const DiagramShape *> boxes;
  // Keeps filled shapes with an outline of at least 1.2, which are the boxes, in drawing order: a,
  // then b.
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->lineWidth >= 1.2) boxes.push_back(s);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->fill, std::optional(DiagramPaint::custom(*CSSStyle::color("#f00"))));
  EXPECT_EQ(boxes[0]->stroke, std::optional(DiagramPaint::custom(*CSSStyle::color("#0f0"))));
  EXPECT_EQ(boxes[0]->lineWidth, 3);
  EXPECT_EQ(boxes[1]->fill, std::optional(DiagramPaint::custom(*CSSStyle::color("#00f"))));
}

}  // namespace
}  // namespace lumard
