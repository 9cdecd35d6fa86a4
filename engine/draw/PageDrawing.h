// Drawing a laid-out page into a context in page coordinates (origin at the
// top left, y down, one unit per point): paper, quote bars and the blocks
// that meet a rectangle, with the selection and find highlights under their
// text. Everything here reads immutable inputs, so any thread may draw, and
// several at once; the page view and page snapshots share it.
//
// The drawing stage: takes a layout, colours and the highlights; gives
// pixels in a context or a snapshot image.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/style/PageColors.h"
#include "engine/text/PageDecorations.h"
#include "engine/layout/PageLayout.h"
#include "platform/graphics/Context.h"

namespace lumard {

// What one draw of a page reads, taken whole so that drawing never sees a
// layout with another layout's colours or decorations.
struct PageDrawInputs {
  std::shared_ptr<const PageLayout> layout;
  PageColors colors;
  bool linkBare = true;  // bare URLs drawn as links
  PageDecorations decorations{};
};

namespace PageDrawing {

inline constexpr double quoteBarWidth = 3;
// Blocks this far above or below a rectangle are drawn too: glyphs and
// highlights stick out of their blocks.
inline constexpr double blockOverscan = 4;

// Quote bars and every block meeting `rect`; no paper.
void draw(const PageLayout &layout, const PageColors &colors, bool linkBare, const PageDecorations &decorations,
          graphics::Context &context, const graphics::Rect &rect);

// Fills `dirty` with the paper, then draws the page over it (without a
// layout, the paper alone).
void drawPage(const PageDrawInputs &inputs, graphics::Context &context, const graphics::Rect &dirty);

// One block, by its kind: picture, formula, diagram, rule, code background,
// then the text part (rules, list marker, highlights and lines).
void drawBlock(size_t index, const PageLayout &layout, const PageColors &colors, bool linkBare,
               const PageDecorations &decorations, graphics::Context &context);

// The task box of a list item, drawn as vector shapes filling `rect`.
enum class Symbol { square, checkmarkSquare };
void drawSymbol(Symbol symbol, const graphics::Rect &rect, const graphics::Color &color,
                graphics::Context &context);

}  // namespace PageDrawing
}  // namespace lumard
