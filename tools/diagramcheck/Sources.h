// One source generator per diagram kind, in one table: each writes a legal
// diagram from the kind's own statements, the same one for the same seed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "SourceKit.h"
#include "engine/diagram/DiagramSource.h"

namespace lumard::diagramcheck {

struct KindSource {
  std::string_view name;  // as the program takes it after --kind
  DiagramSource::Kind kind;
  Generated (*make)(Rng &rng);
};

// Every kind the previewer reads, in the parser's order.
const std::vector<KindSource> &kindSources();

// The generators, by family.
Generated flowchartSource(Rng &);
Generated swimlaneSource(Rng &);
Generated agentflowSource(Rng &);
Generated usecaseSource(Rng &);
Generated classSource(Rng &);
Generated stateSource(Rng &);
Generated erSource(Rng &);
Generated requirementSource(Rng &);
Generated c4Source(Rng &);
Generated blockSource(Rng &);
Generated architectureSource(Rng &);
Generated sequenceSource(Rng &);
Generated zenumlSource(Rng &);
Generated journeySource(Rng &);
Generated ganttSource(Rng &);
Generated gitSource(Rng &);
Generated timelineSource(Rng &);
Generated kanbanSource(Rng &);
Generated eventmodelSource(Rng &);
Generated wardleySource(Rng &);
Generated cynefinSource(Rng &);
Generated treeviewSource(Rng &);
Generated pieSource(Rng &);
Generated quadrantSource(Rng &);
Generated xychartSource(Rng &);
Generated sankeySource(Rng &);
Generated radarSource(Rng &);
Generated treemapSource(Rng &);
Generated vennSource(Rng &);
Generated packetSource(Rng &);
Generated mindmapSource(Rng &);
Generated ishikawaSource(Rng &);
Generated railroadSource(Rng &);
Generated infoSource(Rng &);

}  // namespace lumard::diagramcheck
