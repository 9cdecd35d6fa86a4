#include "engine/draw/PageSnapshot.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/PageDrawing.h"
#include "engine/flow/PageFlow.h"
#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/Context.h"

namespace lumard::PageSnapshot {

std::optional<PixelSize> pixelSize(graphics::Size size, double scale) {
  const double w = size.width, h = size.height;
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(scale)) return std::nullopt;
  if (!(w > 0) || !(h > 0) || !(scale > 0)) return std::nullopt;
  constexpr double limit = graphics::cairo_limits::kMaxSurfaceSide;
  // Computed in doubles: w × k may be far past any int.
  double k = scale;
  const double longest = std::max(w, h) * k;
  if (std::round(longest) > limit) k = limit / std::max(w, h);
  const double pw = std::min(std::round(w * k), limit);
  const double ph = std::min(std::round(h * k), limit);
  if (!(pw >= 1) || !(ph >= 1)) return std::nullopt;
  return PixelSize{int(pw), int(ph), k};
}

std::optional<graphics::Image> render(const PageLayout &layout, const PageColors &colors, bool linkBare,
                                      graphics::Size size, double scale) {
  const std::optional<PixelSize> pixels = pixelSize(size, scale);
  if (!pixels) return std::nullopt;
  std::optional<graphics::BitmapContext> context =
      graphics::BitmapContext::create(pixels->width, pixels->height, /*flipped=*/true);
  if (!context) return std::nullopt;
  // One unit per point, y down from the top left.
  context->scale(pixels->scale, pixels->scale);
  const graphics::Rect page{0, 0, size.width, size.height};
  context->setFillColor(colors.paper);
  context->fillRect(page);
  PageDrawing::draw(layout, colors, linkBare, PageDecorations{}, *context, page);
  return context->takeImage();
}

std::optional<graphics::Image> render(std::shared_ptr<const MarkdownDocument> document, const PageLayoutStyle &style,
                                      const PageColors &colors, double pageWidth, double height, double scale,
                                      std::shared_ptr<PageImages> images) {
  // Refused before any work: a size that makes no image.
  if (!document || !pixelSize({pageWidth, height}, scale)) return std::nullopt;
  auto flow = std::make_shared<const PageFlow>(std::move(document), style, PageFlow::NodeSet{}, std::move(images));
  std::shared_ptr<const PageLayout> layout = PageLayout::firstScreen(flow, pageWidth, height);
  if (!layout) return std::nullopt;
  return render(*layout, colors, /*linkBare=*/true, {pageWidth, height}, scale);
}

}  // namespace lumard::PageSnapshot
