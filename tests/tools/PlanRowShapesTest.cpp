// Shapes of plans that readers met drawn badly, each generated in a few
// dozen variants: the layout checker finds nothing on any of them. Long
// Git histories over several branches with merges, tags, cherry-picks and
// checkouts back and forth, in every orientation; journeys of many
// sections and tasks, and of cards with up to a dozen actors of long
// names; section names broken with <br> in journeys and Gantt charts. A
// branch made twice reads as an error at its line, not as a drawing.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "diagramcheck/LayoutChecks.h"
#include "tools/ShapeVariants.h"
#include "diagramcheck/SourceKit.h"
#include "engine/style/FontCatalog.h"

namespace lumard::diagramcheck {
namespace {

constexpr int variants = 36;

const std::vector<std::string> directions = {"", " LR:", " TB:", " BT:"};
const std::vector<std::string> branchNames = {"develop", "feature/login", "hotfix", "release-2.0",
                                              "experimental-rendering-pipeline"};
const std::vector<std::string> actorNames = {"Ann", "Bob", "Customer support agent", "Cid", "Dee",
                                             "Warehouse night shift supervisor", "Eve", "Fay", "Gus",
                                             "Hal", "Ivy", "Jon"};

// A history of 20 to 120 commits over two to five branches: commits with
// ids, some tagged or typed, merges with ids and tags both ways, a
// cherry-pick of a commit made on another branch, checkouts back and forth.
Generated longHistory(Rng &rng) {
  SourceWriter out;
  out.g.source = "gitGraph" + rng.pick(directions) + "\n";
  const int commits = rng.between(20, 120), branchCount = rng.between(2, 5);
  std::vector<std::string> branches = {"main"};
  std::vector<std::vector<std::string>> made(1);  // plain commits' ids on each branch
  size_t current = 0;
  auto commit = [&](int n) {
    const std::string id = rng.chance(0.3) ? "fix " + std::to_string(n) + " in parser" : "c" + std::to_string(n);
    std::string line = "commit id: " + quoted(out.name(id));
    if (rng.chance(0.1)) line += std::string(" type: ") + (rng.chance(0.5) ? "HIGHLIGHT" : "REVERSE");
    if (rng.chance(0.1)) line += " tag: " + quoted(out.name("v0." + std::to_string(n)));
    out.line(line);
    made[current].push_back(id);
  };
  commit(0);
  for (int n = 1; n < commits; ++n) {
    const size_t choice = rng.below(10);
    if (choice == 0 && branches.size() < size_t(branchCount)) {
      branches.push_back(out.name(branchNames[branches.size() - 1]));
      made.emplace_back();
      current = branches.size() - 1;
      out.line("branch " + branches.back());
    } else if (choice <= 2 && branches.size() > 1) {
      const size_t to = rng.below(branches.size());
      if (to != current) out.line("checkout " + branches[to]);
      current = to;
    } else if (choice == 3 && branches.size() > 1) {
      const size_t from = rng.below(branches.size());
      if (from == current || made[from].empty()) continue;
      std::string line = "merge " + branches[from] + " id: " + quoted(out.name("m" + std::to_string(n)));
      if (rng.chance(0.4)) line += " tag: " + quoted(out.name("v" + std::to_string(n) + ".0"));
      out.line(line);
    } else if (choice == 4 && branches.size() > 1) {
      const size_t from = rng.below(branches.size());
      if (from == current || made[from].empty()) continue;
      out.line("cherry-pick id: " + quoted(rng.pick(made[from])));
    }
    commit(n);
  }
  return out.g;
}

// A merge into a branch three to eight lanes away from the one it merges,
// made from a commit of a third lane: the line from that commit and the
// merged branch's come down into one commit from two lanes in one gap.
Generated mergeFromTwoLanes(Rng &rng) {
  SourceWriter out;
  out.g.source = "gitGraph" + rng.pick(directions) + "\n";
  int n = 0;
  const auto commit = [&] { out.line("commit id: " + quoted(out.name("c" + std::to_string(n++)))); };
  for (int k = rng.between(1, 3); k > 0; --k) commit();
  out.line("branch side");
  for (int k = rng.between(1, 3); k > 0; --k) commit();
  out.line("checkout main");
  for (int k = rng.between(2, 6); k > 0; --k) commit();
  const int between = rng.between(3, 8);
  for (int b = 0; b < between; ++b) out.line("branch empty" + std::to_string(b));
  out.line("branch target");
  out.line("merge side id: " + quoted(out.name("m" + std::to_string(n++))));
  commit();
  return out.g;
}

// A merge of a branch made at a commit of another, with no commits of its
// own, into a third, where the lanes of both ends take commits of several
// words between: the line from the one to the other passes them.
Generated mergeAcrossCommits(Rng &rng) {
  static const std::vector<std::string> words = {"review token cache", "fix the parser", "update the changelog",
                                                 "bump version", "rework the login page"};
  SourceWriter out;
  out.g.source = "gitGraph" + rng.pick(directions) + "\n";
  int n = 0;
  const auto commit = [&](bool named) {
    const std::string id = named ? rng.pick(words) + " " + std::to_string(n++) : "c" + std::to_string(n++);
    out.line("commit id: " + quoted(out.name(id)));
  };
  for (int k = rng.between(1, 3); k > 0; --k) commit(false);
  out.line("branch " + out.name("feature"));
  for (int k = rng.between(0, 2); k > 0; --k) commit(true);
  out.line("checkout main");
  for (int k = rng.between(1, 2); k > 0; --k) commit(true);
  out.line("branch " + out.name("empty"));
  out.line("checkout main");
  for (int k = rng.between(1, 2); k > 0; --k) commit(true);
  out.line("checkout feature");
  for (int k = rng.between(1, 2); k > 0; --k) commit(true);
  out.line("merge empty id: " + quoted(out.name("m" + std::to_string(n++))));
  if (rng.chance(0.5)) commit(false);
  return out.g;
}

// A fan: two to four branches made at one commit, each with commits of
// its own, while the commit's own lane goes on past them, some lanes
// between left empty: their lines all bend in the gap after the commit.
Generated gitFan(Rng &rng) {
  SourceWriter out;
  out.g.source = "gitGraph" + rng.pick(directions) + "\n";
  int n = 0;
  const auto commit = [&] { out.line("commit id: " + quoted(out.name("c" + std::to_string(n++)))); };
  for (int k = rng.between(1, 2); k > 0; --k) commit();
  const int fan = rng.between(2, 4);
  for (int b = 0; b < fan; ++b) {
    if (rng.chance(0.3)) out.line("branch gap" + std::to_string(b));
    out.line("checkout main");
    out.line("branch " + out.name("fan" + std::to_string(b)));
    for (int k = rng.between(1, 2); k > 0; --k) commit();
    out.line("checkout main");
  }
  commit();
  return out.g;
}

// A journey of several sections of several tasks each.
Generated longJourney(Rng &rng) {
  SourceWriter out;
  out.g.source = "journey\n";
  if (rng.chance(0.5)) out.line("title " + out.name("Onboarding a new customer"));
  const int sections = rng.between(4, 14);
  for (int s = 0; s < sections; ++s) {
    out.line("section " + out.name("Stage " + std::to_string(s)));
    for (int t = rng.between(1, 8); t > 0; --t)
      out.line(out.name("Task " + std::to_string(s) + "." + std::to_string(t)) + ": " +
                   std::to_string(rng.between(1, 5)) + ": " + actorNames[rng.below(4)],
               2);
  }
  return out.g;
}

// Tasks of 1 to 12 actors, some with long names, beside tasks of few.
Generated manyActors(Rng &rng) {
  SourceWriter out;
  out.g.source = "journey\n";
  out.line("section " + out.name("Meetings"));
  const int tasks = rng.between(2, 8);
  for (int t = 0; t < tasks; ++t) {
    std::string actors;
    const int count = rng.between(1, 12);
    const size_t first = rng.below(actorNames.size());
    for (int a = 0; a < count; ++a) {
      if (a) actors += ", ";
      actors += actorNames[(first + size_t(a)) % actorNames.size()];
    }
    out.line(out.name("Meeting " + std::to_string(t)) + ": " + std::to_string(rng.between(1, 5)) + ": " + actors, 2);
  }
  for (const std::string &actor : actorNames)
    if (out.g.source.find(actor) != std::string::npos) out.name(actor);
  return out.g;
}

// A section name broken with <br>, once or twice, among plain ones.
std::string brokenName(Rng &rng, SourceWriter &out, int n) {
  static const std::vector<std::string> pieces = {"Phase", "one", "Discovery and research", "two", "wrap-up"};
  std::string name = "Phase " + std::to_string(n);
  for (int b = rng.between(0, 2); b > 0; --b) name += "<br>" + rng.pick(pieces);
  return out.name(name);
}

Generated journeyBreaks(Rng &rng) {
  SourceWriter out;
  out.g.source = "journey\n";
  for (int s = rng.between(1, 4), n = 0; n < s; ++n) {
    out.line("section " + brokenName(rng, out, n));
    for (int t = rng.between(1, 3); t > 0; --t)
      out.line(out.name("Step " + std::to_string(n) + "." + std::to_string(t)) + ": 3: Me", 2);
  }
  return out.g;
}

Generated ganttBreaks(Rng &rng) {
  SourceWriter out;
  out.g.source = "gantt\n";
  out.line("dateFormat YYYY-MM-DD");
  for (int s = rng.between(1, 4), n = 0; n < s; ++n) {
    out.line("section " + brokenName(rng, out, n));
    for (int t = rng.between(1, 3); t > 0; --t)
      out.line(out.name("Step " + std::to_string(n) + "." + std::to_string(t)) + " : " +
                   (n == 0 && t == 1 ? "2024-01-0" + std::to_string(rng.between(1, 9)) + ", " : "") +
                   std::to_string(rng.between(2, 20)) + "d",
               2);
  }
  return out.g;
}

TEST(PlanRowShapes, TheCheckerFindsNothingOnAnyVariant) {
  FontCatalog::setDirectory(LUMARD_SOURCE_DIR "/resources/Fonts");
  using K = DiagramSource::Kind;
  expectNoFinding({{"long git history", K::gitgraph, longHistory},
                   {"git merge from two lanes", K::gitgraph, mergeFromTwoLanes},
                   {"git merge across commits on both lanes", K::gitgraph, mergeAcrossCommits},
                   {"git fan of branches from one commit", K::gitgraph, gitFan},
                   {"long journey", K::journey, longJourney},
                   {"journey cards of many actors", K::journey, manyActors},
                   {"journey section names with <br>", K::journey, journeyBreaks},
                   {"gantt section names with <br>", K::gantt, ganttBreaks}},
                  variants, 0x91a40000ull);
}

// A history that makes a branch of a name already taken (main's, or one
// made before) is refused at that line, wherever it stands.
TEST(PlanRowShapes, ABranchMadeTwiceIsAnErrorAtItsLine) {
  for (int n = 0; n < variants; ++n) {
    Rng rng(0x91a50000ull + uint64_t(n));
    std::string source = "gitGraph\ncommit\n";
    std::vector<std::string> branches = {"main"};
    int line = 2;
    for (int b = rng.between(0, 3); b > 0; --b) {
      branches.push_back(branchNames[size_t(b)]);
      source += "branch " + branches.back() + "\ncommit\n";
      line += 2;
      if (rng.chance(0.5)) {
        source += "checkout main\n";
        ++line;
      }
    }
    source += "branch " + rng.pick(branches) + "\ncommit\n";
    const DiagramSource read = DiagramSource::parse(source);
    ASSERT_TRUE(read.error.has_value()) << source;
    EXPECT_EQ(read.error->line, line + 1) << source;
    EXPECT_NE(read.error->message.find("already a branch"), std::string::npos) << read.error->message;
  }
}

}  // namespace
}  // namespace lumard::diagramcheck
