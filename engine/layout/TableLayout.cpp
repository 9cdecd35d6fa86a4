#include "engine/layout/TableLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/layout/TableCells.h"
#include "engine/layout/TextMeasurer.h"
#include "engine/layout/TextWindows.h"
#include "engine/math/PageMath.h"

namespace lumard {

namespace {

constexpr double minimumCellWidth = 8;

// A row's cells are a run of one list of all the table's cells: a table of
// a million rows makes two lists, not a million.
struct Row {
  uint32_t node;
  bool header;
  size_t first;  // into Rows::cells
  size_t count;
};

struct Rows {
  std::vector<Row> rows;
  std::vector<uint32_t> cells;
  bool more = false;  // rows beyond the limit were left unread
};

Rows readRows(const MarkdownDocument &document, uint32_t table, size_t limit) {
  Rows out;
  for (uint32_t row : document.children(table)) {
    if (out.rows.size() >= limit) {
      out.more = true;
      break;
    }
    const size_t first = out.cells.size();
    for (uint32_t cell : document.children(row)) out.cells.push_back(cell);
    out.rows.push_back({row, document.flags(row).contains(MarkdownDocument::Flag::header), first,
                        out.cells.size() - first});
  }
  return out;
}

// The cell's column alignment (0 none, 1 left, 2 centre, 3 right) as a
// line alignment.
uint8_t lineAlign(uint8_t columnAlign) { return columnAlign == 2 ? 1 : columnAlign == 3 ? 2 : 0; }

}  // namespace

namespace {

// The least widths of the columns: each column's longest whole word, cut
// down where the table must be narrower than that. Only the longest words
// break (at their marks): every column keeps what its words need up to one
// cap, the cap that makes the table fit, and never less than its narrowest
// piece. So a column takes room from a wider neighbour before it breaks a
// word.
std::vector<double> leastWidths(const std::vector<double> &whole, const std::vector<double> &narrowest,
                                double available) {
  const auto widthAt = [&](double cap) {
    double sum = 0;
    for (size_t j = 0; j < whole.size(); ++j) sum += std::max(narrowest[j], std::min(whole[j], cap));
    return sum;
  };
  const double widest = whole.empty() ? 0 : *std::max_element(whole.begin(), whole.end());
  if (widthAt(widest) <= available) return whole;
  double low = 0, high = widest;
  for (int step = 0; step < 60; ++step) {
    const double cap = (low + high) / 2;
    (widthAt(cap) <= available ? low : high) = cap;
  }
  std::vector<double> least(whole.size());
  for (size_t j = 0; j < whole.size(); ++j) least[j] = std::max(narrowest[j], std::min(whole[j], low));
  return least;
}

}  // namespace

std::vector<double> TableLayout::columnWidths(const std::vector<double> &minimum, const std::vector<double> &natural,
                                              double available) {
  const double sumMin = std::accumulate(minimum.begin(), minimum.end(), 0.0);
  const double sumNat = std::accumulate(natural.begin(), natural.end(), 0.0);
  std::vector<double> widths(minimum.size());
  if (available >= sumNat && sumNat > 0) {
    for (size_t j = 0; j < widths.size(); ++j) widths[j] = natural[j] * available / sumNat;
    return widths;
  }
  if (available <= sumMin) return minimum;
  const double extra = available - sumMin;
  std::vector<double> slack(minimum.size());
  for (size_t j = 0; j < slack.size(); ++j) slack[j] = std::max(natural[j] - minimum[j], 0.0);
  const double total = std::accumulate(slack.begin(), slack.end(), 0.0);
  for (size_t j = 0; j < widths.size(); ++j) {
    widths[j] = minimum[j] + (total > 0 ? extra * slack[j] / total : extra / double(widths.size()));
  }
  return widths;
}

LaidBlock TableLayout::layout(const PageFlow &flow, size_t index, double width, TextMeasurer &measurer,
                              size_t lineLimit) {
  const FlowBlock &block = flow.blocks()[index];
  const MarkdownDocument &document = *flow.document;
  const TextBuilder &builder = *flow.textBuilder;
  if (block.node == FlowBlock::none) return LaidBlock::empty;
  const bool huge = block.characterCount > windowedTextLength;
  const Rows table = readRows(document, block.node, huge ? std::max<size_t>(lineLimit, 1) : SIZE_MAX);
  const std::vector<Row> &rows = table.rows;
  size_t columns = 0;
  for (const Row &row : rows) columns = std::max(columns, row.count);
  if (columns < 1) return LaidBlock::empty;

  const double E = builder.style.fontSize * 0.92;
  const double padX = E * 0.6;
  const double padY = E * 0.45;
  const auto rowSize = [&](const Row &row) { return row.header ? E * 0.9 : E; };
  const auto rowKern = [&](const Row &row) { return row.header ? rowSize(row) * 0.02 : 0.0; };

  // Each cell is walked and its words measured once: for its column's
  // widths and for breaking it at the column's width.
  std::vector<CellRow> cellRows;
  cellRows.reserve(rows.size());
  for (const Row &row : rows) {
    cellRows.push_back({table.cells.data() + row.first, std::min(row.count, columns), rowSize(row), row.header,
                        rowKern(row)});
  }
  const TableCells cells(document, cellRows, measurer);
  std::vector<double> minimum(columns, 0), natural(columns, 0), narrowest(columns, 0);
  for (size_t r = 0, c = 0; r < rows.size(); ++r) {
    for (size_t j = 0; j < cellRows[r].count; ++j, ++c) {
      const TextMeasurer::WidthRange &range = cells.range(c);
      minimum[j] = std::max(minimum[j], 2 * padX + range.min);
      natural[j] = std::max(natural[j], 2 * padX + std::max(range.min, range.max));
      narrowest[j] = std::max(narrowest[j], 2 * padX + range.narrowest);
    }
  }
  const double available = std::max(width - block.indent, 40.0);
  // Only a table that whole words would make wider than the column breaks
  // its longest words (addresses, paths) at their marks.
  const std::vector<double> widths = columnWidths(leastWidths(minimum, narrowest, available), natural, available);
  std::vector<double> xs(columns, 0);
  for (size_t j = 1; j < columns; ++j) xs[j] = xs[j - 1] + widths[j - 1];
  const double tableWidth = std::accumulate(widths.begin(), widths.end(), 0.0);

  std::optional<text::AttributedString> tableText;
  if (block.hasImages) tableText = flow.makeText(index);

  LaidBlock out;
  out.lines = memory::BufferVector<LineBox>(measurer.lineBuffer());
  out.lines.reserve(cells.count());  // a line per cell at least
  out.rules.reserve(rows.size());
  size_t cellIndex = 0;
  std::vector<LineBox> lines;  // one cell's, reused
  long u = 0;
  double t = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row &row = rows[r];
    if (r > 0) u += 1;  // the row separator
    const double s = rowSize(row);
    const double kern = rowKern(row);
    const text::Font font = builder.font({row.header, false, false, s});
    const double a = font.ascent();
    const double d = font.descent();
    const double ell = builder.style.lineHeight * s;
    double rowHeight = 0;
    for (size_t j = 0; j < std::min(row.count, columns); ++j) {
      const uint32_t cell = table.cells[row.first + j];
      if (j > 0) u += 1;  // the cell separator
      const long length =
          long(document.inlineText(cell, false, builder.imageSizes, builder.math.get()).size());
      const double content = std::max(widths[j] - 2 * padX, minimumCellWidth);
      std::optional<std::vector<text::TextRange>> ranges = cells.lines(cellIndex++, content);
      if (!ranges) {
        const text::AttributedString alone = builder.inlines(cell, s, row.header, kern);
        ranges = PageLayout::typesetterBreaks(alone, content, 0);
        if (ranges->empty()) ranges->push_back({0, 0});
      }
      lines.clear();
      for (size_t k = 0; k < ranges->size(); ++k) {
        const text::TextRange range = (*ranges)[k];
        LineBox line;
        line.origin = {padX + xs[j], a + (ell - (a + d)) / 2 + padY + t + double(k) * ell};
        line.range = {range.location + u, range.length};
        line.ascent = a;
        line.descent = d;
        line.lineHeight = ell;
        line.alignWidth = content;
        line.align = lineAlign(document[cell].level);
        lines.push_back(line);
      }
      if (tableText) PageLayout::growLines(lines, *tableText, ell, 0);
      double cellHeight = 0;
      for (const LineBox &line : lines) cellHeight += line.lineHeight;
      if (lines.empty()) cellHeight = ell;
      rowHeight = std::max(rowHeight, 2 * padY + cellHeight);
      out.lines.append(lines.begin(), lines.end());
      u += length;
    }
    t += rowHeight;
    out.rules.push_back(graphics::Rect(0, t, tableWidth, 1));
    t += 1;
  }
  out.height = t;
  if (table.more) {
    // The unread rows at the laid rows' height per source byte.
    const LumardNode &whole = document[block.node];
    const LumardNode &last = document[rows.back().node];
    const double laidBytes = double(last.start + last.len) - double(whole.start);
    const double restBytes = double(whole.start + whole.len) - double(last.start + last.len);
    if (laidBytes > 0 && restBytes > 0) out.height += std::ceil(t * restBytes / laidBytes);
    out.isPartial = true;
  }
  return out;
}

}  // namespace lumard
