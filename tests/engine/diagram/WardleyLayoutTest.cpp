// Wardley map scenes: the fixed map and its stages, where components,
// anchors, pipelines, links, evolve arrows, annotations and accelerators
// land, which texts are searchable, and finite scenes from huge numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChartScenes.h"
#include "SceneChecks.h"
#include "engine/diagram/maps/MapLayouts.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

DiagramScene mapOf(const std::string &body) {
  return test::chartOf(MapLayouts::wardley, "wardley-beta\n" + body);
}

DiagramPaint role(Role r) { return DiagramPaint::of(r); }

Point center(const Rect &r) { return {r.midX(), r.midY()}; }

// Centres of the shapes stroked (or filled) with a paint and of a width.
std::vector<Point> centers(const DiagramScene &scene, const DiagramPaint &paint, double width, bool stroked = true) {
  std::vector<Point> out;
  for (const DiagramShape &s : test::shapesIn(scene, paint, stroked))
    if (s.lineWidth == width) out.push_back(center(s.path->bounds()));
  return out;
}

const DiagramScene::Label &label(const DiagramScene &scene, const std::u16string &text) {
  for (const DiagramScene::Label &l : scene.labels)
    if (l.text == text) return l;
  ADD_FAILURE() << "no label";
  static DiagramScene::Label none;
  return none;
}

TEST(WardleyLayout, EmptyMapAndStages) {
  const DiagramScene empty = mapOf("");
  EXPECT_EQ(empty.description, u"Wardley map: ");
  EXPECT_TRUE(empty.labels.empty());
  const auto *axes = std::get_if<DiagramShape>(&empty.items.at(0).payload);
  ASSERT_TRUE(axes);
  EXPECT_EQ(axes->path->bounds(), (Rect{{30, 10}, {730, 440}}));
  const auto dividers = [](const DiagramScene &s) {
    std::vector<double> x;
    for (const DiagramShape &d : test::shapesWhere(s, [](const DiagramShape &d) { return !d.dash.empty(); }))
      x.push_back(d.path->bounds().minX());
    return x;
  };
  EXPECT_EQ(dividers(empty), (std::vector<double>{212.5, 395, 577.5}));
  const auto muted = test::linesIn(empty, role(Role::mutedText));
  ASSERT_EQ(muted.size(), 6u);  // four stages, "Visible", "Invisible"
  // Both axis words end 6 points left of the map.
  EXPECT_NEAR(muted[4].at.x + test::smallWidth("Visible"), 24, 0.5);
  EXPECT_NEAR(muted[5].at.x + test::smallWidth("Invisible"), 24, 0.5);

  const std::vector<double> three = dividers(mapOf("evolution A -> B -> C"));
  ASSERT_EQ(three.size(), 2u);
  EXPECT_NEAR(three[0], 273.33, 0.01);
  EXPECT_NEAR(three[1], 516.67, 0.01);
  EXPECT_TRUE(dividers(mapOf("evolution")).empty());
}

TEST(WardleyLayout, ComponentsAndAnchorsOnTheMap) {
  struct Case {
    const char *body;
    const char16_t *name;
    Point circle;  // (NAN, NAN): no component circle
    double labelX, labelMidY;
  } cases[] = {
      {"component Tea [0.79, 0.61]", u"Tea", {475.3, 102.4}, 480.3, 92.4},
      {"component Tea [0.79, 0.61] label [-40, 8]", u"Tea", {475.3, 102.4}, 435.3, 110.4},
      {"component Tea [high, 0.5]", u"Tea", {395, 450}, 400, 440},
      {"component Tea [0.8]", u"Tea", {614, 230}, 619, 220},
  };
  for (const Case &c : cases) {
    const DiagramScene s = mapOf(c.body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    ASSERT_EQ(circles.size(), 1u) << c.body;
    EXPECT_NEAR(circles[0].x, c.circle.x, 0.05) << c.body;
    EXPECT_NEAR(circles[0].y, c.circle.y, 0.05) << c.body;
    const DiagramScene::Label &l = label(s, c.name);
    EXPECT_NEAR(l.frame.minX(), c.labelX, 0.05) << c.body;
    EXPECT_NEAR(l.frame.midY(), c.labelMidY, 0.05) << c.body;
    const DiagramScene drawn = DiagramRenderer::scene(DiagramSource::parse(std::string("wardley-beta\n") + c.body),
                                                      test::readerStyle());
    EXPECT_GT(drawn.size.width, 700) << c.body;
    EXPECT_LT(drawn.size.width, 2000) << c.body;
  }
  const DiagramScene anchor = mapOf("anchor Business [0.95, 0.63]\ncomponent C [0.5, 0.63] label [x, y]");
  EXPECT_NEAR(label(anchor, u"Business").frame.midX(), 489.9, 0.05);
  EXPECT_NEAR(label(anchor, u"Business").frame.midY(), 32, 0.05);
  EXPECT_NEAR(label(anchor, u"C").frame.minX(), 494.9, 0.05);  // offsets that are not numbers: defaults
  EXPECT_EQ(anchor.description, u"Wardley map: Business, C");
  EXPECT_EQ(centers(anchor, role(Role::nodeStroke), 1.5).size(), 1u);  // only the component has a circle
}

TEST(WardleyLayout, DecorationsAndPipelines) {
  const DiagramScene s = mapOf("component A [0.5, 0.5] (build) (buy)\ncomponent B [0.5, 0.5] (inertia) (outsource)");
  const auto decorations = test::shapesWhere(s, [](const DiagramShape &d) { return d.fill && d.fill->kind == DiagramPaint::Kind::faded; });
  ASSERT_EQ(decorations.size(), 2u);
  EXPECT_EQ(decorations[0].fill->role, DiagramRole::series(2));
  EXPECT_EQ(decorations[1].fill->role, DiagramRole::series(3));
  EXPECT_EQ(test::shapesIn(s, role(Role::text)).size(), 1u);  // the inertia bar

  const DiagramScene p = mapOf("component Kettle [0.57, 0.45]\npipeline Kettle {\ncomponent Old [0.35]\n"
                               "component New [0.72]\n}\ncomponent Free [0.5, 0.5]");
  const std::vector<Point> circles = centers(p, role(Role::nodeStroke), 1.5);
  ASSERT_EQ(circles.size(), 4u);
  // Members stand on a row 23 from their component, inside the bar around
  // them, whose near edge stands 7 from the component (just clear of its
  // circle), with their names beyond them; the bar ends past the last
  // name. Under the component it would hold Free, so it stands above.
  const double cy = 450 - 0.57 * 440;
  EXPECT_NEAR(circles[1].y, cy - 23, 1e-9);
  EXPECT_NEAR(circles[2].y, cy - 23, 1e-9);
  EXPECT_NEAR(circles[3].y, 230, 1e-9);
  const auto bars = test::shapesWhere(p, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0].path->bounds().minX(), 30 + 0.35 * 730 - 14, 1e-9);
  EXPECT_NEAR(bars[0].path->bounds().maxX(), label(p, u"New").frame.maxX() + 4, 1e-9);
  EXPECT_NEAR(bars[0].path->bounds().maxY(), cy - 7, 1e-9);
  EXPECT_LT(label(p, u"Old").frame.maxY(), circles[1].y - 6);
  EXPECT_GE(label(p, u"Old").frame.minY(), bars[0].path->bounds().minY());
  // Without Free under it, the bar stands under its component.
  const DiagramScene under = mapOf("component Kettle [0.57, 0.45]\npipeline Kettle {\ncomponent Old [0.35]\n"
                                   "component New [0.72]\n}\ncomponent Free [0.8, 0.5]");
  const auto underBars = test::shapesWhere(under, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
  ASSERT_EQ(underBars.size(), 1u);
  EXPECT_NEAR(underBars[0].path->bounds().minY(), cy + 7, 1e-9);
  EXPECT_NEAR(centers(under, role(Role::nodeStroke), 1.5).at(1).y, cy + 23, 1e-9);
  EXPECT_GT(label(under, u"Old").frame.minY(), cy + 23 + 6);

}

// A pipeline's component stands above its bar with its name clear of every
// member's name, whichever side of the members it stands on; the members'
// names stand within the bar's height, and the links from the members rise
// to the component, passing no name, instead of running along one row.
TEST(WardleyLayout, PipelineComponentStandsAboveItsBar) {
  struct Case {
    const char *parent, *members;
  };
  const Case cases[] = {
      {"[0.6, 0.55]", "component Electric kettle [0.50]\ncomponent Campfire kettle [0.35]"},
      {"[0.6, 0.50]", "component Electric kettle [0.50]"},
      {"[0.6, 0.30]", "component Electric kettle [0.28]\ncomponent Campfire kettle [0.40]"},
      {"[0.9, 0.70]", "component Electric kettle with a name long enough to wrap twice over [0.71]"},
      {"[0.3, 0.45]", "component Electric kettle [0.25]\ncomponent Kettle two [0.5]\ncomponent Three [0.7]"},
  };
  for (const Case &c : cases) {
    std::string body = std::string("component Kettle ") + c.parent + "\npipeline Kettle {\n" + c.members + "\n}\n";
    for (const std::string_view member : {"Electric kettle", "Campfire kettle", "Kettle two", "Three"})
      if (std::string_view(c.members).find(member) != std::string_view::npos)
        body += std::string(member) + " -> Kettle\n";
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    const auto bars = test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
    ASSERT_EQ(bars.size(), 1u);
    const Rect bar = bars[0].path->bounds();
    const Rect parent = label(s, u"Kettle").frame;
    const Point cp = centers(s, role(Role::nodeStroke), 1.5).at(0);
    EXPECT_LE(parent.maxY(), bar.minY());
    EXPECT_LE(cp.y + 6, bar.minY());
    for (const DiagramScene::Label &l : s.labels)
      if (l.text != u"Kettle") {
        EXPECT_TRUE(l.frame.minY() >= bar.minY() && l.frame.maxY() <= bar.maxY());
      }
    for (const DiagramShape &link : test::shapesIn(s, role(Role::edge), true))
      if (link.lineWidth == 1) {
        EXPECT_GT(link.path->bounds().height(), 10);
        for (const Point &q : test::pathPoints(*link.path))
          for (const DiagramScene::Label &l : s.labels) EXPECT_FALSE(l.frame.insetBy(1, 1).contains(q));
      }
  }
}

// A pipeline's bar stands at its component's row, just clear of its
// circle, as wide as its members and their names, which stack on lines of
// their own where near members' names would meet; no other component
// stands inside it (the bar goes above its component when one would stand
// under it), and no member's name stands outside it.
TEST(WardleyLayout, PipelineBarsHoldTheirMembersAndNothingElse) {
  const auto pipeline = [](const std::string &parent, const std::string &others,
                           const std::vector<std::pair<std::string, double>> &members) {
    std::string body = "component Platform " + parent + "\n" + others + "pipeline Platform {\n";
    for (const auto &[name, x] : members) body += "component " + name + " [" + std::to_string(x) + "]\n";
    return body + "}\n";
  };
  const std::vector<std::pair<std::string, double>> two = {{"Platform v1", 0.30}, {"Platform v2", 0.65}};
  const std::vector<std::pair<std::string, double>> storage = {
      {"Local disk", 0.40}, {"Network attached storage", 0.45}, {"Object store", 0.50}};
  const std::vector<std::pair<std::string, double>> crowd = {
      {"Local disk", 0.40}, {"Network attached storage", 0.42}, {"Object store", 0.44},
      {"Tape library archive", 0.46}, {"Cold storage", 0.48}};
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"a linked component under the bar",
       pipeline("[0.62, 0.40]", "component Billing [0.55, 0.45]\nPlatform -> Billing\n", two)},
      {"a component just under the component", pipeline("[0.62, 0.40]", "component Billing [0.60, 0.50]\n", two)},
      {"members close together", pipeline("[0.5, 0.5]", "", storage)},
      {"a crowd of members and a component under them",
       pipeline("[0.5, 0.5]", "component Billing [0.44, 0.45]\n", crowd)},
      {"a member far right", pipeline("[0.3, 0.2]", "component Billing [0.28, 0.2]\n", {{"Edge of the map service", 0.97}})},
      {"members on both sides", pipeline("[0.7, 0.5]", "component Billing [0.66, 0.9]\n",
                                         {{"Local disk", 0.1}, {"Object store", 0.9}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = mapOf(c.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    const auto bars = test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
    ASSERT_EQ(bars.size(), 1u);
    const Rect bar = bars[0].path->bounds();
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    const Point platform = circles.at(0);
    // At the component's row: its circle touches the bar's near edge.
    EXPECT_NEAR(std::min(std::fabs(bar.minY() - platform.y), std::fabs(bar.maxY() - platform.y)), 7, 1e-9);
    for (const DiagramScene::Label &l : s.labels) {
      const bool member = l.text.starts_with(u"Platform v") || l.text == u"Local disk" ||
                          l.text == u"Network attached storage" || l.text == u"Object store" ||
                          l.text == u"Tape library archive" || l.text == u"Cold storage" ||
                          l.text == u"Edge of the map service";
      EXPECT_EQ(test::within(l.frame, bar), member) << std::string(l.text.begin(), l.text.end());
    }
    // Only the members' circles stand inside the bar.
    size_t inside = 0;
    for (const Point c : circles) inside += bar.intersects(Rect{{c.x - 6, c.y - 6}, {12, 12}});
    EXPECT_EQ(inside, circles.size() - 1 - (c.body.find("Billing") != std::string::npos));
  }
}

// A component whose circle a pipeline's bar holds (the source puts it
// among the members, and the bar holds it above or below its owner) finds
// no room for its name in the bar: the name stands outside it, at the end
// of a leader from its ring across the bar's edge, not loose a line or two
// away from its circle.
TEST(WardleyLayout, ANameInsideABarIsLedOutOfIt) {
  const DiagramScene s = mapOf(
      "anchor Business [0.45, 0.79]\ncomponent Ledger [0.09, 0.24]\ncomponent Token [0.28, 0.61]\n"
      "component Server [0.13, 0.36]\nBusiness -> Ledger\nBusiness -> Token\nToken -> Server\n"
      "pipeline Ledger {\ncomponent Update invoice [0.23]\ncomponent Client cache report [0.38]\n"
      "component Ship [0.53]\ncomponent Ledger render ship [0.57]\n}\n");
  EXPECT_TRUE(test::meetingTexts(s).empty());
  const auto bars = test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
  ASSERT_EQ(bars.size(), 1u);
  const Rect bar = bars[0].path->bounds();
  const Point server{30 + 0.36 * 730, 450 - 0.13 * 440};
  ASSERT_TRUE(bar.contains(server));
  const Rect name = label(s, u"Server").frame;
  EXPECT_FALSE(name.intersects(bar));
  const auto gap = [](Point p, const Rect &r) {
    return std::hypot(std::max({r.minX() - p.x, p.x - r.maxX(), 0.0}), std::max({r.minY() - p.y, p.y - r.maxY(), 0.0}));
  };
  const auto leaders = test::shapesWhere(s, [](const DiagramShape &d) {
    return d.lineWidth == 0.75 && d.stroke == DiagramPaint::of(Role::mutedText);
  });
  const bool led = std::any_of(leaders.begin(), leaders.end(), [&](const DiagramShape &leader) {
    const auto &elements = leader.path->elements();
    const Point from = elements.front().points[0], to = elements.back().points[0];
    return std::hypot(from.x - server.x, from.y - server.y) < 8 && gap(to, name) < 3;
  });
  EXPECT_TRUE(led);
}

// An anchor's name standing where a pipeline's members would take their
// row, on either side of the component: the bar stands clear of the name,
// and no member's circle lies on its letters.
TEST(WardleyLayout, APipelineBarStandsClearOfAnAnchorsName) {
  const char *cases[] = {
      // Under the component the members' names would reach the stages'
      // names; over it the row passes through the anchor's name.
      "component Kettle [0.11, 0.96]\nanchor Shop floor [0.15, 0.60]\npipeline Kettle {\n"
      "component Interoperabilityconsiderations400withoutanyspaces [0.45]\ncomponent Ledger ship [0.55]\n"
      "component Store [0.69]\ncomponent Fourth one [0.76]\n}\n",
      // The anchor's name under a component at the map's top.
      "component Kettle [0.90, 0.30]\nanchor Shop floor [0.86, 0.35]\npipeline Kettle {\n"
      "component Electric kettle [0.30]\ncomponent Campfire kettle [0.45]\n}\n",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    const auto bars = test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1.2 && !d.fill; });
    ASSERT_EQ(bars.size(), 1u);
    const Rect name = label(s, u"Shop floor").frame;
    EXPECT_FALSE(bars[0].path->bounds().intersects(name));
    for (const Point c : centers(s, role(Role::nodeStroke), 1.5))
      EXPECT_FALSE(name.intersects(Rect{{c.x - 6, c.y - 6}, {12, 12}})) << c.x << ", " << c.y;
  }
}

// A name the source places stays there, unless it would meet another text:
// then it moves to the nearest free place on its side of its point.
TEST(WardleyLayout, NamesWithGivenOffsetsMoveOffOtherTexts) {
  struct Crowd {
    std::string body;
    std::vector<Point> points;  // of "Service i", by i
  };
  const auto crowd = [](const char *offset, int n, double dv, double de, const std::string &more = "") {
    Crowd out{more, {}};
    for (int i = 0; i < n; ++i) {
      const double v = 0.5 + dv * i, e = 0.5 + de * i;
      out.body += "component Service " + std::to_string(i) + " [" + std::to_string(v) + ", " + std::to_string(e) +
                  "] label " + offset + "\n";
      out.points.push_back({30 + e * 730, 450 - v * 440});
    }
    return out;
  };
  const struct {
    const char *name;
    Crowd crowd;
    bool left;  // the names stand left of their points
  } cases[] = {
      {"a column, names left", crowd("[-60, 20]", 6, 0.02, 0), true},
      {"a diagonal, names left", crowd("[-60, 20]", 8, 0.015, 0.01), true},
      {"a row, names right", crowd("[10, -20]", 6, 0, 0.03), false},
      {"names given over the names of others",
       crowd("[-60, 20]", 4, 0.03, 0, "component Other [0.52, 0.42]\ncomponent Next [0.55, 0.42]\n"), true},
      {"a name given over a pipeline member's",
       crowd("[-40, 55]", 1, 0, 0, "component P [0.6, 0.3]\npipeline P {\ncomponent Local disk [0.45]\n}\n"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = mapOf(c.crowd.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    for (size_t i = 0; i < c.crowd.points.size(); ++i) {
      const Rect r = label(s, u"Service " + std::u16string(1, char16_t(u'0' + i))).frame;
      EXPECT_EQ(r.midX() < c.crowd.points[i].x, c.left) << i;
    }
  }
  // Where nothing meets it, a given place stays exactly.
  const DiagramScene alone = mapOf("component Tea [0.79, 0.61] label [-60, 20]\ncomponent Far [0.1, 0.1]");
  EXPECT_NEAR(label(alone, u"Tea").frame.minX(), 30 + 0.61 * 730 - 60, 1e-9);
}

// Nothing the map shows lies under a text drawn later: the inertia bar
// keeps clear of its component's name, the legend of every component,
// and notes wrap only when long.
TEST(WardleyLayout, TextsStayClear) {
  const auto inertia = [](const DiagramScene &s) {
    return test::shapesWhere(s, [](const DiagramShape &d) { return d.fill == DiagramPaint::of(Role::text); });
  };
  for (const char *body : {"component Power [0.4, 0.6] (inertia)", "component Power [0.4, 0.6] label [5, 4] (inertia)",
                           "component Power [0.4, 0.6] label [-60, -10] (inertia)"}) {
    const DiagramScene s = mapOf(body);
    const auto bars = inertia(s);
    ASSERT_EQ(bars.size(), 1u) << body;
    EXPECT_FALSE(bars[0].path->bounds().intersects(label(s, u"Power").frame)) << body;
    EXPECT_GE(bars[0].path->bounds().height(), 12) << body;
    EXPECT_NEAR(bars[0].path->bounds().minX(), 30 + 0.6 * 730 + 12, 1e-9) << body;
  }

  const auto legendOf = [](const DiagramScene &s) {
    const auto boxes = test::shapesWhere(
        s, [](const DiagramShape &d) { return d.lineWidth == 1 && d.fill == DiagramPaint::of(Role::labelBackground); });
    return boxes.empty() ? Rect{} : boxes[0].path->bounds();
  };
  // Components under the legend's corner, with and without an
  // annotations statement: the legend moves to a free corner.
  for (const char *where : {"", "annotations [0.8, 0.1]\n"}) {
    const std::string body = std::string(where) +
                             "component A [0.95, 0.05]\ncomponent B [0.9, 0.1]\ncomponent C [0.8, 0.12]\n"
                             "component D [0.75, 0.15]\nannotation 1,[0.5, 0.5] \"Standardising power lets kettles "
                             "evolve faster\"\nannotation 2,[0.6, 0.6] \"Hot water is obvious\"";
    const DiagramScene s = mapOf(body);
    const Rect legend = legendOf(s);
    ASSERT_GT(legend.width(), 0) << body;
    for (const DiagramScene::Label &l : s.labels) EXPECT_FALSE(legend.intersects(l.frame)) << body;
    for (const Point c : centers(s, role(Role::nodeStroke), 1.5))
      EXPECT_FALSE(legend.intersects(Rect{{c.x - 6, c.y - 6}, {12, 12}})) << body;
  }
  // The wanted corner stays when nothing is there.
  EXPECT_EQ(legendOf(mapOf("annotations [0.5, 0.5]\nannotation 1,[0.1, 0.1] \"x\"")).origin, (Point{395, 230}));

  // A sentence-long note stays on one line; a longer one wraps.
  const double oneLine = test::chartText().small().block("x", false, false).size.height;
  EXPECT_NEAR(label(mapOf("note \"Standardising power allows Kettles to evolve faster\" [0.3, 0.2]"),
                    u"Standardising power allows Kettles to evolve faster")
                  .frame.height(),
              oneLine, 0.5);
  const std::u16string essay(60, u'w');
  const std::string essayUtf8(60, 'w');
  EXPECT_GT(label(mapOf("note \"" + essayUtf8 + " " + essayUtf8 + "\" [0.3, 0.2]"), essay + u" " + essay)
                .frame.height(),
            1.5 * oneLine);
}

// Near components' names move off their usual place to the first free one
// around their point, wrapping narrower on a crowded map; every mark is
// drawn before every text, so none hides one.
TEST(WardleyLayout, NamesOfNearComponentsStandApart) {
  const auto near = [](const char *first, double dx, double dy) {
    std::string body;
    for (int i = 0; i < 7; ++i)
      body += "component " + std::string(first) + " supply line " + std::to_string(i) + " [" +
              std::to_string(0.5 + dy * i) + ", " + std::to_string(0.3 + dx * i) + "]\n";
    return body;
  };
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"a row", near("Power", 0.06, 0)},
      {"a column", near("Power", 0, 0.03)},
      {"a diagonal", near("Interoperabilityconsiderationswithoutspaces", 0.05, 0.04)},
      {"among a note, an evolve arrow, an accelerator and an annotation",
       near("Water", 0.05, 0.02) + "note \"Standardising power\" [0.56, 0.45]\nevolve Water supply line 3 0.62\n"
                                  "accelerator Faster [0.45, 0.5]\nannotation 1,[0.55, 0.4] \"Hot\""},
      // Names no narrower wrap makes room for move farther round.
      {"a tight crowd of long words", near("Interoperabilityconsiderationswithoutspaces", 0.02, 0.02)},
      {"long words in a tight row", near("Interoperabilityconsiderationswithoutspaces", 0.04, 0)},
      // Where every place near meets a name or a mark, a name stands over
      // the lines rather than over another name.
      {"a crowd crossed by links", near("update update invoice", 0.03, 0.03) + near("Interoperabilityconsiderations", 0.03, -0.02) +
                                       "update update invoice supply line 0 -> Interoperabilityconsiderations supply line 6\n"
                                       "update update invoice supply line 6 -> Interoperabilityconsiderations supply line 0\n"
                                       "update update invoice supply line 3 -> Interoperabilityconsiderations supply line 3\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = mapOf(c.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
  }
}

// Anchors and notes stand where the source puts them unless that is over
// another text: an anchor's name then slides off it, still over its point
// (its links end there); a note moves to the nearest place clear of texts.
TEST(WardleyLayout, AnchorsAndNotesStandClearOfOtherTexts) {
  const struct {
    const char *name;
    const char *body;
  } cases[] = {
      {"a note over an anchor", "anchor order fetch 0 [0.35, 0.88]\nnote \"token review 300\" [0.36, 0.83]"},
      {"a note reaching an anchor", "anchor A [0.88, 0.85]\nnote \"signal invoice update 300\" [0.90, 0.71]"},
      {"two notes at one place", "note \"Standardising power\" [0.5, 0.5]\nnote \"Hot water\" [0.5, 0.5]"},
      {"a long anchor name over the axis word", "anchor Interoperabilityconsiderationswithoutanyspaces [0.05, 0.07]"},
      {"an anchor name between the axis word and a stage name",
       "anchor Interoperabilityconsiderations0withoutanyspaces [0.02, 0.07]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramScene s = mapOf(c.body);
    EXPECT_TRUE(test::meetingTexts(s).empty());
  }
  // The anchor keeps its point inside its name; the note stays near its own.
  const DiagramScene s = mapOf(cases[0].body);
  EXPECT_TRUE(label(s, u"order fetch 0").frame.contains({30 + 0.88 * 730, 450 - 0.35 * 440}));
  const Rect note = label(s, u"token review 300").frame;
  EXPECT_LT(std::hypot(note.minX() - (30 + 0.83 * 730), note.minY() - (450 - 0.36 * 440)), 60);
  const DiagramScene edge = mapOf(cases[3].body);
  EXPECT_TRUE(label(edge, u"Interoperabilityconsiderationswithoutanyspaces").frame.contains({30 + 0.07 * 730, 450 - 0.05 * 440}));
}

// A note keeps a little way off every circle: one standing over a circle
// moves just clear of it (a note over a circle can have no backing, and
// the links to that circle would strike through its letters), one with no
// circle near it stays at its point, however near a circle lies beyond.
TEST(WardleyLayout, ANoteStandsOffCirclesNearItsPoint) {
  const struct {
    const char *body;
    bool stays;  // at its point
  } cases[] = {
      {"note \"a remark\" [0.50, 0.50]\ncomponent C [0.45, 0.62]", true},
      {"note \"a remark\" [0.50, 0.50]\ncomponent C [0.49, 0.53]", false},
      {"note \"a remark\" [0.50, 0.50]\ncomponent C [0.49, 0.53]\ncomponent D [0.45, 0.56]\ncomponent E [0.53, 0.47]\n"
       "C -> D\nE -> D",
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = mapOf(c.body);
    const Rect note = label(s, u"a remark").frame;
    const Point point{30 + 0.50 * 730, 450 - 0.50 * 440};
    const double moved = std::hypot(note.minX() - point.x, note.minY() - point.y);
    if (c.stays) EXPECT_LT(moved, 0.5);
    else EXPECT_LT(moved, 60);
    for (const Point circle : centers(s, role(Role::nodeStroke), 1.5)) {
      const double dx = std::max({note.minX() - circle.x, 0.0, circle.x - note.maxX()});
      const double dy = std::max({note.minY() - circle.y, 0.0, circle.y - note.maxY()});
      EXPECT_GE(std::hypot(dx, dy), 6 + 2 - 0.01);
    }
  }
}

// A note whose point leaves no clear place near it on the map stays at its
// point rather than moving out past the map's edge: standing out beside
// the map, it widened the picture and shrank all of it on the page.
TEST(WardleyLayout, ANoteMovesNoFartherThanTheMapsMargin) {
  const std::string body =
      "component Tea [0.63, 0.81]\ncomponent Hot Water [0.52, 0.80]\ncomponent Water [0.38, 0.82]\n"
      "market Supplier [0.3, 0.9]\nHot Water -> Water\nTea +<> Supplier\n"
      "note \"Hot water is obvious and well known\" [0.48, 0.80]\n";
  const DiagramScene s = mapOf(body);
  const Rect note = label(s, u"Hot water is obvious and well known").frame;
  const double given = 30 + 0.80 * 730 + note.size.width, edge = 30 + 730;
  EXPECT_LE(note.maxX(), std::max(given, edge + 24) + 0.5);
}

// A coordinate off the map is refused with an error at its line: the
// map is never stretched to reach it.
TEST(WardleyLayout, CoordinatesOffTheMapShowAnErrorOfNormalSize) {
  // A label offset far off the map, or one that is no finite number, is
  // refused the same way: the map keeps its size.
  for (const char *line : {"component Far [50, 80]", "note \"far\" [0.5, 100]", "evolve A 3e38",
                           "accelerator Go [0.5, -3]", "component Tea [0, 0] label [1e309, -1e309]",
                           "component Tea [0.5, 0.5] label [1e308, 0]"}) {
    const DiagramScene s = DiagramRenderer::scene(
        DiagramSource::parse(std::string("wardley-beta\ntitle Map\ncomponent A [0.5, 0.5]\n") + line),
        test::readerStyle());
    EXPECT_LT(s.size.width, 1000) << line;
    EXPECT_LT(s.size.height, 600) << line;
    EXPECT_NE(s.description.find(u"off the map"), std::u16string::npos) << line;
  }
}

TEST(WardleyLayout, LinksFlowsAndEvolveArrows) {
  const DiagramPaint flow = DiagramPaint::of(DiagramRole::series(1));
  struct Case {
    const char *link;
    size_t heads;
  } cases[] = {{"A -> B", 0}, {"A +> B", 1}, {"A +< B", 1}, {"A +<> B", 2}, {"A +'sells'> B", 1}};
  for (const Case &c : cases) {
    const DiagramScene s = mapOf(std::string("component A [0.2, 0.2]\ncomponent B [0.8, 0.8]\n") + c.link);
    EXPECT_EQ(test::shapesIn(s, flow).size(), c.heads) << c.link;
    const bool isFlow = std::string(c.link).find('+') != std::string::npos;
    EXPECT_EQ(test::shapesIn(s, flow, true).size(), c.heads + (isFlow ? 1 : 0)) << c.link;
  }
  // Ends 5 apart each move 4.5, not the 6 of a component's radius.
  const DiagramScene close = mapOf("component A [0.5, 0.5]\ncomponent B [0.5, 0.50684931506849315]\nA -> B");
  const auto lines = test::shapesWhere(close, [](const DiagramShape &d) { return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].path->bounds().minX(), 395.5, 1e-6);
  EXPECT_NEAR(lines[0].path->bounds().maxX(), 399.5, 1e-6);
  // An anchor's end stops 10 short.
  const DiagramScene anchored = mapOf("anchor A [0.5, 0.5]\ncomponent B [0.5, 0.7]\nA -> B");
  const auto toAnchor = test::shapesWhere(anchored, [](const DiagramShape &d) { return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge); });
  ASSERT_EQ(toAnchor.size(), 1u);
  EXPECT_NEAR(toAnchor[0].path->bounds().minX(), 405, 1e-6);

  const DiagramScene evolve = mapOf("component Kettle [0.43, 0.35]\nevolve Kettle 0.62");
  const std::vector<Point> target = centers(evolve, role(Role::error), 1.2);
  ASSERT_EQ(target.size(), 2u);  // the dashed line and the circle
  EXPECT_NEAR(target[1].x, 482.6, 1e-4);  // the evolution is a float
  EXPECT_EQ(test::linesIn(evolve, role(Role::error)).size(), 1u);
}

// A link leaving a component that stands on another's evolve arrow, along
// the arrow's row, would lie in its dashed line: it leaves its ring on the
// side it heads to and runs beside the arrow, a line's gap off it.
TEST(WardleyLayout, LinksRunClearOfEvolveArrowsTheyLeaveAlong) {
  for (const char *link : {"B -> C", "C -> B"}) {
    SCOPED_TRACE(link);
    const DiagramScene s = mapOf(std::string("component A [0.5, 0.1]\nevolve A 0.9\ncomponent B [0.5, 0.5]\n"
                                             "component C [0.48, 0.8]\n") + link);
    const auto lines = test::shapesWhere(s, [](const DiagramShape &d) {
      return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge);
    });
    ASSERT_EQ(lines.size(), 1u);
    const Rect line = lines[0].path->bounds();
    // The arrow runs along y 230, from A past B's x to the target's.
    EXPECT_GE(line.minY() - 230, 2.5);
  }
  // A link passing an evolved place's circle at its rim would seem to end
  // there: it moves round its rings to pass a little off it.
  const DiagramScene past = mapOf("component A [0.5, 0.3]\nevolve A 0.6\ncomponent P [0.6, 0.2]\n"
                                  "component Q [0.4, 0.9]\nP -> Q");
  const auto lines = test::shapesWhere(past, [](const DiagramShape &d) {
    return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge);
  });
  ASSERT_EQ(lines.size(), 1u);
  const auto &elements = lines[0].path->elements();
  const Point from = elements.front().points[0], to = elements.back().points[0];
  const Point evolved{30 + 0.6 * 730, 230};
  const double across = std::fabs((to.x - from.x) * (evolved.y - from.y) - (to.y - from.y) * (evolved.x - from.x)) /
                        std::hypot(to.x - from.x, to.y - from.y);
  EXPECT_GE(across, 6 + 2.5);
}

// Components the source puts at one place would be drawn one over the
// other, read as one: each later one stands just beside, clear of every
// circle, the first at its place and each name by its own circle. Circles
// that only touch stay at their places.
TEST(WardleyLayout, ComponentsAtOnePlaceStandBeside) {
  struct Case {
    const char *body;
    std::vector<std::u16string> names;
    size_t moved;  // how many circles stand off their places
  } cases[] = {
      {"component A [0.5, 0.5]\ncomponent B [0.5, 0.5]", {u"A", u"B"}, 1},
      {"component A [0.5, 0.5]\ncomponent B [0.5, 0.5]\ncomponent C [0.5, 0.5]", {u"A", u"B", u"C"}, 2},
      {"component A [0.5, 0.5]\ncomponent B [0.5, 0.5]\nA +'sells'> B", {u"A", u"B"}, 1},
      {"component A [0.5, 0.5]\ncomponent B [0.5, 0.50684931506849315]\nA -> B", {u"A", u"B"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = mapOf(c.body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    ASSERT_EQ(circles.size(), c.names.size());
    EXPECT_NEAR(circles[0].x, 395, 1e-9);
    EXPECT_NEAR(circles[0].y, 230, 1e-9);
    size_t moved = 0;
    for (size_t i = 0; i < circles.size(); ++i) {
      moved += std::hypot(circles[i].x - 395, circles[i].y - 230) > 6;
      const Rect name = label(s, c.names[i]).frame;
      const auto gap = [&](Point p) {
        return std::hypot(std::max({name.minX() - p.x, p.x - name.maxX(), 0.0}),
                          std::max({name.minY() - p.y, p.y - name.maxY(), 0.0}));
      };
      for (size_t j = 0; j < circles.size(); ++j) {
        if (j == i) continue;
        if (c.moved > 0) EXPECT_GE(std::hypot(circles[i].x - circles[j].x, circles[i].y - circles[j].y), 16 - 0.01);
        EXPECT_LE(gap(circles[i]), gap(circles[j]) + 1e-9) << "name " << i;
      }
    }
    EXPECT_EQ(moved, c.moved);
  }
}

// An anchor's name slides off a circle near its point; one nearer than
// any slide clears stands just beside the name, where it shows, and its
// links end at it there.
TEST(WardleyLayout, ACircleUnderAnAnchorsNameStandsBesideIt) {
  struct Case {
    const char *body;
    Point written;  // the component's place as the source writes it
    bool moves;
  } cases[] = {
      {"anchor Business [0.5, 0.5]\ncomponent Cup [0.51, 0.51]\nBusiness -> Cup", {402.3, 225.6}, true},
      {"anchor Business [0.5, 0.5]\ncomponent Cup [0.5, 0.5]", {395, 230}, true},
      {"anchor Business [0.5, 0.5]\ncomponent Cup [0.52, 0.56]", {438.8, 221.2}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = mapOf(c.body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    ASSERT_EQ(circles.size(), 1u);
    const Point at = circles[0];
    const Rect name = label(s, u"Business").frame;
    EXPECT_FALSE(name.intersects(Rect{{at.x - 6, at.y - 6}, {12, 12}}));
    const double moved = std::hypot(at.x - c.written.x, at.y - c.written.y);
    if (c.moves) {
      EXPECT_GT(moved, 1);
      EXPECT_LT(moved, name.width() / 2 + 16);
    } else {
      EXPECT_LT(moved, 0.1);
    }
  }
}

// An evolved place where a circle stands (its own component's, or
// another's) slides along its row just beside it, its arrow stopping short
// of a circle rather than running through it.
TEST(WardleyLayout, EvolvedPlacesStandBesideCircles) {
  struct Case {
    const char *body;
    Point other;  // the circle met at the evolution given
    bool before;  // the evolved place stands before it, the arrow short of it
  } cases[] = {
      {"component K [0.5, 0.9]\nevolve K 0.9", {687, 230}, false},
      {"component A [0.3, 0.5]\nevolve A 0.9\ncomponent N [0.31, 0.89]", {679.7, 313.6}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = mapOf(c.body);
    const std::vector<Point> red = centers(s, role(Role::error), 1.2);
    ASSERT_FALSE(red.empty());
    const Point place = red.back();
    EXPECT_GE(std::hypot(place.x - c.other.x, place.y - c.other.y), 16 - 0.01);
    EXPECT_LE(std::fabs(place.x - 687), 32);
    EXPECT_EQ(place.x < c.other.x, c.before);
  }
}

// A name whose every straight leader meets a text or a mark on its way
// out (here between a pipeline's bar, a near circle and two names) takes a
// leader that bends round them, from its ring to its name, crossing no
// text.
TEST(WardleyLayout, AWalledInNameTakesABentLeader) {
  const DiagramScene s = mapOf(
      "component order merge check 9 [0.50, 0.71]\ncomponent payment fetch fetch 10 [0.57, 0.81]\n"
      "component fetch payment 27 [0.57, 0.39]\ncomponent Interoperabilityconsiderations30withoutanyspaces [0.57, 0.79]\n"
      "pipeline fetch payment 27 {\n  component server render fetch 402 [0.62]\n}");
  const Point circle{30 + 0.79 * 730, 450 - 0.57 * 440};
  const Rect name = label(s, u"Interoperabilityconsiderations30withoutanyspaces").frame;
  const auto leaders = test::shapesWhere(s, [](const DiagramShape &d) {
    return d.lineWidth == 0.75 && d.stroke == DiagramPaint::of(Role::mutedText);
  });
  ASSERT_EQ(leaders.size(), 1u);
  const auto &elements = leaders[0].path->elements();
  ASSERT_GE(elements.size(), 3u);  // bends at least once
  const Point from = elements.front().points[0], to = elements.back().points[0];
  EXPECT_NEAR(std::hypot(from.x - circle.x, from.y - circle.y), 6.75 + 1, 0.5);
  EXPECT_TRUE(name.insetBy(-3, -3).contains(to));
  for (const auto &[index, box] : test::textBoxes(s))
    for (const Point p : test::pointsAlong(*leaders[0].path, 1)) EXPECT_FALSE(box.insetBy(0.5, 0.5).contains(p));
}

// Links whose marks stand nearly in line, sharing a mark or not, would
// run as one thick line: their ends move round their rings until the
// lines stand apart, but near a mark they share, where lines leaving one
// circle read as a fan.
TEST(WardleyLayout, LinksToMarksNearlyInLineStandApart) {
  const char *cases[] = {
      "component V [0.40, 0.73]\ncomponent store report check 24 [0.48, 0.66]\ncomponent update 28 [0.37, 0.40]\n"
      "component 注文 確認 30 [0.43, 0.47]\ncomponent check cache ship 32 [0.47, 0.23]\nV -> update 28\n"
      "store report check 24 -> 注文 確認 30\nV -> check cache ship 32",
      "component update 1 [0.78, 0.81]\ncomponent Interoperabilityconsiderations8withoutanyspaces [0.43, 0.41]\n"
      "component check render token 15 [0.69, 0.84]\ncomponent 注文 確認 21 [0.57, 0.73]\n"
      "component invoice check cache 23 [0.26, 0.11]\nupdate 1 -> Interoperabilityconsiderations8withoutanyspaces\n"
      "check render token 15 -> 注文 確認 21\ncheck render token 15 -> invoice check cache 23",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    struct Link {
      Point from, to;
      int marks[2];  // the circles its ends stand on, -1 for an anchor's
    };
    std::vector<Link> links;
    for (const DiagramShape &d : test::shapesWhere(s, [](const DiagramShape &d) {
           return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge);
         })) {
      const auto &e = d.path->elements();
      Link l{e.front().points[0], e.back().points[0], {-1, -1}};
      for (size_t c = 0; c < circles.size(); ++c)
        for (int k = 0; k < 2; ++k)
          if (const Point p = k ? l.to : l.from; std::hypot(p.x - circles[c].x, p.y - circles[c].y) < 7) l.marks[k] = int(c);
      links.push_back(l);
    }
    ASSERT_GE(links.size(), 3u);
    for (const Link &l : links)
      for (const Link &m : links) {
        if (&l == &m) continue;
        // How long `l` runs within 2 points of `m` at a slant under 15
        // degrees (steeper, two lines cross), 30 points round a circle
        // both end at left out.
        double together = 0;
        const double length = std::hypot(l.to.x - l.from.x, l.to.y - l.from.y), dx = m.to.x - m.from.x,
                     dy = m.to.y - m.from.y;
        if (std::fabs((l.to.x - l.from.x) * dy - (l.to.y - l.from.y) * dx) / (length * std::hypot(dx, dy)) >=
            std::sin(15 * M_PI / 180))
          continue;
        for (double f = 0.0005; f < 1; f += 0.001) {
          const Point x{l.from.x + f * (l.to.x - l.from.x), l.from.y + f * (l.to.y - l.from.y)};
          const bool nearShared = std::any_of(std::begin(l.marks), std::end(l.marks), [&](int c) {
            return c >= 0 && (c == m.marks[0] || c == m.marks[1]) &&
                   std::hypot(x.x - circles[size_t(c)].x, x.y - circles[size_t(c)].y) < 30;
          });
          const double g = std::clamp(((x.x - m.from.x) * dx + (x.y - m.from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          if (!nearShared && std::hypot(x.x - m.from.x - g * dx, x.y - m.from.y - g * dy) < 2) together += length * 0.001;
        }
        EXPECT_LT(together, 8);
      }
  }
}

// How long path `l` runs within 2 points of path `m` at a slant under 15
// degrees, leaving out 30 points round a circle both end at.
double runTogether(const graphics::Path &l, const graphics::Path &m, const std::vector<Point> &circles) {
  const auto pointsOf = [](const graphics::Path &p) {
    std::vector<Point> out;
    for (const auto &e : p.elements()) out.push_back(e.points[0]);
    return out;
  };
  const std::vector<Point> a = pointsOf(l), b = pointsOf(m);
  std::vector<Point> shared;
  for (const Point c : circles) {
    const auto endsAt = [&](const std::vector<Point> &p) {
      return std::hypot(p.front().x - c.x, p.front().y - c.y) < 7 || std::hypot(p.back().x - c.x, p.back().y - c.y) < 7;
    };
    if (endsAt(a) && endsAt(b)) shared.push_back(c);
  }
  double run = 0;
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    const double length = std::hypot(a[i + 1].x - a[i].x, a[i + 1].y - a[i].y);
    for (double f = 0.0005; f < 1; f += 0.001) {
      const Point x{a[i].x + f * (a[i + 1].x - a[i].x), a[i].y + f * (a[i + 1].y - a[i].y)};
      if (std::any_of(shared.begin(), shared.end(), [&](Point c) { return std::hypot(x.x - c.x, x.y - c.y) < 30; }))
        continue;
      for (size_t j = 0; j + 1 < b.size(); ++j) {
        const double dx = b[j + 1].x - b[j].x, dy = b[j + 1].y - b[j].y;
        const double slant = std::fabs((a[i + 1].x - a[i].x) * dy - (a[i + 1].y - a[i].y) * dx) / (length * std::hypot(dx, dy));
        const double g = std::clamp(((x.x - b[j].x) * dx + (x.y - b[j].y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (slant < std::sin(15 * M_PI / 180) && std::hypot(x.x - b[j].x - g * dx, x.y - b[j].y - g * dy) < 2) {
          run += length * 0.001;
          break;
        }
      }
    }
  }
  return run;
}

// A map's links: edge strokes 1 wide.
std::vector<DiagramShape> linksOf(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge); });
}

// No two links run within 2 points of one another at a slant under 15
// degrees for more than 8 points, away from a circle both end at.
void expectNoLinksTogether(const DiagramScene &s, const std::vector<Point> &circles) {
  const std::vector<DiagramShape> links = linksOf(s);
  for (const DiagramShape &l : links)
    for (const DiagramShape &m : links)
      if (&l != &m) EXPECT_LE(runTogether(*l.path, *m.path, circles), 8);
}

// A link whose straight line would pass through a circle not its own (a
// component's or an evolved place's, one just beside its end's too) and
// seem to end there, or to link it, bends round each such circle, clear of
// its ring, still ending at its own two circles, and runs beside no other
// link; a link clear of every other circle stays straight.
TEST(WardleyLayout, LinksBendRoundACircleInTheirWay) {
  struct Case {
    const char *body;
    size_t bent;  // how many links bend
  };
  const Case cases[] = {
      {"component A [0.50, 0.10]\ncomponent B [0.50, 0.90]\ncomponent C [0.50, 0.50]\nA -> B", 1},
      {"component A [0.20, 0.10]\ncomponent B [0.80, 0.90]\ncomponent C [0.49, 0.48]\nA -> B", 1},
      {"component A [0.90, 0.30]\ncomponent B [0.10, 0.40]\ncomponent C [0.50, 0.35]\ncomponent D [0.60, 0.60]\n"
       "A -> B\nC -> D",
       1},
      {"component A [0.50, 0.10]\ncomponent B [0.50, 0.90]\ncomponent C [0.50, 0.35]\ncomponent D [0.51, 0.65]\nA -> B", 1},
      {"component A [0.30, 0.10]\ncomponent B [0.70, 0.90]\ncomponent C [0.50, 0.75]\nevolve C 0.50\nA -> B", 1},
      {"component A [0.50, 0.10]\ncomponent B [0.50, 0.90]\ncomponent C [0.60, 0.50]\nA -> B", 0},
      // A link past one circle of a link lying nearly along it goes round
      // both of that link's circles, clear of its line.
      {"component A [0.96, 0.31]\ncomponent B [0.27, 0.95]\ncomponent C [0.44, 0.77]\ncomponent D [0.89, 0.39]\n"
       "A -> B\nC -> D",
       1},
      // Past a circle whose links fan out beside it: going round it, the
      // link's end passes another link's end round its own ring.
      {"component route ledger check 0 [0.62, 0.63]\n"
       "component queue report render 1 [0.20, 0.06]\n"
       "component signal client route 2 [0.54, 0.31]\n"
       "component index account invoice 3 [0.77, 0.76]\ncomponent queue invoice 5 [0.51, 0.13]\n"
       "component fetch 6 [0.20, 0.62]\ncomponent order طلب 9 [0.79, 0.94]\n"
       "component account 20 [0.56, 0.55]\ncomponent index queue payment 21 [0.43, 0.41]\n"
       "route ledger check 0 -> queue report render 1\n"
       "signal client route 2 -> index account invoice 3\n"
       "route ledger check 0 -> queue invoice 5\nroute ledger check 0 -> fetch 6\n"
       "signal client route 2 -> order طلب 9",
       2},
      // A circle touching an end's own, at either end, on the line or
      // beside it; and a row of touching circles two lines come into from
      // one side, one to its far end and one to a circle within it.
      {"component A [0.50, 0.10]\ncomponent B [0.50, 0.90]\ncomponent C [0.50, 0.88]\nA -> B", 1},
      {"component A [0.50, 0.10]\ncomponent B [0.50, 0.90]\ncomponent C [0.50, 0.12]\nA -> B", 1},
      {"component A [0.20, 0.20]\ncomponent B [0.70, 0.80]\ncomponent C [0.68, 0.78]\nA -> B", 1},
      {"component cache ledger [0.63, 0.97]\ncomponent Q [0.64, 0.95]\ncomponent payment report [0.63, 0.93]\n"
       "component index signal [0.62, 0.91]\ncomponent order [0.39, 0.08]\ncomponent account [0.28, 0.34]\n"
       "cache ledger -> order\naccount -> payment report",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    const DiagramScene s = mapOf(c.body);
    std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    // An evolved place's circle (its arrow is a dashed line of that paint).
    for (const DiagramShape &d : test::shapesIn(s, role(Role::error), true))
      if (const Rect r = d.path->bounds(); std::fabs(r.width() - 12) < 1 && std::fabs(r.height() - 12) < 1)
        circles.push_back(center(r));
    size_t bent = 0;
    for (const DiagramShape &d : test::shapesWhere(s, [](const DiagramShape &d) {
           return d.lineWidth == 1 && d.stroke == DiagramPaint::of(Role::edge);
         })) {
      std::vector<Point> points;
      for (const auto &e : d.path->elements()) points.push_back(e.points[0]);
      ASSERT_GE(points.size(), 2u);
      bent += points.size() > 2;
      // The circles its ends stand on.
      const auto at = [&](Point p) {
        for (size_t k = 0; k < circles.size(); ++k)
          if (std::hypot(p.x - circles[k].x, p.y - circles[k].y) < 6.5) return int(k);
        return -1;
      };
      const int from = at(points.front()), to = at(points.back());
      EXPECT_GE(from, 0);
      EXPECT_GE(to, 0);
      for (size_t k = 0; k < circles.size(); ++k) {
        if (int(k) == from || int(k) == to) continue;
        for (size_t i = 0; i + 1 < points.size(); ++i)
          for (double f = 0; f <= 1; f += 0.01) {
            const Point x{points[i].x + f * (points[i + 1].x - points[i].x), points[i].y + f * (points[i + 1].y - points[i].y)};
            EXPECT_GE(std::hypot(x.x - circles[k].x, x.y - circles[k].y), 9) << "through circle " << k;
          }
      }
    }
    EXPECT_EQ(bent, c.bent);
    expectNoLinksTogether(s, circles);
  }
}

// A link moved apart from one line may come to run beside another line
// already passed, which then moves apart in its turn: on a crowded map no
// two links run together, however the source orders them.
TEST(WardleyLayout, LinksMovedApartLeaveNoneTogether) {
  const char *cases[] = {
      "anchor cache 0 [0.91, 0.74]\ncomponent check 1 [0.87, 0.86]\ncomponent server store token 2 [0.69, 0.11]\n"
      "component render render account 3 [0.93, 0.23]\ncomponent ledger 4 [0.96, 0.25]\n"
      "component Interoperabilityconsiderations5withoutanyspaces [0.87, 0.75]\ncomponent account 6 [0.77, 0.80]\n"
      "component order طلب 7 [0.25, 0.06]\ncomponent Übersicht éditer 8 [0.07, 0.44]\n"
      "component report account review 9 [0.51, 0.28]\ncomponent signal fetch ship 10 [0.80, 0.45]\n"
      "cache 0 -> check 1\ncache 0 -> server store token 2\ncheck 1 -> render render account 3\n"
      "render render account 3 -> ledger 4\nrender render account 3 -> Interoperabilityconsiderations5withoutanyspaces\n"
      "Interoperabilityconsiderations5withoutanyspaces -> account 6\nrender render account 3 -> order طلب 7\n"
      "order طلب 7 -> Übersicht éditer 8\nInteroperabilityconsiderations5withoutanyspaces -> report account review 9\n"
      "Interoperabilityconsiderations5withoutanyspaces -> signal fetch ship 10\n"
      "pipeline account 6 {\ncomponent Interoperabilityconsiderations400withoutanyspaces [0.60]\n"
      "component review הזמנה 401 [0.64]\n}\n",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    expectNoLinksTogether(s, centers(s, role(Role::nodeStroke), 1.5));
  }
}

// Circles that overlap read as one mark: the lines leaving any of them
// fan out round the blob as lines leave one circle. Kept pointing at their
// own circles' middles, lines toward marks nearly in line had left as one.
TEST(WardleyLayout, LinksFromOverlappingCirclesFanOut) {
  const char *cases[] = {
      "component B [0.29, 0.86]\ncomponent N [0.29, 0.85]\ncomponent far [0.65, 0.23]\n"
      "component near [0.45, 0.58]\ncomponent other [0.71, 0.21]\nB -> far\nB -> near\nN -> other",
      "component A [0.50, 0.50]\ncomponent B [0.51, 0.51]\ncomponent C [0.50, 0.52]\ncomponent P [0.50, 0.90]\n"
      "component Q [0.52, 0.80]\ncomponent R [0.49, 0.70]\nA -> P\nB -> Q\nC -> R",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    expectNoLinksTogether(s, circles);
    // Each line still ends at a ring of the blob, or of its far circle.
    for (const DiagramShape &l : linksOf(s))
      for (const auto &e : {l.path->elements().front(), l.path->elements().back()})
        EXPECT_TRUE(std::any_of(circles.begin(), circles.end(), [&](Point c) {
          return std::fabs(std::hypot(e.points[0].x - c.x, e.points[0].y - c.y) - 6) < 0.5;
        }));
  }
}

// A line leaving a pair of overlapping circles starts at one's rim even
// when it belongs to the other: beside its neighbour's ring and the lines
// fanning out of the pair it is still at its own mark, and bends round a
// circle in its way like any link, clear of that circle's ring.
TEST(WardleyLayout, LinksFromOverlappingCirclesBendRoundACircleInTheirWay) {
  const char *cases[] = {
      "component B [0.29, 0.86]\ncomponent N [0.29, 0.85]\ncomponent far [0.65, 0.23]\ncomponent near [0.39, 0.69]\n"
      "B -> far\nN -> near",
      "component B [0.29, 0.86]\ncomponent N [0.29, 0.85]\ncomponent far [0.65, 0.23]\ncomponent near [0.40, 0.69]\n"
      "N -> far\nB -> near",
      "component B [0.60, 0.20]\ncomponent N [0.61, 0.21]\ncomponent far [0.20, 0.80]\ncomponent near [0.45, 0.43]\n"
      "B -> far\nN -> near",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    const auto gap = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); };
    for (const DiagramShape &l : linksOf(s)) {
      std::vector<Point> points;
      for (const auto &e : l.path->elements()) points.push_back(e.points[0]);
      ASSERT_GE(points.size(), 2u);
      // Its own marks: the circles at its ends, and those overlapping them.
      const auto own = [&](Point c) {
        for (const Point end : {points.front(), points.back()})
          for (const Point o : circles)
            if (gap(end, o) < 6.5 && gap(o, c) < 12) return true;
        return false;
      };
      for (const Point c : circles) {
        if (own(c)) continue;
        for (size_t i = 0; i + 1 < points.size(); ++i)
          for (double f = 0; f <= 1; f += 0.01)
            EXPECT_GE(gap({points[i].x + f * (points[i + 1].x - points[i].x), points[i].y + f * (points[i + 1].y - points[i].y)}, c), 9);
      }
    }
    expectNoLinksTogether(s, circles);
  }
}

// A link that would run beside another line takes a route round what it
// runs beside, bending as often as that needs, and turns at each bend by
// less than a right angle: a route doubling back reads as a knot.
TEST(WardleyLayout, LinksGoRoundWithoutTurningBack) {
  const char *cases[] = {
      "component A [0.56, 0.26]\ncomponent Interoperabilityconsiderations1withoutanyspaces [0.50, 0.37]\n"
      "component Interoperabilityconsiderations4withoutanyspaces [0.47, 0.47]\ncomponent review הזמנה 6 [0.43, 0.72]\n"
      "component review client token 8 [0.47, 0.55]\ncomponent S [0.34, 0.67]\n"
      "component Übersicht éditer 20 [0.47, 0.95]\ncomponent invoice cache report 23 [0.58, 0.34]\n"
      "component render 28 [0.04, 0.71]\nA -> review הזמנה 6\nreview הזמנה 6 -> review client token 8\n"
      "Interoperabilityconsiderations1withoutanyspaces -> S\n"
      "Interoperabilityconsiderations1withoutanyspaces -> Übersicht éditer 20\n"
      "review client token 8 -> invoice cache report 23\ninvoice cache report 23 -> render 28\n",
      "anchor index account index 0 [0.46, 0.76]\ncomponent review הזמנה 2 [0.50, 0.73]\ncomponent D [0.58, 0.77]\n"
      "component Interoperabilityconsiderations5withoutanyspaces [0.05, 0.41]\ncomponent index 7 [0.33, 0.49]\n"
      "component 注文 確認 12 [0.39, 0.53]\ncomponent server payment ship 14 [0.21, 0.37]\n"
      "component Interoperabilityconsiderations15withoutanyspaces [0.89, 0.20]\ncomponent 注文 確認 20 [0.73, 0.87]\n"
      "component store ship 29 [0.26, 0.41]\nD -> server payment ship 14\n"
      "D -> Interoperabilityconsiderations15withoutanyspaces\n"
      "Interoperabilityconsiderations5withoutanyspaces -> 注文 確認 20\n",
      "component 배송 상태 13 [0.78, 0.57]\ncomponent payment report index 21 [0.63, 0.93]\n"
      "component payment check 23 [0.88, 0.15]\ncomponent merge 25 [0.91, 0.18]\n"
      "component index signal cache 29 [0.62, 0.91]\n배송 상태 13 -> payment check 23\n"
      "payment report index 21 -> merge 25\npayment check 23 -> index signal cache 29\n",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    for (const DiagramShape &l : linksOf(s)) {
      std::vector<Point> points;
      for (const auto &e : l.path->elements()) points.push_back(e.points[0]);
      for (size_t i = 1; i + 1 < points.size(); ++i)
        EXPECT_GT((points[i].x - points[i - 1].x) * (points[i + 1].x - points[i].x) +
                      (points[i].y - points[i - 1].y) * (points[i + 1].y - points[i].y),
                  0)
            << "turns back at " << points[i].x << ", " << points[i].y;
    }
    expectNoLinksTogether(s, centers(s, role(Role::nodeStroke), 1.5));
  }
}

// A link crossing another link or an evolve arrow at a slant under 15
// degrees would lie within a line's gap of it for several times that gap,
// the two reading as one line there: it steps across the other line
// steeply near the crossing (bending once where the crossing lies near
// its end), still ending at its own circles.
TEST(WardleyLayout, LinksCrossAShallowLineSteeply) {
  const char *cases[] = {
      // Two long links crossing near their middles.
      "component A [0.50, 0.10]\ncomponent B [0.40, 0.90]\ncomponent C [0.38, 0.20]\ncomponent D [0.52, 0.80]\n"
      "A -> B\nC -> D",
      // Crossing just off one's circle, among lines that leave it and a
      // neighbour either way.
      "component R [0.63, 0.94]\ncomponent S [0.62, 0.95]\ncomponent Q [0.52, 0.50]\ncomponent M [0.45, 0.29]\n"
      "component T [0.30, 0.88]\ncomponent L [0.47, 0.70]\ncomponent G [0.49, 0.40]\ncomponent K [0.68, 0.26]\n"
      "R -> Q\nQ -> M\nQ -> L\nS -> G\nT -> K",
      // Across an evolve arrow.
      "component E [0.50, 0.20]\nevolve E 0.80\ncomponent F [0.45, 0.30]\ncomponent G [0.56, 0.72]\nF -> G",
  };
  for (const char *body : cases) {
    SCOPED_TRACE(body);
    const DiagramScene s = mapOf(body);
    const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.5);
    const std::vector<DiagramShape> links = linksOf(s);
    ASSERT_FALSE(links.empty());
    expectNoLinksTogether(s, circles);
    for (const DiagramShape &l : links) {
      const auto &e = l.path->elements();
      for (const Point end : {e.front().points[0], e.back().points[0]})
        EXPECT_TRUE(std::any_of(circles.begin(), circles.end(), [&](Point c) { return std::hypot(end.x - c.x, end.y - c.y) < 6.5; }));
      for (const DiagramShape &arrow : test::shapesWhere(s, [](const DiagramShape &d) { return !d.dash.empty() && d.lineWidth == 1.2; }))
        EXPECT_LE(runTogether(*l.path, *arrow.path, circles), 8);
    }
  }
}

TEST(WardleyLayout, MarksWithoutLengthAreLeftOut) {
  // An evolution to where its component stands: its arrow would have no
  // length (the evolved place stands just beside); the rest stays.
  struct Case {
    const char *body;
    size_t errorShapes;  // outlined in red: the evolved place's circle
    size_t labels;       // a link's label is drawn as before
  } cases[] = {{"component K [0.5, 0.9]\nevolve K 0.9", 1, 0}};
  for (const Case &c : cases) {
    const DiagramScene s = mapOf(c.body);
    const auto empty = test::shapesWhere(s, [](const DiagramShape &d) {
      const Rect r = d.path->bounds();
      return r.width() < 0.01 && r.height() < 0.01;
    });
    EXPECT_TRUE(empty.empty()) << c.body;
    EXPECT_EQ(test::shapesIn(s, role(Role::error), true).size(), c.errorShapes) << c.body;
    EXPECT_EQ(test::linesIn(s, role(Role::mutedText)).size(), 6 + c.labels) << c.body;
  }
}

TEST(WardleyLayout, NotesAnnotationsAndAccelerators) {
  const DiagramScene s = mapOf("annotation 1,[[0.1, 0.2], [0.3, 0.4]] \"Note\"\nnote \"Hot\" [0.5, 0.5]\n"
                               "deaccelerator Price [0.3, 0.8]\naccelerator Go [0.3, 0.2]");
  const std::vector<Point> circles = centers(s, role(Role::nodeStroke), 1.2);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_NEAR(circles[0].x, 176, 1e-9);
  EXPECT_NEAR(circles[0].y, 406, 1e-9);
  const auto legend = test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 1 && d.fill == DiagramPaint::of(Role::labelBackground); });
  ASSERT_EQ(legend.size(), 1u);
  EXPECT_NEAR(legend[0].path->bounds().minX(), 44.6, 1e-9);
  EXPECT_NEAR(legend[0].path->bounds().minY(), 32, 1e-9);
  const auto arrows = test::shapesWhere(s, [](const DiagramShape &d) { return d.fill && d.fill->factor == 0.35; });
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0].fill->role, DiagramRole::series(3));
  EXPECT_NEAR(arrows[0].path->bounds().minX(), 584, 1e-9);
  EXPECT_NEAR(arrows[0].path->bounds().maxX(), 644, 1e-9);
  EXPECT_EQ(arrows[1].fill->role, DiagramRole::series(2));
  // Only component, anchor and note texts are searchable.
  ASSERT_EQ(s.labels.size(), 1u);
  EXPECT_EQ(s.labels[0].text, u"Hot");
  EXPECT_EQ(s.labels[0].frame.origin, (Point{395, 230}));
  EXPECT_TRUE(test::shapesWhere(mapOf("annotations [0.97, 0.03]"),
                                [](const DiagramShape &d) { return d.lineWidth == 1 && d.fill.has_value(); })
                  .empty());
}

TEST(WardleyLayout, PairReadsFieldsAsFiniteNumbers) {
  EXPECT_EQ(MapLayouts::pair("0.45\x1F" "0.57"), (std::vector<double>{0.45, 0.57}));
  EXPECT_EQ(MapLayouts::pair(""), (std::vector<double>{0}));
  EXPECT_EQ(MapLayouts::pair(" 1 \x1F\x1Fx\x1F" "1e999\x1F" "nan"), (std::vector<double>{1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace lumard
