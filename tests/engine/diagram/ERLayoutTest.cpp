#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "DiagramLabels.h"
#include "SourceBuilder.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/text/TextRows.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/er/ERLayout.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using test::labelNamed;
using test::labelText;
using ERLayout::Cardinality;
using ERLayout::Table;

DiagramScene sceneOf(const std::string &mermaid) {
  return ERLayout::scene(DiagramSource::parse(mermaid), labelText());
}

// The table of the diagram's first entity.
Table tableOf(const std::string &mermaid) {
  const DiagramSource source = DiagramSource::parse(mermaid);
  std::vector<LumardDiagramElement> attributes;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2 && e.parent == 1) attributes.push_back(e);
  return ERLayout::measure(source.text(source.elements[1].id), attributes, source, labelText());
}

std::vector<const DiagramShape *> shapes(const DiagramScene &scene) {
  std::vector<const DiagramShape *> out;
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) out.push_back(s);
  return out;
}

std::vector<Point> pointsOf(const graphics::Path &path) {
  std::vector<Point> out;
  for (const auto &e : path.elements())
    if (e.kind == PathElementKind::moveTo || e.kind == PathElementKind::lineTo) out.push_back(e.points[0]);
  return out;
}

bool near(Point a, Point b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }

// A table's loops nest: each loop's ends a foot's room farther apart than
// the one inside it's, so no two ends of the table's lines meet and each
// foot has its own place, where every loop had stood at one place.
TEST(ERLayout, NestedLoopsEndsStandAFootApart) {
  const char *const cases[] = {
      "erDiagram\n  CUSTOMER ||--o{ CUSTOMER : refers\n  CUSTOMER }|--|| CUSTOMER : manages\n"
      "  CUSTOMER ||--|{ ORDER : places\n",
      "erDiagram\n  direction LR\n  A ||--o{ A : one\n  A |o--|| A : two\n  A }o--o{ A : three\n  A ||--|| B : has\n",
  };
  for (const char *mermaid : cases) {
    SCOPED_TRACE(mermaid);
    const DiagramScene scene = sceneOf(mermaid);
    // The relationship lines' ends (each drawn in two parts, split at its
    // label): those at a table, where a marker stands.
    std::vector<Point> ends;
    for (const DiagramShape *s : shapes(scene)) {
      if (s->fill || s->lineWidth != 1.3 || s->path->elements().size() < 2) continue;
      // Markers (a foot, a bar, a ring) are drawn small over the lines.
      const graphics::Rect bounds = s->path->bounds();
      if (bounds.width() < 20 && bounds.height() < 20) continue;
      const auto &last = s->path->elements().back();
      ends.push_back(s->path->elements().front().points[0]);
      ends.push_back(last.kind == PathElementKind::curveTo ? last.points[2] : last.points[0]);
    }
    std::vector<Point> atTables;
    for (const Point p : ends) {
      size_t shared = 0;
      for (const Point q : ends) shared += std::hypot(p.x - q.x, p.y - q.y) < 1;
      if (shared == 1) atTables.push_back(p);  // a label's split point is two parts' end
    }
    ASSERT_GE(atTables.size(), 6u);
    for (size_t i = 0; i < atTables.size(); ++i)
      for (size_t j = i + 1; j < atTables.size(); ++j)
        EXPECT_GE(std::hypot(atTables[i].x - atTables[j].x, atTables[i].y - atTables[j].y), 16) << i << " " << j;
  }
}

TEST(ERLayout, AnEntityWithoutAttributesIsATitleBar) {
  for (const char *name : {"A", "CUSTOMER_WITH_A_RATHER_LONG_NAME"}) {
    const DiagramScene scene = sceneOf(std::string("erDiagram\n  ") + name + "\n");
    const DiagramText::Block title = labelText().block(name, false, true);
    const DiagramScene::Label *l = labelNamed(scene, std::u16string(name, name + strlen(name)));
    ASSERT_TRUE(l) << name;
    EXPECT_EQ(l->frame.size.width, std::ceil(std::max(title.size.width + 32, 80.0))) << name;
    EXPECT_EQ(l->frame.size.height, std::ceil(title.size.height + 16)) << name;
    for (const DiagramShape *s : shapes(scene)) {
      EXPECT_NE(s->lineWidth, 0.75) << "no row separators";
      EXPECT_NE(s->fill, std::optional(DiagramPaint::of(Role::labelBackground))) << "no stripes";
    }
  }
}

TEST(ERLayout, CellsFollowTheKeyAndCommentSplit) {
  const Table t = tableOf(
      "erDiagram\n  A {\n    string name PK\n    int count \"how many\"\n    lonely\n    date at FK \"x\"\n  }\n");
  ASSERT_EQ(t.rows.size(), 4u);
  struct Row { bool type, name, keys, comment; };
  const Row expected[] = {{true, true, true, false}, {true, true, false, true}, {false, true, false, false},
                          {true, true, true, true}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(!t.rows[i][Table::type].empty(), expected[i].type);
    EXPECT_EQ(!t.rows[i][Table::name].empty(), expected[i].name);
    EXPECT_EQ(!t.rows[i][Table::keys].empty(), expected[i].keys);
    EXPECT_EQ(!t.rows[i][Table::comment].empty(), expected[i].comment);
  }
  // Keys are bold: wider than the same text in the regular cell font.
  const text::Font regular = labelText().font.withSize(0.9 * labelText().font.size());
  text::Attributes plain;
  plain.font = regular;
  const double regularWidth = text::Line::make(text::AttributedString(u"PK", plain)).typographicBounds().width;
  EXPECT_GT(t.rows[0][Table::keys].front()->typographicBounds().width, regularWidth);
  EXPECT_EQ(t.rowHeight, (regular.ascent() + regular.descent()) * 1.5);

  // A style ending in the separator shows the keys and no comment; a second
  // separator stays in the comment.
  test::SourceBuilder b(DiagramSource::Kind::er);
  b.add(0);
  const uint32_t entity = b.add(1, "E", "E");
  std::vector<LumardDiagramElement> attributes{b[b.add(2, "n", "t", "PK\x1f")], b[b.add(2, "n", "t", "\x1f" "a\x1f" "b")]};
  for (auto &a : attributes) a.parent = entity;
  const Table u = ERLayout::measure("E", attributes, b.source, labelText());
  EXPECT_TRUE(!u.rows[0][Table::keys].empty() && u.rows[0][Table::comment].empty());
  EXPECT_TRUE(u.rows[1][Table::keys].empty() && !u.rows[1][Table::comment].empty());
  EXPECT_EQ(u.rows[1][Table::comment].front()->range().length, 3);
}

TEST(ERLayout, HugeCellsAreCutAndManyAttributesCounted) {
  // A row is one line high: a comment of 200,000 characters is cut with
  // "…" at the widest line any diagram text has. Past the rows a diagram
  // stacks, one row counts the attributes left out.
  const Table wide = tableOf("erDiagram\nE {\n  int a \"" + std::string(200'000, 'x') + "\"\n}");
  EXPECT_LE(wide.columns[3], TextRows::widestLine);
  ASSERT_EQ(wide.rows.size(), 1u);
  ASSERT_EQ(wide.rows[0][3].size(), 1u);
  EXPECT_LT(wide.rows[0][3].front()->range().length, 200'000);
  std::string many = "erDiagram\nE {\n";
  for (int i = 0; i < 5'000; ++i) many += "  int a" + std::to_string(i) + "\n";
  const Table tall = tableOf(many + "}");
  ASSERT_EQ(tall.rows.size(), DiagramBudget::rows + 1);
  EXPECT_EQ(size_t(tall.rows.back()[0].front()->range().length), std::u16string(u"\u2026 and 2,000 more attributes").size());
}

TEST(ERLayout, NarrowCellsWrapIntoTallerRows) {
  // Within a narrow cell width a long comment wraps onto lines no wider,
  // its row growing by a line each; the rows under it move down with it,
  // and a huge one keeps about one widest line's worth of text.
  const std::string comment = "report ship review update invoice token index cache update payment merge store route";
  const std::string mermaid = "erDiagram\nE {\n  int a PK \"" + comment + "\"\n  int b\n}";
  const DiagramSource source = DiagramSource::parse(mermaid);
  std::vector<LumardDiagramElement> attributes;
  for (const LumardDiagramElement &e : source.elements)
    if (e.kind == 2) attributes.push_back(e);
  struct Case {
    double width;
    bool wraps;
  };
  for (const Case c : {Case{TextRows::widestLine, false}, Case{150, true}, Case{90, true}}) {
    SCOPED_TRACE(c.width);
    const Table t = ERLayout::measure("E", attributes, source, labelText(), c.width);
    const Table::Cell &cell = t.rows[0][Table::comment];
    ASSERT_FALSE(cell.empty());
    EXPECT_EQ(cell.size() > 1, c.wraps);
    EXPECT_LE(t.columns[Table::comment], c.width);
    EXPECT_EQ(t.height(0), t.rowHeight + double(cell.size() - 1) * t.lineHeight);
    EXPECT_EQ(t.height(1), t.rowHeight);
    const std::vector<double> tops = ERLayout::rules(t, {{0, 0}, t.size});
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_DOUBLE_EQ(tops[1] - tops[0], t.height(0));
    EXPECT_LE(tops[1] + t.height(1), t.size.height);
    // Each drawn line of the comment stands inside its row.
    size_t drawn = 0;
    for (const DiagramItem &item : ERLayout::draw(t, {{0, 0}, t.size}, CSSStyle()))
      if (auto *l = std::get_if<DiagramTextLine>(&item.payload); l && l->line->range().length > 3) {
        ++drawn;
        EXPECT_GT(l->at.y, tops[0]);
        EXPECT_LT(l->at.y, tops[1]);
      }
    EXPECT_EQ(drawn, cell.size());
  }
  std::string words;
  for (int i = 0; i < 40'000; ++i) words += "word ";
  const DiagramSource big = DiagramSource::parse("erDiagram\nE {\n  int a \"" + words + "\"\n}");
  std::vector<LumardDiagramElement> one;
  for (const LumardDiagramElement &e : big.elements)
    if (e.kind == 2) one.push_back(e);
  const Table huge = ERLayout::measure("E", one, big, labelText(), 100);
  const Table::Cell &cut = huge.rows[0][Table::comment];
  EXPECT_EQ(cut.size(), size_t(std::ceil(TextRows::widestLine / 100)));
  EXPECT_LE(huge.columns[Table::comment], 100);
}

TEST(ERLayout, EmptyColumnsTakeNoRoom) {
  const Table t = tableOf("erDiagram\n  E {\n    string a\n    int bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n  }\n");
  EXPECT_EQ(t.columns[Table::keys], 0);
  EXPECT_EQ(t.columns[Table::comment], 0);
  const double columns = t.columns[Table::type] + t.columns[Table::name] + 2 * 16;
  EXPECT_EQ(t.size.width, std::ceil(std::max({t.title.size.width + 32, columns, 80.0})));
  EXPECT_EQ(t.size.height, std::ceil(t.title.size.height + 16 + 2 * t.rowHeight));
}

TEST(ERLayout, RowsAreStripedAndSeparatedAndShareSpareWidth) {
  const std::string name = "A_TITLE_MUCH_WIDER_THAN_ITS_TWO_NARROW_COLUMNS";
  const Table t = tableOf("erDiagram\n  " + name + " {\n    int a\n    int b\n    int c\n    int d\n  }\n");
  const Rect rect{{10, 20}, t.size};
  const std::vector<DiagramItem> items = ERLayout::draw(t, rect, CSSStyle());
  const double header = t.title.size.height + 16;
  std::vector<double> stripes, separators;
  std::vector<Point> cells;
  for (const DiagramItem &item : items) {
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
      if (s->fill == std::optional(DiagramPaint::of(Role::labelBackground))) stripes.push_back(s->path->bounds().minY());
      if (s->lineWidth == 0.75) separators.push_back(pointsOf(*s->path)[0].y);
    } else if (auto *l = std::get_if<DiagramTextLine>(&item.payload)) {
      if (l->line->range().length == 1) cells.push_back(l->at);
    }
  }
  ASSERT_EQ(stripes.size(), 2u);
  EXPECT_DOUBLE_EQ(stripes[0], 20 + header + t.rowHeight);
  EXPECT_DOUBLE_EQ(stripes[1], 20 + header + 3 * t.rowHeight);
  ASSERT_EQ(separators.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(separators[i], 20 + header + i * t.rowHeight);
  // Two shown columns share what the title leaves over; each cell stays 8
  // in from its column's left edge.
  const double spare = (t.size.width - (32 + t.columns[Table::type] + t.columns[Table::name])) / 2;
  ASSERT_GT(spare, 0);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_DOUBLE_EQ(cells[0].x, 10 + t.columns[Table::type] + 16 + spare + 8);
}

TEST(ERLayout, MarkersFollowTheirTable) {
  // Tip at the origin, the line leaving along +x: n = (0, -1).
  struct Case {
    Cardinality kind;
    std::vector<Point> strokes;
    std::optional<double> ring;
  };
  const std::vector<Point> foot{{0, -8}, {12, 0}, {0, 8}, {0, 0}, {12, 0}};
  auto with = [](std::vector<Point> a, std::vector<Point> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {Cardinality::none, {}, std::nullopt},
      {Cardinality::zeroOrOne, {{8, -7}, {8, 7}}, 20},
      {Cardinality::exactlyOne, {{8, -7}, {8, 7}, {14, -7}, {14, 7}}, std::nullopt},
      {Cardinality::zeroOrMore, foot, 22},
      {Cardinality::oneOrMore, with(foot, {{18, -7}, {18, 7}}), std::nullopt},
      {Cardinality::one, {{8, -7}, {8, 7}}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.kind));
    const std::vector<DiagramItem> items = ERLayout::marker(c.kind, {0, 0}, {100, 0});
    if (c.strokes.empty()) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), c.ring ? 2u : 1u);
    const DiagramShape &s = std::get<DiagramShape>(items[0].payload);
    EXPECT_FALSE(s.fill);
    EXPECT_EQ(s.lineWidth, 1.3);
    const std::vector<Point> got = pointsOf(*s.path);
    ASSERT_EQ(got.size(), c.strokes.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(near(got[i], c.strokes[i])) << i;
    if (c.ring) {
      const DiagramShape &r = std::get<DiagramShape>(items[1].payload);
      EXPECT_EQ(r.fill, std::optional(DiagramPaint::of(Role::labelBackground)));
      const Rect box = r.path->bounds();
      EXPECT_NEAR(box.midX(), *c.ring, 1e-6);
      EXPECT_NEAR(box.size.width, 10, 1e-6);
    }
  }
  for (int raw = 6; raw < 16; ++raw) EXPECT_FALSE(ERLayout::cardinality(uint8_t(raw))) << raw;
  EXPECT_EQ(ERLayout::cardinality(4), Cardinality::oneOrMore);
}

// Two entities and one relationship between them, with `shape` and `flags`
// as given; no parser writes every code.
DiagramScene related(uint8_t shape, uint8_t flags, std::string_view label = "") {
  test::SourceBuilder b(DiagramSource::Kind::er);
  b.add(0);
  const uint32_t a = b.add(1, "", "A"), c = b.add(1, "", "B");
  const uint32_t r = b.add(3, label);
  b[r].a = a;
  b[r].b = c;
  b[r].shape = shape;
  b[r].flags = flags;
  return ERLayout::scene(b.source, labelText());
}

TEST(ERLayout, HalvesAreDashedByTheirFlag) {
  const std::vector<double> dashed{5, 4}, solid;
  const std::tuple<uint8_t, std::vector<double>, std::vector<double>> cases[] = {
      {0, solid, solid}, {1, dashed, solid}, {2, solid, dashed}, {3, dashed, dashed}};
  for (const auto &[flags, first, second] : cases) {
    SCOPED_TRACE(int(flags));
    const DiagramScene scene = related(0, flags);
    const std::vector<const DiagramShape *> s = shapes(scene);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0]->dash, first);
    EXPECT_EQ(s[1]->dash, second);
    EXPECT_EQ(s[0]->stroke, std::optional(DiagramPaint::of(Role::edge)));
    EXPECT_EQ(s[0]->lineWidth, 1.3);
  }
}

TEST(ERLayout, UnknownCardinalitiesDrawNoMarkerAtTheirEnd) {
  // Two halves, then the markers, then the tables' items.
  auto markerItems = [](const DiagramScene &scene) {
    size_t n = 0;
    for (size_t i = 2; i < scene.items.size(); ++i) {
      auto *s = std::get_if<DiagramShape>(&scene.items[i].payload);
      if (!s || s->stroke != std::optional(DiagramPaint::of(Role::edge))) break;
      ++n;
    }
    return n;
  };
  EXPECT_EQ(markerItems(related(0x00, 0)), 0u);
  EXPECT_EQ(markerItems(related(0x60, 0)), 0u);
  EXPECT_EQ(markerItems(related(0xf3, 0)), 2u);  // foot and ring at b
  EXPECT_EQ(markerItems(related(0x2f, 0)), 1u);  // two bars at a
  EXPECT_EQ(markerItems(related(0x13, 0)), 4u);
}

TEST(ERLayout, MarkersOnSlantingLinesStandClearOfTheirTables) {
  // One table related to several side by side: the outer lines slant, and
  // a marker laid across a slanting end dipped a prong or bar into the
  // table, drawn over it.
  const char *sources[] = {
      "erDiagram\n  TA ||--o{ TB : x\n  TA }|--|{ TC : y\n  TA |o--o| TD : z\n  TA }o--|| TE : w\n",
      "erDiagram\n  direction LR\n  TA ||--o{ TB : x\n  TA }|--|{ TC : y\n  TA |o--o| TD : z\n  TA }o--|| TE : w\n",
      "erDiagram\n  TB }o--|| TA : x\n  TC }|--|| TA : y\n  TD ||--|| TA : z\n",
  };
  for (const char *source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    std::vector<Rect> tables;
    for (const DiagramScene::Label &l : scene.labels)
      if (l.text.size() == 2) tables.push_back(l.frame);
    ASSERT_GE(tables.size(), 4u);
    int markers = 0;
    for (const DiagramItem &item : scene.items) {
      auto *s = std::get_if<DiagramShape>(&item.payload);
      const Rect box = s ? s->path->bounds() : Rect{};
      if (!s || s->stroke != std::optional(DiagramPaint::of(Role::edge)) || std::max(box.width(), box.height()) > 30)
        continue;
      ++markers;
      for (const auto &e : s->path->elements())
        for (const Point p : e.points)
          for (const Rect &t : tables) EXPECT_FALSE(t.insetBy(0.5, 0.5).contains(p)) << p.x << ", " << p.y;
    }
    EXPECT_GE(markers, 6);
  }
}

TEST(ERLayout, MarkersOfEndsOnOneSideStandApart) {
  // Relationships that the engine ends on one point of a table's side
  // stand a marker's width apart there: their feet and bars lay on one
  // another, which end belonged to which line lost.
  const char *sources[] = {
      "erDiagram\n  TA ||--o{ TB : x\n  TA |o--|{ TB : y\n",
      "erDiagram\n  TA ||--o{ TB : x\n  TA }|--|{ TB : y\n  TA ||--|| TB : z\n",
      "erDiagram\n  direction LR\n  TA ||--o{ TB : x\n  TA }o--|{ TB : y\n",
  };
  for (const char *source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    // Marker strokes: the edge-coloured unfilled shapes no longer than a marker.
    std::vector<Rect> marks;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill &&
          s->stroke == std::optional(DiagramPaint::of(Role::edge)) && s->dash.empty()) {
        const Rect box = s->path->bounds();
        if (std::max(box.width(), box.height()) <= 30) marks.push_back(box);
      }
    ASSERT_GE(marks.size(), 4u);
    for (size_t i = 0; i < marks.size(); ++i)
      for (size_t j = i + 1; j < marks.size(); ++j)
        EXPECT_FALSE(marks[i].insetBy(0.5, 0.5).intersects(marks[j])) << i << " " << j;
  }
}

// Lines fanning out of one table to tables spread beside one another turn
// onto their ways across the gap below it; a line that turned within its
// marker's reach bent the ring and the foot aside, along the lines beside
// it. Each leaves the table straight for its marker's length.
TEST(ERLayout, LinesLeaveATableStraightForTheirMarkers) {
  const char *sources[] = {
      "erDiagram\n  TA |o--o{ TB : x\n  TA |o--o{ TC : y\n  TA }o--o{ TD : z\n  TA }o--|| TE : w\n"
      "  TB {\n    string aaaaaaaaaaaaaaaaaaaaaaaaaaa\n  }\n  TE {\n    string aaaaaaaaaaaaaaaaaaaaaaaaaaa\n  }\n",
      "erDiagram\n  TB }o--o| TA : x\n  TC }o--o{ TA : y\n  TD ||--o{ TA : z\n"
      "  TB {\n    string aaaaaaaaaaaaaaaaaaaaaaaaaaa\n  }\n  TD {\n    string aaaaaaaaaaaaaaaaaaaaaaaaaaa\n  }\n",
      "erDiagram\n  direction LR\n  TA |o--o{ TB : x\n  TA |o--o{ TC : y\n  TA }o--o{ TD : z\n",
  };
  constexpr double markerReach = 25;  // a ring's far side, the shortest of these markers
  for (const char *source : sources) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    std::optional<Rect> table;
    for (const DiagramScene::Label &l : scene.labels)
      if (l.text == u"TA") table = l.frame;
    ASSERT_TRUE(table);
    int lines = 0;
    for (const DiagramItem &item : scene.items) {
      auto *s = std::get_if<DiagramShape>(&item.payload);
      if (!s || s->stroke != std::optional(DiagramPaint::of(Role::edge)) || s->fill) continue;
      const Rect box = s->path->bounds();
      if (std::max(box.width(), box.height()) <= 30) continue;  // a marker
      const std::vector<Point> points = FlowchartLayout::samples(*s->path, 1);
      // The end on the table's side, and the way out of it.
      for (const Point end : {points.front(), points.back()}) {
        const double dx = std::max({table->minX() - end.x, end.x - table->maxX(), 0.0});
        const double dy = std::max({table->minY() - end.y, end.y - table->maxY(), 0.0});
        if (std::hypot(dx, dy) > 1) continue;
        ++lines;
        const bool sideways = std::abs(end.x - table->minX()) < 1 || std::abs(end.x - table->maxX()) < 1;
        for (const Point p : points) {
          const double out = sideways ? std::abs(p.x - end.x) : std::abs(p.y - end.y);
          const double across = sideways ? std::abs(p.y - end.y) : std::abs(p.x - end.x);
          if (out < markerReach) EXPECT_LT(across, 1) << end.x << ", " << end.y << " at " << p.x << ", " << p.y;
        }
      }
    }
    EXPECT_GE(lines, 3);
  }
}

TEST(ERLayout, LabelsAndDescription) {
  const DiagramScene unlabelled = related(0x22, 0);  // bars only: no filled rings
  EXPECT_EQ(unlabelled.labels.size(), 2u);
  EXPECT_EQ(unlabelled.description, u"Entity relationship diagram. Entities: A, B. Relationships: A to B");
  for (const DiagramShape *s : shapes(unlabelled))
    EXPECT_NE(s->fill, std::optional(DiagramPaint::of(Role::labelBackground))) << "a label box";

  const DiagramScene scene = sceneOf("erDiagram\n  b\n  A ||--o{ a : has\n");
  EXPECT_EQ(scene.description, u"Entity relationship diagram. Entities: A, a, b. Relationships: A to a (has)");
  const DiagramScene::Label *has = labelNamed(scene, u"has");
  ASSERT_TRUE(has);
  EXPECT_EQ(scene.labels.front().text, u"has") << "relationship labels come before the tables";
  // Aliases name their entity; the description sorts by scalar value.
  const DiagramScene aliased = sceneOf("erDiagram\n  p[\"Émile\"]\n  q[Zoë]\n  r[\"Ann\"]\n  accDescr: people\n");
  EXPECT_EQ(aliased.description, u"Entity relationship diagram: people. Entities: Ann, Zoë, Émile");
  EXPECT_EQ(sceneOf("erDiagram\n").description, u"Entity relationship diagram");
}

TEST(ERLayout, GroupsAreBoxesOfTheirColoursOnly) {
  // X names no group: the style statement is pointed at one by hand.
  DiagramSource source = DiagramSource::parse(
      "erDiagram\n  classDef default fill:#f00\n  subgraph Empty [An empty group]\n  end\n"
      "  subgraph Outer\n    subgraph Inner\n      A\n    end\n  end\n  style X fill:#0f0,stroke-width:9px\n");
  for (LumardDiagramElement &e : source.elements)
    if (e.kind == 7) e.a = 3;
  ASSERT_EQ(source.text(source.elements[3].label), "Outer");
  const DiagramScene scene = ERLayout::scene(source, labelText());
  const DiagramText::Block title = labelText().block("An empty group", false, true);
  const DiagramScene::Label *empty = labelNamed(scene, u"An empty group");
  ASSERT_TRUE(empty);
  EXPECT_NEAR(empty->frame.size.width, title.size.width + 32, 1e-6);
  EXPECT_NEAR(empty->frame.size.height, title.size.height + 32, 1e-6);
  std::vector<const DiagramShape *> boxes;
  for (const DiagramShape *s : shapes(scene))
    if (s->stroke && (*s->stroke == DiagramPaint::of(Role::clusterStroke))) boxes.push_back(s);
  ASSERT_EQ(boxes.size(), 3u);
  // Outermost first; "default" colours the entity, never a group.
  EXPECT_EQ(boxes[0]->fill, std::optional(DiagramPaint::of(Role::clusterFill)));
  EXPECT_EQ(boxes[1]->fill, std::optional(DiagramPaint::custom(*CSSStyle::color("#0f0"))));
  EXPECT_EQ(boxes[1]->lineWidth, 1);
  EXPECT_EQ(boxes[2]->fill, std::optional(DiagramPaint::of(Role::clusterFill)));
  const Rect outer = boxes[1]->path->bounds(), inner = boxes[2]->path->bounds();
  EXPECT_TRUE(outer.contains(inner.origin)) << "the enclosing box comes first";
  bool red = false;
  for (const DiagramShape *s : shapes(scene)) red |= s->fill == std::optional(DiagramPaint::custom(*CSSStyle::color("#f00")));
  EXPECT_TRUE(red);
}

TEST(ERLayout, CyclicAndDeepGroupParentsAreSafe) {
  // Two groups naming each other, an entity inside one of them.
  test::SourceBuilder b(DiagramSource::Kind::er);
  b.add(0);
  const uint32_t g1 = b.add(4, "G1"), g2 = b.add(4, "G2"), e = b.add(1, "", "E");
  b[g1].parent = g2;
  b[g2].parent = g1;
  b[e].parent = g1;
  const DiagramScene scene = ERLayout::scene(b.source, labelText());
  EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height));
  EXPECT_TRUE(labelNamed(scene, u"E") && labelNamed(scene, u"G1") && labelNamed(scene, u"G2"));

  // Depths in one pass: a deep chain of groups is drawn outermost first,
  // as deep as the budget's nesting; the entity deeper still is named.
  std::string deep = "erDiagram\n";
  for (int i = 0; i < 300; ++i) deep += "subgraph g" + std::to_string(i) + "\n";
  deep += "X\n";
  for (int i = 0; i < 300; ++i) deep += "end\n";
  const DiagramScene nested = sceneOf(deep);
  ASSERT_GE(nested.labels.size(), DiagramBudget::nesting);
  EXPECT_EQ(nested.labels[0].text, u"g0");
  EXPECT_EQ(nested.labels[DiagramBudget::nesting - 1].text, u"g63");
  EXPECT_NE(nested.description.find(u"Entities: X"), std::u16string::npos);
}

}  // namespace
}  // namespace lumard
