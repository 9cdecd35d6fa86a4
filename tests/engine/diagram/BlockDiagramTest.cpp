#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "FlowSupport.h"
#include "LineRuns.h"
#include "SceneChecks.h"
#include "engine/diagram/block/BlockLayout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/scene/NodeShape.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) {
  return BlockLayout::scene(DiagramSource::parse(mermaid), labelText());
}

Rect frameOf(const DiagramScene &scene, const std::u16string &name) {
  for (const auto &label : scene.labels)
    if (label.text == name) return label.frame;
  ADD_FAILURE() << "no label " << std::string(name.begin(), name.end());
  return {};
}

// The rows of the named blocks, by the tops of their frames.
std::vector<double> topsOf(const DiagramScene &scene, const std::vector<std::u16string> &names) {
  std::vector<double> out;
  for (const auto &name : names) out.push_back(frameOf(scene, name).minY());
  return out;
}

TEST(BlockDiagramTest, BlocksFillRowsAndWrap) {
  struct Case {
    const char *source;
    std::vector<int> rows;  // row index of a, b, c, d, e
  } cases[] = {
      {"block-beta\ncolumns 3\na b c d e\n", {0, 0, 0, 1, 1}},
      {"block-beta\na b c d e\n", {0, 0, 0, 0, 0}},
      // A 2-span after two blocks in three columns wraps.
      {"block-beta\ncolumns 3\na b c:2 d e\n", {0, 0, 1, 1, 2}},
      // Spans over the column count are cut to it: a row of its own.
      {"block-beta\ncolumns 3\na:7 b c d e\n", {0, 1, 1, 1, 2}},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const std::vector<double> tops = topsOf(scene, {u"a", u"b", u"c", u"d", u"e"});
    std::vector<double> distinct;
    for (double t : tops)
      if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
    std::sort(distinct.begin(), distinct.end());
    for (size_t i = 0; i < tops.size(); ++i)
      EXPECT_EQ(std::find(distinct.begin(), distinct.end(), tops[i]) - distinct.begin(), c.rows[i])
          << c.source << " block " << i;
  }
}

TEST(BlockDiagramTest, SpansAreAtLeastOneAndAtMostTheColumns) {
  EXPECT_EQ(BlockLayout::span(0, 3), 1);
  EXPECT_EQ(BlockLayout::span(-4, 3), 1);
  EXPECT_EQ(BlockLayout::span(2.9f, 3), 2);
  EXPECT_EQ(BlockLayout::span(9, 3), 3);
  EXPECT_EQ(BlockLayout::span(1e30f, 3), 3);
  EXPECT_EQ(BlockLayout::span(NAN, 3), 1);
}

TEST(BlockDiagramTest, CompositeGridSitsInsideBelowItsTitle) {
  const DiagramScene titled = sceneOf("block-beta\nblock:g[\"Group\"]\ncolumns 1\nx\nend\n");
  const Rect group = frameOf(titled, u"Group"), x = frameOf(titled, u"x");
  const DiagramText::Block title = labelText().block("Group", false, true);
  EXPECT_NEAR(x.minX(), group.minX() + 10, 1e-6);
  EXPECT_NEAR(x.minY(), group.minY() + 10 + title.size.height + 6, 1e-6);
  // Labelled with its own id: no title, no room for one.
  const DiagramScene plain = sceneOf("block-beta\nblock:g\ncolumns 1\nx\nend\n");
  EXPECT_NEAR(frameOf(plain, u"x").minY(), 10, 1e-6);
  EXPECT_EQ(plain.labels.size(), 1u);
}

TEST(BlockDiagramTest, BlocksOnlyInLinksComeLast) {
  const DiagramScene scene = sceneOf("block-beta\ncolumns 3\na\na --> z\nb\n");
  EXPECT_LT(frameOf(scene, u"b").minX(), frameOf(scene, u"z").minX());
}

TEST(BlockDiagramTest, EmptyDiagrams) {
  const DiagramScene bare = sceneOf("block-beta\n");
  EXPECT_EQ(bare.size, (graphics::Size{20, 0}));
  EXPECT_TRUE(bare.items.empty());
  EXPECT_EQ(bare.description, u"Block diagram");
  EXPECT_EQ(sceneOf("block-beta\ncolumns 3\n").size, (graphics::Size{80, 0}));
}

TEST(BlockDiagramTest, ArrowHeads) {
  // The number of outline points tells the heads: 7 with one, 10 with two.
  struct Case {
    uint8_t directions;
    size_t points;
    bool pointsUp;
  } cases[] = {{0, 7, false}, {1, 7, false}, {2, 7, false}, {1 | 2, 10, false}, {0x10, 10, false},
               {4, 7, true}, {0x20, 10, false}};
  const Rect r{{0, 0}, {100, 40}};
  for (const Case &c : cases) {
    const graphics::Path p = BlockLayout::arrow(r, c.directions);
    size_t points = 0;
    double minY = 1e9;
    graphics::Point top;
    for (const auto &e : p.elements())
      if (e.kind != graphics::PathElementKind::closeSubpath) {
        ++points;
        if (e.points[0].y < minY) minY = e.points[0].y, top = e.points[0];
      }
    EXPECT_EQ(points, c.points) << int(c.directions);
    if (c.pointsUp) EXPECT_EQ(top, (graphics::Point{50, 0}));
  }
  // No direction points right: the tip is on the right edge.
  bool tipRight = false;
  for (const auto &e : BlockLayout::arrow(r, 0).elements())
    if (e.kind == graphics::PathElementKind::lineTo && e.points[0] == graphics::Point{100, 20}) tipRight = true;
  EXPECT_TRUE(tipRight);
}

TEST(BlockDiagramTest, LinksAndStyles) {
  const DiagramScene scene = sceneOf(
      "block-beta\ncolumns 3\na space b\na ==> b\nclassDef hot fill:#ff0000\nclass a hot\nclassDef default fill:#00ff00\n");
  const DiagramShape *line = nullptr;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill && s->stroke == DiagramPaint::of(Role::edge))
      line = s;
  ASSERT_TRUE(line);
  EXPECT_EQ(line->lineWidth, 3);
  // Thick: the end moves back by 3 + 7.
  const auto &elements = line->path->elements();
  const Rect b = frameOf(scene, u"b");
  EXPECT_NEAR(elements.back().points[0].x, b.minX() - 10, 1e-6);
  // a has its class, b the default class; the red fill's label reads in contrast.
  std::vector<DiagramPaint> fills;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->stroke == DiagramPaint::of(Role::nodeStroke))
      fills.push_back(*s->fill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0], DiagramPaint::custom(*CSSStyle::color("#ff0000")));
  EXPECT_EQ(fills[1], DiagramPaint::custom(*CSSStyle::color("#00ff00")));
  EXPECT_EQ(scene.description, u"Block diagram. Blocks: a, b. Connections: a to b");
  const DiagramScene labelled = sceneOf("block-beta\na b\na -- \"x\" --> b\nb -.-> a\n");
  EXPECT_EQ(labelled.description, u"Block diagram. Blocks: a, b. Connections: a to b (x); b to a");
}

// The drawn outline of the named block: its filled, node-stroked shape
// centred on its cell.
Rect outlineOf(const DiagramScene &scene, const std::u16string &name) {
  const Rect cell = frameOf(scene, name);
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->stroke == DiagramPaint::of(Role::nodeStroke)) {
      const Rect b = s->path->bounds();
      if (std::fabs(b.midX() - cell.midX()) < 1e-6 && std::fabs(b.midY() - cell.midY()) < 1e-6) return b;
    }
  ADD_FAILURE() << "no outline";
  return {};
}

// How far a point is from a rectangle's border, or from the circle inside it.
double offOutline(graphics::Point p, const Rect &r, bool round) {
  if (round) return std::fabs(std::hypot(p.x - r.midX(), p.y - r.midY()) - r.width() / 2);
  const double dx = std::max({r.minX() - p.x, p.x - r.maxX(), 0.0}), dy = std::max({r.minY() - p.y, p.y - r.maxY(), 0.0});
  if (dx > 0 || dy > 0) return std::hypot(dx, dy);
  return std::min({p.x - r.minX(), r.maxX() - p.x, p.y - r.minY(), r.maxY() - p.y});
}

TEST(BlockDiagramTest, LinksEndOnTheDrawnOutline) {
  // A circle beside a box, in a row made tall by a wrapped block: the
  // cells are larger than both outlines.
  struct Case {
    const char *link;
    int head;  // the end head's code
  } cases[] = {{"c --> b", 1}, {"c --o b", 2}, {"c --x b", 3}, {"c --- b", 0}};
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(std::string("block-beta\ncolumns 3\nc((\"Circle\")) b[\"Box\"] "
                                                   "w[\"a block wide enough to wrap its label onto lines\"]\n") +
                                       c.link + "\n");
    const Rect circle = outlineOf(scene, u"Circle"), box = outlineOf(scene, u"Box");
    ASSERT_LT(box.height(), frameOf(scene, u"Box").height()) << "the row must be taller than the box";
    std::vector<graphics::Point> line;
    const DiagramShape *head = nullptr;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->stroke == DiagramPaint::of(Role::edge)) {
        if (line.empty())
          for (const auto &e : s->path->elements()) line.push_back(e.points[0]);
        else if (!head) head = s;
      }
    ASSERT_EQ(line.size(), 2u) << c.link;
    EXPECT_LE(offOutline(line.front(), circle, true), 1) << c.link;
    if (!c.head) {
      EXPECT_LE(offOutline(line.back(), box, false), 1) << c.link;
      continue;
    }
    ASSERT_TRUE(head) << c.link;
    // The head's point (arrow) or its marker's far side (circle, cross)
    // touches the box's outline, on the box's side facing the circle.
    const Rect marker = head->path->bounds();
    const graphics::Point tip = c.head == 1 ? head->path->elements().front().points[0]
                                             : graphics::Point{marker.maxX(), marker.midY()};
    EXPECT_LE(offOutline(tip, box, false), 1) << c.link;
    EXPECT_NEAR(tip.x, box.minX(), 1) << c.link;
  }
}

// The drawn outline of the named block, as points a half point apart.
std::vector<graphics::Point> outlinePoints(const DiagramScene &scene, const std::u16string &name) {
  const Rect cell = frameOf(scene, name);
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->stroke == DiagramPaint::of(Role::nodeStroke)) {
      const Rect b = s->path->bounds();
      if (std::fabs(b.midX() - cell.midX()) < 1e-6 && std::fabs(b.midY() - cell.midY()) < 1e-6) {
        std::vector<graphics::Point> out = test::pointsAlong(*s->path, 0.5);
        // The side that closes the outline, back to its start.
        const graphics::Point from = out.back(), to = out.front();
        for (int k = 1; k < 200; ++k)
          out.push_back({from.x + (to.x - from.x) * k / 200, from.y + (to.y - from.y) * k / 200});
        return out;
      }
    }
  ADD_FAILURE() << "no outline";
  return {};
}

TEST(BlockDiagramTest, AHeadTouchesABlockArrowsOrAStadiumsOwnOutline) {
  // A line ended at the block arrow's rectangle stopped 10 pt short of its
  // shaft, and one into a stadium's round end at its box's corner.
  struct Case {
    std::string blocks;
    std::u16string target;
  } cases[] = {
      {"a[\"Start\"] space t<[\"Go\"]>(up)", u"Go"},
      {"a[\"Start\"]\nspace\nt<[\"Go\"]>(right)", u"Go"},
      {"a[\"Start\"] space t<[\"Go\"]>(x)", u"Go"},
      {"a[\"Start\"] space\nspace t([\"Round ends\"])", u"Round ends"},
      {"a[\"Start\"] space space\nspace space t([\"Round ends\"])", u"Round ends"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf("block-beta\ncolumns 3\n" + c.blocks + "\na --> t\n");
    const std::vector<graphics::Point> outline = outlinePoints(scene, c.target);
    const DiagramShape *head = nullptr;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::edge)) head = s;
    ASSERT_TRUE(head && !outline.empty()) << c.blocks;
    // The head's point nearest the outline: its tip.
    double nearest = INFINITY;
    for (const graphics::Point &tip : test::pointsAlong(*head->path, 0.5))
      for (const graphics::Point &p : outline) nearest = std::min(nearest, std::hypot(p.x - tip.x, p.y - tip.y));
    EXPECT_LE(nearest, 1.5) << c.blocks;
  }
}

TEST(BlockDiagramTest, LinksBetweenTheSameTwoBlocksRunSideBySide) {
  // Two or three links between one pair of blocks, either way round, were
  // drawn on one line, their heads on one another.
  const std::string pairs[] = {"a --> b\na --> b\n", "a --> b\nb --> a\n", "a -- \"x\" --> b\nb --> a\na --> b\n",
                               "a --> b\nb --> a\nb --> a\n"};
  for (const std::string &layout : {std::string("columns 2\na[\"One\"] b[\"Two\"]\n"),
                                    std::string("columns 1\na[\"One\"]\nb[\"Two\"]\n"),
                                    std::string("columns 2\na((\"One\")) space\nspace b[\"Two\"]\n")})
    for (const std::string &links : pairs) {
      const std::string source = "block-beta\n" + layout + links;
      const DiagramScene scene = sceneOf(source);
      std::vector<std::vector<graphics::Point>> lines;
      for (const graphics::Path *line : test::edgeLines(scene)) lines.push_back(test::pointsAlong(*line, 1));
      for (size_t a = 0; a < lines.size(); ++a)
        for (size_t b = a + 1; b < lines.size(); ++b) {
          double nearest = INFINITY;
          for (const graphics::Point &p : lines[a])
            for (const graphics::Point &q : lines[b]) nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
          EXPECT_GT(nearest, 4) << source << "lines " << a << " and " << b;
        }
      std::vector<Rect> heads;
      for (const DiagramItem &item : scene.items)
        if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::edge))
          heads.push_back(s->path->bounds());
      for (size_t a = 0; a < heads.size(); ++a)
        for (size_t b = a + 1; b < heads.size(); ++b) EXPECT_FALSE(heads[a].intersects(heads[b])) << source;
    }
}

TEST(BlockDiagramTest, NoTextUnderALaterBox) {
  for (const char *source : {
           // A labelled link between neighbouring blocks: its label is wider than their gap.
           "block-beta\na[\"Box\"] b[\"Top\"]\na -- \"token\" --> b\n",
           "block-beta\ncolumns 2\na b\nc d\na -- \"a longer link label\" --> d\nb --> c\n",
       }) {
    const DiagramScene scene = sceneOf(source);
    for (const Rect &r : test::coveredText(scene))
      ADD_FAILURE() << source << " covers text at " << r.minX() << "," << r.minY() << " " << r.width() << "x" << r.height();
  }
}

TEST(BlockDiagramTest, ABlockArrowKeepsItsOwnSizeInAStretchedCell) {
  const DiagramScene scene =
      sceneOf("block-beta\ncolumns 1\nw[\"a label long enough to stretch the only column wide\"]\narr<[\"go\"]>(right)\n");
  const Rect cell = frameOf(scene, u"go"), arrow = outlineOf(scene, u"go");
  const DiagramText::Block go = labelText().block("go", false, false);
  EXPECT_NEAR(arrow.width(), go.size.width + 60, 1e-6);
  EXPECT_LT(arrow.width(), cell.width() / 2);
  EXPECT_NEAR(arrow.midX(), cell.midX(), 1e-6);
}

TEST(BlockDiagramTest, ACylinderLidKeepsOffItsLabel) {
  // A cylinder stretched across a wide cell has a deeper lid: its lower rim
  // came down over the label.
  const std::string wide = "w[\"a label long enough to stretch the only column wide, and wider still\"]\n";
  const std::string tall = "t[\"a<br>tall<br>block<br>beside<br>it\"]\n";
  struct Case {
    std::string source;
    const char16_t *name;
  } cases[] = {
      {"block-beta\ncolumns 1\n" + wide + "c[(\"DB\")]\n", u"DB"},
      {"block-beta\ncolumns 1\n" + wide + "c[(\"Reporting pipeline nightly\")]\n", u"Reporting pipeline nightly"},
      {"block-beta\ncolumns 2\n" + wide + "c[(\"DB\")]\n", u"DB"},
      {"block-beta\ncolumns 2\nc[(\"DB\")]:2\n" + tall + wide, u"DB"},
      {"block-beta\nc[(\"Store\")]\n", u"Store"},
      {"block-beta\ncolumns 1\n" + wide + "c[(\"Store\")]\n" + tall, u"Store"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const Rect cell = frameOf(scene, c.name), outline = outlineOf(scene, c.name);
    EXPECT_TRUE(outline.minX() >= cell.minX() - 1e-6 && outline.maxX() <= cell.maxX() + 1e-6 &&
                outline.minY() >= cell.minY() - 1e-6 && outline.maxY() <= cell.maxY() + 1e-6)
        << c.source;
    // The label's lines: the text in the cylinder's cell.
    std::optional<Rect> text;
    for (const DiagramItem &item : scene.items)
      if (std::holds_alternative<DiagramTextLine>(item.payload))
        if (const Rect b = *item.bounds(); cell.contains({b.midX(), b.midY()})) text = text ? text->unionWith(b) : b;
    ASSERT_TRUE(text) << c.source;
    // The lid's lowest point and the bottom of the body.
    const double lid = outline.minY() + 2 * NodeShape::cylinderCap(outline.width());
    EXPECT_GE(text->minY(), lid) << c.source;
    EXPECT_LE(text->maxY(), outline.maxY()) << c.source;
    EXPECT_GE(outline.width(), text->width() + 30 - 1e-6) << c.source;
  }
}

TEST(BlockDiagramTest, AnAsymmetricShapesLabelStandsRightOfItsNotch) {
  // The notch reaches H/2 in at mid height: a label of several lines,
  // centred, ran into it, under a link's arrowhead ending there.
  const std::string tall = "client merge ledger cache update ship ledger route server merge merge";
  for (const std::string &label : {std::string("Flag"), tall, tall + " " + tall})
    for (const char *layout : {"columns 1\n", "columns 3\na b\n", "columns 2\nw[\"a block wide enough to widen the column\"]\n"}) {
      const std::string source = std::string("block-beta\n") + layout + "f>\"" + label + "\"]\n";
      const DiagramScene scene = sceneOf(source);
      const std::u16string name(label.begin(), label.end());
      const Rect cell = frameOf(scene, name), outline = outlineOf(scene, name);
      for (const DiagramItem &item : scene.items)
        if (std::holds_alternative<DiagramTextLine>(item.payload))
          if (const Rect b = *item.bounds(); cell.contains({b.midX(), b.midY()})) {
            EXPECT_GE(b.minX(), outline.minX() + outline.height() / 2 + 3) << source;
            EXPECT_LE(b.maxX(), outline.maxX()) << source;
          }
    }
}

TEST(BlockDiagramTest, AClassStatementNamesOneClass) {
  struct Case {
    const char *assign;
    std::optional<const char *> fill;  // none: the default fill
  } cases[] = {{"class a c1", "#ff0000"}, {"class a c1,c2", std::nullopt}, {"class a c2", "#00ff00"}};
  for (const Case &c : cases) {
    const DiagramScene scene =
        sceneOf(std::string("block-beta\na\nclassDef c1 fill:#ff0000\nclassDef c2 fill:#00ff00\n") + c.assign + "\n");
    std::optional<DiagramPaint> fill;
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->stroke == DiagramPaint::of(Role::nodeStroke))
        fill = s->fill;
    ASSERT_TRUE(fill) << c.assign;
    EXPECT_EQ(*fill, c.fill ? DiagramPaint::custom(*CSSStyle::color(*c.fill)) : DiagramPaint::of(Role::nodeFill))
        << c.assign;
  }
}

TEST(BlockDiagramTest, HtmlReferencesInLabels) {
  const DiagramScene scene = sceneOf("block-beta\na[\"x&nbsp;y\"] b[\"p &amp; q\"]\n");
  EXPECT_EQ(frameOf(scene, u"x\u00A0y").width() > 0, true);
  EXPECT_EQ(frameOf(scene, u"p & q").width() > 0, true);
}

TEST(BlockDiagramTest, DeepNestingNeedsNoStack) {
  // Within the budget the innermost leaf is drawn; past it, described and
  // counted.
  const int budget = int(DiagramBudget::elements);
  for (const int depth : {budget - 1, 20000}) {
    std::string text = "block-beta\n";
    for (int i = 0; i < depth; ++i) text += "block:g" + std::to_string(i) + "\n";
    text += "leaf\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    const DiagramScene scene = sceneOf(text);
    EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
    EXPECT_TRUE(scene.description.ends_with(u"Blocks: leaf"));
    if (depth < budget) {
      EXPECT_NEAR(frameOf(scene, u"leaf").minX(), 10.0 * (depth - 1) + 10, 1e-3);
      continue;
    }
    frameOf(scene, DiagramBudget::moreText(size_t(depth + 1 - budget), u"", u"blocks"));
  }
}

// Where a line runs through a block it does not join: the first point of
// it inside another block's frame (inset by a point), if any.
std::optional<graphics::Point> throughOther(const graphics::Path &line, const DiagramScene &scene,
                                            const std::vector<std::u16string> &ends) {
  for (const graphics::Point &p : test::pointsAlong(line))
    for (const auto &label : scene.labels)
      if (std::find(ends.begin(), ends.end(), label.text) == ends.end() && label.frame.insetBy(1, 1).contains(p))
        return p;
  return std::nullopt;
}

TEST(BlockDiagramTest, LinksPassNoBlockTheyDoNotEndAt) {
  const std::string row = "block-beta\ncolumns 3\na[\"Browser\"] b[\"Gateway\"] c[\"Orders\"]\n";
  const std::string column = "block-beta\ncolumns 1\na[\"Browser\"] b[\"Gateway\"] c[\"Orders\"]\n";
  const std::string two = "block-beta\ncolumns 4\na b c d\ne f g h\n";
  const std::string three = "block-beta\ncolumns 3\na b c\nd e f\ng h i\n";
  // Corner to corner of a full grid, the way round runs in the gaps
  // between the cells.
  struct Case {
    std::string source;
    std::u16string from, to;
  } cases[] = {
      {row + "a --> c\n", u"Browser", u"Orders"},
      {row + "c --> a\n", u"Browser", u"Orders"},
      {row + "a -- \"calls\" --> c\n", u"Browser", u"Orders"},
      {column + "a --> c\n", u"Browser", u"Orders"},
      {two + "a --> d\n", u"a", u"d"},
      {two + "e --> h\n", u"e", u"h"},
      {two + "b <--> h\n", u"b", u"h"},
      {three + "a --> i\n", u"a", u"i"},
      {three + "c --> g\n", u"c", u"g"},
      {three + "a --> f\n", u"a", u"f"},
      {three + "b --> h\n", u"b", u"h"},
      {three + "d --> f\n", u"d", u"f"},
      {three + "e --> a\n", u"e", u"a"},
      {"block-beta\ncolumns 3\nblock:box\na b c\nend\na --> c\n", u"a", u"c"},
      {"block-beta\ncolumns 3\na{\"Ask\"} b((\"Hub\")) c>\"Flag\"]\nd e:2\nf g h\na --> h\n", u"Ask", u"h"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const auto lines = test::edgeLines(scene);
    ASSERT_EQ(lines.size(), 1u) << c.source;
    if (auto p = throughOther(*lines[0], scene, {c.from, c.to, u"calls", u"box"}))
      ADD_FAILURE() << c.source << " runs through a block at " << p->x << "," << p->y;
    // It is drawn under the blocks, so that it ends at their outlines.
    size_t firstBlock = scene.items.size(), line = 0;
    for (size_t i = 0; i < scene.items.size(); ++i)
      if (auto *s = std::get_if<DiagramShape>(&scene.items[i].payload)) {
        if (s->stroke == DiagramPaint::of(DiagramRole::Kind::nodeStroke)) firstBlock = std::min(firstBlock, i);
        if (s->path.get() == lines[0]) line = i;
      }
    EXPECT_LT(line, firstBlock) << c.source;
  }
}

TEST(BlockDiagramTest, EveryLinkOfAFullGridKeepsOffTheOtherBlocks) {
  // Generated variants: grids of 2 to 4 columns, with one wide block or
  // none, every block linked to every other.
  for (int columns = 2; columns <= 4; ++columns)
    for (bool wide : {false, true}) {
      std::string source = "block-beta\ncolumns " + std::to_string(columns) + "\n";
      const int count = columns * 3;
      for (int i = 0; i < count; ++i)
        source += "n" + std::to_string(i) + "[\"block " + std::to_string(i) + "\"]" + (wide && i == columns + 1 ? ":2" : "") + "\n";
      std::vector<std::pair<int, int>> links;
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
          if (i != j) {
            source += "n" + std::to_string(i) + " --> n" + std::to_string(j) + "\n";
            links.push_back({i, j});
          }
      const DiagramScene scene = sceneOf(source);
      const auto lines = test::edgeLines(scene);
      ASSERT_EQ(lines.size(), links.size()) << source;
      for (size_t k = 0; k < links.size(); ++k) {
        const std::u16string a = u"block " + unicode::decodeUtf8(std::to_string(links[k].first));
        const std::u16string b = u"block " + unicode::decodeUtf8(std::to_string(links[k].second));
        if (auto p = throughOther(*lines[k], scene, {a, b}))
          ADD_FAILURE() << columns << " columns" << (wide ? ", wide" : "") << ": link " << links[k].first << " to "
                        << links[k].second << " runs through a block at " << p->x << "," << p->y;
      }
    }
}

TEST(BlockDiagramTest, RoutesThatShareAGapStandApartAndTheirHeadsNeverMeet) {
  // In one 10 pt gap three ways round ran within a point of each other and
  // two heads lay on one another, pointing opposite ways. Generated
  // variants: full grids of 3 and 4 columns, links from each corner and
  // edge middle to the far side, with a short link between neighbours.
  std::vector<std::string> cases = {
      "block-beta\ncolumns 3\na[\"Web\"] b[\"Mobile\"] c[\"Partner\"]\nd[\"Auth\"] e[\"Gateway\"] f[\"Search\"]\n"
      "g[\"Orders\"] h[\"Billing\"] i[\"Ledger\"]\na --> i\nc --> g\nb --> h\nd --> f\n"};
  for (int columns : {3, 4}) {
    std::string grid = "block-beta\ncolumns " + std::to_string(columns) + "\n";
    const int count = columns * 3, last = count - 1;
    for (int i = 0; i < count; ++i) grid += "n" + std::to_string(i) + "[\"block " + std::to_string(i) + "\"]\n";
    auto link = [](int a, int b) { return "n" + std::to_string(a) + " --> n" + std::to_string(b) + "\n"; };
    cases.push_back(grid + link(0, last) + link(columns - 1, last - columns + 1) + link(1, last - 1) + link(columns, 2 * columns - 1));
    cases.push_back(grid + link(last, 0) + link(0, last) + link(columns, columns + 1) + link(1, last - 1));
  }
  // Ways round a tall grid of two columns shared the few lanes of the
  // ring round it, running on one line down the grid's side.
  cases.push_back(
      "block-beta\n"
      "columns 2\n"
      "n0[[\"order invoice<br>report route 0\"]]\n"
      "n1((\"review הזמנה 1\"))\n"
      "n3[/\"queue fetch 3\"/]:2\n"
      "space\n"
      "n4[[\"invoice queue<br>signal 4\"]]:1\n"
      "n5[\"F\"]\n"
      "n6(\"client payment review 6\")\n"
      "n7[[\"ledger fetch index 7\"]]\n"
      "n9[\"client index<br>account ledger 9\"]\n"
      "n10[\\\"index fetch render fetch order fetch check render token store server 10\"/]:1\n"
      "n11[\\\"index 11\"/]:2\n"
      "n12((\"Interoperabilityconsiderations12withoutanyspaces\"))\n"
      "n13[\"N\"]\n"
      "n14[\\\"merge update order server order order cache queue 14\"/]:1\n"
      "n15(\"P\")\n"
      "n16[/\"render 16\"/]\n"
      "n17[\"server token server signal update merge token cache invoice 17\"]\n"
      "n18[\"render server 18\"]:1\n"
      "n19[\"merge order ledger 19\"]\n"
      "n20>\"Interoperabilityconsiderations20withoutanyspaces\"]:1\n"
      "block:g21\n"
      "columns 3\n"
      "n21[\"store update check 21\"]\n"
      "end\n"
      "n25>\"queue store route 25\"]\n"
      "n26{{\"server update payment queue signal fetch server check payment order check server 26\"}}:1\n"
      "n27[\\\"review payment<br>route payment 27\"/]\n"
      "block:g28\n"
      "n28[\"check queue token token ship store check merge report order signal fetch render report 28\"]\n"
      "end\n"
      "n7 -- \"report 207\" --> n20\n"
      "n9 -- \"C\" --> n28\n"
      "n8 -- \"signal token 213\" --> n13\n"
      "n29 -- \"ship ledger token 214\" --> n7\n"
      "n22 --> n8\n"
      "n3 --> n28\n"
      "n1 --> n21\n");
  // A head standing in a gap widened for a label closed the lane a way
  // round ran on there: it stepped onto the lane beside, which another way
  // held, while the wide gap had room for a lane more.
  cases.push_back(
      "block-beta\n"
      "columns 5\n"
      "n0[\"check update 0\"]\n"
      "n1[\"store merge merge 1\"]\n"
      "n2[\"cache ledger<br>store check 2\"]\n"
      "n3[(\"report store cache 3\")]\n"
      "n4[\"server server account review report invoice fetch check index report account update order 4\"]\n"
      "n5[\"render ship 5\"]\n"
      "n6([\"Interoperabilityconsiderations6withoutanyspaces\"]):4\n"
      "n8[\"invoice 8\"]\n"
      "n9[\"server signal 9\"]\n"
      "n10[\"Interoperabilityconsiderations10withoutanyspaces\"]\n"
      "n11[\"token token check 11\"]\n"
      "n12[(\"Interoperabilityconsiderations12withoutanyspaces\")]\n"
      "n13[\"queue order server 13\"]\n"
      "n14[\"O\"]\n"
      "n15[\"payment 15\"]\n"
      "n16[\"account ledger index server report ship token client store report review ship order store 16\"]\n"
      "block:g17:2\n"
      "n17[\"Interoperabilityconsiderations17withoutanyspaces\"]\n"
      "end\n"
      "n18[\"check account 18\"]:4\n"
      "n19[\"report fetch<br>ship 19\"]:1\n"
      "space\n"
      "n20[\\\"update 20\"/]\n"
      "space\n"
      "n21[\"ship ledger 21\"]\n"
      "n22[/\"cache 22\"/]\n"
      "n23[\"merge ledger 23\"]\n"
      "space\n"
      "n24[\"Y\"]:4\n"
      "space\n"
      "n25[\"Interoperabilityconsiderations25withoutanyspaces\"]\n"
      "n26[(\"Interoperabilityconsiderations26withoutanyspaces\")]\n"
      "n28[\"invoice 28\"]\n"
      "space\n"
      "n29[\"account route 29\"]\n"
      "n30[\"E\"]\n"
      "n31[\"token update account 31\"]\n"
      "n34[\"cache 34\"]\n"
      "n35[\"order account 35\"]\n"
      "space\n"
      "block:g37\n"
      "end\n"
      "n3 -- \"Interoperabilityconsiderations200withoutanyspaces\" --> n4\n"
      "n7 --> n26\n"
      "n21 -- \"W\" --> n30\n"
      "n1 --> n33\n"
      "n12 --> n35\n"
      "n4 --> n36\n"
      "n0 -- \"배송 상태 205\" --> n16\n"
      "n36 --> n18\n"
      "n11 --> n21\n"
      "n27 -- \"📦 ship 206\" --> n17\n"
      "n32 --> n6\n"
      "n6 --> n21\n"
      "n17 -- \"A\" --> n19\n"
      "space:3\n");
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    // A crossing makes a run of a few points.
    for (const auto &[a, b] : test::linesRunningTogether(scene))
      ADD_FAILURE() << source << "lines " << a << " and " << b << " run together";
    std::vector<Rect> heads;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::edge))
        heads.push_back(s->path->bounds());
    for (size_t a = 0; a < heads.size(); ++a)
      for (size_t b = a + 1; b < heads.size(); ++b)
        EXPECT_FALSE(heads[a].insetBy(0.5, 0.5).intersects(heads[b])) << source << "heads meet at " << heads[a].midX()
                                                                       << "," << heads[a].midY();
  }
}

TEST(BlockDiagramTest, OnlyTheGapsRoutesRunDownWiden) {
  // Ways round that shared a gap widened every gap of every grid for their
  // lanes, a composite's too: a grid of a given column count, already too
  // wide for the page to show its text legibly, grew by a fifth and its
  // text shrank further. Now a gap widens only for the routes that run
  // down it, and holds them apart.
  struct Case {
    std::string source;
    std::vector<std::u16string> row;  // the blocks of one row, left to right
  };
  std::vector<Case> cases;
  const auto name = [](int i) { return "Interoperabilityconsiderations" + std::to_string(i) + "withoutanyspaces"; };
  for (int columns : {9}) {
    std::string grid = "block-beta\ncolumns " + std::to_string(columns) + "\n";
    std::vector<std::u16string> row;
    const int count = columns * 3, last = count - 1;
    for (int i = 0; i < count; ++i) grid += "n" + std::to_string(i) + "[\"" + name(i) + "\"]\n";
    for (int i = 0; i < columns; ++i) row.push_back(unicode::decodeUtf8(name(i)));
    auto link = [](int a, int b) { return "n" + std::to_string(a) + " --> n" + std::to_string(b) + "\n"; };
    cases.push_back({grid + link(0, last) + link(columns - 1, last - columns + 1) + link(1, last - 1), row});
    // A composite no route enters keeps its own gaps narrow.
    cases.push_back({grid + "block:g:2\ncolumns 3\nx[\"inner x\"] y[\"inner y\"] z[\"inner z\"]\nend\n" + link(0, last) +
                         link(columns - 1, last - columns + 1) + link(1, last - 1) + link(columns, 2 * columns - 1),
                     {u"inner x", u"inner y", u"inner z"}});
  }
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    for (const auto &[a, b] : test::linesRunningTogether(scene))
      ADD_FAILURE() << c.source << "lines " << a << " and " << b << " run together";
    // The legs down of the drawn lines, by their x.
    std::vector<std::pair<double, std::pair<double, double>>> downs;
    for (const graphics::Path *line : test::edgeLines(scene)) {
      const std::vector<graphics::Point> points = test::pointsAlong(*line);
      for (size_t k = 0; k + 1 < points.size(); ++k)
        if (std::fabs(points[k].x - points[k + 1].x) < 0.01 && std::fabs(points[k].y - points[k + 1].y) > 1)
          downs.push_back({points[k].x, {std::min(points[k].y, points[k + 1].y), std::max(points[k].y, points[k + 1].y)}});
    }
    bool narrowed = false;
    for (size_t i = 0; i + 1 < c.row.size(); ++i) {
      const Rect left = outlineOf(scene, c.row[i]), right = outlineOf(scene, c.row[i + 1]);
      std::vector<double> xs;
      for (const auto &[x, ys] : downs)
        if (x > left.maxX() && x < right.minX()) xs.push_back(x);
      std::sort(xs.begin(), xs.end());
      xs.erase(std::unique(xs.begin(), xs.end(), [](double a, double b) { return b - a < 0.5; }), xs.end());
      const double gap = right.minX() - left.maxX();
      // A gap no line runs down is as narrow as a grid's gaps are.
      if (xs.empty()) EXPECT_LE(gap, 10.5) << c.source << "gap after " << i;
      narrowed = narrowed || xs.empty();
      // The lines down a gap keep a lane apart and off its sides.
      for (size_t k = 0; k < xs.size(); ++k) {
        EXPECT_GE(xs[k] - (k ? xs[k - 1] : left.maxX()), 4.5) << c.source << "gap after " << i;
        EXPECT_GE(right.minX() - xs[k], 4.5) << c.source << "gap after " << i;
      }
    }
    EXPECT_TRUE(narrowed) << c.source << "every gap holds a route: the case shows nothing";
  }
}

TEST(BlockDiagramTest, AnEndLegKeepsOffAStraightLineIntoItsBlock) {
  // A way round came into a wide diamond along a long end leg, the
  // straight line from a block above converging on it at a slant so
  // shallow that the two read as one line for 21 pt before the diamond.
  const DiagramScene scene = sceneOf(
      "block-beta\ncolumns 5\n"
      "n0 n1 space n2 n3\nn4 n5 n6 n7 space\nn8 n9 space n10 n11\nspace n12 n13 n14 n15\n"
      "n16 n17[\"review token<br>order 17\"] n18 n19{\"merge route check 19\"}:2 n20\n"
      "n3 -- \"T\" --> n6\nn12 --> n19\n"
      "n21 -- \"merge report index check invoice token fetch account client review report invoice report fetch\" --> n23\n"
      "n8 -- \"fetch ledger 207\" --> n19\n");
  for (const auto &[a, b] : test::linesRunningTogether(scene))
    ADD_FAILURE() << "lines " << a << " and " << b << " run together";
}

TEST(BlockDiagramTest, ALinkLabelWidensOnlyTheGapItStandsIn) {
  // Every gap of a grid widened for one label, so a grid of wide blocks
  // kept all its gaps narrow and the label stood over the blocks and other
  // lines. Now only the gap between the two blocks widens, also where a
  // block stands inside a composite beside the other.
  const std::string wide = "block-beta\ncolumns 5\n"
                           "a[\"Interoperability considerations zero\"] b[\"Interoperability considerations one\"]\n"
                           "c[\"Interoperability considerations two\"] d[\"Interoperability considerations three\"]\n"
                           "e[\"Interoperability considerations four\"]\n";
  std::string eightWide, eightNamed;
  for (char id = 'a'; id < 'i'; ++id) {
    eightWide += std::string(1, id) + "[\"Interoperabilityconsiderationswithoutspaces\"]\n";
    eightNamed += std::string(1, id) + "[\"Interoperabilityconsiderations" + std::to_string(id - 'a') + "withoutspaces\"]\n";
  }
  struct Case {
    std::string source;
    std::u16string left, right;
  };
  const Case cases[] = {
      {wide + "c -- \"store order merge\" --> d\n", u"Interoperability considerations two",
       u"Interoperability considerations three"},
      {wide + "b -- \"ledger\" --> c\nd -- \"store order merge\" --> e\n", u"Interoperability considerations three",
       u"Interoperability considerations four"},
      {"block-beta\ncolumns 3\nleft[\"Client\"]\nblock:grp:2\ncolumns 1\nx[\"Worker\"]\nend\n"
       "left -- \"a label of a few words\" --> x\n",
       u"Client", u"Worker"},
      // A drawing too wide to widen its columns: a composite its cell
      // stretches widens the gap inside it from its spare width.
      {"block-beta\ncolumns 10\nblock:grp:2\ncolumns 2\nx[\"Worker\"] y[\"Queue\"]\nend\n" + eightWide +
           "x -- \"a few words\" --> y\n",
       u"Worker", u"Queue"},
      // Too wide to widen every label's gap, it widens those it can, the
      // least first.
      {"block-beta\ncolumns 8\n" + eightNamed + "a -- \"few\" --> b\n" +
           "c -- \"a label long enough to wrap in lines\" --> d\ne -- \"another label long enough to wrap\" --> f\n",
       u"Interoperabilityconsiderations0withoutspaces", u"Interoperabilityconsiderations1withoutspaces"},
      // Widening both would leave the ways round the outside no room.
      {"block-beta\ncolumns 8\n" + eightNamed + "a -- \"few\" --> b\n" +
           "c -- \"a label long enough to wrap in lines\" --> d\ne --> a\nf --> b\n",
       u"Interoperabilityconsiderations0withoutspaces", u"Interoperabilityconsiderations1withoutspaces"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const Rect left = frameOf(scene, c.left), right = frameOf(scene, c.right);
    std::vector<Rect> backs;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::labelBackground))
        backs.push_back(s->path->bounds());
    ASSERT_FALSE(backs.empty()) << c.source;
    // The label between the two blocks, on their line.
    EXPECT_TRUE(std::any_of(backs.begin(), backs.end(), [&](const Rect &back) {
      return back.minX() >= left.maxX() && back.maxX() <= right.minX() && back.minY() < left.midY() &&
             back.maxY() > left.midY();
    })) << c.source;
  }
  // The gaps holding no label stay as they were.
  const DiagramScene one = sceneOf(cases[0].source);
  EXPECT_LT(frameOf(one, u"Interoperability considerations one").minX() -
                frameOf(one, u"Interoperability considerations zero").maxX(),
            20);
}

TEST(BlockDiagramTest, NoLineCrossesACompositesTitle) {
  // A link into a member of a titled composite ran straight through the
  // title above the member.
  const std::string shop = "block-beta\ncolumns 3\ntop[\"Storefront\"]:3\nblock:grp[\"Backend services of the shop\"]:3\n"
                           "a[\"Catalogue\"] b[\"Orders\"] c[\"Payments\"]\nend\n";
  const std::string side = "block-beta\ncolumns 2\nleft[\"Client\"]\nblock:grp[\"A very long title of the group\"]\n"
                           "columns 1\nx[\"Worker\"]\ny[\"Store\"]\nend\n";
  const std::string cases[] = {shop + "top --> b\n", shop + "top --> a\ntop --> b\ntop --> c\n", shop + "b --> top\n",
                               side + "left --> y\n", side + "left --> x\n"};
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    // The title's text: the lines drawn in the top 20 pt of the frame.
    const Rect frame = frameOf(scene, source.find("shop") != std::string::npos ? u"Backend services of the shop"
                                                                                 : u"A very long title of the group");
    std::optional<Rect> title;
    for (const DiagramItem &item : scene.items)
      if (std::holds_alternative<DiagramTextLine>(item.payload))
        if (const Rect box = *item.bounds(); frame.contains({box.midX(), box.midY()}) && box.midY() < frame.minY() + 20)
          title = title ? title->unionWith(box) : box;
    ASSERT_TRUE(title) << source;
    for (const graphics::Path *line : test::edgeLines(scene))
      for (const graphics::Point &p : test::pointsAlong(*line, 1))
        EXPECT_FALSE(title->insetBy(1, 1).contains(p)) << source << "a line crosses the title at " << p.x << "," << p.y;
  }
}

TEST(BlockDiagramTest, LinkLabelsLeaveArrowheadsInSight) {
  // A label on the gap between two rows stood over the head of a short
  // link across that gap.
  const std::string grid = "block-beta\ncolumns 3\na b c\nd e f\ng h i\n";
  const std::string cases[] = {
      grid + "b --> e\na -- \"a long label\" --> f\n",
      grid + "e --> h\nd -- \"a long label\" --> i\n",
      grid + "b --> e\ne --> h\na -- \"one\" --> i\nc -- \"two\" --> g\n",
      "block-beta\ncolumns 6\nn0[\"store invoice order\"]\nblock:g1\ncolumns 1\nn1\nblock:g2:2\ncolumns 3\n"
      "n2 n3:5 n4 n5:1 n6\nend\nn7:3\nend\nn8\nn4 --> n3\nn0 -- \"index order 202\" --> n6\n",
  };
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    std::vector<Rect> heads, backs;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill) {
        const Rect box = s->path->bounds();
        if (*s->fill == DiagramPaint::of(Role::edge)) heads.push_back(box);
        if (*s->fill == DiagramPaint::of(Role::labelBackground)) backs.push_back(box);
      }
    ASSERT_FALSE(heads.empty()) << source;
    ASSERT_FALSE(backs.empty()) << source;
    for (const Rect &head : heads)
      for (const Rect &back : backs)
        EXPECT_FALSE(back.contains({head.midX(), head.midY()})) << source << " label over the head at " << head.midX();
  }
}

TEST(BlockDiagramTest, LinkLabelsStayBesideTheirLink) {
  // A label on a way round that met a block's text was pushed aside block
  // after block, far from every line, over the edge of another block.
  const std::string nested =
      "block-beta\ncolumns 3\nblock:g0:2\ncolumns 1\nn0{{\"Billing service\"}}\nn1>\"Edge\"]:2\nn2((\"API\"))\n"
      "n3(\"Logs<br>second line\")\nn4[(\"Reporting pipeline nightly\")]\nn5>\"API\"]\nend\n"
      "n6[(\"Reporting pipeline nightly\")]:2\nn7(\"Search index\")\nn8((\"Billing service<br>second line\"))\n"
      "n9>\"Billing service\"]\nn10{{\"User accounts and sessions\"}}\nn11[\"API<br>second line\"]\n"
      "n12((\"Billing service\")):3\nn13{\"Q\"}\n";
  const std::string cases[] = {
      nested + "n3 -- \"Search index\" --> n11\nn7 --> n4\nn12 -- \"Supercalifragilisticexpialidociousness\" --> n5\n"
               "n2 --> n1\nn6 --> n7\nn1 -- \"Edge\" --> n0\nn10 --> n4\nn1 -- \"API\" --> n0\nn11 --> n2\n",
      nested + "n12 -- \"a label of a few words\" --> n5\nn10 --> n4\n",
      nested + "n12 -- \"x\" --> n5\nn10 -- \"a label of a few words\" --> n4\n",
  };
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    std::vector<graphics::Point> lines;
    std::vector<Rect> backs;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
        if (!s->fill && s->stroke == DiagramPaint::of(Role::edge))
          for (const graphics::Point &p : test::pointsAlong(*s->path)) lines.push_back(p);
        if (s->fill == DiagramPaint::of(Role::labelBackground)) backs.push_back(s->path->bounds());
      }
    ASSERT_FALSE(backs.empty()) << source;
    for (const Rect &back : backs) {
      double nearest = INFINITY;
      for (const graphics::Point &p : lines) {
        const double dx = std::max({back.minX() - p.x, p.x - back.maxX(), 0.0});
        const double dy = std::max({back.minY() - p.y, p.y - back.maxY(), 0.0});
        nearest = std::min(nearest, std::hypot(dx, dy));
      }
      // Within a short label's breadth: two labels of one pair of blocks stand side by side.
      EXPECT_LE(nearest, 60) << source.substr(source.size() - 80) << ": a label at " << back.minX() << ","
                             << back.minY();
    }
  }
}

TEST(BlockDiagramTest, ARowOfItsOwnChoosingWrapsBeforeItIsTooWideToRead) {
  // Without a column count every block stands in one row, until that row
  // is wider than a page's column shows at nearly its text's own size.
  const double widest = DiagramBudget::readableWidth;
  auto many = [](int count, const std::string &indent) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += indent + "n" + std::to_string(i) + "[\"a label long enough to wrap at two hundred points " +
             std::to_string(i) + "\"]\n";
    return out;
  };
  struct Case {
    std::string source;
    bool oneRow;
  } cases[] = {
      {"block-beta\n" + many(4, ""), true},
      {"block-beta\n" + many(6, ""), false},
      {"block-beta\n" + many(49, ""), false},
      {"block-beta\nblock:g\n" + many(49, "  ") + "end\n", false},
      {"block-beta\ncolumns 4\na b c\nblock:g\n" + many(49, "  ") + "end\n", false},
      {"block-beta\ncolumns 4\nblock:outer:2\nblock:g\n" + many(49, "  ") + "end\nx\nend\n", false},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    EXPECT_LE(scene.size.width, widest) << c.source.substr(0, 60);
    const std::u16string last = c.oneRow ? u"3" : u"5";
    EXPECT_EQ(frameOf(scene, u"a label long enough to wrap at two hundred points 0").minY() ==
                  frameOf(scene, u"a label long enough to wrap at two hundred points " + last).minY(),
              c.oneRow)
        << c.source.substr(0, 60);
  }
}

TEST(BlockDiagramTest, NestedCompositesOfTheirOwnColumnsStayWithinTheWidestRow) {
  // A composite that chooses its own columns passed its whole share on to
  // its members, its border not kept out: nested in a grid of given
  // columns, the borders added up past the widest row.
  const std::string source =
      "block-beta\ncolumns 6\nn0{{\"merge invoice render 0\"}}\nn1[\"B\"]\nblock:g2:2\ncolumns 2\n"
      "n2[[\"report update token 2\"]]\nspace\nn3[\"review signal 3\"]\nn4[/\"E\"/]\nn5[\"F\"]:6\n"
      "n6[/\"client update 6\"/]\nend\nn7(\"update 7\"):6\nn8{\"store 8\"}\nn9{\"update invoice<br>order 9\"}\n"
      "n10{{\"route 10\"}}\nblock:g11\nn11[(\"index 11\")]:1\nn12{{\"render review review 12\"}}\n"
      "n13[\"invoice index update 13\"]\nblock:g14:2\nn14{{\"render token signal 14\"}}\nn15[\"fetch 15\"]\n"
      "n16[[\"merge merge 16\"]]\nn17{{\"index review render 17\"}}\n"
      "n18([\"render ledger<br>queue store fetch 18\"])\nn19[\"signal update<br>index store route 19\"]\n"
      "n20[\"fetch 20\"]\nn21[\"render payment server 21\"]\nn22{\"route update account 22\"}\nend\nend\n";
  EXPECT_LE(sceneOf(source).size.width, double(DiagramBudget::columns) * 200);
}

// How near a line, by its points, comes to a frame (0 where it enters it).
double distance(const std::vector<graphics::Point> &line, const Rect &r) {
  double nearest = INFINITY;
  for (const graphics::Point &p : line)
    nearest = std::min(nearest, std::hypot(std::max({r.minX() - p.x, p.x - r.maxX(), 0.0}),
                                           std::max({r.minY() - p.y, p.y - r.maxY(), 0.0})));
  return nearest;
}

// The papers link labels stand on, in the links' order.
std::vector<Rect> linkLabelPapers(const DiagramScene &scene) {
  std::vector<Rect> papers;
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill == DiagramPaint::of(Role::labelBackground))
      papers.push_back(s->path->bounds());
  return papers;
}

TEST(BlockDiagramTest, ALinkLabelStandsOnItsOwnLineNearerThanAnyOther) {
  // Twelve blocks in four columns with eleven labelled links: "feed" stood
  // two rows from its link beside other links, "verify" above the top row.
  const std::string blocks = "block-beta\ncolumns 4\ngw[\"Gateway\"] auth[\"Auth\"] ord[\"Orders\"] pay[\"Payments\"]\n"
                             "inv[\"Inventory\"] ship[\"Shipping\"] mq[\"Queue\"] wh[\"Warehouse\"]\n"
                             "cat[\"Catalog\"] usr[\"Users\"] rep[\"Reports\"] mail[\"Mailer\"]\n";
  using Link = std::pair<std::u16string, std::u16string>;
  const std::vector<std::pair<std::string, Link>> shop = {
      {"gw -- \"checkout\" --> ord", {u"Gateway", u"Orders"}},  {"mq -- \"feed\" --> wh", {u"Queue", u"Warehouse"}},
      {"gw -- \"verify\" --> auth", {u"Gateway", u"Auth"}},     {"ord -- \"charge\" --> pay", {u"Orders", u"Payments"}},
      {"ord -- \"reserve\" --> inv", {u"Orders", u"Inventory"}}, {"inv -- \"dispatch\" --> ship", {u"Inventory", u"Shipping"}},
      {"ord -- \"publish\" --> mq", {u"Orders", u"Queue"}},     {"gw -- \"browse\" --> cat", {u"Gateway", u"Catalog"}},
      {"auth -- \"lookup\" --> usr", {u"Auth", u"Users"}},      {"wh -- \"summarise\" --> rep", {u"Warehouse", u"Reports"}},
      {"rep -- \"notify\" --> mail", {u"Reports", u"Mailer"}}};
  // The whole shop, its first links alone, and every other link.
  std::vector<std::vector<std::pair<std::string, Link>>> cases{shop, {shop.begin(), shop.begin() + 4}, {}};
  for (size_t i = 0; i < shop.size(); i += 2) cases.back().push_back(shop[i]);
  for (const auto &links : cases) {
    std::string source = blocks;
    for (const auto &[line, ends] : links) source += line + "\n";
    const DiagramScene scene = sceneOf(source);
    std::vector<std::vector<graphics::Point>> lines;
    for (const graphics::Path *line : test::edgeLines(scene)) lines.push_back(test::pointsAlong(*line, 1));
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_EQ(papers.size(), links.size()) << source;
    for (size_t k = 0; k < links.size(); ++k) {
      // Its own line: the one leaving the first block and entering the second.
      const Rect from = frameOf(scene, links[k].second.first), to = frameOf(scene, links[k].second.second);
      std::optional<size_t> own;
      for (size_t i = 0; i < lines.size(); ++i)
        if (distance({lines[i].front()}, from) < 15 && distance({lines[i].back()}, to) < 15) own = i;
      ASSERT_TRUE(own) << links[k].first;
      const double mine = distance(lines[*own], papers[k]);
      EXPECT_LE(mine, 4) << source << links[k].first << " stands " << mine << " pt from its line";
      for (size_t i = 0; i < lines.size(); ++i)
        if (i != *own)
          EXPECT_LT(mine, distance(lines[i], papers[k])) << source << links[k].first << " is as near another line";
    }
  }
}

TEST(BlockDiagramTest, ALabelBetweenBlocksColumnsApartWidensNoGap) {
  // Blocks a column apart, a wide block below the column between: the
  // gap after the first had widened for their link's label, though the
  // label stood in the free column between, a drawing wider for nothing.
  // Blocks in neighbouring columns still widen the gap between them.
  struct Case {
    std::string source;
    bool widens;
  };
  const std::string wide = "w[\"Interoperability considerations of one wide block\"]";
  const Case cases[] = {
      {"block-beta\ncolumns 3\na[\"Client\"] space b[\"Worker\"]\nspace " + wide +
           " space\na -- \"a label of a few words\" --> b\n",
       false},
      {"block-beta\ncolumns 4\na[\"Client\"] space space b[\"Worker\"]\nspace " + wide +
           " space space\nb -- \"a label of a few words\" --> a\n",
       false},
      {"block-beta\ncolumns 3\nblock:left\na[\"Client\"]\nend\nspace b[\"Worker\"]\nspace " + wide +
           " space\na -- \"a label of a few words\" --> b\n",
       false},
      {"block-beta\ncolumns 3\na[\"Client\"] " + wide + " b[\"Worker\"]\nspace m[\"Middle\"] space\n" +
           "a -- \"a label of a few words\" --> m\n",
       true},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const Rect a = outlineOf(scene, u"Client"), w = outlineOf(scene, u"Interoperability considerations of one wide block");
    // The gap before the middle column (a composite's margin with it):
    // narrow unless the label stands in it, then as wide as the label.
    const double gap = w.minX() - a.maxX();
    if (c.widens) {
      EXPECT_GT(gap, 80) << c.source;
      continue;
    }
    EXPECT_LT(gap, 40) << c.source;
    const Rect b = outlineOf(scene, u"Worker");
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_EQ(papers.size(), 1u) << c.source;
    // On the line or just beside it, between the two blocks.
    EXPECT_GE(papers[0].minX(), a.maxX()) << c.source;
    EXPECT_LE(papers[0].maxX(), b.minX()) << c.source;
    EXPECT_LT(papers[0].minY(), a.midY() + 4) << c.source;
    EXPECT_GT(papers[0].maxY(), a.midY() - 4) << c.source;
  }
}

TEST(BlockDiagramTest, EmptyColumnsAtARowsEndCostNoWidth) {
  // A grid given more columns than its rows fill leaves them empty at the
  // end, and the picture, cut to what it draws, never shows them: the gap
  // between two neighbours widens for their link's label as where the
  // columns given are just those filled, though the columns given, every
  // one drawn, would pass the width a page shows legibly. Also inside a
  // composite that fills only some of the top grid's columns.
  const std::string pair = "a[\"Client\"] b[\"Worker\"]\na -- \"a label of a few words\" --> b\n";
  for (const std::string &source : {"block-beta\ncolumns 2\n" + pair, "block-beta\ncolumns 40\n" + pair,
                                    "block-beta\ncolumns 40\nblock:g\ncolumns 2\n" + pair + "end\nc[\"Queue\"]\n"}) {
    const DiagramScene scene = sceneOf(source);
    const Rect a = outlineOf(scene, u"Client"), b = outlineOf(scene, u"Worker");
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_EQ(papers.size(), 1u) << source;
    EXPECT_GE(papers[0].minX(), a.maxX()) << source;
    EXPECT_LE(papers[0].maxX(), b.minX()) << source;
    EXPECT_LT(papers[0].minY(), a.midY()) << source;
    EXPECT_GT(papers[0].maxY(), a.midY()) << source;
  }
}

// The bounds of the letters drawn on a label's paper.
std::optional<Rect> lettersOn(const DiagramScene &scene, const Rect &paper) {
  std::optional<Rect> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *line = std::get_if<DiagramTextLine>(&item.payload); line && line->line && paper.contains(line->at)) {
      const Rect image = line->line->imageBounds();
      const Rect r{{line->at.x + image.minX(), line->at.y - image.maxY()}, image.size};
      out = out ? out->unionWith(r) : r;
    }
  return out;
}

// How near a label's letters the line from `from` to `to` comes, and how
// near the nearest other line.
std::pair<double, double> linesToLetters(const DiagramScene &scene, const Rect &letters, const Rect &from,
                                         const Rect &to) {
  double own = INFINITY, other = INFINITY;
  for (const graphics::Path *line : test::edgeLines(scene)) {
    const std::vector<graphics::Point> points = test::pointsAlong(*line, 1);
    const bool joins = distance({points.front()}, from) < 15 && distance({points.back()}, to) < 15;
    (joins ? own : other) = std::min(joins ? own : other, distance(points, letters));
  }
  return {own, other};
}

TEST(BlockDiagramTest, ALabelOverAnotherLineStandsThroughItsOwn) {
  struct Case {
    std::string source;
    size_t label;  // in the links' order
    std::u16string from, to;
  };
  const Case cases[] = {
      // Two links from one block to the next, a third leaving beside them
      // and turning down: the second label has no place clear of the other
      // lines. It stood with its line grazing its paper's margin, its text
      // a line's height off, over the corner of the third: read as the
      // third's.
      {"block-beta\ncolumns 2\nn0[\"ledger token review signal review index update review index token 0\"]:1\n"
       "n1[\\\"render render server cache order fetch index client fetch token cache order index index 1\"/]\n"
       "n2[\"C\"]\nn3[\"ledger queue 3\"]\nn4[\"client check 4\"]\n"
       "n5[\"Interoperabilityconsiderations5withoutanyspaces\"]\nspace\nn6[\\\"signal server 6\"/]\n"
       "n7[\"ship ship 7\"]\nblock:g8:2\ncolumns 2\nn8[\"ship 8\"]\nend\n"
       "n0 -- \"ship 200\" --> n1\nn0 --> n2\nn2 --> n3\nn4 --> n5\nn0 --> n6\nn3 --> n7\nn5 --> n8\n"
       "n5 --> n2\nn0 -- \"store update client 201\" --> n1\n",
       1, u"ledger token review signal review index update review index token 0",
       u"render render server cache order fetch index client fetch token cache order index index 1"},
      // A label three lines tall between two blocks, another link leaving
      // the first just below: its line ran through the room above its
      // letters, past them, so the label stood below it on the other
      // link's line.
      {"block-beta\ncolumns 6\nn1[/\"B\"/]:1\nn2[\"fetch route index 2\"]:1\nn4[\"Größe café 4\"]\n"
       "n5[\"merge client invoice 5\"]\nn6[\"ship fetch<br>fetch 6\"]\nspace\nn7(\"H\"):1\n"
       "n8[\"check update 8\"]\nn1 -- \"Interoperabilityconsiderations200withoutanyspaces\" --> n2\n"
       "n1 --> n8\nn11 --> n1\n",
       0, u"B", u"fetch route index 2"},
      // A short line between heads, across a gap four ways round run down:
      // its label on one line was wider than the room between the heads,
      // and stood beside the line over a way round. On two lines it fits.
      {"block-beta\ncolumns 6\nn0{{\"Interoperabilityconsiderations0withoutanyspaces\"}}\nspace\n"
       "n2[\"review route<br>cache payment token 2\"]:1\nn3[\"client server ship 3\"]\nn4([\"E\"]):2\n"
       "block:g5\ncolumns 3\nn5(((\"review 5\")))\nn6[\"fetch client 6\"]\n"
       "n7>\"signal update token 7\"]:2\nn8[/\"I\"/]\nend\n"
       "n9{{\"cache fetch update order index order token index review account report merge fetch update store 9\"}}\n"
       "n10[\"ship signal 10\"]\n"
       "n11[/\"server route server route client token fetch review invoice fetch 11\"/]\n"
       "n12[\"注文 確認 12\"]\nspace\nn14[\"O\"]\nn15[\"server update 15\"]\nspace:2\n"
       "n26[\"ledger check payment render store invoice cache ledger 26\"]\n"
       "n27[/\"route report<br>merge queue 27\"/]\n"
       "n3 -- \"ship review account payment queue fetch token check merge index check render 203\" --> n8\n"
       "n8 -- \"report 204\" --> n9\nn5 -- \"fetch 206\" --> n15\nn28 --> n8\n",
       1, u"I", u"cache fetch update order index order token index review account report merge fetch update store 9"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_GT(papers.size(), c.label) << c.source;
    const std::optional<Rect> letters = lettersOn(scene, papers[c.label]);
    ASSERT_TRUE(letters) << c.source;
    const auto [own, other] = linesToLetters(scene, *letters, frameOf(scene, c.from), frameOf(scene, c.to));
    // Its own line runs through its letters.
    EXPECT_EQ(own, 0) << c.source;
    EXPECT_LE(own, other) << c.source;
  }
}

TEST(BlockDiagramTest, AWayRoundKeepsOffTheLabelOfAShortLine) {
  // Neighbours in a composite whose gap stays narrow, the drawing as wide
  // as a page shows legibly: their link's label stands above its short
  // line. A way round from the first block to one further on ran along
  // the gutter there, through the label's letters, which read as the
  // way's. Either way round, and for a label whose head is at either end.
  const std::string grid =
      "block-beta\ncolumns 3\nblock:g0\ncolumns 3\n"
      "n0[\"Interoperabilityconsiderations0withoutanyspaces\"]\nn1[\"render fetch 1\"]\nn2[\"ship 2\"]\nend\n"
      "n4[\"ledger signal check cache fetch route report server token fetch index check update 4\"]\n"
      "n5[\"ship 5\"]\n";
  const std::string label = " -- \"update invoice review 201\" --> ";
  struct Case {
    std::string links;
    std::u16string from, to;
  };
  const Case cases[] = {
      {"n1" + label + "n2\nn1 --> n5\n", u"render fetch 1", u"ship 2"},
      {"n1" + label + "n2\nn5 --> n1\n", u"render fetch 1", u"ship 2"},
      {"n2" + label + "n1\nn1 --> n5\n", u"ship 2", u"render fetch 1"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(grid + c.links);
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_EQ(papers.size(), 1u) << c.links;
    const std::optional<Rect> letters = lettersOn(scene, papers[0]);
    ASSERT_TRUE(letters) << c.links;
    const auto [own, other] = linesToLetters(scene, *letters, frameOf(scene, c.from), frameOf(scene, c.to));
    EXPECT_LT(own, other) << c.links;
  }
}

TEST(BlockDiagramTest, ALabelBesideItsLineStandsNearerItThanAnyOther) {
  struct Case {
    std::string source;
    std::u16string from, to;  // the first label's link
  };
  const Case cases[] = {
      // A label beside its line, a way round passing just beyond its
      // paper's other side: its letters stood between the two lines, as
      // near the way as its own.
      {"block-beta\ncolumns 3\nn0[\"queue 0\"]\nn1[/\"index 1\"/]\nn2{{\"store client account 2\"}}\n"
       "n3[\"Interoperabilityconsiderations3withoutanyspaces\"]\nblock:g4:2\ncolumns 3\nn4[\"E\"]\n"
       "n5[(\"review הזמנה 5\")]\nend\nn0 -- \"client index payment 200\" --> n2\nn0 --> n1\nn0 --> n3\n"
       "n0 --> n4\nn0 --> n5\n",
       u"queue 0", u"store client account 2"},
      // A label six lines tall on a line across the top row: centred there
      // it stood past the picture's top, so it went beside the line, down
      // into the gap below, where the ways round ran through it.
      {"block-beta\ncolumns 3\nn0[\"ship client 0\"]\nn1[\"token 1\"]\nspace\nn2[\"account 2\"]\n"
       "n3[\"Größe café 3\"]\n"
       "n4([\"ship render merge review order queue server ship token payment token payment 4\"])\n"
       "n5[\"ship update 5\"]\nn6[/\"G\"/]:2\nn7[\"Größe café 7\"]\nblock:g8:2\ncolumns 1\n"
       "n8[\\\"payment 8\"/]\nend\n"
       "n0 -- \"update queue check client cache merge update index signal report signal token server signal "
       "fetch 200\" --> n1\n"
       "n1 --> n2\nn0 -- \"ship route client 201\" --> n3\nn0 --> n4\nn0 --> n5\nn0 --> n6\n"
       "n2 -- \"store update store 202\" --> n7\nn5 --> n2\nn5 --> n3\n",
       u"ship client 0", u"token 1"},
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const std::vector<Rect> papers = linkLabelPapers(scene);
    ASSERT_FALSE(papers.empty()) << c.source;
    const std::optional<Rect> letters = lettersOn(scene, papers[0]);
    ASSERT_TRUE(letters) << c.source;
    const auto [own, other] = linesToLetters(scene, *letters, frameOf(scene, c.from), frameOf(scene, c.to));
    EXPECT_LT(own, other) << c.source;
  }
}

TEST(BlockDiagramTest, ACompositeIsAtLeastAsWideAsItsTitle) {
  // A composite of one narrow member was as narrow as the member: its
  // outline struck through the title that stood out past it.
  for (const std::string &columns : {"1", "2"}) {
    const std::string source = "block-beta\ncolumns " + columns + "\ntop[\"Storefront\"]:" + columns +
                               "\nblock:grp[\"Order processing in the fulfilment centre of the northern region\"]:" +
                               columns + "\nm0[\"Web App\"]\nend\ntop --> m0\n";
    const DiagramScene scene = sceneOf(source);
    const Rect frame = frameOf(scene, u"Order processing in the fulfilment centre of the northern region");
    for (const auto &[index, box] : test::textBoxes(scene))
      if (box.midY() > frame.minY() && box.midY() < frame.minY() + 60)
        EXPECT_TRUE(test::within(box, frame)) << source << "a title line stands out of its frame at " << box.minX();
  }
}

TEST(BlockDiagramTest, WaysPastTheLegibleWidthGoThroughEmptyCellsBeforeRoundTheOutside) {
  // A grid already as wide as a page shows its text legibly, its right
  // column a composite of full-width blocks: the ways between blocks of
  // that column had gone round the drawing's outside, each a lane wider,
  // where they could run down through the empty cell beside the column.
  const DiagramScene scene = sceneOf(
      "block-beta\ncolumns 3\n"
      "n1([\"order queue 1\"])\nn2[[\"order طلب 2\"]]\nspace\n"
      "block:g3\ncolumns 3\nn5[\"Interoperabilityconsiderations5withoutanyspaces\"]\nend\n"
      "n7((\"ledger 7\"))\n"
      "block:g8\n"
      "block:g9:2\nn9[\"Interoperabilityconsiderations9withoutanyspaces\"]\nn10[\"index queue<br>cache queue 10\"]\nend\n"
      "n13[\"token store 13\"]\nn15[\"P\"]\n"
      "block:g16\nn20[\"account client<br>check token 20\"]\nn21[\"fetch cache 21\"]\nend\n"
      "end\n"
      "n19 -- \"signal 204\" --> n20\n"
      "n13 -- \"ledger merge ship index cache report check ledger token order payment queue server ship order 205\" --> n21\n"
      "n5 --> n21\nn13 --> n21\nn9 --> n21\nn21 --> n10\n");
  // What the grid draws (blocks and composites, not heads), and every
  // line within it.
  std::optional<Rect> grid;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->fill != DiagramPaint::of(Role::edge))
      grid = grid ? grid->unionWith(s->path->bounds()) : s->path->bounds();
  ASSERT_TRUE(grid);
  for (const graphics::Path *line : test::edgeLines(scene))
    for (const graphics::Point &p : test::pointsAlong(*line)) EXPECT_LE(p.x, grid->maxX() + 1) << "a way round the outside";
  for (const auto &[a, b] : test::linesRunningTogether(scene)) ADD_FAILURE() << "lines " << a << " and " << b << " run together";
}

}  // namespace
}  // namespace lumard
