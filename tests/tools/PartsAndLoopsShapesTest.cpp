// Graphs of many small parts no edge joins, and nodes with loops, in a
// few dozen variants. Parts set side by side stood wider than a page shows
// their names at 5 pt: they are set in rows (architecture) or one after
// another down the lanes (swimlane) instead. Loops on one node bring their
// heads in level, each clear of the next. A node's link to its own group
// ends on its outline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 24;

const Labels plain{.lineBreaks = false, .longWord = false, .sentences = false};

// Fourteen to twenty-six services in parts of one to three, each part a
// short row or column of its own; a few parts inside a group.
Generated architectureParts(Rng &rng) {
  static const std::vector<std::string> icons = {"cloud", "server", "database", "disk", "internet"};
  SourceWriter out;
  out.g.source = "architecture-beta\n";
  const bool grouped = rng.chance(0.5);
  if (grouped) out.line("group g(cloud)[" + out.name("Region " + std::to_string(rng.between(1, 9))) + "]");
  const int services = rng.between(14, 26);
  int n = 0;
  while (n < services) {
    const int size = std::min(services - n, rng.between(1, 3));
    const bool row = rng.chance(0.5);
    const std::string in = grouped && rng.chance(0.3) ? " in g" : "";
    for (int k = 0; k < size; ++k) {
      out.line("service s" + std::to_string(n + k) + "(" + rng.pick(icons) + ")[" + out.name(label(rng, n + k, plain)) +
               "]" + in);
      if (k > 0)
        out.line("s" + std::to_string(n + k - 1) + (row ? ":R -- L:s" : ":B -- T:s") + std::to_string(n + k));
    }
    n += size;
  }
  return out.g;
}

// Two to four lanes down the page holding twelve to twenty parts, each a
// node or a short chain across the lanes.
Generated swimlaneParts(Rng &rng) {
  SourceWriter out;
  out.g.source = "swimlane-beta TD\n";
  const int lanes = rng.between(2, 4), parts = rng.between(12, 20);
  std::vector<std::vector<std::string>> members(static_cast<size_t>(lanes));
  std::vector<std::string> links;
  int n = 0;
  for (int p = 0; p < parts; ++p) {
    const int size = rng.between(1, 3);
    for (int k = 0; k < size; ++k, ++n) {
      members[rng.below(size_t(lanes))].push_back("n" + std::to_string(n) + "[" +
                                                  quoted(out.name(label(rng, n, plain))) + "]");
      if (k > 0) links.push_back("n" + std::to_string(n - 1) + " --> n" + std::to_string(n));
    }
  }
  for (int l = 0; l < lanes; ++l) {
    out.line("subgraph lane" + std::to_string(l) + "[" + quoted(out.name("Lane " + std::to_string(l))) + "]");
    for (const std::string &m : members[size_t(l)]) out.line(m, 2);
    out.line("end");
  }
  for (const std::string &link : links) out.line(link);
  return out.g;
}

// One to three loops on a node, of any line and head, beside links to
// and from its neighbours, down or across the page.
Generated swimlaneLoops(Rng &rng) {
  static const std::vector<std::string> arrows = {"-->", "==>", "<-->", "-.->", "--o", "--x"};
  SourceWriter out;
  out.g.source = std::string("swimlane-beta") + (rng.chance(0.5) ? " LR" : " TD") + "\n";
  out.line("subgraph lane0[" + quoted(out.name("Lane")) + "]");
  for (int i = 0; i < 3; ++i) out.line("n" + std::to_string(i) + "[" + quoted(out.name(label(rng, i, plain))) + "]", 2);
  out.line("end");
  out.line("n0 --> n1");
  out.line("n1 --> n2");
  const int loops = rng.between(1, 3);
  for (int k = 0; k < loops; ++k) out.line("n1 " + rng.pick(arrows) + " n1");
  return out.g;
}

// One or two loops on a node of a flowchart, of any line and head, some
// labelled, beside links to and from its neighbours, down or across the
// page. (A third loop on a box a letter wide finds no room clear of the
// links through the box's middle.)
Generated flowchartLoops(Rng &rng) {
  static const std::vector<std::string> arrows = {"-->", "==>", "<-->", "-.->", "--o", "--x", "---"};
  SourceWriter out;
  out.g.source = std::string("flowchart") + (rng.chance(0.5) ? " LR" : " TD") + "\n";
  for (int i = 0; i < 3; ++i) out.line("n" + std::to_string(i) + "[" + quoted(out.name(label(rng, i, plain))) + "]");
  out.line("n0 --> n1");
  out.line("n1 --> n2");
  const int loops = rng.between(1, 2);
  for (int k = 0; k < loops; ++k) {
    const std::string text = rng.chance(0.5) ? "|" + quoted(out.name(label(rng, 10 + k, plain))) + "|" : "";
    out.line("n1 " + rng.pick(arrows) + text + " n1");
  }
  return out.g;
}

// A table with a labelled relationship back to itself, beside another,
// down or across the page.
Generated erLoops(Rng &rng) {
  static const std::vector<std::string> marks = {"||--o{", "}|..|{", "|o--||", "}o--o{"};
  SourceWriter out;
  out.g.source = std::string("erDiagram\n") + (rng.chance(0.5) ? "  direction LR\n" : "");
  out.line("A " + rng.pick(marks) + " B : " + quoted(out.name(label(rng, 0, plain))));
  out.line("A " + rng.pick(marks) + " A : " + quoted(out.name(label(rng, 1, plain))));
  return out.g;
}

// Round nodes in a group, one or two of them linked to the group itself
// (drawn as a loop on the node or a line to its neighbour), and to their
// neighbours and a node outside with every head, down or across the page:
// each line and head ends on the outline as drawn, not on the box round it.
Generated flowchartGroupLinks(Rng &rng) {
  static const std::vector<std::pair<std::string, std::string>> shapes = {
      {"((", "))"}, {"(((", ")))"}, {"([", "])"}, {"(", ")"}, {"[", "]"}};
  static const std::vector<std::string> arrows = {"-->", "==>", "-.->", "--o", "--x", "---"};
  SourceWriter out;
  out.g.source = std::string("flowchart") + (rng.chance(0.5) ? " LR" : " TD") + "\n";
  out.line("subgraph g0 [" + quoted(out.name(label(rng, 9, plain))) + "]");
  for (int i = 0; i < 3; ++i) {
    const auto &[open, close] = rng.pick(shapes);
    out.line("n" + std::to_string(i) + open + quoted(out.name(label(rng, i, plain))) + close, 2);
  }
  out.line("end");
  out.line("n3[" + quoted(out.name(label(rng, 3, plain))) + "]");
  out.line("n0 " + rng.pick(arrows) + " n1");
  out.line("n3 " + rng.pick(arrows) + " n" + std::to_string(rng.below(3)));
  out.line("n" + std::to_string(rng.below(3)) + " " + rng.pick(arrows) + " n2");
  for (int k = rng.between(1, 2); k > 0; --k) out.line("n" + std::to_string(rng.below(3)) + " " + rng.pick(arrows) + " g0");
  return out.g;
}

bool legibility(Invariant i) { return i == Invariant::illegible; }
bool loopFaults(Invariant i) {
  return i == Invariant::headsMeet || i == Invariant::edgeEndAway || i == Invariant::edgesTogether ||
         i == Invariant::arrowheadCovered || i == Invariant::lineThroughText || i == Invariant::labelAway;
}
bool heads(Invariant i) { return i == Invariant::headsMeet; }
bool endsOnOutlines(Invariant i) { return i == Invariant::edgeEndAway || i == Invariant::arrowheadCovered; }

TEST(PartsAndLoopsShapes, PartsStandWithinALegibleWidthAndLoopHeadsApart) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"architecture parts in rows", K::architecture, architectureParts, legibility},
                   {"swimlane parts down the lanes", K::swimlane, swimlaneParts, legibility},
                   {"swimlane loops", K::swimlane, swimlaneLoops, heads}},
                  variants, 0x9a475000ull);
}

// A node's loops leave it apart and nest beside it, their heads and legs
// clear of one another, their labels by them, in flowcharts and ER
// diagrams (an ER loop across the page stands under its table, its label
// beyond it).
TEST(PartsAndLoopsShapes, LoopsStandApartBesideTheirNode) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"flowchart loops", K::flowchart, flowchartLoops, loopFaults}, {"ER loops", K::er, erLoops, loopFaults}},
                  variants, 0x100b5000ull);
}

// Links from a node to its own group, and marks of every kind at round
// outlines, end on the outline drawn.
TEST(PartsAndLoopsShapes, LinksToTheirOwnGroupEndOnTheOutline) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"flowchart links to their own group", DiagramSource::Kind::flowchart, flowchartGroupLinks,
                    endsOnOutlines}},
                  variants, 0x6e0b5000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
