// The layout checker proves that it sees what a reader would: one fault of
// each invariant is planted into real generated scenes of every kind, and
// the checker must report it nearly every time.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/FaultPlanting.h"
#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/Sources.h"
#include "engine/diagram/render/DiagramRenderer.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

// Scenes per kind and the share of planted faults each kind must catch.
constexpr int trials = 20;
constexpr double recall = 0.95;

// Whether `after` reports a finding of `invariant` that `before` does not:
// a fault planted where one already stood is not seen anew.
bool reportsNew(const std::vector<Finding> &before, const std::vector<Finding> &after, Invariant invariant) {
  std::multiset<std::string> seen;
  for (const Finding &f : before)
    if (f.invariant == invariant) seen.insert(f.detail);
  for (const Finding &f : after) {
    if (f.invariant != invariant) continue;
    const auto at = seen.find(f.detail);
    if (at == seen.end()) return true;
    seen.erase(at);
  }
  return false;
}

// Kinds and invariants whose planted faults are still caught less often
// than `recall`, each with the trials caught of those planted now: the test
// fails when one catches fewer, and says when one reaches `recall` (take its
// row off). The list only shrinks as the scene reading is mended.
struct ShortRecall {
  std::string_view kind;
  Invariant invariant;
  int caught, planted;
};
const std::vector<ShortRecall> shortRecall = {};

// Invariants of edges and their heads apply to the kinds that draw them.
bool applies(Invariant invariant, DiagramSource::Kind kind) {
  switch (invariant) {
    case Invariant::edgeThroughNode:
    case Invariant::arrowheadCovered:
    case Invariant::edgeEndAway:
    case Invariant::edgesTogether:
    case Invariant::headsMeet:
    case Invariant::labelAway: return rulesOf(kind).edges;
    default: return true;
  }
}

TEST(DiagramCheckRecall, EveryPlantedFaultIsCaughtInEveryKind) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const PageLayoutStyle style = PageLayoutStyle::readerDefault();
  std::array<int, invariantCount> plantedAnywhere{};
  for (size_t kindIndex = 0; kindIndex < kindSources().size(); ++kindIndex) {
    const KindSource &k = kindSources()[kindIndex];
    std::array<int, invariantCount> planted{}, caught{};
    for (int n = 0; n < trials; ++n) {
      Rng rng(7 * 0x100000001B3ull + kindIndex * 0x10000 + uint64_t(n));
      const Generated g = k.make(rng);
      const DiagramSource source = DiagramSource::parse(g.source);
      const DiagramScene scene = DiagramRenderer::scene(source, style);
      const std::vector<Finding> before = check(k.kind, source, scene, g);
      for (int i = 1; i < invariantCount; ++i) {
        const Invariant invariant = Invariant(i);
        if (!applies(invariant, k.kind)) continue;
        Rng where(uint64_t(n) * 31 + uint64_t(i));
        const std::optional<Planted> p = plant(k.kind, invariant, scene, g, where);
        if (!p) continue;
        ++planted[size_t(i)];
        caught[size_t(i)] += reportsNew(before, check(k.kind, source, p->scene, p->generated), invariant);
      }
    }
    for (int i = 1; i < invariantCount; ++i) {
      plantedAnywhere[size_t(i)] += planted[size_t(i)];
      const std::string what = std::string(k.name) + ": " + std::string(invariantName(Invariant(i))) + " caught " +
                               std::to_string(caught[size_t(i)]) + " of " + std::to_string(planted[size_t(i)]);
      const auto listed = std::find_if(shortRecall.begin(), shortRecall.end(), [&](const ShortRecall &r) {
        return r.kind == k.name && r.invariant == Invariant(i);
      });
      const bool enough = caught[size_t(i)] >= recall * planted[size_t(i)];
      if (listed == shortRecall.end()) {
        EXPECT_TRUE(enough) << what;
        continue;
      }
      // A layout mended elsewhere may lift a kind's recall: that row is
      // then only stale, told here, not a failure.
      if (enough) std::printf("%s: take its row off the short recall list\n", what.c_str());
      EXPECT_GE(caught[size_t(i)] * listed->planted, listed->caught * planted[size_t(i)]) << what;
    }
  }
  // Each fault was planted in many scenes, not skipped for want of a place.
  for (int i = 1; i < invariantCount; ++i)
    EXPECT_GE(plantedAnywhere[size_t(i)], 3 * trials) << invariantName(Invariant(i)) << " planted too seldom";
}

// A name stands in a label only where its own characters do: a glyph read
// back as no one character (a right-to-left word's shaped letters, a
// ligature) stands for the characters it covers together, never for the
// first of them alone.
TEST(DiagramCheckRecall, ANameIsFoundWhereItsOwnCharactersStand) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  struct Case {
    std::string label, element;
    bool lost;
  };
  for (const Case &c : std::vector<Case>{
           {"order طلب 16", "order طلب 16", false},
           {"order طلب 16", "order 3", true},
           {"مرحبا بكم review", "م review", true},
           {"office fine 2", "office fine 2", false},
       }) {
    Generated g;
    g.source = "flowchart LR\n  a[\"" + c.label + "\"]\n";
    // One label stands for one element.
    g.elements = {{c.label}};
    if (c.element != c.label) g.elements.push_back({c.element});
    bool lost = false;
    for (const Finding &f : checkGenerated(DiagramSource::Kind::flowchart, g))
      lost |= f.invariant == Invariant::elementLost;
    EXPECT_EQ(lost, c.lost) << c.label << " / " << c.element;
  }
}

// One label stands for one element: of two elements of one name (a chart's
// category named as its axis), one drawn leaves the other lost.
TEST(DiagramCheckRecall, ANameDrawnOnceStandsForOneElement) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (const auto &[source, lost] : std::vector<std::pair<std::string, bool>>{
           {"flowchart LR\n  a[\"X\"]\n", true},
           {"flowchart LR\n  a[\"X\"] --> b[\"X\"]\n", false},
       }) {
    Generated g;
    g.source = source;
    g.elements = {{"X"}, {"X"}};
    bool found = false;
    for (const Finding &f : checkGenerated(DiagramSource::Kind::flowchart, g))
      found |= f.invariant == Invariant::elementLost;
    EXPECT_EQ(found, lost) << source;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
