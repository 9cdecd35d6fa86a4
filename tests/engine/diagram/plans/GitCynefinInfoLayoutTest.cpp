// Git graph, Cynefin and info scenes: the replayed history on its lanes,
// generated ids, orientations and settings; the fixed Cynefin board with
// its items and transitions; the info diagram's one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ChartScenes.h"
#include "engine/diagram/SceneChecks.h"
#include "engine/diagram/common/DiagramBudget.h"
#include "engine/diagram/plans/PlanLayouts.h"
#include "platform/unicode/Utf.h"

namespace lumard {
namespace {

using graphics::Point;
using graphics::Rect;
using Role = DiagramRole::Kind;

DiagramScene gitOf(const std::string &text) { return test::chartOf(PlanLayouts::git, text); }
DiagramScene cynefinOf(const std::string &body) { return test::chartOf(PlanLayouts::cynefin, "cynefin-beta\n" + body); }

const DiagramScene::Label *label(const DiagramScene &s, std::u16string_view text) {
  for (const DiagramScene::Label &l : s.labels)
    if (l.text == text) return &l;
  return nullptr;
}

Point center(const DiagramScene &s, std::u16string_view text) {
  const DiagramScene::Label *l = label(s, text);
  EXPECT_NE(l, nullptr) << std::string(text.begin(), text.end());
  return l ? Point{l->frame.midX(), l->frame.midY()} : Point{};
}

std::vector<DiagramShape> connectors(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &d) { return d.lineWidth == 2.5; });
}

std::vector<DiagramShape> lanes(const DiagramScene &s) {
  return test::shapesWhere(s, [](const DiagramShape &d) { return d.dash == std::vector<double>{4, 4}; });
}

// The label column: the widest branch name in bold small type, plus 30.
double column(const std::string &widest) { return test::smallWidth(widest, true) + 30; }

TEST(GitLayout, NoCommandsDrawTheMainLaneAndItsLabel) {
  const DiagramScene s = gitOf("gitGraph");
  EXPECT_EQ(s.description, u"Git graph: ");
  const auto l = lanes(s);
  ASSERT_EQ(l.size(), 1u);
  const double c = column("main");
  EXPECT_NEAR(l[0].path->bounds().minX(), c - 10, 1e-9);
  EXPECT_NEAR(l[0].path->bounds().maxX(), c + 46, 1e-9);
  EXPECT_EQ(l[0].path->bounds().minY(), 20);
  EXPECT_EQ(l[0].stroke, DiagramPaint::faded(DiagramRole::series(0), 0.35));
  ASSERT_EQ(s.labels.size(), 1u);
  EXPECT_EQ(s.labels[0].text, u"main");
  EXPECT_EQ(s.labels[0].frame.midY(), 20);
}

// A stray quote in a commit id keeps every command after it.
TEST(GitLayout, StrayQuoteKeepsLaterCommands) {
  const DiagramScene s = gitOf(
      "gitGraph\ncommit id: \"a1\"\ncommit id: \"Fit 3\" pipe\"\nbranch fix\ncommit id: \"c3\"\ncheckout main\n"
      "merge fix id: \"m4\"");
  EXPECT_EQ(s.description, u"Git graph: commit a1 on main, commit Fit 3 on main, commit c3 on fix, merge m4 on main");
  EXPECT_NE(label(s, u"fix"), nullptr);
}

TEST(GitLayout, ReplayGeneratesIdsAndStartsBranchesAtTheHead) {
  const DiagramScene s = gitOf("gitGraph\ncommit\ncommit\nbranch dev\ncommit id: \"d\"\nmerge nowhere\ncheckout nowhere\n"
                               "commit id: \"e\"\ncheckout main\nmerge dev tag: \"v1\"");
  EXPECT_EQ(s.description,
            u"Git graph: commit 0-1f738cf on main, commit 1-a0d90d1 on main, commit d on dev, commit e on dev, "
            u"merge 4-8eae2b0 on main");
  const auto links = connectors(s);
  ASSERT_EQ(links.size(), 5u);
  // The branch's first commit hangs from main's second.
  const Point second = center(s, u"1-a0d90d1"), d = center(s, u"d");
  EXPECT_EQ(links[1].path->bounds(), Rect(Point{second.x, second.y}, graphics::Size{d.x - second.x, d.y - second.y}));
  EXPECT_EQ(d.y, 20 + 48);
  // The merge's second parent is dev's head, its link in dev's colour.
  EXPECT_EQ(links[4].stroke, DiagramPaint::of(DiagramRole::series(1)));
  ASSERT_NE(label(s, u"v1"), nullptr);
  EXPECT_LT(label(s, u"v1")->frame.maxY(), center(s, u"4-8eae2b0").y - 8);
}

TEST(GitLayout, HiddenCommitLabelsKeepTheStepAndTheIdsSearchable) {
  const std::string body = "gitGraph\ncommit id: \"a fairly long commit name\"\ncommit id: \"b\"";
  const DiagramScene shown = gitOf(body);
  const DiagramScene hidden = gitOf("---\nconfig:\n  gitGraph:\n    showCommitLabel: false\n---\n" + body);
  // Half a step for each: the long label's half and 8, the plain 23.
  EXPECT_NEAR(center(shown, u"b").x - center(shown, u"a fairly long commit name").x,
              test::smallWidth("a fairly long commit name") / 2 + 8 + 23, 1e-9);
  EXPECT_EQ(center(hidden, u"b").x - center(hidden, u"a fairly long commit name").x, 46);
  EXPECT_EQ(test::linesIn(hidden, DiagramPaint::of(Role::mutedText)).size(), 0u);
  EXPECT_EQ(test::linesIn(shown, DiagramPaint::of(Role::mutedText)).size(), 2u);
}

// A long label widens only the steps to its neighbours.
TEST(GitLayout, StepsFollowTheLabelsOfNeighbours) {
  const DiagramScene s = gitOf("gitGraph\ncommit id: \"a\"\ncommit id: \"a label longer than any other here\"\n"
                               "commit id: \"b\"\ncommit id: \"c\"\ncommit id: \"d\"");
  const double half = test::smallWidth("a label longer than any other here") / 2 + 8;
  const Point a = center(s, u"a"), l = center(s, u"a label longer than any other here");
  EXPECT_NEAR(l.x - a.x, 23 + half, 1e-9);
  EXPECT_NEAR(center(s, u"b").x - l.x, half + 23, 1e-9);
  EXPECT_NEAR(center(s, u"c").x - center(s, u"b").x, 46, 1e-9);
  EXPECT_NEAR(center(s, u"d").x - center(s, u"c").x, 46, 1e-9);
}

// Connectors change lanes between labels and run along lane lines, so none
// crosses a commit label, a tag or a branch name, in any orientation.
TEST(GitLayout, ConnectorsKeepClearOfLabels) {
  const std::string bodies[] = {
      "\ncommit id: \"init\"\ncommit id: \"a much longer commit label than usual\"\nbranch develop\ncommit\ncommit\n"
      "checkout main\ncommit\nmerge develop\nbranch hotfix\ncommit\ncheckout main\nmerge hotfix tag: \"v1.0\"\ncommit",
      "\ncommit\nbranch a\ncommit\nbranch b\ncommit id: \"a long label on b\"\ncheckout main\ncommit\ncheckout a\n"
      "commit tag: \"a wide tag here\"\ncheckout main\nmerge b\nmerge a\ncommit\ncheckout b\ncommit\ncheckout main\nmerge b",
      "\ncommit\nbranch feature\ncommit\ncheckout main\ncommit\ncommit\ncommit id: \"x\"\nmerge feature tag: \"done\"",
  };
  for (const std::string &body : bodies)
    for (const char *header : {"gitGraph", "gitGraph TB:", "gitGraph BT:"}) {
      const DiagramScene s = gitOf(header + body);
      std::vector<Rect> frames;
      for (const DiagramTextLine &t : test::linesIn(s, DiagramPaint::of(Role::mutedText)))
        frames.push_back(test::lineFrame(t));
      for (const DiagramScene::Label &l : s.labels)
        if (l.frame.size != graphics::Size{16, 16}) frames.push_back(l.frame);  // tags and branch names, not marks
      const auto links = connectors(s);
      ASSERT_FALSE(links.empty());
      for (size_t i = 0; i < links.size(); ++i)
        for (const Point p : test::pathPoints(*links[i].path))
          for (const Rect &f : frames)
            ASSERT_FALSE(f.insetBy(1, 1).contains(p))
                << header << body << "\nconnector " << i << " at " << p.x << "," << p.y << " in " << f.minX() << ","
                << f.minY() << " " << f.size.width << "x" << f.size.height;
    }
}

// How far connector `i` runs within 2 pt of connector `j`, away from the
// ends the two share.
double runTogether(const std::vector<Point> &i, const std::vector<Point> &j) {
  std::vector<Point> shared;
  for (Point e : {i.front(), i.back()})
    for (Point f : {j.front(), j.back()})
      if (std::hypot(e.x - f.x, e.y - f.y) < 1) shared.push_back(e);
  double along = 0;
  for (size_t k = 1; k < i.size(); ++k) {
    const Point p = i[k], before = i[k - 1];
    if (std::any_of(shared.begin(), shared.end(), [&](Point e) { return std::hypot(p.x - e.x, p.y - e.y) < 30; }))
      continue;
    if (std::any_of(j.begin(), j.end(), [&](Point q) { return std::hypot(p.x - q.x, p.y - q.y) <= 2; }))
      along += std::hypot(p.x - before.x, p.y - before.y);
  }
  return along;
}

// No two connectors of the history, in any orientation, run as one.
void expectConnectorsApart(const std::string &body) {
  for (const char *header : {"gitGraph", "gitGraph TB:", "gitGraph BT:"}) {
    const DiagramScene s = gitOf(header + body);
    std::vector<std::vector<Point>> lines;
    for (const DiagramShape &link : connectors(s)) lines.push_back(test::pointsAlong(*link.path, 1));
    for (size_t i = 0; i < lines.size(); ++i)
      for (size_t j = 0; j < lines.size(); ++j)
        if (i != j && !lines[i].empty() && !lines[j].empty())
          EXPECT_LE(runTogether(lines[i], lines[j]), 8) << header << body << "\nconnectors " << i << " and " << j;
  }
}

// A merge whose two parents stand on lanes to one side of it: the two
// connectors come in two ways, the farther along the merge's lane, the
// nearer sweeping in, and no stretch of one runs along the other away from
// the merge they share.
TEST(GitLayout, TwoParentsOnOneSideComeInTwoWays) {
  for (const char *body : {
           // The merge's own branch starts on the farther lane.
           "\ncommit\nbranch a\ncommit\nbranch b\ncommit\ncheckout a\ncommit\nbranch c\nmerge b\ncommit",
           // ... on the first lane, with commits between on the nearer one.
           "\ncommit\nbranch x\ncommit\ncommit\ncheckout main\nbranch y\nmerge x\ncommit",
           "\ncommit id: \"a long first label\"\nbranch x\ncommit id: \"another long label\"\ncheckout main\n"
           "branch y\nmerge x",
       })
    expectConnectorsApart(body);
}

// More lines run along one stretch of a lane than the tracks beside every
// lane hold: the lane takes further tracks, and its neighbours stand off
// to make room for them.
TEST(GitLayout, ManyRunsAlongOneLaneTakeTracksOfTheirOwn) {
  for (const char *body : {
           // Six lines leave the last commit on main, each to a later one.
           "\ncommit\nbranch a\ncommit\nmerge main\ncheckout main\nbranch b\ncommit\ncheckout main\n"
           "branch c\nmerge b\ncheckout a\ncommit\nmerge main\ncheckout c\ncommit\ncheckout a\ncommit\n"
           "merge main\ncommit\nmerge c\ncheckout main\nbranch d\ncommit\nmerge main",
           // Four branches fan out from a commit whose lane goes on.
           "\ncommit\nbranch a\ncheckout main\nbranch b\ncheckout main\nbranch c\ncheckout main\nbranch d\n"
           "checkout a\ncommit\ncheckout b\ncommit\ncheckout c\ncommit\ncheckout d\ncommit\n"
           "checkout main\ncommit",
       })
    expectConnectorsApart(body);
}

TEST(GitLayout, OrderedBranchesComeFirst) {
  const DiagramScene s = gitOf("gitGraph\nbranch a\nbranch b\nbranch c order: 1\nbranch d order: -3");
  const double expected[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 4}};
  const char16_t *names[] = {u"main", u"a", u"b", u"c", u"d"};
  for (const auto &[branch, lane] : expected) EXPECT_EQ(center(s, names[int(branch)]).y, 20 + 48 * lane);
}

TEST(GitLayout, VerticalOrientations) {
  const std::string body = "\ncommit id: \"x\"\nbranch dev\ncommit id: \"y\"";
  const DiagramScene tb = gitOf("gitGraph TB:" + body), bt = gitOf("gitGraph BT:" + body);
  const double c = column("main"), s = 46;
  EXPECT_EQ(center(tb, u"x"), (Point{80, s / 2 + c}));
  EXPECT_EQ(center(tb, u"y"), (Point{128, s / 2 + c + s}));
  EXPECT_EQ(center(tb, u"main").y, c - 24);
  // Bottom to top mirrors the commits along y; the names stand below.
  EXPECT_EQ(center(bt, u"x"), (Point{80, c + s + s / 2}));
  EXPECT_EQ(center(bt, u"y"), (Point{128, c + s / 2}));
  EXPECT_EQ(center(bt, u"dev").y, c + 2 * s + 14);
  // Names wider than the lane pitch step away from their neighbours.
  const DiagramScene wide = gitOf("gitGraph TB\nbranch a-long-name\nbranch short\nbranch x");
  const Rect main = label(wide, u"main")->frame, long_ = label(wide, u"a-long-name")->frame;
  EXPECT_EQ(main.midY(), column("a-long-name") - 24);
  EXPECT_LT(long_.maxY(), main.minY());
  EXPECT_EQ(label(wide, u"short")->frame.midY(), main.midY());
  // Commit labels right of their commits, tags left.
  const DiagramScene tagged = gitOf("gitGraph TB\ncommit id: \"x\" tag: \"t\"");
  EXPECT_LT(label(tagged, u"t")->frame.maxX(), center(tagged, u"x").x - 8);
}

// Branch labels staggered into rows keep clear of each other when a long
// name wraps onto a second line: a row is as tall as its tallest label.
TEST(GitLayout, StaggeredBranchLabelsOfTwoLinesStayClear) {
  for (const char *orientation : {"TB", "BT"}) {
    SCOPED_TRACE(orientation);
    const DiagramScene s = gitOf(std::string("gitGraph ") + orientation +
                                 ":\n  branch interoperabilityconsiderationswithoutspaces\n  branch feature1\n"
                                 "  commit\n  branch feature3\n  checkout feature1\n  branch feature5\n");
    EXPECT_TRUE(test::coveredText(s).empty());
    EXPECT_TRUE(test::meetingTexts(s).empty());
  }
}

TEST(GitLayout, MarksByTypeAndCherryPicks) {
  const DiagramScene s = gitOf("gitGraph\ncommit id: \"a\" type: HIGHLIGHT\nbranch x\ncommit type: REVERSE\n"
                               "cherry-pick id: \"a\" parent: \"zz\"");
  EXPECT_EQ(test::shapesIn(s, DiagramPaint::of(Role::nodeStroke), true).size(), 1u);  // the square
  EXPECT_EQ(test::shapesIn(s, DiagramPaint::contrastingRole(DiagramRole::series(1)), true).size(), 1u);  // the cross
  EXPECT_EQ(s.description, u"Git graph: commit a on main, commit 1-2d40454 on x, commit 2-6e162e3 on x");
  EXPECT_EQ(connectors(s).size(), 2u);
  const auto muted = test::linesIn(s, DiagramPaint::of(Role::mutedText));
  ASSERT_EQ(muted.size(), 3u);
  EXPECT_NEAR(muted[2].line->width(), test::smallWidth("cherry-pick: a"), 1);
  EXPECT_NE(label(s, u"2-6e162e3"), nullptr);
}

// Histories of ordinary size are drawn whole in every orientation, the
// merge and its tag included, no wider than a page shows legibly: a long
// one runs down rather than across. Only a history past the elements
// budget is cut, and says by how much.
TEST(GitLayout, OrdinaryHistoriesAreDrawnWhole) {
  for (const char *header : {"gitGraph", "gitGraph TB:", "gitGraph BT:"})
    for (int each : {30, 40}) {
      std::string text = std::string(header) + "\n";
      for (int k = 0; k < each; ++k) text += "commit\n";
      text += "branch develop\n";
      for (int k = 0; k < each; ++k) text += "commit\n";
      text += "checkout main\nmerge develop id: \"m" + std::to_string(2 * each + 1) + "\" tag: \"v2.0\"\n";
      SCOPED_TRACE(text.substr(0, 20) + std::to_string(each));
      const DiagramScene s = gitOf(text);
      EXPECT_NE(label(s, u"v2.0"), nullptr);
      EXPECT_NE(label(s, unicode::decodeUtf8("m" + std::to_string(2 * each + 1))), nullptr);
      for (const DiagramScene::Label &l : s.labels) EXPECT_FALSE(l.text.starts_with(u"\u2026"));
      EXPECT_LE(s.size.width, DiagramBudget::legibleWidth);
    }
  std::string many = "gitGraph\n";
  for (int k = 0; k < 1000; ++k) many += "commit\n";
  const DiagramScene s = gitOf(many);
  size_t marks = 0;
  for (const DiagramScene::Label &l : s.labels) marks += l.frame.size == graphics::Size{16, 16};
  EXPECT_EQ(marks, DiagramBudget::elements);
  EXPECT_LE(s.size.width, DiagramBudget::legibleWidth);
  EXPECT_NE(label(s, DiagramBudget::moreText(1000 - marks, u"commit", u"commits")), nullptr);
}

TEST(CynefinLayout, EmptyBoard) {
  const DiagramScene s = cynefinOf("");
  EXPECT_EQ(s.size, (graphics::Size{520, 520}));
  EXPECT_EQ(s.description, u"Cynefin framework: complex: ; complicated: ; clear: ; chaotic: ; confusion: ");
  ASSERT_EQ(s.labels.size(), 5u);
  EXPECT_EQ(s.labels[2].text, u"Clear");
  EXPECT_EQ(s.labels[2].frame, (Rect{260, 260, 260, 260}));
  EXPECT_EQ(s.labels[4].frame, (Rect{200, 215, 120, 90}));
  EXPECT_EQ(test::shapesIn(s, DiagramPaint::faded(DiagramRole::series(3), 0.2)).at(0).path->bounds(),
            (Rect{2, 262, 256, 256}));
  EXPECT_EQ(test::linesIn(s, DiagramPaint::of(Role::text)).size(), 5u);
}

TEST(CynefinLayout, ItemsListUnderTheirDomains) {
  const std::string longText = "an item long enough to need more than one line at the item width of the board";
  const DiagramScene s = cynefinOf("complex\nProbe\nSense\nclear\nObvious\nconfusion\n" + longText);
  EXPECT_EQ(s.description,
            u"Cynefin framework: complex: Probe, Sense; complicated: ; clear: Obvious; chaotic: ; confusion: " +
                std::u16string(longText.begin(), longText.end()));
  const DiagramScene::Label *probe = label(s, u"\u2022 Probe"), *sense = label(s, u"\u2022 Sense");
  ASSERT_TRUE(probe && sense);
  EXPECT_EQ(probe->frame.minY(), 46);
  EXPECT_EQ(sense->frame.minY(), 46 + probe->frame.size.height + 4);
  EXPECT_NEAR(probe->frame.midX(), 110, 1e-9);
  EXPECT_EQ(label(s, u"\u2022 Obvious")->frame.minY(), 290);
  const DiagramScene::Label *wrapped = label(s, u"\u2022 " + std::u16string(longText.begin(), longText.end()));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_LE(wrapped->frame.size.width, 220);
  EXPECT_GT(wrapped->frame.size.height, 1.5 * probe->frame.size.height);
}

// A transition bends from one domain into another, its label on its curve;
// confusion's leave from inside the ellipse; a domain's transition to
// itself is a loop inside its tile with its head and label.
TEST(CynefinLayout, TransitionsRunFromDomainToDomainAndLoopWithinOne) {
  const DiagramScene s = cynefinOf("complex --> clear: up\nconfusion --> chaotic: out\nclear --> clear: self");
  const auto curves = test::shapesWhere(s, [](const DiagramShape &d) {
    return !d.fill && d.stroke == DiagramPaint::of(Role::edge) && d.lineWidth == 1.5;
  });
  const auto heads = test::shapesIn(s, DiagramPaint::of(Role::edge));
  ASSERT_EQ(curves.size(), 3u);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_TRUE(test::finitePaths(s));
  const Rect complex{2, 2, 256, 256}, clear{262, 262, 256, 256}, chaotic{2, 262, 256, 256};
  const Rect ellipse = label(s, u"Confusion")->frame;
  const auto inEllipse = [&](Point p) {
    return std::hypot((p.x - ellipse.midX()) / (ellipse.size.width / 2),
                      (p.y - ellipse.midY()) / (ellipse.size.height / 2)) < 1;
  };
  const struct {
    const char16_t *label;
    std::function<bool(Point)> from, to;
  } ways[] = {
      {u"up", [&](Point p) { return complex.contains(p) && !inEllipse(p); },
       [&](Point p) { return clear.contains(p) && !inEllipse(p); }},
      {u"out", inEllipse, [&](Point p) { return chaotic.contains(p) && !inEllipse(p); }},
      {u"self", [&](Point p) { return clear.contains(p); }, [&](Point p) { return clear.contains(p); }},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(ways[i].label, ways[i].label + std::char_traits<char16_t>::length(ways[i].label)));
    const std::vector<Point> points = test::pathPoints(*curves[i].path);
    EXPECT_TRUE(ways[i].from(points.front()));
    EXPECT_TRUE(ways[i].to(points.back()));
    EXPECT_TRUE(ways[i].to({heads[i].path->bounds().midX(), heads[i].path->bounds().midY()}));
    EXPECT_GT(heads[i].path->bounds().size.width, 4);
    // The label's plate stands on its curve or touches it.
    const Rect plate = label(s, ways[i].label)->frame.insetBy(-5, -3);
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](Point p) { return plate.contains(p); }));
  }
  // The loop rises from its domain and comes back to it.
  EXPECT_GT(curves[2].path->bounds().size.height, 20);
}

// Items stay inside their domain, confusion's inside its ellipse (grown
// for many), and transitions bend clear of the items' text.
TEST(CynefinLayout, ItemsInsideTheirDomainsAndArrowsClearOfThem) {
  const std::string busy =
      "complex\nProbe, sense, respond\nSafe-to-fail experiments in small teams\nEmergent practice\n"
      "complicated\nSense, analyse, respond\nGood practice from experts\nclear\nSense, categorise, respond\n"
      "Best practice\nchaotic\nAct, sense, respond\nNovel practice\n"
      "chaotic --> complex: stabilise\ncomplex --> complicated: codify\ncomplicated --> clear: standardise\n"
      "clear --> chaotic: complacency\nconfusion --> complex\nclear --> complex: back\n";
  const std::string confusion[] = {"confusion\nNot yet known which domain applies here\nGather data\n",
                                   "confusion\na\nsecond item\nthird item here\nfourth\nfifth item\nsixth\n"};
  for (const std::string &items : confusion) {
    const DiagramScene s = cynefinOf(busy + items);
    std::vector<Rect> frames;
    const Rect ellipse = label(s, u"Confusion")->frame;
    for (const DiagramScene::Label &l : s.labels) {
      if (!l.text.starts_with(u"\u2022")) continue;
      frames.push_back(l.frame);
      const Point middle{l.frame.midX(), l.frame.midY()};
      if (middle.x > 200 && middle.x < 320 && middle.y > ellipse.minY() && middle.y < ellipse.maxY()) {
        // A confusion item: every corner inside the ellipse.
        for (double x : {l.frame.minX(), l.frame.maxX()})
          for (double y : {l.frame.minY(), l.frame.maxY()})
            EXPECT_LE(std::hypot((x - 260) / (ellipse.size.width / 2), (y - 260) / (ellipse.size.height / 2)), 1.0 + 1e-9)
                << items;
      } else {
        const Rect tile{{middle.x < 260 ? 2.0 : 262.0, middle.y < 260 ? 2.0 : 262.0}, {256, 256}};
        EXPECT_TRUE(tile.contains(l.frame.origin) && tile.contains({l.frame.maxX(), l.frame.maxY()}));
      }
    }
    const auto curves = test::shapesWhere(s, [](const DiagramShape &d) {
      return !d.fill && d.stroke == DiagramPaint::of(Role::edge) && d.lineWidth == 1.5;
    });
    ASSERT_EQ(curves.size(), 6u);
    for (const DiagramShape &c : curves)
      for (const Point p : test::pathPoints(*c.path))
        for (const Rect &f : frames) EXPECT_FALSE(f.contains(p)) << p.x << "," << p.y;
  }
}

// A domain's statement and `n` numbered items of `text`.
std::string list(const char *domain, int n, const std::string &text) {
  std::string out = std::string(domain) + "\n";
  for (int i = 0; i < n; ++i) out += "\"" + text + " " + std::to_string(i) + "\"\n";
  return out;
}

// A loop's label, short or long, stands on its loop or touches it: its own
// arrowhead below does not push it away.
TEST(CynefinLayout, ALoopKeepsItsLabel) {
  for (const char *domain : {"complex", "complicated", "clear", "chaotic"})
    for (const char *text : {"Stabilise", "Once the practice is understood well enough to write down"}) {
      const std::string body = list(domain, 4, "Probe the market") + domain + " --> " + domain + ": " + text + "\n";
      SCOPED_TRACE(body);
      const DiagramScene s = cynefinOf(body);
      const auto curves = test::shapesWhere(s, [](const DiagramShape &d) {
        return !d.fill && d.stroke == DiagramPaint::of(Role::edge) && d.lineWidth == 1.5;
      });
      ASSERT_EQ(curves.size(), 1u);
      const std::u16string wanted = unicode::decodeUtf8(text);
      const DiagramScene::Label *plate = label(s, wanted);
      ASSERT_NE(plate, nullptr);
      const Rect near = plate->frame.insetBy(-5, -3);
      const std::vector<Point> points = test::pathPoints(*curves[0].path);
      EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](Point p) { return near.contains(p); }));
    }
}

// A list longer than its quadrant, or items wide enough to meet confusion's
// items, grow the board: each quadrant item stays inside its tile, clear of
// every title and of confusion's items.
TEST(CynefinLayout, BoardGrowsToHoldItsLists) {
  const std::string wide = "account index update queue client update index route merge render account order fetch";
  const struct {
    const char *what;
    std::string body;
    bool grows;
  } cases[] = {
      {"a short list", list("complex", 3, "item"), false},
      {"a long upper list", list("complex", 14, "item"), true},
      {"a long lower list under its title", list("clear", 12, "item"), true},
      {"wide items beside confusion's", list("complicated", 6, wide) + list("chaotic", 6, wide) + list("confusion", 9, "index server"), true},
      {"every domain busy", list("complex", 5, "server cache fetch") + list("complicated", 8, "route token") +
                                list("clear", 9, wide) + list("chaotic", 6, "signal") + list("confusion", 11, "route") +
                                "complicated --> chaotic : \"ship server index 200\"\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const DiagramScene s = cynefinOf(c.body);
    EXPECT_EQ(s.size.width > 520, c.grows);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    std::vector<Rect> tiles;
    for (int k = 0; k < 4; ++k)
      tiles.push_back(test::shapesIn(s, DiagramPaint::faded(DiagramRole::series(k), 0.2)).at(0).path->bounds());
    const Rect ellipse = label(s, u"Confusion")->frame;
    for (const DiagramScene::Label &l : s.labels) {
      if (!l.text.starts_with(u"\u2022")) continue;
      const bool inTile = std::any_of(tiles.begin(), tiles.end(), [&](const Rect &t) { return test::within(l.frame, t); });
      EXPECT_TRUE(inTile || test::within(l.frame, ellipse)) << std::string(l.text.begin(), l.text.end());
    }
  }
}

// Transition plates and arrowheads leave the text they would hide: a plate
// moves off the items, titles, arrowheads and plates before it; a curve
// bends so that its arrowhead keeps off the items and titles.
TEST(CynefinLayout, TransitionsLeaveTheTextReadable) {
  const std::string lists = list("complex", 6, "server cache fetch") + list("complicated", 8, "route token") +
                            list("clear", 7, "fetch server render") + list("chaotic", 6, "signal account") +
                            list("confusion", 9, "index update queue");
  for (const std::string &transitions :
       {std::string("complicated --> chaotic : \"ship server index 200\"\n"),
        std::string("complex --> clear : \"update queue ledger 200\"\nclear --> complex : \"payment signal 201\"\n"
                    "chaotic --> complicated : \"client report 202\"\nconfusion --> clear : \"route payment 203\"\n")}) {
    SCOPED_TRACE(transitions);
    const DiagramScene s = cynefinOf(lists + transitions);
    EXPECT_TRUE(test::meetingLineFrames(s).empty());
    EXPECT_TRUE(test::coveredText(s).empty());
  }
}

// A confusion ellipse full of long items leaves no short way in clear of
// them: arrowheads still find a place off the text, and plates one further
// out. Variants: more or fewer items, unbroken words, ways in from each
// quadrant and a domain's own (drawn as its label alone).
TEST(CynefinLayout, ACrowdedConfusionKeepsItsItemsReadable) {
  const char *quadrants[] = {"complex", "complicated", "clear", "chaotic"};
  int failing = 0;
  for (int items = 2; items <= 10; items += 2)
    for (int unbroken = 0; unbroken <= 2; ++unbroken)
      for (const char *from : quadrants) {
        std::string body = list("complex", 2, "account") + list("clear", 4, "route payment") + "confusion\n";
        for (int i = 0; i < items; ++i)
          body += i % 4 == 1 && i / 4 < unbroken ? "\"Interoperabilityconsiderations" + std::to_string(i) +
                                                       "withoutanyspaces\"\n"
                                                 : "\"account client merge " + std::to_string(i) + "\"\n";
        body += std::string(from) + " --> confusion : \"token 200\"\nconfusion --> confusion : \"T\"\n";
        const DiagramScene s = cynefinOf(body);
        if (!test::meetingLineFrames(s).empty() || !test::coveredText(s).empty()) {
          ADD_FAILURE() << body;
          if (++failing == 3) return;
        }
      }
}

// A confusion column of long items taller than the board's middle leaves
// opposite quadrants no way across the centre clear of it: a transition
// between them passes above or below the column, the board growing for it,
// rather than through the items' text. Variants: each diagonal either way,
// a taller or shorter column.
TEST(CynefinLayout, OppositeQuadrantsPassATallConfusionColumn) {
  const std::string columns[] = {
      "\"merge index token server fetch report fetch index report token 2\"\n"
      "\"client token payment merge signal store server signal cache payment server index route payment 3\"\n"
      "\"Interoperabilityconsiderations9withoutanyspaces\"\n\"Interoperabilityconsiderations10withoutanyspaces\"\n",
      "\"client token payment merge signal store server signal cache payment server index route payment 3\"\n"
      "\"merge index token server fetch report fetch index report token 2\"\n\"route 4\"\n",
  };
  const std::pair<const char *, const char *> ways[] = {
      {"complex", "clear"}, {"clear", "complex"}, {"chaotic", "complicated"}, {"complicated", "chaotic"}};
  for (const std::string &column : columns)
    for (const auto &[from, to] : ways) {
      const std::string body = "complex\n\"route 0\"\n\"B\"\n" +
                               list("clear", 4, "ship update ledger account token invoice client payment") +
                               "confusion\n" + column + from + " --> " + to + " : \"state 200\"\n" +
                               "complex --> complicated : \"invoice account ship 201\"\n";
      SCOPED_TRACE(body);
      const DiagramScene s = cynefinOf(body);
      const auto curves = test::shapesWhere(s, [](const DiagramShape &d) {
        return !d.fill && d.stroke == DiagramPaint::of(Role::edge) && d.lineWidth == 1.5;
      });
      ASSERT_EQ(curves.size(), 2u);
      for (const DiagramScene::Label &l : s.labels)
        if (l.text.starts_with(u"\u2022"))
          for (const DiagramShape &c : curves)
            for (const Point p : test::pathPoints(*c.path))
              EXPECT_FALSE(l.frame.insetBy(1, 1).contains(p)) << p.x << "," << p.y;
    }
}

// Transitions leaving or reaching one domain start and end apart: an arrow
// whose tip stands where another line starts reads as running on into it.
// Variants: heads and starts meeting in each quadrant and the ellipse.
TEST(CynefinLayout, TransitionEndsStandOffOtherTransitions) {
  const std::string lists =
      "complex\n\"report 6\"\n\"\U0001F4E6 ship 9\"\ncomplicated\n\"client 1\"\n\"route cache check 2\"\n"
      "\"signal fetch review 13\"\n\"index 16\"\nclear\n\"review 0\"\n\"update account 5\"\n\"store client 14\"\n"
      "chaotic\n\"D\"\n\"route update 7\"\n\"client check route 10\"\n\"review 11\"\nconfusion\n"
      "\"token invoice report 4\"\n\"store server 8\"\n\"Interoperabilityconsiderations12withoutanyspaces\"\n"
      "\"check review update 15\"\n";
  const std::string transitions[] = {
      "confusion --> confusion : \"cache cache index 200\"\ncomplex --> chaotic : \"T\"\nclear --> complex : \"update 202\"\n",
      "complicated --> clear : \"T\"\nchaotic --> complicated : \"update 202\"\n",
      "clear --> complex : \"T\"\ncomplex --> chaotic : \"update 202\"\nchaotic --> clear : \"route 203\"\n",
      "confusion --> complicated : \"T\"\ncomplex --> confusion : \"update 202\"\n",
  };
  for (const std::string &ways : transitions) {
    SCOPED_TRACE(ways);
    const DiagramScene s = cynefinOf(lists + ways);
    const auto curves = test::shapesWhere(s, [](const DiagramShape &d) {
      return !d.fill && d.stroke == DiagramPaint::of(Role::edge) && d.lineWidth == 1.5;
    });
    for (size_t i = 0; i < curves.size(); ++i)
      for (size_t j = 0; j < curves.size(); ++j) {
        if (i == j) continue;
        const std::vector<Point> own = test::pathPoints(*curves[i].path), other = test::pathPoints(*curves[j].path);
        for (const Point end : {own.front(), own.back()})
          for (const Point p : other) EXPECT_GT(std::hypot(p.x - end.x, p.y - end.y), 6) << end.x << "," << end.y;
      }
  }
}

TEST(InfoLayout, OneFixedLineThatWraps) {
  const DiagramText text = test::chartText();
  for (const char *source : {"info", "info showInfo\ntitle T\naccTitle: a\naccDescr: b\nshowInfo"}) {
    const DiagramScene s = PlanLayouts::info(DiagramSource::parse(source), text);
    EXPECT_EQ(s.description, u"Mermaid diagrams, drawn natively by Lumard");
    ASSERT_EQ(s.labels.size(), 1u);
    EXPECT_EQ(s.labels[0].frame, (Rect{{0, 0}, s.size}));
  }
  DiagramText narrow = text, wide = text;
  narrow.maxWidth = 120;
  wide.maxWidth = 1000;
  const DiagramScene n = PlanLayouts::info(DiagramSource::parse("info"), narrow);
  const DiagramScene w = PlanLayouts::info(DiagramSource::parse("info"), wide);
  EXPECT_EQ(test::linesIn(w, DiagramPaint::of(Role::text)).size(), 1u);
  EXPECT_GT(test::linesIn(n, DiagramPaint::of(Role::text)).size(), 1u);
  EXPECT_GT(n.size.height, w.size.height);
  EXPECT_LE(n.size.width, 140);
}

}  // namespace
}  // namespace lumard
