// Cynefin frameworks as readers write them, each generated in a few dozen
// variants: items plain, quoted and with an inch mark left open before the
// next domain or transition, transitions between domains and within one,
// labelled briefly, at length or not at all. The layout checker finds
// nothing on any of them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"
#include "tools/ShapeVariants.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> domains = {"complex", "complicated", "clear", "chaotic", "confusion"};

// The `k`th item of a framework; an inch mark only where `last` (the next
// line names a domain or leaves one, or none follows), as a quote left
// open there runs over nothing.
void item(Rng &rng, SourceWriter &out, int k, bool last) {
  static const std::vector<std::string> words = {
      "Probe the market", "Follow the manual", "Act now", "Run small experiments with two teams",
      "Sense, respond",   "Ask the experts",   "Triage", "Interoperabilityconsiderations"};
  const std::string n = std::to_string(k);
  const int form = rng.between(0, last ? 3 : 1);
  std::string text = rng.pick(words) + " " + n, line = text;
  if (form == 1) line = diagramcheck::quoted(text);
  if (form >= 2) text = "Fit " + n + "\" pipe";
  if (form == 2) line = "\"" + text + "\"";
  if (form == 3) line = text;
  out.name(text);
  out.line(line, 2);
}

// A transition from `a` to `b`, labelled briefly, at length, quoted or
// not, or not at all.
void transition(Rng &rng, SourceWriter &out, size_t a, size_t b, int k) {
  static const std::vector<std::string> labels = {"Stabilise", "Crisis hits",
                                                  "Once the practice is understood well enough to write down",
                                                  "Act, sense, respond"};
  const std::string arrow = domains[a] + (rng.chance(0.5) ? " --> " : "-->") + domains[b];
  if (rng.chance(0.2)) {
    out.line(arrow);
    return;
  }
  const std::string text = out.name(rng.pick(labels) + " " + std::to_string(k));
  out.line(arrow + (rng.chance(0.5) ? " : " + diagramcheck::quoted(text) : ": " + text));
}

// Two to five domains in any order, each with one to four items and now
// and then a transition out of it or within it; a title and up to two
// more transitions at the end.
Generated framework(Rng &rng) {
  SourceWriter out;
  out.g.source = "cynefin-beta\n";
  if (rng.chance(0.3)) out.line("title " + out.name("Where our work sits"));
  std::vector<size_t> order{0, 1, 2, 3, 4};
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
  order.resize(size_t(rng.between(2, 5)));
  int k = 0;
  for (size_t d : order) {
    out.line(domains[d]);
    const int items = rng.between(1, 4);
    for (int i = 0; i < items; ++i) item(rng, out, k++, i + 1 == items);
    if (rng.chance(0.4)) transition(rng, out, d, rng.chance(0.2) ? d : rng.pick(order), k++);
  }
  for (int t = rng.between(0, 2); t > 0; --t) transition(rng, out, rng.pick(order), rng.pick(order), k++);
  return out.g;
}

TEST(MapRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  expectNoFinding({{"cynefin items and transitions", DiagramSource::Kind::cynefin, framework}}, variants,
                  0xc1ef0000ull);
}

}  // namespace
}  // namespace lumard::diagramcheck
