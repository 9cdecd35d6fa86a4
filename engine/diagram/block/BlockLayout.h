// Block diagrams: blocks fill the columns of a grid row by row, spanning
// columns, composites holding grids of their own (BlockGrid), then drawn
// with links between block outlines, straight or, where a straight line
// would cross another block, round in the gaps between cells (BlockLayout).
// No layered layout: the grid is the diagram's own. Pure and re-entrant.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::BlockLayout {

// The element kinds of a block diagram.
enum ElementKind : uint8_t { header = 0, block = 1, link = 2, classDef = 3, classAssign = 4, styleElement = 5 };
// Block item flags.
enum BlockFlag : uint8_t { space = 1, composite = 2, blockArrow = 4, referencedOnly = 8, superseded = 0x10 };

// The measured grid of the top level or of one composite.
struct Measured {
  int columns = 1;
  double columnWidth = 20;
  std::vector<std::vector<uint32_t>> rows;
  std::vector<double> rowHeights;
  graphics::Size size;
};

// What the grid needs of each block: members by grid (the key -1 is the top
// level), sizes of the leaves, title rooms of the composites.
struct Grid {
  std::unordered_map<int64_t, std::vector<uint32_t>> children;
  std::unordered_map<uint32_t, graphics::Size> natural;  // leaves with a label block
  std::unordered_map<uint32_t, double> titleRoom;        // composites with a title
  std::unordered_map<uint32_t, double> titleWidth;       // the same composites' titles, across
  std::unordered_map<int64_t, Measured> measured;
  std::unordered_map<uint32_t, graphics::Rect> frames;
  std::vector<uint32_t> leftOut;  // blocks past the budget, in source order
  double gap = 10;                // between columns; wider where links go round
  double rowGap = 10;             // between rows, likewise
  // The room link labels need in a grid (by key): down between rows, and
  // across in the gap after each column (by the column's index), so that
  // only the gaps holding a label widen, not every gap of the grid.
  std::unordered_map<int64_t, double> rowRoom;
  std::unordered_map<int64_t, std::vector<double>> gapRoom;
  // The room across the labels ask that the gaps were not widened for (a
  // drawing kept narrow), by grid: a composite stretched wider than its
  // grid needs gives these gaps its spare width first.
  std::unordered_map<int64_t, std::vector<double>> gapWish;
  // The width the routes running down a gap need there (by grid, after
  // each column), once the routes are known: a gap no route runs down
  // costs the drawing no width. A gap not listed takes `gap`.
  std::unordered_map<int64_t, std::vector<double>> laneRoom;
  // Each placed member's first column and span in its grid.
  std::unordered_map<uint32_t, std::pair<int, int>> cells;
  // Where the gap after column `column` of grid `key` stands beside one
  // row, down to the next row: a gap a member of the row spans is none.
  struct GapStrip {
    int64_t key;
    int column;
    graphics::Rect r;
  };
  std::vector<GapStrip> strips;
  // The gap after column `c` of grid `key` for routes alone.
  double laneGap(int64_t key, int c) const {
    auto found = laneRoom.find(key);
    if (found == laneRoom.end() || c < 0 || size_t(c) >= found->second.size()) return gap;
    return found->second[size_t(c)];
  }
  // The gap after column `c` of grid `key`.
  double across(int64_t key, int c) const {
    auto found = gapRoom.find(key);
    if (found == gapRoom.end() || c < 0 || size_t(c) >= found->second.size()) return laneGap(key, c);
    return std::max(laneGap(key, c), found->second[size_t(c)]);
  }
  // The gaps after the first `c` columns, added up.
  double gapsBefore(int64_t key, int c) const {
    double sum = 0;
    for (int k = 0; k < c; ++k) sum += across(key, k);
    return sum;
  }
  double down(int64_t key) const {
    auto found = rowRoom.find(key);
    return std::max(rowGap, found == rowRoom.end() ? 0.0 : found->second);
  }
};

// The widest a grid that chooses its own columns grows before it wraps:
// about a page's column, so the page shows its text at nearly its own size
// (a row of forty blocks fitted to the column would show them at a
// fraction of a point). A given column count is the writer's and may be
// wider.
inline constexpr double widestRow = DiagramBudget::readableWidth;

// A member's column span: its value towards zero, at least 1, at most C.
int span(float value, int columns);

// Measures every grid, innermost first, and places every member, outermost
// first; no recursion, so nesting depth costs no stack.
void measureAndPlace(const DiagramSource &source, Grid &grid);

// What the top grid's drawn members take (spaces, which draw nothing,
// left out): a row of fewer members than the given columns leaves columns
// empty at its end, which the picture, cut to what it draws, never shows,
// so they cost the page no width. The whole grid where nothing is drawn.
graphics::Rect shownExtent(const DiagramSource &source, const Grid &grid);

// The most routes that run down each column gap of each grid side by side
// (by grid, after each column): their legs down within the gap's strips
// at one height. Lanes a gap must hold for them to stand apart.
std::unordered_map<int64_t, std::vector<int>> routesDownGaps(const Grid &grid,
                                                              const std::vector<std::vector<graphics::Point>> &routes);

// The closed outline of a block arrow filling `r`; `directions` holds the
// bits 1 right, 2 left, 4 up, 8 down, 0x10 both horizontal, 0x20 both
// vertical.
graphics::Path arrow(const graphics::Rect &r, uint8_t directions);
// Whether such an arrow points up or down (else it points across).
bool verticalArrow(uint8_t directions);
// The same outline's corners, in order.
std::vector<graphics::Point> arrowCorners(const graphics::Rect &r, uint8_t directions);

// The size a leaf block (not a space nor a composite) takes for its label:
// its shape round the label, a block arrow long enough to hold it.
graphics::Size naturalSize(const DiagramText &text, const LumardDiagramElement &e, const std::string &label);

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::BlockLayout
