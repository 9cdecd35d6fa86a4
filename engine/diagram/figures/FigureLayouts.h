// The figure diagrams' scenes (Sankey diagrams, treemaps, packet diagrams
// and Venn diagrams): one entry per kind, a pure function of the parsed
// source and the label typesetter. Numbers read as the charts show them
// (ChartNumbers.h).
#pragma once

#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::FigureLayouts {

// Bars in columns by their longest path from a source, joined by
// translucent ribbons as thick as their flows; labels beside the bars.
DiagramScene sankey(const DiagramSource &source, const DiagramText &text);
// Flows that loop back have no column order to read: the row whose flow
// first closes a cycle, as the error shown instead, naming the loop.
std::optional<DiagramSource::Error> sankeyCycle(const DiagramSource &source);

// Nested squarified rectangles as large as their subtrees' sums: sections
// framed under a header, leaves tinted and labelled with name and value.
// Grouped values ("," in the value format) follow the user's locale.
DiagramScene treemap(const DiagramSource &source, const DiagramText &text);
// The same with the digit grouping of `numbers`.
DiagramScene treemap(const DiagramSource &source, const DiagramText &text, const std::locale &numbers);

// The squarified tiles of `values` in `in`, in placement order: the
// positive values only, largest first, equal ones in their given order.
struct Tile {
  size_t item;  // the value's index
  graphics::Rect rect;
};
std::vector<Tile> squarify(const std::vector<double> &values, graphics::Rect in);

// A number rounded to `decimals` digits after the point (halves away from
// zero), its whole digits grouped as `numbers` groups them; by threes with
// "," where it has no grouping (the C locale). Any magnitude a double holds.
std::string grouped(double value, const std::locale &numbers, int decimals = 0);

// What a treemap reads of its value format: "$" first for a dollar sign,
// "," for grouped digits, ".N" for N digits after the point ("$,.0f").
// Grouped or with a precision, a value never shows an exponent.
struct ValueFormat {
  std::string prefix;
  bool group = false;
  std::optional<int> decimals;

  explicit ValueFormat(std::string_view text);
  std::string operator()(double value, const std::locale &numbers) const;
};

// Rows of bit fields: a tinted box per field and row, bit numbers above.
DiagramScene packet(const DiagramSource &source, const DiagramText &text);

// One translucent circle per set on a ring around the origin, the set's
// label and texts stacked in it, union labels between their sets.
DiagramScene venn(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::FigureLayouts
