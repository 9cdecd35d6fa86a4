// Wardley maps whose texts crowd one another read cleanly: pipelines of
// close members with short and long names beside a foreign component, its
// link and an anchor, crowds of names placed by given offsets, and anchors
// with short and long names linked every way round, each drawn in a few
// dozen variants, give the layout checker nothing to report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "diagramcheck/LayoutChecks.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

std::string number(double v) {
  char out[16];
  std::snprintf(out, sizeof out, "%.2f", v);
  return out;
}

std::string pairOf(double visibility, double evolution) {
  return "[" + number(visibility) + ", " + number(evolution) + "]";
}

const std::vector<std::string> memberNames = {"v1",         "Local disk",   "Network attached storage",
                                              "Object store", "Tape library archive", "Cold"};

// A pipeline of two to four members 0.03 to 0.15 apart with its
// component, and on one side of them (the bar's place, unless it takes
// the other) another component with a link to it, a link across, or
// both, and now and then an anchor.
Generated pipelineMap(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(20, 60) / 100.0;
  out.line("component " + out.name("Platform") + " " + pairOf(v, e), 0);
  const double side = rng.chance(0.5) ? -1 : 1;
  const double start = rng.between(5, 35) / 100.0, members = rng.between(2, 4);
  double across = start;
  std::vector<double> places;
  for (int m = 0; m < members; ++m, across += rng.between(3, 15) / 100.0) places.push_back(across);
  const double foreignE = places[rng.below(places.size())] + 0.01;
  const bool billing = rng.chance(0.6);
  if (billing) {
    out.line("component " + out.name("Billing") + " " + pairOf(v + side * rng.between(3, 5) / 100.0, foreignE), 0);
    out.line(rng.chance(0.5) ? "Platform -> Billing" : "Billing -> Platform", 0);
  }
  // A link across the bar's place, beyond Billing.
  if (!billing || rng.chance(0.5)) {
    const double at = v + side * rng.between(8, 10) / 100.0;
    out.line("component " + out.name("Ledger") + " " + pairOf(at, std::max(0.02, start - 0.04)), 0);
    out.line("component " + out.name("Cache") + " " + pairOf(at, std::min(0.85, across + 0.1)), 0);
    out.line("Ledger -> Cache", 0);
  }
  if (rng.chance(0.5)) out.line("anchor " + out.name("Business") + " " + pairOf(v + side * 0.2, e), 0);
  out.line("pipeline Platform {", 0);
  for (int m = 0; m < members; ++m)
    out.line("component " + out.name(rng.pick(memberNames) + " " + std::to_string(m)) + " [" + number(places[size_t(m)]) + "]", 1);
  out.line("}", 0);
  return out.g;
}

// Three to six components close together, each name placed by an offset
// that would put it over a neighbour's, a link or two among them, and now
// and then an anchor in the crowd.
Generated offsetCrowd(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(30, 70) / 100.0, e = rng.between(25, 65) / 100.0;
  const int n = rng.between(3, 6);
  const std::vector<std::string> offsets = {"[-60, 20]", "[10, -20]", "[-40, 8]", "[5, 12]", "[-30, -15]"};
  const std::vector<std::string> names = {"Kettle", "Power", "Electric kettle", "Campfire", "Cup of tea", "Hot water"};
  std::vector<std::string> placed;
  // Distinct places on a grid whose circles stand just apart.
  std::vector<int> cells(25);
  for (int c = 0; c < 25; ++c) cells[size_t(c)] = c;
  for (int i = 0; i < n; ++i) {
    std::swap(cells[size_t(i)], cells[size_t(i) + rng.below(cells.size() - size_t(i))]);
    const double dv = (cells[size_t(i)] / 5 - 2) * 0.03, de = (cells[size_t(i)] % 5 - 2) * 0.025;
    placed.push_back(out.name(names[size_t(i)]));
    out.line("component " + placed.back() + " " + pairOf(v + dv, e + de) + " label " + rng.pick(offsets), 0);
  }
  for (int k = 0; k < rng.between(1, 2); ++k) {
    const size_t a = rng.below(placed.size() - 1);
    out.line(placed[a] + " -> " + placed[a + 1 + rng.below(placed.size() - 1 - a)], 0);
  }
  if (rng.chance(0.4)) out.line("anchor " + out.name("Business") + " " + pairOf(v + 0.1, e), 0);
  return out.g;
}

// An anchor with a short or a long name, linked (either way round, some
// links flows) to two to four components in distinct directions around
// it, a little or far off: no line runs through the anchor's name.
Generated anchorLinks(Rng &rng) {
  SourceWriter out;
  out.g.source = "wardley-beta\n";
  const double v = rng.between(35, 65) / 100.0, e = rng.between(35, 65) / 100.0;
  const std::vector<std::string> anchors = {"User", "Business", "Public", "Customer relationship management"};
  const std::string anchor = out.name(rng.pick(anchors));
  out.line("anchor " + anchor + " " + pairOf(v, e), 0);
  const std::vector<std::string> names = {"Cup of tea", "Kettle", "Power", "Water"};
  const int n = rng.between(2, 4);
  const double turn = rng.between(0, 89) * M_PI / 180;
  for (int i = 0; i < n; ++i) {
    const double angle = turn + i * 2 * M_PI / n, reach = rng.between(18, 30) / 100.0;
    const std::string name = out.name(names[size_t(i)]);
    out.line("component " + name + " " + pairOf(v + reach * std::sin(angle), e + reach * std::cos(angle)), 0);
    const std::string arrow = rng.chance(0.3) ? " +> " : " -> ";
    out.line(rng.chance(0.5) ? anchor + arrow + name : name + arrow + anchor, 0);
  }
  return out.g;
}

TEST(WardleyShapesCheck, PipelinesAndNamesWithOffsetsReadCleanly) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const struct {
    const char *name;
    Generated (*make)(Rng &);
  } shapes[] = {{"pipeline", pipelineMap}, {"offset crowd", offsetCrowd}, {"anchor links", anchorLinks}};
  for (const auto &shape : shapes)
    for (int n = 0; n < variants; ++n) {
      Rng rng(0x5EED0000u + uint64_t(n));
      const Generated g = shape.make(rng);
      for (const Finding &f : checkGenerated(DiagramSource::Kind::wardley, g))
        ADD_FAILURE() << shape.name << " " << n << ": " << invariantName(f.invariant) << ": " << f.detail << "\n"
                      << g.source;
    }
}

}  // namespace
}  // namespace lumard::diagramcheck
