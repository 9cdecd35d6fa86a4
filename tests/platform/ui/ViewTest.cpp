/*
 * Checks the view tree inside a window: coordinate conversion, hit testing, invalidation, drawing,
 * layout, removal and appearance. The tests build small trees, change them and read the results
 * back at once, without running a queue. Several put a document in a scroll view, where the scroll
 * offset is taken off document positions on the way to window coordinates. Swatch and Controller
 * count the callbacks they receive, which tells a repeated or skipped pass from a single one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace lumard::ui;
using lumard::graphics::Color;

namespace {

// A view that fills its dirty area with one colour and counts layouts.
class Swatch : public View {
 public:
  explicit Swatch(Rect frame, Color color = Color::rgb(1, 0, 0)) : View(frame), color(color) {}
  void draw(lumard::graphics::Context& c, const Rect& dirty) override {
    c.setFillColor(color);
    c.fillRect(dirty);
    ++draws;
  }
  void layout() override { ++layouts; }
  Color color;
  int draws = 0;
  int layouts = 0;
};

class Controller : public ViewController {
 public:
  void viewDidLayout() override { ++didLayout; }
  void viewDidAppear() override { ++didAppear; }
  int didLayout = 0;
  int didAppear = 0;
};

}  // namespace

TEST(View, ConvertsBetweenWindowAndNestedScrolledViews) {
  Window window({400, 300});
  auto root = std::make_shared<View>();
  window.setContentView(root);
  auto scroll = std::make_shared<ScrollView>(Rect{20, 10, 200, 100});
  root->addSubview(scroll);
  auto doc = std::make_shared<View>(Rect{0, 0, 200, 1000});
  scroll->setDocumentView(doc);
  auto child = std::make_shared<View>(Rect{5, 500, 30, 30});
  doc->addSubview(child);

  // The scroll view starts at window (20, 10), so that point is the document's origin until an
  // offset is added.
  EXPECT_EQ(doc->convertFromWindow({20, 10}), (Point{0, 0}));
  scroll->scrollTo({0, 450});
  EXPECT_EQ(doc->convertFromWindow({20, 10}), (Point{0, 450}));
  // x is 20 + 5 = 25, and y is 10 + 500 - 450 = 60.
  EXPECT_EQ(child->convertToWindow(Point{0, 0}), (Point{25, 60}));
  EXPECT_EQ(child->convertFromWindow({25, 60}), (Point{0, 0}));
  // Within one document the scroll offset plays no part: (1, 2) is added to the child's origin (5,
  // 500).
  EXPECT_EQ(doc->convertFromView({1, 2}, child.get()), (Point{6, 502}));

  // Only the viewport's part of the document is visible.
  EXPECT_EQ(doc->visibleRect(), (Rect{0, 450, 200, 100}));
  EXPECT_EQ(child->visibleRect(), (Rect{0, 0, 30, 30}));
  // The viewport now covers document y 420 to 520 and the child spans 500 to 530, so 20 of its 30
  // points show.
  scroll->scrollTo({0, 420});
  EXPECT_EQ(child->visibleRect(), (Rect{0, 0, 30, 20}));  // cut by the bottom edge
  child->setHidden(true);
  EXPECT_TRUE(child->visibleRect().isEmpty());
  EXPECT_EQ(child->enclosingScrollView(), scroll.get());
  EXPECT_EQ(doc->window(), &window);
  EXPECT_TRUE(child->isDescendant(root.get()));
}

TEST(View, HitTestingFindsTheTopmostVisibleView) {
  Window window({300, 300});
  auto root = std::make_shared<View>();
  window.setContentView(root);
  auto under = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto over = std::make_shared<View>(Rect{50, 50, 100, 100});
  root->addSubview(under);
  root->addSubview(over);
  EXPECT_EQ(window.hitTest({10, 10}), under.get());
  // The point lies in both views; the one added later is on top.
  EXPECT_EQ(window.hitTest({60, 60}), over.get());
  // root was made without a frame, so a hit here relies on the window having sized its content
  // view.
  EXPECT_EQ(window.hitTest({250, 250}), root.get());
  EXPECT_EQ(window.hitTest({350, 10}), nullptr);
  over->setHidden(true);
  EXPECT_EQ(window.hitTest({60, 60}), under.get());
}

TEST(View, InvalidationCollectsInWindowCoordinatesAndDisplayClears) {
  Window window({200, 200});
  auto scroll = std::make_shared<ScrollView>();
  window.setContentView(scroll);
  auto doc = std::make_shared<Swatch>(Rect{0, 0, 200, 2000});
  scroll->setDocumentView(doc);
  scroll->scrollTo({0, 1000});
  auto bitmap = lumard::graphics::BitmapContext::create(200, 200, true);
  window.display(*bitmap, {0, 0, 200, 200});
  EXPECT_TRUE(window.dirtyRect().isEmpty());
  EXPECT_FALSE(doc->needsDisplay());

  doc->setNeedsDisplayInRect({10, 1010, 20, 20});
  EXPECT_TRUE(doc->needsDisplay());
  // Document y 1010 less the offset of 1000 is window y 10.
  EXPECT_EQ(window.dirtyRect(), (Rect{10, 10, 20, 20}));
  doc->setNeedsDisplayInRect({0, 0, 50, 50});  // scrolled away: still marks the view
  EXPECT_EQ(window.dirtyRect(), (Rect{10, 10, 20, 20}));

  // Drops the draws counted by the first full display, so that the next check sees one pass alone.
  doc->draws = 0;
  window.display(*bitmap, window.dirtyRect());
  EXPECT_EQ(doc->draws, 1);
  EXPECT_FALSE(doc->needsDisplay());
}

TEST(View, RendersOnlyTheVisiblePartAtItsScrolledPlace) {
  Window window({100, 100});
  window.setBackgroundColor(Color::white(1));
  auto scroll = std::make_shared<ScrollView>();
  scroll->setBackgroundColor(Color::rgb(0, 0, 1));
  window.setContentView(scroll);
  auto doc = std::make_shared<View>(Rect{0, 0, 100, 1000});
  scroll->setDocumentView(doc);
  auto band = std::make_shared<Swatch>(Rect{0, 500, 100, 10}, Color::rgb(1, 0, 0));
  doc->addSubview(band);
  scroll->scrollTo({0, 480});
  // Scale 2 turns 100 points into 200 pixels, hence the doubled rows sampled below. The band
  // starts at 500 - 480 = 20 in the window.
  auto image = window.renderImage(2);
  ASSERT_EQ(image.width(), 200);
  EXPECT_EQ(image.colorAt(10, 2 * 25), Color::rgb(1, 0, 0));  // band at window y 20...30
  // The document paints nothing here, so the scroll view's blue shows through it and covers the
  // window's white.
  EXPECT_EQ(image.colorAt(10, 2 * 15), Color::rgb(0, 0, 1));  // scroll view background
  EXPECT_EQ(image.colorAt(10, 2 * 35), Color::rgb(0, 0, 1));
  EXPECT_EQ(band->draws, 1);
  scroll->scrollTo({0, 0});
  window.renderImage();
  EXPECT_EQ(band->draws, 1);  // off screen: not drawn
}

TEST(View, AutoresizingAndLayoutPassesReachTheController) {
  Window window({800, 600});
  auto controller = std::make_shared<Controller>();
  auto scroll = std::make_shared<ScrollView>();
  controller->setView(scroll);
  auto doc = std::make_shared<Swatch>(Rect{0, 0, 800, 800});
  doc->setAutoresizing(autoresizeWidth);
  scroll->setDocumentView(doc);
  window.setContentViewController(controller);
  window.show();
  // Nothing runs between show or setSize and the checks after them, so layout must be finished
  // when those calls return.
  EXPECT_EQ(controller->didAppear, 1);
  EXPECT_EQ(controller->didLayout, 1);
  EXPECT_EQ(scroll->contentSize(), (Size{800, 600}));

  window.setSize({500, 600});
  EXPECT_EQ(doc->frame(), (Rect{0, 0, 500, 800}));  // width only
  EXPECT_EQ(controller->didLayout, 2);
  EXPECT_EQ(doc->layouts, 2);
  // The document follows width alone, so its frame stays 500 by 800 and its layout count does not
  // rise.
  window.setSize({500, 300});  // a height change lays the scroll view out too
  EXPECT_EQ(doc->frame().width(), 500);
  EXPECT_EQ(controller->didLayout, 3);
  EXPECT_EQ(doc->layouts, 2);
  EXPECT_EQ(scroll->viewController(), controller.get());
}

TEST(View, RemovingAViewDropsItFromTheWindow) {
  Window window({100, 100});
  auto root = std::make_shared<View>();
  window.setContentView(root);
  auto child = std::make_shared<Swatch>(Rect{0, 0, 10, 10});
  root->addSubview(child);
  EXPECT_EQ(child->window(), &window);
  // The local pointer keeps the child alive after its parent lets go, so it can still be asked
  // about its state.
  child->removeFromSuperview();
  EXPECT_EQ(child->window(), nullptr);
  EXPECT_EQ(child->superview(), nullptr);
  EXPECT_TRUE(root->subviews().empty());
  child->setNeedsDisplay();  // harmless without a window
}

TEST(View, NonFiniteGeometryBecomesZero) {
  // Each component is repaired by itself: finite neighbours keep their values, and an infinite
  // width becomes 0 rather than a very large one.
  auto view = std::make_shared<View>(Rect{NAN, 0, INFINITY, 10});
  EXPECT_EQ(view->frame(), (Rect{0, 0, 0, 10}));
  view->setFrame({5, -INFINITY, 20, NAN});
  EXPECT_EQ(view->frame(), (Rect{5, 0, 20, 0}));
  view->setBoundsOrigin({NAN, 3});
  EXPECT_EQ(view->bounds().origin, (Point{0, 3}));
}

TEST(View, AppearanceComesFromTheWindow) {
  auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
  EXPECT_EQ(view->effectiveAppearance(), Appearance::light);
  Window window({10, 10});
  window.setContentView(view);
  // Set after the view was attached, so the view has to follow later changes of its window and not
  // just the value at attachment.
  window.setAppearance(Appearance::dark);
  EXPECT_EQ(view->effectiveAppearance(), Appearance::dark);
}
