// Every cell of a table measured once: its width range, for the column
// widths, and on a tape what breaking it takes, for its lines once its
// column's width is known. A large table's rows are measured in chunks over
// the cores, each chunk with its own measurer and tape; what is measured
// does not depend on how the rows were split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/layout/BreakTape.h"
#include "engine/layout/TextMeasurer.h"

namespace lumard {

// One row's cells (those within the table's columns) and how they are set.
struct CellRow {
  const uint32_t *cells;
  size_t count;
  double size;
  bool bold;
  double kern;
};

class TableCells {
 public:
  // Rows of at least this many cells in all are measured over the cores.
  static constexpr size_t cellsPerChunk = 4096;

  // `measurer` measures a table too small to split.
  TableCells(const MarkdownDocument &document, const std::vector<CellRow> &rows, TextMeasurer &measurer);

  // Cells are numbered row by row.
  size_t count() const { return cells_.size(); }
  const TextMeasurer::WidthRange &range(size_t cell) const { return cells_[cell].range; }
  // The cell's lines at a width; none when it needs the typesetter.
  std::optional<TextMeasurer::Lines> lines(size_t cell, double width) const;

 private:
  struct Cell {
    TextMeasurer::WidthRange range;
    size_t tape = 0;
    size_t from = 0;
    size_t to = 0;
    bool recorded = false;  // false: the cell needs the typesetter
  };
  std::vector<BreakTape> tapes_;
  std::vector<Cell> cells_;
};

}  // namespace lumard
