// Lays out a table block: column widths from the narrowest and the natural
// width of every cell, each cell's lines inside its padded cell, rows
// stacked with a one-point rule under each. Lines index into the table's
// text, where rows are separated by a line feed and cells by a tab.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/layout/PageLayout.h"

namespace lumard {

class TextMeasurer;

namespace TableLayout {

LaidBlock layout(const PageFlow &flow, size_t index, double width, TextMeasurer &measurer);

// Natural widths scaled up to fill the column when they fit; the minimums
// when even they do not; otherwise the room above the minimums shared by
// each column's slack.
std::vector<double> columnWidths(const std::vector<double> &minimum, const std::vector<double> &natural,
                                 double available);

}  // namespace TableLayout

}  // namespace lumard
