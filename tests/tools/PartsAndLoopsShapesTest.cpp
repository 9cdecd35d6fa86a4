// Graphs of many small parts no edge joins, in a few dozen variants.
// Parts set side by side stood wider than a page shows their names at
// 5 pt: they are set in rows instead.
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

bool legibility(Invariant i) { return i == Invariant::illegible; }

TEST(PartsAndLoopsShapes, PartsStandWithinALegibleWidth) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"architecture parts in rows", K::architecture, architectureParts, legibility}},
                  variants, 0x9a475000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
