// How the layout checker reads an architecture group: a dashed frame
// holding only a junction reads as the group round it, which a line enters
// to reach the junction; drawn solid, the same frame reads as a box of its
// own that such a line runs through.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/Sources.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"
#include "engine/style/PageLayoutStyle.h"

namespace lumard::diagramcheck {
namespace {

// How many lines the checker finds running through a node.
int throughNodes(const DiagramSource &source, const DiagramScene &scene) {
  const std::vector<Finding> found = check(DiagramSource::Kind::architecture, source, scene, Generated{});
  return int(std::count_if(found.begin(), found.end(),
                           [](const Finding &f) { return f.invariant == Invariant::edgeThroughNode; }));
}

TEST(ArchitectureShapes, AGroupHoldingOnlyAJunctionIsReadAsItsFrame) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const DiagramSource source = DiagramSource::parse(
      "architecture-beta\n  group g(disk)[Ledger]\n  junction j in g\n  service s(server)[Orders]\n  s:B -- T:j\n");
  DiagramScene scene = DiagramRenderer::scene(source, PageLayoutStyle::readerDefault());
  EXPECT_EQ(throughNodes(source, scene), 0);
  // The same frame drawn solid is a box of its own the line runs through.
  int dashed = 0;
  for (DiagramItem &item : scene.items)
    if (auto *shape = std::get_if<DiagramShape>(&item.payload); shape && !shape->dash.empty()) {
      shape->dash.clear();
      ++dashed;
    }
  ASSERT_EQ(dashed, 1);
  EXPECT_EQ(throughNodes(source, scene), 1);
}

}  // namespace
}  // namespace lumard::diagramcheck
