// Shapes of state diagrams that readers met drawn badly, each generated in
// a few dozen variants: the layout checker finds nothing on any of them.
// Composites, with and without concurrent regions, entered, left and
// crossed by labelled transitions, opposite transitions between the same
// two states; composites under titles far wider than their members, in one
// region or several; the heads of transitions that meet a state aslant;
// lines leaving described states beside their rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "diagramcheck/Sources.h"
#include "engine/style/FontCatalog.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> words = {"reset to m4", "leave", "retry", "finish the batch", "cancel", "go", "undo"};
const std::vector<std::string> wideTitles = {"Order processing in the fulfilment centre of the northern region",
                                             "Accounts and payments of retail customers",
                                             "Backend services of the shop"};

std::string member(int i) { return "M" + std::to_string(i); }

// The members of composite "Comp", in one region or two, chained with now
// and then a branch, and a pair of opposite transitions in some region.
void members(Rng &rng, SourceWriter &out, int count, bool regions) {
  const int split = regions ? std::max(1, count / 2) : count;
  auto chain = [&](int first, int end) {
    if (end - first == 1) out.line(member(first), 2);
    for (int i = first + 1; i < end; ++i)
      out.line(member(rng.chance(0.3) ? first + int(rng.below(size_t(i - first))) : i - 1) + " --> " + member(i), 2);
    if (end - first >= 2 && rng.chance(0.4)) {
      const int a = first + int(rng.below(size_t(end - first - 1)));
      out.line(member(a + 1) + " --> " + member(a) + (rng.chance(0.5) ? " : " + out.name("back" + std::to_string(a)) : ""),
               2);
    }
  };
  for (int i = 0; i < count; ++i) out.name(member(i));
  chain(0, split);
  if (!regions) return;
  out.line("--", 2);
  chain(split, count);
}

// A composite of a few members, left to right or top to bottom, perhaps in
// two concurrent regions, perhaps under a wide title; labelled transitions
// from it to a member, from a member out to it, into it and out of it,
// and now and then back the opposite way between the same two states.
Generated compositeTransitions(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  if (rng.chance(0.5)) out.line("direction LR");
  const bool wide = rng.chance(0.25);
  if (wide) out.line("state \"" + out.name(rng.pick(wideTitles)) + "\" as Comp {");
  else out.line("state " + out.name("Comp") + " {");
  const int count = rng.between(3, 6);
  members(rng, out, count, rng.chance(0.4));
  out.line("}");
  out.line("[*] --> Comp");
  int k = 0;
  auto said = [&] {
    ++k;
    return " : " + out.name(words[size_t(k) % words.size()] + std::to_string(k));
  };
  auto any = [&] { return member(int(rng.below(size_t(count)))); };
  out.line("Comp --> " + any() + said());
  if (rng.chance(0.7)) out.line(any() + " --> Comp" + (rng.chance(0.8) ? said() : ""));
  out.line("Comp --> " + out.name("Done") + (rng.chance(0.6) ? said() : ""));
  if (rng.chance(0.4)) out.line("Done --> Comp" + (rng.chance(0.7) ? said() : ""));
  if (rng.chance(0.4)) out.line(out.name("Idle") + " --> Comp" + said());
  if (rng.chance(0.3)) out.line("Idle --> " + any() + said());
  out.line("Done --> [*]");
  return out.g;
}

// A composite whose title is far wider than its members: two to four of
// them, in one region or two, entered and left from outside, some
// transitions labelled, some opposite.
Generated wideTitle(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  if (rng.chance(0.3)) out.line("direction LR");
  if (rng.chance(0.7)) out.line("[*] --> P");
  std::string title = rng.pick(wideTitles);
  out.g.elements.push_back({title, ""});
  if (rng.chance(0.2)) title += "<br>" + out.name("and its partners");
  out.line("state \"" + title + "\" as P {");
  const int count = rng.between(2, 4);
  const bool regions = count >= 3 && rng.chance(0.4);
  if (!regions && rng.chance(0.5)) {
    out.line(out.name("Entered") + " --> " + out.name("Confirmed"), 2);
    if (rng.chance(0.4)) out.line("Confirmed --> Entered : " + out.name("undo"), 2);
    if (count > 2) out.line("Confirmed --> " + out.name("Paid"), 2);
  } else {
    for (int i = 0; i < count; ++i) out.name(member(i));
    out.line(member(0) + " --> " + member(1), 2);
    if (regions) out.line("--", 2);
    for (int i = 2; i < count; ++i) out.line(member(i - 1 - regions) + " --> " + member(i), 2);
  }
  out.line("}");
  if (rng.chance(0.7)) out.line("P --> [*]");
  if (rng.chance(0.4)) out.line(out.name("Shipped") + " --> P" + (rng.chance(0.5) ? " : " + out.name("return") : ""));
  if (rng.chance(0.4)) out.line("P --> " + out.name("Archived") + (rng.chance(0.5) ? " : " + out.name("ship") : ""));
  return out.g;
}

// A composite under a wide title holding two or three concurrent regions
// of one to three states each, in any direction, entered and left from
// outside, now and then a member reached from outside or a labelled
// transition inside a region.
Generated wideTitleRegions(Rng &rng) {
  static const std::vector<std::string> directions = {"", "direction LR\n", "direction BT\n"};
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n" + rng.pick(directions);
  if (rng.chance(0.7)) out.line("[*] --> P");
  const std::string title = rng.pick(wideTitles);
  out.g.elements.push_back({title, ""});
  out.line("state \"" + title + "\" as P {");
  int m = 0;
  for (int r = rng.between(2, 3); r > 0; --r) {
    if (m > 0) out.line("--", 2);
    const int count = rng.between(1, 3);
    for (int i = 0; i < count; ++i) out.name(member(m + i));
    if (count == 1) out.line(member(m), 2);
    for (int i = 1; i < count; ++i)
      out.line(member(m + i - 1) + " --> " + member(m + i) + (rng.chance(0.3) ? " : " + out.name(rng.pick(words)) : ""),
               2);
    m += count;
  }
  out.line("}");
  if (rng.chance(0.6)) out.line("P --> " + out.name("Archived") + (rng.chance(0.5) ? " : " + out.name("ship") : ""));
  if (rng.chance(0.3)) out.line(out.name("Shipped") + " --> " + member(int(rng.below(size_t(m)))));
  return out.g;
}

// States with a line of description each, in a row left to right, joined
// by labelled transitions to their neighbours and back: a line leaves a
// state's side where its name and description part.
Generated describedRow(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  out.line("direction LR");
  const int count = rng.between(3, 5);
  for (int i = 0; i < count; ++i) {
    const std::string id = "S" + std::to_string(i);
    out.shows(id, out.name(id));
    if (rng.chance(0.8)) out.line(id + " : " + out.name(rng.pick(words) + " " + std::to_string(i)));
  }
  for (int i = 1; i < count; ++i) {
    const std::string a = "S" + std::to_string(i - 1), b = "S" + std::to_string(i);
    out.line(a + " --> " + b + " : " + out.linkLabel("go" + std::to_string(i), a, b));
    if (rng.chance(0.3)) out.line(b + " --> " + a + " : " + out.linkLabel("back" + std::to_string(i), b, a));
  }
  return out.g;
}

// A state `id` showing `text`, `depth` deep.
void state(SourceWriter &out, const std::string &id, const std::string &text, int depth) {
  out.line("state \"" + out.name(out.shows(id, text)) + "\" as " + id, depth);
}

// A state `id` named by its id and described by `text`.
void described(SourceWriter &out, const std::string &id, const std::string &text, int depth) {
  out.shows(id, out.name(id));
  out.line(id + " : " + out.name(text), depth);
}

// A transition from `a` to `b` labelled `text`.
void say(SourceWriter &out, const std::string &a, const std::string &b, const std::string &text) {
  out.line(a + " --> " + b + " : " + out.linkLabel(text, a, b));
}

std::string number(Rng &rng, int low = 100, int high = 999) { return std::to_string(rng.between(low, high)); }

// Left to right, a member of one composite joined to a member of another,
// which the first composite's own line also reaches: one line crosses the
// gap to come in over the member's side, the other, from the composite's
// frame, heads for it aslant over that same side.
Generated intoAMemberTwice(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  out.line("direction LR");
  state(out, "n4", "fetch 4", 1);
  out.line("state \"" + out.name("signal check report " + number(rng, 10, 199)) + "\" as c0 {");
  out.line("[*] --> n1", 2);
  out.line("state n7 <<choice>>", 2);
  out.line("}");
  out.line("state \"" + out.name("token signal 101") + "\" as c1 {");
  state(out, "n6", "ship 6", 2);
  out.line("}");
  out.line("state \"" + out.name("render index client 102") + "\" as c2 {");
  out.line("[*] --> n2", 2);
  state(out, "n2", "Interoperabilityconsiderations" + number(rng, 1, 9) + "withoutanyspaces", 2);
  out.line("}");
  out.line("n0 --> n1");
  out.line("n1 --> n2");
  say(out, "n1", "n4", "client report review token review review update check payment ship " + number(rng, 100, 999));
  say(out, "n2", "n5", "order 201");
  out.line("n1 --> n6");
  out.line("n2 --> n7");
  out.line("n5 --> n8");
  say(out, "n1", "n7", "queue account cache 203");
  out.line("n8 --> n10");
  out.line("c0 --> n2");
  out.line("n8 --> c0");
  return out.g;
}

// Left to right, a state in a composite nested in another that one line
// reaches across the gaps and down beside its side, while another heads
// for that side aslant from a state beside it: the line aslant passes
// between the way down and the state, clear of the way's turn off its
// track.
Generated aslantBesideAWayIn(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  out.line("direction LR");
  described(out, "n0", "Größe café 400", 1);
  described(out, "n19", "Interoperabilityconsiderations419withoutanyspaces", 1);
  out.line("state \"" + out.name("payment check order ledger token index cache signal " + number(rng)) + "\" as c0 {");
  out.line("state n21 <<fork>>", 2);
  state(out, "n23", "signal fetch review order order update check route queue merge server ledger ship 23", 2);
  state(out, "n26", "Interoperabilityconsiderations26withoutanyspaces", 2);
  out.line("state \"" + out.name("queue order render " + number(rng)) + "\" as c2 {", 2);
  out.line("[*] --> n3", 3);
  state(out, "n3", "render server check 3", 3);
  described(out, "n9", "queue merge account 409", 3);
  described(out, "n11", "server invoice ledger 411", 3);
  state(out, "n12", "review 12", 3);
  state(out, "n15", "account queue report 15", 3);
  out.line("}", 2);
  out.line("}");
  out.line("state \"" + out.name("X") + "\" as c1 {");
  out.line("[*] --> n14", 2);
  described(out, "n24", "render render 424", 2);
  state(out, "n29", "Interoperabilityconsiderations29withoutanyspaces", 2);
  out.line("}");
  out.line("[*] --> n0");
  for (const char *link : {"n0 --> n3", "n1 --> n5", "n0 --> n8", "n0 --> n9", "n9 --> n11"}) out.line(link);
  say(out, "n5", "n12", "render review " + number(rng));
  say(out, "n4", "n13", "report index fetch " + number(rng));
  out.line("n9 --> n14");
  say(out, "n4", "n15", "token store signal " + number(rng));
  for (const char *link : {"n0 --> n19", "n0 --> n20", "n14 --> n21"}) out.line(link);
  say(out, "n11", "n23", "X");
  say(out, "n23", "n27", "queue update " + number(rng));
  out.line("n20 --> n19");
  say(out, "n15", "n19", "token client merge update queue client ledger ledger payment fetch server merge queue " + number(rng));
  out.line("n24 --> n11");
  say(out, "n27", "n14", "token client route " + number(rng));
  out.line("n19 --> c1");
  return out.g;
}

// Left to right, a choice in a composite nested in another that lines
// from states of a composite far below reach, more than its short flank
// holds apart, while another line crosses the gap beside them.
Generated intoAChoiceFromAfar(Rng &rng) {
  SourceWriter out;
  out.g.source = "stateDiagram-v2\n";
  out.line("direction LR");
  out.line("state \"" + out.name("Interoperabilityconsiderations" + number(rng) + "withoutanyspaces") + "\" as c0 {");
  out.line("state \"" + out.name("invoice " + number(rng)) + "\" as c1 {", 2);
  state(out, "n9", "index render<br>review 9", 3);
  state(out, "n18", "account invoice 18", 3);
  out.line("state n21 <<choice>>", 3);
  out.line("}", 2);
  out.line("}");
  out.line("state \"" + out.name("fetch " + number(rng)) + "\" as c2 {");
  out.line("[*] --> n13", 2);
  described(out, "n15", "signal " + number(rng), 2);
  state(out, "n26", "ledger 26", 2);
  out.line("}");
  for (const char *link : {"n9 --> n17", "n18 --> n21", "n15 --> n17", "n26 --> n21", "n13 --> n21"}) out.line(link);
  return out.g;
}

bool lineFindings(Invariant i) { return i == Invariant::lineThroughText; }

bool linesTogether(Invariant i) { return i == Invariant::edgesTogether; }

bool coveredHeads(Invariant i) { return i == Invariant::arrowheadCovered; }

TEST(StateRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"state composite transitions", K::state, compositeTransitions},
                   {"state composite under a wide title", K::state, wideTitle},
                   {"state regions under a wide title", K::state, wideTitleRegions},
                   // The heads of the checker's own state diagrams, which
                   // lines meet aslant: their other findings are the layout
                   // check's to count.
                   {"state diagram heads", K::state, stateSource, coveredHeads},
                   {"described states in a row", K::state, describedRow, lineFindings},
                   {"a member reached twice from beyond", K::state, intoAMemberTwice, linesTogether},
                   {"a line aslant beside a way in", K::state, aslantBesideAWayIn, linesTogether},
                   {"lines from afar into a choice", K::state, intoAChoiceFromAfar, linesTogether}},
                  variants, 0x57a70000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
