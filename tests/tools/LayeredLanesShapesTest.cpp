// Shapes of the kinds the layered layout places where lines ran along one
// another: a row of nodes whose links fan out far across to a row below
// (crossing, two ways, some over more ranks than one), so that many long
// legs share the gap between two ranks. Each line keeps a track of its
// own there and a port of its own on its node: no two run together and
// no two heads meet. Flowcharts in every direction, agent flows, state,
// class, entity and requirement diagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 12;

const std::vector<std::string> words = {"Orders", "Ledger", "Payments", "Search index", "Mailer", "Invoices",
                                        "Stock",  "Users",  "Reports",  "Audit trail",  "Cache",  "Gateway"};

// Which upper node links to which lower one: each upper node to one far
// across, reversed order, so that the legs cross in one gap; a few more
// at random, some of them two ranks down through a middle node.
struct Fan {
  int top, bottom;
  std::vector<std::pair<int, int>> links;  // (upper, lower)
  bool middle;                              // a node between the rows
};

Fan fan(Rng &rng) {
  Fan f{rng.between(3, 5), rng.between(3, 5), {}, rng.chance(0.5)};
  for (int i = 0; i < f.top; ++i) f.links.push_back({i, (f.bottom - 1 - i % f.bottom + f.bottom) % f.bottom});
  for (int extra = rng.between(1, 3); extra > 0; --extra)
    f.links.push_back({int(rng.below(size_t(f.top))), int(rng.below(size_t(f.bottom)))});
  return f;
}

std::string upper(int i) { return "u" + std::to_string(i); }
std::string lower(int i) { return "l" + std::to_string(i); }

Generated flowchartFan(Rng &rng, const std::string &header) {
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = header + "\n";
  for (int i = 0; i < f.top; ++i) out.line(upper(i) + "[\"" + out.name(words[size_t(i)]) + "\"]");
  for (int i = 0; i < f.bottom; ++i) out.line(lower(i) + "[\"" + out.name(words[size_t(6 + i)]) + "\"]");
  // The middle node pushes the lower row a rank down under its first link.
  if (f.middle) out.line(upper(0) + " --> m[\"" + out.name("Queue") + "\"] --> " + lower(0));
  for (const auto &[a, b] : f.links) out.line(upper(a) + (rng.chance(0.3) ? " <--> " : " --> ") + lower(b));
  return out.g;
}

Generated flowchartDown(Rng &rng) { return flowchartFan(rng, "flowchart TD"); }
Generated flowchartUp(Rng &rng) { return flowchartFan(rng, "flowchart BT"); }
Generated flowchartAcross(Rng &rng) { return flowchartFan(rng, "flowchart LR"); }

Generated agentFan(Rng &rng) {
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = "agentflow-beta\n";
  out.line("flow Work");
  for (int i = 0; i < f.top; ++i) out.line(upper(i) + "[\"" + out.name(words[size_t(i)]) + "\"]", 2);
  for (int i = 0; i < f.bottom; ++i) out.line(lower(i) + "[\"" + out.name(words[size_t(6 + i)]) + "\"]", 2);
  out.line("end");
  for (const auto &[a, b] : f.links) out.line(upper(a) + " --> " + lower(b));
  return out.g;
}

Generated stateFan(Rng &rng) {
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  for (int i = 0; i < f.top; ++i) out.line("state \"" + out.name(words[size_t(i)]) + "\" as " + upper(i));
  for (int i = 0; i < f.bottom; ++i) out.line("state \"" + out.name(words[size_t(6 + i)]) + "\" as " + lower(i));
  for (int i = 0; i < f.top; ++i) out.line("[*] --> " + upper(i));
  for (const auto &[a, b] : f.links) out.line(upper(a) + " --> " + lower(b));
  return out.g;
}

Generated classFan(Rng &rng) {
  static const std::vector<std::string> relations = {"<|--", "*--", "o--", "-->", "..>", "..|>"};
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = "classDiagram\n";
  for (int i = 0; i < f.top; ++i) out.line("class " + out.name("Up" + std::to_string(i)));
  for (int i = 0; i < f.bottom; ++i) out.line("class " + out.name("Down" + std::to_string(i)));
  for (const auto &[a, b] : f.links)
    out.line("Up" + std::to_string(a) + " " + rng.pick(relations) + " Down" + std::to_string(b));
  return out.g;
}

Generated erFan(Rng &rng) {
  static const std::vector<std::string> relations = {"||--o{", "|o--|{", "}|..|{", "||--||"};
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = "erDiagram\n";
  for (int i = 0; i < f.top; ++i) out.name("UP" + std::to_string(i));
  for (int i = 0; i < f.bottom; ++i) out.name("DOWN" + std::to_string(i));
  for (const auto &[a, b] : f.links)
    out.line("UP" + std::to_string(a) + " " + rng.pick(relations) + " DOWN" + std::to_string(b) + " : has");
  return out.g;
}

Generated requirementFan(Rng &rng) {
  const Fan f = fan(rng);
  SourceWriter out;
  out.g.source = "requirementDiagram\n";
  for (int i = 0; i < f.top; ++i) {
    out.line("requirement " + upper(i) + " {");
    out.line("id: " + std::to_string(i), 2);
    out.line("text: " + out.name(words[size_t(i)]), 2);
    out.line("}");
  }
  for (int i = 0; i < f.bottom; ++i) {
    out.line("element " + lower(i) + " {");
    out.line("type: " + out.name(words[size_t(6 + i)]), 2);
    out.line("}");
  }
  for (const auto &[a, b] : f.links) out.line(lower(b) + " - satisfies -> " + upper(a));
  return out.g;
}

bool together(Invariant i) { return i == Invariant::edgesTogether || i == Invariant::headsMeet; }

TEST(LayeredLanesShapes, LongLegsAcrossOneGapKeepTracksAndPortsOfTheirOwn) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"flowchart fan down", K::flowchart, flowchartDown, together},
                   {"flowchart fan up", K::flowchart, flowchartUp, together},
                   {"flowchart fan across", K::flowchart, flowchartAcross, together},
                   {"agent flow fan", K::unknown, agentFan, together},
                   {"state fan", K::state, stateFan, together},
                   {"class fan", K::classDiagram, classFan, together},
                   {"entity fan", K::er, erFan, together},
                   {"requirement fan", K::requirement, requirementFan, together}},
                  variants, 0x1a4e0000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
