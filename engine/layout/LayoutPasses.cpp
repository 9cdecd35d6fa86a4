// The two layout passes: the first screen, laid out at once on the calling
// thread with the rest estimated, and the full page, in chunks of blocks
// spread over the cores.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "engine/layout/PageLayout.h"
#include "engine/layout/TextMeasurer.h"
#include "platform/dispatch/ConcurrentPerform.h"

namespace lumard {

namespace {

constexpr double screenMargin = 200;
constexpr size_t chunkSize = 256;

// A cheap height for a block the first screen does not reach: its
// characters at half an em each, over the text width. A diagram is not laid
// out for it: one laid out before keeps its height, fitted to the width;
// any other is guessed as tall as its source, at most a square.
LaidBlock estimate(const FlowBlock &block, double contentWidth) {
  const double textWidth =
      std::max(contentWidth - block.indent - block.paddingLeft - block.paddingRight, 40.0);
  LaidBlock out;
  out.contentInset = block.paddingLeft;
  if (block.kind.tag == FlowBlock::Kind::Tag::diagram && block.kind.size.width > 0) {
    out.height = block.kind.size.height * std::min(textWidth / block.kind.size.width, 1.0);
    return out;
  }
  const double perLine = std::max(textWidth / (block.baseFont.size() * 0.5), 1.0);
  const double lines = std::max(std::ceil(double(block.characterCount) / perLine), 1.0);
  out.height = block.paddingTop + block.paddingBottom + block.lineHeight * lines;
  if (block.kind.tag == FlowBlock::Kind::Tag::diagram) out.height = std::min(out.height, textWidth);
  return out;
}

}  // namespace

std::shared_ptr<const PageLayout> PageLayout::firstScreen(std::shared_ptr<const PageFlow> flow, double viewWidth,
                                                          double height) {
  auto interval = signposter().beginInterval("layout.visible");
  const PageLayoutStyle::Frame column = flow->style.contentFrame(viewWidth);
  TextMeasurer measurer(*flow->textBuilder);
  const std::vector<FlowBlock> &blocks = flow->blocks();
  std::vector<LaidBlock> laid;
  laid.reserve(blocks.size());
  const double wanted = height + screenMargin;
  double covered = 0;
  bool partial = false;
  while (wanted > 0 && laid.size() < blocks.size() && covered < wanted) {
    const size_t i = laid.size();
    // A huge block needs only the lines that reach the screen's bottom.
    const double lineHeight = std::max(blocks[i].lineHeight, 1.0);
    const size_t lines = size_t(std::ceil((wanted - covered) / lineHeight)) + 1;
    laid.push_back(layoutBlock(*flow, i, column.width, measurer, lines));
    partial = partial || laid.back().isPartial;
    covered += laid.back().height + blocks[i].marginTop + blocks[i].marginBottom;
  }
  // A flow cut short that the screen outruns is built whole and laid again.
  if (flow->isTruncated() && laid.size() == blocks.size() && covered < wanted) {
    interval.end();
    return firstScreen(flow->whole(), viewWidth, height);
  }
  const bool complete = laid.size() == blocks.size() && !partial && !flow->isTruncated();
  for (size_t i = laid.size(); i < blocks.size(); ++i) laid.push_back(estimate(blocks[i], column.width));
  auto layout = std::make_shared<const PageLayout>(flow, viewWidth, column.x, column.width, std::move(laid), complete);
  interval.end();
  return layout;
}

namespace {

// The height the finished chunks from the first on laid, up to the first
// still being laid (-1). Each chunk's sum counts its blocks' heights
// without margins, so it never exceeds what they reach.
double finishedHeight(const std::vector<double> &chunkHeights) {
  double sum = 0;
  for (size_t j = 0; j < chunkHeights.size() && chunkHeights[j] >= 0; ++j) sum += chunkHeights[j];
  return sum;
}

// Keeps exact the blocks down to the first whose heights reach `depth` and
// estimates every later one, so the result does not hang on which chunks
// the workers happened to lay; whether none was estimated or cut short.
bool estimateBelow(const PageFlow &flow, std::vector<LaidBlock> &laid, double depth, double contentWidth) {
  double reached = 0;
  size_t i = 0;
  bool complete = true;
  for (; i < laid.size() && reached < depth; ++i) {
    reached += laid[i].height;
    complete = complete && !laid[i].isPartial;
  }
  for (size_t j = i; j < laid.size(); ++j) laid[j] = estimate(flow.blocks()[j], contentWidth);
  return complete && i == laid.size();
}

}  // namespace

std::shared_ptr<const PageLayout> PageLayout::full(std::shared_ptr<const PageFlow> flow, double viewWidth,
                                                   const IsCancelled &isCancelled, double depth) {
  auto interval = signposter().beginInterval("layout.full");
  const PageLayoutStyle::Frame column = flow->style.contentFrame(viewWidth);
  const size_t count = flow->blocks().size();
  const bool bounded = std::isfinite(depth);
  std::vector<LaidBlock> slots(count, LaidBlock::empty);
  PageLayout::LineBuffers buffers((count + chunkSize - 1) / chunkSize);
  std::mutex cancelLock;
  bool cancelled = false;
  // Under cancelLock: each chunk's laid height, -1 until it is finished.
  std::vector<double> chunkHeights((count + chunkSize - 1) / chunkSize, -1);
  dispatch::concurrentPerform(chunkHeights.size(), [&](size_t k) {
    {
      std::lock_guard lock(cancelLock);
      if (cancelled) return;
      // Chunks are taken in order: once those above reach the depth, no
      // later one is seen.
      if (bounded && finishedHeight(chunkHeights) >= depth) return;
    }
    if (isCancelled && isCancelled()) {
      std::lock_guard lock(cancelLock);
      cancelled = true;
      return;
    }
    // Each chunk has its own measurer and writes only its own slots; its
    // lines go to a buffer of its own, so the threads do not queue for the
    // heap once a block.
    TextMeasurer measurer(*flow->textBuilder);
    buffers[k] = std::make_unique<memory::MonotonicBuffer>(chunkSize * sizeof(LineBox));
    measurer.keepLinesIn(buffers[k].get());
    const size_t end = std::min(k * chunkSize + chunkSize, count);
    double laidHeight = 0;
    for (size_t i = k * chunkSize; i < end; ++i) {
      // A huge text needs no more lines than reach the depth; a table keeps
      // every row, whose cells set its column widths.
      const FlowBlock &block = flow->blocks()[i];
      const double reaching = std::ceil(depth / std::max(block.lineHeight, 1.0)) + 1;
      const size_t lines = bounded && block.kind.tag != FlowBlock::Kind::Tag::table && reaching < 1e15
                               ? size_t(reaching)
                               : SIZE_MAX;
      // A huge block asks too, between its windows of text.
      slots[i] = layoutBlock(*flow, i, column.width, measurer, lines, isCancelled);
      laidHeight += slots[i].height;
      if (slots[i].isPartial && (!bounded || (isCancelled && isCancelled()))) {
        std::lock_guard lock(cancelLock);
        cancelled = true;
        return;
      }
    }
    std::lock_guard lock(cancelLock);
    chunkHeights[k] = laidHeight;
  });
  if (cancelled) return nullptr;
  const bool complete = !bounded || estimateBelow(*flow, slots, depth, column.width);
  return std::make_shared<const PageLayout>(flow, viewWidth, column.x, column.width, std::move(slots), complete,
                                            std::move(buffers));
}

}  // namespace lumard
