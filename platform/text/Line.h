// One line of shaped text: glyph runs in visual order with their string
// ranges and attributes, the line's typographic bounds and caret geometry.
// Immutable once made; any thread may read or draw it.
#pragma once

#include "platform/text/AttributedString.h"

#include <vector>

namespace lumard::text {

struct TypographicBounds {
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
};

// A stretch of one font, one direction and one set of attributes.
struct GlyphRun {
  TextRange range;  // in the attributed string
  AttributesRef attributes;
  Font font;  // the attribute's font, or the fallback that draws these characters
  std::vector<Glyph> glyphs;
  // Text space from the line's origin on the baseline: x to the right, y up.
  std::vector<graphics::Point> positions;
  std::vector<double> advances;
  std::vector<long> stringIndices;  // per glyph
  double x = 0;                     // the run's left edge in the line
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  int level = 0;  // bidi embedding level; odd is right to left

  bool rightToLeft() const { return (level & 1) != 0; }
  const RunDelegate* delegate() const { return attributes ? attributes->delegate.get() : nullptr; }
};

class Line {
 public:
  Line() = default;
  // The whole string on one line.
  static Line make(const AttributedString& string);

  const std::vector<GlyphRun>& glyphRuns() const { return runs_; }
  TextRange range() const { return range_; }
  const TypographicBounds& typographicBounds() const { return bounds_; }
  double width() const { return bounds_.width; }
  double trailingWhitespaceWidth() const { return trailingWhitespace_; }
  // The ink's bounds from the line's origin, y up: the union of its glyphs'
  // bounds (run delegates have no ink). Empty for a line without ink.
  graphics::Rect imageBounds() const;
  // x of the caret before the character at index (the leading edge, so the
  // right edge for right-to-left text); the line's end past its range.
  double offsetForStringIndex(long index) const;
  // The string index whose caret is nearest to x.
  long stringIndexForPosition(double x) const;

 private:
  friend class Typesetter;
  void indexCarets();
  // One cluster (or tab, delegate, ...) in visual order.
  struct Caret {
    long first;
    long last;
    double x0;
    double x1;
    bool rightToLeft;
  };
  const Caret* caretAt(long index) const;

  TextRange range_;
  std::vector<GlyphRun> runs_;
  std::vector<Caret> carets_;
  // Caret indices by string position, kept only when the visual order is not
  // already that order (right-to-left or mixed text): looking a position up
  // is a binary search, as drawing asks it of every run of a line.
  std::vector<std::size_t> logicalOrder_;
  TypographicBounds bounds_;
  double trailingWhitespace_ = 0;
  bool rightToLeft_ = false;  // the paragraph's direction
};

}  // namespace lumard::text
