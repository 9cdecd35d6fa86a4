// The figure diagrams' scenes (Sankey; treemaps, packets and Venn diagrams
// join here): one entry per kind, a pure function of the parsed source and
// the label typesetter. Numbers read as the charts show them (ChartNumbers.h).
#pragma once

#include "engine/diagram/DiagramSource.h"
#include "engine/diagram/scene/DiagramScene.h"
#include "engine/diagram/text/DiagramText.h"

namespace lumard::FigureLayouts {

// Bars in columns by their longest path from a source, joined by
// translucent ribbons as thick as their flows; labels beside the bars.
DiagramScene sankey(const DiagramSource &source, const DiagramText &text);

}  // namespace lumard::FigureLayouts
