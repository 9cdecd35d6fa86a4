/*
 * Runs a fake previewing controller through three ways to use PreviewHost: a headless run that
 * finishes before it returns, a request queued on the main queue, and a prepare whose future gives
 * the controller. FakePreview notes the thread, window and appearance it sees while preparing, and
 * the tests read those notes afterwards. A failure is thrown from preparePreviewOfFile and
 * surfaces as a result description, an exception_ptr or a rethrow from the future.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/PreviewHost.h"
#include "platform/ui/ScrollView.h"

using namespace lumard::ui;

namespace {
// Shows a "document" of the file name's length times 100 points, or fails
// for names starting with "bad".
class FakePreview : public PreviewingController {
 public:
  void loadView() override {
    auto scroll = std::make_shared<ScrollView>();
    setView(scroll);
    setPreferredContentSize({800, 1000});
  }
  void preparePreviewOfFile(const std::string& path) override {
    // The count, thread and window are noted before the throw, so a failed request can still be
    // checked.
    ++requests;
    onMain = lumard::dispatch::isMainThread();
    inWindow = view()->window() != nullptr;
    if (path.rfind("bad", 0) == 0) throw std::runtime_error("File too large to preview");
    // The width is read from the view at this moment, so the window must have its final size
    // before the file is prepared. The name "notes.md" has 8 characters and gives a height of 800.
    auto doc = std::make_shared<View>(Rect{0, 0, view()->frame().width(), 100.0 * path.size()});
    static_cast<ScrollView&>(*view()).setDocumentView(doc);
    dark = view()->effectiveAppearance() == Appearance::dark;
  }
  void viewDidAppear() override { ++appeared; }
  int requests = 0;
  int appeared = 0;
  bool onMain = false;
  bool inWindow = false;
  bool dark = false;
};
}  // namespace

TEST(PreviewHost, RunsTheControllerHeadlessOnAFile) {
  PreviewHost host([] { return std::make_shared<FakePreview>(); });
  PreviewResult result = host.runHeadless("notes.md", Appearance::dark);
  ASSERT_TRUE(result.ok()) << result.errorDescription();
  auto& fake = static_cast<FakePreview&>(*result.controller);
  EXPECT_EQ(fake.requests, 1);
  EXPECT_EQ(fake.appeared, 1);
  EXPECT_TRUE(fake.onMain);
  EXPECT_TRUE(fake.inWindow);
  EXPECT_TRUE(fake.dark);
  EXPECT_EQ(result.window->size(), (Size{800, 1000}));
  auto& scroll = static_cast<ScrollView&>(*result.window->contentView());
  ASSERT_NE(scroll.documentView(), nullptr);
  EXPECT_EQ(scroll.documentView()->frame().height(), 800);
  EXPECT_EQ(result.errorDescription(), "");

  // The width argument replaces the preferred 800, while the preferred height of 1000 stays.
  PreviewResult narrow = host.runHeadless("notes.md", Appearance::light, 500);
  EXPECT_EQ(narrow.window->size(), (Size{500, 1000}));
  EXPECT_EQ(static_cast<ScrollView&>(*narrow.window->contentView()).documentView()->frame().width(), 500);
}

TEST(PreviewHost, AFailedRequestReportsItsDescriptionOnce) {
  PreviewHost host([] { return std::make_shared<FakePreview>(); });
  PreviewResult result = host.runHeadless("bad.md");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.errorDescription(), "File too large to preview");
  EXPECT_EQ(static_cast<FakePreview&>(*result.controller).requests, 1);

  // A factory that gives no controller makes a failed run, not a crash.
  PreviewHost none([] { return nullptr; });
  EXPECT_FALSE(none.runHeadless("x.md").ok());
}

TEST(PreviewHost, RequestsRunOnTheMainQueueAndCompleteExactlyOnce) {
  auto controller = std::make_shared<FakePreview>();
  Window window;
  window.setContentViewController(controller);
  std::vector<bool> outcomes;
  // A null exception_ptr means success, so !e records true. The callback writes to outcomes by
  // reference, so the queue has to run before outcomes goes out of scope.
  PreviewHost::request(controller, "a.md", [&](std::exception_ptr e) { outcomes.push_back(!e); });
  PreviewHost::request(controller, "bad", [&](std::exception_ptr e) { outcomes.push_back(!e); });
  EXPECT_TRUE(outcomes.empty());  // nothing runs until the main queue does
  lumard::dispatch::MainQueue::shared().runUntilIdle();
  EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
  EXPECT_EQ(controller->requests, 2);
}

TEST(PreviewHost, PreparesOffTheMainThreadAndGivesTheControllerOrTheError) {
  PreviewHost host([] { return std::make_shared<FakePreview>(); });
  auto window = std::make_shared<Window>();
  window->setAppearance(Appearance::dark);
  auto controller = host.prepare(window, "notes.md").get();
  ASSERT_NE(controller, nullptr);
  auto& fake = static_cast<FakePreview&>(*controller);
  EXPECT_EQ(fake.requests, 1);
  EXPECT_FALSE(fake.onMain);
  EXPECT_TRUE(fake.inWindow);
  EXPECT_TRUE(fake.dark);
  EXPECT_EQ(fake.appeared, 0);  // showing the window is the toolkit's
  EXPECT_EQ(window->size(), (Size{800, 1000}));

  // The call itself does not throw; the error is kept in the future until get.
  auto failed = host.prepare(std::make_shared<Window>(), "bad.md");
  EXPECT_THROW(failed.get(), std::runtime_error);
  PreviewHost none([] { return nullptr; });
  EXPECT_EQ(none.prepare(std::make_shared<Window>(), "x.md").get(), nullptr);
}
