// Shapes that once drew wrongly read cleanly now: variants of each are
// generated, laid out, and the layout checker finds nothing in them.
// Timeline colons inside addresses, ratios and times; a section name far
// wider than its one period, alone or in a row of periods a page shrinks;
// event-model flows to later frames past the boxes between, a read
// model's flow to the next frame, and long flows that would cross at a
// shallow angle; grammars of hundreds of rules; loops
// nested in loops or round choices, where the track runs on through the
// lead-ins at a fork; a choice whose next branch forks again just under
// the row of boxes above it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 30;

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Periods whose events hold colons that split nothing.
Generated timelineColons(Rng &rng) {
  SourceWriter out;
  out.g.source = "timeline\n";
  const std::vector<std::string> whole = {"Docs at https://example.com/notes", "Ratio 3:1 reached", "Meet at 10:30",
                                          "Mirror at ftp://files.example.org/a:b", "Odds 7:2 against"};
  for (int i = 0, n = rng.between(1, 4); i < n; ++i) {
    std::string line = out.name(std::to_string(2020 + i));
    for (int e = 0, events = rng.between(1, 2); e < events; ++e) line += " : " + out.name(rng.pick(whole) + " " + std::to_string(i));
    out.line(line, 2);
  }
  return out.g;
}

const std::vector<std::string> longSectionNames = {
    "Requirements gathering and stakeholder alignment across every region",
    "Procurement, vendor onboarding and contract review for all subsidiaries",
    "Migration of every legacy reporting service onto the shared platform"};

// A top-down timeline whose section name is far wider than its period.
Generated timelineLongSection(Rng &rng) {
  SourceWriter out;
  out.g.source = "timeline TD\n";
  out.line("section " + out.name(rng.pick(longSectionNames)));
  for (int i = 0, n = rng.between(1, 2); i < n; ++i) out.line(out.name("Period " + std::to_string(i)), 2);
  return out.g;
}

// A row of periods a page shrinks already, each its own section with a
// name far wider than the period: the names wrap within their periods
// rather than widen the row past what a page shows legibly.
Generated timelineLongRowOfSections(Rng &rng) {
  SourceWriter out;
  out.g.source = "timeline\n";
  for (int i = 0, n = rng.between(9, 11); i < n; ++i) {
    out.line("section " + out.name(rng.pick(longSectionNames) + " " + std::to_string(i)));
    out.line(out.name("Period " + std::to_string(i)), 2);
  }
  return out.g;
}

const std::vector<std::string> entityTypes = {"ui", "cmd", "evt", "rmo", "pcr"};
const std::vector<std::string> middleLane = {"cmd", "rmo"};

// Frames in one lane and the next, flows that jump past the frames between.
Generated laterFrames(Rng &rng) {
  SourceWriter out;
  out.g.source = "eventmodeling\n";
  const int n = rng.between(4, 8);
  for (int i = 1; i <= n; ++i) {
    std::string frame = "tf " + two(i) + " " + (i == n ? "evt" : rng.pick(entityTypes)) + " " + out.name("Step" + std::to_string(i));
    if (i + 2 <= n && rng.chance(0.5)) frame += " ->> " + two(rng.between(i + 2, n));
    out.line(frame, 0);
  }
  return out.g;
}

// A read model's flow to the frame after it, among frames of other kinds.
Generated readModelForward(Rng &rng) {
  SourceWriter out;
  out.g.source = "eventmodeling\n";
  const int n = rng.between(3, 6), model = rng.between(1, n - 1);
  for (int i = 1; i <= n; ++i) {
    std::string frame = "tf " + two(i) + " " + (i == model ? "rmo" : rng.pick(entityTypes)) + " " + out.name("View" + std::to_string(i));
    if (i == model) frame += " ->> " + two(i + 1);
    out.line(frame, 0);
  }
  return out.g;
}

// A read model fed by the event just before it and by a command frames
// back, whose flow runs under the frames between: the two heads stand side
// by side under the read model, each its own line's.
Generated twoFlowsIntoOneModel(Rng &rng) {
  SourceWriter out;
  out.g.source = "eventmodeling\n";
  out.line("tf 01 cmd " + out.name("Start"), 0);
  int i = 2;
  for (int between = rng.between(1, 3); between > 0; --between, ++i)
    out.line("tf " + two(i) + " " + rng.pick(between == 1 ? middleLane : entityTypes) + " " +
                 out.name("Step" + std::to_string(i)),
             0);
  out.line("tf " + two(i) + " evt " + out.name("Happened" + std::to_string(i)), 0);
  out.line("tf " + two(i + 1) + " rmo " + out.name("Seen" + std::to_string(i + 1)) + " ->> 01", 0);
  return out.g;
}

// A flow from the middle lane to an event frames later, and between them
// an event's flow back to the middle lane: straight, the two long lines
// would cross at so shallow an angle that they read as one there.
Generated crossingFlows(Rng &rng) {
  SourceWriter out;
  out.g.source = "eventmodeling\n";
  const int n = rng.between(8, 11), from = rng.between(1, 2), to = n - rng.between(0, 1);
  const int back = rng.between(from + 3, to - 2), into = rng.between(from + 1, back - 2);
  for (int i = 1; i <= n; ++i) {
    const std::string type =
        i == from || i == into ? rng.pick(middleLane) : i == to || i == back ? "evt" : rng.pick(entityTypes);
    std::string frame = "tf " + two(i) + " " + type + " " + out.name("Frame" + std::to_string(i));
    if (i == from) frame += " ->> " + two(to);
    if (i == back) frame += " ->> " + two(into);
    out.line(frame, 0);
  }
  return out.g;
}

// Hundreds of rules of sequences of boxes, some with names and strings
// long enough to wrap.
Generated manyRules(Rng &rng) {
  SourceWriter out;
  out.g.source = "railroad-beta\n";
  for (int r = 0, rules = rng.between(200, 400); r < rules; ++r) {
    std::string body;
    for (int p = 0, parts = rng.between(1, 3); p < parts; ++p) {
      const std::string text = label(rng, r * 4 + p, {false, true, true, false});
      body += (p ? ", " : "") + std::string(rng.chance(0.5) ? "terminal(" : "nonterminal(") + quoted(out.name(text)) + ")";
    }
    out.line(out.name("rule" + std::to_string(r)) + " = sequence(" + body + ") ;", 0);
  }
  return out.g;
}

// A box, then loops around loops or around a choice: the track runs from
// the box through each loop's lead-in and on along the branch or the box
// inside, unbroken.
Generated loopsAfterABox(Rng &rng) {
  SourceWriter out;
  out.g.source = "railroad-beta\n";
  const std::vector<std::string> loops = {"oneOrMore(", "zeroOrMore("};
  for (int r = 0, rules = rng.between(1, 3); r < rules; ++r) {
    std::string inner = "nonterminal(" + quoted(out.name("item " + std::to_string(r))) + ")";
    if (rng.chance(0.5))
      inner = "choice(" + inner + ", terminal(" + quoted(out.name("other " + std::to_string(r))) + "))";
    for (int d = 0, depth = rng.between(1, 3); d < depth; ++d) inner = rng.pick(loops) + inner + ")";
    out.line(out.name("rule" + std::to_string(r)) + " = sequence(terminal(" + quoted(out.name("E" + std::to_string(r))) +
                 "), " + inner + ") ;",
             0);
  }
  return out.g;
}

// A choice of a row of boxes and a branch that forks again where it
// leaves the rail (an optional or a loop), its fork just under the boxes:
// the tracks meet there, no line stops short of a box.
Generated forkUnderARow(Rng &rng) {
  SourceWriter out;
  out.g.source = "railroad-beta\n";
  const std::vector<std::pair<std::string, std::string>> forks = {
      {"optional(", ")"},   {"oneOrMore(optional(", "))"}, {"zeroOrMore(", ")"},
      {"oneOrMore(", ")"}, {"choice(optional(", "), nonterminal(\"tail\"))"}};
  for (int r = 0, rules = rng.between(1, 3); r < rules; ++r) {
    std::string row;
    for (int b = 0, boxes = rng.between(1, 3); b < boxes; ++b)
      row += (b ? ", " : "") + std::string("nonterminal(") +
             quoted(out.name(label(rng, r * 4 + b, {false, true, true, false}))) + ")";
    const auto &[open, close] = rng.pick(forks);
    const std::string branch = open + "terminal(" + quoted(out.name("item " + std::to_string(r))) + ")" + close;
    out.line(out.name("rule" + std::to_string(r)) + " = choice(sequence(" + row + "), " + branch + ") ;", 0);
  }
  return out.g;
}

TEST(TimelineEventRailroadShapes, VariantsReadCleanly) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const struct {
    const char *shape;
    Generated (*make)(Rng &);
  } shapes[] = {
      {"timeline colons", timelineColons},         {"timeline long section", timelineLongSection},
      {"timeline long row of sections", timelineLongRowOfSections},
      {"flows to later frames", laterFrames},      {"read model to the next frame", readModelForward},
      {"two flows into one read model", twoFlowsIntoOneModel}, {"long flows crossing", crossingFlows},
      {"grammar of hundreds of rules", manyRules},  {"loops after a box", loopsAfterABox},
      {"fork under a row of boxes", forkUnderARow},
  };
  for (const auto &s : shapes)
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x5EED0000u + uint64_t(n));
      const Generated g = s.make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::parse(g.source).kind, g))
        ADD_FAILURE() << s.shape << " " << n << ": " << invariantName(f.invariant) << ": " << f.detail << "\n"
                      << g.source.substr(0, 600);
    }
}

}  // namespace
}  // namespace lumard::diagramcheck
