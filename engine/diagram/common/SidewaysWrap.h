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
// where it stands narrower than the one it holds, as the page shrinks its
// text less, and says whether it stands within the legible width). Each
// try lays the whole graph out again, so a graph of many `boxes` makes
// fewer tries, the narrowest ones, and a large one none. Returns whether a
// try fit; when none does, the narrowest layout stands.
bool narrower(const DiagramText &text, size_t boxes, const std::function<bool(const DiagramText &)> &fits);

}  // namespace lumard::SidewaysWrap
