// The laid-out form of one page flow at one view width: every block's lines
// and height, where each block's top edge lies, the bars beside quotes and
// the page height. Made whole by one of two passes (the first screen, or
// every block in parallel) and never changed afterwards except for its
// cache of shaped lines, so any thread may read it.
//
// Page coordinates are points with y growing downwards from the top left of
// the page view.
//
// The layout stage: takes a flow and a width; gives lines, block positions
// and the page height.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/flow/PageFlow.h"
#include "platform/graphics/Geometry.h"
#include "platform/log/Signposter.h"
#include "platform/memory/BufferVector.h"
#include "platform/memory/OutOfLine.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"
#include "platform/text/TextRange.h"
#include "platform/text/Typesetter.h"

namespace lumard {

class TextMeasurer;

// One laid line of a block.
struct LineBox {
  // x from the block's text edge (left edge plus contentInset); y is the
  // baseline, from the block's top.
  graphics::Point origin;
  text::TextRange range;  // UTF-16 units of the block's text
  double ascent = 0;
  double descent = 0;
  double lineHeight = 0;  // 0: the block's FlowBlock::lineHeight
  double alignWidth = 0;  // 0: no alignment
  uint8_t align = 0;      // 0 left, 1 centre, 2 right
};

struct LaidBlock {
  // In the full pass, in its chunk's buffer, which the layout keeps.
  memory::BufferVector<LineBox> lines;
  double height = 0;  // paddings included
  double contentInset = 0;
  // Block coordinates (x from the block's left edge, y from its top); table
  // row separators, one under each row in page order. Each row's lines lie
  // between its rule and the one above, which drawing relies on to find
  // the rows of a band.
  memory::OutOfLineVector<graphics::Rect> rules{};
  // The picture of an image, formula or diagram, block coordinates.
  memory::OutOfLine<graphics::Rect> image{};
  // Only the first lines of a huge block are laid, the rest's height
  // estimated: a first screen's.
  bool isPartial = false;

  static const LaidBlock empty;
};

struct QuoteBar {
  double x;
  double top;
  double bottom;
};

// The drawable text of one block: its text and one shaped line per LineBox.
// Lines are made on first use, so drawing a screen of a huge block shapes
// the lines it shows, not the whole block's.
class BlockRender final {
 public:
  BlockRender(text::AttributedString text, std::vector<text::TextRange> ranges);
  const text::AttributedString text;

  size_t lineCount() const { return ranges_.size(); }
  // Safe from any thread; the reference lives as long as the render.
  const text::Line &line(size_t k) const;

 private:
  // A long text (a big table or code block) is typeset a part of whole
  // paragraphs at a time, when a line in the part is first asked for, so
  // drawing the top of the page does not shape the rest; a huge paragraph
  // a window of lines at a time. Under linesLock_.
  const text::Typesetter &typesetterFor(text::TextRange range) const;
  // The part holding a string index.
  size_t partOf(long location) const;

  const std::vector<text::TextRange> ranges_;
  std::vector<long> partStarts_;
  std::vector<long> partParagraphs_;  // the paragraph start each part continues
  mutable std::mutex linesLock_;
  mutable std::vector<std::unique_ptr<const text::Typesetter>> parts_;
  mutable std::unique_ptr<const text::Typesetter> whole_;  // for a line across parts
  mutable std::vector<std::unique_ptr<const text::Line>> lines_;
  // Lines not yet made, of each part (by where they start) and in all.
  mutable std::vector<size_t> partLinesLeft_;
  mutable size_t linesLeft_ = 0;
};

class PageLayout final {
 public:
  struct Stacking {
    std::vector<double> tops;
    std::vector<QuoteBar> bars;
    double total = 0;
  };
  using IsCancelled = std::function<bool()>;
  // The buffers the laid blocks' lines live in, kept as long as the layout.
  using LineBuffers = std::vector<std::unique_ptr<memory::MonotonicBuffer>>;

  PageLayout(std::shared_ptr<const PageFlow> flow, double viewWidth, double contentX, double contentWidth,
             std::vector<LaidBlock> laid, bool isComplete, LineBuffers buffers = {});
  PageLayout(const PageLayout &) = delete;
  PageLayout &operator=(const PageLayout &) = delete;

  // The stacking walk: collapses vertical margins (paddings stop the
  // collapse) and records a bar per closed quote.
  static Stacking position(const PageFlow &flow, const std::vector<LaidBlock> &laid, double contentX);

  // Lays out blocks until the first screen plus 200 points is covered and
  // estimates the rest.
  static std::shared_ptr<const PageLayout> firstScreen(std::shared_ptr<const PageFlow> flow, double viewWidth,
                                                       double height);
  // Every block exactly, in chunks of 256 over the cores; none when
  // `isCancelled` answered true (it is called from worker threads). With a
  // finite `depth`, only the blocks (and the lines of a huge text) that
  // reach that far down the page, the rest estimated as the first screen
  // does: a page image cut at that depth shows the same, and a page far
  // taller than it costs no more. The layout is then complete only when
  // nothing was estimated.
  static std::shared_ptr<const PageLayout> full(std::shared_ptr<const PageFlow> flow, double viewWidth,
                                                const IsCancelled &isCancelled,
                                                double depth = std::numeric_limits<double>::infinity());

  // One block at the text column width; of a huge text, whose lines cost
  // the typesetter, only the first `lineLimit` lines, or those laid before
  // `isCancelled` answered true (the block is then partial).
  static LaidBlock layoutBlock(const PageFlow &flow, size_t index, double width, TextMeasurer &measurer,
                               size_t lineLimit = std::numeric_limits<size_t>::max(),
                               const IsCancelled &isCancelled = {});
  static LaidBlock layoutBlock(const PageFlow &flow, size_t index, double width);
  // Lines broken by the typesetter; continuation lines lose `hangingIndent`.
  static std::vector<text::TextRange> typesetterBreaks(const text::AttributedString &text, double available,
                                                       double hangingIndent);
  // Grows lines that hold inline images or formulas taller than the line
  // and moves the later lines down; whether any line moved or grew.
  static bool growLines(std::span<LineBox> lines, const text::AttributedString &text, double lineHeight,
                        long offset);

  // The cached shaped lines of a block; none for a block without text.
  // A block of more than `renderedLines` lines is made from a prefix of its
  // text holding at least its first `lines` lines (grown by doubling), so
  // drawing the top of a paragraph of a million formulas makes only its top.
  std::shared_ptr<const BlockRender> render(size_t index, size_t lines = SIZE_MAX) const;
  // The first block whose bottom edge is at or below y (the count if none).
  size_t firstBlock(double atOrBelow) const;
  // The half-open range of blocks meeting the rectangle's vertical extent.
  std::pair<size_t, size_t> blocks(const graphics::Rect &in) const;
  double blockX(size_t index) const;
  double blockWidth(size_t index) const;
  std::optional<double> headingTop(int ordinal) const;
  // Page y of a byte offset in the document source.
  std::optional<double> top(long long forSourceOffset) const;

  static const log::Signposter &signposter();

  const std::shared_ptr<const PageFlow> flow;
  const double viewWidth;
  const double contentX;
  const double contentWidth;
  const std::vector<LaidBlock> laid;
  const std::vector<double> tops;
  const std::vector<QuoteBar> quoteBars;
  const double totalHeight;
  const bool isComplete;

  static constexpr size_t renderCacheLimit = 600;
  static constexpr size_t renderedLines = 1024;

 private:
  PageLayout(std::shared_ptr<const PageFlow> flow, double viewWidth, double contentX, double contentWidth,
             std::vector<LaidBlock> &&laid, bool isComplete, LineBuffers buffers, Stacking stacking);

  const LineBuffers buffers_;

  struct RenderCache {
    std::map<size_t, std::shared_ptr<const BlockRender>> entries;
    std::vector<size_t> order;  // keys in insertion order
  };
  mutable std::mutex rendersLock_;
  mutable RenderCache renders_;
};

}  // namespace lumard
