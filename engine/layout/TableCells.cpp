/*
 * Measures a table's cells in chunks of rows, recording on each chunk's tape what breaking its
 * cells takes, so that lines can later break a cell at a given width from its stretch of tape.
 */
#include "engine/layout/TableCells.h"

#include "platform/dispatch/ConcurrentPerform.h"

namespace lumard {

namespace {

// Row indices where chunks of at least `cellsPerChunk` cells start.
std::vector<size_t> chunkStarts(const std::vector<CellRow> &rows) {
  std::vector<size_t> starts{0};
  size_t cells = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    // Tested before the row is added, so rows stay whole: rows of 3000 cells start chunks at 0, 2,
    // 4.
    if (cells >= TableCells::cellsPerChunk) {
      starts.push_back(r);
      cells = 0;
    }
    cells += rows[r].count;
  }
  return starts;
}

}  // namespace

TableCells::TableCells(const MarkdownDocument &document, const std::vector<CellRow> &rows, TextMeasurer &measurer) {
  std::vector<size_t> firstCell(rows.size() + 1, 0);
  // Rows of 3, 2 and 4 cells give 0, 3, 5, 9: each row's first cell, then the total.
  for (size_t r = 0; r < rows.size(); ++r) firstCell[r + 1] = firstCell[r] + rows[r].count;
  cells_.resize(firstCell.back());
  const std::vector<size_t> starts = chunkStarts(rows);
  // Sized before the threads start, since growing the vector later would move tapes being written.
  tapes_.resize(starts.size());
  // Each chunk writes only its own cells and tape.
  const auto measureChunk = [&](size_t k, TextMeasurer &chunkMeasurer) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : rows.size();
    BreakTape &tape = tapes_[k];
    for (size_t r = starts[k]; r < end; ++r) {
      const CellRow &row = rows[r];
      for (size_t j = 0; j < row.count; ++j) {
        Cell &cell = cells_[firstCell[r] + j];
        cell.tape = k;
        cell.from = tape.size();
        const auto measured = chunkMeasurer.measure(document, row.cells[j], row.size, row.bold, row.kern, tape);
        cell.range = measured.range;
        cell.recorded = measured.recorded;
        cell.to = tape.size();
      }
    }
  };
  if (starts.size() == 1) {
    measureChunk(0, measurer);
    return;
  }
  dispatch::concurrentPerform(starts.size(), [&](size_t k) {
    // Each chunk gets its own measurer, so the caller's is not used for measuring by several
    // threads at once.
    TextMeasurer chunkMeasurer(measurer.text(), false);
    measureChunk(k, chunkMeasurer);
  });
}

std::optional<TextMeasurer::Lines> TableCells::lines(size_t cell, double width) const {
  const Cell &c = cells_[cell];
  if (!c.recorded) return std::nullopt;
  return TextMeasurer::breakRecorded(tapes_[c.tape], c.from, c.to, width);
}

}  // namespace lumard
