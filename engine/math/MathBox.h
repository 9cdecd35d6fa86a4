// A typeset formula: its extent, drawing operations in its own coordinates
// (origin at the left end of the baseline, y upwards), the points where an
// inline formula may break, and the equation tags still to be placed.
// Copies are cheap: the operations sit in shared storage, copied only when
// a box that shares them is changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "engine/math/InlineVector.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphDrawing.h"
#include "platform/text/Line.h"

namespace lumard {

// A fixed colour, the drawer's text colour, its error colour, or text on a
// fixed fill (`color`): the drawer's text colour where it reads on the
// fill, else its opposite, as diagram labels on custom fills.
struct MathInk {
  enum class Kind : uint8_t { custom, text, error, onFill };
  Kind kind = Kind::text;
  graphics::Color color;

  static MathInk custom(graphics::Color c) { return {Kind::custom, c}; }
  static MathInk text() { return {Kind::text, {}}; }
  static MathInk error() { return {Kind::error, {}}; }
  static MathInk onFill(graphics::Color fill) { return {Kind::onFill, fill}; }
  graphics::Color resolve(const graphics::Color &text, const graphics::Color &error) const;
};

struct MathDrawOp {
  // Glyphs of one font, most often a single one: held in place.
  struct Glyphs {
    text::Font font;
    InlineVector<text::Glyph, 4> glyphs;
    InlineVector<graphics::Point, 1> positions;
    MathInk ink;
  };
  // A filled rectangle: bars, rules.
  struct Rule {
    graphics::Rect rect;
    MathInk ink;
  };
  // A line of text whose baseline starts at the origin.
  struct Line {
    std::shared_ptr<const text::Line> line;
    graphics::Point origin;
    MathInk ink;
  };
  struct Stroke {
    graphics::Path path;
    double width = 0;
    bool dashed = false;
    MathInk ink;
  };
  // A background; never recoloured by tint.
  struct Fill {
    graphics::Rect rect;
    MathInk ink;
  };

  // Another box's operations, shared rather than copied, drawn at an
  // offset: placing a large box costs the same as placing a small one.
  struct Group {
    std::shared_ptr<const std::vector<MathDrawOp>> ops;
    graphics::Point offset;
  };

  std::variant<Glyphs, Rule, Line, Stroke, Fill, Group> op;

  MathDrawOp offset(double x, double y) const;
  // Draws in y-up box space with an identity text matrix; `text` and
  // `error` resolve the drawer-chosen inks.
  void draw(graphics::Context &context, const graphics::Color &text, const graphics::Color &error) const;
};

// Adds an operation made in place from one of its alternatives.
template <typename Alternative>
void emplaceOp(std::vector<MathDrawOp> &ops, Alternative &&op) {
#if defined(__cpp_aggregate_paren_init)
  ops.emplace_back(std::forward<Alternative>(op));
#else
  // A compiler without parenthesised aggregate initialisation moves it once.
  ops.push_back(MathDrawOp{std::forward<Alternative>(op)});
#endif
}

struct MathTag;

struct MathBox {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double italic = 0;
  // Set only when the box is exactly one glyph of the math font.
  std::optional<std::pair<text::Font, text::Glyph>> glyph;
  // Inline break points: operations before `first` belong to the left piece;
  // `second` is where the right piece starts.
  std::vector<std::pair<size_t, double>> breaks;
  std::vector<MathTag> tags;

  MathBox();
  ~MathBox();
  MathBox(const MathBox &);
  MathBox(MathBox &&) noexcept;
  MathBox &operator=(const MathBox &);
  MathBox &operator=(MathBox &&) noexcept;

  // The box's own operations; those of large placed boxes sit in groups.
  const std::vector<MathDrawOp> &ops() const;
  // Every operation with its groups opened, in drawing order.
  std::vector<MathDrawOp> flattened() const;
  void append(MathDrawOp op);
  // One operation made in place from its alternative (no move of the whole
  // operation): the path of every glyph.
  template <typename Alternative>
  void append(Alternative &&op) {
    emplaceOp(mutableOps(), std::forward<Alternative>(op));
  }
  void clearOps();

  // Adds another box's drawing at an offset (a large box's as one shared
  // group); grows width to the right and ascent and descent. The placed
  // box's breaks and tags are dropped.
  void place(const MathBox &box, double x, double y);
  // The same, moving the operations out of `box` when it alone holds them
  // (it keeps its extents, breaks and tags): for boxes placed once and
  // then only measured.
  void take(MathBox &box, double x, double y);
  // Room for `count` more operations, so that a row of placed boxes grows
  // the storage once; `placedCount` is what placing a box adds.
  void reserve(size_t count);
  static size_t placedCount(const MathBox &box);
  // The pending tags drawn to the right of the box, all at width + gap.
  MathBox withTagsPlaced(double gap) const;
  // The pieces between the break points, laid side by side.
  std::vector<MathBox> segments() const;
  size_t segmentCount() const { return breaks.size() + 1; }
  // Recolours text-coloured operations, text on fills too (not fills,
  // error or custom inks).
  void tint(const graphics::Color &color);
  // Gives text-coloured operations the ink that reads on a fixed fill.
  void setOnFill(const graphics::Color &fill);

 private:
  std::vector<MathDrawOp> &mutableOps();
  // Hands the operation list to the thread's spares.
  void releaseOps();
  std::vector<MathDrawOp> &roomFor(size_t count);
  // Widens the extents to hold `box` placed at (x, y).
  void grow(const MathBox &box, double x, double y);
  std::shared_ptr<std::vector<MathDrawOp>> ops_;
};

// A pending equation tag: its box and the y of its baseline.
struct MathTag {
  MathBox box;
  double y = 0;
};

// Made and dropped for every atom: kept inline.
inline MathBox::MathBox() = default;
inline MathBox::~MathBox() {
  if (ops_) releaseOps();
}
inline MathBox::MathBox(MathBox &&) noexcept = default;
inline MathBox &MathBox::operator=(MathBox &&) noexcept = default;

}  // namespace lumard
