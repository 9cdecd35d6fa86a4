// A Venn diagram where one set shares a union with each of many others
// reads cleanly to the layout checker: every union's label in its overlap,
// every name inside its own circle, no line through a text, every text
// standing out on light and dark pages. So do two or three sets, with
// unions or none, whatever the length of their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

struct Names {
  std::string hub;
  std::vector<std::string> partners, unions;
};

// Short and long names, one word and several, as people name libraries,
// teams and topics.
const std::vector<Names> &namings() {
  static const std::vector<Names> table = {
      {"Python",
       {"Django", "Flask", "NumPy", "Pandas", "TensorFlow", "SciPy", "FastAPI", "PyTorch"},
       {"Web", "Micro", "Arrays", "Frames", "Deep", "Science", "Async", "Tensors"}},
      {"Platform team",
       {"Payments", "Search", "Mobile app", "Data warehouse", "Identity", "Notifications", "Billing", "Support"},
       {"Ledger API", "Index feeds", "Push tokens", "Nightly loads", "Single sign-on", "Email queue", "Invoices",
        "Ticket sync"}},
      {"Machine learning",
       {"Statistics", "Linear algebra", "Optimisation", "Programming", "Visualisation", "Ethics", "Databases",
        "Cloud computing"},
       {"Inference", "Embeddings", "Gradient descent", "Pipelines", "Dashboards", "Fairness", "Feature stores",
        "Training at scale"}},
      {"A", {"B", "C", "D", "E", "F", "G", "H", "I"}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  return table;
}

// The hub and `partners` of one naming, each pair with a union; with a
// title when asked.
Generated hubOf(const Names &names, size_t partners, bool titled) {
  SourceWriter out;
  out.g.source = "venn-beta\n";
  if (titled) out.line("title \"" + out.name(names.hub + " and friends") + "\"");
  out.line("set H[\"" + out.name(names.hub) + "\"]");
  for (size_t p = 0; p < partners; ++p)
    out.line("set P" + std::to_string(p) + "[\"" + out.name(names.partners[p]) + "\"]");
  for (size_t p = 0; p < partners; ++p)
    out.line("union H,P" + std::to_string(p) + "[\"" + out.name(names.unions[p]) + "\"]");
  return out.g;
}

TEST(VennHubCheck, HubsWithEachPartnerInAUnionHaveNoFinding) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (const Names &names : namings())
    for (size_t partners = 2; partners <= 8; ++partners)
      for (bool titled : {false, true}) {
        if (titled && partners % 3 != 0) continue;
        const Generated g = hubOf(names, partners, titled);
        SCOPED_TRACE(g.source);
        for (const Finding &f : checkGenerated(DiagramSource::Kind::venn, g))
          ADD_FAILURE() << invariantName(f.invariant) << ": " << f.detail;
      }
}

// Two or three sets named as teams and topics are, short to very long;
// unions on some pairs or on all, or none, or one of all three, named
// briefly or at length; now and then a title.
Generated fewSets(Rng &rng) {
  static const std::vector<std::string> sets = {"Design", "Engineering", "Legal", "Customer research and insights",
                                                "Interoperabilityconsiderations", "Platform reliability engineering",
                                                "QA", "Marketing communications"};
  static const std::vector<std::string> unions = {"Prototyping", "UX",
                                                  "Shared review of every release before launch",
                                                  "Contracts and licences for partners", "Specs",
                                                  "Accessibility audits and remediation plans"};
  SourceWriter out;
  out.g.source = "venn-beta\n";
  if (rng.chance(0.3)) out.line("title \"" + out.name("Who works on what") + "\"");
  const size_t n = size_t(rng.between(2, 3)), first = rng.below(sets.size());
  for (size_t i = 0; i < n; ++i)
    out.line("set S" + std::to_string(i) + "[\"" + out.name(sets[(first + 3 * i) % sets.size()]) + "\"]");
  const auto unite = [&](const std::string &members, size_t k) {
    out.line("union " + members + "[\"" + out.name(unions[(first + k) % unions.size()] + " " + std::to_string(k)) +
             "\"]");
  };
  size_t k = 0;
  const double pairs = rng.pick(std::vector<double>{0, 0.5, 1});
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b)
      if (rng.chance(pairs)) unite("S" + std::to_string(a) + ",S" + std::to_string(b), k++);
  if (n == 3 && rng.chance(0.3)) unite("S0,S1,S2", k++);
  return out.g;
}

TEST(VennHubCheck, TwoOrThreeSetsWithLongNamesHaveNoFinding) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  for (int n = 0; n < 36; ++n) {
    Rng rng(0x7e550000ull + uint64_t(n));
    const Generated g = fewSets(rng);
    for (const Finding &f : checkGenerated(DiagramSource::Kind::venn, g))
      ADD_FAILURE() << invariantName(f.invariant) << ": " << f.detail << "\n" << g.source;
  }
}

// Seven sets in a ring, long union names crowding it: a name that fits
// nowhere in its own region still stands inside both its circles, set
// narrower where only that finds it room there, rather than off in a
// neighbour's region.
TEST(VennHubCheck, LongUnionNamesInACrowdedRingStayInTheirCircles) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  const std::vector<std::pair<std::string, std::string>> unions = {
      {"S0,S1", "merge payment cache render render ship report merge signal ledger 1"},
      {"S0,S2", "order queue 2"},
      {"S0,S3", "server merge token ship queue invoice check check report merge payment account route render queue 3"},
      {"S0,S4", "report index order 4"}, {"S1,S3", "render ledger ledger 13"}, {"S1,S4", "update check render 14"},
      {"S1,S5", "review server 15"}, {"S1,S6", "token check check 16"}, {"S2,S3", "ledger store 23"},
      {"S3,S4", "invoice review invoice index route signal index render route merge signal ship queue token 34"},
      {"S3,S5", "ship 35"}, {"S4,S6", "U"}, {"S5,S6", "index review 56"}};
  SourceWriter out;
  out.g.source = "venn-beta\n";
  const std::string five = "S5Interoperabilityconsiderations";
  const auto id = [&](char digit) { return digit == '5' ? five : std::string("S") + digit; };
  for (char i = '0'; i < '7'; ++i) out.line("set " + out.shows(id(i), out.name(id(i))));
  for (const auto &[sets, name] : unions)
    out.line("union " + id(sets[1]) + "," + id(sets[4]) + "[\"" + out.linkLabel(name, id(sets[1]), id(sets[4])) + "\"]");
  for (const Finding &f : checkGenerated(DiagramSource::Kind::venn, out.g))
    ADD_FAILURE() << invariantName(f.invariant) << ": " << f.detail;
}

}  // namespace
}  // namespace lumard::diagramcheck
