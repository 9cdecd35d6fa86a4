// Hit testing: from a point of the page to the laid line, text position,
// link or disclosure there.
#include <algorithm>

#include "engine/style/AttributeKeys.h"
#include "engine/view/PageView.h"
#include "platform/unicode/Utf.h"

namespace lumard {

namespace {

// Slack either side of an aligned line (a table cell) that still hits it.
constexpr double alignSlack = 8;

// A line's own height wins when it is positive. Zero or less means the block's height applies.
double lineHeightOf(const LineBox &line, const FlowBlock &block) {
  return line.lineHeight > 0 ? line.lineHeight : block.lineHeight;
}

// The top of a line's box: the half-leading above its ascent.
double lineTop(double blockTop, const LineBox &line, double lh) {
  // The origin's y is the baseline. With ascent 12, descent 4 and line height 24, the half-leading
  // is 4 and the top lies 16 above the baseline.
  return blockTop + line.origin.y - (line.ascent + (lh - (line.ascent + line.descent)) * 0.5);
}

}  // namespace

std::optional<size_t> PageView::blockAt(double y) const {
  if (!layout_ || layout_->tops.empty() || layout_->laid.empty()) return std::nullopt;
  // The shorter of the two lists sets the limit, so the index is valid in both. Neither is empty
  // here, so the subtraction cannot wrap.
  const size_t last = std::min(layout_->tops.size(), layout_->laid.size()) - 1;
  // The block is not certain to contain y: a point in a gap or below the page still gets one.
  // Callers that need a true hit test the block's bounds themselves.
  return std::min(layout_->firstBlock(y), last);
}

// Picks, among the lines that start at or above the point, the one with the lowest top edge on the
// page. A line's bottom is not tested, so a point below the last line still hits that line.
std::optional<PageView::LineHit> PageView::lineHit(ui::Point p) const {
  const auto found = blockAt(p.y);
  if (!found) return std::nullopt;
  const size_t b = *found;
  const PageLayout &layout = *layout_;
  const LaidBlock &laid = layout.laid[b];
  if (laid.lines.empty()) return std::nullopt;
  const FlowBlock &block = layout.flow->blocks()[b];
  const double left = layout.contentX + block.indent + laid.contentInset;
  std::optional<size_t> best;
  double bestTop = 0;
  for (size_t k = 0; k < laid.lines.size(); ++k) {
    const LineBox &line = laid.lines[k];
    const double top = lineTop(layout.tops[b], line, lineHeightOf(line, block));
    if (p.y < top) continue;
    // Cells of one table row share a height on the page, so x must tell them apart. Lines without
    // an aligned width accept any x.
    if (line.alignWidth > 0 &&
        (p.x < left + line.origin.x - alignSlack || p.x > left + line.origin.x + line.alignWidth + alignSlack)) {
      continue;
    }
    // All lines are scanned, since cells need not come in order of height. With tops 0, 20 and 40
    // and y at 30, the second replaces the first and the third is skipped. Equal tops go to the
    // later line.
    if (!best || top >= bestTop) {
      best = k;
      bestTop = top;
    }
  }
  if (!best) return std::nullopt;
  const LineBox &line = laid.lines[*best];
  double shift = 0;
  // Alignment 1 takes half the free width and 2 takes all of it: in a width of 100 with 60 used,
  // the shift is 20 or 40. An overfull line has no free width and does not move. Without a render
  // the shift stays 0.
  if ((line.align == 1 || line.align == 2) && line.alignWidth > 0) {
    if (auto render = layout.render(b, *best + 1); render && *best < render->lineCount()) {
      const text::Line &drawn = render->line(*best);
      const double used = drawn.typographicBounds().width - drawn.trailingWhitespaceWidth();
      const double free = std::max(line.alignWidth - used, 0.0);
      shift = line.align == 1 ? free * 0.5 : free;
    }
  }
  // The origin is in page coordinates and includes the shift, so callers subtract its x to get a
  // distance along the drawn line.
  return LineHit{b, *best, {left + line.origin.x + shift, layout.tops[b] + line.origin.y}};
}

// Gives nothing only where blockAt finds no block. Every other failure falls back to the block's
// start, so a click or drag in a gap still has a position.
std::optional<TextPosition> PageView::position(ui::Point p) const {
  const auto found = blockAt(p.y);
  if (!found) return std::nullopt;
  const long b = long(*found);
  const TextPosition blockStart{b, 0};
  if (p.y < layout_->tops[size_t(b)]) return blockStart;  // the gap above the block
  const auto hit = lineHit(p);
  if (!hit) return blockStart;
  const auto render = layout_->render(hit->block, hit->line + 1);
  if (!render || hit->line >= render->lineCount()) return blockStart;
  const text::TextRange range = layout_->laid[hit->block].lines[hit->line].range;
  const long g = range.location;
  long index = render->line(hit->line).stringIndexForPosition(p.x - hit->origin.x);
  if (index < 0) index = g;
  // Right of a wrapped line, the position stays on that line: before its
  // trailing space or break, not after it (which would be the next line).
  long usableEnd = range.end();
  if (hit->line + 1 < layout_->laid[hit->block].lines.size()) {
    const std::u16string &chars = render->text.text();
    // A line covering 10 to 16 that ends in one space stops at 15. A line of nothing but spaces
    // trims down to its own start. The block's last line is left whole, so its end can be reached.
    while (usableEnd > g && usableEnd <= long(chars.size())) {
      const char16_t c = chars[size_t(usableEnd - 1)];
      if (c != u' ' && c != u'\n' && c != u'\u2028') break;
      --usableEnd;
    }
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return TextPosition{long(hit->block), std::clamp(index, g, std::max(g, usableEnd))};
}

std::optional<uint32_t> PageView::disclosure(ui::Point p) const {
  const auto found = blockAt(p.y);
  if (!found) return std::nullopt;
  const FlowBlock &block = layout_->flow->blocks()[*found];
  const double top = layout_->tops[*found];
  // The whole height of the block counts at any x. The test is needed because blockAt also answers
  // for points outside the block.
  if (!block.disclosure || p.y < top || p.y > top + layout_->laid[*found].height) return std::nullopt;
  return block.disclosure;
}

std::optional<std::string> PageView::linkDestination(ui::Point p) const {
  const auto found = blockAt(p.y);
  if (!found) return std::nullopt;
  const size_t b = *found;
  const FlowBlock &block = layout_->flow->blocks()[b];
  // An image block is decided here alone: its link covers the image's box, moved from block to
  // page coordinates, and not the space beside it.
  if (block.kind.tag == FlowBlock::Kind::Tag::image) {
    const auto &image = layout_->laid[b].image;
    if (!block.kind.link || !image) return std::nullopt;
    const ui::Rect onPage = image->offsetBy(layout_->contentX + block.indent, layout_->tops[b]);
    if (!onPage.contains(p)) return std::nullopt;
    return unicode::encodeUtf8(*block.kind.link);
  }
  const auto hit = lineHit(p);
  if (!hit) return std::nullopt;
  const LineBox &line = layout_->laid[b].lines[hit->line];
  const double lh = lineHeightOf(line, block);
  const double top = lineTop(layout_->tops[b], line, lh);
  // lineHit accepts points below a line, so the line's own bounds are tested before a link counts
  // as hit.
  if (p.y < top || p.y > top + lh) return std::nullopt;
  const auto render = layout_->render(b, hit->line + 1);
  if (!render || hit->line >= render->lineCount()) return std::nullopt;
  const text::Line &drawn = render->line(hit->line);
  const double dx = p.x - hit->origin.x;
  if (dx < 0 || dx > drawn.typographicBounds().width) return std::nullopt;
  const long index = drawn.stringIndexForPosition(dx);
  // A position at the very end of the text has no character after it whose attributes could be
  // read.
  if (index < 0 || index >= render->text.length()) return std::nullopt;
  const text::Attributes &attributes = render->text.attributesAt(index);
  const std::string *destination = attributes.string(AttributeKey::lumardLink);
  if (!destination) return std::nullopt;
  // Links flagged as bare count only while linkBareURLs_ is on.
  if (attributes.flag(AttributeKey::lumardBare) && !linkBareURLs_) return std::nullopt;
  return *destination;
}

namespace {

// A destination that can be handed on as a URL: not empty, and no white
// space or control characters (which a URL must escape).
bool isURLString(std::string_view s) {
  if (s.empty()) return false;
  return std::none_of(s.begin(), s.end(), [](char c) {
    // Bytes of 0x80 and up are negative where char is signed. Without the cast, UTF-8 letters
    // would be taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

}  // namespace

// Stricter than linkDestination: a destination such as "my notes.md" is found there but gives no
// link here because of its space.
std::optional<std::string> PageView::link(ui::Point p) const {
  auto destination = linkDestination(p);
  if (!destination || !isURLString(*destination)) return std::nullopt;
  return destination;
}

bool PageView::scrollToAnchor(std::u16string_view fragment) {
  if (!layout_) return false;
  const auto node = layout_->flow->document->anchorTarget(fragment);
  if (!node) return false;
  const auto block = layout_->flow->blockIndex(*node);
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (!block || *block < 0 || size_t(*block) >= layout_->tops.size()) return false;
  scrollTo(layout_->tops[size_t(*block)] - 8, animateScrolls_);
  return true;
}

}  // namespace lumard
