// Rows of boxes too wide for a page. A layered layout sets every box of a
// rank side by side: thirty use cases under one actor make a row thousands
// of points wide, which a page fits to its column by shrinking every text
// below legibility. Where a layout asks for it, such a rank is set as
// several rows, one rank apart, so the drawing keeps a readable width.
#pragma once

#include "engine/diagram/layered/Graph.h"

namespace lumard::LayeredLayout {

// After ranking, before edge labels and empty ranks are placed: every rank
// whose boxes (without children) stand wider across than `width` with
// their separation moves its boxes into as many rows as it takes, each a
// whole rank below the last, and pushes the ranks below it down; an
// edge still spans at least its minlen. The boxes fill a grid column by
// column, each cluster's and then each predecessor's together, so a fan's
// lines run down beside its own columns; spacer edges (never drawn) hold
// a column together until the routes are made. Only ranks down the page
// (top to bottom, bottom to top) wrap: across it a rank is a column the
// page scrolls; a width of 0 wraps nothing. Returns whether a narrower
// width would set some rank in more rows: where none would, every
// narrower width lays the graph out as this one does.
bool wrapWideRanks(Graph &g, double width);
// Takes the spacer edges out once the routes are made.
void removeSpacers(Graph &g);

}  // namespace lumard::LayeredLayout
