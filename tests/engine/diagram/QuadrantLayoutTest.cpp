// Quadrant chart scenes: the tinted quadrants and their titles, axis ends,
// and points placed in the unit square, styled by classes and their own
// properties.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartScenes.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using test::linesIn;
using test::smallWidth;

DiagramScene quadrantOf(const std::string &body) {
  return test::chartOf(ChartLayouts::quadrant, "quadrantChart\n" + body);
}

// The point dots: shapes that are neither quadrants (stroked 2 wide in the
// paper colour) nor anything else the chart draws.
std::vector<DiagramShape> dots(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &shape) { return shape.stroke != DiagramPaint::of(Role::labelBackground); });
}

TEST(QuadrantLayout, NoStatementsGiveFourTintedSquares) {
  const DiagramScene s = quadrantOf("");
  EXPECT_EQ(s.description, u"Quadrant chart");
  EXPECT_TRUE(s.labels.empty());
  ASSERT_EQ(s.items.size(), 4u);
  const Rect squares[] = {{240, 10, 200, 200}, {40, 10, 200, 200}, {40, 210, 200, 200}, {240, 210, 200, 200}};
  for (int k = 0; k < 4; ++k) {
    const DiagramShape &q = std::get<DiagramShape>(s.items[size_t(k)].payload);
    EXPECT_EQ(q.path->bounds(), squares[k]);
    EXPECT_EQ(q.fill, DiagramPaint::faded(DiagramRole::series(k), 0.18));
    EXPECT_EQ(q.stroke, DiagramPaint::of(Role::labelBackground));
    EXPECT_EQ(q.lineWidth, 2);
  }
}

TEST(QuadrantLayout, PointsArePlacedClampedAndDescribedAsWritten) {
  const DiagramScene s = quadrantOf("A: [1.5, -0.2]\nB: [x, 0.5]\nC: [0.25, 0.75]\nE: [1e999, 0]");
  EXPECT_EQ(s.description, u"Quadrant chart: A (1.5, -0.2), C (0.25, 0.75)");
  const auto d = dots(s);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].path->bounds(), (Rect{435, 405, 10, 10}));  // the bottom-right corner, radius 5
  EXPECT_EQ(d[0].fill, DiagramPaint::of(Role::nodeStroke));
  EXPECT_EQ(d[0].stroke, std::nullopt);
  EXPECT_EQ(d[1].path->bounds(), (Rect{135, 105, 10, 10}));
  // Names below their dots, searchable.
  ASSERT_EQ(s.labels.size(), 2u);
  EXPECT_EQ(s.labels[0].text, u"A");
  EXPECT_EQ(s.labels[0].frame.minY(), 410 + 5 + 4);
  EXPECT_NEAR(s.labels[0].frame.midX(), 440, 1e-9);
}

TEST(QuadrantLayout, ClassesAndOwnProperties) {
  const struct {
    const char *text;
    Rect bounds;
    std::optional<DiagramPaint> fill, stroke;
    double width;
  } cases[] = {
      // The class's colour with the point's own radius.
      {"classDef hot color: #ff0000, radius: 12\nA:::hot: [0.5, 0.5] radius: 8", {232, 202, 16, 16},
       DiagramPaint::custom({1, 0, 0, 1}), std::nullopt, 0},
      {"classDef hot color: #ff0000, radius: 12\nA:::hot: [0.5, 0.5]", {228, 198, 24, 24},
       DiagramPaint::custom({1, 0, 0, 1}), std::nullopt, 0},
      // A later class of one name replaces the earlier; two classes merge
      // in order.
      {"classDef a radius: 12\nclassDef a color: blue\nclassDef b radius: 2\nP:::a b: [0.5, 0.5]", {238, 208, 4, 4},
       DiagramPaint::custom({0, 0, 1, 1}), std::nullopt, 0},
      // Only the stroke width drops "px": a radius of 10px is unreadable.
      {"A: [0.5, 0.5] radius: 10px", {235, 205, 10, 10}, DiagramPaint::of(Role::nodeStroke), std::nullopt, 0},
      {"A: [0.5, 0.5] stroke-color: #00ff00, stroke-width: 2px", {235, 205, 10, 10},
       DiagramPaint::of(Role::nodeStroke), DiagramPaint::custom({0, 1, 0, 1}), 2},
      // An outline needs a readable stroke colour.
      {"A: [0.5, 0.5] stroke-width: 2px, stroke-color: nothing", {235, 205, 10, 10},
       DiagramPaint::of(Role::nodeStroke), std::nullopt, 2},
      {"A: [0.5, 0.5] color: , radius 9, : 3", {235, 205, 10, 10}, DiagramPaint::of(Role::nodeStroke), std::nullopt, 0},
      {"A:::missing: [0.5, 0.5]", {235, 205, 10, 10}, DiagramPaint::of(Role::nodeStroke), std::nullopt, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = dots(quadrantOf(c.text));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].path->bounds(), c.bounds);
    EXPECT_EQ(d[0].fill, c.fill);
    EXPECT_EQ(d[0].stroke, c.stroke);
    EXPECT_EQ(d[0].lineWidth, c.width);
  }
}

// A radius or outline far past the square's scale is held to it: the
// chart keeps its size instead of vanishing into a huge scene.
TEST(QuadrantLayout, HugeRadiiAreHeldToTheSquare) {
  for (const char *props : {"radius: 1000000", "radius: 1e300", "radius: -5", "stroke-color: #000, stroke-width: 1e12"}) {
    const DiagramScene s = DiagramRenderer::scene(
        DiagramSource::parse(std::string("quadrantChart\nPoint A: [0.5, 0.5] ") + props), test::readerStyle());
    EXPECT_LT(s.size.width, 1200) << props;
    EXPECT_LT(s.size.height, 1200) << props;
    EXPECT_EQ(dots(quadrantOf(std::string("Point A: [0.5, 0.5] ") + props)).size(), 1u) << props;
  }
}

TEST(QuadrantLayout, TitlesAndAxisEnds) {
  const DiagramScene s = quadrantOf("quadrant-1 Expand\nquadrant-1 Again\nquadrant-3 Drop\nx-axis Low\ny-axis Bottom --> Top");
  ASSERT_EQ(s.labels.size(), 3u);
  EXPECT_EQ(s.labels[0].text, u"Expand");
  EXPECT_EQ(s.labels[0].frame, (Rect{240, 10, 200, 200}));
  // Two titles of one quadrant stand at one place.
  EXPECT_EQ(s.labels[1].frame, s.labels[0].frame);
  const auto titles = linesIn(s, DiagramPaint::of(Role::text));
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].at.y, titles[1].at.y);
  EXPECT_NEAR(titles[0].at.x + titles[0].line->width() / 2, 340, 1);
  EXPECT_EQ(s.labels[2].frame, (Rect{40, 210, 200, 200}));
  // The x axis without "-->" shows only its low end, under the left half;
  // the y axis's ends stand left of the square, low below high.
  const auto ends = linesIn(s, DiagramPaint::of(Role::mutedText));
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_NEAR(ends[0].at.x + ends[0].line->width() / 2, 140, 1);
  EXPECT_GT(ends[0].at.y, 410);
  EXPECT_NEAR(ends[1].at.x + ends[1].line->width(), 32, 1);
  EXPECT_GT(ends[1].at.y, ends[2].at.y);
  EXPECT_NEAR(ends[1].line->width(), smallWidth("Bottom"), 1);
}

// Point names stand clear of one another, of every dot, of the titles and
// of the axis ends; a title moves down its quadrant off a dot. A name that
// finds no room is counted below the chart, and the description keeps it.
TEST(QuadrantLayout, TextsKeepClearOfOneAnotherAndOfTheDots) {
  std::string cluster;
  for (int i = 0; i < 6; ++i) cluster += "cluster point " + std::to_string(i) + ": [0.5" + std::to_string(i) + ", 0.5]\n";
  std::string crowd;
  for (int i = 0; i < 40; ++i) crowd += "a rather long point name " + std::to_string(i) + ": [0.5, 0.5]\n";
  struct Case {
    const char *what;
    std::string body;
    bool crowded;  // some names find no room
  };
  const Case cases[] = {
      {"two near points", "payment signal 6: [0.98, 0.33]\nstore render 7: [0.96, 0.32]", false},
      {"a dot on a title", "quadrant-3 merge check check 113\nInteroperabilityconsiderations: [0.17, 0.43]", false},
      {"a dot on a top title", "quadrant-1 Expand\nTop: [0.75, 0.97]", false},
      {"a point on the x axis' end", "x-axis Low --> High\nBottom point: [0.25, 0]\nNext: [0.26, 0.02]", false},
      {"a cluster", cluster, false},
      {"a crowd", crowd, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = quadrantOf(c.body);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    const std::u16string last = s.labels.back().text;
    EXPECT_EQ(last.find(u"too crowded") != std::u16string::npos, c.crowded);
    if (c.crowded) {
      EXPECT_NE(s.description.find(u"a rather long point name 39 (0.5, 0.5)"), std::u16string::npos);
      size_t names = 0;
      for (const DiagramScene::Label &l : s.labels) names += l.text.starts_with(u"a rather long");
      EXPECT_EQ(last, DiagramBudget::moreText(40 - names, u"point name too crowded to show",
                                              u"point names too crowded to show"));
    }
  }
}

}  // namespace
}  // namespace lumard
