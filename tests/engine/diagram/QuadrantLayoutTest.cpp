// Quadrant chart scenes: the tinted quadrants and their titles, axis ends,
// and points placed in the unit square, styled by classes and their own
// properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ChartScenes.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "platform/unicode/Utf.h"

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

// The point dots: filled shapes that are not quadrants (stroked 2 wide in
// the paper colour).
std::vector<DiagramShape> dots(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &shape) {
    return shape.fill && shape.stroke != DiagramPaint::of(Role::labelBackground);
  });
}

// The leader lines: unfilled strokes.
std::vector<std::vector<Point>> leaders(const DiagramScene &s) {
  std::vector<std::vector<Point>> out;
  for (const DiagramShape &shape : test::shapesWhere(s, [](const DiagramShape &shape) { return !shape.fill; }))
    out.push_back(test::pointsAlong(*shape.path, 1));
  return out;
}

// The points the line under the chart names after `prefix`, and those it
// counts ("… and 12 more").
size_t unnamedIn(const std::u16string &line, const std::u16string &prefix) {
  size_t n = 0;
  for (size_t at = line.find(prefix); at != std::u16string::npos; at = line.find(prefix, at + 1)) ++n;
  if (const size_t more = line.find(u"and "); more != std::u16string::npos)
    n += size_t(std::stoul(unicode::encodeUtf8(line.substr(more + 4))));
  return n;
}

double distance(Point p, const Rect &r) {
  return std::hypot(std::max({r.minX() - p.x, 0.0, p.x - r.maxX()}), std::max({r.minY() - p.y, 0.0, p.y - r.maxY()}));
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
  // Forty on one spot fill columns beside it; eighty more
  // than the columns hold.
  std::string crowd, throng;
  for (int i = 0; i < 40; ++i) crowd += "a rather long point name " + std::to_string(i) + ": [0.5, 0.5]\n";
  for (int i = 0; i < 80; ++i) throng += "a rather long point name " + std::to_string(i) + ": [0.5, 0.5]\n";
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
      {"a crowd", crowd, false},
      {"a throng", throng, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = quadrantOf(c.body);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    const std::u16string last = s.labels.back().text;
    EXPECT_EQ(last.starts_with(u"Unnamed for want of room: "), c.crowded);
    const size_t points = size_t(std::count(c.body.begin(), c.body.end(), '['));
    if (points >= 40) {
      EXPECT_NE(s.description.find(u"a rather long point name 39 (0.5, 0.5)"), std::u16string::npos);
      size_t names = 0;
      for (const DiagramScene::Label &l : s.labels) names += l.text.starts_with(u"a rather long");
      EXPECT_EQ(names + (c.crowded ? unnamedIn(last, u"a rather long point name") : 0), points);
    }
  }
}

// Each name stands beside its own dot: touching its ring, or at the end
// of a leader line from the dot that crosses no other text (and other dots
// only where its own lies inside a cluster).
// Crowded points keep every name while there is room within reach, in
// columns beside the crowd where its own names wall its inner dots in.
TEST(QuadrantLayout, NamesStandBesideTheirDotsOrAtTheirLeaders) {
  const auto pointsNear = [](double x, double y, double spread, int n, const std::string &prefix) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const double a = i * 2.39996, r = spread * std::sqrt((i + 0.5) / n);
      out += prefix + " " + std::to_string(i) + ": [" + std::to_string(x + r * std::cos(a)) + ", " +
             std::to_string(y + r * std::sin(a)) + "]\n";
    }
    return out;
  };
  struct Case {
    const char *what;
    std::string body;
    bool all;  // every point named on the chart (else the rest walled in by names, named below it)
  };
  const Case cases[] = {
      {"eight points within 0.1", pointsNear(0.52, 0.52, 0.1, 8, "Launch readiness"), true},
      {"twelve short names within 0.05", pointsNear(0.3, 0.7, 0.05, 12, "P"), true},
      {"a crowd in a corner", pointsNear(0.95, 0.05, 0.06, 10, "Edge case"), true},
      {"a crowd under a title", "quadrant-2 Needs attention\n" + pointsNear(0.25, 0.95, 0.04, 8, "Task"), true},
      // Names around a crowd's edge wall its inner dots in: columns beside
      // it leave their leaders a way out.
      {"sixteen long names within 0.06", pointsNear(0.3, 0.6, 0.06, 16, "Feature request"), true},
      {"sixteen points under a wrapped title",
       "quadrant-2 Needs attention from the whole team this quarter\n" + pointsNear(0.3, 0.7, 0.07, 16, "Task"), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = quadrantOf(c.body);
    const auto lines = leaders(s);
    const auto texts = test::textBoxes(s);
    size_t named = 0;
    for (const DiagramScene::Label &l : s.labels) {
      const std::string name = unicode::encodeUtf8(l.text);
      const size_t at = c.body.find(name + ": [");
      SCOPED_TRACE(name);
      if (at == std::string::npos || (at > 0 && c.body[at - 1] != '\n')) continue;
      ++named;
      double x = 0, y = 0;
      ASSERT_EQ(std::sscanf(c.body.c_str() + at + name.size(), ": [%lf, %lf]", &x, &y), 2);
      const Point dot{40 + x * 400, 410 - y * 400};
      if (distance(dot, l.frame) <= 5 + 4 * 1.5) continue;  // beside it, at a corner too
      const bool led = std::any_of(lines.begin(), lines.end(), [&](const std::vector<Point> &line) {
        return std::hypot(line.front().x - dot.x, line.front().y - dot.y) <= 8 && distance(line.back(), l.frame) <= 3;
      });
      EXPECT_TRUE(led) << name << " stands " << distance(dot, l.frame) << " from its dot with no leader";
    }
    const std::u16string &last = s.labels.back().text;
    EXPECT_EQ(last.starts_with(u"Unnamed"), !c.all);
    // "Unnamed for want of room: A, B": as many names as commas and one.
    const size_t listed = last.starts_with(u"Unnamed") ? size_t(std::count(last.begin(), last.end(), u',')) + 1 : 0;
    EXPECT_EQ(named + listed, dots(s).size());
    EXPECT_LE(listed, 2u);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    // A leader crosses no text.
    for (const auto &line : lines)
      for (size_t k = 1; k + 1 < line.size(); ++k)
        for (const auto &[index, box] : texts) EXPECT_FALSE(box.insetBy(1, 1).contains(line[k])) << index;
  }
}

// Names beside their dots keep most of a line apart where one stands over
// another: set closer, two names read as one text of two lines.
TEST(QuadrantLayout, NamesBesideTheirDotsDoNotStackIntoOneText) {
  const std::string cases[] = {
      "server 7: [0.462, 0.607]\nserver update render 1: [0.453, 0.593]\norder review update 10: [0.452, 0.55]\n"
      "client 5: [0.516, 0.538]\nG: [0.617, 0.54]\ncache review 4: [0.556, 0.647]",
      "P0: [0.34, 0.90]\nP1: [0.40, 0.90]\nCamera Document 2: [0.42, 0.85]\nKeyboard Router 3: [0.37, 0.91]",
      "Alpha: [0.2, 0.3]\nBeta: [0.21, 0.27]\nGamma release: [0.19, 0.24]\nDelta: [0.23, 0.21]",
  };
  for (const std::string &body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = quadrantOf(body);
    const auto lines = leaders(s);
    std::vector<Rect> beside;
    for (const DiagramScene::Label &l : s.labels) {
      const std::string name = unicode::encodeUtf8(l.text);
      const size_t at = body.find(name + ": [");
      if (at == std::string::npos || (at > 0 && body[at - 1] != '\n')) continue;
      const bool led = std::any_of(lines.begin(), lines.end(),
                                   [&](const std::vector<Point> &line) { return distance(line.back(), l.frame) <= 3; });
      if (!led) beside.push_back(l.frame);
    }
    for (size_t a = 0; a < beside.size(); ++a)
      for (size_t b = a + 1; b < beside.size(); ++b) {
        const Rect &p = beside[a], &q = beside[b];
        if (std::min(p.maxX(), q.maxX()) - std::max(p.minX(), q.minX()) <= 1) continue;
        EXPECT_GE(std::max(p.minY() - q.maxY(), q.minY() - p.maxY()), 6) << a << " and " << b;
      }
  }
}

// A title too long for any place clear of a dot shrinks, bold letters and
// all, until one keeps clear: drawn over the dot, it hid it and walled in
// the dot's name. Where dots stand all over its quadrant, it heads the
// quadrant from outside the square, and an axis end under it goes lower.
TEST(QuadrantLayout, ALongTitleShrinksOffItsQuadrantsDot) {
  const std::string title =
      "server invoice review client update server fetch server ship ship payment payment token account signal update 113";
  // Dots 40 apart over a whole quadrant, from (x0, y0) up and right.
  const auto spread = [](double x0, double y0) {
    std::string out;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        out += "P" + std::to_string(5 * i + j) + ": [" + std::to_string(x0 + 0.1 * i) + ", " +
               std::to_string(y0 + 0.1 * j) + "]\n";
    return out;
  };
  struct Case {
    const char *what;
    std::string body;
    int outside;  // -1 over the square, 1 under it, 0 inside its quadrant
  };
  const Case cases[] = {
      {"below the middle", "quadrant-3 " + title + "\nLedger review: [0.24, 0.24]", 0},
      {"above the middle", "quadrant-1 " + title + "\nSignal: [0.74, 0.74]", 0},
      {"two dots", "quadrant-2 " + title + "\nA: [0.2, 0.75]\nB: [0.3, 0.74]", 0},
      {"dots all over a top quadrant", "quadrant-2 " + title + "\n" + spread(0.05, 0.55), -1},
      {"dots all over a bottom quadrant", "x-axis Low --> High\nquadrant-4 " + title + "\n" + spread(0.55, 0.05), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = quadrantOf(c.body);
    const auto d = dots(s);  // a veil over a dot would count as one
    ASSERT_EQ(d.size(), size_t(std::count(c.body.begin(), c.body.end(), '[')));
    for (const DiagramShape &dot : d)
      for (const auto &[index, box] : test::textBoxes(s)) EXPECT_FALSE(box.intersects(dot.path->bounds())) << index;
    EXPECT_EQ(s.labels.back().text.starts_with(u"Unnamed"), false);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    // The title's lines: far wider than any name.
    std::optional<Rect> heading;
    for (const auto &line : linesIn(s, DiagramPaint::of(Role::text)))
      if (line.line->width() > 100) {
        const Rect box = test::lineFrame(line);
        heading = heading ? heading->unionWith(box) : box;
      }
    ASSERT_TRUE(heading);
    const Rect square{40, 10, 400, 400};
    if (c.outside < 0) {
      EXPECT_LT(heading->maxY(), square.minY());
    } else if (c.outside > 0) {
      EXPECT_GT(heading->minY(), square.maxY());
    } else {
      EXPECT_TRUE(square.intersection(*heading) == *heading);
    }
  }
}

// A throng at the top of a quadrant, between that quadrant's long title,
// moved under it, and the long title of the quadrant above: its columns
// stand clear of both titles, every name at the end of a leader.
TEST(QuadrantLayout, AThrongBetweenTwoTitlesNamesEveryPoint) {
  const std::string body =
      "quadrant-2 Quadrant 2 Keyboard Tablet Printer Monitor Scanner Router Router Camera Monitor\n"
      "quadrant-3 Quadrant 3 Printer Portable Camera Monitor Portable Portable Keyboard Scanner\n"
      "Wireless Document 0: [0.231, 0.379]\n"
      "Monitor Wireless 1: [0.295, 0.428]\n"
      "Document Portable 2: [0.306, 0.424]\n"
      "Office Portable 3: [0.243, 0.368]\n"
      "P4: [0.197, 0.465]\n"
      "P5: [0.218, 0.440]\n"
      "P6: [0.197, 0.433]\n"
      "Scanner Router 7: [0.196, 0.388]\n"
      "P8: [0.243, 0.378]\n"
      "P9: [0.263, 0.399]\n"
      "Monitor Printer 10: [0.277, 0.383]\n"
      "P11: [0.237, 0.372]\n"
      "Printer Compact 12: [0.198, 0.432]\n"
      "Camera Compact 13: [0.277, 0.428]\n"
      "Router Printer 14: [0.264, 0.478]\n"
      "P15: [0.291, 0.383]\n"
      "P16: [0.221, 0.370]\n"
      "P17: [0.257, 0.423]\n"
      "Document Document 18: [0.283, 0.417]\n"
      "Camera Scanner 19: [0.255, 0.413]\n"
      "Document Office 20: [0.309, 0.422]\n"
      "P21: [0.263, 0.461]\n";
  const DiagramScene s = quadrantOf(body);
  size_t named = 0;
  for (const DiagramScene::Label &l : s.labels)
    named += !l.text.starts_with(u"Quadrant ") && !l.text.starts_with(u"Unnamed");
  EXPECT_EQ(named, size_t(std::count(body.begin(), body.end(), '[')));
  EXPECT_FALSE(s.labels.back().text.starts_with(u"Unnamed"));
  EXPECT_TRUE(test::meetingLineFrames(s).empty());
  EXPECT_TRUE(test::coveredText(s).empty());
}

// A crowd at the top of a quadrant, its title moved down under it: the
// title walls in the leaders fanning out to the names' columns, and
// points go unnamed. Laid out again with every title heading its quadrant
// from outside the square, the fan is open and every point named.
TEST(QuadrantLayout, TitlesBesideACrowdHeadTheirQuadrantsFromOutside) {
  std::string body =
      "quadrant-1 store merge check 111\nquadrant-2 cache index 112\n"
      "quadrant-3 ledger store order 113\nquadrant-4 render payment queue 114\n";
  const char *names[] = {"ledger", "store review", "client", "payment signal route", "merge", "fetch token"};
  // Spread evenly over a patch 60 by 36 points across the middle line.
  const auto fraction = [](double v) { return v - std::floor(v); };
  constexpr int points = 40;
  for (int i = 0; i < points; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %d: [%.3f, %.3f]\n", names[i % 6], i, 0.30 + 0.15 * fraction(i * 0.7548),
                  0.42 + 0.09 * fraction(i * 0.5698));
    body += line;
  }
  const DiagramScene s = quadrantOf(body);
  // The four titles and every point's name, no line of the unnamed.
  EXPECT_EQ(s.labels.size(), size_t(4 + points));
  EXPECT_FALSE(s.labels.back().text.starts_with(u"Unnamed"));
  EXPECT_TRUE(test::meetingLineFrames(s).empty());
  EXPECT_TRUE(test::coveredText(s).empty());
  // The titles, set larger than the names, stand over and under the square.
  const auto lines = linesIn(s, DiagramPaint::of(Role::text));
  double tallest = 0;
  for (const auto &line : lines) tallest = std::max(tallest, test::lineFrame(line).height());
  size_t titles = 0;
  for (const auto &line : lines)
    if (test::lineFrame(line).height() > 0.95 * tallest) {
      ++titles;
      EXPECT_FALSE(Rect(40, 10, 400, 400).intersects(test::lineFrame(line)));
    }
  EXPECT_EQ(titles, 4u);
}

// Where no place within reach is free, the lines under the chart say
// which points go unnamed, as many as three lines hold, and count the rest.
TEST(QuadrantLayout, UnnamedPointsAreNamedBelowTheChart) {
  for (const int n : {80, 200}) {
    std::string crowd;
    for (int i = 0; i < n; ++i) crowd += "Crowded point " + std::to_string(i) + ": [0.5, 0.5]\n";
    const DiagramScene s = quadrantOf(crowd);
    size_t named = 0;
    for (const DiagramScene::Label &l : s.labels) named += l.text.starts_with(u"Crowded point");
    ASSERT_LT(named, size_t(n));
    const std::u16string last = s.labels.back().text;
    EXPECT_TRUE(last.starts_with(u"Unnamed for want of room: Crowded point "));
    EXPECT_EQ(named + unnamedIn(last, u"Crowded point"), size_t(n));
  }
}

}  // namespace
}  // namespace lumard
