/*
 * Checks vertical scrolling of a 300 by 5000 document in a 300 by 600 window, mostly through the
 * offset the scroll view reports afterwards. Fixture builds the three and counts scroll notices.
 * Offsets change through direct calls, wheel events sent to the window, or animations, which
 * advance while the shared main queue runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace lumard::ui;
using namespace std::chrono_literals;

namespace {
struct Fixture {
  Fixture() {
    window.setContentView(scroll);
    scroll->setDocumentView(doc);
    // The handler holds the fixture's address, so a fixture must not be copied or moved once
    // built.
    scroll->setOnScroll([this] { ++notices; });
  }
  Window window{Size{300, 600}};
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>();
  std::shared_ptr<View> doc = std::make_shared<View>(Rect{0, 0, 300, 5000});
  int notices = 0;
};
}  // namespace

TEST(ScrollView, ScrollsVerticallyWithinTheDocument) {
  Fixture f;
  EXPECT_EQ(f.scroll->contentSize(), (Size{300, 600}));
  EXPECT_EQ(f.scroll->maxScrollY(), 4400);
  struct Case {
    Point asked;
    double y;
  };
  // The document is as wide as the viewport, so an x of 50 is dropped. 99999 stops at 5000 - 600 =
  // 4400, while infinity goes to 0 like NaN.
  for (Case c : {Case{{0, 1000}, 1000}, Case{{50, 2000}, 2000}, Case{{0, -5}, 0},
                 Case{{0, 99999}, 4400}, Case{{0, NAN}, 0}, Case{{0, INFINITY}, 0}}) {
    f.scroll->scrollTo(c.asked);
    EXPECT_EQ(f.scroll->scrollOffset(), (Point{0, c.y})) << c.asked.y;
  }
  f.scroll->scrollTo({0, 1234});
  EXPECT_EQ(f.scroll->documentVisibleRect(), (Rect{0, 1234, 300, 600}));
  EXPECT_EQ(f.doc->visibleRect(), (Rect{0, 1234, 300, 600}));
}

TEST(ScrollView, NoticesOnlyRealOffsetChanges) {
  Fixture f;
  f.notices = 0;
  f.scroll->scrollTo({0, 100});
  f.scroll->scrollTo({0, 100});
  EXPECT_EQ(f.notices, 1);
}

TEST(ScrollView, AShorterDocumentOrTallerViewportClampsTheOffset) {
  Fixture f;
  f.scroll->scrollTo({0, 4000});
  f.doc->setFrameSize({300, 1000});
  EXPECT_EQ(f.scroll->scrollOffset().y, 400);
  // The limit falls from 1000 - 600 = 400 to 1000 - 800 = 200 and pulls the offset with it.
  f.window.setSize({300, 800});
  EXPECT_EQ(f.scroll->scrollOffset().y, 200);
  f.doc->setFrameSize({300, 100});  // shorter than the viewport
  EXPECT_EQ(f.scroll->scrollOffset().y, 0);
  EXPECT_EQ(f.scroll->maxScrollY(), 0);
}

TEST(ScrollView, WheelScrollsFromTheHitView) {
  Fixture f;
  auto inner = std::make_shared<View>(Rect{0, 0, 100, 100});
  f.doc->addSubview(inner);
  EXPECT_TRUE(f.window.sendEvent(Event::scrollWheel({10, 10}, 120)));
  EXPECT_EQ(f.scroll->scrollOffset().y, 120);
  f.window.sendEvent(Event::scrollWheel({10, 10}, -500));
  EXPECT_EQ(f.scroll->scrollOffset().y, 0);
}

TEST(ScrollView, AnimatedScrollsEaseToTheTargetOnTheMainQueue) {
  auto& queue = lumard::dispatch::MainQueue::shared();
  // The queue is shared, so work left by earlier tests is run off first.
  queue.runUntilIdle();
  Fixture f;
  f.scroll->scrollTo({0, 1000}, true);
  EXPECT_TRUE(f.scroll->isAnimatingScroll());
  EXPECT_EQ(f.scroll->scrollOffset().y, 0);
  double seenBetween = -1;
  // Replaces the fixture's counter and records an offset strictly between start and target, which
  // a jump straight to 1000 would not produce.
  f.scroll->setOnScroll([&] {
    double y = f.scroll->scrollOffset().y;
    if (y > 0 && y < 1000) seenBetween = y;
  });
  queue.runUntil([&] { return !f.scroll->isAnimatingScroll(); }, 2s);
  EXPECT_EQ(f.scroll->scrollOffset().y, 1000);
  EXPECT_GT(seenBetween, 0);

  // A plain scroll replaces a running animation at once.
  f.scroll->scrollTo({0, 3000}, true);
  f.scroll->scrollTo({0, 10});
  EXPECT_FALSE(f.scroll->isAnimatingScroll());
  // Gives a step left over from the replaced animation time to move the offset away from 10.
  queue.runFor(300ms);
  EXPECT_EQ(f.scroll->scrollOffset().y, 10);

  // A scroll view that goes away mid-animation leaves no task behind.
  {
    Fixture g;
    g.scroll->scrollTo({0, 500}, true);
  }
  // g is gone by now; a step still queued for it would run here.
  queue.runFor(50ms);
}
