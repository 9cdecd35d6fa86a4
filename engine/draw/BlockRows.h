// The rows of a laid block that may meet a vertical extent of the page. A
// table's rows stand in page order, each closed by its rule, and every line
// lies inside its row, so searches over the rules and the lines find them:
// a band of a huge table costs the rows in it. A block without rules is one
// row.
#pragma once

#include <cstddef>

#include "engine/layout/PageLayout.h"

namespace lumard {

struct BlockRows {
  size_t firstLine, endLine;  // lines of the rows (cells are not in page order)
  size_t firstRule, endRule;  // their rules
};

// The rows meeting [top, bottom] in block coordinates, grown by `slack`.
BlockRows rowsMeeting(const LaidBlock &laid, double top, double bottom, double slack);

}  // namespace lumard
