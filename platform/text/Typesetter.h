// Shapes an attributed string once and cuts it into lines: HarfBuzz shaping
// per run of one font, direction and script; fonts for characters the run's
// font lacks; ICU bidi levels; kern after every cluster; tab stops; run
// delegates. Break suggestions follow ICU's UAX #14 line breaks and never
// split a grapheme cluster.
#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/Line.h"

#include <optional>
#include <string_view>
#include <vector>

namespace lumard::text {

class Typesetter {
 public:
  explicit Typesetter(AttributedString string);
  // Typesets only `paragraphs` of `string`: whole paragraphs, from a
  // paragraph's start to just after a paragraph separator or the end. Lines
  // are made as the whole string's typesetter makes them (its indices, its
  // first paragraph's direction), so a long text can be shaped a part at a
  // time. `string()` is then the part alone.
  Typesetter(const AttributedString& string, TextRange paragraphs);
  // Typesets only `window` of `string`, a text too long to shape whole, in
  // the whole string's indices. A window that starts inside a paragraph
  // reads that paragraph in the direction `continued` gives (true: right
  // to left), the direction its lines report; the paragraphs after it find
  // their own. Shaping, bidi and break opportunities see nothing past the
  // window's edges, so only lines clear of them match the whole string's.
  Typesetter(const AttributedString& string, TextRange window, std::optional<bool> continued);
  ~Typesetter();
  Typesetter(Typesetter&&) noexcept;
  Typesetter& operator=(Typesetter&&) noexcept;

  const AttributedString& string() const;
  // The direction of the string's (or window's) first paragraph.
  bool rightToLeft() const;
  // Whether a paragraph reads right to left: its first strong character's
  // direction, left to right when it has none.
  static bool readsRightToLeft(std::u16string_view paragraph);

  // How many characters from start fit in width, ending at a line break
  // opportunity (a mandatory break ends the line there, its break character
  // included). Trailing white space may hang past the width. When no
  // opportunity fits, as many whole grapheme clusters as fit, at least one.
  // No line passes 4,096 units, however narrow its characters.
  long suggestLineBreak(long start, double width) const;
  // As above but breaking only between grapheme clusters.
  long suggestClusterBreak(long start, double width) const;

  // The line of a range (clamped to the string, or to the part typeset);
  // tabs are measured from the line's start.
  Line line(TextRange range) const;
  // `line(range).width()`, without making the line: measuring a word.
  double width(TextRange range) const;

 private:
  struct Impl;
  // `line` in the part's own indices.
  Line partLine(TextRange range) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace lumard::text
