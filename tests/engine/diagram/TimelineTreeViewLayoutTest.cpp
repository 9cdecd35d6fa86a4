// Timeline and tree-view layouts on their own scenes (before the renderer
// normalises them): geometry, colours, symbols and descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramLabels.h"
#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/timeline/TimelineLayout.h"
#include "engine/diagram/treeview/TreeViewLayout.h"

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

DiagramScene timeline(const std::string &body) {
  return TimelineLayout::scene(DiagramSource::parse("timeline" + body), labelText());
}
DiagramScene tree(const std::string &body) {
  return TreeViewLayout::scene(DiagramSource::parse("treeView-beta\n" + body), labelText());
}

std::string utf8(const std::u16string &s) { return std::string(s.begin(), s.end()); }

std::vector<const DiagramShape *> shapes(const DiagramScene &scene) {
  std::vector<const DiagramShape *> out;
  for (const DiagramItem &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) out.push_back(s);
  return out;
}

template <class T>
size_t count(const DiagramScene &scene) {
  size_t n = 0;
  for (const DiagramItem &item : scene.items) n += std::holds_alternative<T>(item.payload);
  return n;
}

double rowHeight() { return (labelText().font.ascent() + labelText().font.descent()) * 1.2 * 1.35; }

// Without sections each period has its own colour; with them, a period
// outside every section is neutral rather than section 0's.
TEST(TimelineLayout, PeriodsTakeTheirOwnOrTheirSectionsColour) {
  const DiagramRole neutral = DiagramRole::of(Role::edge);
  for (const auto &[body, expected] : std::vector<std::pair<std::string, std::vector<DiagramRole>>>{
           {"\na\nb\nc", {DiagramRole::series(0), DiagramRole::series(1), DiagramRole::series(2)}},
           {"\na\nsection S\nb\nc\nsection T\nd",
            {neutral, DiagramRole::series(0), DiagramRole::series(0), DiagramRole::series(1)}},
       }) {
    for (const char *arrangement : {"", " TD"}) {
      std::vector<DiagramRole> colours;
      for (const DiagramShape *s : shapes(timeline(arrangement + body)))
        if (s->lineWidth == 2 && s->fill == DiagramPaint::of(Role::nodeFill)) colours.push_back(s->stroke->role);
      EXPECT_EQ(colours, expected) << arrangement << body;
    }
  }
}

// Every text inside its box or band: a section's band grows to its name
// (the periods centred under it), and event text keeps an inset in its box.
TEST(TimelineLayout, TextsStayInsideTheirBoxes) {
  const DiagramScene scene = timeline(
      "\nsection Discovery and early research into the market\n2019 : An event whose text is long enough to wrap "
      "inside its box, twice at least\nsection B\n2020 : x\n2021 : y");
  size_t checked = 0;
  for (const DiagramScene::Label &l : scene.labels) {
    const Rect box = l.frame;  // a label's frame is its box or band
    for (const DiagramItem &item : scene.items) {
      const auto *t = std::get_if<DiagramTextLine>(&item.payload);
      if (!t || !box.contains(t->at)) continue;
      const double right = t->at.x + t->line->width() - t->line->trailingWhitespaceWidth();
      EXPECT_GE(t->at.x, box.minX() + 5) << utf8(l.text);
      EXPECT_LE(right, box.maxX() - 5) << utf8(l.text);
      ++checked;
    }
  }
  EXPECT_GE(checked, 6u);
  // The bands do not overlap, and the name's band is wider than its one period.
  const Rect wide = test::labelNamed(scene, u"Discovery and early research into the market")->frame;
  const Rect narrow = test::labelNamed(scene, u"B")->frame;
  EXPECT_GT(wide.width(), 170);
  EXPECT_LE(wide.maxX(), narrow.minX());
  EXPECT_NEAR(test::labelNamed(scene, u"2019")->frame.midX(), wide.midX(), 0.01);
}

// A section's band shows every line of its name: a band grows to a name
// of several lines, a long name wraps rather than widening the timeline,
// and a section without periods still has its band. Every text stays
// inside its box or band and no two texts meet.
TEST(TimelineLayout, BandsHoldTheirWholeNames) {
  const std::string longName(232, 'x');
  std::string words;
  for (int i = 0; i < 29; ++i) words += "Research ";
  // A row of periods a page shrinks already: each name wraps within its
  // one period rather than widen the row.
  std::string longRow;
  for (int i = 0; i < 7; ++i) longRow += "\nsection Stakeholder alignment across regions\n" + std::to_string(2019 + i);
  struct Case {
    std::string body, name;
    double widest;  // the scene's width at most
  };
  const Case cases[] = {
      {"\nsection Discovery<br>phase\n2019 : a\nsection B\n2020", "Discovery phase", 2 * 186},
      {"\nsection Discovery<br>phase<br>and<br>more\n2019\n2020", "Discovery phase and more", 2 * 186},
      {"\nsection " + words + "\n2019 : a\nsection B\n2020", words.substr(0, words.size() - 1), 3 * 186},
      {"\nsection " + longName + "\n2019\n2020 : b", longName, 2 * 186},
      {"\nsection Done\n2019\nsection Planned later", "Planned later", 2 * 186},
      {"\nsection Planned later\nsection Done\n2019 : a", "Planned later", 2 * 186},
      {"\n2018\nsection Planned later\nsection Later still\nsection Done\n2019", "Later still", 4 * 186},
      {"\nsection Planned later", "Planned later", 186},
      {longRow, "Stakeholder alignment across regions", 7 * 186},
  };
  for (const Case &c : cases) {
    for (const char *arrangement : {"", " TD"}) {
      SCOPED_TRACE(arrangement + c.body);
      const DiagramScene scene = timeline(arrangement + c.body);
      const DiagramScene::Label *band = test::labelNamed(scene, std::u16string(c.name.begin(), c.name.end()));
      ASSERT_TRUE(band);
      EXPECT_GT(band->frame.width(), 0);
      EXPECT_GT(band->frame.height(), 0);
      EXPECT_TRUE(test::meetingTexts(scene).empty());
      if (*arrangement) continue;  // vertical names stand beside their bands
      EXPECT_LE(scene.size.width, c.widest);
      for (const auto &[index, box] : test::textBoxes(scene)) {
        bool inside = false;
        for (const DiagramScene::Label &l : scene.labels) inside = inside || test::within(box, l.frame);
        EXPECT_TRUE(inside) << index;
      }
    }
  }
}

TEST(TimelineLayout, HorizontalGeometry) {
  const DiagramScene three = timeline("\na\nb : e\nc");
  EXPECT_EQ(three.size.width, 542);
  // The axis first, then the stems (the last period's first).
  const auto drawn = shapes(three);
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(*drawn[0]->stroke, DiagramPaint::of(Role::edge));
  EXPECT_EQ(drawn[0]->lineWidth, 2);
  const double axis = drawn[0]->path->elements()[0].points[0].y;
  const Point stemEnd = drawn[1]->path->elements()[1].points[0];
  EXPECT_EQ(stemEnd.x, 186 * 2 + 85);
  EXPECT_EQ(stemEnd.y, axis + 12);
  EXPECT_EQ(drawn[1]->dash, (std::vector<double>{4, 3}));
  EXPECT_GE(three.size.height, axis + 20);
  EXPECT_EQ(utf8(three.description), "Timeline. a; b: e; c");
}

TEST(TimelineLayout, VerticalIsFixedWidthWithBandsLeft) {
  const DiagramScene scene = timeline(" TD\nsection Early\n1990 : a : b\n1991");
  EXPECT_EQ(scene.size.width, 394);
  bool bandLeft = false;
  for (const DiagramShape *s : shapes(scene))
    if (s->fill == DiagramPaint::of(DiagramRole::series(0)) && !s->stroke) bandLeft = s->path->bounds().maxX() < 0;
  EXPECT_TRUE(bandLeft);
  ASSERT_FALSE(scene.labels.empty());
  EXPECT_EQ(utf8(scene.labels.back().text), "Early");
  EXPECT_LT(scene.labels.back().frame.minX(), 0);
}

// A vertical section's rows grow to every line of its name beside them
// (up to the name-line bound), however few its periods: no line is cut,
// and no two sections' names meet.
TEST(TimelineLayout, VerticalRowsGrowToTheirSectionNames) {
  const std::string issue = "Requirements gathering and stakeholder alignment across every region";
  std::string essay;
  for (int i = 0; i < 40; ++i) essay += "stakeholder ";
  const struct {
    std::string body, name;
  } cases[] = {
      {"\nsection " + issue + "\n2024", issue},
      {"\nsection " + issue + "\n2024 : a\nsection " + issue + " too\n2025", issue},
      {"\nsection Short\n2023\nsection " + issue + "\nsection Last\n2025", issue},
      {"\nsection " + essay + "\n2024\nsection " + issue + "\n2025", essay},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene scene = timeline(" TD" + c.body);
    EXPECT_TRUE(test::meetingTexts(scene).empty());
    const DiagramText::Block whole = labelText().block(c.name, false, true);
    const size_t lines = std::min(whole.lines.size(), DiagramBudget::nameLines);
    ASSERT_GT(lines, 1u);
    // The name's lines stand left of its band, at its height.
    const DiagramScene::Label *band = test::labelNamed(scene, std::u16string(c.name.begin(), c.name.end() - (c.name.back() == ' ')));
    ASSERT_TRUE(band);
    size_t shown = 0;
    for (const DiagramItem &item : scene.items)
      if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->at.x < band->frame.minX())
        shown += t->at.y > band->frame.minY() - 8 && t->at.y < band->frame.maxY() + 8;
    EXPECT_EQ(shown, lines);
  }
}

TEST(TimelineLayout, EmptyAndDescribed) {
  const DiagramScene empty = timeline("\n");
  EXPECT_EQ(empty.items.size(), 1u);
  EXPECT_EQ(utf8(empty.description), "Timeline. ");
  EXPECT_EQ(utf8(timeline("\naccDescr: Launch plan\n2021").description), "Timeline: Launch plan. 2021");
}

TEST(TreeViewLayout, ConnectorsAndIndents) {
  const double h = rowHeight();
  const DiagramScene scene = tree("project/\n  a\n  b");
  const auto drawn = shapes(scene);
  ASSERT_EQ(drawn.size(), 1u);
  const auto &e = drawn[0]->path->elements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].points[0], (Point{8, 0.8 * h}));
  EXPECT_EQ(e[1].points[0], (Point{8, 2.5 * h}));
  EXPECT_EQ(e[2].points[0], (Point{8, 1.5 * h}));
  EXPECT_EQ(e[3].points[0], (Point{24, 1.5 * h}));
  EXPECT_EQ(e[5].points[0], (Point{24, 2.5 * h}));
  ASSERT_EQ(scene.labels.size(), 3u);
  EXPECT_EQ(scene.labels[0].frame.minX(), 0);
  EXPECT_EQ(scene.labels[1].frame.minX(), 26);
  EXPECT_EQ(scene.labels[2].frame.minY(), 2 * h);
}

// A row names a file as written: "$$" pairs and "fa:" words are part of
// the name, never a formula or an icon, and the whole name is one line.
TEST(TreeViewLayout, NamesAreLiteralText) {
  for (const char *name : {"budget $$100 and $$200.xlsx", "report $$2024$$ final.txt", "fa:fa-book notes.md",
                           "$$x$$", "**draft**_v2_.md"}) {
    SCOPED_TRACE(name);
    const DiagramScene scene = tree(std::string("root/\n  ") + name);
    EXPECT_EQ(count<DiagramMath>(scene), 0u);
    EXPECT_EQ(count<DiagramSymbol>(scene), 0u);
    EXPECT_EQ(count<DiagramTextLine>(scene), 2u);
    ASSERT_EQ(scene.labels.size(), 2u);
    EXPECT_EQ(utf8(scene.labels[1].text), name);
  }
}

TEST(TreeViewLayout, SymbolsOnlyForExactlyTrue) {
  const std::string body = "treeView-beta\nsrc/\n  logo.png icon(image)\n  x icon(none)\n  y";
  for (const auto &[value, symbols] :
       std::vector<std::pair<std::string, size_t>>{{"", 0}, {"True", 0}, {"yes", 0}, {"true", 3}}) {
    const std::string front = value.empty() ? "" : "---\nconfig:\n  treeView:\n    showIcons: " + value + "\n---\n";
    const DiagramScene scene = TreeViewLayout::scene(DiagramSource::parse(front + body), labelText());
    EXPECT_EQ(count<DiagramSymbol>(scene), symbols) << value;
    if (symbols == 0) continue;
    // icon(none) leaves the label at the row's start.
    EXPECT_EQ(scene.labels[2].frame.minX(), 26);
    EXPECT_GT(scene.labels[1].frame.minX(), 26);
    const auto *folder = std::get_if<DiagramSymbol>(&scene.items[1].payload);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->paint, DiagramPaint::of(Role::nodeStroke));
  }
}

TEST(TreeViewLayout, EmptyAndDescribed) {
  const DiagramScene empty = tree("");
  EXPECT_EQ(empty.size.width, 40);
  EXPECT_DOUBLE_EQ(empty.size.height, rowHeight());
  EXPECT_EQ(utf8(empty.description), "Tree view. ");
  EXPECT_EQ(utf8(tree("accTitle: Repo\na\nb").description), "Tree view: Repo. a, b");
}

// Rows are one line each, however long the label: a wrapped label would
// spill over the rows below it.
// A long label stays on one line up to the widest line a diagram sets;
// longer, it wraps there, and the scene stays within a page's reach.
TEST(TreeViewLayout, LongLabelsStayOnOneLine) {
  std::string longLabel, longerLabel;
  for (int i = 0; i < 40; ++i) longLabel += "word ";
  for (int i = 0; i < 300; ++i) longerLabel += "word ";
  const DiagramScene scene = tree("root/\n  " + longLabel + "\n  next");
  EXPECT_EQ(count<DiagramTextLine>(scene), 3u);
  EXPECT_GT(scene.size.width, 1000);
  const DiagramScene wrapped = tree("root/\n  " + longerLabel + "\n  next");
  EXPECT_GT(count<DiagramTextLine>(wrapped), 3u);
  EXPECT_LT(wrapped.size.width, 8000);
}

// Large and odd inputs (scaled down from the parsers' megabyte) still give
// a finished scene of finite size.
TEST(TimelineTreeViewLayouts, LargeInputsGiveFiniteScenes) {
  std::string periods = "timeline\n", deep = "treeView-beta\n", label(100000, 'w');
  for (int i = 0; i < 2000; ++i) periods += "x\n";
  for (int depth = 0; depth < 1440; ++depth) deep += std::string(size_t(depth), ' ') + "n\n";
  for (const std::string &text : {periods, deep, "timeline TD\n" + label + " : " + label, "treeView-beta\n" + label,
                                  std::string("timeline\n\xff\xfe : \x01")}) {
    const DiagramScene scene = DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle());
    EXPECT_TRUE(std::isfinite(scene.size.width) && std::isfinite(scene.size.height)) << text.substr(0, 20);
    EXPECT_FALSE(scene.labels.empty()) << text.substr(0, 20);
  }
}

}  // namespace
}  // namespace lumard
