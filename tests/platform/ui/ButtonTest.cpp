/*
 * Drives a button through a window with synthetic mouse input, then checks its action, hover
 * state, cursor, accessibility and rendered pixels. The fixture lays the button over a page that
 * counts the mouse downs it receives, so one click shows both whether the action ran and whether
 * the press leaked to the view below. Drawing is checked by sampling or counting pixels, and the
 * symbol test skips the button and compares drawn ink with what hasSymbol reports.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Symbol.h"
#include "platform/ui/Window.h"

using namespace lumard::ui;
using lumard::graphics::Color;

namespace {
class Page : public View {
 public:
  using View::View;
  bool mouseDown(const Event&) override {
    ++downs;
    return true;
  }
  int downs = 0;
};

struct Fixture {
  Fixture() {
    window.setContentView(page);
    // The action captures this, so a Fixture has to stay where it was built; a copy would still
    // count presses into the original.
    button->setAction([this] { ++presses; });
    button->setSymbolName("doc.on.doc");
    button->setTitle("Copy code");
    page->addSubview(button);
  }
  Window window{Size{200, 200}};
  std::shared_ptr<Page> page = std::make_shared<Page>();
  // Covers x 100 to 128 and y 10 to 36, so {110, 20} hits it and {10, 150} misses it.
  std::shared_ptr<Button> button = std::make_shared<Button>(Rect{100, 10, 28, 26});
  int presses = 0;
};
}  // namespace

TEST(Button, ActsWhenReleasedInsideAndKeepsPressesFromTheViewsBelow) {
  Fixture f;
  f.window.click({110, 20});
  EXPECT_EQ(f.presses, 1);
  EXPECT_EQ(f.page->downs, 0);
  // Pressed inside, released outside: nothing.
  f.window.drag({110, 20}, {10, 150});
  EXPECT_EQ(f.presses, 1);
  EXPECT_EQ(f.page->downs, 0);
  // Hidden: clicks reach the page.
  f.button->setHidden(true);
  f.window.click({110, 20});
  EXPECT_EQ(f.presses, 1);
  EXPECT_EQ(f.page->downs, 1);
}

TEST(Button, HoverPointerAndAccessibility) {
  Fixture f;
  f.window.moveMouse({110, 20});
  EXPECT_TRUE(f.button->isHovering());
  EXPECT_EQ(f.window.cursor(), Cursor::pointingHand);
  f.window.moveMouse({10, 150});
  EXPECT_FALSE(f.button->isHovering());
  EXPECT_EQ(f.window.cursor(), Cursor::arrow);

  EXPECT_TRUE(f.button->isAccessibilityElement());
  EXPECT_EQ(f.button->accessibilityRole(), AccessibilityRole::button);
  EXPECT_EQ(f.button->accessibilityLabel(), "Copy code");
  f.button->setAccessibilityLabel("Copied");
  f.button->setTitle("Copy");  // an explicit label stays
  EXPECT_EQ(f.button->accessibilityLabel(), "Copied");
  EXPECT_TRUE(f.button->accessibilityPerformPress());
  EXPECT_EQ(f.presses, 1);
}

TEST(Button, DrawsBackgroundBorderAndTintedSymbol) {
  Fixture f;
  f.window.setBackgroundColor(Color::white(1));
  f.button->setBackgroundColor(Color::rgb(0, 0, 1));
  f.button->setBorderColor(Color::rgb(1, 0, 0));
  f.button->setBorderWidth(1);
  f.button->setCornerRadius(6);
  f.button->setTintColor(Color::rgb(0, 1, 0));
  // Leaves a 14 by 14 square for the symbol: 28 - 2 * 7 wide and 26 - 2 * 6 high, from {107, 16}
  // to {121, 30}.
  f.button->setSymbolInset(7, 6);
  auto image = f.window.renderImage(4);
  // Takes points and samples the 4x image, so x 100.1 becomes pixel 400, the first column of the
  // border, which is four pixels wide.
  auto at = [&](double x, double y) { return image.colorAt(int(x * 4), int(y * 4)); };
  EXPECT_EQ(at(103, 33), Color::rgb(0, 0, 1));  // inside, off the symbol
  EXPECT_EQ(at(100.1, 23).red, 1);              // the border on the left edge
  EXPECT_EQ(at(99, 23), Color::white(1));       // outside
  EXPECT_EQ(at(100.2, 10.2), Color::white(1));  // a rounded corner
  // Somewhere inside the symbol's square there is the tint.
  bool tinted = false;
  for (int y = 16 * 4; y < 30 * 4 && !tinted; ++y)
    for (int x = 107 * 4; x < 121 * 4 && !tinted; ++x) tinted = image.colorAt(x, y).green > 0.9;
  EXPECT_TRUE(tinted);
}

TEST(Button, WithoutASymbolDrawsItsTitle) {
  Window window({120, 40});
  window.setBackgroundColor(Color::white(1));
  auto button = std::make_shared<Button>(Rect{0, 0, 120, 40});
  window.setContentView(button);
  // Counts the dark pixels on a white window, rendering afresh on each call so that a change to
  // the button shows.
  auto inked = [&] {
    auto image = window.renderImage();
    int dark = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) dark += image.colorAt(x, y).red < 0.5;
    return dark;
  };
  EXPECT_EQ(inked(), 0);
  button->setTitle("Copy");
  int title = inked();
  EXPECT_GT(title, 20);
  button->setSymbolName("checkmark");  // a symbol wins over the title
  EXPECT_NE(inked(), title);
}

TEST(Symbols, KnownNamesDrawAndOthersDoNot) {
  for (const char* name : {"doc.on.doc", "checkmark", "nonsense"}) {
    auto bitmap = lumard::graphics::BitmapContext::create(40, 40, true);
    drawSymbol(*bitmap, name, {0, 0, 40, 40}, Color::rgb(0, 0, 0));
    auto image = bitmap->makeImage();
    int inked = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) inked += image.colorAt(x, y).alpha > 0.5;
    // Fails both ways: for a known name that draws nothing and for an unknown name that leaves
    // ink.
    EXPECT_EQ(inked > 20, hasSymbol(name)) << name;
  }
}
