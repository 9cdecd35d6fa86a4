// Radar chart scenes: spokes, graticules of polygons or circles, curves
// with their values clamped onto the spokes, labels, legends, and the
// bounds that keep a chart of a megabyte drawable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChartScenes.h"
#include "engine/diagram/common/DiagramBudget.h"

namespace lumard {
namespace {

using graphics::PathElementKind;
using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using test::linesIn;
using test::shapesIn;

DiagramScene radarOf(const std::string &body) { return test::chartOf(ChartLayouts::radar, "radar-beta\n" + body); }

const DiagramPaint ringPaint = DiagramPaint::faded(DiagramRole::of(Role::edge), 0.35);

// The distances from the centre (210, 180) of a curve's vertices.
std::vector<double> reach(const DiagramScene &s, int curve) {
  const auto polygons = shapesIn(s, DiagramPaint::of(DiagramRole::series(curve)), true);
  EXPECT_EQ(polygons.size(), 1u);
  std::vector<double> out;
  if (polygons.empty()) return out;
  for (const auto &e : polygons[0].path->elements())
    if (e.kind != PathElementKind::closeSubpath) out.push_back(std::round(std::hypot(e.points[0].x - 210, e.points[0].y - 180) * 1e6) / 1e6);
  return out;
}

// The radii of the rings: their widest reach from the centre.
std::vector<double> rings(const DiagramScene &s) {
  std::vector<double> out;
  for (const DiagramShape &ring : shapesIn(s, ringPaint, true)) out.push_back(std::round(ring.path->bounds().width() / 2 * 1e6) / 1e6);
  return out;
}

TEST(RadarLayout, NoAxesGiveAnEmptyScene) {
  const DiagramScene s = radarOf("");
  EXPECT_EQ(s.size, (graphics::Size{0, 0}));
  EXPECT_TRUE(s.items.empty());
  EXPECT_TRUE(s.description.empty());
  EXPECT_TRUE(s.labels.empty());
}

// Curves with no axis to stand on: the empty ring, a line saying why, and
// the legend naming the curves, which the description names too.
TEST(RadarLayout, CurvesWithoutAxesSaySo) {
  const DiagramScene s = radarOf("curve a[\"Alpha\"]{1, 2}\ncurve b{k: 3}\nmax 3");
  EXPECT_EQ(rings(s), std::vector<double>{150});
  EXPECT_FALSE(linesIn(s, DiagramPaint::of(Role::mutedText)).empty());
  EXPECT_EQ(test::shapesWhere(s, [](const DiagramShape &sh) { return sh.path->bounds().size == graphics::Size{12, 12}; }).size(),
            2u);
  EXPECT_EQ(s.description, u"Radar chart with no axes; curves: Alpha, b");
  EXPECT_TRUE(test::meetingLineFrames(s).empty());
}

TEST(RadarLayout, ValuesOnTheSpokes) {
  const struct {
    const char *body;
    std::vector<double> reach;
  } cases[] = {
      {"axis a, b, c\ncurve c{3}\nmax 6", {75, 0, 0}},              // missing values at the centre
      {"axis a, b\ncurve c{150, 50}\nmax 100", {150, 75}},          // clamped to the spoke end
      {"axis a, b\ncurve c{20, 75}\nmin 50\nmax 100", {0, 75}},     // below min at the centre
      {"axis a, b, c\ncurve c{5, 4, 3}\nmin 4\nmax 4", {150, 0, 0}}, // max = min
      {"axis a, b\ncurve c{b: 2}", {0, 150}},                       // keyed, by axis id; max of the values
      {"axis a, b\ncurve c{x: 2, y: 3}", {0, 0}},                   // naming no axis: all 0
      {"axis a, b\ncurve c{0.5, 0.25}", {75, 37.5}},                // max at least 1
      {"axis a, b\ncurve c{1e308, 5}\nmin -1e308\nmax 1e308", {150, 75}},  // a range too wide for a double
  };
  for (const auto &c : cases) EXPECT_EQ(reach(radarOf(c.body), 0), c.reach) << c.body;
  EXPECT_EQ(radarOf("axis a, b, c\ncurve k{b: 2}").description, u"Radar chart over a, b, c. k: 0, 2, 0");
  EXPECT_EQ(radarOf("axis a, b[\"Beta\"]\ncurve p[\"Plan\"]{1, 2, 3}\ncurve q{x}").description,
            u"Radar chart over a, Beta. Plan: 1, 2, 3; q: 0");
}

TEST(RadarLayout, Graticules) {
  const struct {
    const char *body;
    std::vector<double> radii;
    bool circles;
  } cases[] = {
      {"axis a, b, c, d", {30, 60, 90, 120, 150}, false},
      {"axis a, b, c, d\nticks 0", {150}, false},
      {"axis a, b, c, d\nticks -2", {150}, false},
      {"axis a, b, c, d\nticks 3", {50, 100, 150}, false},
      {"axis a, b, c, d\nticks x", {30, 60, 90, 120, 150}, false},
      {"axis a, b\ngraticule circle\nticks 2", {75, 150}, true},
      {"axis a, b, c, d\ngraticule polygon\nticks 1", {150}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = radarOf(c.body);
    std::vector<double> r = rings(s);
    if (!c.circles) {
      // The square of four axes reaches along x only at the side spokes.
      for (const DiagramShape &ring : shapesIn(s, ringPaint, true))
        EXPECT_EQ(ring.path->elements().back().kind, PathElementKind::closeSubpath);
    }
    EXPECT_EQ(r, c.radii);
    for (const DiagramShape &ring : shapesIn(s, ringPaint, true))
      EXPECT_EQ(ring.path->elements()[1].kind == PathElementKind::curveTo, c.circles);
  }
  // Two axes and polygon rings: each ring a line through the centre.
  for (const DiagramShape &ring : shapesIn(radarOf("axis a, b\nticks 1"), ringPaint, true))
    EXPECT_NEAR(ring.path->bounds().width(), 0, 1e-9);
}

TEST(RadarLayout, RingsAreCappedAtFifty) {
  for (const char *ticks : {"1000000000", "99999999999999999999999", "+50", "51"}) {
    const std::vector<double> r = rings(radarOf(std::string("axis a, b, c, d\nticks ") + ticks));
    ASSERT_EQ(r.size(), 50u) << ticks;
    EXPECT_EQ(r.back(), 150) << ticks;
    EXPECT_EQ(r.front(), 3) << ticks;
  }
  // A negative count too long for 64 bits is a negative count: one ring.
  EXPECT_EQ(rings(radarOf("axis a, b, c, d\nticks -99999999999999999999999")), std::vector<double>{150});
}

TEST(RadarLayout, LabelsAndLegend) {
  const DiagramScene s = radarOf("axis top, right, bottom, left\ncurve a{1}\ncurve b{2}");
  ASSERT_EQ(s.labels.size(), 4u);
  EXPECT_EQ(s.labels[0].text, u"top");
  // Centred above the first spoke's end at 1.12 of its length; the right
  // label pushed right by 0.56 of its width.
  EXPECT_NEAR(s.labels[0].frame.midX(), 210, 1e-9);
  EXPECT_NEAR(s.labels[0].frame.midY(), 180 - 168, 1e-9);
  EXPECT_NEAR(s.labels[1].frame.midX(), 210 + 168 + 0.56 * s.labels[1].frame.width(), 1e-9);
  EXPECT_NEAR(s.labels[3].frame.midX(), 210 - 168 - 0.56 * s.labels[3].frame.width(), 1e-9);
  // Curves: translucent fills outlined in their series colour.
  const auto curve = shapesIn(s, DiagramPaint::faded(DiagramRole::series(1), 0.25));
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].stroke, DiagramPaint::of(DiagramRole::series(1)));
  EXPECT_EQ(curve[0].lineWidth, 2);
  // The legend: a swatch and the name per curve, from y 30 by 20.
  const auto swatches = shapesIn(s, DiagramPaint::of(DiagramRole::series(1)));
  ASSERT_EQ(swatches.size(), 1u);
  EXPECT_EQ(swatches[0].path->bounds(), (Rect{410, 50, 12, 12}));
  EXPECT_EQ(linesIn(s, DiagramPaint::of(Role::text)).back().at.x, 428);
  for (const auto &[option, legend] : {std::pair{"false", false}, {"no", true}, {"true", true}}) {
    const DiagramScene t = radarOf(std::string("axis a\ncurve c{1}\nshowLegend ") + option);
    EXPECT_EQ(shapesIn(t, DiagramPaint::of(DiagramRole::series(0))).size(), legend ? 1u : 0u) << option;
  }
}

// The legend stands clear of the axis labels: a long label on a spoke to
// the right (Battery life of five axes) pushes it further right. No text
// meets another, no swatch meets a text.
TEST(RadarLayout, LegendClearOfTheAxisLabels) {
  const struct {
    const char *axes;
    int curves;
  } cases[] = {
      {"speed[\"Speed\"], battery[\"Battery life\"], camera[\"Camera\"], price[\"Price\"], screen[\"Screen\"]", 6},
      {"speed[\"Speed\"], battery[\"Battery life\"], camera[\"Camera\"], price[\"Price\"], screen[\"Screen\"]", 8},
      {"a, b[\"Battery life in hours\"], c, d", 6},
      {"a, b[\"Battery life in hours of video\"], c", 3},
      {"a, b[\"Storage\"], c, d, e, f[\"Weight\"]", 6},
      {"a[\"A very long label at the top\"], b, c, d, e", 2},
  };
  for (const auto &c : cases) {
    std::string text = std::string("axis ") + c.axes + "\n";
    for (int k = 0; k < c.curves; ++k) text += "curve c" + std::to_string(k) + "[\"Phone " + std::to_string(k) + "\"]{1, 2, 3, 4, 5}\n";
    SCOPED_TRACE(text);
    const DiagramScene s = radarOf(text);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    size_t swatches = 0;
    for (const DiagramShape &shape : test::shapesWhere(s, [](const DiagramShape &d) { return !d.stroke && d.fill; })) {
      ++swatches;
      for (const DiagramTextLine &line : linesIn(s, DiagramPaint::of(Role::text)))
        EXPECT_FALSE(test::lineFrame(line).intersects(shape.path->bounds()));
    }
    EXPECT_EQ(swatches, size_t(c.curves));
  }
}

// A curve name of several lines pushes the next legend row down past it.
// Axis labels of many axes with long names move out along their spokes
// rather than onto their neighbours.
TEST(RadarLayout, AxisLabelsKeepClearOfOneAnother) {
  const std::string longName = "merge server report fetch ship signal order ship render merge signal store";
  for (int axes : {3, 6, 12, 24}) {
    std::string line = "axis ";
    for (int a = 0; a < axes; ++a)
      line += (a ? ", " : "") + std::string("a") + std::to_string(a) + "[\"" + (a % 2 ? longName : "token") + " " +
              std::to_string(a) + "\"]";
    const DiagramScene s = radarOf(line + "\ncurve c{1, 2, 3}");
    EXPECT_TRUE(test::meetingLineFrames(s).empty()) << axes;
    EXPECT_EQ(s.labels.size(), size_t(axes)) << axes;
    // Nor does the outer ring (radius 150 about (210, 180)) pass through
    // a name: a wide one on a slanting spoke reached back over it.
    for (const DiagramScene::Label &l : s.labels) {
      const Rect f = l.frame;
      const double dx = std::max({f.minX() - 210, 0.0, 210 - f.maxX()});
      const double dy = std::max({f.minY() - 180, 0.0, 180 - f.maxY()});
      EXPECT_GE(std::hypot(dx, dy), 150) << axes << " axes, label at " << f.minX() << "," << f.minY();
    }
  }
}

TEST(RadarLayout, LegendRowsStepPastLongNames) {
  const std::string longName(60, 'w');
  const DiagramScene s = radarOf("axis a, b, c\ncurve x[\"" + longName + " " + longName + "\"]{1, 2, 3}\ncurve y{1}");
  const auto first = shapesIn(s, DiagramPaint::of(DiagramRole::series(0)));
  const auto second = shapesIn(s, DiagramPaint::of(DiagramRole::series(1)));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  const auto texts = linesIn(s, DiagramPaint::of(Role::text));
  ASSERT_GE(texts.size(), 3u);
  const DiagramTextLine &above = texts[texts.size() - 2], &below = texts.back();
  EXPECT_LT(above.at.y + above.line->typographicBounds().descent, below.at.y - below.line->typographicBounds().ascent);
  EXPECT_GT(second[0].path->bounds().minY() - first[0].path->bounds().minY(), 20);
}

// Axes are bounded: the first 300 get a spoke, a label and a vertex on
// every ring and curve, and a line counts the rest; every curve is drawn
// over them and the description names every axis and curve. (It once drew
// every axis and left out the curves past a million vertices.)
TEST(RadarLayout, AxesHaveABudget) {
  std::string text = "radar-beta\naxis a0";
  for (int a = 1; a < 100000; ++a) text += ", a" + std::to_string(a);
  text += "\n";
  for (int c = 0; c < 40; ++c) text += "curve c" + std::to_string(c) + "{1}\n";
  const DiagramScene s = ChartLayouts::radar(DiagramSource::parse(text), test::chartText());
  const DiagramPaint spoke = DiagramPaint::faded(DiagramRole::of(Role::edge), 0.6);
  EXPECT_EQ(shapesIn(s, spoke, true).size(), DiagramBudget::elements);
  // Every curve, a vertex on each drawn axis and its close.
  EXPECT_EQ(test::shapesWhere(s, [](const DiagramShape &shape) {
              return shape.fill && shape.path->elements().size() == DiagramBudget::elements + 1;
            }).size(),
            40u);
  EXPECT_NE(s.description.find(u", a99999. "), std::u16string::npos);
  EXPECT_NE(s.description.find(u"; c39: 1"), std::u16string::npos);
  const std::u16string more = DiagramBudget::moreText(100000 - DiagramBudget::elements, u"axis", u"axes");
  EXPECT_EQ(std::count_if(s.labels.begin(), s.labels.end(), [&](const DiagramScene::Label &l) { return l.text == more; }), 1);
  EXPECT_TRUE(test::finitePaths(s));
}

}  // namespace
}  // namespace lumard
