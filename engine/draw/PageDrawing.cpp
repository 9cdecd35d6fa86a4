/*
 * Paints a dirty rectangle of the page: paper, quote bars, then the blocks the layout finds near
 * it. Each block gets a frame with its place and the visible extent, and its kind picks the
 * painter; images, formulas, diagrams and rules end there, while the other kinds share the text
 * path. One block index ties together the flow's blocks, their laid geometry, their tops and the
 * decorations. Highlights go under text and formulas but over diagrams. The text matrix and
 * position are not covered by saving the context, so they are kept and put back by hand.
 */
#include "engine/draw/PageDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw/BlockRows.h"
#include "engine/draw/LineDrawing.h"
#include "engine/diagram/PageDiagrams.h"
#include "engine/math/MathBoxDrawing.h"
#include "engine/math/PageMath.h"
#include "platform/graphics/Path.h"
#include "platform/text/GlyphDrawing.h"

namespace lumard::PageDrawing {

namespace {

using graphics::Color;
using graphics::Context;
using graphics::Rect;
using BlockTag = FlowBlock::Kind::Tag;

// Where block i stands on the page.
struct Frame {
  double top;
  double left;
  double width;
  // The page's area being drawn: lines outside its vertical extent are
  // skipped, and diagram items outside it.
  double visibleTop = -std::numeric_limits<double>::infinity();
  double visibleBottom = std::numeric_limits<double>::infinity();
  double visibleLeft = -std::numeric_limits<double>::infinity();
  double visibleRight = std::numeric_limits<double>::infinity();
};

// Fills only the place; the visible extent keeps its infinite defaults, so nothing is skipped
// until a caller narrows it.
Frame frameOf(const PageLayout &layout, size_t i) { return {layout.tops[i], layout.blockX(i), layout.blockWidth(i)}; }

// The decoded picture the flow's image loader holds for an image node; a
// call may start its load, never decodes here.
std::optional<graphics::Image> loadedImage(const PageFlow &flow, uint32_t node) {
  if (!flow.images) return std::nullopt;
  auto url = flow.imageURLs.find(node);
  if (url == flow.imageURLs.end()) return std::nullopt;
  std::shared_ptr<const LoadedImage> loaded = flow.images->loaded(url->second);
  if (!loaded || loaded->image.isNull()) return std::nullopt;
  return loaded->image;
}

// Draws an image upright into a rectangle of the y-down page.
void drawUpright(Context &context, const graphics::Image &image, const Rect &r) {
  context.save();
  // Moves the origin to the bottom edge before flipping: for a rectangle from y 50 to 80 it stands
  // at 80, and the picture's height of 30 runs back up to 50.
  context.translate(r.minX(), r.maxY());
  context.scale(1, -1);
  context.drawImage(image, {0, 0, r.width(), r.height()}, graphics::InterpolationQuality::high);
  context.restore();
}

void drawImageBlock(const PageLayout &layout, size_t i, const Frame &f, Context &context) {
  const LaidBlock &laid = layout.laid[i];
  if (!laid.image) return;
  // An image not loaded (yet) leaves its space empty: no placeholder.
  const std::optional<graphics::Image> image = loadedImage(*layout.flow, layout.flow->blocks()[i].kind.node);
  if (!image) return;
  drawUpright(context, *image, laid.image->offsetBy(f.left, f.top));
}

// True also means that `decorations.current` holds a value, so callers read it only after this
// test.
bool isCurrentIn(const PageDecorations &decorations, size_t i) {
  return decorations.current && decorations.current->block == long(i);
}

// An empty list gives null as well, so callers need only test the pointer. It points into
// `decorations` and is valid no longer than that.
const std::vector<text::TextRange> *matchesOf(const PageDecorations &decorations, size_t i) {
  auto found = decorations.matches.find(long(i));
  if (found == decorations.matches.end() || found->second.empty()) return nullptr;
  return &found->second;
}

// A picture 400 wide laid out at 200 gives 0.5. Without a positive natural width there is nothing
// to divide by, and it is drawn unscaled.
double naturalScale(const Rect &image, double naturalWidth) {
  return naturalWidth > 0 ? image.width() / naturalWidth : 1;
}

void fillHighlight(Context &context, const Rect &r, const Color &color) {
  context.setFillColor(color);
  context.fill(graphics::Path::roundedRect(r, 2, 2));
}

// Whether a selection reaches a block whose text is empty (a display
// formula): as copying takes it, so it is tinted.
bool selectsWhole(const PageDecorations &decorations, size_t i) {
  if (!decorations.selection || decorations.selection->isEmpty()) return false;
  const long block = long(i);
  // Both end blocks count whatever their offsets: a selection from block 2 to block 5 tints 2, 3,
  // 4 and 5.
  return decorations.selection->start().block <= block && block <= decorations.selection->end().block;
}

void drawMathBlock(const PageLayout &layout, size_t i, const Frame &f, const PageColors &colors,
                   const PageDecorations &decorations, Context &context) {
  const LaidBlock &laid = layout.laid[i];
  const PageFlow &flow = *layout.flow;
  const std::shared_ptr<const PageMath> &math = flow.textBuilder->math;
  if (!laid.image || !math) return;
  const FlowBlock &block = flow.blocks()[i];
  const std::optional<MathBox> box = math->displayBox(block.kind.node, flow.style.fontSize);
  // Without a box there is no highlight either, so no tint appears around an empty space.
  if (!box) return;
  const Rect image = *laid.image;
  const double s = naturalScale(image, block.kind.size.width);
  // A selected formula is tinted as selected text is, under any match.
  if (selectsWhole(decorations, i)) fillHighlight(context, image.offsetBy(f.left, f.top).insetBy(-4, -2), colors.selection);
  // Matches inside a formula get one highlight around the whole of it.
  if (matchesOf(decorations, i)) {
    context.setFillColor(isCurrentIn(decorations, i) ? colors.matchCurrent : colors.match);
    context.fillRect(image.offsetBy(f.left, f.top).insetBy(-4, -2));
  }
  context.save();
  // The clip is given in page coordinates, so it must come before the translation and scaling. It
  // cuts off a formula that is wider than its column.
  context.clip(Rect{f.left, f.top, f.width, laid.height});
  context.translate(f.left + image.minX(), f.top + image.minY());
  context.scale(s, s);
  // The origin is now the formula's top left corner, which puts the baseline one ascent below it,
  // in unscaled units.
  inMathSpace(context, {0, box->ascent}, [&] { drawMathBox(*box, context, colors.text, colors.error); });
  context.restore();
  // Pending equation tags, unscaled and unclipped: against the column's
  // right edge, but at least one font size right of the formula.
  for (const MathTag &tag : box->tags) {
    // With a column from 0 to 600, a tag 30 wide and font size 16, a formula ending at 400 leaves
    // the tag at 570. One ending at 590 pushes it to 606, beyond the column, which the clip would
    // have hidden.
    const double x = std::max(f.left + f.width - tag.box.width, f.left + image.maxX() + flow.style.fontSize);
    // The tag's height above the formula's baseline is scaled with the formula, so the two stay
    // level although the tag itself keeps its full size.
    const double baseline = f.top + image.minY() + s * (box->ascent - tag.y);
    inMathSpace(context, {x, baseline}, [&] { drawMathBox(tag.box, context, colors.text, colors.error); });
  }
}

void drawDiagramBlock(const PageLayout &layout, size_t i, const Frame &f, const PageColors &colors,
                      const PageDecorations &decorations, Context &context) {
  const LaidBlock &laid = layout.laid[i];
  const PageFlow &flow = *layout.flow;
  const std::shared_ptr<const PageDiagrams> &diagrams = flow.textBuilder->diagrams;
  if (!laid.image || !diagrams) return;
  const FlowBlock &block = flow.blocks()[i];
  std::shared_ptr<const DiagramScene> scene = diagrams->scene(block.kind.node);
  if (!scene) return;
  const Rect image = *laid.image;
  const double s = naturalScale(image, scene->size.width);
  context.save();
  context.translate(f.left + image.minX(), f.top + image.minY());
  context.scale(s, s);
  // Items leave the text matrix and position behind (not graphics state).
  const graphics::AffineTransform textMatrix = context.textMatrix();
  const graphics::Point textPosition = context.textPosition();
  // Only the items that may reach the drawn area, in scene points: a band
  // of a tall diagram costs what lies in it. The previewer has no picture
  // provider: named pictures show their placeholder, and drawing never
  // fetches.
  std::optional<Rect> area;
  // An infinite extent, as when a block is drawn alone, leaves the area unset and the scene is not
  // limited. The scale is tested because the area is divided by it.
  if (s > 0 && std::isfinite(s) && std::isfinite(f.visibleTop) && std::isfinite(f.visibleBottom) &&
      std::isfinite(f.visibleLeft) && std::isfinite(f.visibleRight)) {
    const double x0 = f.left + image.minX(), y0 = f.top + image.minY(), pad = blockOverscan;
    // Undoes the translation and scaling above. Leaving the pad aside, a visible top of 1200 with
    // the scene's top at 1000 and a scale of 0.5 is 400 in the scene.
    area = Rect{(f.visibleLeft - pad - x0) / s, (f.visibleTop - pad - y0) / s,
                (f.visibleRight - f.visibleLeft + 2 * pad) / s, (f.visibleBottom - f.visibleTop + 2 * pad) / s};
  }
  scene->draw(context, colors, area);
  context.setTextMatrix(textMatrix);
  context.setTextPosition(textPosition);

  // Find highlights over the labels that hold matches, in scene coordinates.
  const std::vector<text::TextRange> *matches = matchesOf(decorations, i);
  auto labels = decorations.diagramLabels.find(long(i));
  if (matches && labels != decorations.diagramLabels.end()) {
    auto overlap = [](text::TextRange a, text::TextRange b) {
      // The length two ranges share: 3 to 8 and 6 to 10 give 2. Ranges that only touch give 0, and
      // separate ones a negative number.
      return std::min(a.end(), b.end()) - std::max(a.location, b.location);
    };
    const bool currentHere = isCurrentIn(decorations, i);
    for (const DiagramLabel &label : labels->second) {
      for (const text::TextRange &match : *matches) {
        if (overlap(match, label.range) <= 0) continue;
        // Compares the label with the current match itself, not with the match of this turn. So
        // the loop can stop at the first hit, filling each label once, and still find the current
        // one.
        const bool current = currentHere && overlap(decorations.current->range, label.range) >= 1;
        context.setFillColor(current ? colors.matchCurrent : colors.match);
        // Still inside the scaled space, so the margins of 3 and 2 shrink or grow with the
        // diagram.
        context.fillRect(label.frame.insetBy(-3, -2));
        break;
      }
    }
  }
  context.restore();
}

void drawCodeBackground(const LaidBlock &laid, const Frame &f, const PageColors &colors, Context &context) {
  // A stroke lies half on each side of its path, so the inset of 0.5 keeps the border of width 1
  // inside the block.
  const graphics::Path path = graphics::Path::roundedRect(Rect{f.left, f.top, f.width, laid.height}.insetBy(0.5, 0.5), 6, 6);
  context.setFillColor(colors.codeBackground);
  context.fill(path);
  context.setStrokeColor(colors.rule);
  context.setLineWidth(1);
  context.stroke(path);
}

// The block must have a marker and at least one laid line, as both are read without a test; the
// caller checks them.
void drawMarker(const PageLayout &layout, size_t i, const Frame &f, const PageColors &colors, Context &context) {
  const FlowBlock &block = layout.flow->blocks()[i];
  const LaidBlock &laid = layout.laid[i];
  const std::u16string &marker = *block.marker;
  const double y = f.top + laid.lines.front().origin.y;
  const double u = block.baseFont.size();
  if (marker == u"\u2610" || marker == u"\u2611") {  // ☐ ☑
    const bool checked = marker == u"\u2611";
    // For font size 16 and a block at x 100, the box runs from 78.4 to 93.6, leaving 6.4 before
    // the text.
    drawSymbol(checked ? Symbol::checkmarkSquare : Symbol::square,
               {f.left - 1.35 * u, y - 0.82 * u, 0.95 * u, 0.95 * u}, checked ? colors.link : colors.muted, context);
    return;
  }
  if (marker == u"\u2022" || marker == u"\u25E6" || marker == u"\u25AA") {  // • ◦ ▪
    const double a = layout.flow->style.body.ascent();
    // The bullet's size follows the body font, while its gap of half an em follows the block's own
    // font. A body ascent of 15 gives (10 + 1) * 0.5 = 5.5, rounded to 6.
    const double d = std::round((2 * a / 3 + 1) * 0.5);
    const Rect square{f.left - 0.5 * u - d, y - 0.5 * a, d, d};
    context.setFillColor(colors.text);
    context.setStrokeColor(colors.text);
    if (marker == u"\u2022") {
      context.fillEllipse(square);
    } else if (marker == u"\u25E6") {
      context.setLineWidth(1);
      // Half the line width is taken off each side, so the hollow bullet is as large outside as
      // the filled one.
      context.strokeEllipse(square.insetBy(0.5, 0.5));
    } else {
      context.fillRect(square);
    }
    return;
  }
  // Numbers and disclosure triangles: text ending half an em left of the block.
  text::Attributes attributes;
  attributes.font = layout.flow->style.body;
  // Lets the fill colour set below colour the glyphs.
  attributes.foregroundFromContext = true;
  const text::Line line = text::Line::make(text::AttributedString(marker, attributes));
  context.setFillColor(colors.text);
  context.setTextPosition({f.left - line.width() - 0.5 * u, y});
  text::drawLine(context, line);
}

// The function returned keeps a reference to `flow` and must not outlive it. Without an image
// loader it is empty, which the line drawing tests for.
LineDrawing::ImageForNode imagesOf(const PageFlow &flow) {
  if (!flow.images) return {};
  return [&flow](uint32_t node) { return loadedImage(flow, node); };
}

// The part of `range` inside the line, in its offsets; none when empty.
std::optional<std::pair<double, double>> span(const text::Line &line, text::TextRange range) {
  // Cut to the line first, because a selection or match may start or end on other lines.
  const long start = std::max(range.location, line.range().location);
  const long end = std::min(range.end(), line.range().end());
  if (end <= start) return std::nullopt;
  const double o1 = line.offsetForStringIndex(start);
  const double o2 = line.offsetForStringIndex(end);
  // In right-to-left text the end may lie left of the start, so the smaller offset is the left
  // edge. The width is at least 2, to keep a very narrow piece visible.
  return std::make_pair(std::min(o1, o2), std::max(std::abs(o2 - o1), 2.0));
}

// Every line and rule of a block's text part is drawn within this of its
// baseline or edge, apart from the overscan: a line height and an ascent.
double rowSlack(const FlowBlock &block) { return 2 * block.lineHeight + blockOverscan; }

// The rows are searched in block coordinates, hence the subtraction of the block's top. An
// infinite extent stays infinite and takes in every row.
BlockRows rowsIn(const LaidBlock &laid, const Frame &f, const FlowBlock &block) {
  return rowsMeeting(laid, f.visibleTop - f.top, f.visibleBottom - f.top, rowSlack(block));
}

void drawLines(const PageLayout &layout, size_t i, const Frame &f, const Color &base, const PageColors &colors,
               bool linkBare, const PageDecorations &decorations, Context &context) {
  const LaidBlock &laid = layout.laid[i];
  if (laid.lines.empty()) return;
  const FlowBlock &block = layout.flow->blocks()[i];
  // Only lines meeting the drawn extent are shaped and drawn, so a screen
  // of a huge block costs its own lines.
  const auto meets = [&](const LineBox &box) {
    // A generous reach, used both above and below the baseline, so a line at the edge is drawn
    // rather than lost. A line without its own height uses the block's.
    const double reach = (box.lineHeight > 0 ? box.lineHeight : block.lineHeight) + box.ascent + blockOverscan;
    const double lineY = f.top + box.origin.y;
    return !(lineY + reach < f.visibleTop || lineY - reach > f.visibleBottom);
  };
  const BlockRows rows = rowsIn(laid, f, block);
  size_t drawn = 0;
  for (size_t k = rows.firstLine; k < rows.endLine; ++k)
    if (meets(laid.lines[k])) drawn = k + 1;
  if (drawn == 0) return;
  std::shared_ptr<const BlockRender> render = layout.render(i, drawn);
  if (!render) return;
  // The selection needs the length of the block's text, so it can be cut out only once the render
  // is there.
  const std::optional<text::TextRange> selected =
      decorations.selection ? decorations.selection->range(long(i), render->text.length()) : std::nullopt;
  const std::vector<text::TextRange> *matches = matchesOf(decorations, i);
  const bool currentHere = isCurrentIn(decorations, i);
  const LineDrawing::ImageForNode images = imagesOf(*layout.flow);
  // The render may hold fewer lines than were asked for; the smaller count keeps `render->line(k)`
  // in range.
  const size_t count = std::min(drawn, render->lineCount());
  for (size_t k = rows.firstLine; k < count; ++k) {
    const LineBox &box = laid.lines[k];
    // Lines before the last one needed may themselves lie outside the extent.
    if (!meets(box)) continue;
    const text::Line &line = render->line(k);
    double shift = 0;
    if (box.align != 0 && box.alignWidth > 0) {
      // Trailing spaces do not count against the alignment. With a width of 200 and a line of 125
      // that ends in 5 of spaces, 80 is free: align 1 shifts by 40, align 2 by 80. A line that is
      // too long starts at the left edge.
      const double free = std::max(box.alignWidth + line.trailingWhitespaceWidth() - line.width(), 0.0);
      shift = box.align == 1 ? free / 2 : box.align == 2 ? free : 0;
    }
    const double x = shift + box.origin.x + f.left + laid.contentInset;
    const double baseline = f.top + box.origin.y;
    const double h = box.lineHeight > 0 ? box.lineHeight : block.lineHeight;
    // Spare height is split evenly above and below the text: height 24 with ascent 12 and descent
    // 4 leaves 8, so the box starts 16 above the baseline.
    const double boxTop = baseline - (box.ascent + (h - (box.ascent + box.descent)) * 0.5);
    // Highlights lie under the text, the selection under the matches.
    if (selected) {
      if (auto s = span(line, *selected)) fillHighlight(context, {x + s->first, boxTop, s->second, h}, colors.selection);
    }
    if (matches) {
      for (const text::TextRange &match : *matches) {
        auto s = span(line, match);
        if (!s) continue;
        const Rect r{x + s->first, boxTop, s->second, h};
        // Here the ranges must be equal, unlike diagram labels, where an overlap is enough.
        const bool current = currentHere && decorations.current->range == match;
        fillHighlight(context, r, current ? colors.matchCurrent : colors.match);
        if (current) {
          context.setFillColor(colors.position);
          // The current match also gets a bar 2 high along the bottom of its highlight.
          context.fillRect({r.minX(), r.maxY() - 2, r.width(), 2});
        }
      }
    }
    LineDrawing::drawLine(line, {x, baseline}, base, colors, linkBare, images, context);
  }
}

void drawTextPart(const PageLayout &layout, size_t i, const Frame &f, const PageColors &colors, bool linkBare,
                  const PageDecorations &decorations, Context &context) {
  const FlowBlock &block = layout.flow->blocks()[i];
  const LaidBlock &laid = layout.laid[i];
  // One fill colour serves the bottom rule and the row rules, so both are drawn before the marker
  // and the lines set their own.
  context.setFillColor(colors.rule);
  if (block.bottomRule) context.fillRect({f.left, f.top + laid.height - 1, f.width, 1});
  const BlockRows rows = rowsIn(laid, f, block);
  for (size_t r = rows.firstRule; r < rows.endRule; ++r) context.fillRect(laid.rules[r].offsetBy(f.left, f.top));
  const Color base = block.baseRole == TextRole::muted ? colors.muted : colors.text;
  if (block.marker && !laid.lines.empty()) drawMarker(layout, i, f, colors, context);
  drawLines(layout, i, f, base, colors, linkBare, decorations, context);
}

}  // namespace

void drawSymbol(Symbol symbol, const Rect &rect, const Color &color, Context &context) {
  const Rect r = rect.standardized();
  const double side = std::min(r.width(), r.height());
  // Written as a negation so that a NaN side is refused along with zero.
  if (!(side > 0) || !std::isfinite(side)) return;
  // A rounded square outline a little inside the rectangle, as a symbol
  // font's glyph sits inside its em square.
  const double line = std::max(side * 0.085, 1.0);
  // The symbol stands at the top left of a rectangle that is not square. For a side of 20 the line
  // is 1.7 wide and the inset 1.2 + 0.85 = 2.05, which keeps the outer edge of the stroke 1.2
  // inside.
  const Rect square = Rect{r.minX(), r.minY(), side, side}.insetBy(side * 0.06 + line / 2, side * 0.06 + line / 2);
  context.save();
  context.setStrokeColor(color);
  context.setLineWidth(line);
  context.setLineJoin(graphics::LineJoin::round);
  context.setLineCap(graphics::LineCap::round);
  const double corner = side * 0.2;
  context.stroke(graphics::Path::roundedRect(square, corner, corner));
  if (symbol == Symbol::checkmarkSquare) {
    // Points are fractions of the side, with y growing downward, so the tick goes down to 0.67 and
    // then up to 0.34.
    auto at = [&](double fx, double fy) {
      return graphics::Point{r.minX() + fx * side, r.minY() + fy * side};
    };
    graphics::Path tick;
    tick.moveTo(at(0.29, 0.52));
    tick.lineTo(at(0.44, 0.67));
    tick.lineTo(at(0.71, 0.34));
    context.setLineWidth(line * 1.2);
    context.stroke(tick);
  }
  context.restore();
}

namespace {

// A null `visible` draws the block whole. An index beyond the laid blocks is ignored.
void drawBlockIn(size_t index, const PageLayout &layout, const PageColors &colors, bool linkBare,
                 const PageDecorations &decorations, Context &context, const Rect *visible) {
  if (index >= layout.laid.size() || index >= layout.tops.size()) return;
  Frame f = frameOf(layout, index);
  if (visible) {
    f.visibleTop = visible->minY();
    f.visibleBottom = visible->maxY();
    f.visibleLeft = visible->minX();
    f.visibleRight = visible->maxX();
  }
  const LaidBlock &laid = layout.laid[index];
  switch (layout.flow->blocks()[index].kind.tag) {
    case BlockTag::image:
      drawImageBlock(layout, index, f, context);
      return;
    case BlockTag::math:
      drawMathBlock(layout, index, f, colors, decorations, context);
      return;
    case BlockTag::diagram:
      drawDiagramBlock(layout, index, f, colors, decorations, context);
      return;
    case BlockTag::rule:
      context.setFillColor(colors.rule);
      context.fillRect({f.left, f.top, f.width, 1});
      return;
    case BlockTag::code:
      drawCodeBackground(laid, f, colors, context);
      // Goes on to the text part, so the code's text lies over its background.
      break;
    case BlockTag::heading:
    case BlockTag::paragraph:
    case BlockTag::table:
    case BlockTag::placeholder:
      break;
  }
  drawTextPart(layout, index, f, colors, linkBare, decorations, context);
}

}  // namespace

// Does not set the text matrix, unlike `draw`: the caller must already have one that stands glyphs
// upright in the flipped page.
void drawBlock(size_t index, const PageLayout &layout, const PageColors &colors, bool linkBare,
               const PageDecorations &decorations, Context &context) {
  drawBlockIn(index, layout, colors, linkBare, decorations, context, nullptr);
}

void draw(const PageLayout &layout, const PageColors &colors, bool linkBare, const PageDecorations &decorations,
          Context &context, const Rect &rect) {
  const graphics::AffineTransform textMatrix = context.textMatrix();
  const graphics::Point textPosition = context.textPosition();
  context.save();
  // Glyphs stand upright in the flipped page.
  context.setTextMatrix(graphics::AffineTransform::scale(1, -1));
  context.setFillColor(colors.quoteRule);
  for (const QuoteBar &bar : layout.quoteBars) {
    if (bar.bottom < rect.minY() || bar.top > rect.maxY()) continue;
    context.fillRect({bar.x, bar.top, quoteBarWidth, bar.bottom - bar.top});
  }
  // The negative inset grows the rectangle above and below, so a block just outside it that draws
  // beyond its own edges is still painted. The blocks are then given the ungrown rectangle and add
  // their own margin.
  const auto [first, end] = layout.blocks(rect.insetBy(0, -blockOverscan));
  for (size_t i = first; i < end; ++i) drawBlockIn(i, layout, colors, linkBare, decorations, context, &rect);
  context.restore();
  context.setTextMatrix(textMatrix);
  context.setTextPosition(textPosition);
}

void drawPage(const PageDrawInputs &inputs, Context &context, const Rect &dirty) {
  // The paper is painted even without a layout, so the dirty area shows a blank page instead of
  // what was there before.
  context.setFillColor(inputs.colors.paper);
  context.fillRect(dirty);
  if (!inputs.layout) return;
  draw(*inputs.layout, inputs.colors, inputs.linkBare, inputs.decorations, context, dirty);
}

}  // namespace lumard::PageDrawing
