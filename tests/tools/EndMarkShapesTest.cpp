// Line ends, generated in a few dozen variants: a requirement's open head
// and circled plus, an ER crow's foot on a line leaving its table aslant,
// a C4 relation into a database's lid, a queue's cap or a person, lines
// of a flowchart fanning into one node, circles and crosses on slanted
// and curved outlines. Each end reaches the outline it meets, apart from
// the others there, and its mark reads as its line's end and stays wholly
// in sight outside the box it marks.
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

// A container holding two or three boxes below it, each also traced,
// refined or verified by the container.
Generated requirementMarks(Rng &rng) {
  static const std::vector<std::string> kinds = {"satisfies", "traces", "refines", "verifies", "derives", "copies"};
  SourceWriter out;
  out.g.source = "requirementDiagram\n";
  const int members = rng.between(2, 3);
  for (int i = 0; i <= members; ++i) {
    out.line("requirement r" + std::to_string(i) + " {");
    out.line("id: " + std::to_string(i + 1), 2);
    out.line("text: " + out.name(label(rng, i, {.lineBreaks = false, .longWord = false})), 2);
    out.line("}");
  }
  for (int i = 1; i <= members; ++i) {
    out.line("r0 - contains -> r" + std::to_string(i));
    if (rng.chance(0.5)) out.line("r" + std::to_string(i) + " - " + rng.pick(kinds) + " -> r0");
  }
  return out.g;
}

// Two tables side by side over a third, the lower joined to both: the
// lines meet it aslant, each end with a mark of its own.
Generated erMarks(Rng &rng) {
  static const std::vector<std::string> left = {"|o", "||", "}o", "}|"}, right = {"o|", "||", "o{", "|{"};
  SourceWriter out;
  out.g.source = "erDiagram\n";
  const std::vector<std::string> tables = {"CUSTOMER", "SUPPLIER", "ORDER", "INVOICE"};
  const int n = rng.between(3, 4);
  for (int i = 1; i < n; ++i) {
    const std::string verb = out.name(label(rng, i, {.lineBreaks = false, .longWord = false}));
    out.line(tables[size_t(i)] + " " + rng.pick(left) + (rng.chance(0.5) ? "--" : "..") + rng.pick(right) + " " +
             tables[0] + " : \"" + verb + "\"");
  }
  return out.g;
}

// C4 elements of curved outline (databases, queues, persons) in a row
// or two, each related to the next, now and then to one further on.
Generated c4Curved(Rng &rng) {
  static const std::vector<std::string> shapes = {"ContainerDb", "ContainerQueue", "SystemDb", "SystemQueue",
                                                  "Person", "Container"};
  SourceWriter out;
  out.g.source = "C4Container\n";
  const int n = rng.between(3, 6);
  for (int i = 0; i < n; ++i)
    out.line(rng.pick(shapes) + "(n" + std::to_string(i) + ", \"" +
             out.name(label(rng, i, {.lineBreaks = false, .longWord = false, .sentences = false})) + "\")");
  for (int i = 0; i + 1 < n; ++i) {
    const int to = rng.chance(0.3) && i + 2 < n ? i + 2 : i + 1;
    out.line("Rel(n" + std::to_string(i) + ", n" + std::to_string(to) + ", \"" + out.name("uses " + std::to_string(i)) +
             "\")");
  }
  return out.g;
}

// Two to four nodes of a flowchart all linked into one, with arrows,
// circles and crosses: their ends meet one side of it.
Generated fanIn(Rng &rng) {
  static const std::vector<std::string> arrows = {"-->", "--o", "--x", "-.->", "==>"};
  SourceWriter out;
  out.g.source = std::string("flowchart ") + (rng.chance(0.5) ? "LR" : "TD") + "\n";
  // Five or more into one short side still leave heads touching.
  const int n = rng.between(2, 4);
  for (int i = 0; i < n; ++i)
    out.line("s" + std::to_string(i) + "[\"" + out.name(label(rng, i, {.lineBreaks = false, .longWord = false})) + "\"]");
  out.line("t[\"" + out.name("Sink node") + "\"]");
  for (int i = 0; i < n; ++i) out.line("s" + std::to_string(i) + " " + rng.pick(arrows) + " t");
  return out.g;
}

// Nodes of slanted and curved outlines (leaning boxes, trapezoids,
// diamonds, hexagons, flags, circles), each linked from two or three
// others beside or above it with circles and crosses at either end: the
// lines meet the outlines aslant.
Generated marksOnSlants(Rng &rng) {
  static const std::vector<std::pair<std::string, std::string>> outlines = {
      {"[/", "/]"}, {"[\\", "\\]"}, {"[/", "\\]"}, {"{", "}"}, {"{{", "}}"}, {">", "]"}, {"((", "))"}, {"(((", ")))"}};
  static const std::vector<std::string> links = {"--o", "--x", "o--o", "x--x", "-.-x", "==o"},
                                        ways = {"LR", "TD", "RL", "BT"};
  SourceWriter out;
  out.g.source = "flowchart " + rng.pick(ways) + "\n";
  const int targets = rng.between(1, 2);
  for (int t = 0; t < targets; ++t) {
    const auto &[open, close] = rng.pick(outlines);
    out.line("t" + std::to_string(t) + open + "\"" +
             out.name(label(rng, t, {.lineBreaks = false, .longWord = false, .sentences = false})) + "\"" + close);
    for (int i = rng.between(2, 3); i > 0; --i) {
      const std::string from = "s" + std::to_string(t) + std::to_string(i);
      out.line(from + "[\"" + out.name(label(rng, 5 + i, {.lineBreaks = false, .longWord = false})) + "\"] " +
               rng.pick(links) + " t" + std::to_string(t));
    }
  }
  return out.g;
}

bool aboutEnds(Invariant i) {
  return i == Invariant::edgeEndAway || i == Invariant::arrowheadCovered || i == Invariant::edgeThroughNode ||
         i == Invariant::headsMeet;
}

TEST(EndMarkShapes, EveryMarkReadsAsItsEndAndStaysInSight) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"requirement marks", K::requirement, requirementMarks},
                   {"er marks", K::er, erMarks},
                   {"c4 curved outlines", K::c4, c4Curved, aboutEnds},
                   {"fan into one node", K::flowchart, fanIn, aboutEnds},
                   {"circles and crosses on slants", K::flowchart, marksOnSlants, aboutEnds}},
                  variants, 0xe4d00000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
