// The math front end of one page build. Typesetting has not landed yet: a
// page can hold one, but box() gives nothing until a math font is wired in.
//
// The math stage: takes the document's formulas; gives typeset boxes, their
// pieces in the flow's text and their drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/document/InlineFormulas.h"
#include "engine/math/DocumentMath.h"
#include "engine/math/MathBox.h"
#include "platform/text/Font.h"

namespace lumard {

class PageMath final : public InlineFormulas {
 public:
  explicit PageMath(std::shared_ptr<const DocumentMath> lists) : lists(std::move(lists)) {}

  // Whether the node's formula is typeset (rather than shown as source).
  bool holds(uint32_t node) const override { return lists && lists->lists.count(node) != 0; }

  // The typeset box of a formula node at a text size, or none.
  std::optional<MathBox> box(uint32_t node, double textSize) const;

  size_t pieceCount(uint32_t node, double textSize) const override {
    auto typeset = box(node, textSize);
    return typeset ? typeset->segmentCount() : 0;
  }

  std::shared_ptr<const DocumentMath> lists;
  double scale = 1;
  int faceID = 0;
  // Fonts of text set inside formulas, by (bold, italic, mono, size); the
  // page's text builder installs its own font source.
  std::function<text::Font(bool bold, bool italic, bool mono, double size)> textFont;
};

}  // namespace lumard
