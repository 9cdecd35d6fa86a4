// Graph drawings laid sideways (ranks side by side, left to right or right
// to left) that stand wider than a page shows their text legibly. Down the
// page a wide rank wraps into rows; sideways each rank is a column as wide
// as its widest label, and the columns add up across the page. Labels
// wrapped narrower narrow every column holding a long one, at the cost of
// taller boxes, which a page scrolls rather than shrinks.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/diagram/text/DiagramText.h"

namespace lumard::SidewaysWrap {

// Tries `text` wrapped narrower, a step narrower each time, until `fits`
// (which lays the graph out with the text it is given, keeps that layout
// where it should stand and says whether it stands within the legible
// width). Each try lays the whole graph out again, so a graph of many
// `boxes` makes fewer tries, the narrowest ones, and a large one none.
// Returns whether a try fit.
bool narrower(const DiagramText &text, size_t boxes, const std::function<bool(const DiagramText &)> &fits);

// The tries of `narrower` for a layout `width` wide: `layOut` lays the
// graph out with the text it is given and says how wide it stands; `keep`
// makes that last try the layout that stands. A try stands where it is
// narrower than the one standing, as the page shrinks its text less, so
// that where none fits within `legible` the narrowest does. Returns
// whether a try fit.
bool narrowest(const DiagramText &text, size_t boxes, double width, double legible,
               const std::function<double(const DiagramText &)> &layOut, const std::function<void()> &keep);

// The width the rows of a box (a class's members, a table's cells) wrap at
// in a layout with `tried` text: as narrow as its labels where they wrap
// narrower than the `usual` text (a long row on one line keeps a whole
// column of ranks as wide as it), else the widest line, each row on one
// line as a box reads.
double rowWidth(const DiagramText &tried, const DiagramText &usual);

// The tries of `narrowest` with a graph's cycles broken in the order its
// edges are written (`layOut`'s second argument false); where none fits,
// the text as given and the same tries again with the cycles broken where
// that shortens the drawing (true): labels wrap narrower before the flow
// the writer gave turns round. A graph too large for `narrower` to try
// anything tries nothing here either.
bool narrowestThenReordered(const DiagramText &text, size_t boxes, double width, double legible,
                            const std::function<double(const DiagramText &, bool)> &layOut,
                            const std::function<void()> &keep);

}  // namespace lumard::SidewaysWrap
