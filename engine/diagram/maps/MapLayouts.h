// The map diagrams' scenes (event models, railroad grammars and Wardley
// maps): one pure entry per kind, reading the parsed source and the
// label typesetter.
#pragma once

#include <string_view>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::MapLayouts {

// Swim lanes (one per kind of entity, one per event context) crossed by one
// column per entity in source order; boxes joined by their flows, or else
// each to the next entity.
DiagramScene eventModel(const DiagramSource &source, const DiagramText &text);

// A part of a drawing around its own track line (y = 0), entered at x = 0
// and left at x = width. Children keep their own coordinates and an offset
// until the finished piece is flattened, so every item is shifted once
// however deep it sits.
struct Piece {
  double width = 0;
  double up = 0;
  double down = 0;
  // Tracks stacked one under another (each branch of a choice, a loop's
  // way back): the rows the piece stands high.
  size_t tracks = 1;
  std::vector<DiagramItem> items;  // its own, in piece coordinates
  struct Part;
  std::vector<Part> parts;  // children, each drawn after a prefix of `items`

  // The child drawn next, after the items so far, with its origin at (dx, dy).
  void place(Piece child, double dx, double dy);
  // Every item of the piece and its children, in drawing order, shifted by
  // (dx, dy) onto the end of `out`.
  void flatten(double dx, double dy, std::vector<DiagramItem> &out) &&;
};

struct Piece::Part {
  size_t after;  // the number of the piece's own items drawn before it
  double dx, dy;
  Piece piece;
};

// A copy of the items shifted by (dx, dy).
std::vector<DiagramItem> moved(std::vector<DiagramItem> items, double dx, double dy);

// One row per grammar rule: its name over a track between double bars.
DiagramScene railroad(const DiagramSource &source, const DiagramText &text);

// A map of components placed by visibility and evolution on fixed axes.
DiagramScene wardley(const DiagramSource &source, const DiagramText &text);

// The numbers of a packed coordinate text: its fields split at U+001F
// (empty ones kept), each trimmed; 0 for a field that is not a finite number.
std::vector<double> pair(std::string_view text);

}  // namespace lumard::MapLayouts
