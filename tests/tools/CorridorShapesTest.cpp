// Links that share a corridor, generated in a few dozen variants: one node
// of a swimlane diagram fanning out to nodes in other lanes, several nodes
// of one row linked to several of later rows, links both ways between
// lanes. Each link runs in a lane of its own, apart from the others, its
// head apart from theirs (on a flank where a side is too narrow for them
// all): the checker finds no two running together and no two heads
// meeting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> arrows = {"-->", "-->", "---", "-.->", "==>", "--o", "--x", "<-->"};

// Nodes spread over two to four lanes, the nth in lane n % lanes; a short
// label now and then, so that lanes and rows differ in width.
SourceWriter lanes(Rng &rng, int nodes, int laneCount) {
  SourceWriter out;
  out.g.source = std::string("swimlane-beta") + (rng.chance(0.5) ? " LR" : " TD") + "\n";
  for (int l = 0; l < laneCount; ++l) {
    out.line("subgraph lane" + std::to_string(l) + "[" + quoted(out.name("Lane " + std::to_string(l))) + "]");
    for (int i = l; i < nodes; i += laneCount)
      out.line("n" + std::to_string(i) + "[" +
                   quoted(out.name(label(rng, i, {.lineBreaks = true, .longWord = false, .sentences = false}))) + "]",
               2);
    out.line("end");
  }
  return out;
}

std::string link(Rng &rng, SourceWriter &out, int from, int to, int n) {
  std::string text = "n" + std::to_string(from) + " " + rng.pick(arrows);
  if (rng.chance(0.25)) text += "|" + quoted(out.name("step " + std::to_string(200 + n))) + "|";
  return text + " n" + std::to_string(to);
}

// One node linked to three to five others spread over the other lanes.
Generated laneFanOut(Rng &rng) {
  const int laneCount = rng.between(2, 4), targets = rng.between(3, 5);
  SourceWriter out = lanes(rng, targets + 1, laneCount);
  const bool in = rng.chance(0.3);  // all into the one node instead
  for (int t = 1; t <= targets; ++t) out.line(in ? link(rng, out, t, 0, t) : link(rng, out, 0, t, t));
  return out.g;
}

// Two or three nodes each linked to two or three of the next nodes: the
// links cross the lanes through one gap between rows.
Generated laneCorridor(Rng &rng) {
  const int laneCount = rng.between(2, 4), sources = rng.between(2, 3), sinks = rng.between(2, 4);
  SourceWriter out = lanes(rng, sources + sinks, laneCount);
  int n = 0;
  for (int s = 0; s < sources; ++s)
    for (int t = 0; t < sinks; ++t)
      if ((s + t) % 2 == 0 || rng.chance(0.5)) out.line(link(rng, out, s, sources + t, n++));
  if (rng.chance(0.4)) out.line(link(rng, out, sources + sinks - 1, 0, n++));  // one back
  return out.g;
}

// A chain across the lanes with links both ways between neighbours and
// a link now and then past the next.
Generated laneBothWays(Rng &rng) {
  const int laneCount = rng.between(2, 4), nodes = rng.between(3, 6);
  SourceWriter out = lanes(rng, nodes, laneCount);
  int n = 0;
  for (int i = 0; i + 1 < nodes; ++i) {
    out.line(link(rng, out, i, i + 1, n++));
    if (rng.chance(0.5)) out.line(link(rng, out, i + 1, i, n++));
    if (i + 2 < nodes && rng.chance(0.4)) out.line(link(rng, out, i, i + 2, n++));
  }
  return out.g;
}

bool apart(Invariant i) { return i == Invariant::edgesTogether || i == Invariant::headsMeet; }

TEST(CorridorShapes, LinksSharingACorridorRunApart) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"swimlane fan-out", K::swimlane, laneFanOut, apart},
                   {"swimlane shared corridor", K::swimlane, laneCorridor, apart},
                   {"swimlane links both ways", K::swimlane, laneBothWays, apart}},
                  variants, 0xc0441d00ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
