// Lays out a table block: column widths from the narrowest and the natural
// width of every cell, each cell's lines inside its padded cell, rows
// stacked with a one-point rule under each. Lines index into the table's
// text, where rows are separated by a line feed and cells by a tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/layout/PageLayout.h"

namespace lumard {

class TextMeasurer;

namespace TableLayout {

// Of a huge table, only the rows covering its first `lineLimit` lines
// (each row is a line tall at least), their cells alone setting the column
// widths, the rest's height estimated from its share of the source: a
// first screen's, which costs the same whatever lies below it.
LaidBlock layout(const PageFlow &flow, size_t index, double width, TextMeasurer &measurer,
                 size_t lineLimit = SIZE_MAX);

// Natural widths scaled up to fill the column when they fit; the minimums
// when even they do not; otherwise the room above the minimums shared by
// each column's slack.
std::vector<double> columnWidths(const std::vector<double> &minimum, const std::vector<double> &natural,
                                 double available);

}  // namespace TableLayout

}  // namespace lumard
