// Renders a page into a bitmap without a view: a document from scratch (its
// first screen at a page width) or an existing layout. It draws what the page
// view draws in that area (paper, quote bars, blocks) through the same
// drawing, without selection or find highlights. Runs on the calling thread
// and touches no view, so it may run beside one that shows the same layout.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>

#include "engine/document/MarkdownDocument.h"
#include "engine/style/PageColors.h"
#include "engine/flow/PageImages.h"
#include "engine/layout/PageLayout.h"
#include "engine/style/PageLayoutStyle.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace lumard::PageSnapshot {

// The bitmap's pixel size for a size in points at a scale: each side
// rounded, halves away from zero. None when a number is not finite or a side
// is not positive. A side over Cairo's 32,767-pixel limit lowers the scale
// of both sides until it fits, so the whole area is still shown.
struct PixelSize {
  int width;
  int height;
  double scale;  // points to pixels, as drawn
};
std::optional<PixelSize> pixelSize(graphics::Size size, double scale);

// The first screen of a document laid out at `pageWidth` and drawn over
// (pageWidth, height) points, bare URLs as links. None for a size that makes
// no image.
std::optional<graphics::Image> render(std::shared_ptr<const MarkdownDocument> document, const PageLayoutStyle &style,
                                      const PageColors &colors, double pageWidth, double height, double scale,
                                      std::shared_ptr<PageImages> images = nullptr);

// The top left `size` points of a laid-out page.
std::optional<graphics::Image> render(const PageLayout &layout, const PageColors &colors, bool linkBare,
                                      graphics::Size size, double scale);

// What render() draws of a laid-out page, written to `out` as PNG a band of
// at most `bandRows` pixel rows (and at most maxBandBytes of bitmap) at a
// time, so a tall or wide page's bitmap is never held whole; rows no block
// or quote bar reaches are the paper alone, drawn once and repeated. The
// image is the one render() makes, pixel for pixel.
inline constexpr int defaultBandRows = 1024;
inline constexpr size_t maxBandBytes = size_t(64) << 20;
enum class WriteResult {
  written,
  noImage,      // the size makes no image
  outOfMemory,  // a band's bitmap or the drawing could not get memory
  writeFailed,  // the stream refused the bytes
};
WriteResult writePng(const PageLayout &layout, const PageColors &colors, bool linkBare, graphics::Size size,
                     double scale, std::FILE *out, int bandRows = defaultBandRows);

}  // namespace lumard::PageSnapshot
