// How much of one diagram a layout draws. A script can write a legal source
// that repeats one statement half a million times; nobody reads that many
// periods or slices, and typesetting and painting them all costs seconds and
// gigabytes. Each layout draws up to these bounds, then one muted line
// saying how much it left out; the accessibility description still names
// every element. The bounds sit far above any diagram a person writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::DiagramBudget {

// Boxes, periods, slices, bars, curves and radar axes one diagram draws,
// each with its label, where more would crowd one picture.
inline constexpr size_t elements = 300;
// Rows stacked one under another (tree-view rows, a vertical timeline's
// periods, Kanban cards, Gantt tasks, mind-map ideas, a sequence diagram's
// messages, notes and fragment headings). A page scrolls a tall
// diagram rather than shrinking it, so every row stays legible and no
// diagram a person writes, of a few hundred rows, is cut; this many keep a
// megabyte of repeated rows within the time a preview may take.
inline constexpr size_t rows = 3'000;
// Columns standing side by side in one row (a sequence diagram's
// participants, a kanban board's columns, a horizontal timeline's periods,
// an event model's frames). A page fits a diagram to its width, so a row shrinks with
// every column it gains: past this many, a column is a few points wide on
// the page and its name too small to see.
inline constexpr size_t columns = 50;
// The widest a row of those columns stands: a page fitting it to its width
// shows its names a tenth of their size, and wider than this no zoom a
// reader uses brings them back.
inline constexpr double rowWidth = 8'000;
// Data points along one axis of a chart: 500,000 entries fit in a megabyte
// of source, and a label and a bar for each would take gigabytes.
inline constexpr size_t points = 20'000;
// Shapes drawn one inside another (a sequence diagram's fragments and
// highlighted regions, its activation bars side by side): past this many,
// one more adds a frame, a layer of tint or a sliver of bar a reader cannot
// tell apart, while the nest grows wider and taller with each.
inline constexpr size_t nesting = 64;
// Lines of one name that heads a group (a timeline's section): a name a
// megabyte long would wrap to a band a million points tall.
inline constexpr size_t nameLines = 8;
// The widest drawing whose text a page shows at its own size (a page fits
// a diagram to its width): a chart's plot grows with its categories up to
// this, then gives them narrower bands.
inline constexpr double readableWidth = 1000;
// The widest drawing whose small labels (11.5 pt) a reader's page, about
// 790 pt across, still shows at 5 pt: a layout that chooses how many
// columns a row holds wraps before this.
inline constexpr double legibleWidth = 1'800;
// The same for text of `size` points: larger text stays legible on a
// wider drawing.
inline double legibleWidthFor(double size) { return legibleWidth * size / 11.5; }
// Links (ribbons, connectors) one diagram draws.
inline constexpr size_t links = 1'000;
// Source, in UTF-16 units, of the diagrams one page lays out in all: two
// diagrams at the size limit. Each huge diagram costs its second; a page
// of seven would cost the preview all its time. Diagrams in document order
// take from it while they fit; one that does not shows a box over its
// source instead, and a small diagram after it is still drawn.
inline constexpr size_t pageSource = 2 * 1024 * 1024;
// Translucent area one diagram paints, in multiples of the area of the plot
// its shapes lie on: beyond that, further layers add no ink a reader can
// tell apart.
inline constexpr double paintedLayers = 64;

// Counts what a layout draws against one bound. Once one thing is refused
// every later one is too, so what is drawn is a prefix of the source.
class Allowance {
 public:
  explicit Allowance(size_t bound) : bound_(bound) {}

  // True while `n` more fit; else counts them as left out.
  bool take(size_t n = 1) {
    if (leftOut_ == 0 && taken_ + n <= bound_) {
      taken_ += n;
      return true;
    }
    leftOut_ += n;
    return false;
  }
  // Takes as many of `n` as fit, one by one, and counts the rest as left
  // out; how many were taken.
  size_t takeUpTo(size_t n) {
    const size_t fit = leftOut_ == 0 ? std::min(n, bound_ - taken_) : 0;
    taken_ += fit;
    leftOut_ += n - fit;
    return fit;
  }
  // Counts `n` as left out whatever room is left (another bound was met).
  void refuse(size_t n = 1) { leftOut_ += n; }
  size_t taken() const { return taken_; }
  size_t leftOut() const { return leftOut_; }

 private:
  size_t bound_;
  size_t taken_ = 0;
  size_t leftOut_ = 0;
};

// Columns side by side in one row, counted against the column budget and
// the row's width (past `margin`, the room of what stands beside them):
// once one is refused every later one is too.
class ColumnRow {
 public:
  explicit ColumnRow(double margin = 0) : width_(margin) {}

  // True while a column `width` wide fits; else counts it as left out.
  bool take(double width) {
    if (columns_.leftOut() == 0 && width_ + width > rowWidth) {
      columns_.refuse();
      return false;
    }
    if (!columns_.take()) return false;
    width_ += width;
    return true;
  }
  size_t leftOut() const { return columns_.leftOut(); }

 private:
  Allowance columns_{columns};
  double width_;
};

// "… and 420,000 more periods" (`one` for a single one).
std::u16string moreText(size_t leftOut, std::u16string_view one, std::u16string_view many);

// `text` typeset in at most `lines` lines, the last cut and ended by "…".
DiagramText::Block linesAtMost(const DiagramText &typesetter, std::u16string_view text, bool bold, size_t lines);

// Draws that line in muted text below `drawn`, the extent of what the
// layout drew, flush with its left edge, as a searchable label too, and
// grows the scene to hold it; nothing when none was left out.
void addMoreLine(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                 std::u16string_view many, const graphics::Rect &drawn);
// The same below the scene's size, for layouts drawn from the origin.
void addMoreLine(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                 std::u16string_view many);
// The same below everything drawn so far, for layouts whose scene the
// renderer sizes to its items.
void addMoreLineBelowItems(DiagramScene &scene, const DiagramText &text, size_t leftOut, std::u16string_view one,
                           std::u16string_view many);

}  // namespace lumard::DiagramBudget
