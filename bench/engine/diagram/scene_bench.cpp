// Drawing a scene of about 500 items (node outlines, edges with markers,
// label-sized fills) at 2 pixels per point, and finding where edges leave
// every node shape.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/scene/NodeShape.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"

namespace {

using namespace lumard;
using graphics::Path;
using graphics::Point;
using graphics::Rect;

// Each of the 160 steps adds a node, a curve leaving its bottom edge and the items of that curve's
// head, all placed so that they stay within the 1200 x 900 scene.
DiagramScene largeScene() {
  DiagramScene scene({1200, 900});
  const DiagramPaint edge = DiagramPaint::of(DiagramRole::Kind::edge);
  for (int k = 0; k < 160; ++k) {
    // Cycles through the shapes, which relies on the values of Kind running from 0 to count - 1
    // without gaps.
    const NodeShape node(static_cast<NodeShape::Kind>(k % NodeShape::count));
    // A grid of 16 columns and 10 rows; k / 16 is an integer division. For k = 37 the column is 5
    // and the row 2, so the node's corner is at x = 20 + 5 * 72 = 380 and y = 20 + 2 * 86 = 192.
    const Rect r{{20 + double(k % 16) * 72, 20 + double(k / 16) * 86}, {56, 36}};
    scene.items.push_back({DiagramShape{std::make_shared<const Path>(node.path(r)),
                                        DiagramPaint::of(DiagramRole::Kind::nodeFill),
                                        DiagramPaint::of(DiagramRole::Kind::nodeStroke), 1, {}}});
    // The route drops 50 points in all, exactly the gap between rows (86 - 36), so it ends level
    // with the top of the next row.
    const Route route{{r.midX(), r.maxY()}, {r.midX() + 20, r.maxY() + 25}, {r.midX() + 36, r.maxY() + 50}};
    scene.items.push_back({DiagramShape{std::make_shared<const Path>(FlowchartLayout::curve(route, "basis")),
                                        std::nullopt, edge, 1, {}}});
    for (DiagramItem &h : FlowchartLayout::head(1 + k % 4, route.back(), route[1], 1, edge)) scene.items.push_back(h);
  }
  return scene;
}

void BM_DrawScene(benchmark::State &state) {
  const DiagramScene scene = largeScene();
  const PageColors colors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
  // 2400 x 1800 pixels hold the 1200 x 900 point scene at the scale of 2 set next, so the items
  // keep their point coordinates.
  auto bitmap = graphics::BitmapContext::create(2400, 1800, true);
  bitmap->scale(2, 2);
  for (auto _ : state) {
    // The bitmap is not cleared between iterations; each pass paints over the one before.
    for (const DiagramItem &item : scene.items) item.draw(*bitmap, colors, scene.overrides);
  }
  state.counters["items"] = double(scene.items.size());
  state.SetItemsProcessed(state.iterations() * int64_t(scene.items.size()));
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMillisecond);

void BM_BoundaryEveryShape(benchmark::State &state) {
  const Rect r{{0, 0}, {80, 40}};
  int64_t calls = 0;
  for (auto _ : state) {
    for (int k = 0; k < NodeShape::count; ++k) {
      const NodeShape node(static_cast<NodeShape::Kind>(k));
      for (int i = 0; i < 16; ++i) {
        // Sixteen points, 22.5 degrees apart, on a circle of radius 100 around the rectangle's
        // centre (40, 20). The corners are only about 44.7 from the centre, so each point lies
        // outside the rectangle. For i = 4 the point is about (40, 120).
        const double a = i * M_PI / 8;
        benchmark::DoNotOptimize(node.boundary(r, {40 + 100 * std::cos(a), 20 + 100 * std::sin(a)}));
      }
      calls += 16;
    }
  }
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_BoundaryEveryShape);

}  // namespace
