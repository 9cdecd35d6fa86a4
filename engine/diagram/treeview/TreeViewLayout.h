// Tree views as a file-tree listing: one unwrapped row per node, indented
// by depth, connectors from each parent to its children, an optional
// symbol per row and the label, bold for folders. Pure.
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::TreeViewLayout {

DiagramScene scene(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::TreeViewLayout
