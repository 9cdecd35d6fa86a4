#include "engine/diagram/flowchart/FlowchartLayout.h"

namespace lumard::FlowchartLayout {

std::optional<DiagramSource::Error> tooLarge(const DiagramSource &source) {
  // Nodes, subgraphs and edges: what the layered layout places.
  size_t items = 0;
  for (const LumardDiagramElement &e : source.elements) {
    if (e.kind < 1 || e.kind > 3) continue;
    if (++items > kMaxPlacedItems) return DiagramSource::Error{"the diagram is too large", int(e.line), 1};
  }
  return std::nullopt;
}

}  // namespace lumard::FlowchartLayout
