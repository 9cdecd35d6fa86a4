/*
 * Ties each diagram kind's short name to the parser's enum value and to the function that
 * generates a source for it, so that a caller can walk the rows or pick one by name.
 */
#include "Sources.h"

namespace lumard::diagramcheck {

const std::vector<KindSource> &kindSources() {
  using K = DiagramSource::Kind;
  // Built on the first call and shared by later ones. Row order matters: the checker adds a row's
  // index times 0x10000 to its seed, so inserting a row changes the diagrams that the rows after
  // it get from the same seed.
  static const std::vector<KindSource> table = {
      {"flowchart", K::flowchart, flowchartSource},    {"sequence", K::sequence, sequenceSource},
      {"class", K::classDiagram, classSource},         {"state", K::state, stateSource},
      {"er", K::er, erSource},                         {"journey", K::journey, journeySource},
      {"gantt", K::gantt, ganttSource},                {"pie", K::pie, pieSource},
      {"quadrant", K::quadrant, quadrantSource},       {"requirement", K::requirement, requirementSource},
      {"git", K::gitgraph, gitSource},                 {"c4", K::c4, c4Source},
      {"mindmap", K::mindmap, mindmapSource},          {"timeline", K::timeline, timelineSource},
      {"zenuml", K::zenuml, zenumlSource},             {"sankey", K::sankey, sankeySource},
      {"xychart", K::xychart, xychartSource},          {"block", K::block, blockSource},
      {"packet", K::packet, packetSource},             {"kanban", K::kanban, kanbanSource},
      {"architecture", K::architecture, architectureSource}, {"radar", K::radar, radarSource},
      {"treemap", K::treemap, treemapSource},          {"venn", K::venn, vennSource},
      {"ishikawa", K::ishikawa, ishikawaSource},       {"usecase", K::usecase, usecaseSource},
      {"swimlane", K::swimlane, swimlaneSource},       {"agentflow", K::agentflow, agentflowSource},
      {"eventmodel", K::eventmodeling, eventmodelSource}, {"wardley", K::wardley, wardleySource},
      {"cynefin", K::cynefin, cynefinSource},          {"treeview", K::treeview, treeviewSource},
      {"railroad", K::railroad, railroadSource},       {"info", K::info, infoSource},
  };
  // The table is static, so the reference stays valid after the call.
  return table;
}

}  // namespace lumard::diagramcheck
