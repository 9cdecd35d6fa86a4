// Shared pieces of the drawing tests: the default family's colours, laid-out
// pages of Markdown, bitmaps in page coordinates and colour probes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "FlowSupport.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/style/PageColors.h"
#include "engine/layout/PageLayout.h"
#include "page/LumardThemeDefinition.h"
#include "page/LumardThemes.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace lumard::test {

inline PageColors lightColors() {
  return PageColors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(false)));
}
inline PageColors darkColors() {
  return PageColors(page::LumardThemeDefinition::definition(page::LumardThemeID::systemDefault(true)));
}

// What shows under a point of a scene's item `upTo`: the page, and over it
// every filled shape drawn before the item whose box holds the point.
inline graphics::Color groundAt(const DiagramScene &scene, size_t upTo, graphics::Point p, const PageColors &colors) {
  graphics::Color out = colors.paper;
  for (size_t i = 0; i < upTo; ++i) {
    const auto *s = std::get_if<DiagramShape>(&scene.items[i].payload);
    if (s && s->fill && s->path->bounds().contains(p))
      out = DiagramPaint::over(s->fill->resolve(colors, scene.overrides), out);
  }
  return out;
}

inline std::shared_ptr<const PageLayout> layoutOf(const std::string &markdown, double width = 800,
                                                  std::shared_ptr<const ImageLookup> images = nullptr) {
  auto flow = std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), readerStyle(), PageFlow::NodeSet{},
                                               std::move(images));
  return PageLayout::full(flow, width, [] { return false; });
}

// The first block of a kind.
inline size_t blockOf(const PageLayout &layout, FlowBlock::Kind::Tag tag, size_t from = 0) {
  const auto &blocks = layout.flow->blocks();
  for (size_t i = from; i < blocks.size(); ++i) {
    if (blocks[i].kind.tag == tag) return i;
  }
  ADD_FAILURE() << "no block of that kind";
  return 0;
}

// A bitmap of `width` x `height` points at `scale` pixels per point, y down,
// drawn on a transparent ground.
inline graphics::BitmapContext pageContext(double width, double height, double scale = 1) {
  std::optional<graphics::BitmapContext> context =
      graphics::BitmapContext::create(int(std::lround(width * scale)), int(std::lround(height * scale)), true);
  EXPECT_TRUE(context);
  context->scale(scale, scale);
  context->setTextMatrix(graphics::AffineTransform::scale(1, -1));
  return std::move(*context);
}

inline std::string describe(const graphics::Color &c) {
  std::ostringstream out;
  out << "rgba(" << std::lround(c.red * 255) << ", " << std::lround(c.green * 255) << ", "
      << std::lround(c.blue * 255) << ", " << c.alpha << ")";
  return out.str();
}

// The pixel under the point (x, y), in points at `scale`, is the colour
// (within 8-bit rounding and a little antialiasing).
inline ::testing::AssertionResult colorAt(const graphics::Image &image, double x, double y,
                                          const graphics::Color &expected, double scale = 1,
                                          double tolerance = 3.0 / 255) {
  const int px = int(std::floor(x * scale));
  const int py = int(std::floor(y * scale));
  const graphics::Color c = image.colorAt(px, py);
  // Premultiplied 8-bit pixels lose colour precision as alpha falls.
  const double t = tolerance / std::max(expected.alpha, 0.05);
  const bool same = std::abs(c.red - expected.red) <= t && std::abs(c.green - expected.green) <= t &&
                    std::abs(c.blue - expected.blue) <= t && std::abs(c.alpha - expected.alpha) <= tolerance;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << px << ", " << py << ") is " << describe(c) << ", expected "
                                       << describe(expected);
}

// Pixels in a rectangle (points) that are close to a colour; pixels mostly
// covered count (the colour of glyph edges is exact once alpha is divided out).
inline int countNear(const graphics::Image &image, const graphics::Rect &r, const graphics::Color &color,
                     double scale = 1, double tolerance = 0.1) {
  int count = 0;
  for (int y = int(std::floor(r.minY() * scale)); y < int(std::ceil(r.maxY() * scale)); ++y) {
    for (int x = int(std::floor(r.minX() * scale)); x < int(std::ceil(r.maxX() * scale)); ++x) {
      const graphics::Color c = image.colorAt(x, y);
      if (c.alpha > 0.5 && std::abs(c.red - color.red) <= tolerance && std::abs(c.green - color.green) <= tolerance &&
          std::abs(c.blue - color.blue) <= tolerance)
        ++count;
    }
  }
  return count;
}

// Pixels in a rectangle (points) that are not close to a colour: ink on paper.
inline int countOther(const graphics::Image &image, const graphics::Rect &r, const graphics::Color &color,
                      double scale = 1, double tolerance = 0.05) {
  int count = 0;
  for (int y = int(std::floor(r.minY() * scale)); y < int(std::ceil(r.maxY() * scale)); ++y) {
    for (int x = int(std::floor(r.minX() * scale)); x < int(std::ceil(r.maxX() * scale)); ++x) {
      const graphics::Color c = image.colorAt(x, y);
      if (std::abs(c.red - color.red) > tolerance || std::abs(c.green - color.green) > tolerance ||
          std::abs(c.blue - color.blue) > tolerance || std::abs(c.alpha - color.alpha) > tolerance)
        ++count;
    }
  }
  return count;
}

// Pixels in a rectangle (points) with anything drawn on them.
inline int countDrawn(const graphics::Image &image, const graphics::Rect &r, double scale = 1) {
  int count = 0;
  for (int y = int(std::floor(r.minY() * scale)); y < int(std::ceil(r.maxY() * scale)); ++y) {
    for (int x = int(std::floor(r.minX() * scale)); x < int(std::ceil(r.maxX() * scale)); ++x) {
      count += image.colorAt(x, y).alpha > 0.05;
    }
  }
  return count;
}

}  // namespace lumard::test
