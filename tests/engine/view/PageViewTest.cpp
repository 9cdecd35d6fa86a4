// The page view's show / relayout / apply cycle, headless: a window holding
// a scroll view whose document view is the page view; the main queue is run
// by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FlowSupport.h"
#include "engine/style/PageColors.h"
#include "engine/view/PageView.h"
#include "page/LumardThemeDefinition.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace lumard {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<const PageFlow> flowOf(std::shared_ptr<const MarkdownDocument> document) {
  return std::make_shared<const PageFlow>(std::move(document), test::readerStyle());
}

std::shared_ptr<const PageFlow> flowOf(const std::string &markdown) {
  return flowOf(MarkdownDocument::make(markdown));
}

std::string longDocument(int paragraphs) {
  std::string text;
  for (int i = 0; i < paragraphs; ++i) {
    text += "Paragraph " + std::to_string(i) + " with enough words to wrap over a line or two of the column.\n\n";
  }
  return text;
}

struct Page {
  Page() {
    window.setContentView(scroll);
    scroll->setDocumentView(view);
    view->trace = [this](const std::string &message) { traces.push_back(message); };
    view->onLayout = [this](std::shared_ptr<const PageLayout> layout) { reported.push_back(layout); };
    view->onDrawn = [this] { ++drawn; };
  }
  // Runs the main queue until the view holds a complete layout.
  bool waitForFull() {
    return dispatch::MainQueue::shared().runUntil([&] { return view->layout() && view->layout()->isComplete; },
                                                  20s);
  }
  void draw() {
    auto bitmap = graphics::BitmapContext::create(100, 100, true);
    view->draw(*bitmap, view->visibleRect());
    dispatch::MainQueue::shared().runUntilIdle();
  }

  ui::Window window{ui::Size{800, 600}};
  std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>();
  std::shared_ptr<PageView> view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  std::vector<std::string> traces;
  std::vector<std::shared_ptr<const PageLayout>> reported;
  int drawn = 0;
};

TEST(PageView, ShortDocumentIsLaidOutAtOnce) {
  Page page;
  page.view->show(flowOf("# Title\n\nA paragraph.\n"), false);
  ASSERT_TRUE(page.view->layout());
  EXPECT_TRUE(page.view->layout()->isComplete);
  EXPECT_EQ(page.traces, (std::vector<std::string>{"firstScreen start", "apply complete start", "apply end"}));
  EXPECT_DOUBLE_EQ(page.view->frame().size.width, 800);
  EXPECT_DOUBLE_EQ(page.view->frame().size.height, 600);  // at least the viewport
  // The layout is reported after the draw that follows the relayout.
  dispatch::MainQueue::shared().runUntilIdle();
  EXPECT_TRUE(page.reported.empty());
  page.draw();
  EXPECT_EQ(page.drawn, 1);
  ASSERT_EQ(page.reported.size(), 1u);
  EXPECT_EQ(page.reported[0], page.view->layout());
}

TEST(PageView, LongDocumentGetsItsFullLayoutLater) {
  Page page;
  page.view->show(flowOf(longDocument(2000)), false);
  ASSERT_FALSE(page.view->layout()->isComplete);
  ASSERT_TRUE(page.waitForFull());
  dispatch::MainQueue::shared().runUntil([&] { return page.traces.size() >= 6; }, 5s);
  ASSERT_EQ(page.traces.size(), 6u);
  EXPECT_EQ(page.traces[1], "apply first start");
  EXPECT_EQ(page.traces[3], "apply complete start");
  EXPECT_EQ(page.traces[5].rfind("full layout took ", 0), 0u);
  EXPECT_DOUBLE_EQ(page.view->frame().size.height, page.view->layout()->totalHeight);
}

// A first-screen snapshot or a thumbnail: nothing below the first screen is
// laid out, so the page costs what the screen shows.
TEST(PageView, FirstScreenOnlyNeverLaysOutTheWholePage) {
  Page page;
  page.view->setExtent(PageView::Extent::firstScreen);
  page.view->show(flowOf(longDocument(2000)), false);
  page.view->relayout(true, 700);
  // Long enough for the whole page's layout to arrive, were one started.
  dispatch::MainQueue::shared().runUntil([&] { return page.traces.size() > 6; }, 2s);
  ASSERT_TRUE(page.view->layout());
  EXPECT_FALSE(page.view->layout()->isComplete);
  EXPECT_DOUBLE_EQ(page.view->layout()->viewWidth, 700);
  const std::vector<std::string> firstScreen{"firstScreen start", "apply first start", "apply end"};
  std::vector<std::string> expected = firstScreen;
  expected.insert(expected.end(), firstScreen.begin(), firstScreen.end());
  EXPECT_EQ(page.traces, expected);
}

// A full snapshot: the whole page laid out once, no first screen held
// beside it.
TEST(PageView, WholeOnlySkipsTheFirstScreen) {
  Page page;
  page.view->setExtent(PageView::Extent::whole);
  page.view->show(flowOf(longDocument(2000)), false);
  EXPECT_FALSE(page.view->layout());
  ASSERT_TRUE(page.waitForFull());
  dispatch::MainQueue::shared().runUntil([&] { return page.traces.size() >= 3; }, 5s);
  ASSERT_EQ(page.traces.size(), 3u);
  EXPECT_EQ(page.traces[0], "apply complete start");
  EXPECT_EQ(page.traces[2].rfind("full layout took ", 0), 0u);
  EXPECT_DOUBLE_EQ(page.view->frame().size.height, page.view->layout()->totalHeight);
}

// A full snapshot cut at a depth: the page is laid out once, exact down to
// the depth and estimated below, and says when that layout has arrived
// though it is not complete.
TEST(PageView, WholeToADepthSettlesOnAnEstimatedPage) {
  Page page;
  page.view->setExtent(PageView::Extent::whole, 1000);
  page.view->show(flowOf(longDocument(2000)), false);
  EXPECT_FALSE(page.view->layoutSettled());
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return page.view->layoutSettled(); }, 20s));
  const auto &layout = page.view->layout();
  ASSERT_TRUE(layout);
  EXPECT_FALSE(layout->isComplete);
  EXPECT_GE(layout->totalHeight, 1000);
  EXPECT_EQ(page.traces[0], "apply first start");
  // A relayout starts over: not settled until its own layout arrives.
  page.view->relayout(false, 700);
  EXPECT_FALSE(page.view->layoutSettled());
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return page.view->layoutSettled(); }, 20s));
  EXPECT_DOUBLE_EQ(page.view->layout()->viewWidth, 700);
  // The timing messages of both layouts come after them: the page must
  // outlive them.
  const auto timed = [&] {
    return std::count_if(page.traces.begin(), page.traces.end(),
                         [](const std::string &trace) { return trace.rfind("full layout took ", 0) == 0; });
  };
  EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return timed() == 2; }, 20s));
}

// A full layout still running when its view goes reports nothing more:
// the callbacks may capture an owner that went with the view.
TEST(PageView, ReportsNothingOnceGone) {
  auto calls = std::make_shared<int>(0);
  {
    Page page;
    page.view->trace = [calls](const std::string &) { ++*calls; };
    page.view->show(flowOf(longDocument(2000)), false);
  }  // the view's queue finishes its work before the view is gone
  const int gone = *calls;
  dispatch::MainQueue::shared().runUntilIdle();
  EXPECT_EQ(*calls, gone);
}

TEST(PageView, OnlyTheLatestRelayoutIsApplied) {
  Page page;
  page.view->show(flowOf(longDocument(3000)), false);
  page.view->relayout(false, 700);
  page.view->relayout(false, 650);
  ASSERT_TRUE(page.waitForFull());
  dispatch::MainQueue::shared().runFor(50ms);
  EXPECT_DOUBLE_EQ(page.view->layout()->viewWidth, 650);
  int completes = 0;
  for (const auto &t : page.traces) completes += t == "apply complete start";
  EXPECT_EQ(completes, 1);
}

TEST(PageView, ResizeKeepsTheFirstVisibleBlockInPlace) {
  Page page;
  page.view->show(flowOf(longDocument(400)), false);
  ASSERT_TRUE(page.waitForFull());
  page.scroll->scrollTo({0, 5000});
  const auto old = page.view->layout();  // kept alive past the relayout
  const double y = page.view->visibleRect().minY();
  const size_t block = old->firstBlock(y);
  const double offset = y - old->tops[block];
  page.window.setSize({600, 600});
  page.view->widthDidChange();
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
      [&] { return page.view->layout()->viewWidth == 600 && page.view->layout()->isComplete; }, 20s));
  const auto &now = *page.view->layout();
  EXPECT_NEAR(page.view->visibleRect().minY(), now.tops[block] + offset, 1e-6);
  EXPECT_NE(now.tops[block], old->tops[block]);
}

TEST(PageView, WidthJitterUpToHalfAPointIsIgnored) {
  Page page;
  page.view->show(flowOf("text\n"), false);
  const auto first = page.view->layout();
  page.window.setSize({800.5, 600});
  page.view->widthDidChange();
  EXPECT_EQ(page.view->layout(), first);
  page.window.setSize({800.6, 600});
  page.view->widthDidChange();
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return page.view->layout() != first; }, 5s));
  EXPECT_DOUBLE_EQ(page.view->layout()->viewWidth, 800.6);
}

TEST(PageView, WithoutAScrollView) {
  auto view = std::make_shared<PageView>(PageColors(page::LumardThemeDefinition::lumardLight()));
  view->setFrame({0, 0, 500, 10});
  view->show(flowOf(longDocument(5)), false);
  ASSERT_TRUE(view->layout());
  EXPECT_DOUBLE_EQ(view->layout()->viewWidth, 500);
  EXPECT_DOUBLE_EQ(view->frame().size.height, view->layout()->totalHeight);
  view->scrollTo(100, false);  // nothing to scroll
  EXPECT_DOUBLE_EQ(view->visibleRect().minY(), 0);
}

TEST(PageView, SettingsAndNotices) {
  Page page;
  page.view->setColors(PageColors(page::LumardThemeDefinition::lumardDark()));
  EXPECT_FALSE(page.view->snapshot());
  page.draw();
  EXPECT_EQ(page.drawn, 0);  // no snapshot: only paper, nothing owed is paid
  page.view->show(flowOf("text\n"), false);
  page.draw();
  EXPECT_EQ(page.drawn, 1);
  page.view->setLinkBareURLs(true);  // unchanged: nothing
  page.view->setLinkBareURLs(false);
  EXPECT_FALSE(page.view->snapshot()->linkBare);
  page.draw();
  EXPECT_EQ(page.drawn, 1);  // a link setting owes no draw notice
  page.view->setColors(PageColors(page::LumardThemeDefinition::lumardLight()));
  page.draw();
  EXPECT_EQ(page.drawn, 2);
}

TEST(PageView, SelectionSurvivesANewFlowOfTheSameDocumentOnly) {
  Page page;
  auto document = MarkdownDocument::make(std::string("one\n\ntwo\n"));
  page.view->show(flowOf(document), false);
  PageDecorations selected;
  selected.selection = TextSelection{{0, 0}, {1, 2}};
  page.view->setDecorations(selected);
  page.view->show(flowOf(document), false);
  EXPECT_EQ(page.view->decorations(), selected);
  EXPECT_EQ(page.view->snapshot()->decorations, selected);
  page.view->show(flowOf("one\n\ntwo\n"), false);
  EXPECT_EQ(page.view->decorations(), PageDecorations{});
}

TEST(PageView, FindFollowsANewFlowShownInPlace) {
  Page page;
  page.view->show(flowOf(longDocument(400)), false);
  ASSERT_TRUE(page.waitForFull());
  page.scroll->scrollTo({0, 5000});
  page.view->find(u"Paragraph 39");  // "Paragraph 39" and "Paragraph 390" to "399"
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return page.view->matches().size() == 11; }, 10s));
  // A new flow kept in place: the old layout stays until the new one is
  // laid out, and the search then runs over the new flow.
  page.view->show(flowOf(longDocument(40)), true);
  ASSERT_TRUE(dispatch::MainQueue::shared().runUntil(
      [&] { return page.view->layout()->flow->blocks().size() == 40 && page.view->matches().size() == 1; }, 10s));
}

TEST(PageView, DrawsFromOtherThreadsWhileRelayingOut) {
  Page page;
  page.view->show(flowOf(longDocument(600)), false);
  std::atomic<bool> stop{false};
  std::vector<std::thread> drawers;
  for (int t = 0; t < 4; ++t) {
    drawers.emplace_back([&] {
      while (!stop) {
        auto bitmap = graphics::BitmapContext::create(200, 200, true);
        page.view->draw(*bitmap, ui::Rect(0, 0, 200, 200));
      }
    });
  }
  for (double width : {700.0, 640.0, 780.0}) {
    page.view->relayout(true, width);
    dispatch::MainQueue::shared().runFor(20ms);
  }
  ASSERT_TRUE(page.waitForFull());
  stop = true;
  for (auto &t : drawers) t.join();
  dispatch::MainQueue::shared().runUntilIdle();
  EXPECT_DOUBLE_EQ(page.view->layout()->viewWidth, 780);
}

}  // namespace
}  // namespace lumard
