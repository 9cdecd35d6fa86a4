// Architecture diagrams: services, junctions and nested groups placed side
// by side as their edges name the sides (a neighbour at a fixed gap, nudged
// along until it overlaps nothing), alignments forcing rows and columns,
// groups sized innermost first and placed outermost first, edges drawn as
// orthogonal routes between the named sides. Pure and re-entrant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::ArchitectureLayout {

// The symbol an icon name draws: none for "", a built-in name's own symbol
// ("database" the split cylinder), else the Font Awesome table's answer,
// "fa:" added when the name has no prefix.
std::optional<std::string> symbol(std::string_view icon);

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::ArchitectureLayout
