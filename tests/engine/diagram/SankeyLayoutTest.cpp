// Sankey scenes: columns by longest path, sinks moved last, label sides,
// ribbons, values, colours, the description, and full columns.
#include <gtest/gtest.h>

#include <cmath>

#include "FlowSupport.h"
#include "SceneChecks.h"
#include "core/mermaid/worker_limits.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/figures/FigureLayouts.h"
#include "engine/diagram/render/DiagramRenderer.h"

namespace lumard {
namespace {

using graphics::Rect;

DiagramScene sankeyOf(const std::string &text) {
  return FigureLayouts::sankey(DiagramSource::parse(text), DiagramRenderer::labelText(test::readerStyle()));
}

// A label's backing is paper, faded too.
bool isBacking(const DiagramShape &s) {
  return s.fill->kind == DiagramPaint::Kind::faded && s.fill->role == DiagramRole::of(DiagramRole::Kind::labelBackground);
}

bool isRibbon(const DiagramShape &s) {
  return (s.fill->kind == DiagramPaint::Kind::faded && !isBacking(s)) ||
         (s.fill->kind == DiagramPaint::Kind::custom && s.fill->color.alpha < 1);
}

std::vector<DiagramShape> shapes(const DiagramScene &scene, bool ribbons) {
  std::vector<DiagramShape> out;
  for (const DiagramItem &item : scene.items)
    if (const auto *s = std::get_if<DiagramShape>(&item.payload); s && !isBacking(*s) && isRibbon(*s) == ribbons)
      out.push_back(*s);
  return out;
}

std::vector<Rect> bars(const DiagramScene &scene) {
  std::vector<Rect> out;
  for (const DiagramShape &s : shapes(scene, false)) out.push_back(s.path->bounds());
  return out;
}

// Which side of its bar each node's label stands: 'L' or 'R'.
std::string sides(const DiagramScene &scene) {
  const std::vector<Rect> b = bars(scene);
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) out += scene.labels.at(i).frame.origin.x < b[i].origin.x ? 'L' : 'R';
  return out;
}

std::vector<double> columnsX(const DiagramScene &scene) {
  std::vector<double> out;
  for (const Rect &r : bars(scene)) out.push_back(r.origin.x);
  return out;
}

TEST(SankeyLayout, ColumnsByLongestPathWithSinksLast) {
  struct Case {
    const char *text;
    double width;
    std::vector<double> x;
    const char *sides;
  } cases[] = {
      {"sankey\nA,B,1\nB,C,1", 416, {0, 200, 400}, "RRL"},
      {"sankey\nA,B,1\nA,C,1\nB,D,1", 416, {0, 200, 400, 400}, "RRLL"},
      // A cycle: B 1, A 2, column 0 stays empty; neither is a sink.
      {"sankey\nA,B,1\nB,A,1", 416, {400, 200}, "LR"},
  };
  // Nodes without links (rows always link, so the links are dropped here):
  // all sinks, one column at x 0, labels on the left.
  DiagramSource unlinked = DiagramSource::parse("sankey\nA,B,1");
  std::erase_if(unlinked.elements, [](const LumardDiagramElement &e) { return e.kind == 1; });
  const DiagramScene alone = FigureLayouts::sankey(unlinked, DiagramRenderer::labelText(test::readerStyle()));
  EXPECT_EQ(alone.size.width, 216);
  EXPECT_EQ(columnsX(alone), (std::vector<double>{0, 0}));
  EXPECT_EQ(sides(alone), "LL");
  EXPECT_EQ(alone.description, u"Sankey diagram: ");
  for (const Case &c : cases) {
    const DiagramScene s = sankeyOf(c.text);
    EXPECT_EQ(s.size.width, c.width) << c.text;
    EXPECT_EQ(s.size.height, 420) << c.text;
    EXPECT_EQ(columnsX(s), c.x) << c.text;
    EXPECT_EQ(sides(s), c.sides) << c.text;
  }
  // The backwards ribbon runs from A's right edge to B's left edge.
  const std::vector<DiagramShape> back = shapes(sankeyOf("sankey\nA,B,1\nB,A,1"), true);
  ASSERT_EQ(back.size(), 2u);
  const Rect ab = back[0].path->bounds();
  EXPECT_DOUBLE_EQ(ab.origin.x, 200);
  EXPECT_DOUBLE_EQ(ab.origin.x + ab.size.width, 416);
}

// A loop of flows is said at the row that closes it, naming the loop; flows
// of 0 or less close none, and a loop's rows in any order find their last.
TEST(SankeyLayout, CyclesAreErrorsAtTheRowThatClosesThem) {
  const std::pair<const char *, const char16_t *> cases[] = {
      {"sankey\nA,B,10\nB,C,5\nC,A,2",
       u"Mermaid error on line 4: the flow from C to A closes a loop (C \u2192 A \u2192 B \u2192 C); Sankey flows run one "
       u"way only"},
      {"sankey\nPlant,Plant,1", u"Mermaid error on line 2: the flow from Plant to Plant closes a loop (Plant \u2192 Plant); "
                               u"Sankey flows run one way only"},
      {"sankey\nC,A,2\nX,Y,1\nA,B,10\nB,C,5\nB,A,1",
       u"Mermaid error on line 5: the flow from B to C closes a loop (B \u2192 C \u2192 A \u2192 B); Sankey flows run one "
       u"way only"},
      {"sankey\na,b,1\nb,c,1\nc,d,1\nd,e,1\ne,f,1\nf,g,1\ng,a,1",
       u"Mermaid error on line 8: the flow from g to a closes a loop (g \u2192 a \u2192 b \u2192 c \u2192 d \u2192 \u2026 \u2192 g); "
       u"Sankey flows run one way only"},
  };
  for (const auto &[text, message] : cases)
    EXPECT_EQ(DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle()).description, message) << text;
  for (const char *acyclic : {"sankey\nA,B,1\nB,A,0\nA,A,-1\nB,C,2", "sankey\nA,B,1\nA,C,1\nB,C,1"})
    EXPECT_EQ(DiagramRenderer::scene(DiagramSource::parse(acyclic), test::readerStyle()).description.find(u"Mermaid error"),
              std::u16string::npos)
        << acyclic;
}

TEST(SankeyLayout, RibbonsAsThickAsTheirFlows) {
  const DiagramScene s = sankeyOf("sankey\nA,B,30\nA,C,10");
  // One column of sinks holds 40 with one gap: scale (420 - 14) / 40.
  const double scale = 406.0 / 40;
  const std::vector<Rect> b = bars(s);
  EXPECT_DOUBLE_EQ(b[0].size.height, 40 * scale);
  EXPECT_DOUBLE_EQ(b[1].size.height, 30 * scale);
  const std::vector<DiagramShape> r = shapes(s, true);
  ASSERT_EQ(r.size(), 2u);
  for (const DiagramShape &ribbon : r) {
    EXPECT_EQ(ribbon.stroke, std::nullopt);
    EXPECT_EQ(ribbon.lineWidth, 0);
    EXPECT_EQ(ribbon.fill, DiagramPaint::faded(DiagramRole::series(0), 0.4));
  }
  // Each ribbon's ends are as tall as its flow: its start and end segment.
  const auto &e = r[0].path->elements();
  EXPECT_DOUBLE_EQ(e[2].points[0].y - e[1].points[2].y, 30 * scale);
  EXPECT_EQ(s.description, u"Sankey diagram: A to B 30, A to C 10");
  EXPECT_EQ(sankeyOf("sankey").description, u"");
  EXPECT_EQ(sankeyOf("sankey").size, (graphics::Size{0, 0}));
}

TEST(SankeyLayout, ValuesAndColoursFromTheConfiguration) {
  const std::string frontMatter =
      "---\nconfig:\n  sankey:\n    showValues: SHOW\n    prefix: \"$\"\n    suffix: \" t\"\n"
      "    nodeColors:\n      A: \"#ff0000\"\n      B: nonsense\n---\n";
  const auto labels = [&](const char *show) {
    std::string source = frontMatter;
    source.replace(source.find("SHOW"), 4, show);
    const DiagramScene s = sankeyOf(source + "sankey\nA,B,2.5\nB,C,1");
    std::u16string out;
    for (const auto &label : s.labels) out += label.text + u"|";
    return std::pair{out, s};
  };
  EXPECT_EQ(labels("True").first, u"A|B|C|");
  EXPECT_EQ(labels("yes").first, u"A|B|C|");
  const auto [shown, s] = labels("true");
  EXPECT_EQ(shown, u"A $2.5 t|B $2.5 t|C $1 t|");
  const std::vector<DiagramShape> bar = shapes(s, false);
  EXPECT_EQ(bar[0].fill, DiagramPaint::custom(graphics::Color::rgb(1, 0, 0)));
  EXPECT_EQ(bar[1].fill, DiagramPaint::of(DiagramRole::series(1)));
  EXPECT_EQ(shapes(s, true)[0].fill, DiagramPaint::custom(graphics::Color::rgb(1, 0, 0, 0.4)));
}

TEST(SankeyLayout, FullColumnsKeepPositiveBars) {
  // 40 sinks in one column: the height grows so every bar keeps its gap.
  std::string text = "sankey\n";
  for (int i = 0; i < 40; ++i) text += "S,T" + std::to_string(i) + ",1\n";
  const DiagramScene s = sankeyOf(text);
  EXPECT_EQ(s.size.height, 28 * 39);
  for (const Rect &r : bars(s)) EXPECT_GT(r.size.height, 1) << r.origin.y;
  for (const DiagramShape &ribbon : shapes(s, true)) EXPECT_GT(ribbon.path->bounds().size.height, 0);
  // A thousand, on a worker's stack: still a finite scene, of the sinks
  // within the budget.
  text = "sankey\n";
  for (int i = 0; i < 1000; ++i) text += "S,T" + std::to_string(i) + ",1\n";
  mermaid::testing::onSmallStack([&] {
    const DiagramScene many = sankeyOf(text);
    EXPECT_TRUE(std::isfinite(many.size.height));
    EXPECT_EQ(bars(many).size(), DiagramBudget::elements);
    for (const Rect &r : bars(many)) EXPECT_GT(r.size.height, 1);
  });
  // Sixteen keep the usual height.
  text = "sankey\n";
  for (int i = 0; i < 16; ++i) text += "S,T" + std::to_string(i) + ",1\n";
  EXPECT_EQ(sankeyOf(text).size.height, 420);
}

TEST(SankeyLayout, LongChainsAndZeroFlows) {
  // A chain deeper than any stack of calls would go: the part within the
  // budget is drawn.
  std::string text = "sankey\n";
  for (int i = 0; i < 5000; ++i) text += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ",1\n";
  const DiagramSource source = DiagramSource::parse(text);
  ASSERT_FALSE(source.error);
  const DiagramScene s = FigureLayouts::sankey(source, DiagramRenderer::labelText(test::readerStyle()));
  // Its columns narrowed: no wider than the labels in them need, though
  // no narrower than 80 a gap.
  EXPECT_GE(s.size.width, double(DiagramBudget::elements - 1) * 80 + 16);
  EXPECT_LT(s.size.width, double(DiagramBudget::elements - 1) * 100);
  // Zero and negative flows: 1-point bars, nothing not finite.
  for (const Rect &r : bars(sankeyOf("sankey\nA,B,0\nB,C,-3")))
    EXPECT_TRUE(std::isfinite(r.origin.y) && r.size.height == 1);
}

// Many columns narrow before the page shrinks their labels: eight columns
// of long names stand within what a page shows at half size, where one
// step for all widened to the longest names; each name reads on its own
// backing over the ribbons.
TEST(SankeyLayout, ManyColumnsNarrowFirst) {
  const char *stages[] = {"Primary energy supply", "Conversion and refining", "Transmission", "Distribution to homes and offices and shops and industry",
                          "Final consumption by sector", "Useful energy", "Services delivered", "Losses"};
  std::string text = "sankey-beta\n";
  for (int i = 0; i + 1 < 8; ++i) text += std::string(stages[i]) + "," + stages[i + 1] + ",100\n";
  const DiagramScene s = sankeyOf(text);
  EXPECT_LE(s.size.width, 7 * 200 + 16 + 1);
  const std::vector<Rect> b = bars(s);
  ASSERT_EQ(b.size(), 8u);
  size_t backed = 0;
  for (const DiagramItem &item : s.items)
    if (const auto *shape = std::get_if<DiagramShape>(&item.payload); shape && isBacking(*shape)) ++backed;
  EXPECT_EQ(backed, 8u);
  EXPECT_TRUE(test::meetingTexts(s).empty());
}

// A flow of 0 or less shapes nothing: no ribbon, no height; the
// description keeps it.
TEST(SankeyLayout, NonPositiveFlowsAreDescribedNotDrawn) {
  const struct {
    const char *text;
    const char16_t *description;
  } cases[] = {
      {"sankey-beta\na,b,-100000", u"Sankey diagram: a to b -100000"},
      {"sankey-beta\nc,d,-1e30\nc,e,5", u"Sankey diagram: c to d -1e+30, c to e 5"},
      {"sankey-beta\nx,y,10\nx,z,0\nx,z,-20", u"Sankey diagram: x to y 10, x to z 0, x to z -20"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const DiagramScene s = sankeyOf(c.text);
    EXPECT_EQ(s.description, c.description);
    EXPECT_EQ(s.size.height, 420);
    for (const DiagramShape &ribbon : shapes(s, true)) EXPECT_GT(ribbon.path->bounds().height(), 0);
    for (const Rect &bar : bars(s)) EXPECT_LE(bar.maxY(), 421);  // a bar of no flow is still 1 high
    const DiagramScene drawn = DiagramRenderer::scene(DiagramSource::parse(c.text), test::readerStyle());
    EXPECT_LT(drawn.size.height, 460);
  }
  EXPECT_EQ(shapes(sankeyOf(cases[2].text), true).size(), 1u);
}

// The top edge of a ribbon's band at u, from its path: move to the source
// end, a cubic to the target end, down the target side.
graphics::Point ribbonTop(const graphics::Path &path, double u) {
  const auto &e = path.elements();
  const graphics::Point p0 = e[0].points[0], p1 = e[1].points[0], p2 = e[1].points[1], p3 = e[1].points[2];
  const double a = (1 - u) * (1 - u) * (1 - u), b = 3 * (1 - u) * (1 - u) * u, c = 3 * (1 - u) * u * u, d = u * u * u;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Ribbons pass no bar they do not end at where the columns have room: the
// bars of a column make way for the ribbons that cross it (in a funnel
// where every stage also flows to its own node in the last column, those
// ribbons run below the later stages). Every bar is drawn above every
// ribbon with an outline in the page colour, so where a ribbon still runs
// behind a bar it does not read as flowing through it.
TEST(SankeyLayout, RibbonsPassNoForeignBar) {
  const char *funnels[] = {
      "sankey-beta\nVisit,Signup,1000\nVisit,Bounce,4000\nSignup,Trial,600\nSignup,Rejected at signup,400\n"
      "Trial,Paid,200\nTrial,Rejected at trial,400",
      "sankey-beta\nA,B,10\nA,X,10\nB,C,8\nB,Y,2\nC,D,5\nC,Z,3",
      // A country's energy: sources that skip columns on their way.
      "sankey-beta\nGas imports,Gas grid,60\nGas grid,Power stations,35\nGas grid,Homes,20\nGas grid,Industry,5\n"
      "Coal,Power stations,15\nNuclear,Power stations,25\nWind,Electricity grid,30\nSolar,Electricity grid,10\n"
      "Power stations,Electricity grid,45\nPower stations,Losses,30\nElectricity grid,Homes,40\n"
      "Electricity grid,Industry,30\nElectricity grid,Transport,15",
      // A small detour whose column the main flow crosses, with room below.
      "sankey-beta\nRaw material,Cutting,100\nCutting,Welding,90\nCutting,Scrap,10\nWelding,Painting,85\n"
      "Welding,Rework,5\nRework,Painting,5\nPainting,Assembly,90\nAssembly,Testing,90\nTesting,Shipped,90",
  };
  for (const char *funnel : funnels) {
    SCOPED_TRACE(funnel);
    const DiagramScene s = sankeyOf(funnel);
    const std::vector<Rect> barRects = bars(s);
    size_t checked = 0;
    for (const DiagramShape &ribbon : shapes(s, true)) {
      const graphics::Path &path = *ribbon.path;
      const double thickness = path.elements()[2].points[0].y - ribbonTop(path, 1).y;
      ++checked;
      const graphics::Point from = ribbonTop(path, 0), to = ribbonTop(path, 1);
      for (const Rect &bar : barRects) {
        // Only bars strictly between the ribbon's ends.
        if (bar.maxX() <= from.x + 0.5 || bar.minX() >= to.x - 0.5) continue;
        for (int k = 0; k <= 1000; ++k) {
          const graphics::Point top = ribbonTop(path, k / 1000.0);
          if (top.x < bar.minX() || top.x > bar.maxX()) continue;
          // Grazing by a point or two, where the ribbon ends moved after
          // the bar did, is no flow through the bar.
          EXPECT_FALSE(top.y + 2 < bar.maxY() && top.y + thickness - 2 > bar.minY())
              << "ribbon from " << from.x << "," << from.y << " over bar at " << bar.minX() << "," << bar.minY();
        }
      }
    }
    EXPECT_GE(checked, 1u);
    // Bars after every ribbon, outlined.
    bool barSeen = false;
    for (const DiagramItem &item : s.items)
      if (const auto *shape = std::get_if<DiagramShape>(&item.payload)) {
        if (isBacking(*shape)) continue;
        if (isRibbon(*shape)) {
          EXPECT_FALSE(barSeen);
          continue;
        }
        barSeen = true;
        EXPECT_EQ(shape->stroke, DiagramPaint::of(DiagramRole::Kind::labelBackground));
        EXPECT_GT(shape->lineWidth, 0);
      }
  }
}

// Labels of neighbouring columns stand in the same gap, one right of its
// bar, the other left of the last column's: where the column has room, the
// bars stand so that they do not meet.
TEST(SankeyLayout, NeighbouringLabelsNeverMeet) {
  const char *cases[] = {
      "sankey-beta\nRegional electricity grid,Households and small businesses,40\n"
      "Regional electricity grid,Industry,5\nImports,Regional electricity grid,45",
      "sankey-beta\nGas imports from abroad,National gas grid,60\nNational gas grid,Heating of homes and offices,20\n"
      "National gas grid,Power stations,40\nPower stations,Electricity for industry,40",
      "sankey-beta\nWind farms at sea,Electricity grid of the country,30\nSolar,Electricity grid of the country,10\n"
      "Electricity grid of the country,Homes and small shops,25\nElectricity grid of the country,Transport,15",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    const std::vector<std::pair<size_t, Rect>> boxes = test::textBoxes(sankeyOf(text));
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].second.intersects(boxes[j].second))
            << boxes[i].second.minX() << "," << boxes[i].second.minY() << " meets " << boxes[j].second.minX() << ","
            << boxes[j].second.minY();
  }
}

// Labels wider than the gap to the next column widen the columns rather
// than run under the next bars or into the labels facing them; labels taller
// than their bars push the bars below them down rather than meet.
TEST(SankeyLayout, LongLabelsStayClearOfBarsAndOfEachOther) {
  const std::string word = "Interoperabilityconsiderationswithoutanyspaces";
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"two columns facing", "sankey-beta\ninvoice ship merge 0,review check fetch 1,10\n"},
      {"a wide label before the next column",
       "sankey-beta\n" + word + ",Middle,10\nMiddle,End,10\nOther,End,5\n"},
      {"tall labels on thin bars",
       "sankey-beta\nSource,payment payment review client server store ledger queue a,1\n"
       "Source,payment payment review client server store ledger queue b,1\n"
       "Source,payment payment review client server store ledger queue c,1\nSource,Big,400\n"
       "payment payment review client server store ledger queue a,End,1\n"
       "payment payment review client server store ledger queue b,End,1\n"
       "payment payment review client server store ledger queue c,End,1\nBig,End,400\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = sankeyOf(c.text);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
    for (const auto &[index, box] : test::textBoxes(s)) EXPECT_LE(box.maxY(), s.size.height + 0.5) << index;
  }
}

// A label set into the gap before a column kept clear of that column's
// bars only by the widening's exact sum, and touched them.
TEST(SankeyLayout, LabelsInAGapKeepOffTheNextBars) {
  const char *names[] = {"User accounts and sessions 1", "Search index and reports", "Notification dispatcher",
                         "A source with a fairly long name", "Interoperabilityconsiderations"};
  for (const char *name : names)
    for (const char *rest : {",Middle,10\nMiddle,End,10\n", ",Logs,10\nOther,Logs,5\nLogs,End,15\n"}) {
      const std::string text = std::string("sankey-beta\n") + name + rest;
      SCOPED_TRACE(text);
      const DiagramScene s = sankeyOf(text);
      for (const auto &[index, box] : test::textBoxes(s))
        for (const Rect &bar : bars(s)) {
          if (box.maxY() <= bar.minY() || box.minY() >= bar.maxY()) continue;
          const double apart = std::max(bar.minX() - box.maxX(), box.minX() - bar.maxX());
          EXPECT_GE(apart, 3) << index << " at " << box.minX() << " beside a bar at " << bar.minX();
        }
    }
}

}  // namespace
}  // namespace lumard
