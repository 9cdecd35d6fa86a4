// Entity-relationship diagrams: every entity a table (a title bar over one
// row per attribute, in columns type, name, keys and comment), entity
// groups as rounded boxes, relationships as curves with a crow's-foot
// cardinality marker at each end. Placed by the nested layered layout.
// Pure and re-entrant: every working table lives inside one call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/edges/EdgeRoutines.h"
#include "engine/diagram/scene/CSSStyle.h"
#include "engine/diagram/text/DiagramText.h"
#include "engine/diagram/text/TextRows.h"

namespace lumard::ERLayout {

// The size of a table's cells: the typesetter's at 0.9, the smallest text
// an ER diagram draws.
double cellSize(const DiagramText &text);

// One measured entity.
struct Table {
  using Cell = std::vector<std::shared_ptr<const text::Line>>;  // its lines; empty: no text in that column
  enum Column { type, name, keys, comment };

  DiagramText::Block title;
  std::vector<std::array<Cell, 4>> rows;  // one per attribute, in element order
  std::array<double, 4> columns{};        // widest cell per column; 0 when the column is empty
  double rowHeight = 0;                   // a row of one line
  double lineHeight = 0;                  // what each further line of a cell adds to its row
  graphics::Size size;

  double height(size_t row) const;
};

// The kind of one relationship end, by the parser's cardinality code.
enum class Cardinality : uint8_t { none, zeroOrOne, exactlyOne, zeroOrMore, oneOrMore, one };

// Codes 0 to 5; none for any other.
std::optional<Cardinality> cardinality(uint8_t raw);

// The table of an entity named `name` with `attributes` (kind 2 elements,
// in order). Cells are set in the typesetter's font at 0.9 of its size,
// keys in its bold at that size, coloured from the drawing context. A
// cell wider than `cellWidth` wraps onto more lines, holding about as much
// as one line of the widest any diagram text has; at that widest, each
// row is one line, as a table reads.
Table measure(std::string_view name, const std::vector<LumardDiagramElement> &attributes,
              const DiagramSource &source, const DiagramText &text, double cellWidth = TextRows::widestLine);

// The heights of the lines a table drawn in `rect` rules across it, one
// at the top of each attribute's row.
std::vector<double> rules(const Table &table, const graphics::Rect &rect);

// The items of a table drawn in `rect` with `style`.
std::vector<DiagramItem> draw(const Table &table, const graphics::Rect &rect, const CSSStyle &style);

// The marker of one relationship end whose line leaves the table at `tip`
// toward `toward`: bars, rings and a crow's foot. `side` is the direction
// of the table's edge at `tip`: the foot's prongs stand on that edge, so a
// line leaving aslant keeps them out of the table. Zero: across the line.
std::vector<DiagramItem> marker(Cardinality kind, graphics::Point tip, graphics::Point toward,
                                graphics::Point side = {0, 0});

// The direction of the edge of `rect` that `tip` lies on.
graphics::Point sideAt(const graphics::Rect &rect, graphics::Point tip);

// How far out from the table the marker of `kind` reaches along its line.
double markerLength(Cardinality kind);

// The whole road for kind `er`.
DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::ERLayout
