// Shapes of ER and class diagrams that readers met drawn badly, each
// generated in a few dozen variants: the layout checker finds nothing on
// any of them. ER groups and class namespaces styled by name, with
// relations among their members and to boxes outside, every cardinality at
// either end; class relations of every kind among a few small classes,
// with cardinalities of one or two lines at either end, or labelled;
// requirement relations and ER relationships crowding a few boxes; ER
// relationships back to their own entity; lines beside the rules across
// class boxes and ER tables in a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "diagramcheck/Sources.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> groupNames = {"Shop", "Billing", "Warehouse", "Payments"};
const std::vector<std::string> fills = {"#0d47a1", "#ffe0e0", "#e8f5e9", "#263238"};

// A group styled by name, by `style` or by a class.
void styleGroup(Rng &rng, SourceWriter &out, const std::string &id, bool classDiagram) {
  const std::string fill = rng.pick(fills);
  if (rng.chance(0.5)) {
    out.line("style " + id + " fill:" + fill + (rng.chance(0.5) ? ",stroke:#333" : ""));
    return;
  }
  out.line("classDef tint" + id + " fill:" + fill);
  out.line(classDiagram ? "cssClass \"" + id + "\" tint" + id : "class " + id + " tint" + id);
}

// ER groups holding related entities, styled by name, related to one
// another and to entities outside.
Generated erGroups(Rng &rng) {
  static const std::vector<std::string> relations = {"||--o{", "||--|{", "}o--o{", "|o--||", "||..o{", "}|..|{"};
  static const std::vector<std::string> verbs = {"places", "holds", "pays", "ships", "lists"};
  SourceWriter out;
  out.g.source = "erDiagram\n";
  if (rng.chance(0.3)) out.line("direction LR");
  out.line(out.name("CUSTOMER") + " ||--o{ " + out.name("ORDER") + " : " + out.name("places"));
  const int groups = rng.between(1, 2);
  std::vector<std::string> members{"CUSTOMER", "ORDER"}, ids;
  for (int g = 0; g < groups; ++g) {
    const std::string id = groupNames[size_t(g)];
    ids.push_back(id);
    const bool titled = rng.chance(0.3);
    out.line("subgraph " + id + (titled ? " [" + out.name(id + " floor") + "]" : ""));
    if (!titled) out.name(id);
    const int n = rng.between(1, 3);
    for (int i = 0; i < n; ++i) {
      const std::string e = out.name(id == "Shop" ? "ITEM" + std::to_string(i) : "E" + std::to_string(g) + std::to_string(i));
      if (rng.chance(0.4)) {
        out.line(e + " {", 2);
        out.line("string id PK", 3);
        out.line("int amount", 3);
        out.line("}", 2);
      } else {
        out.line(e, 2);
      }
      members.push_back(e);
    }
    out.line("end");
  }
  // Relations between members, inside a group and across.
  for (int r = rng.between(1, 3); r > 0; --r) {
    const std::string &a = members[2 + rng.below(members.size() - 2)], &b = rng.pick(members);
    if (a == b) continue;
    out.line(a + " " + rng.pick(relations) + " " + b + " : " + out.name(rng.pick(verbs) + std::to_string(r)));
  }
  for (const std::string &id : ids) styleGroup(rng, out, id, false);
  return out.g;
}

// Class namespaces styled by name, with relations among their members and
// to a class outside.
Generated classNamespaces(Rng &rng) {
  static const std::vector<std::string> relations = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--", ".."};
  SourceWriter out;
  out.g.source = "classDiagram\n";
  if (rng.chance(0.4)) out.line(std::string("direction ") + (rng.chance(0.5) ? "LR" : "TB"));
  const int groups = rng.between(1, 2);
  std::vector<std::string> classes, ids;
  for (int g = 0; g < groups; ++g) {
    const std::string id = out.name(groupNames[size_t(g) + 1]);
    ids.push_back(id);
    out.line("namespace " + id + " {");
    for (int i = rng.between(1, 3); i > 0; --i) {
      const std::string c = out.name(id.substr(0, 3) + "Class" + std::to_string(i));
      if (rng.chance(0.4)) {
        out.line("class " + c + " {", 2);
        out.line("+int amount", 3);
        out.line("+pay() bool", 3);
        out.line("}", 2);
      } else {
        out.line("class " + c, 2);
      }
      classes.push_back(c);
    }
    out.line("}");
  }
  out.line("class " + out.name("Order"));
  classes.push_back("Order");
  for (int r = rng.between(1, 3); r > 0; --r) {
    const std::string &a = rng.pick(classes), &b = rng.pick(classes);
    if (a == b) continue;
    out.line(a + " " + rng.pick(relations) + " " + b + (rng.chance(0.4) ? " : " + out.name("uses" + std::to_string(r)) : ""));
  }
  for (const std::string &id : ids) styleGroup(rng, out, id, true);
  return out.g;
}

// Class relations of every kind with a cardinality at one or both ends,
// some of two lines, some relations labelled.
Generated classCardinalities(Rng &rng) {
  static const std::vector<std::string> relations = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--", "..",
                                                     "--|>", "--*", "--o"};
  static const std::vector<std::string> counts = {"1", "*", "0..1", "0..*", "1..*", "many"};
  static const std::vector<std::string> words = {"refers to", "validate input data", "owns", "uses"};
  SourceWriter out;
  out.g.source = "classDiagram\n";
  out.line(std::string("direction ") + (rng.chance(0.5) ? "LR" : "TB"));
  const int classes = rng.between(3, 4);
  for (int c = 0; c < classes; ++c) out.line("class " + out.name("C" + std::to_string(c)));
  auto count = [&] {
    std::string c = rng.pick(counts);
    out.name(c);
    if (rng.chance(0.2)) c += "<br>" + std::string(rng.chance(0.5) ? "exactly" : "at most");
    return "\"" + c + "\"";
  };
  // Three to five relations, a pair of classes joined at most twice.
  const int links = rng.between(3, 5);
  std::vector<int> joined(size_t(classes * classes));
  for (int r = 0; r < links; ++r) {
    const int a = int(rng.below(size_t(classes))), b = (a + 1 + int(rng.below(size_t(classes - 1)))) % classes;
    if (++joined[size_t(std::min(a, b) * classes + std::max(a, b))] > 2) continue;
    const int ends = int(rng.below(3));  // 0 both, 1 the first, 2 the second
    std::string line = "C" + std::to_string(a) + (ends != 2 ? " " + count() : "") + " " + rng.pick(relations) +
                       (ends != 1 ? " " + count() : "") + " C" + std::to_string(b);
    if (rng.chance(0.5)) line += " : " + out.name(words[size_t(r) % words.size()]);
    out.line(line);
  }
  return out.g;
}

// Five to nine classes, some with members, joined by one or two labelled
// relations of every kind each: each label stands by its own line.
Generated classLabels(Rng &rng) {
  static const std::vector<std::string> relations = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--", ".."};
  static const std::vector<std::string> verbs = {"places", "holds", "pays", "ships", "lists", "checks"};
  SourceWriter out;
  out.g.source = "classDiagram\n";
  if (rng.chance(0.5)) out.line(std::string("direction ") + (rng.chance(0.5) ? "LR" : "TB"));
  const int classes = rng.between(5, 9);
  for (int c = 0; c < classes; ++c) {
    const std::string id = "K" + std::to_string(c);
    out.shows(id, out.name(id));
    if (rng.chance(0.4)) {
      out.line("class " + id + " {");
      out.line("+int amount", 2);
      out.line("+pay() bool", 2);
      out.line("}");
    } else {
      out.line("class " + id);
    }
  }
  // One relation a pair: the checker tells a label's line by the texts of
  // its ends.
  std::vector<bool> joined(size_t(classes * classes));
  for (int r = rng.between(classes, 2 * classes); r > 0; --r) {
    const int a = int(rng.below(size_t(classes))), b = (a + 1 + int(rng.below(size_t(classes - 1)))) % classes;
    if (joined[size_t(std::min(a, b) * classes + std::max(a, b))]) continue;
    joined[size_t(std::min(a, b) * classes + std::max(a, b))] = true;
    const std::string from = "K" + std::to_string(a), to = "K" + std::to_string(b);
    const std::string verb = rng.pick(verbs) + (rng.chance(0.3) ? " the " + rng.pick(verbs) : "");
    out.line(from + " " + rng.pick(relations) + " " + to + " : " + out.linkLabel(verb + " " + std::to_string(r), from, to));
  }
  return out.g;
}

// Requirements and elements joined by relations of every kind, several
// into one box from above, below and beside: each relation ends on a place
// of the box's outline of its own, where the layout routed it.
Generated requirementFans(Rng &rng) {
  static const std::vector<std::string> kinds = {"contains", "copies", "derives", "satisfies", "verifies", "refines", "traces"};
  SourceWriter out;
  out.g.source = "requirementDiagram\n";
  if (rng.chance(0.3)) out.line("direction LR");
  const int boxes = rng.between(6, 10);
  for (int i = 0; i < boxes; ++i) {
    const std::string id = "r" + std::to_string(i);
    if (rng.chance(0.4)) {
      out.line("element " + out.name(id) + " {");
      out.line("type: \"" + out.name("part " + std::to_string(i)) + "\"", 2);
    } else {
      out.line("requirement " + out.name(id) + " {");
      out.line("id: " + std::to_string(i), 2);
      out.line("text: " + out.name("need " + std::to_string(i)), 2);
    }
    out.line("}");
  }
  // Most relations end at one of the first three boxes, some pairs joined twice.
  for (int r = rng.between(boxes, 2 * boxes); r > 0; --r) {
    const int b = rng.chance(0.5) ? int(rng.below(3)) : int(rng.below(size_t(boxes)));
    const int a = (b + 1 + int(rng.below(size_t(boxes - 1)))) % boxes;
    out.line("r" + std::to_string(a) + " - " + rng.pick(kinds) + " -> r" + std::to_string(b));
  }
  return out.g;
}

// Entities with many relationships into one of them, every cardinality at
// either end: the markers on a crowded side stand apart.
Generated erFans(Rng &rng) {
  static const std::vector<std::string> relations = {"||--o{", "||--|{", "}o--o{", "|o--||", "||..o{", "}|..|{"};
  SourceWriter out;
  out.g.source = "erDiagram\n";
  if (rng.chance(0.3)) out.line("direction LR");
  const int entities = rng.between(4, 7);
  for (int i = 0; i < entities; ++i) out.name("E" + std::to_string(i));
  // Most into the first two, some pairs joined twice.
  for (int r = rng.between(entities, 2 * entities); r > 0; --r) {
    const int b = rng.chance(0.5) ? int(rng.below(2)) : int(rng.below(size_t(entities)));
    const int a = (b + 1 + int(rng.below(size_t(entities - 1)))) % entities;
    out.line("E" + std::to_string(a) + " " + rng.pick(relations) + " E" + std::to_string(b) + " : " +
             out.name("r" + std::to_string(r)));
  }
  return out.g;
}

// Entities related to themselves, every cardinality at either end, some
// with attributes, in a chain of relationships: a loop's markers stand
// clear of one another and its label by it.
Generated erLoops(Rng &rng) {
  static const std::vector<std::string> relations = {"||--o{", "||--|{", "}o--o{", "|o--||", "||..o{", "}|..|{"};
  SourceWriter out;
  out.g.source = "erDiagram\n";
  if (rng.chance(0.3)) out.line("direction LR");
  const int entities = rng.between(2, 4);
  for (int i = 0; i < entities; ++i) {
    const std::string e = out.name("E" + std::to_string(i));
    if (rng.chance(0.5)) {
      out.line(e + " {");
      for (int a = rng.between(1, 4); a > 0; --a) out.line("int " + out.name("n" + std::to_string(a)), 2);
      out.line("}");
    }
    out.line(e + " " + rng.pick(relations) + " " + e + " : " + out.name("self" + std::to_string(i)));
    if (i > 0) out.line("E" + std::to_string(i - 1) + " " + rng.pick(relations) + " " + e + " : " + out.name("r" + std::to_string(i)));
  }
  return out.g;
}

// A short class related to itself twice, below a class with a member that
// is related to itself twice too and sends it a headed line and a plain
// one: the short class's loops stand on the side it keeps for them, not
// by its corners where the headed line ends.
Generated classLoops(Rng &rng) {
  static const std::vector<std::string> heads = {"..>", "-->", "<|--", "*--", "o--"};
  SourceWriter out;
  out.g.source = "classDiagram\n";
  if (rng.chance(0.5)) out.line(rng.chance(0.5) ? "direction LR" : "direction BT");
  out.shows("C0", out.name("C0"));
  out.shows("C1", out.name("C1"));
  out.line("class C0 {");
  out.line("+" + out.name("n0() bool"), 2);
  out.line("}");
  out.line("class C1");
  out.line("C0 -- \"*\" C1 : " + out.linkLabel("update 200", "C0", "C1"));
  out.line("C0 " + rng.pick(heads) + " C1");
  out.line("C1 <--> C1");
  out.line("C0 <|--|> C0");
  out.line("C1 <|--|> C1");
  return out.g;
}

// Classes and entities with members in a row left to right, each joined to
// its neighbour by one or two labelled relations: lines leave the boxes'
// sides beside the lines ruled across them (compartments, attribute rows),
// where a line at a rule's height reads as the rule running on.
Generated ruledRow(Rng &rng, bool classes) {
  static const std::vector<std::string> classRelations = {"<|--", "*--", "o--", "-->", "..>", "--"};
  static const std::vector<std::string> erRelations = {"||--o{", "||--|{", "}o--o{", "|o--||", "||..o{"};
  SourceWriter out;
  out.g.source = classes ? "classDiagram\n" : "erDiagram\n";
  out.line("direction LR");
  const int count = rng.between(3, 5);
  for (int i = 0; i < count; ++i) {
    const std::string id = (classes ? "K" : "E") + std::to_string(i);
    const std::string name = classes ? "class " + id : out.name(id);
    if (classes) out.shows(id, out.name(id));
    out.line(name + " {");
    for (int m = rng.between(1, 4); m > 0; --m) {
      const std::string member = "n" + std::to_string(i) + std::to_string(m);
      out.line(classes ? "+int " + member : "int " + out.name(member), 2);
    }
    if (classes && rng.chance(0.6)) out.line("+pay() bool", 2);
    out.line("}");
  }
  for (int i = 1; i < count; ++i)
    for (int k = rng.between(1, 2); k > 0; --k) {
      const std::string a = (classes ? "K" : "E") + std::to_string(i - 1), b = (classes ? "K" : "E") + std::to_string(i);
      const std::string relation = rng.pick(classes ? classRelations : erRelations);
      const std::string label = "r" + std::to_string(i) + std::to_string(k);
      out.line(a + " " + relation + " " + b + " : " + (classes ? out.linkLabel(label, a, b) : out.name(label)));
    }
  return out.g;
}

Generated classRow(Rng &rng) { return ruledRow(rng, true); }
Generated erRow(Rng &rng) { return ruledRow(rng, false); }

bool ruleFindings(Invariant i) { return i == Invariant::lineThroughText || i == Invariant::edgeEndAway; }

bool loopFindings(Invariant i) {
  return i == Invariant::edgeEndAway || i == Invariant::headsMeet || i == Invariant::labelAway;
}

bool endFindings(Invariant i) {
  return i == Invariant::edgeEndAway || i == Invariant::edgesTogether || i == Invariant::headsMeet;
}

bool labelFindings(Invariant i) { return i == Invariant::labelAway || i == Invariant::lineThroughText; }

TEST(UmlRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"ER groups styled by name", K::er, erGroups},
                   {"class namespaces styled by name", K::classDiagram, classNamespaces},
                   {"class cardinalities", K::classDiagram, classCardinalities},
                   // Their labels, and those of the checker's own class
                   // diagrams (many classes, namespaces, long labels): their
                   // other findings are the layout check's to count.
                   {"class relation labels", K::classDiagram, classLabels, labelFindings},
                   {"class diagram labels", K::classDiagram, classSource, labelFindings},
                   {"ER diagram labels", K::er, erSource, labelFindings},
                  // Their lines' ends and marks, crowding a few boxes.
                  {"requirement relations into few boxes", K::requirement, requirementFans, endFindings},
                  {"ER relationships into one entity", K::er, erFans, endFindings},
                  {"ER relationships back to their entity", K::er, erLoops, loopFindings},
                  {"a short class related to itself twice", K::classDiagram, classLoops, loopFindings},
                  // Lines beside the rules across boxes in a row.
                  {"class boxes in a row", K::classDiagram, classRow, ruleFindings},
                  {"ER tables in a row", K::er, erRow, ruleFindings}},
                  variants, 0x0e1a0000ull);
}

// An ER diagram across the page whose label the layout set where two
// lines met, the curve of its own cutting that corner: the label stands
// on its own line as drawn, with no other line under it.
TEST(UmlRowShapes, AnERLabelStandsOnItsOwnLine) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::string source = R"(erDiagram
  direction LR
  INTEROPERABILITYCONSIDERATIONS0 {
    string n5
  }
  E2 {
    string n4 "route index 4"
  }
  E4 {
    int n3 FK
    string n4
  }
  E5 {
    string n1 FK
  }
  E7 {
    int n0 PK "check ledger review account queue ship queue invoice route cache 0"
    string n1 FK
  }
  INTEROPERABILITYCONSIDERATIONS0 }|..|{ E1 : "cache render index token route index fetch queue report check 200"
  E1 }|..|{ E2 : "order report ledger 201"
  E1 }o--o{ E3 : "render payment 202"
  E2 }o--o{ E6 : "queue 203"
  E1 }o--o{ E7 : "token 204"
  INTEROPERABILITYCONSIDERATIONS0 }o--o{ E6 : "Interoperabilityconsiderations205withoutanyspaces"
  E6 ||--o{ E5 : "注文 確認 206"
  E1 ||--o{ INTEROPERABILITYCONSIDERATIONS0 : "order client store 207"
  E7 |o--|| E4 : "A"
)";
  const Generated g{source, {{"order client store 207", "", "E1", "INTEROPERABILITYCONSIDERATIONS0"}}};
  for (const Finding &f : checkGenerated(DiagramSource::Kind::er, g))
    EXPECT_FALSE(labelFindings(f.invariant)) << invariantName(f.invariant) << ": " << f.detail;
}

}  // namespace
}  // namespace lumard::diagramcheck
