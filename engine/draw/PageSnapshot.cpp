#include "engine/draw/PageSnapshot.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/PageDrawing.h"
#include "engine/flow/PageFlow.h"
#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PngEncoder.h"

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

namespace {

struct Page {
  const PageLayout &layout;
  const PageColors &colors;
  bool linkBare;
  graphics::Size size;
  PixelSize pixels;
};

// The page's pixel rows from `top` on, drawn into `context` as they are in
// the whole image: moved up by a whole number of pixels, so every edge
// falls on the pixel grid as it does there.
void drawBand(const Page &page, int top, graphics::BitmapContext &context) {
  context.save();
  context.clearRect({0, 0, double(context.pixelWidth()), double(context.pixelHeight())});
  context.translate(0, -top);
  // One unit per point, y down from the top left.
  const double k = page.pixels.scale;
  context.scale(k, k);
  const graphics::Rect whole{0, 0, page.size.width, page.size.height};
  context.setFillColor(page.colors.paper);
  context.fillRect(whole);
  const graphics::Rect band{0, top / k, page.size.width, context.pixelHeight() / k};
  PageDrawing::draw(page.layout, page.colors, page.linkBare, PageDecorations{}, context,
                    top == 0 && context.pixelHeight() == page.pixels.height ? whole : band);
  context.restore();
}

bool isOpaque(const graphics::BitmapContext &context) {
  const uint32_t *p = context.pixelsNow();
  return std::all_of(p, p + size_t(context.pixelWidth()) * size_t(context.pixelHeight()),
                     [](uint32_t pixel) { return (pixel >> 24) == 0xff; });
}

}  // namespace

std::optional<graphics::Image> render(const PageLayout &layout, const PageColors &colors, bool linkBare,
                                      graphics::Size size, double scale) {
  const std::optional<PixelSize> pixels = pixelSize(size, scale);
  if (!pixels) return std::nullopt;
  std::optional<graphics::BitmapContext> context =
      graphics::BitmapContext::create(pixels->width, pixels->height, /*flipped=*/true);
  if (!context) return std::nullopt;
  drawBand({layout, colors, linkBare, size, *pixels}, 0, *context);
  return context->takeImage();
}

bool writePng(const PageLayout &layout, const PageColors &colors, bool linkBare, graphics::Size size, double scale,
              std::FILE *out, int bandRows) {
  const std::optional<PixelSize> pixels = pixelSize(size, scale);
  if (!pixels || !out || bandRows < 1) return false;
  // A translucent paper may leave any pixel translucent: the format is
  // known only from the whole image.
  if (colors.paper.alpha < 1) {
    const std::optional<graphics::Image> image = render(layout, colors, linkBare, size, scale);
    if (!image) return false;
    const std::vector<uint8_t> bytes = image->encodePng();
    return !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  }
  const Page page{layout, colors, linkBare, size, *pixels};
  const int rows = std::min(bandRows, pixels->height);
  const int lastTop = (pixels->height - 1) / rows * rows;
  // Over an opaque paper only the page's right and bottom edges can leave a
  // pixel translucent, and the last band holds both: it is drawn first to
  // pick the format the whole image would get.
  std::optional<graphics::BitmapContext> last =
      graphics::BitmapContext::create(pixels->width, pixels->height - lastTop, /*flipped=*/true);
  if (!last) return false;
  drawBand(page, lastTop, *last);
  graphics::PngRowWriter writer(out, pixels->width, pixels->height, isOpaque(*last));
  if (lastTop > 0) {
    std::optional<graphics::BitmapContext> band =
        graphics::BitmapContext::create(pixels->width, rows, /*flipped=*/true);
    if (!band) return false;
    for (int top = 0; top < lastTop; top += rows) {
      drawBand(page, top, *band);
      if (!writer.addRows(band->pixelsNow(), rows)) return false;
    }
  }
  return writer.addRows(last->pixelsNow(), last->pixelHeight()) && writer.finish();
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
