// Requirement diagrams: every requirement and element a box (its type in
// guillemets and its bold name, centred, then its fields flush left under a
// separator), every relation a curve labelled with its kind: "contains"
// solid with a circled plus at the container, any other kind dashed with an
// open head at its target. Placed by the layered layout, without clusters.
// Pure and re-entrant.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::RequirementLayout {

// One measured box.
struct Box {
  std::array<DiagramText::Block, 2> head;  // the type line and the name
  std::vector<DiagramText::Block> fields;  // one per shown field, in record order
  graphics::Size size;
};

// Captions of the known field keys, by lower-case key.
const std::map<std::string, std::string> &fieldNames();

// The box of a requirement (kind 1) or element (kind 2) element. Fields
// wrap at 240.
Box measure(const LumardDiagramElement &element, const DiagramSource &source, const DiagramText &text);

// The whole road for kind `requirement`.
DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::RequirementLayout
