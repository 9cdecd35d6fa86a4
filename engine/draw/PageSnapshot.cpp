#include "engine/draw/PageSnapshot.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/draw/PageDrawing.h"
#include "engine/flow/PageFlow.h"
#include "platform/graphics/BitmapRows.h"
#include "platform/graphics/CairoLimits.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PixelBuffer.h"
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

// The page's pixel rows [top, top + count) drawn into `context`, which holds
// them (or the whole image), exactly as they are in the whole image: every
// item is placed as there and only the held rows are kept. Without blocks
// only the paper is filled.
void drawBand(const Page &page, int top, int count, graphics::Context &context, bool blocks = true) {
  context.save();
  // One unit per point, y down from the top left.
  const double k = page.pixels.scale;
  context.scale(k, k);
  const graphics::Rect whole{0, 0, page.size.width, page.size.height};
  context.setFillColor(page.colors.paper);
  context.fillRect(whole);
  const graphics::Rect band{0, top / k, page.size.width, count / k};
  if (blocks)
    PageDrawing::draw(page.layout, page.colors, page.linkBare, PageDecorations{}, context,
                      count < page.pixels.height ? band : whole);
  context.restore();
}

bool isOpaque(const uint32_t *pixels, int width, int count) {
  return std::all_of(pixels, pixels + size_t(width) * size_t(count),
                     [](uint32_t pixel) { return (pixel >> 24) == 0xff; });
}

struct Rows {
  int top, end;
};

// The pixel rows where anything besides the paper may be drawn, in order,
// apart, each at most `bandRows` tall; the image's last row always among
// them. A block draws within blockOverscan of its box (the drawing picks
// blocks by that reach), a quote bar within its own; one more pixel row
// each way is kept for safety. Every other row is the paper alone.
std::vector<Rows> inkedRows(const Page &page, int bandRows) {
  const double k = page.pixels.scale;
  const int height = page.pixels.height;
  std::vector<Rows> spans;
  auto add = [&](double top, double bottom) {
    const int from = int(std::max(std::floor(top * k) - 1, 0.0));
    const int to = int(std::min(std::ceil(bottom * k) + 1, double(height)));
    if (from < to) spans.push_back({from, to});
  };
  const PageLayout &layout = page.layout;
  const double reach = PageDrawing::blockOverscan;
  const auto [first, end] = layout.blocks({0, -2 * reach, page.size.width, page.size.height + 4 * reach});
  for (size_t i = first; i < end; ++i) add(layout.tops[i] - reach, layout.tops[i] + layout.laid[i].height + reach);
  for (const QuoteBar &bar : layout.quoteBars) add(bar.top, bar.bottom);
  spans.push_back({height - 1, height});
  std::sort(spans.begin(), spans.end(), [](Rows a, Rows b) { return a.top < b.top; });
  std::vector<Rows> merged;
  for (const Rows &r : spans) {
    if (!merged.empty() && r.top <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  std::vector<Rows> bands;
  for (const Rows &r : merged)
    for (int top = r.top; top < r.end; top += bandRows) bands.push_back({top, std::min(top + bandRows, r.end)});
  return bands;
}

}  // namespace

std::optional<graphics::Image> render(const PageLayout &layout, const PageColors &colors, bool linkBare,
                                      graphics::Size size, double scale) {
  const std::optional<PixelSize> pixels = pixelSize(size, scale);
  if (!pixels) return std::nullopt;
  std::optional<graphics::BitmapContext> context =
      graphics::BitmapContext::create(pixels->width, pixels->height, /*flipped=*/true);
  if (!context) return std::nullopt;
  drawBand({layout, colors, linkBare, size, *pixels}, 0, pixels->height, *context);
  return context->takeImage();
}

namespace {

WriteResult writeBands(const Page &page, std::FILE *out, int bandRows) {
  const int width = page.pixels.width;
  // The band's rows are all the image memory held at once.
  const int rowsPerBand = int(std::clamp<size_t>(maxBandBytes / (size_t(width) * 4), 1, size_t(bandRows)));
  const std::vector<Rows> bands = inkedRows(page, rowsPerBand);
  const std::shared_ptr<uint32_t> memory =
      graphics::allocatePixels(size_t(width) * size_t(std::min(rowsPerBand, page.pixels.height)));
  if (!memory) return WriteResult::outOfMemory;
  // Rows [top, top + count) drawn into the band's memory; null when cairo
  // could not set up the bitmap, which here means memory ran short.
  auto drawRows = [&](int top, int count, bool blocks) -> const uint32_t * {
    const bool drawn = graphics::drawRows(memory.get(), width, top, count, [&](graphics::Context &context) {
      drawBand(page, top, count, context, blocks);
    });
    return drawn ? memory.get() : nullptr;
  };
  // Over an opaque paper only the page's right and bottom edges can leave a
  // pixel translucent, and the last band holds both: it is drawn first to
  // pick the format the whole image would get.
  const Rows last = bands.back();
  const uint32_t *lastRows = drawRows(last.top, last.end - last.top, true);
  if (!lastRows) return WriteResult::outOfMemory;
  graphics::PngRowWriter writer(out, width, page.pixels.height, isOpaque(lastRows, width, last.end - last.top));
  std::vector<uint32_t> paperRow;
  int y = 0;
  for (const Rows &band : bands) {
    if (y < band.top) {
      if (paperRow.empty()) {
        const uint32_t *paper = drawRows(y, 1, /*blocks=*/false);
        if (!paper) return WriteResult::outOfMemory;
        paperRow.assign(paper, paper + width);
      }
      if (!writer.addRows(paperRow.data(), 1) || !writer.repeatLastRow(band.top - y - 1))
        return WriteResult::writeFailed;
    }
    const int rows = band.end - band.top;
    // The memory holds one band at a time: the last is drawn again here.
    const uint32_t *pixels = drawRows(band.top, rows, true);
    if (!pixels) return WriteResult::outOfMemory;
    if (!writer.addRows(pixels, rows)) return WriteResult::writeFailed;
    y = band.end;
  }
  return writer.finish() ? WriteResult::written : WriteResult::writeFailed;
}

}  // namespace

WriteResult writePng(const PageLayout &layout, const PageColors &colors, bool linkBare, graphics::Size size,
                     double scale, std::FILE *out, int bandRows) {
  const std::optional<PixelSize> pixels = pixelSize(size, scale);
  if (!pixels || !out || bandRows < 1) return WriteResult::noImage;
  try {
    // A translucent paper may leave any pixel translucent: the format is
    // known only from the whole image.
    if (colors.paper.alpha < 1) {
      const std::optional<graphics::Image> image = render(layout, colors, linkBare, size, scale);
      if (!image) return WriteResult::outOfMemory;
      const std::vector<uint8_t> bytes = image->encodePng();
      if (bytes.empty()) return WriteResult::outOfMemory;
      return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? WriteResult::written
                                                                               : WriteResult::writeFailed;
    }
    return writeBands({layout, colors, linkBare, size, *pixels}, out, bandRows);
  } catch (const std::bad_alloc &) {
    return WriteResult::outOfMemory;
  }
}

std::optional<graphics::Image> render(std::shared_ptr<const MarkdownDocument> document, const PageLayoutStyle &style,
                                      const PageColors &colors, double pageWidth, double height, double scale,
                                      std::shared_ptr<PageImages> images) {
  // Refused before any work: a size that makes no image.
  if (!document || !pixelSize({pageWidth, height}, scale)) return std::nullopt;
  // Only the page's top is drawn: its blocks are all the flow needs.
  auto flow = PageFlow::firstBlocks(std::move(document), style, PageFlow::firstScreenBlockLimit(height),
                                    std::move(images));
  std::shared_ptr<const PageLayout> layout = PageLayout::firstScreen(flow, pageWidth, height);
  if (!layout) return std::nullopt;
  return render(*layout, colors, /*linkBare=*/true, {pageWidth, height}, scale);
}

}  // namespace lumard::PageSnapshot
