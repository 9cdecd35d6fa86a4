// The one small typesetter of every text inside a diagram: labels with a
// little Markdown (bold and italic) and TeX formulas between "$$" pairs,
// broken into lines at a wrap width, and placed as scene items around a
// centre point. Text runs take their colour from the item's paint.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/math/MathBox.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Font.h"
#include "platform/text/Line.h"

namespace lumard {

struct DiagramText {
  using Formula = std::function<std::optional<MathBox>(std::string_view tex)>;

  text::Font font;
  text::Font bold;
  double maxWidth = 200;
  Formula formula;  // none: "$$" pairs stay text

  struct PlacedFormula {
    size_t line;
    long index;  // UTF-16 index in the attributed paragraph
    std::shared_ptr<const MathBox> box;
  };

  struct Block {
    std::vector<std::shared_ptr<const text::Line>> lines;
    graphics::Size size;
    double lineHeight = 0;
    double ascent = 0;
    std::u16string plain;
    std::vector<double> baselines;  // from the block's top
    std::vector<PlacedFormula> formulas;

    bool empty() const { return lines.empty(); }
    // Scene items of the block centred on `center`: each line, then its
    // formulas.
    std::vector<DiagramItem> items(graphics::Point center, const DiagramPaint &paint) const;
  };

  Block block(std::string_view text, bool markdown, bool bold) const;
  // The same for text already in UTF-16 (a diagram's source).
  Block block(std::u16string_view text, bool markdown, bool bold) const;

  // Bold ("**") and italic ("*", "_") switches; "$$" formulas are kept whole.
  static text::AttributedString markdown(std::u16string_view text, const text::Font &font, const text::Font &bold);
  // Replaces each typeset "$$…$$" by one object character holding its box.
  static void placeFormulas(text::AttributedString &string, const Formula &typeset);

  // Inline TeX in `font`'s size and faces, a fresh macro context per
  // formula; none without the math font. At most `budget` formulas are
  // typeset by one typesetter (one diagram); later ones stay text.
  static Formula formulaTypesetter(const text::Font &font, int budget = 256);
};

}  // namespace lumard
