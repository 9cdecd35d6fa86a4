// The math front end of one page build: the math size relative to the body
// text, the page's faces for text inside formulas, and typeset boxes
// through the process-wide layout cache.
//
// The math stage: takes the document's formulas; gives typeset boxes, their
// pieces in the flow's text and their drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/document/InlineFormulas.h"
#include "engine/math/DocumentMath.h"
#include "engine/math/MathBox.h"
#include "platform/text/Font.h"

namespace lumard {

class MarkdownDocument;
class MathFont;
struct PageLayoutStyle;

// What laying out lines needs of a formula set in text: its extent and
// the widths of its pieces between break points.
struct MathExtent {
  double ascent = 0;
  double descent = 0;
  std::span<const double> widths;  // one per piece
};

// How far a box's ink reaches above and below its baseline (0 for no ink):
// a smashed part of a formula has ink outside the box's extents.
std::pair<double, double> inkExtent(const MathBox &box);

class PageMath final : public InlineFormulas {
 public:
  using TextFont = std::function<text::Font(bool bold, bool italic, bool mono, double size)>;

  // None for a document without formulas, or without a math font.
  // `hasTable` says whether the math table loads (the shared one unless a
  // test says otherwise).
  static std::shared_ptr<PageMath> make(const MarkdownDocument &document, const PageLayoutStyle &style,
                                        const std::function<bool()> &hasTable = {});
  // The body x-height over the math face's at the body size, clamped to
  // [0.95, 1.3]; 0.95 when not a number.
  static double scaleFor(const text::Font &body);
  // The math size of a text size: quarter points, halves away from zero.
  static double mathSize(double textSize, double scale);

  explicit PageMath(std::shared_ptr<const DocumentMath> lists);
  ~PageMath();

  // Whether the node's formula is typeset (rather than shown as source).
  bool holds(uint32_t node) const override { return lists && lists->holds(node); }

  // The typeset box of a formula node at a text size, or none.
  std::optional<MathBox> box(uint32_t node, double textSize) const;

  // The box of a formula shown as a block: its extents cover its ink, so
  // nothing it draws (a \smash-ed part among it) falls outside its block.
  std::optional<MathBox> displayBox(uint32_t node, double textSize) const;

  // The box of a formula set in a line of text: a tag its source forces
  // (a display formula keeps it for the column's edge) follows its last
  // piece at one em.
  std::optional<MathBox> inlineBox(uint32_t node, double textSize) const;

  // The extent and piece widths of inlineBox, kept for the page: laying
  // out lines asks for every formula of a block on each pass, drawing only
  // for those it shows. The widths live as long as this.
  std::optional<MathExtent> extent(uint32_t node, double textSize) const;

  // Measures formulas (node, text size) of a block for extent, the
  // parsing in document order and the setting over the cores; stops
  // between groups once `stop` says so.
  void measure(std::span<const std::pair<uint32_t, double>> formulas, const std::function<bool()> &stop = {}) const;

  size_t pieceCount(uint32_t node, double textSize) const override {
    auto measured = extent(node, textSize);
    return measured ? measured->widths.size() : 0;
  }

  std::shared_ptr<const DocumentMath> lists;
  double scale = 1;
  int faceID = 0;
  // Fonts of text set inside formulas; the page's text builder installs its
  // own font source.
  TextFont textFont;

 private:
  // The box of a formula node, kept in the layout cache when `keep`.
  std::optional<MathBox> set(uint32_t node, double textSize, bool keep) const;
  // Whether a box is looked for in the layout cache, and kept there.
  enum class Cache { skip, look, keep };
  // A parse's box at a math size, in `font` when given.
  std::optional<MathBox> typeset(const MathList &list, double size, std::shared_ptr<const MathFont> font,
                                 Cache cache) const;
  // Measures a group of measure's formulas while `alongside` runs.
  void measureGroup(std::span<const std::pair<uint32_t, double>> formulas, Cache cache,
                    const std::function<void()> &alongside) const;
  std::optional<MathBox> withTags(std::optional<MathBox> typeset, double textSize) const;

  struct Extents;
  std::unique_ptr<Extents> extents_;
};

}  // namespace lumard
