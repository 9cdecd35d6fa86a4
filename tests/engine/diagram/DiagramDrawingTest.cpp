/*
 * Renders small lists of diagram items into bitmaps and checks the result by sampling single
 * points or counting drawn pixels within a rectangle. Nearly everything goes through one helper
 * that makes a fresh page, draws the items in list order and returns the image. The last test
 * calls that helper from several threads over one shared item list and compares the images byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "DrawingSupport.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/scene/NodeShape.h"

namespace lumard {
namespace {

using graphics::Color;
using graphics::Path;
using graphics::Rect;
using test::colorAt;
using test::countDrawn;

const Color red = Color::hex(0xff0000), blue = Color::hex(0x0000ff);

// A horizontal red line from x = 20 to x = 80 with no fill, so anything drawn outside that span
// comes from the caps.
DiagramItem line(double width, std::vector<double> dash) {
  Path p;
  p.moveTo({20, 20});
  p.lineTo({80, 20});
  return {DiagramShape{std::make_shared<const Path>(p), std::nullopt, DiagramPaint::custom(red), width, dash}};
}

// Each call owns its context, which lets threads call this at once. With the default empty images
// there is no picture provider.
graphics::Image draw(const std::vector<DiagramItem> &items, const DiagramImages &images = {}) {
  graphics::BitmapContext context = test::pageContext(100, 60);
  const PageColors colors = test::lightColors();
  for (const DiagramItem &item : items) item.draw(context, colors, {}, images);
  return context.makeImage();
}

TEST(DiagramDrawing, SolidStrokesHaveRoundCapsAndDashedButtCaps) {
  // At width 10 a round cap has radius 5 and reaches back to x = 15, so x = 17 is covered.
  const graphics::Image solid = draw({line(10, {})});
  EXPECT_TRUE(colorAt(solid, 17, 20, red));  // inside the round cap past the end
  EXPECT_TRUE(colorAt(solid, 50, 20, red));
  // The 100-unit dash outlasts the 60-unit line, leaving no gaps: only the cap style differs from
  // the solid case.
  const graphics::Image dashed = draw({line(10, {100})});
  EXPECT_EQ(countDrawn(dashed, Rect{{14, 14}, {5, 12}}), 0);
  EXPECT_TRUE(colorAt(dashed, 50, 20, red));
}

TEST(DiagramDrawing, ZeroWidthFillsButNeverStrokes) {
  auto square = std::make_shared<const Path>(Path::rect(Rect{{20, 10}, {40, 40}}));
  const graphics::Image filled =
      draw({{DiagramShape{square, DiagramPaint::custom(blue), DiagramPaint::custom(red), 0, {}}}});
  EXPECT_TRUE(colorAt(filled, 40, 30, blue));
  // x = 20.5 is the centre of the first pixel column inside the left edge, where a stroke would
  // show first.
  EXPECT_TRUE(colorAt(filled, 20.5, 30, blue));  // the edge carries no red stroke
  EXPECT_EQ(countDrawn(draw({{DiagramShape{square, std::nullopt, std::nullopt, 3, {}}}}), Rect{{0, 0}, {100, 60}}), 0);
  EXPECT_EQ(countDrawn(draw({{DiagramShape{square, std::nullopt, DiagramPaint::custom(red), NAN, {}}}}),
                       Rect{{0, 0}, {100, 60}}),
            0);
}

TEST(DiagramDrawing, SymbolFillsItsRectangleAndPicturesShowAPlaceholder) {
  // A fully opaque 4 x 2 mask squeezed into a 20 x 20 rectangle.
  auto mask = std::make_shared<const graphics::Image>(
      graphics::Image::fromPremultipliedArgb(4, 2, std::vector<uint32_t>(8, 0xff000000)));
  const graphics::Image symbol = draw({{DiagramSymbol{mask, Rect{{10, 10}, {20, 20}}, DiagramPaint::custom(blue)}}});
  // Opposite corners prove stretching: keeping the mask's 2:1 shape would give 20 x 10 and leave
  // both points empty.
  EXPECT_TRUE(colorAt(symbol, 11, 11, blue));
  EXPECT_TRUE(colorAt(symbol, 29, 29, blue));
  EXPECT_EQ(countDrawn(symbol, Rect{{31, 0}, {60, 60}}), 0);

  const PageColors colors = test::lightColors();
  const graphics::Image placeholder = draw({{DiagramPicture{"logo.png", Rect{{10, 10}, {60, 40}}}}});
  EXPECT_TRUE(colorAt(placeholder, 12, 10.5, colors.diagram.nodeStroke, 1, 0.1));  // the first dash
  EXPECT_EQ(countDrawn(placeholder, Rect{{12, 12}, {56, 36}}), 0);
  // A provider's picture is fitted and centred: 2 x 1 into 60 x 40 is 60 x 30.
  auto picture = std::make_shared<const graphics::Image>(
      graphics::Image::fromPremultipliedArgb(2, 1, std::vector<uint32_t>(2, 0xffff0000)));
  const graphics::Image fitted =
      draw({{DiagramPicture{"logo.png", Rect{{10, 10}, {60, 40}}}}}, [&](const std::string &) { return picture; });
  EXPECT_TRUE(colorAt(fitted, 40, 30, red));
  // The fitted picture spans y = 15 to 45, so this strip ending at y = 14 stays clear of its edge.
  EXPECT_EQ(countDrawn(fitted, Rect{{10, 10}, {60, 4}}), 0);
}

TEST(DiagramDrawing, ThreadsDrawOneSceneAlike) {
  DiagramScene scene({100, 60});
  for (int k = 0; k < NodeShape::count; ++k) {
    // Eight cells to a row, so k = 9 lands at (12, 10).
    const Rect r{{double(k % 8) * 12, double(k / 8) * 10}, {10, 8}};
    scene.items.push_back({DiagramShape{std::make_shared<const Path>(NodeShape(NodeShape::Kind(k)).path(r)),
                                        DiagramPaint::of(DiagramRole::series(k)), DiagramPaint::of(DiagramRole::Kind::nodeStroke),
                                        1, k % 2 ? std::vector<double>{2, 1} : std::vector<double>{}}});
  }
  for (DiagramItem &head : FlowchartLayout::head(1, {90, 55}, {0, 55}, 1, DiagramPaint::of(DiagramRole::Kind::edge)))
    scene.items.push_back(head);
  std::vector<graphics::Image> images(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop keeps changing it; each thread writes only its
  // own preallocated slot.
  for (size_t t = 0; t < images.size(); ++t) threads.emplace_back([&, t] { images[t] = draw(scene.items); });
  for (std::thread &t : threads) t.join();
  for (size_t t = 1; t < images.size(); ++t)
    EXPECT_EQ(std::memcmp(images[0].pixels(), images[t].pixels(), images[0].byteCount()), 0) << t;
}

}  // namespace
}  // namespace lumard
