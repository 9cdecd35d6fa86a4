// State diagrams: states sized by their shape, notes and concurrency
// regions made nodes, nested in their composite states, placed by the
// nested layered layout (a composite that declares a direction is laid out
// in it), then drawn: composites and regions outermost first, transitions
// with their heads and labels, note connectors, states and notes. Pure and
// re-entrant: every working table lives inside one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::StateLayout {

// The kind of a state node, by the parser's shape code.
enum class Shape : uint8_t { plain = 0, start, end, fork, join, choice };

// Codes 0 to 5; any other is plain.
Shape shapeOf(uint8_t raw);

// A state's size by its shape: marks their own, a plain state round its
// name (`title`) and its description, if any; a composite's comes from
// what it holds (0 here). `flow` is the direction code it stands in.
graphics::Size stateSize(Shape shape, bool composite, uint8_t flow, const DiagramText::Block &title,
                         const DiagramText::Block *description);

// Where an edge toward `toward` meets the outline of node `node`: the
// inscribed ellipse of start and end dots, the diamond of a choice, the
// frame rounded 6 round of a plain state or a composite, the frame of
// anything else. `elementOf` gives each node's element.
graphics::Point boundary(int node, const std::vector<graphics::Rect> &frames,
                         const std::vector<LumardDiagramElement> &elements, const std::vector<uint32_t> &elementOf,
                         graphics::Point toward);

// A state's name in the description: "start", "end", or its label.
std::string name(uint32_t element, const DiagramSource &source);

// Every element's flow direction code (0 to 3): that of its nearest
// enclosing state with a direction of its own, regions passed through,
// else the diagram's. Computed parents first, once per element.
std::vector<uint8_t> flowDirections(const DiagramSource &source);

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::StateLayout
