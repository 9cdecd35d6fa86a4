// Pie scenes: wedges, percentages on the wider ones, the legend, rings and
// the configuration that shapes them, and what the renderer makes of them.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartScenes.h"
#include "DrawingSupport.h"
#include "FlowSupport.h"
#include "engine/diagram/charts/ChartLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::Point;
using Role = DiagramRole::Kind;

DiagramScene pieOf(const std::string &text) {
  return ChartLayouts::pie(DiagramSource::parse(text), DiagramRenderer::labelText(test::readerStyle()));
}

// The text items painted to read on a wedge: the percentages.
std::vector<DiagramTextLine> percentages(const DiagramScene &scene) {
  std::vector<DiagramTextLine> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->paint.kind == DiagramPaint::Kind::contrastingRole)
      out.push_back(*t);
  return out;
}

const DiagramShape &shape(const DiagramScene &scene, size_t i) { return std::get<DiagramShape>(scene.items.at(i).payload); }

// Distances from the centre of every point a path passes through (curve
// ends, not control points).
std::pair<double, double> radii(const graphics::Path &path) {
  double lo = 1e9, hi = 0;
  for (const graphics::PathElement &e : path.elements()) {
    int n = e.kind == graphics::PathElementKind::closeSubpath ? -1
            : e.kind == graphics::PathElementKind::curveTo    ? 2
            : e.kind == graphics::PathElementKind::quadCurveTo ? 1
                                                               : 0;
    if (n < 0) continue;
    const double r = std::hypot(e.points[n].x - 120, e.points[n].y - 120);
    lo = std::min(lo, r), hi = std::max(hi, r);
  }
  return {lo, hi};
}

TEST(PieLayout, WedgesPercentagesAndLegend) {
  const DiagramScene s = pieOf("pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15");
  EXPECT_EQ(s.description, u"Pie chart: Dogs 79%, Cats 17%, Rats 3%");
  // Rats sweeps 0.19 rad: too narrow for its percentage.
  ASSERT_EQ(percentages(s).size(), 2u);
  EXPECT_EQ(percentages(s)[0].paint, DiagramPaint::contrastingRole(DiagramRole::series(0)));
  EXPECT_EQ(percentages(s)[1].paint, DiagramPaint::contrastingRole(DiagramRole::series(1)));
  // The first wedge starts at twelve o'clock and runs clockwise on the page.
  const DiagramShape &dogs = shape(s, 0);
  EXPECT_EQ(dogs.fill, DiagramPaint::of(DiagramRole::series(0)));
  EXPECT_EQ(dogs.stroke, DiagramPaint::of(Role::labelBackground));
  EXPECT_EQ(dogs.lineWidth, 1.5);
  EXPECT_EQ(dogs.path->elements()[0].points[0], (Point{120, 120}));
  EXPECT_NEAR(dogs.path->elements()[1].points[0].x, 120, 1e-9);
  EXPECT_NEAR(dogs.path->elements()[1].points[0].y, 0, 1e-9);
  // Its percentage sits at 0.72 of the radius on the wedge's middle.
  const double mid = -M_PI / 2 + 386.0 / 486 * M_PI;
  const DiagramText small = DiagramRenderer::labelText(test::readerStyle()).small();
  const DiagramText::Block label = small.block("79%", false, false);
  EXPECT_NEAR(percentages(s)[0].at.y, 120 + 86.4 * std::sin(mid) - label.size.height / 2 + label.baselines[0], 1e-9);
  // Legend: swatch, then the name, for each slice; searchable names.
  ASSERT_EQ(s.labels.size(), 3u);
  EXPECT_EQ(s.labels[0].text, u"Dogs");
  EXPECT_EQ(s.labels[0].frame.origin.x, 292);
  EXPECT_EQ(s.labels[0].frame.origin.y, 8);
  EXPECT_EQ(s.labels[2].text, u"Rats");
  const DiagramShape &swatch = shape(s, 5);
  EXPECT_EQ(swatch.path->bounds(), (graphics::Rect{{270, 8}, {14, 14}}));
  EXPECT_EQ(swatch.stroke, std::nullopt);
  EXPECT_EQ(s.size, (graphics::Size{280, 240}));
}

TEST(PieLayout, EmptyAndSingleSlices) {
  const DiagramScene none = pieOf("pie\n\"a\": 0\n\"b\": -1");
  EXPECT_TRUE(none.items.empty());
  EXPECT_TRUE(none.labels.empty());
  EXPECT_EQ(none.description, u"Pie chart: ");
  EXPECT_EQ(none.size, (graphics::Size{280, 240}));

  const DiagramScene one = pieOf("pie\n\"zero\": 0\n\"all\": 2");
  EXPECT_EQ(one.description, u"Pie chart: all 100%");
  EXPECT_EQ(shape(one, 0).path->bounds(), (graphics::Rect{{0, 0}, {240, 240}}));
  // A disc without a seam: the outline never comes back to the centre.
  EXPECT_NEAR(radii(*shape(one, 0).path).first, 120, 1e-9);
  ASSERT_EQ(percentages(one).size(), 1u);
  EXPECT_EQ(one.labels.size(), 1u);

  // One unit in a hundred: no percentage, but a legend row and 1%.
  const DiagramScene thin = pieOf("pie\n\"big\": 99\n\"thin\": 1");
  EXPECT_EQ(percentages(thin).size(), 1u);
  EXPECT_EQ(thin.description, u"Pie chart: big 99%, thin 1%");
}

TEST(PieLayout, RingsAndLabelRadius) {
  auto withConfig = [](const std::string &entries) {
    return pieOf("%%{init: {\"pie\": {" + entries + "}}}%%\npie\n\"a\": 1");
  };
  // A ring from 60 to 120, its labels at 90 whatever textPosition says.
  const DiagramScene ring = withConfig("\"donutHole\": 0.5, \"textPosition\": 0.2");
  const auto [lo, hi] = radii(*shape(ring, 0).path);
  EXPECT_NEAR(lo, 60, 1e-9);
  EXPECT_NEAR(hi, 120, 1e-9);
  const DiagramScene plainRing = withConfig("\"donutHole\": 0.5");
  EXPECT_EQ(percentages(ring)[0].at, percentages(plainRing)[0].at);
  const double y90 = percentages(ring)[0].at.y;
  // The single slice's middle is six o'clock: y grows with the radius.
  EXPECT_NEAR(y90 - percentages(withConfig("\"textPosition\": 0.75"))[0].at.y, 0, 1e-9);
  // 0, 1 and text that is no number give a full pie.
  for (const char *hole : {"0", "1", "\"50%\"", "2"}) {
    const DiagramScene full = withConfig(std::string("\"donutHole\": ") + hole);
    EXPECT_NEAR(radii(*shape(full, 0).path).first, 120, 1e-9) << hole;
    EXPECT_EQ(percentages(full)[0].at, percentages(withConfig(""))[0].at) << hole;
  }
  // A textPosition too large for a double counts as absent.
  EXPECT_EQ(percentages(withConfig("\"textPosition\": 1e999"))[0].at, percentages(withConfig(""))[0].at);
  // Outside the disc: below it, in the text colour (the legend is right of 260).
  const DiagramScene outside = withConfig("\"textPosition\": 1.1");
  EXPECT_TRUE(percentages(outside).empty());
  const auto texts = test::linesIn(outside, DiagramPaint::of(Role::text));
  ASSERT_FALSE(texts.empty());
  EXPECT_LT(texts[0].at.x, 260);
  EXPECT_GT(texts[0].at.y, 240);
}

TEST(PieLayout, ShowDataAndSeriesColours) {
  const DiagramScene s = pieOf("pie showData\n\"a\": 2.5\n\"b\": 40");
  EXPECT_EQ(s.labels[0].text, u"a [2.5]");
  EXPECT_EQ(s.labels[1].text, u"b [40]");
  std::string many = "pie\n";
  for (int i = 0; i < 14; ++i) many += "\"s" + std::to_string(i) + "\": 1\n";
  const DiagramScene lots = pieOf(many);
  // Past the eight series colours, the same again as tints.
  EXPECT_EQ(shape(lots, 2 * 13).fill, DiagramPaint::faded(DiagramRole::series(5), 0.5));
  EXPECT_EQ(lots.labels.size(), 14u);
  EXPECT_GT(lots.size.height, 240);
}

// Percentages set outside the disc stand on the page: text colour. A label
// that sits on its wedge keeps the wedge's contrasting colour.
TEST(PieLayout, LabelsOutsideTheDiscInTheTextColour) {
  auto labelsOf = [](const std::string &position) {
    std::vector<DiagramTextLine> out;
    for (const DiagramItem &item :
         pieOf("%%{init: {\"pie\": {\"textPosition\": " + position + "}}}%%\npie\n\"a\": 1\n\"b\": 3").items)
      if (const auto *t = std::get_if<DiagramTextLine>(&item.payload); t && t->at.x < 260) out.push_back(*t);
    return out;
  };
  for (const auto &[position, onWedge] : {std::pair{"0.72", true}, {"0.5", true}, {"1.1", false}, {"1.4", false}}) {
    const auto labels = labelsOf(position);
    ASSERT_EQ(labels.size(), 2u) << position;
    for (const DiagramTextLine &t : labels)
      EXPECT_EQ(t.paint.kind == DiagramPaint::Kind::contrastingRole, onWedge) << position;
    if (!onWedge)
      for (const DiagramTextLine &t : labels) EXPECT_EQ(t.paint, DiagramPaint::of(Role::text)) << position;
  }
}

// Slices share the circle by their values however small their total, and
// the percentages said are the shares drawn.
TEST(PieLayout, TinyTotalsShareTheWholeCircle) {
  const DiagramScene s = pieOf("pie\n\"A\" : 0.0000000001\n\"B\" : 0.0000000003");
  EXPECT_EQ(s.description, u"Pie chart: A 25%, B 75%");
  // A runs from twelve to three o'clock.
  const graphics::Rect a = shape(s, 0).path->bounds();
  EXPECT_NEAR(a.minX(), 120, 1e-4);
  EXPECT_NEAR(a.maxX(), 240, 1e-4);
  EXPECT_NEAR(a.minY(), 0, 1e-4);
  EXPECT_NEAR(a.maxY(), 120, 1e-4);
}

// No wedge shares its colour with a neighbour, the last one closing the
// circle beside the first included; no two legend rows share one up to
// sixteen slices; a percentage reads on its wedge. Colours as the page
// shows them, light and dark.
TEST(PieLayout, SlicesDifferInColour) {
  for (const PageColors &colors : {test::lightColors(), test::darkColors()})
    for (int count : {2, 3, 8, 9, 10, 12, 16, 17, 25, 33}) {
      SCOPED_TRACE(std::to_string(count) + (colors.isDark ? " slices, dark" : " slices, light"));
      std::string text = "pie\n";
      for (int i = 0; i < count; ++i) text += "\"s" + std::to_string(i) + "\": 1\n";
      const DiagramScene s = pieOf(text);
      std::vector<DiagramPaint> wedges, swatches;
      for (const DiagramItem &item : s.items)
        if (const auto *sh = std::get_if<DiagramShape>(&item.payload))
          (sh->stroke ? wedges : swatches).push_back(*sh->fill);
      ASSERT_EQ(wedges.size(), size_t(count));
      ASSERT_EQ(swatches, wedges);
      std::vector<graphics::Color> shown;
      for (const DiagramPaint &p : wedges) shown.push_back(DiagramPaint::over(p.resolve(colors, {}), colors.paper));
      for (int i = 0; i < count; ++i) {
        EXPECT_NE(shown[size_t(i)], shown[size_t((i + 1) % count)]) << i;
        for (int j = i + 1; j < std::min(count, 16); ++j) EXPECT_NE(shown[size_t(i)], shown[size_t(j)]) << i << ", " << j;
      }
      const auto p = percentages(s);
      if (count > 25) continue;  // no wedge wider than 0.25 rad, no percentage
      ASSERT_EQ(p.size(), size_t(count));
      // Each percentage in the better reading of text and paper on the
      // colour its wedge shows, tints included.
      for (size_t i = 0; i < p.size(); ++i)
        EXPECT_GE(DiagramPaint::contrast(p[i].paint.resolve(colors, {}), shown[i]),
                  std::max(DiagramPaint::contrast(colors.text, shown[i]), DiagramPaint::contrast(colors.paper, shown[i])) - 1e-9)
            << i;
    }
}

// Settings far outside the chart's scale are held to it.
TEST(PieLayout, HugeLabelPositionsStayNearTheDisc) {
  const PageLayoutStyle style = test::readerStyle();
  for (const char *position : {"1e300", "-1e12", "1e15"}) {
    const DiagramScene s = DiagramRenderer::scene(
        DiagramSource::parse(std::string("%%{init: {\"pie\": {\"textPosition\": ") + position +
                             "}}}%%\npie\n\"a\": 1\n\"b\": 2"),
        style);
    EXPECT_LT(s.size.height, 500) << position;
    EXPECT_LT(s.size.width, 700) << position;
  }
}

TEST(PieLayout, TheRendererDrawsPiesWithTheirTitle) {
  const PageLayoutStyle style = test::readerStyle();
  const DiagramScene s = DiagramRenderer::scene(
      DiagramSource::parse("%%{init: {\"pie\": {\"textPosition\": 1e999}}}%%\npie title Pets\n\"Dogs\": 3"), style);
  EXPECT_EQ(s.description, u"Pets. Pie chart: Dogs 100%");
  EXPECT_TRUE(std::isfinite(s.size.width) && std::isfinite(s.size.height));
  ASSERT_EQ(s.labels.size(), 1u);
  EXPECT_EQ(s.labels[0].text, u"Dogs");
}

TEST(PieLayout, ExtremeValuesAndManySlicesGiveFiniteScenes) {
  const PageLayoutStyle style = test::readerStyle();
  std::string many = "pie showData\n";
  for (int i = 0; i < 2000; ++i) many += "\"\": " + std::to_string(i % 7) + "e-3\n";
  for (const std::string &text : {std::string("pie\n\"a\": 3e38\n\"b\": 3e38\n\"c\": 3e38\n\"d\": 1e-45"),
                                  std::string("pie\n\"tiny\": 1e-44"), many}) {
    const DiagramScene s = DiagramRenderer::scene(DiagramSource::parse(text), style);
    EXPECT_TRUE(std::isfinite(s.size.width) && std::isfinite(s.size.height)) << text.substr(0, 40);
    EXPECT_EQ(s.description.find(u"could not be laid out"), std::u16string::npos) << text.substr(0, 40);
    for (const DiagramItem &item : s.items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) EXPECT_TRUE(shape->path->isFinite());
  }
}

}  // namespace
}  // namespace lumard
