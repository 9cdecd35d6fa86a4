// Drawing part of a scene: the items skipped by their bounds must change no
// pixel of the part drawn, and a band of a tall scene visits few items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "DrawingSupport.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/diagram/scene/VisibleDashes.h"

namespace lumard {
namespace {

using graphics::Rect;

DiagramScene sceneOf(const std::string &text) {
  return DiagramRenderer::scene(DiagramSource::parse(text), test::readerStyle());
}

// A sequence diagram with boxes, notes, fragments, activations, numbers and
// self messages: text, curves, heads and tall lifelines.
std::string busySequence() {
  std::string text = "sequenceDiagram\nautonumber\nbox Aqua Front\nparticipant A as Alice\nactor B as Bob\nend\n"
                     "participant C as Carol\n";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    text += "A->>+B: request " + n + " with some words\n";
    if (i % 3 == 0) text += "loop every " + n + "\nB-->>C: ask $$x^" + n + "$$\nC->>C: think\nend\n";
    if (i % 4 == 1) text += "Note over A,B: a note that is long enough to wrap " + n + "\n";
    text += "B-->>-A: answer " + n + "\n";
  }
  return text;
}

// Icons as masks, groups and edges.
std::string architecture() {
  std::string text = "architecture-beta\ngroup api(cloud)[API]\n";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    text += "service s" + n + "(" + (i % 2 ? "database" : "server") + ")[Service " + n + "] in api\n";
    if (i) text += "s" + std::to_string(i - 1) + ":B -- T:s" + n + "\n";
  }
  return text;
}

// The area of the scene drawn with the index and without, each clipped to
// the area as a page band or a window tile is.
void expectSameArea(const DiagramScene &scene, const Rect &area) {
  SCOPED_TRACE("area at " + std::to_string(area.minX()) + ", " + std::to_string(area.minY()));
  const PageColors colors = test::lightColors();
  auto drawn = [&](bool culled) {
    graphics::BitmapContext context = test::pageContext(area.width(), area.height(), 2);
    context.translate(-area.minX(), -area.minY());
    context.clip(area);
    scene.draw(context, colors, culled ? std::optional<Rect>(area) : std::nullopt);
    return context.makeImage().encodePng();
  };
  EXPECT_TRUE(drawn(true) == drawn(false));
}

TEST(DiagramItemRows, ABandOrATileDrawsTheSamePixelsAsEveryItem) {
  for (const std::string &text : {busySequence(), architecture()}) {
    const DiagramScene scene = sceneOf(text);
    ASSERT_GT(scene.items.size(), 200u);
    // Bands cutting through text, heads, notes and frames at odd offsets,
    // and tiles cutting them sideways too.
    const double width = std::ceil(scene.size.width);
    for (double top = 0; top < scene.size.height; top += scene.size.height / 7.3) {
      expectSameArea(scene, Rect{0, top, width, 61.7});
      expectSameArea(scene, Rect{width / 3.1, top, width / 4, 127.3});
    }
    expectSameArea(scene, Rect{0, scene.size.height - 40, width, 40});
  }
}

TEST(DiagramItemRows, ABandOfATallSceneVisitsFewItemsInDrawingOrder) {
  std::string text = "sequenceDiagram\n";
  for (int i = 0; i < 3000; ++i) text += "A->>B: m" + std::to_string(i) + "\n";
  const DiagramScene scene = sceneOf(text);
  const std::vector<uint32_t> seen = scene.itemsMeeting(Rect{0, scene.size.height / 2, scene.size.width, 500});
  EXPECT_GT(seen.size(), 10u);
  EXPECT_LT(seen.size(), scene.items.size() / 20);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
  // The lifelines cross every band.
  size_t lifelines = 0;
  for (uint32_t i : seen)
    if (const auto *shape = std::get_if<DiagramShape>(&scene.items[i].payload))
      lifelines += shape->path->bounds().height() > scene.size.height / 2;
  EXPECT_EQ(lifelines, 2u);
  // An area over the whole scene lists every item.
  EXPECT_EQ(scene.itemsMeeting(Rect{-10, -10, scene.size.width + 20, scene.size.height + 20}).size(),
            scene.items.size());
}

// A dashed outline reaching far past a band is stroked only where it meets
// the band, each piece starting where the whole outline's dashes stand:
// the sides of a frame 100,000 tall, the closing side counted from the end
// of the others.
TEST(DiagramItemRows, ADashedOutlineIsCutToTheBandWithItsDashesInPlace) {
  const graphics::Path frame = graphics::Path::rect(Rect{0, 0, 10, 100000});
  const auto pieces = visibleDashes(frame, Rect{-2, 50000, 14, 100}, 0.5);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_EQ((*pieces)[0].path.bounds(), (Rect{10, 50000, 0, 100}));
  EXPECT_DOUBLE_EQ((*pieces)[0].phase, 0.5 + 10 + 50000);
  EXPECT_EQ((*pieces)[1].path.bounds(), (Rect{0, 50000, 0, 100}));
  EXPECT_DOUBLE_EQ((*pieces)[1].phase, 0.5 + 10 + 100000 + 10 + 49900);
  // A side wholly seen stays joined to the next; curves, and the corner
  // where the outline closes on its start, are stroked whole.
  EXPECT_EQ(visibleDashes(frame, Rect{-2, 99990, 14, 20}, 0)->size(), 1u);
  EXPECT_FALSE(visibleDashes(frame, Rect{-2, -2, 14, 20}, 0));
  EXPECT_FALSE(visibleDashes(graphics::Path::ellipse(Rect{0, 0, 10, 10}), Rect{20, 20, 5, 5}, 0));
}

// Bands of a tall dashed frame draw the pixels the whole drawing has there.
TEST(DiagramItemRows, ABandOfATallDashedFrameDrawsTheWholeFramesPixels) {
  DiagramScene scene({60, 3000});
  DiagramShape shape{std::make_shared<graphics::Path>(graphics::Path::rect(Rect{5.5, 5.5, 49, 2990})), std::nullopt,
                     DiagramPaint::of(DiagramRole::Kind::edge), 1.5, {3, 2.5}};
  scene.items.push_back({shape});
  const PageColors colors = test::lightColors();
  graphics::BitmapContext whole = test::pageContext(60, 3000);
  scene.draw(whole, colors, std::nullopt);
  const graphics::Image all = whole.makeImage();
  for (double top : {0.0, 1234.0, 2950.0}) {
    SCOPED_TRACE(top);
    graphics::BitmapContext band = test::pageContext(60, 50);
    band.translate(0, -top);
    scene.draw(band, colors, Rect{0, top, 60, 50});
    const graphics::Image part = band.makeImage();
    int worst = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) {
        const uint32_t a = part.pixel(x, y), b = all.pixel(x, y + int(top));
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
      }
    EXPECT_LE(worst, 2);
  }
}

TEST(DiagramItemRows, ItemsWithoutBoundsAreAlwaysDrawnAndCopiesIndexAnew) {
  DiagramScene scene({100, 1000});
  for (int i = 0; i < 100; ++i)
    scene.items.push_back({DiagramShape{std::make_shared<const graphics::Path>(graphics::Path::rect({{0, i * 10.0}, {10, 5}})),
                                        DiagramPaint::of(DiagramRole::Kind::nodeFill), std::nullopt, 1, {}}});
  scene.items.push_back({DiagramShape{std::make_shared<const graphics::Path>(), std::nullopt, std::nullopt, 1, {}}});
  const std::vector<uint32_t> seen = scene.itemsMeeting(Rect{0, 500, 100, 20});
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), 100u) != seen.end());
  EXPECT_LE(seen.size(), 6u);
  // A copy changed after the original was indexed is indexed by itself.
  DiagramScene moved = scene;
  moved.items.erase(moved.items.begin(), moved.items.begin() + 50);
  const std::vector<uint32_t> again = moved.itemsMeeting(Rect{0, 0, 100, 20});
  EXPECT_TRUE(std::find(again.begin(), again.end(), 50u) != again.end());
  for (uint32_t i : again) EXPECT_LT(i, moved.items.size());
}

// Drawing threads index one cached scene at once: each gets the whole index.
TEST(DiagramItemRows, ThreadsAskingAtOnceSeeOneIndex) {
  std::string text = "sequenceDiagram\n";
  for (int i = 0; i < 400; ++i) text += "A->>B: m" + std::to_string(i) + "\n";
  const DiagramScene scene = sceneOf(text);
  const Rect area{0, scene.size.height / 3, scene.size.width, 300};
  std::vector<std::vector<uint32_t>> seen(8);
  std::vector<std::thread> threads;
  for (auto &out : seen) threads.emplace_back([&scene, &area, &out] { out = scene.itemsMeeting(area); });
  for (std::thread &t : threads) t.join();
  for (const auto &out : seen) EXPECT_EQ(out, seen.front());
  EXPECT_FALSE(seen.front().empty());
}

}  // namespace
}  // namespace lumard
