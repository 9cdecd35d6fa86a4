// How the layout checker reads an architecture group: a dashed frame
// holding only a junction reads as the group round it, which a line enters
// to reach the junction; drawn solid, the same frame reads as a box of its
// own that such a line runs through. A line stopping at the junction's dot
// ends at the dot, not at the frame a few points beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SceneReading.h"
#include "diagramcheck/Sources.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard::diagramcheck {
namespace {

// How many findings of `invariant` the checker makes of a scene.
int found(const DiagramSource &source, const DiagramScene &scene, Invariant invariant) {
  const std::vector<Finding> all = check(DiagramSource::Kind::architecture, source, scene, Generated{});
  return int(std::count_if(all.begin(), all.end(), [&](const Finding &f) { return f.invariant == invariant; }));
}

TEST(ArchitectureShapes, AGroupHoldingOnlyAJunctionIsReadAsItsFrame) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const DiagramSource source = DiagramSource::parse(
      "architecture-beta\n  group g(disk)[Ledger]\n  junction j in g\n  service s(server)[Orders]\n  s:B -- T:j\n");
  DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
  EXPECT_EQ(found(source, scene, Invariant::edgeThroughNode), 0);
  // The same frame drawn solid is a box of its own the line runs through.
  int dashed = 0;
  for (DiagramItem &item : scene.items)
    if (auto *shape = std::get_if<DiagramShape>(&item.payload); shape && !shape->dash.empty()) {
      shape->dash.clear();
      ++dashed;
    }
  ASSERT_EQ(dashed, 1);
  EXPECT_EQ(found(source, scene, Invariant::edgeThroughNode), 1);
}

TEST(ArchitectureShapes, ALineToAJunctionInAGroupEndsAtTheJunction) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  // A head stops at the dot's box, its line's end a head's length short of
  // it and nearer the group's frame a margin beyond it; either way round.
  for (const char *link : {"s:R --> L:j", "j:L <-- R:s", "s:T --> B:j"}) {
    SCOPED_TRACE(link);
    const DiagramSource source = DiagramSource::parse(std::string("architecture-beta\n  group g(disk)[Ledger]\n"
                                                                  "  junction j in g\n  service s(server)[Orders]\n  ") +
                                                      link + "\n");
    DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
    const SceneReading reading = read(scene);
    const auto dot = std::find_if(reading.items.begin(), reading.items.end(), [](const SceneItem &i) {
      return i.role == Role::node && std::max(i.box.width(), i.box.height()) < 10;
    });
    ASSERT_NE(dot, reading.items.end());
    const auto edge = std::find_if(reading.items.begin(), reading.items.end(),
                                   [](const SceneItem &i) { return i.role == Role::edge; });
    ASSERT_NE(edge, reading.items.end());
    EXPECT_TRUE(edge->endNodes[0] == dot->index || edge->endNodes[1] == dot->index);
    EXPECT_EQ(found(source, scene, Invariant::edgeEndAway), 0);
    // The dot moved off the line's end leaves that end away from it.
    auto &shape = std::get<DiagramShape>(scene.items[dot->index].payload);
    shape.path = std::make_shared<const graphics::Path>(
        shape.path->transformed(graphics::AffineTransform::translation(0, 12)));
    EXPECT_EQ(found(source, scene, Invariant::edgeEndAway), 1);
  }
}

// Two arrows into a junction from sides at a right angle: their heads'
// boxes overlap at the corner between, their ink stands apart. Two into
// one side of it, where every other side holds a head too (so neither
// moves to a side of its own), stand on one another.
TEST(ArchitectureShapes, HeadsMeetWhereTheirInkDoes) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string others = "  service c(server)[Stock]\n  service d(server)[Mail]\n  service e(server)[Audit]\n"
                             "  c:B --> T:j\n  d:T --> B:j\n  e:R --> L:j\n";
  for (const auto &[second, meet] : {std::pair<std::string, int>{"  b:T --> B:j\n", 0}, {"  b:T --> R:j\n" + others, 1}}) {
    const DiagramSource source = DiagramSource::parse(
        std::string("architecture-beta\n  junction j\n  service a(server)[Orders]\n  service b(database)[Ledger]\n"
                    "  a:L --> R:j\n") + second);
    const DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
    EXPECT_EQ(found(source, scene, Invariant::headsMeet), meet) << second;
  }
}

// Diagrams whose lines ran along one another: a way round laid along a
// line drawn before it, where turning off it cost only a little more; a
// straight line leaving one side of a service at the height of a line
// leaving the facing side, each turning past where the other turned; a
// line facing a side that spreads three ends, stepped off the one it faced
// onto the next one's line; a way round's end whose leg out ran a hair
// beside a line routed before it; a straight line between two rows whose
// gap held no lane of its own, drawn on a line already there; a way round
// that took a stretch of a line drawn before it rather than two more turns.
TEST(ArchitectureShapes, WaysRoundAndStraightLinesKeepApart) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (const char *body : {
           "  group g0(disk)[report ledger 100]\n  service n0(database)[order payment update 0]\n  junction n1\n"
           "  service n2(internet)[ledger store order 2] in g0\n  service n3(database)[server 3] in g0\n"
           "  service n4(cloud)[store queue signal server store queue review payment invoice 4]\n"
           "  n0:B --> R:n1\n  n1:L -- T:n2\n  n1:R -- R:n3\n  n2:B -- L:n4\n  n2:B -- B:n3\n",
           "  group g0(database)[Interoperabilityconsiderations100withoutanyspaces]\n"
           "  service n0(cloud)[ship 0] in g0\n  service n1(cloud)[check review payment 1] in g0\n"
           "  service n2(cloud)[invoice render 2]\n  service n3(cloud)[account render cache 3]\n  service n4(server)[E]\n"
           "  service n5(disk)[queue route payment invoice route ship server fetch payment 5]\n"
           "  service n6(internet)[fetch queue update 6] in g0\n"
           "  service n7(server)[report ledger render ledger cache account index route queue route invoice 7]\n"
           "  service n8(internet)[token signal 8] in g0\n  service n9(server)[account 9] in g0\n"
           "  service n10(database)[fetch index client 10]\n  n0:L -- R:n1\n  n0:T -- L:n4\n  n3:L -- T:n6\n"
           "  n4:T -- R:n7\n  n5:T -- R:n8\n  n6:L --> T:n9\n  n5:L --> L:n10\n  n0:R --> L:n2\n",
           "  group g0(database)[route invoice order signal store store store queue fetch server render payment check ledger report 100]\n"
           "  service n0(disk)[account merge 0] in g0\n"
           "  junction n1 in g0\n"
           "  service n2(disk)[C] in g0\n"
           "  service n3(database)[signal 3]\n"
           "  service n5(database)[F]\n"
           "  service n6(internet)[ledger signal 6] in g0\n"
           "  service n7(database)[H] in g0\n"
           "  service n9(disk)[J]\n"
           "  service n10(internet)[render client 10] in g0\n"
           "  service n11(server)[Interoperabilityconsiderations11withoutanyspaces] in g0\n"
           "  service n13(database)[Interoperabilityconsiderations13withoutanyspaces] in g0\n"
           "  service n14(cloud)[ship 14]\n"
           "  service n18(disk)[order merge report review signal fetch account merge merge token account invoice update merge 18]\n"
           "  service n25(internet)[merge report fetch merge ship render cache merge cache report update store client invoice 25]\n"
           "  service n27(disk)[render check store 27] in g0\n"
           "  service n28(server)[route fetch report server token render update signal client account invoice cache server route 28] in g0\n"
           "  service n29(disk)[render check payment merge account client signal store index index cache 29] in g0\n"
           "  n0:L -- B:n6\n"
           "  n0:L -- B:n7\n"
           "  n0:L -- B:n9\n"
           "  n2:R --> B:n11\n"
           "  n0:R -- T:n14\n"
           "  n3:B --> T:n18\n"
           "  n6:R -- L:n25\n"
           "  n10:T -- L:n28\n",
           "  group g0(server)[Interoperabilityconsiderations100withoutanyspaces]\n"
           "  junction n0 in g0\n"
           "  service n1(database)[server 1] in g0\n"
           "  service n2(server)[check fetch update server ledger order ship ledger server index cache report 2] in g0\n"
           "  service n3(cloud)[D] in g0\n"
           "  service n4(server)[E]\n"
           "  service n6(server)[fetch server render 6] in g0\n"
           "  service n7(cloud)[client signal token 7]\n"
           "  service n9(disk)[signal 9] in g0\n"
           "  service n10(cloud)[server token account 10] in g0\n"
           "  service n11(server)[review route check 11] in g0\n"
           "  service n13(cloud)[Interoperabilityconsiderations13withoutanyspaces] in g0\n"
           "  service n17(disk)[index 17] in g0\n"
           "  service n18(internet)[signal order 18] in g0\n"
           "  service n19(internet)[Interoperabilityconsiderations19withoutanyspaces]\n"
           "  service n23(cloud)[cache queue review update order signal account ship 23] in g0\n"
           "  n0:R --> B:n1\n"
           "  n1:T -- L:n2\n"
           "  n1:T -- R:n3\n"
           "  n3:B -- B:n4\n"
           "  n3:R -- T:n7\n"
           "  n0:T -- B:n13\n"
           "  n13:B --> B:n19\n",
           "  service n0(internet)[order طلب 0]\n"
           "  service n2(server)[invoice store store 2]\n"
           "  service n3(database)[Interoperabilityconsiderations3withoutanyspaces]\n"
           "  service n6(disk)[cache 6]\n"
           "  service n8(cloud)[render 8]\n"
           "  junction n17\n"
           "  service n27(disk)[배송 상태 27]\n"
           "  service n31(server)[signal index 31]\n"
           "  n0:L -- T:n2\n"
           "  n0:R -- L:n3\n"
           "  n2:T -- T:n6\n"
           "  n3:T -- B:n8\n"
           "  n2:T -- B:n27\n"
           "  n6:B -- T:n31\n"
           "  n17:T -- B:n3\n",
           "  group g0(internet)[queue order fetch 100]\n"
           "  group g1(internet)[account account fetch account index queue render invoice queue index store payment route payment merge report 101] in g0\n"
           "  group g2(cloud)[index ledger cache 102]\n"
           "  service n0(server)[store ship route 0]\n"
           "  service n1(cloud)[cache 1] in g1\n"
           "  service n2(server)[order طلب 2]\n"
           "  service n3(server)[account 3]\n"
           "  service n4(internet)[E]\n"
           "  service n6(cloud)[server 6]\n"
           "  service n7(database)[Größe café 7] in g1\n"
           "  service n12(disk)[update merge 12]\n"
           "  service n13(disk)[배송 상태 13]\n"
           "  service n16(cloud)[account route 16] in g0\n"
           "  service n17(server)[route ledger 17] in g1\n"
           "  service n18(server)[account store cache render token client payment store render update fetch payment ship fetch token server 18] in g2\n"
           "  n0:B -- T:n1\n"
           "  n0:L -- R:n2\n"
           "  n1:L --> L:n3\n"
           "  n2:R -- B:n4\n"
           "  n3:R --> R:n17\n"
           "  n7:T -- L:n18\n"
           "  service go(cloud)[Z]\n"}) {
    const DiagramSource source = DiagramSource::parse(std::string("architecture-beta\n") + body);
    const DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
    for (const Finding &f : check(DiagramSource::Kind::architecture, source, scene, Generated{}))
      EXPECT_NE(f.invariant, Invariant::edgesTogether) << f.detail << "\n" << body;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
