// Find in page apart from the view: stepping, decorations, match tops and
// scroll targets, and the background search with its generation.
#include <gtest/gtest.h>

#include <chrono>

#include "FlowSupport.h"
#include "engine/text/PageFind.h"
#include "platform/dispatch/MainQueue.h"

namespace lumard::test {
namespace {

using namespace std::chrono_literals;
using Match = PageText::Match;

std::shared_ptr<const PageFlow> flowOf(const std::string &markdown) {
  return std::make_shared<const PageFlow>(MarkdownDocument::make(markdown), readerStyle());
}

TEST(PageFind, SteppingWrapsAround) {
  struct Case {
    long current, count, next, previous;
  };
  const std::vector<Case> cases = {
      {-1, 4, 0, 3},  // right after a search: the first, or the last
      {0, 4, 1, 3},   // from the first, back wraps to the last
      {3, 4, 0, 2},   // from the last, on wraps to the first
      {-1, 1, 0, 0},
      {0, 0, -1, -1},  // no matches: nothing to show
      {-1, 0, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " of " << c.count);
    EXPECT_EQ(pagefind::next(c.current, c.count), c.next);
    EXPECT_EQ(pagefind::previous(c.current, c.count), c.previous);
  }
  EXPECT_EQ(pagefind::wrap(-1, 5), 4);
  EXPECT_EQ(pagefind::wrap(5, 5), 0);
  EXPECT_EQ(pagefind::wrap(-11, 5), 4);
}

TEST(PageFind, DecorationsGroupMatchesAndKeepTheSelection) {
  const std::vector<Match> matches = {{1, {0, 2}}, {1, {5, 2}}, {4, {3, 1}}, {7, {0, 3}}};
  const std::map<long, std::vector<DiagramLabel>> labels = {{4, {{{0, 3}, {1, 2, 3, 4}}}}, {5, {{{0, 1}, {}}}}};
  const TextSelection selection{{0, 1}, {2, 2}};
  const PageDecorations d = pagefind::decorations(selection, matches, &labels);
  EXPECT_EQ(d.selection, selection);
  EXPECT_EQ(d.matches, (std::map<long, std::vector<text::TextRange>>{
                           {1, {{0, 2}, {5, 2}}}, {4, {{3, 1}}}, {7, {{0, 3}}}}));
  EXPECT_EQ(d.current, std::nullopt);
  // Only the labels of diagram blocks that hold matches.
  EXPECT_EQ(d.diagramLabels, (std::map<long, std::vector<DiagramLabel>>{{4, {{{0, 3}, {1, 2, 3, 4}}}}}));

  // Cleared: the selection stays, every mark goes.
  EXPECT_EQ(pagefind::decorations(selection, {}, &labels), PageDecorations{selection});
  EXPECT_TRUE(pagefind::decorations(std::nullopt, matches, nullptr).diagramLabels.empty());
}

TEST(PageFind, MatchTopsAndScrollTargets) {
  auto flow = flowOf("Some words here.\n\nMore.\n");
  ASSERT_EQ(flow->blocks().size(), 2u);
  std::vector<LaidBlock> laid(2);
  laid[0].height = 60;
  laid[0].lines = {{{0, 20}, {0, 10}, 15, 4}, {{0, 44}, {10, 6}, 15, 4}};
  laid[1].height = 30;
  laid[1].lines = {{{0, 18}, {0, 5}, 15, 4}};
  const PageLayout layout(flow, 800, 50, 700, laid, true);
  const double total = layout.totalHeight;
  const double top0 = layout.tops[0], top1 = layout.tops[1];

  struct Case {
    Match match;
    double y;  // page y of the line top
  };
  const std::vector<Case> cases = {
      {{0, {0, 4}}, top0 + 5},    // first line
      {{0, {9, 3}}, top0 + 5},    // starts on the first line, runs into the second
      {{0, {10, 4}}, top0 + 29},  // the second line starts at the match
      {{0, {15, 1}}, top0 + 29},
      {{1, {2, 2}}, top1 + 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.match.range.location);
    EXPECT_DOUBLE_EQ(pagefind::matchTop(&layout, c.match), c.y / total);
    // Half a viewport below the top: 300 points without a scroll view.
    EXPECT_DOUBLE_EQ(pagefind::scrollTarget(layout, c.match, std::nullopt), c.y - 300);
    EXPECT_DOUBLE_EQ(pagefind::scrollTarget(layout, c.match, 900.0), c.y - 450);
  }
  EXPECT_EQ(pagefind::markers(&layout, {cases[0].match, cases[4].match}),
            (std::vector<double>{(top0 + 5) / total, (top1 + 3) / total}));
  EXPECT_EQ(pagefind::markers(nullptr, {cases[0].match}), (std::vector<double>{0}));
  EXPECT_EQ(pagefind::matchTop(&layout, {9, {0, 1}}), 0);

  // A block laid without lines (an estimate, a picture): its top.
  std::vector<LaidBlock> bare(2);
  bare[0].height = 40;
  bare[1].height = 40;
  const PageLayout estimated(flow, 800, 50, 700, bare, false);
  EXPECT_DOUBLE_EQ(pagefind::matchTop(&estimated, {1, {3, 1}}), estimated.tops[1] / estimated.totalHeight);
}

// Runs the main queue until `count` results have come.
std::vector<pagefind::SearchResult> await(std::vector<pagefind::SearchResult> &results, size_t count) {
  EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return results.size() >= count; }, 30s));
  return results;
}

TEST(PageFind, SearchRunsInTheBackgroundAndReusesThePageText) {
  auto flow = flowOf("Alpha beta.\n\nBETA gamma beta.\n");
  std::vector<pagefind::SearchResult> results;
  auto deliver = [&](pagefind::SearchResult result) {
    EXPECT_TRUE(dispatch::isMainThread());
    results.push_back(std::move(result));
  };

  pagefind::search(flow, nullptr, u"beta", 7, deliver);
  // Nothing arrives until the main queue runs.
  EXPECT_TRUE(results.empty());
  await(results, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].generation, 7);
  ASSERT_TRUE(results[0].pageText);
  EXPECT_EQ(results[0].pageText->flow, flow);
  EXPECT_EQ(results[0].matches, (std::vector<Match>{{0, {6, 4}}, {1, {0, 4}}, {1, {11, 4}}}));
  EXPECT_FALSE(results[0].capped);

  // The kept page text of the same flow is searched again, not rebuilt;
  // one of another flow is not used.
  const std::shared_ptr<const PageText> kept = results[0].pageText;
  pagefind::search(flow, kept, u"GAMMA", 8, deliver);
  auto other = flowOf("gamma\n");
  pagefind::search(other, kept, u"gamma", 9, deliver);
  await(results, 3);
  ASSERT_EQ(results.size(), 3u);
  for (const pagefind::SearchResult &r : std::vector(results.begin() + 1, results.end())) {
    if (r.generation == 8) {
      EXPECT_EQ(r.pageText, kept);
      EXPECT_EQ(r.matches, (std::vector<Match>{{1, {5, 5}}}));
    } else {
      EXPECT_EQ(r.generation, 9);
      EXPECT_EQ(r.pageText->flow, other);
      EXPECT_EQ(r.matches, (std::vector<Match>{{0, {0, 5}}}));
    }
  }
}

TEST(PageFind, OnlyTheNewestSearchIsApplied) {
  // The view's side: whichever search finishes first, a result whose
  // generation is no longer current is dropped.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "slow search text\n\n";
  auto slow = flowOf(big);
  auto fast = flowOf("quick\n");
  long generation = 0;
  std::vector<Match> applied;
  size_t delivered = 0;
  auto deliver = [&](pagefind::SearchResult result) {
    ++delivered;
    if (result.generation == generation) applied = result.matches;
  };
  pagefind::search(slow, nullptr, u"text", ++generation, deliver);
  pagefind::search(fast, nullptr, u"quick", ++generation, deliver);
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return delivered == 2; }, 30s));
  EXPECT_EQ(applied, (std::vector<Match>{{0, {0, 5}}}));
}

}  // namespace
}  // namespace lumard::test
