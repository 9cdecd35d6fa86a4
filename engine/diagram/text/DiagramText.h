// The one small typesetter of every text inside a diagram: labels with a
// little Markdown (bold and italic), "fa:" icons and TeX formulas between
// "$$" pairs, broken into lines at a wrap width, and placed as scene items
// around a centre point. Text runs take their colour from the item's paint.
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

// An icon inside a line of text: an alpha mask drawn `size` large, standing
// `ascent` above the baseline. Carried by the object character that holds
// its place.
class InlineIcon final : public text::AttributeObject {
 public:
  InlineIcon(std::shared_ptr<const graphics::Image> image, graphics::Size size, double ascent)
      : image(std::move(image)), size(size), ascent(ascent) {}

  const std::shared_ptr<const graphics::Image> image;
  const graphics::Size size;
  const double ascent;

  // The room the line keeps for it: one point on each side.
  text::RunDelegate delegate(std::shared_ptr<const InlineIcon> self) const;
};

struct DiagramText {
  using Formula = std::function<std::optional<MathBox>(std::string_view tex)>;

  text::Font font;
  text::Font bold;
  double maxWidth = 200;
  Formula formula;  // none: "$$" pairs stay text
  bool icons = true;  // false: "fa:" names stay text (a source listing)
  // The page face's own italic at `font`'s size; none when the face has no
  // italic, so text that must be italic stays upright rather than slanted.
  std::optional<text::Font> italic;

  // The copy most layouts typeset secondary labels with (axes, legends,
  // values): the regular font and its italic at `scale` of their size, the
  // bold font unchanged, wrap width `wrap`, no formula typesetter.
  DiagramText small(double scale = 0.85, double wrap = 160) const;

  struct PlacedFormula {
    size_t line;
    long index;  // UTF-16 index in the attributed paragraph
    std::shared_ptr<const MathBox> box;
  };

  struct PlacedIcon {
    size_t line;
    long index;  // UTF-16 index in the attributed paragraph
    std::shared_ptr<const InlineIcon> icon;
  };

  struct Block {
    std::vector<std::shared_ptr<const text::Line>> lines;
    graphics::Size size;
    double lineHeight = 0;
    double ascent = 0;
    std::u16string plain;
    std::vector<double> baselines;  // from the block's top
    std::vector<PlacedFormula> formulas;
    std::vector<PlacedIcon> icons;

    bool empty() const { return lines.empty(); }
    // Scene items of the block centred on `center`: each line, then its
    // formulas, then its icons.
    std::vector<DiagramItem> items(graphics::Point center, const DiagramPaint &paint) const;
    // The same with every line starting at `topLeft.x`, the block's top at
    // `topLeft.y` (fields, titles and table cells set flush left).
    std::vector<DiagramItem> leftItems(graphics::Point topLeft, const DiagramPaint &paint) const;
    // Where the block centred on `center` has ink: its glyphs' bounds, not
    // its lines' boxes (a name without descenders stands well above the
    // foot of its box), and its formulas' and icons' bounds; none when it
    // has no ink.
    std::optional<graphics::Rect> inkAt(graphics::Point center) const;

   private:
    std::vector<DiagramItem> placed(double centerX, double top, bool centred, const DiagramPaint &paint) const;
  };

  Block block(std::string_view text, bool markdown, bool bold) const;
  // The same for text already in UTF-16 (a diagram's source).
  Block block(std::u16string_view text, bool markdown, bool bold) const;
  // A block's `plain` without typesetting it: a label a layout leaves
  // undrawn still goes into the description.
  static std::u16string plain(std::string_view utf8);

  // Bold ("**") and italic ("*", "_") switches; "$$" formulas are kept whole.
  static text::AttributedString markdown(std::u16string_view text, const text::Font &font, const text::Font &bold);
  // Replaces each "fa:" name that has a symbol image by one object
  // character holding the icon, sized to the font's capitals.
  static void placeIcons(text::AttributedString &string, const text::Font &font);
  // Replaces each typeset "$$…$$" by one object character holding its box.
  static void placeFormulas(text::AttributedString &string, const Formula &typeset);

  // Inline TeX in `font`'s size and faces, a fresh macro context per
  // formula; none without the math font. At most `budget` formulas are
  // typeset by one typesetter (one diagram); later ones stay text.
  static Formula formulaTypesetter(const text::Font &font, int budget = 256);
  // The TeX tokens one diagram's formulas may read and the macros they may
  // expand together: a few formulas that expand to their limits.
  static constexpr uint64_t diagramTokenBudget = 2'000'000;
  static constexpr uint64_t diagramExpansionBudget = 100'000;
};

}  // namespace lumard
