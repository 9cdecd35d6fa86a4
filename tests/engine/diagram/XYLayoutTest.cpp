// XY chart scenes: categories, value ranges and ticks, bars and lines in
// both orientations, data labels, legends, and the ranges that must still
// map every value to a finite coordinate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "ChartScenes.h"
#include "DiagramLabels.h"
#include "DrawingSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;
using test::linesIn;
using test::shapesIn;
using test::smallWidth;

DiagramScene xyOf(const std::string &body) { return test::chartOf(ChartLayouts::xy, "xychart-beta" + body); }

const DiagramPaint grid = DiagramPaint::faded(DiagramRole::of(Role::edge), 0.3);
const DiagramPaint axisLine = DiagramPaint::of(Role::edge);

bool swatch(const DiagramShape &shape) { return shape.path->bounds().size == graphics::Size{12, 12}; }

// A series' bars: its unoutlined shapes other than its legend swatch.
std::vector<DiagramShape> bars(const DiagramScene &s, int series) {
  return test::shapesWhere(s, [&](const DiagramShape &shape) {
    return shape.fill == DiagramPaint::of(DiagramRole::series(series)) && !shape.stroke && !swatch(shape);
  });
}

// The category axis line: the plot's bottom (vertical) or left (horizontal) edge.
Rect categoryAxis(const DiagramScene &s) {
  const auto lines = shapesIn(s, axisLine, true);
  EXPECT_EQ(lines.size(), 1u);
  return lines.at(0).path->bounds();
}

TEST(XYLayout, NoSeriesIsOneCategoryOverZeroToOne) {
  const DiagramScene s = xyOf("\n");
  EXPECT_EQ(s.description, u"XY chart over 1. ");
  EXPECT_TRUE(s.labels.empty());
  const auto lines = shapesIn(s, grid, true);
  const auto ticks = linesIn(s, DiagramPaint::of(Role::mutedText));
  ASSERT_EQ(lines.size(), 6u);
  ASSERT_EQ(ticks.size(), 6u);
  const char *labels[] = {"0", "0.2", "0.4", "0.6", "0.8", "1"};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(lines[k].path->bounds().minY(), 290 - 56.0 * double(k), 1e-9) << k;
    EXPECT_NEAR(ticks[k].line->width(), smallWidth(labels[k]), 1) << labels[k];
  }
  // L = the widest tick label + 34; W = 360, H = 280.
  const Rect axis = categoryAxis(s);
  double widest = 0;
  for (const char *label : labels) widest = std::max(widest, smallWidth(label));
  EXPECT_EQ(axis.minX(), widest + 34);
  EXPECT_EQ(axis.width(), 360);
  EXPECT_EQ(axis.minY(), 290);
  EXPECT_TRUE(bars(s, 0).empty());
  EXPECT_EQ(linesIn(s, DiagramPaint::of(Role::text)).size(), 1u);  // "1" and no legend
}

TEST(XYLayout, CategoriesAndRanges) {
  const struct {
    const char *body;
    const char16_t *description;
  } cases[] = {
      {"\nx-axis 0 --> 100\nbar [1, 2, 3, 4, 5]", u"XY chart over 0, 25, 50, 75, 100. Bars: 1, 2, 3, 4, 5"},
      {"\nx-axis \"t\" 1 --> x\nline [4, 5]", u"XY chart over 1, 2. Line: 4, 5"},
      {"\nx-axis [a, b]\nbar [1, 2, 3, 4]", u"XY chart over a, b. Bars: 1, 2, 3, 4"},
      {"\nbar [x \"lbl\", 5]", u"XY chart over 1, 2. Bars: 0, 5"},
      {"\nbar \"Sales\" [1.5, -2]\nline [3]", u"XY chart over 1, 2. Sales: 1.5, -2; Line: 3"},
      {"\nx-axis -1e308 --> 1e308\nbar [1, 2, 3]", u"XY chart over -1e+308, 0, 1e+308. Bars: 1, 2, 3"},
  };
  for (const auto &c : cases) EXPECT_EQ(xyOf(c.body).description, c.description) << c.body;

  // More entries than categories: four slots, the last two unlabelled.
  const DiagramScene wide = xyOf("\nx-axis [a, b]\nbar [1, 2, 3, 4]");
  EXPECT_EQ(bars(wide, 0).size(), 4u);
  EXPECT_EQ(linesIn(wide, DiagramPaint::of(Role::text)).size(), 2u);
  EXPECT_NEAR(bars(wide, 0)[3].path->bounds().midX() - categoryAxis(wide).minX(), 90 * 3.5, 1e-9);
  // A non-number entry is 0 but keeps its label above its bar.
  const DiagramScene zero = xyOf("\nbar [x \"lbl\", 5]");
  const auto texts = linesIn(zero, DiagramPaint::of(Role::text));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NEAR(texts[2].line->width(), smallWidth("lbl"), 1);
  EXPECT_EQ(bars(zero, 0)[0].path->bounds().height(), 0);
}

TEST(XYLayout, ValueRanges) {
  auto gridYs = [](const DiagramScene &s) {
    std::vector<double> ys;
    for (const DiagramShape &line : shapesIn(s, grid, true)) ys.push_back(line.path->bounds().minY());
    return ys;
  };
  // A range with an end that is no number is ignored.
  EXPECT_EQ(gridYs(xyOf("\ny-axis 0 --> x\nbar [10, 20]")), gridYs(xyOf("\nbar [10, 20]")));
  EXPECT_NE(gridYs(xyOf("\ny-axis 0 --> 50\nbar [10, 20]")), gridYs(xyOf("\nbar [10, 20]")));
  // Only negative values: the range reaches up to 0, where the bars hang
  // from, so the value nearest 0 keeps a bar.
  const DiagramScene negative = xyOf("\nbar [-3, -1]");
  EXPECT_EQ(shapesIn(negative, grid, true).size(), 7u);  // -3 to 0 by 0.5
  for (const DiagramShape &bar : bars(negative, 0)) EXPECT_EQ(bar.path->bounds().minY(), 10);
  EXPECT_EQ(bars(negative, 0)[0].path->bounds().maxY(), 290);
  EXPECT_NEAR(bars(negative, 0)[1].path->bounds().height(), 280.0 / 3, 1e-9);
  // Lines alone keep the range of their values.
  EXPECT_EQ(shapesIn(xyOf("\nline [-3, -1]"), grid, true).size(), 5u);
  // A positive bar grows up from 0, a negative one down from it.
  const DiagramScene mixed = xyOf("\ny-axis -10 --> 10\nbar [5, -5]");
  EXPECT_EQ(bars(mixed, 0)[0].path->bounds(), (Rect{bars(mixed, 0)[0].path->bounds().minX(), 80, bars(mixed, 0)[0].path->bounds().width(), 70}));
  EXPECT_EQ(bars(mixed, 0)[1].path->bounds().minY(), 150);
  EXPECT_EQ(bars(mixed, 0)[1].path->bounds().maxY(), 220);
}

// Every coordinate finite where doubles are coarse or a range overflows.
TEST(XYLayout, ExtremeRangesMapToFiniteCoordinates) {
  for (const char *body : {"\nbar [-1e20]", "\nline [1e300, 1e300]", "\ny-axis -1e308 --> 1e308\nbar [1e308, -1e308, 0]",
                           "\ny-axis 0 --> 1e-310\nline [1, -1e308]", "\nhorizontal\ny-axis 5 --> 5\nbar [1e308]",
                           "\ny-axis 1.7976931348623157e308 --> 0\nbar [1]"}) {
    SCOPED_TRACE(body);
    const DiagramScene s = xyOf(body);
    EXPECT_TRUE(test::finitePaths(s));
    for (const DiagramItem &item : s.items) {
      const auto *t = std::get_if<DiagramTextLine>(&item.payload);
      EXPECT_TRUE(!t || (std::isfinite(t->at.x) && std::isfinite(t->at.y)));
    }
    // The range is never empty: at least two distinct grid lines, or one
    // where a step would overflow.
    EXPECT_GE(shapesIn(s, grid, true).size(), 1u);
  }
  // One value of -1e20: "top = bottom + 1" would leave no range; it is
  // widened by 1e-9 of the value into round ticks.
  const DiagramScene one = xyOf("\nbar [-1e20]");
  EXPECT_GE(shapesIn(one, grid, true).size(), 2u);
  EXPECT_EQ(bars(one, 0)[0].path->bounds().minY(), 10);
  // Through the renderer: a finite picture.
  const DiagramScene drawn = DiagramRenderer::scene(DiagramSource::parse("xychart\ny-axis -1e308 --> 1e308\nbar [1e308]"),
                                                    test::readerStyle());
  EXPECT_TRUE(std::isfinite(drawn.size.width) && drawn.size.width > 400);
}

// What is drawn stays in the plot: a range written high to low is drawn
// upside down, values past an explicit range end at its edge, and a chart
// of negative bars still shows 0. The scene is never taller than the plot
// and its labels.
TEST(XYLayout, BarsAndLinesStayInThePlot) {
  for (const char *body : {"\nx-axis [A, B, C]\ny-axis \"Rank\" 100 --> 0\nbar [10, 50, 90]",
                           "\nbar [-5, -10, -3, -8]",
                           "\ny-axis \"Score\" 0 --> 100\nbar [50, 1000, 80]\nline [50, 1000, 80]",
                           "\ny-axis 0 --> 100\nline [-50, 200, -80, 300, 50]",
                           "\nhorizontal\ny-axis 0 --> 100\nbar [50, 1000, -80]\nline [50, 1000, 80]"}) {
    SCOPED_TRACE(body);
    const DiagramScene s = xyOf(body);
    const Rect axis = categoryAxis(s);
    const bool horizontal = axis.width() == 0;
    const Rect plot = horizontal ? Rect{axis.minX(), axis.minY(), 420, axis.height()}
                                 : Rect{axis.minX(), 10, axis.width(), 280};
    for (const DiagramShape &shape : test::shapesWhere(s, [](const DiagramShape &) { return true; })) {
      if (swatch(shape) || shape.path->isEmpty()) continue;
      const Rect r = shape.path->bounds();
      // Dots reach 3.5 beyond their point, plus half their outline.
      EXPECT_GE(r.minY(), plot.minY() - 4);
      EXPECT_LE(r.maxY(), plot.maxY() + 4);
      EXPECT_GE(r.minX(), plot.minX() - 4);
      EXPECT_LE(r.maxX(), plot.maxX() + 4);
    }
    for (int j : {0, 1})
      for (const DiagramShape &bar : bars(s, j)) EXPECT_GT(horizontal ? bar.path->bounds().width() : bar.path->bounds().height(), 0);
    const DiagramScene drawn = DiagramRenderer::scene(DiagramSource::parse("xychart" + std::string(body)), test::readerStyle());
    EXPECT_LT(drawn.size.height, horizontal ? 400 : 380);
  }
  // Upside down: 0 at the top, 100 at the bottom; the bars stand on the
  // category axis, so the rank of 10 is the tall one.
  const DiagramScene rank = xyOf("\nx-axis [A, B, C]\ny-axis \"Rank\" 100 --> 0\nbar [10, 50, 90]");
  const auto ticks = linesIn(rank, DiagramPaint::of(Role::mutedText));
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_NEAR(ticks.front().line->width(), smallWidth("0"), 1);
  EXPECT_LT(ticks.front().at.y, ticks.back().at.y);
  const Rect first = bars(rank, 0).at(0).path->bounds();
  EXPECT_NEAR(first.minY(), 10 + 28, 1e-9);
  EXPECT_EQ(first.maxY(), 290);
  // Past the range: a bar to the plot's top, a line cut there into runs.
  const DiagramScene score = xyOf("\ny-axis 0 --> 100\nbar [50, 1000, 80]\nline [50, 1000, 80]");
  EXPECT_EQ(bars(score, 0).at(1).path->bounds().minY(), 10);
  EXPECT_EQ(shapesIn(score, DiagramPaint::of(DiagramRole::series(1)), true).size(), 2u);
}

// Data labels of one slot do not cover each other; legend rows step past
// names of several lines.
TEST(XYLayout, LabelsAndLegendRowsDoNotOverlap) {
  const std::string config = "%%{init: {\"xyChart\": {\"showDataLabel\": true}}}%%\n";
  for (const char *body : {"\nbar [50, 20]\nline [50, 20]\nline [51, 20]", "\nhorizontal\nbar [50]\nbar [50]\nbar [50]\nline [50]"}) {
    SCOPED_TRACE(body);
    const DiagramScene s = test::chartOf(ChartLayouts::xy, config + "xychart" + body);
    std::vector<Rect> boxes;
    for (const DiagramTextLine &t : linesIn(s, DiagramPaint::of(Role::text))) {
      const Rect r{t.at.x, t.at.y - t.line->typographicBounds().ascent, t.line->width(), t.line->typographicBounds().ascent + t.line->typographicBounds().descent};
      for (const Rect &other : boxes) EXPECT_FALSE(r.insetBy(0.5, 0.5).intersects(other)) << t.at.x << "," << t.at.y;
      boxes.push_back(r);
    }
  }
  const std::string longName(40, 'w');
  const DiagramScene legend =
      xyOf("\nbar \"" + longName + " " + longName + " " + longName + "\" [1]\nline \"B\" [2]\nline \"C\" [2]");
  const auto swatches = test::shapesWhere(legend, swatch);
  ASSERT_EQ(swatches.size(), 3u);
  const auto texts = linesIn(legend, DiagramPaint::of(Role::text));
  // The long name's last line ends above the second row's text.
  const DiagramTextLine &lastOfLong = texts.at(texts.size() - 3), &second = texts.at(texts.size() - 2);
  EXPECT_LT(lastOfLong.at.y + lastOfLong.line->typographicBounds().descent, second.at.y - second.line->typographicBounds().ascent);
  EXPECT_EQ(swatches[2].path->bounds().minY() - swatches[1].path->bounds().minY(), 20);
}

// Category names longer than their band wrap under it, the band widening
// toward a small label's wrap width while the plot has room; what stands
// below them (the axis title) stands below the tallest, and a horizontal
// chart's wrapped category title grows up, clear of the first name.
TEST(XYLayout, LongCategoryNamesMeetNoOtherText) {
  const std::string word = "Interoperabilityconsiderationswithoutanyspaces";
  const std::string sentence = "account queue order ledger";
  std::string many = "[";
  for (int i = 0; i < 60; ++i) many += (i ? ", \"" : "\"") + sentence + " " + std::to_string(i) + "\"";
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"sentences", "\nx-axis \"Months\" [\"" + sentence + "\", \"" + sentence + " two\", \"c\", \"" + sentence + "\"]\nbar [1, 2, 3, 4]"},
      {"one long word", "\nx-axis [\"" + word + "\", \"b\", \"" + word + "\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\", \"k\", \"l\"]\nline [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]"},
      {"narrowed bands", "\nx-axis \"Names\" " + many + "]\nbar [1, 2]"},
      {"horizontal, wrapped title", "\nhorizontal\nx-axis \"" + sentence + " " + sentence + " " + sentence + "\" [\"" + word + "\", \"b\"]\nbar [1, 2]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = xyOf(c.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
  }
}

// Past 20,000 slots the picture shows the first ones, in narrowed bands
// across a plot no wider than a page shows; the description keeps every
// value.
TEST(XYLayout, SlotsHaveABound) {
  std::string body = "\nbar [";
  for (int i = 0; i < 20002; ++i) body += std::to_string(i % 7) + ",";
  const DiagramScene s = xyOf(body + "]");
  EXPECT_EQ(bars(s, 0).size(), 20000u);
  EXPECT_EQ(categoryAxis(s).width(), DiagramBudget::readableWidth);
  EXPECT_NE(s.description.find(u", 20001, 20002. Bars: 0, 1,"), std::u16string::npos);
  EXPECT_TRUE(s.description.ends_with(u", 0, 1, 2"));
  EXPECT_TRUE(test::labelNamed(s, u"\u2026 and 2 more categories"));
}

TEST(XYLayout, BarSeriesShareTheirSlotInOrder) {
  const DiagramScene s = xyOf("\nbar [1]\nline [1]\nbar [2]\nbar [3]");
  const Rect axis = categoryAxis(s);
  const double band = 360, thickness = band * 0.7 / 3;
  // Bar series 0, 2 and 3 (the line is series 1) side by side, left to right.
  int k = 0;
  for (int j : {0, 2, 3}) {
    ASSERT_EQ(bars(s, j).size(), 1u) << j;
    const Rect r = bars(s, j)[0].path->bounds();
    EXPECT_NEAR(r.minX(), axis.minX() + band / 2 - band * 0.35 + k * thickness, 1e-9) << j;
    EXPECT_NEAR(r.width(), thickness, 1e-9) << j;
    ++k;
  }
  // Series of ten entries make the plot 480 wide.
  EXPECT_EQ(categoryAxis(xyOf("\nbar [1,2,3,4,5,6,7,8,9,10]")).width(), 480);
  EXPECT_EQ(categoryAxis(xyOf("\nbar [1,2,3,4,5,6,7]")).width(), 360);
}

TEST(XYLayout, HorizontalChartsMirrorTheVerticalOnes) {
  const DiagramScene s = xyOf(" horizontal\nx-axis \"Month\" [jan, feb]\ny-axis \"Sales\"\nbar [1, 2]\nbar [2, 1]");
  // Categories down the left: the axis line is the plot's left edge, 240 tall.
  const Rect axis = categoryAxis(s);
  EXPECT_EQ(axis.width(), 0);
  EXPECT_EQ(axis.minY(), 10);
  EXPECT_EQ(axis.height(), 240);
  EXPECT_EQ(axis.minX(), std::max(smallWidth("jan"), smallWidth("feb")) + 34);
  // Values to the right over 420 points: 2 of 0..2 is the full width.
  const Rect first = bars(s, 0)[1].path->bounds();
  EXPECT_EQ(first.minX(), axis.minX());
  EXPECT_NEAR(first.width(), 420, 1e-9);
  const double band = 120, thickness = band * 0.7 / 2;
  EXPECT_NEAR(first.minY(), 10 + band * 1.5 - band * 0.35, 1e-9);
  EXPECT_NEAR(bars(s, 1)[1].path->bounds().minY(), first.minY() + thickness, 1e-9);
  // Vertical grid lines; the titles: x over the categories, y below the plot.
  for (const DiagramShape &line : shapesIn(s, grid, true)) EXPECT_EQ(line.path->bounds().height(), 240);
  const auto texts = linesIn(s, DiagramPaint::of(Role::text));
  // jan, feb, the two titles, then the legend's Series 1 and Series 2.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_NEAR(texts[2].line->width(), smallWidth("Month", true), 1);
  EXPECT_LT(texts[2].at.y, 10);
  EXPECT_NEAR(texts[3].line->width(), smallWidth("Sales", true), 1);
  EXPECT_GT(texts[3].at.y, 250 + 30);
  EXPECT_NEAR(texts[4].line->width(), smallWidth("Series 1"), 1);
  EXPECT_NEAR(texts[5].line->width(), smallWidth("Series 2"), 1);
}

TEST(XYLayout, LegendsAndDataLabels) {
  const struct {
    const char *body;
    std::vector<std::string> rows;
  } cases[] = {
      {"\nbar [1]", {}},
      {"\nline \"Trend\" [1]", {"Trend"}},
      {"\nbar [1]\nline [2]", {"Series 1", "Series 2"}},
      {"\nbar \"A\" [1]\nline [2]", {"A", "Series 2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = xyOf(c.body);
    const Rect axis = categoryAxis(s);
    auto swatches = test::shapesWhere(s, swatch);
    ASSERT_EQ(swatches.size(), c.rows.size());
    const auto texts = linesIn(s, DiagramPaint::of(Role::text));
    for (size_t j = 0; j < c.rows.size(); ++j) {
      EXPECT_EQ(swatches[j].path->bounds().origin, (Point{axis.maxX() + 20, 10 + 20.0 * double(j)}));
      EXPECT_EQ(swatches[j].fill, DiagramPaint::of(DiagramRole::series(int(j))));
      const DiagramTextLine &row = texts[texts.size() - c.rows.size() + j];
      EXPECT_EQ(row.at.x, axis.maxX() + 38);
      EXPECT_NEAR(row.line->width(), smallWidth(c.rows[j]), 1);
    }
  }
  // config.xyChart.showDataLabel "true" labels bars and dots with their
  // values; anything else does not.
  const std::string body = "xychart\nbar [1, 2.5]\nline [3, 4]";
  const DiagramScene labelled = test::chartOf(ChartLayouts::xy, "%%{init: {\"xyChart\": {\"showDataLabel\": true}}}%%\n" + body);
  const DiagramScene plain = test::chartOf(ChartLayouts::xy, "%%{init: {\"xyChart\": {\"showDataLabel\": \"yes\"}}}%%\n" + body);
  EXPECT_EQ(linesIn(plain, DiagramPaint::of(Role::text)).size(), 2u + 2u);  // categories, legend
  const auto texts = linesIn(labelled, DiagramPaint::of(Role::text));
  ASSERT_EQ(texts.size(), 2u + 4u + 2u);
  EXPECT_NEAR(texts[3].line->width(), smallWidth("2.5"), 1);
  // Above the bar by 4, above the dot by 8.
  const Rect bar = bars(labelled, 0)[1].path->bounds();
  EXPECT_LT(texts[3].at.y, bar.minY() - 4);
  const auto dots = test::shapesWhere(labelled, [](const DiagramShape &s) { return s.lineWidth == 1 && s.fill; });
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].path->bounds().width(), 7);
  EXPECT_EQ(dots[0].stroke, DiagramPaint::of(Role::labelBackground));
  EXPECT_LT(texts[4].at.y, dots[0].path->bounds().midY() - 8);
}

// Up to sixteen series, bars, lines and radar curves alike, each in a colour
// of its own as the page shows it, light and dark, as a pie's slices are.
TEST(XYLayout, SixteenSeriesDifferInColour) {
  std::string barsText = "xychart-beta\nx-axis [a, b]\n", linesText = barsText, radarText = "radar-beta\naxis a, b, c\n";
  for (int j = 0; j < 16; ++j) {
    const std::string name = "\"s" + std::to_string(j) + "\"";
    barsText += "bar " + name + " [1, 2]\n";
    linesText += "line " + name + " [1, 2]\n";
    radarText += "curve c" + std::to_string(j) + "[" + name + "]{1, 2, 3}\n";
  }
  using Pick = std::optional<DiagramPaint> (*)(const DiagramShape &);
  const std::tuple<test::ChartLayout, std::string, Pick> cases[] = {
      {ChartLayouts::xy, barsText, [](const DiagramShape &s) { return s.stroke ? std::nullopt : s.fill; }},
      {ChartLayouts::xy, linesText,
       [](const DiagramShape &s) { return s.lineWidth == 2.5 ? s.stroke : std::optional<DiagramPaint>(); }},
      {ChartLayouts::radar, radarText,
       [](const DiagramShape &s) { return s.lineWidth == 2 && s.fill ? s.stroke : std::optional<DiagramPaint>(); }},
  };
  for (const PageColors &colors : {test::lightColors(), test::darkColors()})
    for (const auto &[layout, text, pick] : cases) {
      SCOPED_TRACE(text.substr(0, 12) + (colors.isDark ? " dark" : " light"));
      std::set<std::tuple<double, double, double>> shown;
      for (const DiagramShape &s : test::shapesWhere(test::chartOf(layout, text), [](const DiagramShape &) { return true; }))
        if (const std::optional<DiagramPaint> paint = pick(s)) {
          const graphics::Color c = DiagramPaint::over(paint->resolve(colors, {}), colors.paper);
          shown.insert({c.red, c.green, c.blue});
        }
      EXPECT_EQ(shown.size(), 16u);
    }
}

TEST(XYLayout, TheRendererDrawsThemWithTheirTitle) {
  const DiagramScene s = DiagramRenderer::scene(
      DiagramSource::parse("xychart-beta\ntitle \"Sales\"\nx-axis [Q1, Q2]\nbar [3, 4]"), test::readerStyle());
  EXPECT_EQ(s.description, u"Sales. XY chart over Q1, Q2. Bars: 3, 4");
  EXPECT_TRUE(s.labels.empty());
  EXPECT_TRUE(std::isfinite(s.size.width) && s.size.width > 360);
}

// Data labels, however many, stand each at its own bar's end (over its
// own dot), in sight: none covers another text, none lies under a bar
// drawn after it, and labels too many for their bands are thinned and
// counted below the chart rather than printed over one another. A dozen
// months of two bar series and a line keep every label.
TEST(XYLayout, DataLabelsStandAtTheirOwnMarksInSight) {
  const std::string config = "%%{init: {\"xyChart\": {\"showDataLabel\": true}}}%%\nxychart-beta";
  const auto series = [](const char *kind, int n, int from, int step, int modulo) {
    std::string out = std::string("\n") + kind + " [";
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(from + (i * step) % modulo);
    return out + "]";
  };
  const auto oneLine = [](const std::string &text) {
    DiagramText type = test::chartText().small();
    type.maxWidth = INFINITY;
    return type.block(text, false, false).size.width;
  };
  const std::string months = "\nx-axis [Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec]";
  struct Case {
    const char *what;
    std::string body;
    size_t labels;
    bool all;  // every label shown
  };
  const Case cases[] = {
      {"sixty monthly bars", series("bar", 60, 1200, 1, 40), 60, false},
      {"two bar series and a line", months + series("bar", 12, 2000, 3137, 7000) + series("bar", 12, 2500, 2711, 6500) +
                                        series("line", 12, 3000, 1999, 5000), 36, true},
      // The bars' ends crowd at the foot of the plot: some go unlabelled.
      {"bars below zero", months + series("bar", 12, -5000, 3137, 9000) + series("bar", 12, -4000, 2711, 8000), 24, false},
      {"three horizontal bar series", " horizontal" + series("bar", 8, 100, 37, 90) + series("bar", 8, 120, 41, 80) +
                                          series("bar", 8, 90, 23, 95), 24, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = test::chartOf(ChartLayouts::xy, config + c.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    const Rect axis = categoryAxis(s);
    const bool horizontal = axis.width() == 0;
    std::vector<Rect> marks;
    for (int j = 0; j < 3; ++j)
      for (const DiagramShape &bar : bars(s, j)) marks.push_back(bar.path->bounds());
    for (const DiagramShape &dot : test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1 && d.fill; }))
      marks.push_back(dot.path->bounds());
    double legend = INFINITY;
    for (const DiagramShape &sw : test::shapesWhere(s, swatch)) legend = std::min(legend, sw.path->bounds().minX());
    size_t shown = 0;
    for (const DiagramTextLine &t : linesIn(s, DiagramPaint::of(Role::text))) {
      const Rect l = test::lineFrame(t);
      const bool inPlot = horizontal ? l.midX() > axis.minX() && l.minX() < legend && l.midY() > axis.minY() && l.midY() < axis.maxY()
                                     : l.midY() < axis.minY() && l.midX() > axis.minX() && l.midX() < axis.maxX();
      if (!inPlot) continue;
      ++shown;
      const bool atItsMark = std::any_of(marks.begin(), marks.end(), [&](const Rect &m) {
        const double across = horizontal ? l.midY() - m.midY() : l.midX() - m.midX();
        const double half = (horizontal ? m.height() : m.width()) / 2;
        const double gap = horizontal ? std::max(l.minX() - m.maxX(), m.minX() - l.maxX())
                                      : std::max(m.minY() - l.maxY(), l.minY() - m.maxY());
        // Beyond its end, or inside it at an end.
        const bool inside = test::within(l, m, 1) && (horizontal ? std::min(l.minX() - m.minX(), m.maxX() - l.maxX())
                                                                 : std::min(l.minY() - m.minY(), m.maxY() - l.maxY())) <= 4;
        return std::fabs(across) <= half && ((gap >= 0 && gap <= 8) || inside);
      });
      EXPECT_TRUE(atItsMark) << "a label at " << l.minX() << "," << l.minY() << " away from its mark";
    }
    // "12 values without a label for want of room", in muted type, counts
    // the rest.
    const auto muted = linesIn(s, DiagramPaint::of(Role::mutedText));
    const auto more = std::find_if(muted.begin(), muted.end(), [&](const DiagramTextLine &t) {
      return t.line->width() > oneLine("values without a label");
    });
    EXPECT_EQ(more == muted.end(), c.all);
    EXPECT_LE(shown, c.labels);
    if (more != muted.end())
      EXPECT_NEAR(more->line->width(),
                  oneLine(std::to_string(c.labels - shown) + (c.labels - shown == 1 ? " value" : " values") +
                          " without a label for want of room"),
                  1);  // a block's width is rounded up to the point
    EXPECT_GE(shown, c.labels / 2);
  }
}

// Category names under a vertical chart break between words, never inside
// one: where bands are narrower than a word the names take two rows, and a
// word wider still is cut with "…"; every name is drawn.
TEST(XYLayout, CategoryNamesBreakBetweenWords) {
  const char *products[] = {"Wireless Scanner", "Document Scanner", "Laser Printer", "Inkjet Printer", "Wireless Mouse",
                            "Ergonomic Keyboard", "USB Hub", "Docking Station", "Portable Monitor", "Webcam Pro",
                            "Noise Cancelling Headset", "Desk Lamp", "Standing Desk", "Office Chair", "Cable Organizer",
                            "Label Maker", "Paper Shredder", "Whiteboard", "Projector", "Conference Phone", "Router",
                            "Network Switch", "External Drive", "Flash Drive", "Power Strip", "Surge Protector",
                            "Laptop Stand", "Monitor Arm", "Graphics Tablet", "Smart Speaker"};
  std::string axis = "\nx-axis [", values = "\nbar [";
  for (size_t i = 0; i < std::size(products); ++i) {
    axis += (i ? ", \"" : "\"") + std::string(products[i]) + "\"";
    values += (i ? ", " : "") + std::to_string(10 + i * 7);
  }
  const DiagramScene s = xyOf(axis + "]" + values + "]");
  EXPECT_TRUE(test::meetingTexts(s).empty());
  EXPECT_EQ(test::labelNamed(s, u"\u2026 and 15 more category names"), nullptr);
  // Each line under the plot is a run of whole words of a name, but for
  // the two words wider than two bands ("Whiteboa…", "Conferen…").
  const auto lineWidth = [](const std::string &text) {
    DiagramText type = test::chartText().small();
    type.maxWidth = INFINITY;
    return type.block(text, false, false).lines.at(0)->width();
  };
  std::set<long> runs;
  for (const char *name : products) {
    std::vector<std::string> words;
    std::string rest = name;
    for (size_t space = 0; space != std::string::npos; rest = rest.substr(space + 1)) {
      space = rest.find(' ');
      words.push_back(rest.substr(0, space));
      if (space == std::string::npos) break;
    }
    for (size_t i = 0; i < words.size(); ++i) {
      std::string run;
      for (size_t j = i; j < words.size(); ++j) runs.insert(std::lround(lineWidth(run += (j > i ? " " : "") + words[j]) * 10));
    }
  }
  const double bottom = categoryAxis(s).maxY();
  size_t lines = 0, broken = 0;
  for (const DiagramTextLine &t : linesIn(s, DiagramPaint::of(Role::text))) {
    if (t.at.y <= bottom) continue;
    ++lines;
    broken += runs.count(std::lround(t.line->width() * 10)) == 0;
  }
  EXPECT_GE(lines, std::size(products));
  EXPECT_LE(broken, 2u);
}

}  // namespace
}  // namespace lumard
