#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/class/ClassLayout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/text/TextRows.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using ClassLayout::Head;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) {
  return ClassLayout::scene(DiagramSource::parse(mermaid), labelText());
}

std::string description(const DiagramScene &scene) { return unicode::encodeUtf8(scene.description); }

Rect frameOf(const DiagramScene &scene, const std::u16string &label) {
  for (const auto &l : scene.labels)
    if (l.text == label) return l.frame;
  ADD_FAILURE() << "no label " << unicode::encodeUtf8(label);
  return {};
}

ClassLayout::Box boxOf(const std::string &mermaid) {
  const DiagramSource source = DiagramSource::parse(mermaid);
  std::vector<std::string> annotations;
  std::vector<LumardDiagramElement> members;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind == 2) members.push_back(e);
    if (e.kind == 3) annotations.push_back(source.text(e.label));
  }
  return ClassLayout::measure("Name", annotations, members, source, labelText());
}

// Rules are unfilled lines of width 1 in the box's stroke.
int rules(const std::vector<DiagramItem> &items) {
  int n = 0;
  for (const DiagramItem &item : items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload))
      n += !s->fill && s->lineWidth == 1 && s->stroke == DiagramPaint::of(Role::nodeStroke);
  return n;
}

TEST(ClassLayout, BoxHeightsAndCompartments) {
  const double titles = labelText().block("Name", false, true).size.height;
  const double row = (labelText().font.ascent() + labelText().font.descent()) * 1.2;
  struct Case {
    const char *body;
    double height;
    int rules;
  } cases[] = {
      {"class A", std::ceil(titles + 20), 0},
      {"class A {\n  +int x\n}", std::ceil(titles + 20 + row + 40), 2},
      {"class A {\n  +go()\n  -int y\n}", std::ceil(titles + 20 + 2 * row + 40), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    const ClassLayout::Box box = boxOf(std::string("classDiagram\n") + c.body);
    EXPECT_EQ(box.size.height, c.height);
    const std::vector<DiagramItem> items = ClassLayout::draw(box, Rect{{0, 0}, box.size}, CSSStyle());
    EXPECT_EQ(rules(items), c.rules);
  }
  // An attribute-only class still has the method compartment's separator:
  // 5 above the row, the row, 15 below it.
  const ClassLayout::Box one = boxOf("classDiagram\nclass A {\n  +int x\n}");
  std::vector<double> ys;
  for (const DiagramItem &item : ClassLayout::draw(one, Rect{{0, 0}, one.size}, CSSStyle()))
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill && s->lineWidth == 1)
      ys.push_back(s->path->bounds().minY());
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_DOUBLE_EQ(ys[0], titles + 20);
  EXPECT_NEAR(ys[1] - ys[0], 20 + labelText().block("Name", false, true).lineHeight, 1e-9);
}

TEST(ClassLayout, HugeMembersWrapAndManyMembersAreCounted) {
  // A member of 200,000 characters wraps at the widest line any diagram text
  // has and is cut with "…"; past the rows a diagram stacks, one row counts
  // the members left out.
  const ClassLayout::Box wide = boxOf("classDiagram\nclass A {\n  +" + std::string(200'000, 'x') + "\n}");
  EXPECT_LE(wide.size.width, TextRows::widestLine + 20);
  ASSERT_EQ(wide.attributes.size(), TextRows::mostLines);
  long shownUnits = 0;
  for (const auto &row : wide.attributes) shownUnits += row->range().length;
  EXPECT_LT(shownUnits, 200'001);
  std::string many = "classDiagram\nclass A {\n";
  for (int i = 0; i < 5'000; ++i) many += "  +m" + std::to_string(i) + "\n";
  const ClassLayout::Box tall = boxOf(many + "}");
  ASSERT_EQ(tall.attributes.size(), DiagramBudget::rows + 1);
  EXPECT_EQ(size_t(tall.attributes.back()->range().length), std::u16string(u"\u2026 and 2,000 more members").size());
  // A member a page can hold stays on its line.
  EXPECT_EQ(boxOf("classDiagram\nclass A {\n  +" + std::string(200, 'x') + "\n}").attributes.size(), 1u);
}

TEST(ClassLayout, NarrowMemberWidthsWrapLongMembersIntoMoreRows) {
  // A member wider than the width wraps into rows no wider; the box grows
  // a row's pitch for each, and at the widest line each member is one row.
  const std::string mermaid = "classDiagram\nclass A {\n  +String review render payment invoice token 0\n  +int n\n}";
  const DiagramSource source = DiagramSource::parse(mermaid);
  std::vector<LumardDiagramElement> members;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2) members.push_back(e);
  const ClassLayout::Box one = ClassLayout::measure("A", {}, members, source, labelText());
  ASSERT_EQ(one.attributes.size(), 2u);
  for (const double width : {150.0, 100.0}) {
    SCOPED_TRACE(width);
    const ClassLayout::Box box = ClassLayout::measure("A", {}, members, source, labelText(), width);
    ASSERT_GT(box.attributes.size(), 2u);
    for (const ClassLayout::LinePtr &row : box.attributes)
      EXPECT_LE(row->typographicBounds().width - row->trailingWhitespaceWidth(), width);
    EXPECT_LT(box.size.width, one.size.width);
    const double pitch = (labelText().font.ascent() + labelText().font.descent()) * 1.2;
    EXPECT_NEAR(box.size.height - one.size.height, pitch * double(box.attributes.size() - 2), 1);
  }
}

TEST(ClassLayout, MemberRowsAndTitles) {
  // The visibility sign stands straight before the text; static rows are
  // underlined; abstract rows take the face's italic only when it has one.
  const DiagramText &t = labelText();
  const auto row = ClassLayout::memberLines("count", '+', ClassLayout::isStatic, t.font, t.italic)[0];
  ASSERT_FALSE(row->glyphRuns().empty());
  EXPECT_EQ(row->range().length, 6);
  for (const auto &run : row->glyphRuns()) {
    EXPECT_EQ(run.attributes->underline, text::UnderlineStyle::single);
    EXPECT_TRUE(run.attributes->foregroundFromContext);
  }
  EXPECT_EQ(ClassLayout::memberLines("x", 0, 0, t.font, t.italic)[0]->range().length, 1);
  const text::Font slanted = t.font.withMatrix(text::obliqueMatrix);
  const auto abstractRow = ClassLayout::memberLines("run()", '#', ClassLayout::abstract, t.font, slanted)[0];
  EXPECT_EQ(*abstractRow->glyphRuns()[0].attributes->font, slanted);
  const auto upright = ClassLayout::memberLines("run()", '#', ClassLayout::abstract, t.font, std::nullopt)[0];
  EXPECT_EQ(*upright->glyphRuns()[0].attributes->font, t.font);
  EXPECT_EQ(upright->glyphRuns()[0].attributes->underline, text::UnderlineStyle::none);

  // A method's return type reads after " : "; other rows stay as written.
  const std::tuple<const char *, uint8_t, const char *> rows[] = {
      {"placeOrder() Order", ClassLayout::method, "placeOrder() : Order"},
      {"find(List<int> ids) List<Order>", ClassLayout::method, "find(List<int> ids) : List<Order>"},
      {"total(): float", ClassLayout::method, "total(): float"},
      {"run()", ClassLayout::method, "run()"},
      {"items List<int>", 0, "items List<int>"},
  };
  for (const auto &[text, flags, shown] : rows) {
    SCOPED_TRACE(text);
    const auto as = ClassLayout::memberLines(text, '+', flags, t.font, t.italic)[0];
    const auto expected = ClassLayout::memberLines(shown, '+', 0, t.font, t.italic)[0];
    EXPECT_EQ(as->range().length, expected->range().length);
    EXPECT_DOUBLE_EQ(as->typographicBounds().width, expected->typographicBounds().width);
  }

  // Annotations stack above the name, each in guillemets, in element order.
  const ClassLayout::Box box = boxOf("classDiagram\nclass A {\n  <<interface>>\n  <<service>>\n}");
  ASSERT_EQ(box.title.size(), 3u);
  EXPECT_EQ(box.title[0].plain, u"«interface»");
  EXPECT_EQ(box.title[1].plain, u"«service»");
  EXPECT_EQ(box.title[2].plain, u"Name");
  std::vector<double> baselines;
  for (const DiagramItem &item : ClassLayout::draw(box, Rect{{0, 0}, box.size}, CSSStyle()))
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload)) baselines.push_back(line->at.y);
  ASSERT_EQ(baselines.size(), 3u);
  EXPECT_LT(baselines[0], baselines[1]);
  EXPECT_LT(baselines[1], baselines[2]);
}

TEST(ClassLayout, EmptyNamespaceIsItsTitlePlusTwenty) {
  const DiagramScene scene = sceneOf("classDiagram\nnamespace Empty {\n}\nclass A\n");
  const Rect f = frameOf(scene, u"Empty");
  const DiagramText::Block title = labelText().block("Empty", false, true);
  EXPECT_DOUBLE_EQ(f.size.width, title.size.width + 20);
  EXPECT_DOUBLE_EQ(f.size.height, title.size.height + 20);
  // A namespace with members holds them below its title.
  const DiagramScene held = sceneOf("classDiagram\nnamespace Outer {\n  class B\n}\n");
  const Rect outer = frameOf(held, u"Outer"), b = frameOf(held, u"B");
  EXPECT_TRUE(outer.contains({b.minX(), b.minY()}) && outer.contains({b.maxX(), b.maxY()}));
  EXPECT_GE(b.minY() - outer.minY(), title.size.height + 8);
}

// The relation's line (an unfilled edge stroke of width 1.3) and the
// markers after it.
struct Relation {
  const DiagramShape *line = nullptr;
  std::vector<const DiagramShape *> markers;
};

Relation relationOf(const DiagramScene &scene) {
  Relation r;
  for (const DiagramItem &item : scene.items) {
    const auto *s = std::get_if<DiagramShape>(&item.payload);
    if (!s || s->stroke != DiagramPaint::of(Role::edge)) continue;
    if (!r.line && !s->fill && s->path->elements().size() >= 2 && s->path->elements()[0].kind ==
        graphics::PathElementKind::moveTo && s->lineWidth == 1.3 && s->path->elements().size() != 3)
      r.line = s;
    else if (r.line) r.markers.push_back(s);
  }
  return r;
}

Point firstPoint(const graphics::Path &p) { return p.elements().front().points[0]; }
Point lastPoint(const graphics::Path &p) {
  const auto &e = p.elements().back();
  return e.kind == graphics::PathElementKind::curveTo ? e.points[2] : e.points[0];
}
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool onOutline(Point p, const Rect &r) {
  const bool inX = p.x >= r.minX() - 1e-6 && p.x <= r.maxX() + 1e-6;
  const bool inY = p.y >= r.minY() - 1e-6 && p.y <= r.maxY() + 1e-6;
  return inX && inY && (std::fabs(p.x - r.minX()) < 1e-6 || std::fabs(p.x - r.maxX()) < 1e-6 ||
                        std::fabs(p.y - r.minY()) < 1e-6 || std::fabs(p.y - r.maxY()) < 1e-6);
}

TEST(ClassLayout, TriangleAtOneEndArrowAtTheOther) {
  DiagramSource source = DiagramSource::parse("classDiagram\nA -- B\n");
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 4) e.shape = 0x14;
  const DiagramScene scene = ClassLayout::scene(source, labelText());
  const Rect a = frameOf(scene, u"A"), b = frameOf(scene, u"B");
  const Relation r = relationOf(scene);
  ASSERT_TRUE(r.line);
  ASSERT_EQ(r.markers.size(), 2u);
  // The arrow at b first: an open polyline whose middle point is the tip.
  const DiagramShape &arrow = *r.markers[0], &triangle = *r.markers[1];
  EXPECT_FALSE(arrow.fill);
  const Point arrowTip = arrow.path->elements()[1].points[0];
  EXPECT_TRUE(onOutline(arrowTip, b));
  EXPECT_LT(distance(lastPoint(*r.line->path), arrowTip), 1e-6);
  // The hollow triangle at a, the line stopping 14 short of its tip.
  EXPECT_EQ(triangle.fill, DiagramPaint::of(Role::labelBackground));
  const Point tip = firstPoint(*triangle.path);
  EXPECT_TRUE(onOutline(tip, a));
  EXPECT_NEAR(distance(firstPoint(*r.line->path), tip), 14, 1e-6);
}

TEST(ClassLayout, CardinalityKeepsOffTheBoxItLeaves) {
  // C0's relation to C1 leaves its bottom at a shallow slant, which brought
  // the cardinality's usual side back over C0; the box, drawn after the
  // relations, hid the "1".
  const DiagramScene scene = sceneOf(
      "classDiagram\n"
      "class C0 {\n-String queue client payment 0\n}\n"
      "C0 \"1\" --> C1\n"
      "C0 \"1\" o-- \"*\" C2\n"
      "C0 o-- \"*\" Interoperabilityconsiderations3 : check fetch 200\n"
      "C1 \"1\" o-- C2 : ledger token account 201\n");
  EXPECT_TRUE(test::coveredText(scene).empty());
}

TEST(ClassLayout, NoCardinalityUnderAClassBox) {
  // Generated variants of three classes joined both ways with cardinalities
  // of one to three lines at either end, in every direction: a wide or tall
  // block beside a slanted line reached back over the class it ends at
  // ("exactly" under C0), or under another class, both drawn later.
  const char *cards[] = {"\"1<br>exactly\"", "\"0..*\"", "\"*\"", "\"1..*<br>at least one<br>per order\""};
  const char *arrows[] = {"o--", "..>", "..|>", "*--", "-->"};
  int covered = 0, cases = 0;
  for (const char *direction : {"", "direction LR\n", "direction BT\n", "direction RL\n"})
    for (int k = 0; k < 8; ++k) {
      auto card = [&](int i) { return std::string(cards[(k + i) % 4]); };
      auto arrow = [&](int i) { return std::string(arrows[(k * 3 + i) % 5]); };
      const std::string source = std::string("classDiagram\n") + direction + "C2 " + card(0) + " " + arrow(0) + " " +
                                 card(1) + " C0 : refers to\nC0 " + card(2) + " " + arrow(1) + " C2\nC2 " + arrow(2) +
                                 " " + card(3) + " C1 : refers to\nC1 " + arrow(3) + " " + card(1) +
                                 " C2 : validate input data\n";
      const DiagramScene scene = sceneOf(source);
      ++cases;
      const bool hidden = !test::coveredText(scene).empty();
      covered += hidden;
      EXPECT_FALSE(hidden) << source;
    }
  EXPECT_EQ(covered, 0) << "of " << cases;
}

TEST(ClassLayout, NoLineThroughACardinality) {
  // Relations of every kind leaving one side of a class together, with
  // cardinalities at both ends: one set beside its own line stood on the
  // other's ("1" at C1 struck by the composition's line).
  const char *cards[] = {"\"1\"", "\"0..*\"", "\"*\"", "\"1<br>exactly\""};
  const char *arrows[] = {"o--", "..>", "..|>", "*--", "-->", "<|--", "--", ".."};
  int struck = 0;
  for (const char *direction : {"direction LR\n", "direction TB\n"})
    for (int k = 0; k < 8; ++k) {
      auto card = [&](int i) { return std::string(cards[(k + i) % 4]); };
      auto arrow = [&](int i) { return std::string(arrows[(k * 3 + i) % 8]); };
      const std::string source = std::string("classDiagram\n") + direction + "C2 " + card(0) + " " + arrow(0) + " " +
                                 card(1) + " C0 : refers to\nC0 " + card(2) + " " + arrow(1) + " C2\nC2 " + arrow(2) +
                                 " " + card(3) + " C1 : refers to\nC1 " + arrow(3) + " " + card(1) +
                                 " C2 : validate input data\n";
      const DiagramScene scene = sceneOf(source);
      // Cardinalities: the texts on neither a class box nor a label's paper.
      std::vector<Rect> grounds;
      for (const DiagramItem &item : scene.items)
        if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill) grounds.push_back(s->path->bounds());
      for (const auto &[index, box] : test::textBoxes(scene)) {
        const Point mid{box.midX(), box.midY()};
        if (std::any_of(grounds.begin(), grounds.end(), [&](const Rect &g) { return g.contains(mid); })) continue;
        bool hit = false;
        for (const graphics::Path *line : test::edgeLines(scene))
          for (const Point &p : test::pointsAlong(*line, 1)) hit |= box.insetBy(1, 1).contains(p);
        struck += hit;
        EXPECT_FALSE(hit) << source;
      }
    }
  EXPECT_EQ(struck, 0);
}

TEST(ClassLayout, MarkerSetbacksOnShortSegments) {
  // The end moves back by the setback, at most 0.9 of the last segment; a
  // segment under 0.001 moves by 0.9 of itself, or not at all for an arrow.
  struct Case {
    Head head;
    double segment, moved;
  } cases[] = {
      {Head::triangle, 100, 14},  {Head::filledDiamond, 100, 16}, {Head::openDiamond, 10, 9},
      {Head::lollipop, 100, 12},  {Head::arrow, 100, 0},          {Head::triangle, 0.0005, 0.00045},
      {Head::arrow, 0.0005, 0},
  };
  for (const Case &c : cases) {
    Point end{0, 0};
    if (ClassLayout::setback(c.head) > 0) FlowchartLayout::shorten(end, {c.segment, 0}, ClassLayout::setback(c.head));
    EXPECT_NEAR(end.x, c.moved, 1e-12) << int(c.head) << " " << c.segment;
  }
  EXPECT_FALSE(ClassLayout::headOf(6));
  EXPECT_EQ(ClassLayout::headOf(5), Head::lollipop);
  EXPECT_TRUE(ClassLayout::head(Head::none, {0, 0}, {0, -10}).empty());
  // The lollipop's far side touches the tip.
  const auto lollipop = ClassLayout::head(Head::lollipop, {0, 0}, {0, -10});
  const Rect circle = std::get<DiagramShape>(lollipop[0].payload).path->bounds();
  EXPECT_NEAR(circle.maxY(), 0, 1e-9);
  EXPECT_NEAR(circle.size.height, 12, 1e-9);
}

// A small class stands as wide across the flow as the ends on a side
// with a marker need side by side, 16 apart, plain ends counted too: at its
// name's width, the diamonds on its foot met. Plain ends alone leave it at
// its name's width; laid sideways, it grows taller instead.
TEST(ClassLayout, ASmallClassGrowsForTheMarkersOnASide) {
  struct Case {
    const char *relations;
    double leastAcross, mostAlong;
  } cases[] = {{"A *-- B\nA o-- C\nA <|-- D\n", 48, 60},
               {"A *-- B\nA -- C\nA -- D\nA -- E\n", 64, 60},
               {"B --> A\nC --> A\n", 32, 60},
               {"direction LR\nA *-- B\nA o-- C\nA <|-- D\n", 48, 60},
               {"A -- B\nA -- C\nA -- D\n", 0, 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.relations);
    const DiagramScene scene = sceneOf(std::string("classDiagram\n") + c.relations);
    const bool sideways = std::string(c.relations).starts_with("direction LR");
    const Rect a = frameOf(scene, u"A");
    EXPECT_GE(sideways ? a.height() : a.width(), c.leastAcross);
    EXPECT_LE(sideways ? a.width() : a.height(), c.mostAlong);
  }
  // Plain ends alone: as narrow as its name, as B is.
  const DiagramScene plain = sceneOf("classDiagram\nA -- B\nA -- C\nA -- D\n");
  EXPECT_NEAR(frameOf(plain, u"A").width(), frameOf(plain, u"B").width(), 1);
}

// Nested loops on a class carry markers wider than an arrow's head (a
// hollow triangle, a diamond): their ends stand a marker's room apart, each
// marker square to the side, and no marker of the class's sides meets
// another, where the loops' legs had stood an arrow's width apart and
// ended toward the middle, their markers slanting into one another.
TEST(ClassLayout, NestedLoopsMarkersStandApart) {
  const char *const cases[] = {
      "classDiagram\n  C0 -- C1\n  C0 .. C2\n  C0 <|--|> C0\n  C0 o--o C0\n",
      "classDiagram\n  direction LR\n  C2 <|-- C2\n  C2 <..> C2\n  C0 .. C2\n  C2 --> C3\n",
      "classDiagram\n  C0 ..> C1\n  C0 -- C1\n  C1 <--> C1\n  C1 <|--|> C1\n  C0 *--* C0\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const DiagramScene scene = sceneOf(mermaid);
    std::vector<Rect> boxes;
    for (const char16_t *name : {u"C0", u"C1", u"C2"})
      for (const auto &l : scene.labels)
        if (l.text == name) boxes.push_back(l.frame);
    // The markers: small edge-stroked shapes with their tip on a class's
    // side (a triangle's or a diamond's first point, an arrow's middle).
    std::vector<Rect> markers;
    for (const DiagramItem &item : scene.items) {
      const auto *s = std::get_if<DiagramShape>(&item.payload);
      if (!s || s->stroke != DiagramPaint::of(Role::edge) || s->path->elements().empty()) continue;
      const Rect bounds = s->path->bounds();
      if (bounds.width() >= 20 || bounds.height() >= 20) continue;
      bool tipOn = false;
      for (const auto &element : s->path->elements())
        for (const Rect &box : boxes)
          tipOn |= element.kind != graphics::PathElementKind::closeSubpath && onOutline(element.points[0], box);
      if (tipOn) markers.push_back(bounds);
    }
    EXPECT_GE(markers.size(), 3u);
    for (size_t i = 0; i < markers.size(); ++i)
      for (size_t j = i + 1; j < markers.size(); ++j)
        EXPECT_FALSE(markers[i].insetBy(0.5, 0.5).intersects(markers[j].insetBy(0.5, 0.5))) << i << " " << j;
  }
}

TEST(ClassLayout, StylesAndDescription) {
  const DiagramScene scene = sceneOf(
      "classDiagram\n"
      "  classDef default fill:#0000ff\n"
      "  classDef hot fill:#ff0000\n"
      "  classDef hot fill:#00ff00\n"
      "  class beta\n"
      "  class Zeta:::hot\n"
      "  class Alpha\n"
      "  Alpha --> Zeta\n"
      "  Zeta --> beta : uses\n");
  auto fillOf = [&](const std::u16string &name) -> std::optional<DiagramPaint> {
    const Rect f = frameOf(scene, name);
    for (const DiagramItem &item : scene.items)
      if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && s->path->bounds() == f.insetBy(0, 0))
        return s->fill;
    return std::nullopt;
  };
  EXPECT_EQ(fillOf(u"Zeta"), DiagramPaint::custom(graphics::Color::hex(0x00ff00)));
  EXPECT_EQ(fillOf(u"Alpha"), DiagramPaint::custom(graphics::Color::hex(0x0000ff)));
  EXPECT_EQ(description(scene), "Class diagram. Classes: Alpha, Zeta, beta. Relations: Alpha to Zeta; Zeta to beta (uses)");
  EXPECT_EQ(description(sceneOf("classDiagram\naccDescr: Shapes\nclass A\n")), "Class diagram: Shapes. Classes: A");
}

TEST(ClassLayoutTest, CardinalitiesStayClearOfTheRelationLabel) {
  // Tall cardinality blocks on short lines, every direction, either end.
  for (const char *direction : {"", "direction LR\n", "direction BT\n", "direction RL\n"})
    for (const char *relation : {"Order \"1<br>exactly\" *-- \"1..*\" LineItem : contains\n",
                                 "Order \"1\" *-- \"1..*<br>at least one<br>per order\" LineItem : contains\n",
                                 "Order \"0..1<br>or none\" --> \"many<br>items\" LineItem : holds a long list of\n",
                                 "Order \"1<br>exactly\" <|-- \"1<br>exactly\" LineItem : x\n"}) {
      const std::string source = std::string("classDiagram\n") + direction + relation;
      const DiagramScene scene = sceneOf(source);
      std::optional<Rect> label;
      for (const auto &l : scene.labels)
        if (l.text == u"contains" || l.text == u"holds a long list of" || l.text == u"x") label = l.frame;
      ASSERT_TRUE(label) << source;
      for (const auto &[item, box] : test::textBoxes(scene))
        if (!test::within(box, *label)) EXPECT_FALSE(box.intersects(label->insetBy(0.5, 0.5))) << source;
    }
}

TEST(ClassLayoutTest, CardinalitiesStayClearOfEachOtherAndOfWhatIsDrawnLater) {
  // Relations leaving one point of a class put their cardinalities on one
  // spot; a cardinality also sat under a later relation's marker.
  const char *cases[] = {
      R"(classDiagram
C0 <|-- "*" C1
C12 ..|> C13 : cache 201
C1 ..> C14 : route check queue 202
C14 *-- C16 : client token 204
C4 "1" ..> C18
C16 "1" ..> I8
C16 "1" ..|> "*" C13
C10 *-- C16
C16 ..|> "*" C0 : token check account signal cache ship report invoice index payment cache fetch 206
)",
      R"(classDiagram
namespace Space0 {
  class Interoperabilityconsiderations0~T~
}
namespace Space0 {
  class C2~T~
}
namespace Space0 {
  class C3
}
Interoperabilityconsiderations0 <|-- "*" C1
C1 "1" .. "*" C3 : server client ship 200
C5 "1" --> Interoperabilityconsiderations13
Interoperabilityconsiderations0 ..> C17 : token client 204
C5 "1" --> C1
C1 "1" .. "*" C2
)",
      R"(classDiagram
namespace Space0 {
  class C2
}
namespace Space0 {
  class C34
}
C13 .. "*" C17 : render 207
C2 o-- C30
C9 "1" -- C34
C30 -- C9
Interoperabilityconsiderations8 --> "*" C31
C2 .. "*" C17
C31 --> "*" C34 : invoice fetch fetch 220
)",
      R"(classDiagram
class C0 {
  -String check update client 1
}
class C2 {
}
class C3~T~ {
}
class C8 {
}
class C11 {
}
class C12 {
}
class C15~T~ {
  -String account report 1
}
class C17 {
}
class C19 {
  -String B
}
C0 --> C1
C1 "1" -- C2
C0 "1" *-- C4
C1 "1" o-- Interoperabilityconsiderations5
C0 *-- C9 : payment 200
C1 -- Interoperabilityconsiderations10 : T
C9 <|-- C11
C0 o-- "*" C12
C11 "1" o-- "*" C13 : U
C12 *-- C14 : route signal route store render signal server render index merge client render route render payment fetch 203
C11 .. C16 : cache index 204
C16 *-- "*" C18 : X
C9 --> C19
C2 *-- "*" C7
C13 *-- "*" C2 : order 206
C16 *-- C3
C4 ..> "*" C12 : signal queue 207
C14 --> "*" Interoperabilityconsiderations10
C0 .. C12
note for C0 "token 300"
)",
  };
  for (const char *source : cases) {
    const DiagramScene scene = sceneOf(source);
    EXPECT_TRUE(test::meetingTexts(scene).empty()) << source;
    EXPECT_TRUE(test::coveredText(scene).empty()) << source;
  }
}

}  // namespace
}  // namespace lumard
