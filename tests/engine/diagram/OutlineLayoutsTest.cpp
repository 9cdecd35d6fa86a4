// Mind maps, kanban boards and Ishikawa diagrams: the outline tree, the two
// own outlines, and the scenes' geometry, colours and descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ChartScenes.h"
#include "DrawingSupport.h"
#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/outline/OutlineLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

std::string utf8(const std::u16string &s) { return std::string(s.begin(), s.end()); }

const DiagramScene::Label &label(const DiagramScene &scene, const std::string &text) {
  for (const DiagramScene::Label &l : scene.labels)
    if (utf8(l.text) == text) return l;
  ADD_FAILURE() << "no label " << text;
  static const DiagramScene::Label none;
  return none;
}

// The shapes of a scene, in order.
std::vector<const DiagramShape *> shapes(const DiagramScene &scene) {
  std::vector<const DiagramShape *> out;
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) out.push_back(s);
  return out;
}

// The text lines drawn inside a rectangle.
std::vector<const DiagramTextLine *> linesIn(const DiagramScene &scene, const Rect &r) {
  std::vector<const DiagramTextLine *> out;
  for (const DiagramItem &item : scene.items)
    if (auto *t = std::get_if<DiagramTextLine>(&item.payload))
      if (r.insetBy(-1, -1).contains(t->at)) out.push_back(t);
  return out;
}

TEST(OutlineTree, ChildrenAttributesAndShapes) {
  const DiagramSource mind = DiagramSource::parse("mindmap\nr\n a\n b\n  b1\n c @{ k: 1, k: 2, j: 3 }\n");
  const OutlineLayouts::Tree tree(mind);
  EXPECT_EQ(tree.of(std::nullopt), (std::vector<uint32_t>{0}));
  EXPECT_EQ(tree.of(0u), (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_FALSE(tree.children.contains(1u));
  ASSERT_TRUE(tree.attribute(4, "k"));
  EXPECT_EQ(*tree.attribute(4, "k"), "2");
  EXPECT_EQ(tree.attributes.at(4).size(), 2u);

  const OutlineLayouts::Tree board(DiagramSource::parse("kanban\nA\nB\n"));
  EXPECT_EQ(board.of(std::nullopt), (std::vector<uint32_t>{0, 1}));

  EXPECT_EQ(OutlineLayouts::shape(6), OutlineLayouts::Shape::hexagon);
  EXPECT_FALSE(OutlineLayouts::shape(7));
  EXPECT_FALSE(OutlineLayouts::shape(255));
}

TEST(OutlineTree, BangAndCloud) {
  const Rect r{{0, 0}, {100, 60}};
  const graphics::Path bang = OutlineLayouts::bang(r);
  const auto &e = bang.elements();
  ASSERT_EQ(e.size(), 29u);  // a move, 27 lines, the close
  EXPECT_EQ(e[0].points[0], (Point{100, 30}));
  EXPECT_NEAR(e[1].points[0].x, 88.02, 0.05);
  EXPECT_NEAR(e[1].points[0].y, 35.21, 0.05);

  const graphics::Path cloud = OutlineLayouts::cloud(r);
  const auto &c = cloud.elements();
  ASSERT_EQ(c.size(), 11u);  // a move, 9 curves, the close
  EXPECT_NEAR(c[0].points[0].x, 93.0, 1e-9);
  EXPECT_NEAR(c[0].points[0].y, 30.0, 1e-9);
  EXPECT_GT(cloud.controlPointBounds().maxX(), 100);
  EXPECT_LE(cloud.bounds().maxX(), 100.01);
}

TEST(MindmapLayout, SidesSpacingAndColours) {
  const DiagramScene scene = OutlineLayouts::mindmap(
      DiagramSource::parse("mindmap\n  root((Centre))\n    Idea A\n      Detail\n      More\n    Idea B\n    Idea C\n"),
      labelText());
  EXPECT_EQ(utf8(scene.description), "Mind map: Centre. Ideas: Idea A, Detail, More, Idea B, Idea C");
  const Rect root = label(scene, "Centre").frame, a = label(scene, "Idea A").frame, b = label(scene, "Idea B").frame,
             c = label(scene, "Idea C").frame, d = label(scene, "Detail").frame, m = label(scene, "More").frame;
  EXPECT_NEAR(root.width(), root.height(), 1e-9);  // a circle
  EXPECT_NEAR(a.minX(), root.maxX() + 75, 1e-9);
  EXPECT_NEAR(b.minX(), root.maxX() + 75, 1e-9);
  EXPECT_NEAR(c.maxX(), root.minX() - 75, 1e-9);
  EXPECT_NEAR(d.minX(), a.maxX() + 50, 1e-9);
  EXPECT_NEAR(m.minY() - d.maxY(), 12, 1e-9);
  EXPECT_NEAR((d.minY() + m.maxY()) / 2, a.midY(), 1e-9);

  // Branch curves in element order: Idea A, Detail, More, Idea B, Idea C.
  std::vector<const DiagramShape *> curves;
  for (const DiagramShape *s : shapes(scene))
    if (s->path->elements().size() == 2 && s->path->elements()[1].kind == PathElementKind::curveTo)
      curves.push_back(s);
  ASSERT_EQ(curves.size(), 5u);
  const int series[] = {0, 0, 0, 1, 2};
  const double widths[] = {3, 2, 2, 3, 3};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(*curves[i]->stroke, DiagramPaint::of(DiagramRole::series(series[i])));
    EXPECT_EQ(curves[i]->lineWidth, widths[i]);
  }

  // A default inner node: only its underline, 4 short of each end, 2 up.
  bool underline = false;
  for (const DiagramShape *s : shapes(scene)) {
    const auto &e = s->path->elements();
    if (e.size() == 2 && e[1].kind == PathElementKind::lineTo && e[0].points[0] == Point{d.minX() + 4, d.maxY() - 2}) {
      underline = true;
      EXPECT_EQ(e[1].points[0], (Point{d.maxX() - 4, d.maxY() - 2}));
      EXPECT_EQ(s->lineWidth, 2);
      EXPECT_FALSE(s->fill);
    }
  }
  EXPECT_TRUE(underline);
}

// A small root with a column of ideas on either side, one of them with a
// tall column of its own that lifts the others high above the root: its
// branches rise apart as any parent's do, none running along another away
// from the root they share.
TEST(MindmapLayout, TallColumnsOfTheRootRiseApart) {
  struct Case {
    const char *name;
    int ideas, details;  // ideas on each side; details under the last one
    std::string words;   // each idea's label, before its number
  };
  const Case cases[] = {
      {"one-line ideas", 8, 20, "idea"},
      {"wrapped ideas", 6, 16, "ship render token server report check signal payment update route fetch"},
      {"few ideas", 3, 24, "idea"},
  };
  for (const Case &c : cases) {
    std::string source = "mindmap\n  root((A))\n";
    for (int i = 0; i < 2 * c.ideas; ++i) {
      source += "    " + c.words + " " + std::to_string(i) + "\n";
      if (i == 2 * c.ideas - 1)
        for (int k = 0; k < c.details; ++k) source += "      detail " + std::to_string(k) + "\n";
    }
    const DiagramScene scene = OutlineLayouts::mindmap(DiagramSource::parse(source), labelText());
    const Rect root = label(scene, "A").frame;
    std::vector<std::vector<Point>> branches;  // the root's, by their first point on its outline
    for (const DiagramShape *s : shapes(scene))
      if (s->path->elements().size() == 2 && s->path->elements()[1].kind == PathElementKind::curveTo &&
          root.insetBy(-1, -1).contains(s->path->elements()[0].points[0]))
        branches.push_back(test::pointsAlong(*s->path, 2));
    ASSERT_EQ(branches.size(), size_t(2 * c.ideas)) << c.name;
    const Point middle{root.midX(), root.midY()};
    for (size_t i = 0; i < branches.size(); ++i)
      for (size_t j = 0; j < branches.size(); ++j) {
        if (i == j) continue;
        double along = 0;
        for (size_t k = 1; k < branches[i].size(); ++k) {
          const Point p = branches[i][k], before = branches[i][k - 1];
          if (std::hypot(p.x - middle.x, p.y - middle.y) < root.width() / 2 + 30) continue;
          if (std::any_of(branches[j].begin(), branches[j].end(),
                          [&](Point q) { return std::hypot(p.x - q.x, p.y - q.y) <= 2; }))
            along += std::hypot(p.x - before.x, p.y - before.y);
        }
        EXPECT_LE(along, 8) << c.name << ": branches " << i << " and " << j;
      }
  }
}

TEST(MindmapLayout, OneNodeIconsAndEmpty) {
  const DiagramScene one = OutlineLayouts::mindmap(DiagramSource::parse("mindmap\nAlone\n"), labelText());
  EXPECT_EQ(utf8(one.description), "Mind map: Alone");
  ASSERT_FALSE(shapes(one).empty());
  EXPECT_TRUE(shapes(one)[0]->fill);

  const DiagramScene icons = OutlineLayouts::mindmap(
      DiagramSource::parse("mindmap\nr\n  a[Book]\n  ::icon(fa fa-book)\n  b[Wallet]\n  ::icon(fa fa-wallet)\n"),
      labelText());
  int symbols = 0;
  for (const DiagramItem &item : icons.items)
    if (auto *s = std::get_if<DiagramSymbol>(&item.payload)) {
      ++symbols;
      EXPECT_EQ(s->in.height(), 14);
      // Inside its node, before the label, away from the branches' ends.
      const Rect node = label(icons, symbols == 1 ? "Book" : "Wallet").frame;
      EXPECT_TRUE(node.insetBy(4, 0).contains({s->in.minX(), s->in.midY()})) << symbols;
      EXPECT_TRUE(node.insetBy(4, 0).contains({s->in.maxX(), s->in.midY()})) << symbols;
      for (const DiagramTextLine *t : linesIn(icons, node)) EXPECT_GE(t->at.x, s->in.maxX()) << symbols;
    }
  EXPECT_EQ(symbols, 2);

  const DiagramScene empty = OutlineLayouts::mindmap(DiagramSource::parse("mindmap\n"), labelText());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.description.empty());
}

TEST(KanbanLayout, ColumnsCardsAndPriorities) {
  const DiagramScene scene = OutlineLayouts::kanban(
      DiagramSource::parse("kanban\n  Open\n    a[First] @{ ticket: MC-1, assigned: 'Ann', priority: High }\n"
                           "    b[Second]\n      nested\n  Done\n"),
      labelText());
  EXPECT_EQ(utf8(scene.description), "Kanban board: Open (2), Done (0). Cards: First, Second");
  const Rect done = label(scene, "Done").frame;
  const double k = labelText().block("Done", false, true).size.height;
  EXPECT_NEAR(done.height(), k + 30, 1e-9);
  EXPECT_EQ(done.minX(), 234);
  const Rect second = label(scene, "Second").frame;
  EXPECT_NEAR(second.height(), labelText().block("Second", false, false).size.height + 20, 1e-9);

  const Rect first = label(scene, "First").frame;
  bool meta = false, priority = false;
  for (const DiagramTextLine *t : linesIn(scene, first)) {
    if (t->paint == DiagramPaint::of(Role::mutedText)) meta = true;
    if (t->paint == DiagramPaint::contrastingRole(DiagramRole::series(2))) priority = true;
  }
  EXPECT_TRUE(meta);
  EXPECT_TRUE(priority);

  // Urgency reads from the colour: the error red, then the warning orange,
  // calm blues for low, no signal colour for the rest. A coloured priority
  // stands on a pill of its colour; every name on a card reads at 4.5 : 1
  // on what lies under it, light and dark.
  const std::pair<const char *, std::optional<DiagramRole>> priorities[] = {
      {"Very High", DiagramRole::series(3)}, {"High", DiagramRole::series(2)},   {"low", DiagramRole::series(5)},
      {"Very Low", DiagramRole::series(6)},  {"Medium", std::nullopt},            {"Soon", std::nullopt}};
  for (const auto &[word, colour] : priorities) {
    const DiagramScene card = OutlineLayouts::kanban(
        DiagramSource::parse(std::string("kanban\nC\n  x[Card] @{ ticket: MC-3, priority: ") + word + " }\n"),
        labelText());
    const DiagramPaint ink = colour ? DiagramPaint::contrastingRole(*colour) : DiagramPaint::of(Role::mutedText);
    bool found = false, pill = false;
    for (const DiagramTextLine *t : linesIn(card, label(card, "Card").frame)) found |= t->paint == ink;
    for (const DiagramItem &item : card.items)
      if (const auto *s = std::get_if<DiagramShape>(&item.payload); colour && s && s->fill)
        pill |= *s->fill == DiagramPaint::of(*colour);
    EXPECT_TRUE(found) << word;
    EXPECT_EQ(pill, colour.has_value()) << word;
    for (const PageColors &colors : {test::lightColors(), test::darkColors()})
      for (size_t i = 0; i < card.items.size(); ++i)
        if (const auto *t = std::get_if<DiagramTextLine>(&card.items[i].payload)) {
          const Rect box = *card.items[i].bounds();
          EXPECT_GE(DiagramPaint::contrast(t->paint.resolve(colors, {}),
                                           test::groundAt(card, i, {box.midX(), box.midY()}, colors)),
                    4.5)
              << word << " item " << i << (colors.paper == test::darkColors().paper ? " dark" : " light");
        }
  }

  // A long assignee wraps before the priority instead of running under it.
  const DiagramScene busy = OutlineLayouts::kanban(
      DiagramSource::parse("kanban\nC\n  x[Card] @{ ticket: MC-2, assigned: 'Maximilian Alexander "
                           "Montgomery-Smythe', priority: 'Very High' }\n"),
      labelText());
  const Rect card = label(busy, "Card").frame;
  double priorityLeft = card.maxX(), metaRight = card.minX();
  size_t metaLines = 0;
  for (const DiagramTextLine *t : linesIn(busy, card)) {
    if (t->paint == DiagramPaint::contrastingRole(DiagramRole::series(3))) priorityLeft = std::min(priorityLeft, t->at.x);
    if (t->paint == DiagramPaint::of(Role::mutedText)) {
      metaRight = std::max(metaRight, t->at.x + t->line->width() - t->line->trailingWhitespaceWidth());
      ++metaLines;
    }
  }
  EXPECT_LT(metaRight, priorityLeft);
  EXPECT_GE(metaLines, 2u);
  EXPECT_LE(priorityLeft + 1, card.maxX());

  const DiagramScene empty = OutlineLayouts::kanban(DiagramSource::parse("kanban\n"), labelText());
  EXPECT_EQ(utf8(empty.description), "Kanban board: ");
  EXPECT_EQ(empty.size, (graphics::Size{1, 1}));
  EXPECT_TRUE(empty.items.empty());
}

// A card's metadata and its priority never meet: a priority too wide to
// leave room for the metadata's words goes on a row of its own, so the
// metadata breaks only where the card is too narrow for it.
TEST(KanbanLayout, MetadataAndPriorityNeverMeet) {
  struct Case {
    const char *attributes;
    size_t lines;  // of the card: its text, the metadata and the priority
    bool ownRow;   // the priority on a row of its own
  };
  const Case cases[] = {
      {"ticket: MC-7, assigned: 'Ann Smith', priority: 'Very High - blocks the release train'", 3, true},
      // The metadata wraps at its blank, the card being too narrow for it.
      {"ticket: MC-7, assigned: 'Alexandra Featherstonehaugh', priority: 'Very High - blocks the release train'", 4,
       true},
      {"ticket: REL-2041, assigned: 'Bartholomew', priority: 'Extremely urgent escalation'", 3, true},
      {"ticket: MC-7, assigned: 'Ann', priority: High", 3, false},
      {"ticket: MC-7, assigned: 'Ann Smith', priority: 'Very High'", 3, false},
      {"assigned: 'Maximilian Alexander Montgomery-Smythe', priority: 'Very High'", 4, false},
      {"priority: 'Very High - blocks the release train'", 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attributes);
    const DiagramScene scene = OutlineLayouts::kanban(
        DiagramSource::parse(std::string("kanban\nC\n  x[Card] @{ ") + c.attributes + " }\n"), labelText());
    EXPECT_TRUE(test::meetingTexts(scene).empty());
    const Rect card = label(scene, "Card").frame;
    std::vector<double> rows;
    const auto lines = linesIn(scene, card);
    for (const DiagramTextLine *t : lines) {
      EXPECT_TRUE(test::within(test::lineFrame(*t), card));
      if (std::find(rows.begin(), rows.end(), t->at.y) == rows.end()) rows.push_back(t->at.y);
    }
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(rows.size() == lines.size(), c.ownRow);
  }
}

TEST(IshikawaLayout, BonesRowsAndTicks) {
  const DiagramScene scene = OutlineLayouts::ishikawa(
      DiagramSource::parse("ishikawa\nEffect\n  C0\n    a\n    b\n    c\n    d\n    e\n"
                           "  C1\n    x\n      y\n        z\n"
                           "  C2\n  C3\n"),
      labelText());
  EXPECT_EQ(utf8(scene.description), "Ishikawa diagram: Effect. Causes: C0, C1, C2, C3");
  const double spine = label(scene, "Effect").frame.midY();
  EXPECT_LT(label(scene, "C0").frame.maxY(), spine);
  EXPECT_LT(label(scene, "C2").frame.maxY(), spine);
  EXPECT_GT(label(scene, "C1").frame.minY(), spine);
  EXPECT_GT(label(scene, "C3").frame.minY(), spine);
  // Five causes: six rows for every bone.
  const double lineHeight = (labelText().font.ascent() + labelText().font.descent()) * 1.2 + 6;
  const double t = lineHeight * 6 + 20;
  EXPECT_NEAR(scene.size.height, 2 * (t + 30), 1e-9);

  // Ticks: a direct cause 18 long of width 1.4, a depth-2 cause 46 long.
  bool direct = false, deep = false;
  for (const DiagramShape *s : shapes(scene)) {
    const auto &e = s->path->elements();
    if (e.size() != 2 || e[0].points[0].y != e[1].points[0].y || s->lineWidth == 2.5) continue;
    const double length = e[0].points[0].x - e[1].points[0].x;
    if (std::abs(length - 18) < 1e-9 && s->lineWidth == 1.4) direct = true;
    if (std::abs(length - 46) < 1e-9 && s->lineWidth == 1) deep = true;
  }
  EXPECT_TRUE(direct);
  EXPECT_TRUE(deep);
  bool muted = false;
  for (const DiagramTextLine *t : linesIn(scene, label(scene, "z").frame))
    muted |= t->paint == DiagramPaint::of(Role::mutedText);
  EXPECT_TRUE(muted);

  // Causes that wrap are spaced by their lines: no cause covers another or
  // the spine, and a sub-cause ends visibly left of its parent.
  const std::string longCause = "that wraps over several lines because it explains the fault at great length";
  std::string many = "ishikawa\nEffect\n  Up\n";
  for (int i = 0; i < 4; ++i) many += "    Cause " + std::to_string(i) + " " + longCause + "\n";
  many += "      Sub " + longCause + "\n  Down\n";
  for (int i = 4; i < 8; ++i) many += "    Cause " + std::to_string(i) + " " + longCause + "\n";
  many += "      Sub " + longCause + "\n";
  const DiagramScene wrapped = OutlineLayouts::ishikawa(DiagramSource::parse(many), labelText());
  const double y0 = label(wrapped, "Effect").frame.midY();
  std::vector<Rect> frames;
  for (const DiagramScene::Label &l : wrapped.labels)
    if (utf8(l.text).find(longCause) != std::string::npos) frames.push_back(l.frame);
  ASSERT_EQ(frames.size(), 10u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GT(frames[i].height(), 1.5 * labelText().block("x", false, false).size.height) << i;
    EXPECT_FALSE(frames[i].minY() < y0 && frames[i].maxY() > y0) << i;
    for (size_t j = i + 1; j < frames.size(); ++j) EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " " << j;
  }
  EXPECT_LT(frames[4].maxX(), frames[3].maxX() - 10);  // "Sub" under cause 3, above the spine
  EXPECT_LT(frames[9].maxX(), frames[8].maxX() - 10);  // and under cause 7, below it
  // Their lines make the bones steeper, not the diagram wider: a bone's
  // run along the spine follows its count of causes (five, six rows) alone.
  int bones = 0;
  for (const DiagramShape *s : shapes(wrapped)) {
    const auto &e = s->path->elements();
    if (s->lineWidth != 2 || e.size() != 2) continue;
    ++bones;
    EXPECT_NEAR(std::abs(e[1].points[0].x - e[0].points[0].x), 0.45 * t, 1e-9);
  }
  EXPECT_EQ(bones, 2);

  const DiagramScene lone = OutlineLayouts::ishikawa(DiagramSource::parse("ishikawa\nEffect\n"), labelText());
  EXPECT_EQ(utf8(lone.description), "Ishikawa diagram: Effect. Causes: ");
  const auto &spineLine = shapes(lone)[0]->path->elements();
  EXPECT_EQ(spineLine[1].points[0].x - spineLine[0].points[0].x, 30);
  EXPECT_TRUE(OutlineLayouts::ishikawa(DiagramSource::parse("ishikawa\n"), labelText()).items.empty());
}

// Every walk uses its own stack: a tree thousands of levels deep lays out.
TEST(OutlineLayouts, DeepTreesLayOut) {
  std::string body;
  for (int i = 0; i < 1500; ++i) body += std::string(size_t(i), ' ') + "n\n";
  for (const char *header : {"mindmap\n", "kanban\n", "ishikawa\n"}) {
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(header + body), test::readerStyle());
    EXPECT_TRUE(std::isfinite(scene.size.width)) << header;
    EXPECT_FALSE(scene.items.empty()) << header;
  }
}

}  // namespace
}  // namespace lumard
