// C4 diagrams (context, container, component, dynamic and deployment views):
// elements on a fixed row grid, nested boundaries sized innermost first and
// placed outermost first, relations as straight lines that bend around the
// first box in their way. Pure and re-entrant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::C4Layout {

enum class Shape : uint8_t {
  person, system, systemDb, systemQueue, container, containerDb, containerQueue, component, componentDb,
  componentQueue
};

// The type word of an element's tag line ("person", "system", "container",
// "component").
std::string_view kindName(Shape shape);

// A relation's sequence number: whole values within 64 bits as integers,
// others as C's "%g" (never the process locale's).
std::string number(float value);

// A whole decimal number with an optional sign, clamped into int; none for
// anything else.
std::optional<int> integer(std::string_view text);

// An element's box alone: as wide as its widest text with margins (216 at
// least) and as high as its texts stack; a queue's caps stand beside its
// text.
struct Box {
  graphics::Size size;
  double textWidth = 0;  // the widest text with the margins
  bool queue = false;
};
Box elementBox(const DiagramSource &source, const LumardDiagramElement &e, const DiagramText &text);

// The box every element of a group takes: its widest and tallest member's,
// widened where a queue's caps, which grow with the box's height, leave
// its text too little room between them.
graphics::Size groupCell(const std::vector<Box> &members);

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::C4Layout
