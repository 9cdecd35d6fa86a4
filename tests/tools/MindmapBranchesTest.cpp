// Mind map branches, generated in a few dozen variants: nodes of every
// shape (underlined, boxed, round, hexagonal, cloud, bang) with labels of
// one to three lines, a root with many first-level ideas on both sides.
// Each branch reaches what is drawn of the nodes it joins (an outline, or
// an underline's end), and no outline strikes through a label; an idea's
// many children get branches that never run along one another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::pair<std::string, std::string>> &shapes() {
  static const std::vector<std::pair<std::string, std::string>> all = {
      {"", ""}, {"[", "]"}, {"(", ")"}, {"((", "))"}, {"{{", "}}"}, {")", "("}, {"))", "(("}};
  return all;
}

std::string node(SourceWriter &out, Rng &rng, int i, const std::pair<std::string, std::string> &shape) {
  const std::string text = out.name(label(rng, i, {.lineBreaks = false}));
  return shape.first.empty() ? text : "n" + std::to_string(i) + shape.first + text + shape.second;
}

// A root of any shape with two levels below it, each node of any shape.
Generated everyShape(Rng &rng) {
  SourceWriter out;
  out.g.source = "mindmap\n";
  out.line(node(out, rng, 0, rng.pick(shapes())));
  const int firsts = rng.between(2, 5);
  int n = 1;
  for (int f = 0; f < firsts; ++f) {
    out.line(node(out, rng, n++, rng.pick(shapes())), 2);
    for (int k = rng.between(0, 3); k > 0; --k) out.line(node(out, rng, n++, rng.pick(shapes())), 3);
  }
  return out.g;
}

// Many first-level ideas, some with a subtree, under a round root: the
// branches leave the root for places far above and below it.
Generated manyFirsts(Rng &rng) {
  SourceWriter out;
  out.g.source = "mindmap\n";
  out.line("root((" + out.name(label(rng, 0, {.lineBreaks = false, .longWord = false})) + "))");
  const int firsts = rng.between(8, 14);
  int n = 1;
  for (int f = 0; f < firsts; ++f) {
    out.line(node(out, rng, n++, rng.pick(shapes())), 2);
    if (rng.chance(0.3))
      for (int k = rng.between(1, 3); k > 0; --k) out.line(node(out, rng, n++, rng.pick(shapes())), 3);
  }
  return out.g;
}

// An idea with one to two dozen children in one column: the branches to
// the far ones rise steeply across the gap, each beside the next.
Generated wideFan(Rng &rng) {
  SourceWriter out;
  out.g.source = "mindmap\n";
  out.line("root((" + out.name(label(rng, 0, {.lineBreaks = false, .longWord = false})) + "))");
  out.line(node(out, rng, 1, rng.pick(shapes())), 2);
  const int kids = rng.between(12, 24);
  for (int k = 0; k < kids; ++k) out.line(node(out, rng, 2 + k, rng.pick(shapes())), 3);
  return out.g;
}

// A chain of ideas five or six deep on either side of the root, each with
// a tall column of children beside it: gaps that grew with their columns
// would widen the map past what a page shows its text legibly at.
Generated deepColumns(Rng &rng) {
  SourceWriter out;
  out.g.source = "mindmap\n";
  out.line("root((" + out.name(label(rng, 0, {.lineBreaks = false, .longWord = false})) + "))");
  int n = 1;
  for (int side = 0; side < 2; ++side)
    for (int depth = 0, deepest = rng.between(5, 6); depth < deepest; ++depth) {
      out.line(node(out, rng, n++, rng.pick(shapes())), 2 + depth);
      // Children before the chain goes on, so the next level hangs below them.
      for (int k = rng.between(5, 9); k > 0 && depth + 1 < deepest; --k)
        out.line(node(out, rng, n++, rng.pick(shapes())), 3 + depth);
    }
  return out.g;
}

bool aboutBranches(Invariant i) {
  return i == Invariant::edgeEndAway || i == Invariant::lineThroughText;
}

TEST(MindmapBranches, EveryBranchReachesItsNodesAndNoOutlineCrossesALabel) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const struct {
    std::string_view name;
    Generated (*make)(Rng &rng);
  } forms[] = {{"every shape", everyShape}, {"many first-level ideas", manyFirsts}};
  for (const auto &form : forms)
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x3a1d0000ull + uint64_t(n));
      const Generated g = form.make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::Kind::mindmap, g))
        if (aboutBranches(f.invariant))
          ADD_FAILURE() << form.name << ": " << invariantName(f.invariant) << ": " << f.detail << "\n" << g.source;
    }
}

// Also the root's many first-level ideas: its branches leave a small
// root close together and rise apart.
TEST(MindmapBranches, ManyChildrenOfOneIdeaRiseSideBySide) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (Generated (*make)(Rng &) : {wideFan, manyFirsts})
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x3a1e0000ull + uint64_t(n));
      const Generated g = make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::Kind::mindmap, g))
        if (f.invariant == Invariant::edgesTogether || aboutBranches(f.invariant))
          ADD_FAILURE() << invariantName(f.invariant) << ": " << f.detail << "\n" << g.source;
    }
}

// A deep map of tall columns keeps to the plain step between levels where
// wider gaps would shrink its text below what a page shows.
TEST(MindmapBranches, DeepColumnsKeepTheMapLegible) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (int n = 0; n < variants; ++n) {
    Rng rng(0x3a1f0000ull + uint64_t(n));
    const Generated g = deepColumns(rng);
    for (const Finding &f : checkGenerated(DiagramSource::Kind::mindmap, g))
      if (f.invariant == Invariant::illegible)
        ADD_FAILURE() << invariantName(f.invariant) << ": " << f.detail << "\n" << g.source;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
