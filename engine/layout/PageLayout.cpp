/*
 * Stacks laid blocks into page positions, answers lookups on them, and makes the shaped text that
 * drawing needs. The public constructor runs position over the flow's events and the private one
 * stores the result in const members, so lookups by height, heading or source offset take no lock.
 * Shaped text comes on demand: render caches a BlockRender per block under rendersLock_, and that
 * makes its typesetters and lines under its own linesLock_.
 */
#include "engine/layout/PageLayout.h"

#include <algorithm>
#include <limits>

#include "engine/layout/TextWindows.h"
#include "engine/layout/TypesetterBreaks.h"
#include "platform/text/Typesetter.h"

namespace lumard {

const LaidBlock LaidBlock::empty{};

namespace {

constexpr double pageTop = 40;
constexpr double pageBottom = 96;

struct OpenQuote {
  int box;
  double barTop;
};

}  // namespace

// Walks the events with two running values: y, the bottom of what is placed, and pending, the
// largest margin below it not yet spent. Adjoining margins collapse to the larger: after a block
// ending at 100 with bottom margin 16, one with top margin 24 starts at 124.
PageLayout::Stacking PageLayout::position(const PageFlow &flow, const std::vector<LaidBlock> &laid,
                                          double contentX) {
  Stacking out;
  out.tops.assign(flow.blocks().size(), 0);
  double y = pageTop;
  double pending = 0;
  std::vector<OpenQuote> quotes;
  for (const FlowEvent &event : flow.events()) {
    switch (event.kind) {
      case FlowEvent::Kind::open: {
        const FlowBox &box = flow.boxes()[size_t(event.index)];
        if (box.paddingTop > 0) {
          y += std::max(pending, box.marginTop);
          if (box.kind == FlowBox::Kind::quote) quotes.push_back({event.index, y});
          y += box.paddingTop;
          pending = 0;  // padding stops the collapse
        } else {
          pending = std::max(pending, box.marginTop);
          // The margin may still grow, so a first child can start below the bar: with y 100 and
          // pending 12 the bar starts at 112, a child with top margin 20 at 120.
          if (box.kind == FlowBox::Kind::quote) quotes.push_back({event.index, y + pending});
        }
        break;
      }
      case FlowEvent::Kind::block: {
        const size_t i = size_t(event.index);
        const FlowBlock &block = flow.blocks()[i];
        const double m = std::max(pending, block.marginTop);
        out.tops[i] = y + m;
        const double height = i < laid.size() ? laid[i].height : 0;
        if (height != 0) {
          y += m + height;
          pending = block.marginBottom;
        } else {
          // y stays put while both margins of the empty block join the collapse: pending 10 with
          // margins 14 and 6 leaves 14.
          pending = std::max(m, block.marginBottom);  // an empty block collapses away
        }
        break;
      }
      case FlowEvent::Kind::close: {
        const FlowBox &box = flow.boxes()[size_t(event.index)];
        if (box.paddingBottom > 0) {
          // Padding keeps the last child's margin inside the box, so a quote's bar runs down past
          // it; without padding the margin stays pending and the bar ends above it.
          y += pending + box.paddingBottom;
          pending = box.marginBottom;
        } else {
          pending = std::max(pending, box.marginBottom);
        }
        if (box.kind == FlowBox::Kind::quote && !quotes.empty()) {
          const double top = quotes.back().barTop;
          quotes.pop_back();
          out.bars.push_back({contentX + box.left, top, y});
        }
        break;
      }
    }
  }
  // The last margin does not collapse into the page's bottom space: y 500 and pending 16 give 612.
  out.total = y + pending + pageBottom;
  return out;
}

// The flow is copied on, not moved, because position reads it in the same argument list, whose
// evaluation order is not fixed.
PageLayout::PageLayout(std::shared_ptr<const PageFlow> flow, double viewWidth, double contentX, double contentWidth,
                       std::vector<LaidBlock> laid, bool isComplete, LineBuffers buffers)
    // Binding to the rvalue reference moves nothing until the stacking, which
    // reads the blocks, has run.
    : PageLayout(flow, viewWidth, contentX, contentWidth, std::move(laid), isComplete, std::move(buffers),
                 position(*flow, laid, contentX)) {}

PageLayout::PageLayout(std::shared_ptr<const PageFlow> flow, double viewWidth, double contentX, double contentWidth,
                       std::vector<LaidBlock> &&laid, bool isComplete, LineBuffers buffers, Stacking stacking)
    : flow(std::move(flow)),
      viewWidth(viewWidth),
      contentX(contentX),
      contentWidth(contentWidth),
      laid(std::move(laid)),
      tops(std::move(stacking.tops)),
      quoteBars(std::move(stacking.bars)),
      totalHeight(stacking.total),
      isComplete(isComplete),
      buffers_(std::move(buffers)) {}

const log::Signposter &PageLayout::signposter() {
  static const log::Signposter posts("org.lumard.preview", "render");
  return posts;
}

std::vector<text::TextRange> PageLayout::typesetterBreaks(const text::AttributedString &text, double available,
                                                          double hangingIndent) {
  // The lumard:: prefix reaches the free function; without it the name would find this member and
  // recurse.
  return lumard::typesetterBreaks(text, available, hangingIndent);
}

namespace {

// Parts of at least this many UTF-16 units, each starting a line.
constexpr long partLength = 4096;

// Where parts start and the paragraph each continues (its own start when
// it starts one). A part ends with a paragraph, except in a text long
// enough to be typeset in windows, where a part of a huge paragraph ends
// at a line start once it is a window long.
std::pair<std::vector<long>, std::vector<long>> textParts(const std::u16string &text,
                                                         const std::vector<text::TextRange> &lines) {
  std::vector<long> starts{0};
  std::vector<long> paragraphs{0};
  const long length = long(text.size());
  const bool windowed = length > windowedTextLength;
  long paragraph = 0;
  for (const text::TextRange &line : lines) {
    const long at = line.location;
    // Keeps the starts strictly rising and inside the text, as the binary search in partOf needs.
    if (at <= starts.back() || at >= length) continue;
    const bool starting = startsParagraph(text, at);
    if (starting) paragraph = at;
    // In a text that is not windowed, paragraphs starting at 3000, 5000 and 9000 give parts at 0
    // and 5000: the other two lie less than 4096 after the part before.
    if ((starting && at - starts.back() >= partLength) || (windowed && at - starts.back() >= textWindowLength)) {
      starts.push_back(at);
      paragraphs.push_back(paragraph);
    }
  }
  return {std::move(starts), std::move(paragraphs)};
}

}  // namespace

BlockRender::BlockRender(text::AttributedString text, std::vector<text::TextRange> ranges)
    : text(std::move(text)), ranges_(std::move(ranges)), lines_(ranges_.size()) {
  auto [starts, paragraphs] = textParts(this->text.text(), ranges_);
  partStarts_ = std::move(starts);
  partParagraphs_ = std::move(paragraphs);
  parts_.resize(partStarts_.size());
  partLinesLeft_.resize(partStarts_.size());
  // Counted by the part a line starts in, the key line() counts down by, so zero means the part's
  // lines are all made.
  for (const text::TextRange &range : ranges_) ++partLinesLeft_[partOf(range.location)];
  linesLeft_ = ranges_.size();
}

// Steps back one from the first start beyond the location: with starts 0 and 5000, 4999 gives part
// 0 and 5000 part 1. The location must not be negative.
size_t BlockRender::partOf(long location) const {
  return size_t(std::upper_bound(partStarts_.begin(), partStarts_.end(), location) - partStarts_.begin()) - 1;
}

// Picks a typesetter that covers the range: the part's own, or whole_ when the text is short or
// the line runs past its part. Use the reference at once: line() frees typesetters, and a windowed
// text replaces whole_ at the next such line.
const text::Typesetter &BlockRender::typesetterFor(text::TextRange range) const {
  const size_t part = partOf(range.location);
  const long start = partStarts_[part];
  const bool windowed = text.length() > windowedTextLength;
  // A windowed text's last part ends with its last line: a first screen
  // lays only the top of a huge block.
  long end = text.length();
  if (part + 1 < partStarts_.size()) {
    end = partStarts_[part + 1];
  } else if (windowed && !ranges_.empty()) {
    end = std::clamp(ranges_.back().end(), start, end);
  }
  if (range.end() > end || (partStarts_.size() == 1 && !windowed)) {
    if (!windowed) {
      if (!whole_) whole_ = std::make_unique<const text::Typesetter>(text);
      return *whole_;
    }
    // A line across parts, which lines starting the parts rule out: its
    // own window.
    whole_ = typesetWindow(text, range, partParagraphs_[part]);
    return *whole_;
  }
  if (!parts_[part]) {
    const text::TextRange window{start, end - start};
    parts_[part] = windowed ? typesetWindow(text, window, partParagraphs_[part])
                            : std::make_unique<const text::Typesetter>(text, window);
  }
  return *parts_[part];
}

const text::Line &BlockRender::line(size_t k) const {
  std::lock_guard lock(linesLock_);
  if (!lines_[k]) {
    const long length = text.length();
    // Ranges are cut to the text: with 100 units, a range of 10 from 96 becomes 96 to 100. An
    // empty result needs no typesetter.
    const long end = std::min(ranges_[k].end(), length);
    const long start = std::max(ranges_[k].location, 0L);
    lines_[k] = std::make_unique<const text::Line>(
        start < end ? typesetterFor({start, end - start}).line({start, end - start}) : text::Line::make({}));
    // The lines are kept, so a typesetter whose lines are all made is let
    // go: a huge block's typesetters hold its glyphs once more.
    const size_t part = partOf(ranges_[k].location);
    if (--partLinesLeft_[part] == 0) parts_[part].reset();
    if (--linesLeft_ == 0) whole_.reset();
  }
  return *lines_[k];
}

std::shared_ptr<const BlockRender> PageLayout::render(size_t index, size_t wanted) const {
  const auto &lines = laid[index].lines;
  wanted = lines.size() <= renderedLines ? lines.size() : std::min(wanted, lines.size());
  size_t covered = 0;
  {
    std::lock_guard lock(rendersLock_);
    auto found = renders_.entries.find(index);
    if (found != renders_.entries.end()) {
      if (found->second->lineCount() >= wanted) return found->second;
      covered = found->second->lineCount();
    }
  }
  // Shaping happens outside the lock: two threads may both build a render,
  // the one covering more lines wins.
  const size_t count = lines.size() <= renderedLines
                           ? lines.size()
                           : std::min(std::max({wanted, 2 * covered, renderedLines}), lines.size());
  // A block a first screen laid only the top of, or a huge one drawn only
  // at its top, draws from a prefix of its text holding those lines.
  const long needed = (laid[index].isPartial || count < lines.size()) && count > 0
                          ? lines[count - 1].range.end()
                          : std::numeric_limits<long>::max();
  std::optional<text::AttributedString> text = flow->makeText(index, needed);
  if (!text || text->length() == 0) return nullptr;
  std::vector<text::TextRange> ranges;
  ranges.reserve(count);
  for (size_t k = 0; k < count; ++k) ranges.push_back(lines[k].range);
  auto made = std::make_shared<const BlockRender>(std::move(*text), std::move(ranges));
  std::lock_guard lock(rendersLock_);
  // Looked up again because another thread may have stored a render meanwhile. Replacing it in
  // place leaves order alone, so an index stands there once; a cached render with as many lines or
  // more stays.
  if (auto found = renders_.entries.find(index);
      found != renders_.entries.end() && found->second->lineCount() < made->lineCount()) {
    found->second = made;
  } else if (found == renders_.entries.end()) {
    renders_.entries.emplace(index, made);
    renders_.order.push_back(index);
    if (renders_.order.size() > renderCacheLimit) {
      const size_t drop = renders_.order.size() - renderCacheLimit;
      // The first inserted go first, however lately used; a caller still holding a dropped render
      // keeps it alive.
      for (size_t k = 0; k < drop; ++k) renders_.entries.erase(renders_.order[k]);
      renders_.order.erase(renders_.order.begin(), renders_.order.begin() + long(drop));
    }
  }
  return made;
}

// Binary search over bottom edges, which must not fall as the index grows. With bottoms at 90 and
// 130, 90 gives block 0 and 91 gives block 1.
size_t PageLayout::firstBlock(double atOrBelow) const {
  size_t lo = 0;
  size_t hi = tops.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (tops[mid] + laid[mid].height < atOrBelow) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Blocks that only touch the rectangle's top or bottom edge are included.
std::pair<size_t, size_t> PageLayout::blocks(const graphics::Rect &in) const {
  const size_t start = firstBlock(in.minY());
  const double bottom = in.maxY();
  size_t end = start;
  while (end < tops.size() && !(tops[end] > bottom)) ++end;
  return {start, end};
}

double PageLayout::blockX(size_t index) const { return contentX + flow->blocks()[index].indent; }

// The floor wins under deep indents: a content width of 300 with indent 280 gives 40, not 20.
double PageLayout::blockWidth(size_t index) const {
  return std::max(contentWidth - flow->blocks()[index].indent, 40.0);
}

std::optional<double> PageLayout::headingTop(int ordinal) const {
  const std::vector<int> &headings = flow->headingBlocks();
  if (ordinal < 0 || size_t(ordinal) >= headings.size()) return std::nullopt;
  const int block = headings[size_t(ordinal)];
  if (block < 0 || size_t(block) >= tops.size()) return std::nullopt;
  return tops[size_t(block)];
}

std::optional<double> PageLayout::top(long long forSourceOffset) const {
  const std::vector<FlowBlock> &blocks = flow->blocks();
  if (blocks.empty() || tops.size() != blocks.size()) return std::nullopt;
  const MarkdownDocument &document = *flow->document;
  const auto start = [&](size_t i) -> long long {
    const uint32_t node = blocks[i].node;
    return node < document.nodes().size() ? (long long)document[node].start : 0;
  };
  // The last block starting at or before the offset (the first when none).
  size_t lo = 0;
  size_t hi = blocks.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (start(mid) <= forSourceOffset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const size_t b = lo == 0 ? 0 : lo - 1;
  const long long s = start(b);
  const long long next = b + 1 < blocks.size() ? start(b + 1) : (long long)document.source().size();
  // At least one byte long, or two blocks with the same start would make the division below divide
  // by zero.
  const long long e = std::max(next, s + 1);
  // Offset 250 in a span from 200 to 300 gives 0.5, so a block at 80 with height 40 answers 100.
  // Offsets outside the span are held at its ends.
  double f = double(forSourceOffset - s) / double(e - s);
  f = std::clamp(f, 0.0, 1.0);
  return tops[b] + f * laid[b].height;
}

}  // namespace lumard
