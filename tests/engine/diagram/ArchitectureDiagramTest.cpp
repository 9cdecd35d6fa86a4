#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "FlowSupport.h"
#include "SceneChecks.h"
#include "engine/diagram/architecture/ArchitectureLayout.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/text/DiagramIcons.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Rect;

const DiagramText &labelText() {
  static const DiagramText text = DiagramRenderer::labelText(test::readerStyle());
  return text;
}

DiagramScene sceneOf(const std::string &mermaid) {
  return ArchitectureLayout::scene(DiagramSource::parse("architecture-beta\n" + mermaid), labelText());
}

Rect frameOf(const DiagramScene &scene, const std::u16string &name) {
  for (const auto &label : scene.labels)
    if (label.text == name) return label.frame;
  ADD_FAILURE() << "no label " << std::string(name.begin(), name.end());
  return {};
}

// The edge lines: unfilled strokes 1.5 wide.
std::vector<std::vector<graphics::Point>> routesOf(const DiagramScene &scene) {
  std::vector<std::vector<graphics::Point>> out;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill && s->lineWidth == 1.5) {
      out.emplace_back();
      for (const auto &e : s->path->elements()) out.back().push_back(e.points[0]);
    }
  return out;
}

// The boxes of a scene's heads, edge labels' papers and service icons.
struct Marks {
  std::vector<Rect> heads, labels, icons;
};
Marks marksOf(const DiagramScene &scene) {
  Marks out;
  for (const auto &item : scene.items)
    if (auto *s = std::get_if<DiagramShape>(&item.payload)) {
      if (s->fill == DiagramPaint::of(DiagramRole::Kind::edge) && s->lineWidth == 1) out.heads.push_back(s->path->bounds());
      if (s->fill == DiagramPaint::of(DiagramRole::Kind::labelBackground)) out.labels.push_back(s->path->bounds());
      if (s->fill == DiagramPaint::of(DiagramRole::Kind::nodeFill)) out.icons.push_back(s->path->bounds());
    }
  return out;
}

TEST(ArchitectureDiagramTest, EmptyDiagram) {
  const DiagramScene scene = sceneOf("");
  EXPECT_EQ(scene.size, (graphics::Size{60, 30}));
  EXPECT_EQ(scene.description, u"Architecture diagram");
}

TEST(ArchitectureDiagramTest, NeighboursStandOnTheirSides) {
  const DiagramScene pair = sceneOf("service a(server)[A]\nservice b(server)[B]\na:R -- L:b\n");
  const Rect a = frameOf(pair, u"A"), b = frameOf(pair, u"B");
  EXPECT_NEAR(b.minX() - a.maxX(), 50, 1e-9);
  EXPECT_NEAR(b.midY(), a.midY(), 1e-9);
  const auto routes = routesOf(pair);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0].size(), 4u);
  // A second neighbour on the same side is pushed down by its height + 50.
  const DiagramScene two = sceneOf("service a[A]\nservice b[B]\nservice c[C]\na:R -- L:b\na:R -- L:c\n");
  const Rect b2 = frameOf(two, u"B"), c2 = frameOf(two, u"C");
  EXPECT_NEAR(c2.minY() - b2.minY(), b2.height() + 50, 1e-9);
  EXPECT_NEAR(c2.minX(), b2.minX(), 1e-9);
  // Unconnected nodes run left to right, 50 apart, top-aligned.
  const DiagramScene loose = sceneOf("service a[A]\nservice b[B]\n");
  EXPECT_NEAR(frameOf(loose, u"B").minX() - frameOf(loose, u"A").maxX(), 50, 1e-9);
  EXPECT_EQ(frameOf(loose, u"B").minY(), frameOf(loose, u"A").minY());
}

TEST(ArchitectureDiagramTest, RowAlignmentSharesTheCentreLine) {
  const DiagramScene scene =
      sceneOf("service a[A]\nservice b[B]\nservice c[C]\na:B -- T:b\nb:B -- T:c\nalign row a b c\n");
  EXPECT_EQ(frameOf(scene, u"B").midY(), frameOf(scene, u"A").midY());
  EXPECT_EQ(frameOf(scene, u"C").midY(), frameOf(scene, u"A").midY());
}

TEST(ArchitectureDiagramTest, GroupFlagAttachesToTheGroupFrame) {
  const DiagramScene scene = sceneOf("group g[G]\nservice a[A] in g\nservice b[B]\na{group}:R -- L:b\n");
  const Rect g = frameOf(scene, u"G");
  const auto routes = routesOf(scene);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_NEAR(routes[0].front().x, g.maxX(), 1e-9);
}

TEST(ArchitectureDiagramTest, NestedGroupsSitInsideBelowTheTitle) {
  const DiagramScene scene = sceneOf("group outer[Outer]\ngroup inner[Inner] in outer\nservice a[A] in inner\n");
  const Rect outer = frameOf(scene, u"Outer"), inner = frameOf(scene, u"Inner");
  EXPECT_GE(inner.minX() - outer.minX(), 18);
  EXPECT_GE(inner.minY() - outer.minY(), 18 + labelText().block("Outer", false, true).size.height + 10 - 1e-9);
}

TEST(ArchitectureDiagramTest, AnItemInsideAServiceHangsFromTheGroupAbove) {
  const DiagramScene scene = sceneOf("group g[G]\nservice a[A] in g\nservice b[B] in a\na:R -- L:b\n");
  const Rect g = frameOf(scene, u"G"), b = frameOf(scene, u"B");
  EXPECT_TRUE(g.intersects(b));
  EXPECT_EQ(routesOf(scene).size(), 1u);
}

TEST(ArchitectureDiagramTest, Symbols) {
  EXPECT_EQ(ArchitectureLayout::symbol(""), std::nullopt);
  EXPECT_EQ(ArchitectureLayout::symbol("database"), "cylinder.split.1x2");
  EXPECT_EQ(ArchitectureLayout::symbol("fa:car"), "car.fill");
  EXPECT_EQ(ArchitectureLayout::symbol("car"), "car.fill");
  EXPECT_EQ(ArchitectureLayout::symbol("no-such"), "questionmark.square.dashed");
}

// Each built-in icon name is a symbol of the icon table, every one of which
// is drawn from its own glyph, never the dashed question mark; services and
// groups draw it.
TEST(ArchitectureDiagramTest, BuiltInIconsAreSymbolsOfTheIconTable) {
  const std::vector<std::string> &table = DiagramIcons::symbols();
  for (const char *name : {"cloud", "database", "disk", "internet", "server"}) {
    SCOPED_TRACE(name);
    const std::optional<std::string> symbol = ArchitectureLayout::symbol(name);
    ASSERT_TRUE(symbol);
    EXPECT_NE(*symbol, DiagramIcons::unknownSymbol);
    EXPECT_NE(std::find(table.begin(), table.end(), *symbol), table.end()) << *symbol;
    const DiagramScene scene = sceneOf("group g(" + std::string(name) + ")[G]\nservice s(" + name + ")[S] in g\n");
    EXPECT_EQ(std::count_if(scene.items.begin(), scene.items.end(),
                            [](const DiagramItem &item) { return std::holds_alternative<DiagramSymbol>(item.payload); }),
              2);
  }
}

TEST(ArchitectureDiagramTest, ServicesOnOneSideNeverStack) {
  // More neighbours on one side than any fixed number of nudges reaches.
  std::string side = "service hub[Hub]\n";
  for (int i = 0; i < 40; ++i) side += "service s" + std::to_string(i) + "[S" + std::to_string(i) + "]\nhub:R -- L:s" + std::to_string(i) + "\n";
  const DiagramScene scene = sceneOf(side);
  std::vector<Rect> frames{frameOf(scene, u"Hub")};
  for (int i = 0; i < 40; ++i) frames.push_back(frameOf(scene, u"S" + unicode::decodeUtf8(std::to_string(i))));
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = i + 1; j < frames.size(); ++j)
      EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " and " << j;
}

TEST(ArchitectureDiagramTest, AHugeGroupIsNotPlacedOverASibling) {
  // The group's rectangle spans more index cells than a probe lists one by
  // one; the sibling under it must still be found. Long labels, wrapped at
  // the widest line a diagram sets, make it so within the services a
  // diagram draws.
  std::string text = "service h[H]\nservice x[X]\ngroup g[G]\n";
  for (int i = 0; i < 200; ++i) text += "service s" + std::to_string(i) + "[" + std::string(4000, 'S') + "] in g\n";
  text += "h:R -- L:x\nh:R -- L:s0\n";
  const DiagramScene scene = sceneOf(text);
  const Rect g = frameOf(scene, u"G"), x = frameOf(scene, u"X"), h = frameOf(scene, u"H");
  EXPECT_GT((g.width() / 256) * (g.height() / 256), 1024.0);
  EXPECT_FALSE(g.intersects(x));
  EXPECT_FALSE(g.intersects(h));
}

TEST(ArchitectureDiagramTest, RoutesPassNoThirdService) {
  // d's edge to n turns halfway, where m stands: it turns beside m instead.
  const DiagramScene scene = sceneOf(
      "service a(server)[A]\nservice m(database)[M]\nservice n(disk)[N]\nservice d(internet)[D]\n"
      "a:R -- L:m\nm:R -- L:n\na:B -- T:d\nd:R -- L:n\n");
  const Rect m = frameOf(scene, u"M");
  const auto routes = routesOf(scene);
  ASSERT_EQ(routes.size(), 4u);
  const auto &route = routes[3];
  ASSERT_EQ(route.size(), 4u);
  for (size_t i = 1; i < route.size(); ++i) {
    const Rect leg{{std::min(route[i - 1].x, route[i].x), std::min(route[i - 1].y, route[i].y)},
                   {std::fabs(route[i].x - route[i - 1].x) + 0.1, std::fabs(route[i].y - route[i - 1].y) + 0.1}};
    EXPECT_FALSE(leg.intersects(m)) << "leg " << i;
  }
  // Nothing in the way: halfway, as before.
  const auto clear = routesOf(sceneOf("service a[A]\nservice b[B]\nservice c[C]\na:R -- L:b\na:B -- T:c\nc:R -- L:b\n"));
  ASSERT_EQ(clear.size(), 3u);
  ASSERT_EQ(clear[2].size(), 4u);
  EXPECT_NEAR(clear[2][1].x, (clear[2][0].x + clear[2][3].x) / 2, 1e-9);
}

TEST(ArchitectureDiagramTest, EdgesLeaveAndEnterOnTheirSidesAndPassNoOtherNode) {
  // Generated variants: a, m and c in a row or a column, then an edge from
  // a to c for every pair of sides; and an empty group standing between
  // two services. The edge's route leaves a on its side and reaches c on
  // its own, its head outside c, and crosses no box of another node.
  const std::string row = "service a(server)[A]\nservice m(disk)[M]\nservice c(cloud)[C]\na:R -- L:m\nm:R -- L:c\n";
  const std::string column = "service a(server)[A]\nservice m(disk)[M]\nservice c(cloud)[C]\na:B -- T:m\nm:B -- T:c\n";
  const std::string emptyGroup =
      "group g(cloud)[Empty]\nservice a(server)[A with a label of a few lines that wraps under its icon]\n"
      "service c(disk)[C]\n";
  struct Case {
    std::string source;
    char sideA, sideB;
    std::u16string other;
  };
  std::vector<Case> cases;
  for (const char *layout : {"row", "column"})
    for (char x : std::string("LRTB"))
      for (char y : std::string("LRTB"))
        cases.push_back({(layout[0] == 'r' ? row : column) + "a:" + x + " --> " + y + ":c\n", x, y, u"M"});
  for (char y : std::string("LRTB")) cases.push_back({emptyGroup + "a:L --> " + y + ":c\n", 'L', y, u"Empty"});
  auto outward = [](char side) {
    return side == 'L' ? graphics::Point{-1, 0} : side == 'R' ? graphics::Point{1, 0}
                       : side == 'T' ? graphics::Point{0, -1} : graphics::Point{0, 1};
  };
  auto heading = [](graphics::Point from, graphics::Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    return std::fabs(dx) >= std::fabs(dy) ? graphics::Point{dx > 0 ? 1.0 : -1.0, 0} : graphics::Point{0, dy > 0 ? 1.0 : -1.0};
  };
  for (const Case &c : cases) {
    const DiagramScene scene = sceneOf(c.source);
    const auto routes = routesOf(scene);
    ASSERT_FALSE(routes.empty()) << c.source;
    std::vector<graphics::Point> route = routes.back();
    route.erase(std::unique(route.begin(), route.end(),
                            [](graphics::Point p, graphics::Point q) { return p.x == q.x && p.y == q.y; }),
                route.end());
    ASSERT_GE(route.size(), 2u) << c.source;
    const graphics::Point first = heading(route[0], route[1]), last = heading(route[route.size() - 2], route.back());
    EXPECT_TRUE(first.x == outward(c.sideA).x && first.y == outward(c.sideA).y) << c.source;
    EXPECT_TRUE(last.x == -outward(c.sideB).x && last.y == -outward(c.sideB).y) << c.source;
    Rect other = frameOf(scene, c.other);
    if (c.other == u"M") other = {{other.midX() - 28, other.minY()}, {56, 56}};
    for (size_t i = 0; i + 1 < route.size(); ++i)
      EXPECT_FALSE(FlowchartLayout::crosses(route[i], route[i + 1], other.insetBy(1, 1))) << c.source << " leg " << i;
    const Rect target = frameOf(scene, u"C");
    const Rect icon{{target.midX() - 28, target.minY()}, {56, 56}};
    for (const auto &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && s->fill && s->lineWidth == 1) {
        const Rect head = s->path->bounds();
        EXPECT_FALSE(icon.insetBy(1, 1).contains({head.midX(), head.midY()})) << c.source << " head inside C";
      }
  }
}

// How far two routes run along one another: axis-parallel legs on one line
// (within 2 pt) over a common stretch.
double runTogether(const std::vector<graphics::Point> &a, const std::vector<graphics::Point> &b) {
  double run = 0;
  for (size_t i = 0; i + 1 < a.size(); ++i)
    for (size_t j = 0; j + 1 < b.size(); ++j) {
      const graphics::Point p = a[i], q = a[i + 1], r = b[j], s = b[j + 1];
      if (p.x == q.x && r.x == s.x && std::fabs(p.x - r.x) < 2)
        run += std::max(0.0, std::min(std::max(p.y, q.y), std::max(r.y, s.y)) - std::max(std::min(p.y, q.y), std::min(r.y, s.y)));
      if (p.y == q.y && r.y == s.y && std::fabs(p.y - r.y) < 2)
        run += std::max(0.0, std::min(std::max(p.x, q.x), std::max(r.x, s.x)) - std::max(std::min(p.x, q.x), std::min(r.x, s.x)));
    }
  return run;
}

TEST(ArchitectureDiagramTest, EdgesSharingASideStandApartAlongTheirWay) {
  // Several edges on one side of a service, for every side, to services
  // placed round it, and two edges between one pair of sides: each line
  // can be followed on its own (no two run along one another beyond a few
  // points) and no two heads meet. A junction is a point every line meets:
  // lines leaving one side of it part within a lane of it.
  std::vector<std::string> sources;
  for (char side : std::string("LRTB")) {
    const char opposite = side == 'L' ? 'R' : side == 'R' ? 'L' : side == 'T' ? 'B' : 'T';
    std::string s = "service hub(server)[Hub]\nservice a(disk)[A]\nservice b(disk)[B]\nservice c(disk)[C]\n";
    for (const char *n : {"a", "b", "c"}) s += std::string("hub:") + side + " --> " + opposite + ":" + n + "\n";
    sources.push_back(s + "a:" + side + " --> " + opposite + ":c\n");
  }
  sources.push_back("service a(server)[A]\nservice b(disk)[B]\nservice c(disk)[C]\na:R --> L:b\nb:R --> L:c\n"
                    "a:R --> L:c\na:B --> B:c\nb:B --> B:c\n");
  sources.push_back("junction j\nservice a(server)[A]\nservice b(disk)[B]\na:T --> B:j\nj:B -- T:b\n");
  // Lines leaving one side of a junction by ways round, as well as straight.
  sources.push_back("junction j\nservice a(server)[A]\nservice b(server)[B]\nservice c(server)[C]\nj:R -- L:a\n"
                    "a:B -- T:b\nb:L -- R:c\nj:R -- B:c\nj:R -- T:c\n");
  for (const std::string &source : sources) {
    const DiagramScene scene = sceneOf(source);
    const auto routes = routesOf(scene);
    for (size_t i = 0; i < routes.size(); ++i)
      for (size_t j = i + 1; j < routes.size(); ++j)
        EXPECT_LE(runTogether(routes[i], routes[j]), 8.5) << source << " routes " << i << " and " << j;
    const std::vector<Rect> heads = marksOf(scene).heads;
    for (size_t i = 0; i < heads.size(); ++i)
      for (size_t j = i + 1; j < heads.size(); ++j)
        EXPECT_FALSE(heads[i].insetBy(0.5, 0.5).intersects(heads[j].insetBy(0.5, 0.5))) << source << " heads " << i << " and " << j;
  }
}

TEST(ArchitectureDiagramTest, EndsOnFacingSidesOfOneLineStandApart) {
  // Two joined services, one over the other and side by side, each with a
  // line to the other's neighbour leaving on the side facing the other:
  // spread along their sides alike, the two ends stand on one line, and
  // the two end legs ran at one another and, both turning the same way,
  // along one another. Each line can be followed on its own.
  const std::string sources[] = {
      "service a(server)[A]\nservice b(server)[B]\nservice x(server)[X]\nservice y(server)[Y]\n"
      "a:B -- T:b\na:R -- L:x\nb:R -- L:y\na:B -- T:y\nb:T -- B:x\n",
      "service a(server)[A]\nservice b(server)[B]\nservice x(server)[X]\nservice y(server)[Y]\n"
      "a:R -- L:b\na:B -- T:x\nb:B -- T:y\na:R -- L:y\nb:L -- R:x\n",
  };
  for (const std::string &source : sources) {
    const auto routes = routesOf(sceneOf(source));
    ASSERT_EQ(routes.size(), 5u) << source;
    for (size_t i = 0; i < routes.size(); ++i)
      for (size_t j = i + 1; j < routes.size(); ++j)
        EXPECT_LE(runTogether(routes[i], routes[j]), 8.5) << source << " routes " << i << " and " << j;
  }
}

TEST(ArchitectureDiagramTest, NoEdgeStrikesAServiceNameThrough) {
  // An edge from a service's bottom started at its icon and ran down
  // through the name under it.
  const std::string three = "service a(server)[Billing service]\nservice b(database)[Logs]\nservice c(disk)[API]\n";
  std::vector<std::string> cases;
  for (const char *edges : {"a:B -- T:b\n", "a:B --> T:b\n", "a:T -- B:b\n", "a:B -- B:b\n", "a:L -- B:b\n",
                            "a:B -- L:b\n", "a:R -- B:b\nb:B --> T:c\n", "a:B -- T:b\nb:B -- T:c\nc:R -- B:a\n"})
    cases.push_back(three + edges);
  cases.push_back("group g(cloud)[G]\n" + three + "service d(server)[A name long enough to wrap under its icon] in g\n"
                  "d:B -- T:a\nb:B -- R:d\n");
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    // The glyphs' ink, as a reader sees a line meet a name: a line may end
    // just under letters that reach no lower than the baseline.
    std::vector<Rect> names;
    for (const DiagramItem &item : scene.items)
      if (const auto *text = std::get_if<DiagramTextLine>(&item.payload)) {
        const Rect ink = text->line->imageBounds();
        names.push_back({{text->at.x + ink.minX(), text->at.y - ink.maxY()}, ink.size});
      }
    ASSERT_FALSE(names.empty()) << source;
    std::optional<graphics::Point> struck;
    for (const DiagramItem &item : scene.items)
      if (auto *s = std::get_if<DiagramShape>(&item.payload); s && !s->fill && s->lineWidth == 1.5)
        for (const graphics::Point &p : test::pointsAlong(*s->path))
          for (const Rect &name : names)
            if (!struck && name.insetBy(0.5, 0.5).contains(p)) struck = p;
    EXPECT_FALSE(struck) << source << " a line through a name at " << struck->x << "," << struck->y;
  }
}

TEST(ArchitectureDiagramTest, ALineAtAServicesBottomEndsOnItsIconOrJustUnderItsName) {
  // A line at a service's bottom ended at the foot of the name's line box,
  // a descender's depth and more under letters that reach no lower than
  // the baseline: it read as stopping short of the service. It ends on the
  // icon box where it passes clear beside the name, else just under the
  // name's ink. Names short and long, with and without descenders, one to
  // three lines at the bottom, with a head there or not.
  for (const char *name : {"DB", "Orders", "Logs", "A name long enough to wrap under its icon"})
    for (int lines = 1; lines <= 3; ++lines)
      for (const char *arrow : {" -- ", " <-- "}) {
        std::string source = std::string("service a(server)[") + name + "]\n";
        for (int i = 0; i < lines; ++i) {
          const std::string b = "b" + std::to_string(i);
          source += "service " + b + "(disk)[" + b + "]\n";
          source += std::string("a:B") + arrow + (i == 1 ? "L:" : i == 2 ? "R:" : "T:") + b + "\n";
        }
        const DiagramScene scene = sceneOf(source);
        const Rect frame = frameOf(scene, unicode::decodeUtf8(name));
        const Rect icon{{frame.midX() - 28, frame.minY()}, {56, 56}};
        std::optional<Rect> ink;
        for (const DiagramItem &item : scene.items)
          if (const auto *text = std::get_if<DiagramTextLine>(&item.payload)) {
            const Rect r = text->line->imageBounds();
            const Rect at{{text->at.x + r.minX(), text->at.y - r.maxY()}, r.size};
            if (frame.contains({at.midX(), at.midY()}) && at.minY() > icon.maxY()) ink = ink ? ink->unionWith(at) : at;
          }
        ASSERT_TRUE(ink) << source;
        // The ends at a's bottom: a line's end, or a head's tip pointing up
        // (the line itself stops behind its head).
        const bool heads = std::string(arrow) != " -- ";
        std::vector<graphics::Point> ends;
        for (const auto &route : heads ? std::vector<std::vector<graphics::Point>>{} : routesOf(scene))
          for (const graphics::Point &p : {route.front(), route.back()})
            if (p.y > icon.maxY() - 0.5 && p.y < frame.maxY() + 20 && std::fabs(p.x - frame.midX()) < frame.width() / 2)
              ends.push_back(p);
        for (const Rect &head : marksOf(scene).heads)
          if (head.minY() > icon.maxY() - 0.5 && head.minY() < frame.maxY() + 20 &&
              std::fabs(head.midX() - frame.midX()) < frame.width() / 2)
            ends.push_back({head.midX(), head.minY()});
        ASSERT_GE(ends.size(), size_t(lines)) << source;
        for (const graphics::Point &p : ends) {
          const bool onIcon = std::fabs(p.y - icon.maxY()) < 0.5 && (p.x < ink->minX() - 1 || p.x > ink->maxX() + 1);
          const bool underName = p.y >= ink->maxY() && p.y <= ink->maxY() + 2.5 && p.x >= ink->minX() - 0.5 &&
                                 p.x <= ink->maxX() + 0.5;
          EXPECT_TRUE(onIcon || underName) << source << " an end at " << p.x << "," << p.y << ", the name's ink down to "
                                           << ink->maxY();
        }
      }
}

TEST(ArchitectureDiagramTest, AnEdgeLabelLeavesTheHeadsInSightAndStaysOnItsLine) {
  // Generated variants: two services side by side or one above the other,
  // an edge across the gap between them with a head at one end or both and
  // a short or long label; and three in a row, two edges meeting in the
  // middle one. The label once covered the head it stood beside; one that
  // fits the gap stays on its line or just beside it.
  std::vector<std::string> cases;
  for (const char *label : {"gRPC", "RPC", "HTTP"})
    for (const char *arrow : {"-[%]->", "<-[%]-", "<-[%]->"}) {
      std::string edge = arrow;
      edge.replace(edge.find('%'), 1, label);
      const std::string two = "service gw(internet)[Gateway]\nservice svc(server)[Service]\n";
      cases.push_back(two + "gw:R " + edge + " L:svc\n");
      cases.push_back(two + "gw:B " + edge + " T:svc\n");
      cases.push_back(two + "svc:L " + edge + " R:gw\n");
      cases.push_back(two + "service db(database)[DB]\ngw:R " + edge + " L:svc\ndb:L " + edge + " R:svc\n");
    }
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    const auto [heads, labels, icons] = marksOf(scene);
    const auto routes = routesOf(scene);
    ASSERT_FALSE(labels.empty()) << source;
    for (const Rect &label : labels) {
      for (const Rect &head : heads) EXPECT_FALSE(label.insetBy(0.5, 0.5).intersects(head)) << source << "a head under a label";
      for (const Rect &icon : icons) EXPECT_FALSE(label.insetBy(0.5, 0.5).intersects(icon)) << source << "a label on a service";
      bool onLine = false;
      for (const auto &route : routes)
        for (size_t i = 0; i + 1 < route.size(); ++i)
          onLine |= FlowchartLayout::crosses(route[i], route[i + 1], label.insetBy(-6, -6));
      EXPECT_TRUE(onLine) << source << "a label away from every line";
    }
  }
}

TEST(ArchitectureDiagramTest, ALongEdgeLabelBetweenAnySidesCoversNoHeadServiceOrName) {
  // A label wider than the 50 pt gap covered the head, the services' icons
  // and their names: the gap widens to hold it, and a label with no room
  // inside the picture stands beside it, the picture grown round it.
  const char *sides[] = {"L", "R", "T", "B"};
  std::vector<std::string> cases;
  for (const char *label : {"publishes order events", "reads orders"})
    for (const char *a : sides)
      for (const char *b : sides)
        cases.push_back(std::string("service gw(internet)[Gateway]\nservice svc(server)[Orders]\ngw:") + a + " -[" + label +
                        "]-> " + b + ":svc\n");
  for (const std::string &source : cases) {
    const DiagramScene scene = sceneOf(source);
    const auto [heads, labels, icons] = marksOf(scene);
    ASSERT_EQ(labels.size(), 1u) << source;
    const Rect label = labels[0];
    for (const Rect &head : heads) EXPECT_FALSE(label.insetBy(0.5, 0.5).intersects(head)) << source << "a head under a label";
    for (const Rect &icon : icons) EXPECT_FALSE(label.insetBy(0.5, 0.5).intersects(icon)) << source << "a label on a service";
    for (const char16_t *name : {u"Gateway", u"Orders"})
      EXPECT_FALSE(label.insetBy(0.5, 0.5).intersects(frameOf(scene, name))) << source << "a label on a name";
    EXPECT_TRUE(Rect({0, 0}, scene.size).contains(label.origin) &&
                Rect({0, 0}, scene.size).contains({label.maxX(), label.maxY()}))
        << source << "a label outside the picture";
  }
}

TEST(ArchitectureDiagramTest, HostileSizes) {
  std::string deep;
  for (int i = 0; i < 20000; ++i)
    deep += "group g" + std::to_string(i) + "[G]" + (i ? " in g" + std::to_string(i - 1) : "") + "\n";
  deep += "service s[S] in g19999\n";
  const DiagramScene nested = sceneOf(deep);
  EXPECT_TRUE(std::isfinite(nested.size.width));
  std::string side = "service hub[Hub]\n";
  for (int i = 0; i < 2000; ++i) side += "service s" + std::to_string(i) + "[S]\nhub:R -- L:s" + std::to_string(i) + "\n";
  const DiagramScene fan = sceneOf(side);
  EXPECT_TRUE(std::isfinite(fan.size.height));
}

TEST(ArchitectureDiagramTest, NoEdgeCrossesAGroupsTitle) {
  // An edge from a service above into a service of a group ran straight
  // down through the group's title.
  const std::string shapes[] = {
      "service gw(internet)[Gateway]\ngroup core(cloud)[Core platform services]\nservice svc(server)[Orders] in core\n",
      "service gw(internet)[Gateway]\ngroup core(cloud)[Core platform services]\n"
      "group inner(server)[Inner services of the platform core] in core\nservice svc(server)[Orders] in inner\n",
      "service gw(internet)[Gateway]\ngroup core[Core platform services of the shop]\nservice svc(server)[Orders] in core\n"
      "service db(database)[Database] in core\nsvc:R -- L:db\n",
  };
  const std::string edges[] = {"gw:B --> T:svc", "gw:B -- T:svc",  "gw:B <--> T:svc", "svc:T --> B:gw",
                               "gw:R --> T:svc", "gw:L --> T:svc", "gw:B --> L:svc",  "gw:B --> R:svc",
                               "gw:B --> T:svc{group}", "svc{group}:T --> B:gw", "gw:B -[Calls]-> T:svc"};
  for (const std::string &shape : shapes)
    for (const std::string &edge : edges) {
      const std::string source = shape + edge + "\n";
      const DiagramScene scene = sceneOf(source);
      const std::u16string title = shape.find("shop") != std::string::npos ? u"Core platform services of the shop"
                                                                            : u"Core platform services";
      const Rect frame = frameOf(scene, title), member = frameOf(scene, u"Orders");
      const std::vector<graphics::Point> through = test::linesThroughTitle(scene, frame, member.minY());
      EXPECT_TRUE(through.empty()) << source << "a line crosses a title at " << (through.empty() ? 0 : through.front().x)
                                   << "," << (through.empty() ? 0 : through.front().y);
    }
}

// A group of unconnected services inside a group with a neighbour: each
// group within the width a page shows legibly, the whole wider. The inner
// group then sets its services in rows; a whole within the width keeps
// them in one.
TEST(ArchitectureDiagramTest, GroupsTogetherTooWideToReadSetTheirPartsInRows) {
  const auto source = [](int services) {
    std::string out = "  group outer(cloud)[Platform]\n  group inner(server)[Services] in outer\n"
                      "  service t(disk)[Archive]\n  s0:R -- L:t\n";
    for (int i = 0; i < services; ++i)
      out += "  service s" + std::to_string(i) + "(server)[Service number " + std::to_string(i) + "] in inner\n";
    return out;
  };
  const auto rows = [](const DiagramScene &scene, int services) {
    std::vector<double> tops;
    for (int i = 0; i < services; ++i) tops.push_back(frameOf(scene, u"Service number " + unicode::decodeUtf8(std::to_string(i))).minY());
    std::sort(tops.begin(), tops.end());
    return std::unique(tops.begin(), tops.end()) - tops.begin();
  };
  const DiagramScene wide = sceneOf(source(11));
  EXPECT_LE(wide.size.width, DiagramBudget::legibleWidth);
  EXPECT_GT(rows(wide, 11), 1);
  const DiagramScene narrow = sceneOf(source(6));
  EXPECT_EQ(rows(narrow, 6), 1);
}

// A chain that grows left of its first service, or right, with a few
// unconnected services: together wider than a page shows legibly, so the
// loose ones stand in a row of their own under the chain, whichever way
// it grew from where its row began.
TEST(ArchitectureDiagramTest, PartsGrowingLeftStillWrapIntoRows) {
  constexpr int chain = 8, loose = 4;
  for (const char *link : {":L -- R:", ":R -- L:"}) {
    std::string source;
    for (int i = 0; i < chain + loose; ++i)
      source += "service s" + std::to_string(i) + "(server)[Service number " + std::to_string(i) + "]\n";
    for (int i = 1; i < chain; ++i) source += "s" + std::to_string(i - 1) + link + "s" + std::to_string(i) + "\n";
    const DiagramScene scene = sceneOf(source);
    SCOPED_TRACE(link);
    EXPECT_LE(scene.size.width, DiagramBudget::legibleWidth);
    const double chainBottom = frameOf(scene, u"Service number 0").maxY();
    for (int i = chain; i < chain + loose; ++i)
      EXPECT_GT(frameOf(scene, u"Service number " + unicode::decodeUtf8(std::to_string(i))).minY(), chainBottom) << i;
  }
}

// A service pushed right past a wide neighbour, the other child of one
// parent, stands the usual gap from that neighbour's name, not a whole
// step of its own width farther.
TEST(ArchitectureDiagramTest, AServicePushedAsideStandsAGapFromItsNeighbour) {
  const DiagramScene scene = sceneOf(
      "service a(server)[A]\nservice b(server)[a very long name for the service b here]\n"
      "service c(server)[C]\nservice d(server)[D]\na:B -- T:b\na:B -- T:c\nc:B -- T:d\n");
  Rect name;  // its first line, however it wraps
  for (const auto &label : scene.labels)
    if (label.text.starts_with(u"a very long")) name = label.frame;
  const Rect c = frameOf(scene, u"C");
  double iconLeft = 0;
  for (const Rect &icon : marksOf(scene).icons)
    if (std::fabs(icon.midX() - c.midX()) < 1) iconLeft = icon.minX();
  EXPECT_GE(iconLeft - name.maxX(), 45);
  EXPECT_LE(iconLeft - name.maxX(), 55);
  // D still stands straight under C.
  EXPECT_NEAR(frameOf(scene, u"D").midX(), c.midX(), 0.5);
}

// Lines sharing a side of a junction run on one stub up to it: a head
// ending there moves to a side of its own, where no other line runs
// under it.
TEST(ArchitectureDiagramTest, AHeadIntoAJunctionStandsOnNoOtherLine) {
  for (const char *source : {"service a(server)[A]\nservice b(server)[B]\njunction j\nj:L -- R:a\nb:R --> L:j\n",
                             "service a(server)[A]\nservice b(server)[B]\njunction j\na:R --> L:j\nb:R --> L:j\n",
                             "service a(server)[A]\nservice b(server)[B]\nservice c(server)[C]\njunction j\n"
                             "j:B -- T:a\nb:T --> B:j\nc:T --> B:j\n"}) {
    SCOPED_TRACE(source);
    const DiagramScene scene = sceneOf(source);
    const auto routes = routesOf(scene);
    for (const Rect &head : marksOf(scene).heads) {
      int under = 0;  // the lines through the head: its own only
      for (const auto &route : routes)
        for (size_t i = 0; i + 1 < route.size(); ++i)
          if (FlowchartLayout::crosses(route[i], route[i + 1], head.insetBy(1, 1))) {
            ++under;
            break;
          }
      EXPECT_LE(under, 1) << head.midX() << "," << head.midY();
    }
  }
}

}  // namespace
}  // namespace lumard
